/*
 * Checks how the index database is created, how a missing data directory is dealt with, and when a
 * file counts as existing. Each test gets fresh temporary folders and a fresh scripted prompt, and
 * the global state is pointed at those folders. A test queues the message it expects before the
 * call that raises it, and the cleanup fails the test if one is still waiting. The creation tests
 * read the file back as well as checking the return value.
 */
#include "AccountFixture.h"

#include "datastore/Settings.h"

#include <QDir>
#include <QFile>

using namespace datastore;
using platform::MsgAnswer;

class TestIndexDb : public QObject {
    Q_OBJECT
    std::unique_ptr<testsupport::TempFolders> folders;
    std::unique_ptr<testsupport::ScriptedPrompt> prompt;

private slots:
    void init()
    {
        // The state is global, so reset() runs before the two directories are assigned; each test
        // then works on its own folders only.
        folders = std::make_unique<testsupport::TempFolders>();
        prompt = std::make_unique<testsupport::ScriptedPrompt>();
        reset();
        current().ProgramDir = folders->programDir();
        current().DataDir = folders->dataDir();
    }
    void cleanup()
    {
        // A failure here still counts against the test that just ran. It catches a queued message
        // that the code never showed, and the text lists what was shown and how many are pending.
        QVERIFY2(prompt->allAnswered(), qPrintable(prompt->shown().join("\n") + " pending " +
                                                   QString::number(prompt->pending())));
    }

    void newIndexHasTablesAndOnePasswordRow()
    {
        // A password set beforehand gives the isEmpty() check its meaning: creating the index has
        // to clear it.
        current().CurPassword = "old";
        QVERIFY(CreateIndexDb(folders->dataDir()));
        QVERIFY(current().CurPassword.isEmpty());
        platform::Database db = platform::Database::open(indexDbPath());
        QCOMPARE(db.columnNames("Index"), (QStringList{"Description", "File", "Version"}));
        QCOMPARE(db.columnNames("Password"), (QStringList{"Password", "PassSecure", "SuperPassword",
                                                          "MasterSecurity", "OptionRO"}));
        QCOMPARE(db.scalar("SELECT count(*) FROM [Index]").toInt(), 0);
        platform::Recordset rs = db.table("Password");
        QCOMPARE(rs.recordCount(), 1);
        QCOMPARE(rs.text("Password"), QString(""));
        // An empty text and a null could read alike, so this makes sure the row stores an empty
        // string.
        QVERIFY(!rs.isNull("Password"));
        QVERIFY(rs.flag("PassSecure"));
        QCOMPARE(rs.text("MasterSecurity"), QString("0"));
        QVERIFY(rs.flag("OptionRO"));
        QVERIFY(prompt->busyDepth() == 0);
    }

    void createOverExistingFileFailsAndKeepsIt()
    {
        // The content is no database, so the refusal has to rest on the name being taken; reading
        // the bytes back shows the file was not truncated or replaced.
        QFile f(folders->dataDir() + "Brevik.mdb");
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("keep me");
        f.close();
        prompt->expectMessage("Database already exists");
        QVERIFY(!CreateIndexDb(folders->dataDir()));
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), QByteArray("keep me"));
    }

    void checkDataDir_data()
    {
        QTest::addColumn<bool>("folderExists");
        QTest::addColumn<bool>("dbExists");
        QTest::addColumn<int>("answer"); // -1 = no question expected
        QTest::addColumn<bool>("programDbExists");
        QTest::addColumn<bool>("expected");
        QTest::addColumn<bool>("dataDirMoved");
        QTest::newRow("folder and db") << true << true << -1 << false << true << false;
        QTest::newRow("folder, no db") << true << false << -1 << false << false << false;
        // No moves DataDir to the program folder, and the result then depends on the index there:
        // true in this row, false in the next.
        QTest::newRow("no folder, No, program has db")
            << false << false << int(MsgAnswer::No) << true << true << true;
        QTest::newRow("no folder, No, program has none")
            << false << false << int(MsgAnswer::No) << false << false << true;
        QTest::newRow("no folder, Yes")
            << false << false << int(MsgAnswer::Yes) << false << false << false;
    }
    void checkDataDir()
    {
        QFETCH(bool, folderExists);
        QFETCH(bool, dbExists);
        QFETCH(int, answer);
        QFETCH(bool, programDbExists);
        QFETCH(bool, expected);
        QFETCH(bool, dataDirMoved);
        // Three levels are missing below the root, so answering Yes has to create the whole chain,
        // not just the last folder.
        const QString dataDir = folderExists ? folders->dataDir() : folders->root() + "/a/b/c/";
        current().DataDir = dataDir;
        if (dbExists)
            QVERIFY(CreateIndexDb(dataDir));
        if (programDbExists)
            QVERIFY(CreateIndexDb(folders->programDir()));
        if (answer >= 0)
            prompt->expectMessage("Directory " + dataDir +
                                      " Does Not Exit\rWould you like to create It?",
                                  MsgAnswer(answer));
        QCOMPARE(CheckDataDir(dataDir + "Brevik.mdb"), expected);
        QCOMPARE(current().DataDir, dataDirMoved ? folders->programDir() : dataDir);
        // Yes gives false because the new folder holds no index yet, but DataDir still names it,
        // so the index can be created there at once.
        if (answer == int(MsgAnswer::Yes)) {
            QVERIFY(QDir(dataDir).exists());
            QVERIFY(CreateIndexDb(current().DataDir));
        }
    }

    void fileExistsTreatsUnreadableAsExisting()
    {
        QVERIFY(!FileExists(folders->dataDir() + "none.txt"));
        QVERIFY(!FileExists(folders->root() + "/nofolder/none.txt"));
        QFile f(folders->dataDir() + "locked.txt");
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.close();
        // With no permission bits the file is present but an ordinary user cannot open it, so a
        // check that relied on opening it would wrongly report it missing.
        QFile::setPermissions(f.fileName(), QFileDevice::Permissions());
        QVERIFY(FileExists(f.fileName()));
    }
};

QTEST_GUILESS_MAIN(TestIndexDb)
#include "tst_indexdb.moc"
