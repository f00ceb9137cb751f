#include "AccountFixture.h"

#include "datastore/AccountTree.h"
#include "platform/SiteChange.h"
#include "platform/SiteClaim.h"
#include "support/CopyFiles.h"
#include "support/FailingFileOps.h"
#include "texts/TextTable.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

using namespace datastore;

class TestAccountDb : public QObject {
    Q_OBJECT
    std::unique_ptr<AccountFixture> fx;

    int indexRows()
    {
        return platform::Database::open(indexDbPath())
            .scalar("SELECT count(*) FROM [Index]")
            .toInt();
    }
    void registerFile(const QString& desc, const QString& file)
    {
        platform::Database::open(indexDbPath())
            .execute("INSERT INTO [Index] (Description, File) VALUES (?, ?)", {desc, file});
    }

private slots:
    void initTestCase()
    {
        texts::setLangText(1682, "That account name is already in use.");
        texts::setLangText(1683, "No more accounts can be created.");
    }
    void init() { fx = std::make_unique<AccountFixture>(); }
    void cleanup()
    {
        QVERIFY2(fx->prompt->allAnswered(), qPrintable(fx->prompt->shown().join('\n')));
    }

    void firstAccountIsAcct1WithItsTablesAndRows()
    {
        QFile stray(fx->folders->dataDir() + "Acct7.mdb"); // a stray file further up is no obstacle
        QVERIFY(stray.open(QIODevice::WriteOnly));
        stray.close();
        QCOMPARE(fx->newAccount("North Site"), QString("Acct1.mdb"));
        QCOMPARE(current().CurAcctFile, QString("Acct1.mdb"));
        QCOMPARE(current().CurAcctDesc, QString("North Site"));
        platform::Database db = fx->db();
        QCOMPARE(db.scalar("SELECT count(*) FROM Accounts").toInt(), 0);
        QCOMPARE(db.scalar("SELECT count(*) FROM Users").toInt(), 2000);
        QCOMPARE(db.scalar("SELECT min(UserID) || '-' || max(UserID) FROM Users").toString(),
                 QString("1-2000"));
        QCOMPARE(db.scalar("SELECT count(*) FROM Users WHERE Code IS NOT NULL OR G1 IS NOT NULL")
                     .toInt(),
                 0);
        QCOMPARE(db.scalar("SELECT count(*) FROM Vorm WHERE VormID = 1").toInt(), 96);
        QCOMPARE(db.scalar("SELECT group_concat(DoorNo) FROM Vorm WHERE SetTime = -1").toString(),
                 QString("1"));
        QCOMPARE(db.scalar("SELECT count(*) FROM Vorm WHERE Enabled <> 0").toInt(), 0);
        QCOMPARE(db.indexNames("Accounts"), (QStringList{"Descript", "File", "DoorNo", "Version"}));
        QCOMPARE(db.columnNames("Users").size(), 31);
        QVERIFY(CreateAccountTables()); // tables present: nothing to do, nothing doubled
        QCOMPARE(fx->db().scalar("SELECT count(*) FROM Users").toInt(), 2000);
    }

    void lowestFreeNumberAndRefusals()
    {
        registerFile("A", "Acct1.mdb");
        registerFile("B", "Acct2.mdb");
        registerFile("D", "Acct4.mdb");
        QCOMPARE(fx->newAccount("C"), QString("Acct3.mdb"));
        fx->prompt->expectMessage("already in use");
        QCOMPARE(fx->newAccount("c"), QString());
        {
            platform::Database index = platform::Database::open(indexDbPath());
            platform::Transaction tx(index);
            for (int n = 5; n <= 100; ++n)
                index.execute("INSERT INTO [Index] (Description, File) VALUES (?, ?)",
                              {QString("X%1").arg(n), QString("Acct%1.mdb").arg(n)});
            tx.commit();
        }
        fx->prompt->expectMessage("No more accounts");
        QCOMPARE(fx->newAccount("Overflow"), QString());
        QVERIFY(!QFile::exists(fx->folders->dataDir() + "Acct101.mdb"));
    }

    // Files left in the folder without an index row (a stray file, a dangling link) keep their
    // numbers: New Account skips them and never touches them.
    void strayFilesAreSkippedAndKept()
    {
        const QString dir = fx->folders->dataDir();
        registerFile("A", "Acct1.mdb");
        QFile stray(dir + "Acct2.mdb");
        QVERIFY(stray.open(QIODevice::WriteOnly));
        stray.write("left behind");
        stray.close();
        QVERIFY(QFile::link(dir + "gone.mdb", dir + "Acct3.mdb"));
        QCOMPARE(fx->newAccount("North"), QString("Acct4.mdb"));
        QVERIFY(stray.open(QIODevice::ReadOnly));
        QCOMPARE(stray.readAll(), QByteArray("left behind"));
        QVERIFY(QFileInfo(dir + "Acct3.mdb").isSymLink());
        QVERIFY(!QFile::exists(dir + "gone.mdb"));
        QCOMPARE(fx->newAccount("South"), QString("Acct5.mdb"));
        QCOMPARE(indexRows(), 3);
    }

    // A number is taken by any name of it in the folder, not only the account file's own: a change
    // to the whole site that stages the file under a hidden name (its swap would put its file over
    // a new account of that number), a copy being written, a file of another letter case, a
    // journal the engine would play into a new file of that name. New Account takes the next
    // number and leaves the other entry as it is.
    void numberHeldUnderAnotherNameIsSkipped_data()
    {
        QTest::addColumn<QString>("name"); // a file in the data folder
        QTest::newRow("staged copy of a change") << ".Acct1.mdb.staging-0123456789ab";
        QTest::newRow("staged copy's journal") << ".Acct1.mdb.staging-0123456789ab-journal";
        QTest::newRow("copy being written") << ".Acct1.mdb.part-0123456789ab";
        QTest::newRow("file in upper case") << "ACCT1.MDB";
        QTest::newRow("journal left behind") << "Acct1.mdb-journal";
    }
    void numberHeldUnderAnotherNameIsSkipped()
    {
        QFETCH(QString, name);
        const QString dir = fx->folders->dataDir();
        {
            QFile held(dir + name);
            QVERIFY(held.open(QIODevice::WriteOnly));
            held.write("held");
        }
        QCOMPARE(fx->newAccount("North"), QString("Acct2.mdb"));
        QVERIFY(!QFile::exists(dir + "Acct1.mdb"));
        QFile held(dir + name);
        QVERIFY(held.open(QIODevice::ReadOnly));
        QCOMPARE(held.readAll(), QByteArray("held"));
    }

    void failureLeavesNothingRegistered()
    {
        // The index refuses the row after the account database was built: the account is refused
        // whole, its new file removed.
        platform::Database::open(indexDbPath())
            .execute("CREATE TRIGGER refuse BEFORE INSERT ON [Index] "
                     "BEGIN SELECT RAISE(ABORT, 'index refused the row'); END");
        fx->prompt->expectMessage("duplicate values"); // how the engine reports an aborted insert
        QCOMPARE(fx->newAccount("Site"), QString());
        QCOMPARE(indexRows(), 0);
        QVERIFY(!QFile::exists(fx->folders->dataDir() + "Acct1.mdb"));
        QCOMPARE(QDir(fx->folders->dataDir()).entryList(QDir::Files | QDir::Hidden),
                 QStringList{"Brevik.mdb"});
        QVERIFY(current().CurAcctFile.isEmpty());
    }

    // The file cannot take its name once its row is committed (here the rename fails): the row
    // goes again with the file, and the user is told.
    void fileThatCannotTakeItsNameTakesTheRowAlong()
    {
        testsupport::FailingFileOps ops(QStringLiteral("rename"), 1, false,
                                        QStringLiteral("/Acct1.mdb"));
        fx->prompt->expectMessage(QString());
        QCOMPARE(fx->newAccount("Site"), QString());
        QVERIFY(ops.fired());
        QCOMPARE(indexRows(), 0);
        QCOMPARE(QDir(fx->folders->dataDir()).entryList(QDir::Files | QDir::Hidden),
                 QStringList{"Brevik.mdb"});
    }

    // A New Account the program did not live to end, as the next start finds it: the file, whole,
    // under its working name. It takes its name when the index lists that name (its row was
    // committed) and nothing has it; else it goes with the other working copies; when the index
    // cannot be read to tell, it is left for a later start.
    void newAccountCutShortAtTheNextStart_data()
    {
        QTest::addColumn<bool>("listed");
        QTest::addColumn<QString>("obstacle");
        QTest::addColumn<QString>("outcome"); // named / removed / left
        QTest::newRow("before its row") << false << QString() << "removed";
        QTest::newRow("after its row") << true << QString() << "named";
        QTest::newRow("after its row, its name taken") << true << "name taken"
                                                       << "removed";
        QTest::newRow("after its row, index unreadable") << true << "index unreadable"
                                                         << "left";
    }
    void newAccountCutShortAtTheNextStart()
    {
        QFETCH(bool, listed);
        QFETCH(QString, obstacle);
        QFETCH(QString, outcome);
        const QString dir = fx->folders->dataDir();
        QCOMPARE(fx->newAccount("Site"), QString("Acct1.mdb"));
        const QString copy = dir + ".Acct2.mdb.new-0123456789ab";
        QVERIFY(testsupport::copyFile(dir + "Acct1.mdb", copy));
        if (listed)
            registerFile("Yard", "Acct2.mdb");
        if (obstacle == "name taken") {
            QFile other(dir + "Acct2.mdb");
            QVERIFY(other.open(QIODevice::WriteOnly));
            other.write("someone's");
        }
        QByteArray index;
        if (obstacle == "index unreadable") {
            QFile file(indexDbPath());
            QVERIFY(file.open(QIODevice::ReadWrite));
            index = file.readAll();
            file.seek(0);
            file.write(QByteArray(4096, 'x'));
        }
        const platform::SiteRecovery r = platform::recoverSite(dir);
        platform::releaseSiteClaim();
        QCOMPARE(r.outcome, platform::SiteRecovery::Clean);
        QCOMPARE(QFile::exists(copy), outcome == "left");
        QCOMPARE(r.accountsNamed,
                 outcome == "named" ? QStringList{dir + "Acct2.mdb"} : QStringList{});
        if (outcome == "named")
            QCOMPARE(platform::Database::open(dir + "Acct2.mdb")
                         .scalar("SELECT count(*) FROM Users")
                         .toInt(),
                     2000);
        if (obstacle == "name taken") {
            QFile other(dir + "Acct2.mdb");
            QVERIFY(other.open(QIODevice::ReadOnly));
            QCOMPARE(other.readAll(), QByteArray("someone's"));
        }
        if (obstacle == "index unreadable") {
            QFile file(indexDbPath());
            QVERIFY(file.open(QIODevice::ReadWrite));
            file.write(index);
            file.close();
            // Read again at the next start, it tells.
            const platform::SiteRecovery again = platform::recoverSite(dir);
            platform::releaseSiteClaim();
            QCOMPARE(again.accountsNamed, QStringList{dir + "Acct2.mdb"});
        }
    }

    void passwordKeysTheNewDatabase()
    {
        current().CurPassword = "s3cret";
        QCOMPARE(fx->newAccount("Secure"), QString("Acct1.mdb"));
        QVERIFY_THROWS_EXCEPTION(platform::DbError, platform::Database::open(accountDbPath()));
        QCOMPARE(platform::Database::open(accountDbPath(), "s3cret")
                     .scalar("SELECT count(*) FROM Users")
                     .toInt(),
                 2000);
    }

    // Reading the account tree of a keyed site derives every account's key before it opens any
    // account, all of them side by side: no open derives a key of its own.
    void treeReadDerivesTheKeysAhead()
    {
        current().CurPassword = "s3cret";
        for (const char* name : {"North", "South", "East", "West"})
            QVERIFY(!fx->newAccount(name).isEmpty());
        platform::Database::forgetKeys();
        const int derived = platform::Database::keyDerivations();
        const int atOpen = platform::Database::keyDerivationsAtOpen();
        const TreeContent tree = ReadAccountTree();
        QVERIFY(tree.error.isEmpty());
        QCOMPARE(tree.accounts.size(), 4);
        for (const TreeAccount& account : tree.accounts)
            QVERIFY2(account.error.isEmpty(), qPrintable(account.error));
        QCOMPARE(platform::Database::keyDerivations() - derived, 4);
        QCOMPARE(platform::Database::keyDerivationsAtOpen(), atOpen);
    }

    void missingIndexIsReported()
    {
        QFile::remove(indexDbPath());
        fx->prompt->expectMessage("Could not find file");
        QCOMPARE(fx->newAccount("Site"), QString());
    }

    void userTableNameValidation_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<int>("lockNo");
        QTest::newRow("1") << "User Data 1" << 1;
        QTest::newRow("96") << "User Data 96" << 96;
        QTest::newRow("97") << "User Data 97" << 0;
        QTest::newRow("0") << "User Data 0" << 0;
        QTest::newRow("leading zero") << "User Data 01" << 0;
        QTest::newRow("injection") << "User Data 1]; DROP TABLE Users; --" << 0;
        QTest::newRow("other table") << "Users" << 0;
    }
    void userTableNameValidation()
    {
        QFETCH(QString, file);
        QFETCH(int, lockNo);
        QCOMPARE(lockNumberOfUserTable(file), lockNo);
    }

    void indexFileValidation_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<int>("accountNo");
        QTest::newRow("1") << "Acct1.mdb" << 1;
        QTest::newRow("100") << "Acct100.mdb" << 100;
        QTest::newRow("150, restored") << "Acct150.mdb" << 150;
        QTest::newRow("300") << "Acct300.mdb" << 300;
        QTest::newRow("301") << "Acct301.mdb" << 0;
        QTest::newRow("0") << "Acct0.mdb" << 0;
        QTest::newRow("leading zero") << "Acct01.mdb" << 0;
        QTest::newRow("letter case") << "ACCT7.MDB" << 7;
        QTest::newRow("path") << "../Acct7.mdb" << 0;
        QTest::newRow("other file") << "Brevik.mdb" << 0;
    }
    void indexFileValidation()
    {
        QFETCH(QString, file);
        QFETCH(int, accountNo);
        QCOMPARE(accountNumberOfIndexFile(file), accountNo);
    }
};

QTEST_GUILESS_MAIN(TestAccountDb)
#include "tst_accountdb.moc"
