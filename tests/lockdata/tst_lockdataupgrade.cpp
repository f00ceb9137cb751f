#include "LockFixture.h"

#include "shell/ShellState.h"
#include "users/LockDataUpgrade.h"

#include <QTest>

using namespace users;
using platform::Database;
using platform::FieldType;
using platform::TableDef;

namespace {

// Lock n's TimeZone, Feature and user tables as an older release created them: no DayNo, none of
// the six feature columns, no RecNo, no ProxType and no indexes on the user table.
void createOldLock(Database& db, int n, int slotCount = 5)
{
    TableDef tz;
    tz.name = QStringLiteral("TimeZone%1").arg(n);
    tz.add("LockID", FieldType::Integer)
        .add("ZoneID", FieldType::Byte)
        .text("Day", 12)
        .text("Start", 12)
        .text("End", 12);
    db.createTable(tz);
    for (const char* day : {"Sun", "Tues", "All", "tues", "", "Thurs"})
        db.execute(QStringLiteral("INSERT INTO [TimeZone%1] (LockID, ZoneID, Day) VALUES (?, 1, ?)")
                       .arg(n),
                   {n, QString::fromLatin1(day)});

    TableDef feature;
    feature.name = QStringLiteral("Feature%1").arg(n);
    feature.add("LockID", FieldType::Integer)
        .add("Feature1", FieldType::Boolean)
        .add("DoorNo", FieldType::Byte);
    db.createTable(feature);
    db.execute(QStringLiteral("INSERT INTO [Feature%1] (LockID, DoorNo) VALUES (?, ?)").arg(n),
               {n, n});

    TableDef userDef;
    userDef.name = QStringLiteral("User Data %1").arg(n);
    userDef.add("LockID", FieldType::Integer)
        .text("Name", 35)
        .add("User Number", FieldType::Integer)
        .text("Code", 6);
    db.createTable(userDef);
    for (int slot = 1; slot <= slotCount; ++slot)
        db.execute(
            QStringLiteral("INSERT INTO [User Data %1] (LockID, [User Number]) VALUES (?, ?)")
                .arg(n),
            {n, slot});
}

QString schemaOf(Database& db)
{
    QStringList out;
    platform::Recordset rs = db.query("SELECT type, name, sql FROM sqlite_master ORDER BY name");
    for (; !rs.isEOF(); rs.moveNext())
        out.append(rs.text("type") + "|" + rs.text("name") + "|" + rs.text("sql"));
    return out.join('\n');
}

} // namespace

class TestLockDataUpgrade : public QObject {
    Q_OBJECT
    std::unique_ptr<LockFixture> fx;

private slots:
    void init() { fx = std::make_unique<LockFixture>(); }
    void cleanup()
    {
        QVERIFY(fx->prompt->allAnswered());
        fx.reset();
    }

    void dayNumbers_data()
    {
        QTest::addColumn<QString>("day");
        QTest::addColumn<QVariant>("number");
        const char* days[] = {"Sun", "Mon", "Tues", "Wed", "Thurs", "Fri", "Sat", "All"};
        for (int i = 0; i < 8; ++i)
            QTest::newRow(days[i]) << QString(days[i]) << QVariant(i + 1);
        QTest::newRow("other case") << "tues" << QVariant();
        QTest::newRow("empty") << "" << QVariant();
        QTest::newRow("long name") << "Tuesday" << QVariant();
    }
    void dayNumbers()
    {
        QFETCH(QString, day);
        QFETCH(QVariant, number);
        QCOMPARE(dayNumberOf(day), number);
    }

    void oldTablesBroughtUpToDate()
    {
        Database db = fx->db();
        createOldLock(db, 1);
        createOldLock(db, 10);
        const QString lock10Before = schemaOf(db).split('\n').filter("10").join('\n');
        fx->useLock(1, "VR2");
        QVERIFY(UpdateUserDb());

        // TimeZone1: DayNo added and numbered from the exact Day text.
        QVERIFY(db.hasColumn("TimeZone1", "DayNo"));
        QList<QVariant> numbers;
        platform::Recordset tz = db.query("SELECT DayNo FROM TimeZone1 ORDER BY rowid");
        for (; !tz.isEOF(); tz.moveNext())
            numbers.append(tz.value(0));
        QCOMPARE(numbers, (QList<QVariant>{1, 3, 8, QVariant(), QVariant(), 5}));

        // Feature1: the six columns with their defaults; LockBit unset.
        platform::Recordset f = db.query("SELECT * FROM Feature1");
        QVERIFY(f.isNull("LockBit"));
        QCOMPARE(f.text("MaxLogLength"), QString("50"));
        for (int g = 1; g <= 4; ++g)
            QCOMPARE(f.number(QString("GroupMaster%1").arg(g)), -1);
        QCOMPARE(shell::state().CurMaxLogLength, 50);
        QCOMPARE(upgradeLockTables(db, 1), QVariant(QString("50")));

        // User Data 1: both columns, empty; the unique RecNo constraint, the Name index, the key.
        for (const char* col : {"RecNo", "ProxType"})
            QVERIFY(db.hasColumn("User Data 1", col));
        QCOMPARE(db.scalar("SELECT count(*) FROM [User Data 1] WHERE RecNo IS NOT NULL OR ProxType "
                           "IS NOT NULL")
                     .toInt(),
                 0);
        const QStringList indexes = db.indexNames("User Data 1");
        for (const char* index : {"NoIndex", "Name", "User"})
            QVERIFY2(indexes.contains(index), index);
        QCOMPARE(db.indexColumns("User Data 1", "User"), QStringList{"User Number"});
        QCOMPARE(db.indexColumns("User Data 1", "NoIndex"), QStringList{"RecNo"});
        QCOMPARE(db.indexColumns("User Data 1", "Name"), QStringList{"Name"});
        QVERIFY_THROWS_EXCEPTION(
            platform::DbError, db.execute("INSERT INTO [User Data 1] ([User Number]) VALUES (3)"));
        db.execute("UPDATE [User Data 1] SET RecNo = 7 WHERE [User Number] = 1");
        QVERIFY_THROWS_EXCEPTION(
            platform::DbError,
            db.execute("UPDATE [User Data 1] SET RecNo = 7 WHERE [User Number] = 2"));

        // Lock 10's tables, whose names begin with lock 1's, are untouched.
        QCOMPARE(schemaOf(db).split('\n').filter("10").join('\n'), lock10Before);
        QVERIFY(!db.hasColumn("TimeZone10", "DayNo"));
    }

    // A user table with its holder column but without the holder index gets the index; one from
    // before the holder column still upgrades, without it.
    void holderIndexAdded()
    {
        Database db = fx->db();
        createOldLock(db, 1);
        createOldLock(db, 2);
        db.execute("ALTER TABLE [User Data 1] ADD COLUMN GblUsNo INTEGER");
        fx->useLock(1, "VR2");
        QVERIFY(UpdateUserDb());
        QCOMPARE(db.indexColumns("User Data 1", "GblUsNo"), QStringList{"GblUsNo"});
        fx->useLock(2, "VR2");
        QVERIFY(UpdateUserDb());
        QVERIFY(db.hasColumn("User Data 2", "ProxType"));
        QVERIFY(!db.indexNames("User Data 2").contains("GblUsNo"));
    }

    void currentTablesKeepTheirSchema()
    {
        fx->addLock(2, "VK2");
        Database db = fx->db();
        db.execute("UPDATE TimeZone2 SET DayNo = 0");
        db.execute("UPDATE Feature2 SET MaxLogLength = ?", {QString("250")});
        const QString before = schemaOf(db);
        QVERIFY(UpdateUserDb());
        QCOMPARE(schemaOf(db), before);
        QCOMPARE(db.scalar("SELECT group_concat(DayNo) FROM TimeZone2").toString(),
                 QString("1,2,3,4,5,6,7,8"));
        QCOMPARE(shell::state().CurMaxLogLength, 250);
    }

    void maxLogLength_data()
    {
        QTest::addColumn<bool>("emptyTable");
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<int>("expected");
        QTest::newRow("Null gives 50") << false << QVariant() << 50;
        QTest::newRow("stored text") << false << QVariant(QString("1000")) << 1000;
        QTest::newRow("no number keeps the value") << false << QVariant(QString("lots")) << 777;
        QTest::newRow("no row keeps the value") << true << QVariant() << 777;
    }
    void maxLogLength()
    {
        QFETCH(bool, emptyTable);
        QFETCH(QVariant, stored);
        QFETCH(int, expected);
        shell::state().CurMaxLogLength = 777;
        fx->addLock(1, "VR2");
        Database db = fx->db();
        if (emptyTable)
            db.execute("DELETE FROM Feature1");
        else
            db.execute("UPDATE Feature1 SET MaxLogLength = ?", {stored});
        QVERIFY(UpdateUserDb());
        QCOMPARE(shell::state().CurMaxLogLength, expected);
    }

    void failureLeavesTablesAsTheyWere()
    {
        Database db = fx->db();
        createOldLock(db, 1);
        db.execute(
            "UPDATE [User Data 1] SET [User Number] = 2 WHERE [User Number] = 3"); // no key
                                                                                   // possible
        const QString before = schemaOf(db);
        fx->useLock(1, "VR2");
        fx->prompt->expectMessage("UpdateUserDb Module");
        QVERIFY(!UpdateUserDb());
        QCOMPARE(schemaOf(db), before);
        QCOMPARE(shell::state().CurMaxLogLength, 250);
    }

    void missingFeatureTableIsReported()
    {
        Database db = fx->db();
        createOldLock(db, 1);
        db.execute("DROP TABLE Feature1");
        fx->useLock(1, "VR2");
        fx->prompt->expectMessage("UpdateUserDb Module");
        QVERIFY(!UpdateUserDb());
        QVERIFY(!db.hasColumn("TimeZone1", "DayNo"));
    }

    void wrongPasswordShowsOneMessage()
    {
        Database db = fx->db();
        createOldLock(db, 1);
        db.close();
        fx->useLock(1, "VR2");
        datastore::current().CurPassword = "wrong";
        fx->prompt->expectMessage("Not a valid password");
        QVERIFY(!UpdateUserDb());
        QCOMPARE(fx->prompt->shown().size(), 1);
        datastore::current().CurPassword = "pw";
        QVERIFY(!fx->db().hasColumn("TimeZone1", "DayNo"));
    }
};

QTEST_GUILESS_MAIN(TestLockDataUpgrade)
#include "tst_lockdataupgrade.moc"
