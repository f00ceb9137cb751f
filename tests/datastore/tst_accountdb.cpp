#include "AccountFixture.h"

#include "texts/TextTable.h"

#include <QDir>
#include <QFile>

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
        QFile stray(fx->folders->dataDir() + "Acct7.mdb"); // files of the folder do not count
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
        for (int n = 5; n <= 100; ++n)
            registerFile(QString("X%1").arg(n), QString("Acct%1.mdb").arg(n));
        fx->prompt->expectMessage("No more accounts");
        QCOMPARE(fx->newAccount("Overflow"), QString());
        QVERIFY(!QFile::exists(fx->folders->dataDir() + "Acct101.mdb"));
    }

    void failureLeavesNothingRegistered()
    {
        // A file already lying where the new database should go: the account is refused whole.
        QFile blocker(fx->folders->dataDir() + "Acct1.mdb");
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.write("not mine");
        blocker.close();
        fx->prompt->expectMessage("Database already exists");
        QCOMPARE(fx->newAccount("Site"), QString());
        QCOMPARE(indexRows(), 0);
        QVERIFY(blocker.open(QIODevice::ReadOnly));
        QCOMPARE(blocker.readAll(), QByteArray("not mine"));
        QVERIFY(current().CurAcctFile.isEmpty());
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
