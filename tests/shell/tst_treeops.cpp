/*
 * Checks the tree's text helpers and its lock and account renames against a temporary data folder
 * holding an index database and an account database. Qt Test runs init before each test function
 * and each data row, so every case starts from the same names and no rename carries over into the
 * next. The rename tests look at the returned result first and then read the databases back, by
 * SQL or through accountVersion, to see what was really stored.
 */
#include "IndexFixture.h"

#include "datastore/State.h"
#include "shell/TreeOps.h"
#include "support/TempFolders.h"

#include <QTest>

using namespace shell;

class TestTreeOps : public QObject {
    Q_OBJECT

    std::unique_ptr<testsupport::TempFolders> folders;
    // The file name is appended without a separator, so dataDir() has to end in one.
    QString acct() const { return folders->dataDir() + QStringLiteral("Acct1.mdb"); }

private slots:
    void init()
    {
        folders = std::make_unique<testsupport::TempFolders>();
        // The reset comes first, so that DataDir is set on the state the test goes on to use.
        datastore::reset();
        datastore::current().DataDir = folders->dataDir();
        shelltest::makeIndexDb(folders->dataDir() + QStringLiteral("Brevik.mdb"));
        shelltest::addAccount(folders->dataDir(), QStringLiteral("North"), 1, QString());
        platform::Database db = platform::Database::open(acct());
        // A second lock beside North gives the rename test a name to collide with.
        db.execute(QStringLiteral("INSERT INTO \"Accounts\" VALUES ('Back Door')"));
        db.execute(
            QStringLiteral("CREATE TABLE \"Vorm\" (\"VormID\" INTEGER, \"Description\" TEXT)"));
        // North stands under two VormID values, so a rename that changed only one row would show
        // in the count.
        db.execute(QStringLiteral(
            "INSERT INTO \"Vorm\" VALUES (1, 'North'), (1, 'Back Door'), (2, 'North')"));
    }
    void cleanup() { folders.reset(); }

    void nodeTextsAndNewNames_data()
    {
        QTest::addColumn<QString>("edited");
        QTest::addColumn<QString>("name");
        QTest::newRow("plain") << "Front"
                               << "Front";
        QTest::newRow("door prefix dropped") << "12 : Front"
                                             << "Front";
        // 35 characters lose the first five, a to e: 21 letters from f to z and 9 digits make the
        // 30 that stay.
        QTest::newRow("last 30 of 35") << "abcdefghijklmnopqrstuvwxyz012345678"
                                       << "fghijklmnopqrstuvwxyz012345678";
    }
    void nodeTextsAndNewNames()
    {
        QFETCH(QString, edited);
        QFETCH(QString, name);
        QCOMPARE(cleanNewName(edited), name);
        // A node's text is the door number, " : " and the lock's name; these two calls take the
        // same text apart from either side.
        QCOMPARE(lockNameOfNode(QStringLiteral("7 : Back Door")), QStringLiteral("Back Door"));
        QCOMPARE(doorOfNode(QStringLiteral("7 : Back Door")), QStringLiteral("7"));
        QVERIFY(nameHasRefusedCharacters(QStringLiteral("It's")));
        QVERIFY(!nameHasRefusedCharacters(QStringLiteral("Its")));
    }

    void versionRule_data()
    {
        QTest::addColumn<QString>("version");
        QTest::addColumn<bool>("matches");
        QTest::newRow("same") << "3.0.4" << true;
        QTest::newRow("same minor, other patch") << "3.0.1" << true;
        QTest::newRow("older release") << "2.5.0" << false;
        // An account that states no version counts as matching.
        QTest::newRow("no version") << "" << true;
    }
    void versionRule()
    {
        QFETCH(QString, version);
        QFETCH(bool, matches);
        QCOMPARE(versionMatches(version), matches);
    }

    // The steps build on each other: the refused rename leaves North in place, the next one turns
    // it into NORTH, and the third starts from that spelling.
    void lockRenameTakesTheDeviceSlotsAlong()
    {
        // Back Door is already there, and names collide whatever their case.
        QCOMPARE(RenameLock(QStringLiteral("North"), QStringLiteral("North"),
                            QStringLiteral("back door")),
                 RenameResult::NameTaken);
        QCOMPARE(
            RenameLock(QStringLiteral("North"), QStringLiteral("North"), QStringLiteral("NORTH")),
            RenameResult::Renamed); // a change of case alone is allowed
        QCOMPARE(RenameLock(QStringLiteral("North"), QStringLiteral("NORTH"),
                            QStringLiteral("Main Gate")),
                 RenameResult::Renamed);
        platform::Database db = platform::Database::open(acct());
        // Both North rows, under VormID 1 and 2, must have taken the new name.
        QCOMPARE(db.scalar(QStringLiteral(
                               "SELECT COUNT(*) FROM \"Vorm\" WHERE \"Description\" = 'Main Gate'"))
                     .toInt(),
                 2);
        QCOMPARE(
            db.scalar(QStringLiteral(
                          "SELECT COUNT(*) FROM \"Accounts\" WHERE \"Description\" = 'Main Gate'"))
                .toInt(),
            1);
        QCOMPARE(
            RenameLock(QStringLiteral("North"), QStringLiteral("Nothing"), QStringLiteral("X")),
            RenameResult::NotFound);
    }

    void accountRename()
    {
        shelltest::addAccount(folders->dataDir(), QStringLiteral("South"), 2, QString());
        QCOMPARE(RenameAccount(QStringLiteral("North"), QStringLiteral("SOUTH")),
                 RenameResult::NameTaken);
        QCOMPARE(RenameAccount(QStringLiteral("North"), QString()),
                 RenameResult::Renamed); // keeps the name
        // The version is looked up by account name, so getting it shows that the account is still
        // found as North after the empty new name.
        QCOMPARE(accountVersion(QStringLiteral("North")), QStringLiteral("3.0.4"));
        QCOMPARE(RenameAccount(QStringLiteral("North"), QStringLiteral("Harbour")),
                 RenameResult::Renamed);
        QCOMPARE(accountVersion(QStringLiteral("Harbour")), QStringLiteral("3.0.4"));
    }
};

QTEST_GUILESS_MAIN(TestTreeOps)
#include "tst_treeops.moc"
