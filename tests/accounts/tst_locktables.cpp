/*
 * Runs the creation and dropping of one lock's set of database tables against a fresh database and
 * compares the stored result with literal expectations. Before each test case, init resets the
 * shared datastore and text state, points it at temporary folders and opens a new database there,
 * and cleanup takes that down again. Many tests come in pairs: a function ending in _data supplies
 * named rows, and Qt Test calls its partner once per row. The checks read the tables back through
 * SQL and schema queries, and failures are compared by database error number. Lock numbers differ
 * between tests but carry no state from one to the next.
 */
#include "accounts/LockTables.h"
#include "datastore/State.h"
#include "platform/ProfileFile.h"
#include "support/KeyedCopies.h"
#include "support/TempFolders.h"
#include "texts/TextTable.h"

#include <QTest>

#include <memory>

using namespace accounts;
using platform::Database;
using platform::DbError;

namespace {

// Turns a thrown DbError into its number so that a refusal can be compared like a plain value. A
// result of 0 means that f returned without throwing. Exceptions of other types are not caught
// here and leave the function.
int errorNumberOf(const std::function<void()>& f)
{
    try {
        f();
    } catch (const DbError& e) {
        return e.number();
    }
    return 0;
}

// The columns of one user slot that the defaults decide, as one comparable line:
// name|code|levels|groups|status|proxType
QString slotLine(Database& db, int lockNo, int slot)
{
    // A table name cannot be a bound parameter, so it is quoted and put into the text, which the
    // blank in names such as "User Data 3" requires. The slot number is a value and is bound.
    auto rs = db.query(QStringLiteral("SELECT * FROM %1 WHERE \"User Number\" = ?")
                           .arg(Database::quoteIdentifier(userTableName(lockNo))),
                       {slot});
    // A slot with no row gives a word of its own, so it cannot be mistaken for a row whose columns
    // are null.
    if (rs.isEOF())
        return QStringLiteral("missing");
    // Each string collects four digits with number 1 leftmost, so levels "1110" means Level1 to
    // Level3 are set and Level4 is not.
    QString levels, groups;
    for (int i = 1; i <= 4; ++i) {
        levels += rs.flag(QStringLiteral("Level%1").arg(i)) ? QLatin1Char('1') : QLatin1Char('0');
        groups += rs.flag(QStringLiteral("Group%1").arg(i)) ? QLatin1Char('1') : QLatin1Char('0');
    }
    // Null is spelled out because an empty string and a null would otherwise look the same in the
    // line.
    const QString name = rs.isNull("Name") ? QStringLiteral("<null>") : rs.text("Name");
    const QString code = rs.isNull("Code") ? QStringLiteral("<null>") : rs.text("Code");
    // The texts go in through one arg call with several arguments, which replaces the markers in a
    // single pass. A percent sign inside a name or code is therefore not taken for a marker.
    return QStringLiteral("%1|%2|%3|%4|%5|%6")
        .arg(name, code, levels, groups,
             rs.flag("Status1") ? QStringLiteral("1") : QStringLiteral("0"), rs.text("ProxType"));
}

} // namespace

// Holds what one test case needs. The private slots are what Qt Test finds and runs, while count
// stays outside them as a plain helper.
class TestLockTables : public QObject {
    Q_OBJECT
    std::unique_ptr<testsupport::TempFolders> folders;
    // Assigned anew in init for every case and closed in cleanup, so a test may leave tables or
    // rows behind without affecting the next one.
    Database db;

    // Takes the table name unquoted. The where text is appended as it stands, so it must bring its
    // own WHERE keyword; left out, all rows are counted.
    int count(const QString& table, const QString& where = {})
    {
        return db
            .scalar(QStringLiteral("SELECT count(*) FROM %1 %2")
                        .arg(Database::quoteIdentifier(table), where))
            .toInt();
    }

private slots:
    // Qt Test calls this before each test function, and for data-driven ones before each data row.
    void init()
    {
        // The resets come first so that they cannot wipe the folders and texts set below. Both act
        // on state outside this object, which would otherwise carry over from the previous case.
        datastore::reset();
        texts::resetTextTable();
        folders = std::make_unique<testsupport::TempFolders>();
        datastore::current().ProgramDir = folders->programDir();
        datastore::current().DataDir = folders->dataDir();
        // Every text is different, so a name found in a user slot shows which text number it was
        // taken from. For example, "Supervisor B" in slot 4 can only come from 2343.
        const QVector<QPair<int, QString>> texts = {{2254, "Master"},       {2502, "Supervisor A"},
                                                    {2343, "Supervisor B"}, {2256, "Supervisor C"},
                                                    {2501, "Supervisor D"}, {2503, "Card Master"},
                                                    {2259, "Special 297"},  {2253, "Special 298"},
                                                    {2257, "Special 299"},  {2258, "Special 300"}};
        for (const auto& [n, t] : texts)
            texts::setLangText(n, t);
        // Made after folders, because the file is placed in the data folder that folders provides.
        db = testsupport::createKeyedDatabase(folders->dataDir() + "Acct1.mdb", "pw");
    }
    void cleanup()
    {
        // The database file lies in a folder managed by folders, so the connection is closed
        // before that object is destroyed.
        db.close();
        folders.reset();
    }

    // 1 and 96 are the lowest and highest lock numbers accepted; invalidLockNumbersAreRefused
    // covers 0 and 97 just beyond them.
    void tableNamesFromLockNumber_data()
    {
        QTest::addColumn<int>("lockNo");
        QTest::addColumn<QStringList>("names");
        QTest::newRow("1") << 1 << QStringList{"User Data 1", "TimeZone1",  "Schedule1",
                                               "Feature1",    "Scheduleb1", "Log1"};
        QTest::newRow("96") << 96 << QStringList{"User Data 96", "TimeZone96",  "Schedule96",
                                                 "Feature96",    "Scheduleb96", "Log96"};
    }
    void tableNamesFromLockNumber()
    {
        QFETCH(int, lockNo);
        QFETCH(QStringList, names);
        // The order counts as well as the names: rowCountsPerFamily pairs this list with its row
        // counts by position.
        QCOMPARE(lockTableNames(lockNo), names);
    }

    void invalidLockNumbersAreRefused_data()
    {
        QTest::addColumn<int>("lockNo");
        QTest::newRow("0") << 0;
        QTest::newRow("97") << 97;
        QTest::newRow("negative") << -3;
    }
    void invalidLockNumbersAreRefused()
    {
        QFETCH(int, lockNo);
        QVERIFY(!validLockNo(lockNo));
        QCOMPARE(errorNumberOf([&] { userTableName(lockNo); }), platform::DbErrorNo::Generic);
        // Creation and dropping must each refuse the number themselves, since a caller may not
        // have asked validLockNo first.
        QCOMPARE(errorNumberOf([&] { CreateLockTables(db, lockNo, datastore::LockFamily::One); }),
                 platform::DbErrorNo::Generic);
        QCOMPARE(errorNumberOf([&] { DropLockTables(db, lockNo); }), platform::DbErrorNo::Generic);
        // The refusal has to come before any table is made, so the database must still be empty
        // here.
        QVERIFY(db.tableNames().isEmpty());
    }

    // Each list of counts follows the order of lockTableNames, so its first entry is the number of
    // user slots and its last the number of log rows.
    void rowCountsPerFamily_data()
    {
        QTest::addColumn<int>("family");
        QTest::addColumn<bool>("vs2");
        QTest::addColumn<QList<int>>("counts"); // users, tz, schedule, feature, view, log
        QTest::newRow("family 1") << 1 << false << QList<int>{300, 8, 255, 1, 144, 1608};
        QTest::newRow("family 2") << 2 << false << QList<int>{300, 8, 500, 1, 494, 40000};
        QTest::newRow("family 3") << 3 << false << QList<int>{2000, 8, 500, 1, 494, 40000};
        QTest::newRow("VS2") << 3 << true << QList<int>{2000, 8, 500, 1, 494, 40000};
        // Family number 0 is turned into a family by familyOfNumber and must give the same sizes
        // as family 1.
        QTest::newRow("unknown family") << 0 << false << QList<int>{300, 8, 255, 1, 144, 1608};
    }
    void rowCountsPerFamily()
    {
        QFETCH(int, family);
        QFETCH(bool, vs2);
        QFETCH(QList<int>, counts);
        LockTablesOptions opt;
        opt.modelIsVS2 = vs2;
        QList<int> progress;
        // The callback writes to a local list by reference, which is sound because opt and the
        // list live in the same scope as the call that uses them.
        opt.progress = [&](int v) { progress.append(v); };
        CreateLockTables(db, 7, datastore::familyOfNumber(family), opt);
        // The expected order is that of lockTableNames, not alphabetical, which would put Feature7
        // ahead of User Data 7.
        QCOMPARE(db.tableNames(), lockTableNames(7));
        QList<int> got;
        for (const QString& t : lockTableNames(7))
            got.append(count(t));
        QCOMPARE(got, counts);
        // With all tables chosen, progress is reported twice and ends at 100. maskChoosesTables
        // shows the two shares apart: 35 with the user table and 65 with the time zones alone.
        QCOMPARE(progress, (QList<int>{35, 100}));
        QVERIFY(!db.inTransaction());
        // Every row of every table belongs to lock 7, numbered without gaps.
        for (const QString& t : lockTableNames(7))
            QCOMPARE(count(t, "WHERE LockID <> 7 OR LockID IS NULL"), 0);
        QCOMPARE(db.scalar("SELECT max(\"User Number\") FROM \"User Data 7\"").toInt(), counts[0]);
        // Together with the row count checked above, this proves a complete numbering. If 255 rows
        // hold 255 different numbers between 1 and 255, there is no room for a gap, a duplicate or
        // a number out of range.
        QCOMPARE(
            db.scalar("SELECT count(DISTINCT EventNo) FROM Schedule7 WHERE EventNo BETWEEN 1 AND ?",
                      {counts[2]})
                .toInt(),
            counts[2]);
        QCOMPARE(
            db.scalar(
                  "SELECT count(DISTINCT SchedNo) FROM Scheduleb7 WHERE SchedNo BETWEEN 1 AND ?",
                  {counts[4]})
                .toInt(),
            counts[4]);
        QCOMPARE(db.scalar("SELECT count(DISTINCT LogNo) FROM Log7 WHERE LogNo BETWEEN 1 AND ?",
                           {counts[5]})
                     .toInt(),
                 counts[5]);
    }

    // The rows sit mostly on the edges where a default changes, so moving a limit by one slot
    // makes a case fail. A row such as "Supervisor B|<null>|1110|0000|0|0" reads as a named slot
    // without a code, with three levels, no group, status off and ProxType 0.
    void userSlotDefaults_data()
    {
        QTest::addColumn<int>("family");
        QTest::addColumn<bool>("vs2");
        QTest::addColumn<int>("slot");
        QTest::addColumn<QString>("line"); // name|code|levels|groups|status|proxType
        QTest::newRow("f1 master") << 1 << false << 1 << "Master|407182|1111|0000|1|0";
        QTest::newRow("f1 slot 3") << 1 << false << 3 << "Supervisor A|<null>|1111|0000|0|0";
        QTest::newRow("f1 slot 4") << 1 << false << 4 << "Supervisor B|<null>|1110|0000|0|0";
        QTest::newRow("f1 slot 9") << 1 << false << 9 << "Supervisor C|<null>|1100|0000|0|0";
        QTest::newRow("f1 slot 11") << 1 << false << 11 << "Supervisor D|<null>|1000|0000|0|0";
        QTest::newRow("f1 slot 12") << 1 << false << 12 << "<null>|<null>|0000|0000|0|0";
        QTest::newRow("f1 slot 50") << 1 << false << 50 << "<null>|<null>|0000|0000|0|0";
        // Slots 50 and 51 mark the start of the first group, and 100 and 101 the change from the
        // first to the second. Slot 250 is still in the fourth group and 251 is in none.
        QTest::newRow("f1 slot 51") << 1 << false << 51 << "<null>|<null>|0000|1000|0|0";
        QTest::newRow("f1 slot 100") << 1 << false << 100 << "<null>|<null>|0000|1000|0|0";
        QTest::newRow("f1 slot 101") << 1 << false << 101 << "<null>|<null>|0000|0100|0|0";
        QTest::newRow("f1 slot 200") << 1 << false << 200 << "<null>|<null>|0000|0010|0|0";
        QTest::newRow("f1 slot 250") << 1 << false << 250 << "<null>|<null>|0000|0001|0|0";
        QTest::newRow("f1 slot 251") << 1 << false << 251 << "<null>|<null>|0000|0000|0|0";
        // In family 1 only slot 299 of the four slots 297 to 300 gets a name, a code and ProxType
        // 1. The other three must stay ordinary, whereas families 2 and 3 fill all four.
        QTest::newRow("f1 slot 297 ordinary") << 1 << false << 297 << "<null>|<null>|0000|0000|0|0";
        QTest::newRow("f1 slot 298 ordinary") << 1 << false << 298 << "<null>|<null>|0000|0000|0|0";
        QTest::newRow("f1 slot 299 special")
            << 1 << false << 299 << "Special 299|638|0000|0000|0|1";
        QTest::newRow("f1 slot 300 ordinary") << 1 << false << 300 << "<null>|<null>|0000|0000|0|0";
        // Family 1 has 300 slots, so 301 has no row at all, unlike 301 in family 3 below, which
        // exists but is empty.
        QTest::newRow("f1 slot 301 absent") << 1 << false << 301 << "missing";
        QTest::newRow("f2 slot 297") << 2 << false << 297 << "Special 297|614|0000|0000|0|1";
        QTest::newRow("f2 slot 298") << 2 << false << 298 << "Special 298|625|0000|0000|0|1";
        QTest::newRow("f2 slot 299") << 2 << false << 299 << "Special 299|638|0000|0000|0|1";
        QTest::newRow("f2 slot 300") << 2 << false << 300 << "Special 300|647|0000|0000|0|1";
        QTest::newRow("f3 master") << 3 << false << 1 << "Master|407182|1111|0000|1|0";
        QTest::newRow("f3 slot 300") << 3 << false << 300 << "Special 300|647|0000|0000|0|1";
        // The special slots keep the numbers 297 to 300 even when the table has 2000 rows; they do
        // not move to its end.
        QTest::newRow("f3 slot 301") << 3 << false << 301 << "<null>|<null>|0000|0000|0|0";
        QTest::newRow("f3 slot 2000") << 3 << false << 2000 << "<null>|<null>|0000|0000|0|0";
        // With the VS2 option, slot 1 takes a different text and has no code, level or status, and
        // the slots after it get no supervisor names. The group ranges and the special slots are
        // as in family 3.
        QTest::newRow("VS2 slot 1") << 3 << true << 1 << "Card Master|<null>|0000|0000|0|0";
        QTest::newRow("VS2 slot 2") << 3 << true << 2 << "<null>|<null>|0000|0000|0|0";
        QTest::newRow("VS2 slot 11") << 3 << true << 11 << "<null>|<null>|0000|0000|0|0";
        QTest::newRow("VS2 slot 297") << 3 << true << 297 << "Special 297|614|0000|0000|0|1";
        QTest::newRow("VS2 slot 51") << 3 << true << 51 << "<null>|<null>|0000|1000|0|0";
    }
    void userSlotDefaults()
    {
        QFETCH(int, family);
        QFETCH(bool, vs2);
        QFETCH(int, slot);
        QFETCH(QString, line);
        LockTablesOptions opt;
        opt.modelIsVS2 = vs2;
        // Limits the call to the user table, the only one slotLine reads, so the other tables need
        // not be filled for each of these many cases.
        opt.tableMask = UserTableBit;
        CreateLockTables(db, 3, datastore::familyOfNumber(family), opt);
        QCOMPARE(slotLine(db, 3, slot), line);
    }

    // Checks the columns that slotLine leaves out, over all 2000 rows at once, by counting the
    // rows that match or break a condition.
    void userColumnsEveryRowGets()
    {
        CreateLockTables(db, 2, datastore::LockFamily::Three);
        const QString t = "\"User Data 2\"";
        // RawCardData must be an empty string and not null. In SQL a null never equals '', so a
        // null row would drop out of the count and leave it below 2000.
        QCOMPARE(count("User Data 2",
                       "WHERE GblUsNo = 0 AND ProxLength = '0' AND RawCardData = '' AND "
                       "RawCardData IS NOT NULL"),
                 2000);
        // The conditions are joined with OR, so a single filled column in a single row is enough
        // to make the count differ from 0.
        QCOMPARE(count("User Data 2",
                       "WHERE RecNo IS NOT NULL OR Tz1 IS NOT NULL OR TzT IS NOT NULL OR CardID IS "
                       "NOT NULL "
                       "OR CardType IS NOT NULL OR CardCode IS NOT NULL OR Facility IS NOT NULL"),
                 0);
        // Flags that are off must be stored as false and not left null; a column from each end of
        // the flag groups is looked at.
        QCOMPARE(count("User Data 2", "WHERE Level1 IS NULL OR Group4 IS NULL OR Status1 IS NULL"),
                 0);
        // These four are slots 297 to 300, which userSlotDefaults checks one by one.
        QCOMPARE(count("User Data 2", "WHERE ProxType = '1'"), 4);
        // A True Boolean is stored as -1.
        QCOMPARE(db.scalar("SELECT Level1 FROM " + t + " WHERE \"User Number\" = 1").toInt(), -1);
        // The slot number is the unique key.
        QCOMPARE(errorNumberOf(
                     [&] { db.execute("INSERT INTO " + t + " (\"User Number\") VALUES (5)"); }),
                 platform::DbErrorNo::DuplicateKey);
    }

    void longLanguageTextIsCutToTheNameColumn()
    {
        // Replaces the text that init set for slot 1. Its 50 characters exceed the 35 that the
        // Name column takes, and creation must shorten the text and not fail.
        texts::setLangText(2254, QString(50, QLatin1Char('M')));
        LockTablesOptions opt;
        opt.tableMask = UserTableBit;
        CreateLockTables(db, 1, datastore::LockFamily::One, opt);
        QCOMPARE(db.scalar("SELECT Name FROM \"User Data 1\" WHERE \"User Number\" = 1").toString(),
                 QString(35, QLatin1Char('M')));
    }

    // The order of the columns is part of what is checked, so adding, removing or moving a column
    // in a table definition means changing the list here too.
    void fieldsInOrder_data()
    {
        QTest::addColumn<int>("bit");
        QTest::addColumn<QStringList>("fields");
        // The cast is needed because the type streamed into a data row must match the int declared
        // for its column.
        QTest::newRow("users") << int(UserTableBit)
                               << QStringList{
                                      "RecNo",    "LockID",      "Name",       "User Number",
                                      "Code",     "Level1",      "Level2",     "Level3",
                                      "Level4",   "Group1",      "Group2",     "Group3",
                                      "Group4",   "Status1",     "Tz1",        "TzT",
                                      "ProxType", "RawCardData", "ProxLength", "CardID",
                                      "CardType", "CardCode",    "GblUsNo",    "Facility"};
        QTest::newRow("time zones") << int(TimeZoneTableBit)
                                    << QStringList{"LockID", "ZoneID",     "Day",    "Start", "End",
                                                   "Month",  "DayofMonth", "Status", "DayNo"};
        QTest::newRow("schedule") << int(ScheduleTableBit)
                                  << QStringList{"LockID", "EventNo", "Description", "Event",
                                                 "ID",     "Tzone",   "Priority"};
        QTest::newRow("features")
            << int(FeatureTableBit)
            << QStringList{
                   "LockID",       "Feature1",    "Feature2",     "Feature3",     "Feature4",
                   "Feature5",     "Feature6",    "Feature7",     "Feature8",     "Feature9",
                   "Feature10",    "Feature11",   "Feature12",    "Feature13",    "Feature14",
                   "Feature15",    "Feature16",   "Ambush",       "Feature17",    "PassOn",
                   "SounderOff",   "EntryDelay",  "PassToggle",   "StatusRelay",  "DisableUnit",
                   "CommMode",     "ForceUnlock", "ForceLock",    "Doorbell",     "EntrySound",
                   "AjarSound",    "DoorNo",      "G2Pass",       "G23Pass",      "DayLight",
                   "LockBit",      "LogMaxSize",  "GroupMaster1", "GroupMaster2", "GroupMaster3",
                   "GroupMaster4", "SendDoor",    "MaxLogLength", "EntPass",      "ExtPass",
                   "PrvEnbl",      "PRVDur",      "Grp3Once",     "DoorAjar",     "DoorAjarDur",
                   "RelayOnAjar"};
        QTest::newRow("schedule view")
            << int(ScheduleViewTableBit)
            << QStringList{"LockID",    "SchedNo", "DayofMonth", "Month",
                           "DayofWeek", "Time",    "Event",      "UserorGroup"};
        QTest::newRow("log") << int(LogTableBit) << QStringList{"LockID", "LogNo", "Date", "Time",
                                                                "UserID", "User",  "Event"};
    }
    void fieldsInOrder()
    {
        QFETCH(int, bit);
        QFETCH(QStringList, fields);
        LockTablesOptions opt;
        opt.tableMask = bit;
        CreateLockTables(db, 4, datastore::LockFamily::Two, opt);
        const QStringList tables = db.tableNames();
        // Checked before first() is called, since that is not allowed on an empty list. A failed
        // QCOMPARE leaves the test function at once.
        QCOMPARE(tables.size(), 1);
        QCOMPARE(db.columnNames(tables.first()), fields);
    }

    // Covers the index names of each table and, by inserting repeated numbers, whether an index is
    // unique.
    void indexes()
    {
        CreateLockTables(db, 5, datastore::LockFamily::Two);
        QCOMPARE(db.indexNames("User Data 5"), (QStringList{"Name", "User", "GblUsNo"}));
        // The index is called User but covers the column User Number.
        QCOMPARE(db.indexColumns("User Data 5", "User"), QStringList{"User Number"});
        QCOMPARE(db.indexColumns("User Data 5", "GblUsNo"), QStringList{"GblUsNo"});
        QCOMPARE(db.indexNames("TimeZone5"), QStringList{"ZID"});
        QCOMPARE(db.indexNames("Schedule5"), QStringList{"EventID"});
        QCOMPARE(db.indexNames("Feature5"), QStringList{"Findex"});
        QCOMPARE(db.indexNames("Scheduleb5"), QStringList{"SchedID"});
        QCOMPARE(db.indexNames("Log5"), QStringList{"LogID"});
        // ZID, SchedID and Findex are not unique; LogID is.
        db.execute("INSERT INTO TimeZone5 (LockID, ZoneID) VALUES (5, 1)");
        // SchedNo 1 is already taken by the rows made at creation, so this insert succeeds only as
        // long as the index allows duplicates.
        db.execute("INSERT INTO Scheduleb5 (LockID, SchedNo) VALUES (5, 1)");
        db.execute("INSERT INTO Feature5 (LockID, Feature1) VALUES (5, 0)");
        // The same kind of repeat in the log table must be refused, as LogNo 1 exists already.
        QCOMPARE(
            errorNumberOf([&] { db.execute("INSERT INTO Log5 (LockID, LogNo) VALUES (5, 1)"); }),
            platform::DbErrorNo::DuplicateKey);
    }

    void timeZoneDefaults()
    {
        LockTablesOptions opt;
        opt.tableMask = TimeZoneTableBit;
        CreateLockTables(db, 9, datastore::LockFamily::One, opt);
        // Sorting by rowid gives the rows in the order they were stored, which the comparison
        // below relies on.
        auto rs = db.query("SELECT * FROM TimeZone9 ORDER BY rowid");
        QStringList rows;
        // Each arg call fills the lowest-numbered markers still open, so the calls must stay in
        // the order of %1 to %8; the single call with three texts fills %3 to %5.
        for (; !rs.isEOF(); rs.moveNext())
            rows.append(QStringLiteral("%1 %2 %3 %4-%5 %6 %7 %8")
                            .arg(rs.number("ZoneID"))
                            .arg(rs.number("DayNo"))
                            .arg(rs.text("Day"), rs.text("Start"), rs.text("End"))
                            .arg(rs.number("Month"))
                            .arg(rs.number("DayofMonth"))
                            .arg(rs.flag("Status") ? 1 : 0));
        // Only zone 1 is filled, with one row per day and an eighth for all days. The last row
        // reads as ZoneID 1, DayNo 8, day All, the two times, Month 15, DayofMonth 0 and Status
        // off, while the seven single days have Status on.
        QCOMPARE(
            rows,
            (QStringList{"1 1 Sun 08:00 AM-05:00 PM 15 0 1", "1 2 Mon 08:00 AM-05:00 PM 15 0 1",
                         "1 3 Tues 08:00 AM-05:00 PM 15 0 1", "1 4 Wed 08:00 AM-05:00 PM 15 0 1",
                         "1 5 Thurs 08:00 AM-05:00 PM 15 0 1", "1 6 Fri 08:00 AM-05:00 PM 15 0 1",
                         "1 7 Sat 08:00 AM-05:00 PM 15 0 1", "1 8 All 08:00 AM-05:00 PM 15 0 0"}));
    }

    void emptyScheduleAndLogRows()
    {
        CreateLockTables(db, 6, datastore::LockFamily::One);
        // Unused schedule rows hold an empty Event and Priority 0, with the other columns null.
        // Empty and null are kept apart here because a query for one does not find the other.
        QCOMPARE(
            count("Schedule6",
                  "WHERE Event = '' AND Priority = 0 AND Description IS NULL AND ID IS NULL AND "
                  "Tzone IS NULL"),
            255);
        QCOMPARE(
            count("Scheduleb6",
                  "WHERE Event = '' AND DayofMonth IS NULL AND Month IS NULL AND DayofWeek IS NULL "
                  "AND Time IS NULL AND UserorGroup IS NULL"),
            144);
        // Unlike in the two schedule tables, Event is null in an unused log row and not an empty
        // string.
        QCOMPARE(count("Log6", "WHERE Date IS NULL AND Time IS NULL AND UserID IS NULL AND User IS "
                               "NULL AND Event IS NULL"),
                 1608);
        QCOMPARE(count("Log6", "WHERE Event <> ''"), 0);
        // Stored in number order, without gaps.
        QCOMPARE(count("Schedule6", "WHERE EventNo <> rowid"), 0);
        // The table starts empty and rowid counts up as rows are inserted, so equal values mean
        // that the rows went in from 1 upwards.
        QCOMPARE(count("Scheduleb6", "WHERE SchedNo <> rowid"), 0);
    }

    // Feature2 and Feature16 are the two values expected to depend on the family; the rest of the
    // row is the same for all three.
    void featureRowPerFamily_data()
    {
        QTest::addColumn<int>("family");
        QTest::addColumn<bool>("feature2");
        QTest::addColumn<int>("feature16");
        QTest::newRow("family 1") << 1 << true << 5;
        QTest::newRow("family 2") << 2 << false << 3;
        QTest::newRow("family 3") << 3 << false << 3;
    }
    void featureRowPerFamily()
    {
        QFETCH(int, family);
        QFETCH(bool, feature2);
        QFETCH(int, feature16);
        LockTablesOptions opt;
        opt.tableMask = FeatureTableBit;
        CreateLockTables(db, 23, datastore::familyOfNumber(family), opt);
        auto rs = db.query("SELECT * FROM Feature23");
        QCOMPARE(rs.recordCount(), 1);
        QCOMPARE(rs.flag("Feature2"), feature2);
        QCOMPARE(int(rs.number("Feature16")), feature16);
        // The lock number goes into both LockID and DoorNo. 23 matches no other value expected
        // here, so a mixed-up column would show.
        QCOMPARE(rs.number("LockID"), 23);
        QCOMPARE(rs.number("DoorNo"), 23);
        QCOMPARE(rs.number("Feature4"), 6);
        QCOMPARE(rs.number("Feature5"), 20);
        QCOMPARE(rs.number("EntryDelay"), 0);
        QCOMPARE(rs.number("DayLight"), 12);
        // These columns are compared as text although they hold digits, while those above are read
        // as numbers.
        QCOMPARE(rs.text("Ambush"), QString("73"));
        QCOMPARE(rs.text("MaxLogLength"), QString("50"));
        QCOMPARE(rs.text("PRVDur"), QString("10"));
        QCOMPARE(rs.text("DoorAjarDur"), QString("20"));
        QVERIFY(rs.isNull("LogMaxSize"));
        // The flags that are on in every family. Feature2 is left out because it depends on the
        // family and is handled in the loop.
        const QStringList trueFlags{"LockBit", "GroupMaster1", "GroupMaster2", "GroupMaster3",
                                    "GroupMaster4"};
        // Goes through the table's own field list, so a Boolean column added later is checked too
        // and is expected to be false unless it is listed above.
        for (const platform::FieldDef& f : db.fields("Feature23")) {
            if (f.type != platform::FieldType::Boolean)
                continue;
            // Null is tested apart from the value, so that a column nobody filled does not pass as
            // false.
            QVERIFY2(!rs.isNull(f.name), qPrintable(f.name));
            // Feature2 is expected to be true in the family 1 case and false in the other two;
            // GroupMaster1 is true in all of them.
            const bool expected = trueFlags.contains(f.name) || (f.name == "Feature2" && feature2);
            QVERIFY2(rs.flag(f.name) == expected, qPrintable(f.name));
        }
        // Field names reach the same columns whatever the letter case.
        QCOMPARE(db.scalar("SELECT Daylight FROM Feature23").toInt(), 12);
        QCOMPARE(db.scalar("SELECT PrvDur FROM Feature23").toString(), QString("10"));
    }

    // Two of these text columns refuse an empty string and three accept it, so the rule has to be
    // set for each column separately.
    void featureZeroLengthRules_data()
    {
        QTest::addColumn<QString>("column");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("PRVDur") << "PRVDur" << false;
        QTest::newRow("DoorAjarDur") << "DoorAjarDur" << false;
        QTest::newRow("Ambush") << "Ambush" << true;
        QTest::newRow("LogMaxSize") << "LogMaxSize" << true;
        QTest::newRow("MaxLogLength") << "MaxLogLength" << true;
    }
    void featureZeroLengthRules()
    {
        QFETCH(QString, column);
        QFETCH(bool, accepted);
        LockTablesOptions opt;
        opt.tableMask = FeatureTableBit;
        CreateLockTables(db, 1, datastore::LockFamily::Two, opt);
        const int err = errorNumberOf([&] {
            // The update acts on the one row that creation stored. QString("") is empty but not
            // null, so it is the zero-length case that is tried.
            db.execute("UPDATE Feature1 SET " + Database::quoteIdentifier(column) + " = ?",
                       {QString("")});
        });
        QCOMPARE(err, accepted ? 0 : platform::DbErrorNo::ZeroLengthString);
    }

    // The mask is a sum of table bits: 1 users, 2 time zones, 4 schedule, 8 features, 16 schedule
    // view and 32 log. So 5 gives users and schedule, and 47 is 63 without 16, which leaves out
    // only the view.
    void maskChoosesTables_data()
    {
        QTest::addColumn<int>("mask");
        QTest::addColumn<QStringList>("tables");
        QTest::addColumn<QList<int>>("progress");
        QTest::newRow("0") << 0 << QStringList{} << QList<int>{};
        // Progress depends on which tables are chosen. The user table adds 35 and the time zones
        // add 65, so 5 reports 35, 2 reports 65 and 47 reports 35 and then 100, while the log
        // alone reports nothing.
        QTest::newRow("5") << 5 << QStringList{"User Data 8", "Schedule8"} << QList<int>{35};
        QTest::newRow("2") << 2 << QStringList{"TimeZone8"} << QList<int>{65};
        QTest::newRow("32") << 32 << QStringList{"Log8"} << QList<int>{};
        QTest::newRow("all but 16")
            << 47 << QStringList{"User Data 8", "TimeZone8", "Schedule8", "Feature8", "Log8"}
            << QList<int>{35, 100};
    }
    void maskChoosesTables()
    {
        QFETCH(int, mask);
        QFETCH(QStringList, tables);
        QFETCH(QList<int>, progress);
        LockTablesOptions opt;
        opt.tableMask = mask;
        QList<int> seen;
        opt.progress = [&](int v) { seen.append(v); };
        CreateLockTables(db, 8, datastore::LockFamily::Two, opt);
        QCOMPARE(db.tableNames(), tables);
        QCOMPARE(seen, progress);
    }

    // The first three columns are written to the settings file and the last three are what must
    // reach the tables. A usable value is taken over; an unusable one gives way to the built-in
    // default.
    void codesComeFromTheSettingsFile_data()
    {
        QTest::addColumn<QString>("master");
        QTest::addColumn<QString>("prefix");
        QTest::addColumn<QString>("slot300");
        QTest::addColumn<QString>("expectMaster");
        QTest::addColumn<QString>("expectPrefix");
        QTest::addColumn<QString>("expectSlot300");
        QTest::newRow("site values") << "123456"
                                     << "55"
                                     << "9999"
                                     << "123456"
                                     << "55"
                                     << "9999";
        // Blanks around a value are removed before it is judged. Leading zeros are kept, so "01"
        // and "000" arrive unchanged because codes are text and not numbers.
        QTest::newRow("blanks trimmed") << " 2468 "
                                        << "01"
                                        << "000"
                                        << "2468"
                                        << "01"
                                        << "000";
        QTest::newRow("not digits") << "12ab56"
                                    << "7x"
                                    << "64-7"
                                    << "407182"
                                    << "73"
                                    << "647";
        // Each value consists of digits but has the wrong length. A master code is accepted with 4
        // or 6 digits and refused with 7, a prefix with 2 but not 3, and a slot code with 3 or 4
        // but not 2.
        QTest::newRow("too long or short") << "1234567"
                                           << "735"
                                           << "12"
                                           << "407182"
                                           << "73"
                                           << "647";
    }
    void codesComeFromTheSettingsFile()
    {
        QFETCH(QString, master);
        QFETCH(QString, prefix);
        QFETCH(QString, slot300);
        QFETCH(QString, expectMaster);
        QFETCH(QString, expectPrefix);
        QFETCH(QString, expectSlot300);
        const QString ini = datastore::settingsPath();
        // Written before the tables are created, since the codes are picked up while the rows are
        // filled. A failed write stops the test here and does not show up later as an unexpected
        // default.
        QVERIFY(platform::ProfileFile::write(ini, LockCodesSection, "MasterCode", master));
        QVERIFY(platform::ProfileFile::write(ini, LockCodesSection, "DuressPrefix", prefix));
        QVERIFY(platform::ProfileFile::write(ini, LockCodesSection, "SlotCode300", slot300));
        CreateLockTables(db, 1, datastore::LockFamily::Three);
        QCOMPARE(db.scalar("SELECT Code FROM \"User Data 1\" WHERE \"User Number\" = 1").toString(),
                 expectMaster);
        QCOMPARE(
            db.scalar("SELECT Code FROM \"User Data 1\" WHERE \"User Number\" = 300").toString(),
            expectSlot300);
        // No entry was written for slot 299, so it keeps its default whatever slot 300 was given.
        QCOMPARE(
            db.scalar("SELECT Code FROM \"User Data 1\" WHERE \"User Number\" = 299").toString(),
            QString("638"));
        // The DuressPrefix entry ends up in the Ambush column of the feature table.
        QCOMPARE(db.scalar("SELECT Ambush FROM Feature1").toString(), expectPrefix);
    }

    // A failure part way leaves nothing of the lock behind; what was there before stays.
    void failureLeavesNothing_data()
    {
        // The blockers stand second, fourth and last in the order of creation, so the failure
        // strikes after one, three or five tables have been made.
        QTest::addColumn<QString>("blocker");
        QTest::newRow("time zones") << "TimeZone4";
        QTest::newRow("features") << "Feature4";
        QTest::newRow("log, last") << "Log4";
    }
    void failureLeavesNothing()
    {
        QFETCH(QString, blocker);
        // A foreign table under a name that creation needs makes it fail at exactly that point.
        // The value 42 shows afterwards that the table was neither replaced nor emptied.
        db.execute("CREATE TABLE " + Database::quoteIdentifier(blocker) + " (x INTEGER)");
        db.execute("INSERT INTO " + Database::quoteIdentifier(blocker) + " VALUES (42)");
        CreateLockTables(db, 3,
                         datastore::LockFamily::Two); // another lock, untouched by the failure
        QCOMPARE(errorNumberOf([&] { CreateLockTables(db, 4, datastore::LockFamily::Two); }),
                 platform::DbErrorNo::TableExists);
        // Only the blocker is left, so the tables made before the failure have been taken back,
        // even for Log4, where five were complete.
        QCOMPARE(existingLockTables(db, 4), QStringList{blocker});
        QCOMPARE(db.scalar("SELECT x FROM " + Database::quoteIdentifier(blocker)).toInt(), 42);
        QCOMPARE(existingLockTables(db, 3).size(), 6);
        QVERIFY(!db.inTransaction());
    }

    // When the caller already has a transaction open, a failed creation may undo only its own part
    // and must leave the caller's transaction usable.
    void failureInsideCallersTransactionKeepsItsWork()
    {
        // Log4 is the last table to be made, so there is as much as possible to undo when the
        // failure comes.
        db.execute("CREATE TABLE Log4 (x INTEGER)");
        platform::Transaction tx(db);
        db.execute("CREATE TABLE Other (y INTEGER)");
        QCOMPARE(errorNumberOf([&] { CreateLockTables(db, 4, datastore::LockFamily::One); }),
                 platform::DbErrorNo::TableExists);
        // Still open, so the failure has neither ended the caller's transaction nor discarded
        // Other, which is checked after the commit.
        QVERIFY(db.inTransaction());
        QCOMPARE(existingLockTables(db, 4), QStringList{"Log4"});
        // A further creation in the same transaction shows that the connection can go on working
        // after the failure.
        CreateLockTables(db, 5, datastore::LockFamily::One);
        tx.commit();
        QVERIFY(db.tableExists("Other"));
        QCOMPARE(existingLockTables(db, 5).size(), 6);
    }

    // Uses 1, 10 and 100 because their table names begin alike. Dropping lock 1 by a name prefix
    // would take "User Data 10" and "User Data 100" along.
    void dropRemovesOnlyThatLock()
    {
        CreateLockTables(db, 1, datastore::LockFamily::One);
        CreateLockTables(db, 10, datastore::LockFamily::One);
        db.execute("CREATE TABLE \"User Data 100\" (x INTEGER)");
        QCOMPARE(DropLockTables(db, 1), 6);
        QVERIFY(existingLockTables(db, 1).isEmpty());
        QCOMPARE(existingLockTables(db, 10).size(), 6);
        QVERIFY(db.tableExists("User Data 100"));
        // A lock with only some tables left: those go, nothing else fails.
        db.dropTable("Log10");
        db.dropTable("Feature10");
        // The return value is the number of tables really dropped: six less the two removed by
        // hand gives 4. A second call finds nothing and returns 0 without an error.
        QCOMPARE(DropLockTables(db, 10), 4);
        QCOMPARE(DropLockTables(db, 10), 0);
        QCOMPARE(db.tableNames(), QStringList{"User Data 100"});
    }

    // The two families differ in size, 2000 against 300 user slots, so rows left over from the
    // first creation would show in the count. A table left behind would make the second creation
    // fail.
    void dropThenCreateAgain()
    {
        CreateLockTables(db, 2, datastore::LockFamily::Three);
        DropLockTables(db, 2);
        CreateLockTables(db, 2, datastore::LockFamily::One);
        QCOMPARE(count("User Data 2"), 300);
    }
};

// Supplies main with a QCoreApplication, so the test runs without a display. The moc file is
// included after it because a class with Q_OBJECT defined in a source file needs its generated
// code in the same unit.
QTEST_GUILESS_MAIN(TestLockTables)
#include "tst_locktables.moc"
