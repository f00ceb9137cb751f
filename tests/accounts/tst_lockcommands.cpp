/*
 * Checks the commands that create, clone and delete locks, add time zones, and create or select
 * accounts, by running them on real database tables. A typical test makes locks through the
 * fixture, edits rows with plain SQL, queues the messages it expects, runs one command, and then
 * reads back the tables, the current state in datastore and the list of host calls. The state and
 * the account database are shared between the test and the command, so messages must be queued and
 * rows prepared before the command runs. Some tests skip the commands and call the table copy
 * functions on a bare database.
 */
#include "LockFixture.h"

#include "accounts/LockProvisioning.h"
#include "accounts/LockTables.h"

#include <QTest>

using namespace accounts;
using platform::Database;
using platform::MsgAnswer;

namespace {

// Turns a thrown DbError into its number so that it can be compared in one line. 0 means that f
// returned normally; an exception of another type is not caught here and reaches the test.
int errorNumberOf(const std::function<void()>& f)
{
    try {
        f();
    } catch (const platform::DbError& e) {
        return e.number();
    }
    return 0;
}

// A row of Accounts without tables: enough to hold a lock number and a door.
void addAccountsRow(Database& db, const QString& desc, int lockNo, const QVariant& door)
{
    // The one lock number fills three places, the File name, Tz and LockID, because a number
    // counts as held only when File and Tz agree. The door is a QVariant so that a caller can pass
    // Null for a lock without a door.
    db.execute("INSERT INTO Accounts (Description, File, Tz, LockID, Version, Model, DoorNo) "
               "VALUES (?, ?, ?, ?, ?, 'VR2', ?)",
               {desc, QString("User Data %1").arg(lockNo), lockNo, lockNo,
                datastore::ProgramVersion, door});
}

// Gives an account user its two door sets as hex text. Leaving a set out stores Null, which is a
// different starting point for the commands than a set of zeros such as "0000".
void addGlobalUser(Database& db, int id, const QString& inLock = {}, const QString& enabled = {})
{
    // Tests isNull and not isEmpty, so an empty but non-null text would be stored as empty text,
    // while the default argument becomes a database Null.
    auto orNull = [](const QString& v) { return v.isNull() ? QVariant() : QVariant(v); };
    // A new account's Users table already holds the rows of every user number.
    if (db.execute("UPDATE Users SET UserInLock = ?, UserEnabled = ? WHERE UserID = ?",
                   {orNull(inLock), orNull(enabled), id}) == 0)
        db.execute("INSERT INTO Users (UserID, UserInLock, UserEnabled) VALUES (?, ?, ?)",
                   {id, orNull(inLock), orNull(enabled)});
}

// Joins both sets as "in lock/enabled", so one comparison covers the pair. The text is a hex
// number in which door n is bit n - 1: door 3 is 04, door 9 is 0100 and door 12 is 0800. A user
// whose sets are both Null reads as "/".
QString userSets(Database& db, int id)
{
    auto rs = db.query("SELECT UserInLock, UserEnabled FROM Users WHERE UserID = ?", {id});
    return rs.text("UserInLock") + "/" + rs.text("UserEnabled");
}

} // namespace

// Qt Test runs each private slot as a test, and a slot ending in _data supplies the rows for the
// slot of the same name without that ending. The names and types in QFETCH must match the
// addColumn calls, or the test stops at run time.
class TestLockCommands : public QObject {
    Q_OBJECT
    std::unique_ptr<LockFixture> f;

private slots:
    // Qt Test calls this before every test function and again for each data row, so no row sees
    // the locks or accounts that an earlier one made.
    void init() { f = std::make_unique<LockFixture>(); }
    void cleanup()
    {
        // A message that was queued but never shown fails the test here. This is why the tests
        // need no check of their own that a refusal was reported.
        QVERIFY(f->prompt->allAnswered());
        f.reset();
    }

    void descriptionChecks_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("stored");
        QTest::newRow("blanks around") << "  Front  " << true << ""
                                       << "Front";
        // 35 characters go in and 30 come back: a long description is cut and still accepted,
        // without a message.
        QTest::newRow("too long") << QString(35, 'x') << true << "" << QString(30, 'x');
        QTest::newRow("blanks only") << "   " << false << "T1586"
                                     << "";
        // Differs from the existing "Back Door" only in case and is still refused. The typed text
        // comes back unchanged, so a refusal for a duplicate does not clear it.
        QTest::newRow("taken, other case") << "BACK DOOR" << false << "T1587\rT1588"
                                           << "BACK DOOR";
        QTest::newRow("quote") << "Bob's door" << true << ""
                               << "Bob's door";
    }
    void descriptionChecks()
    {
        QFETCH(QString, typed);
        QFETCH(bool, accepted);
        QFETCH(QString, message);
        QFETCH(QString, stored);
        QCOMPARE(f->newLock("Back Door", "VR2"), NewLockOutcome::Created);
        if (!message.isEmpty())
            f->prompt->expectMessage(message);
        // The check edits its argument in place, which is why typed is a local variable and is
        // compared again afterwards with the text expected to be stored.
        QCOMPARE(CheckNewLockDescription(typed), accepted);
        QCOMPARE(typed, stored);
    }

    // With numbers 1 and 3 held, the new lock must get 2 and not 4. The test then follows that
    // number through the state, the Accounts row, the table names and the host calls.
    void plainLockTakesLowestFreeNumber()
    {
        {
            Database db = f->db();
            addAccountsRow(db, "One", 1, 1);
            addAccountsRow(db, "Three", 3, 3);
            // A row whose Tz is 2 but whose File names another table does not hold number 2.
            db.execute("INSERT INTO Accounts (Description, File, Tz, LockID, Version) VALUES "
                       "('Odd', 'User Data 4', 2, 2, 'x')");
        }
        // A reference to the live state, so the comparisons below see what newLock has written
        // even though s is bound before the call.
        auto& s = datastore::current();
        QCOMPARE(f->newLock("Two", "VR5"), NewLockOutcome::Created);
        QCOMPARE(s.CurLockNo, 2);
        QCOMPARE(s.CurLockFile, QString("User Data 2"));
        QCOMPARE(s.CurScheduleTable, QString("Schedule2"));
        QCOMPARE(s.CurLockDesc, QString("Two"));
        QCOMPARE(s.CurModel, QString("VR5"));
        QCOMPARE(s.OpenLockModel, QString("VR5"));
        QCOMPARE(s.ModelFamily, datastore::LockFamily::Two);
        // Doors 1 and 3 are held and the odd row has no door, so the lock can take the door equal
        // to its own number.
        QCOMPARE(int(s.CurDoorNo), 2);
        QCOMPARE(s.DoorNoText, QString("2"));
        Database db = f->db();
        auto row = db.query("SELECT * FROM Accounts WHERE Description = 'Two'");
        QCOMPARE(row.text("File"), QString("User Data 2"));
        QCOMPARE(row.number("Tz"), 2);
        QCOMPARE(row.number("LockID"), 2);
        QCOMPARE(row.text("Version"), datastore::ProgramVersion);
        QCOMPARE(row.text("Model"), QString("VR5"));
        QCOMPARE(row.number("DoorNo"), 2);
        // A lock owns six tables, and its user table is created with all 300 slots already
        // present. Later tests update slots by number and rely on those rows being there.
        QCOMPARE(existingLockTables(db, 2).size(), 6);
        QCOMPARE(db.scalar("SELECT count(*) FROM [User Data 2]").toInt(), 300);
        // The order of the host calls is part of the check. The list is in parentheses because the
        // macro would otherwise split its arguments at the commas inside the braces.
        QCOMPARE(f->host.calls, (QStringList{"showLockData", "refreshDeviceGrid", "fileMenu(1)",
                                             "loadAccountTree(0)", "lockButtons(1,1)"}));
    }

    // The new lock gets number 2 in each row. It takes door 2 if that is free, otherwise the
    // lowest free door: with doors 2 and 3 held it gets 1, with 2 and 1 held it gets 3.
    void doorSettling_data()
    {
        QTest::addColumn<QList<int>>("otherDoors"); // doors of locks 1 and 3
        QTest::addColumn<int>("door");
        QTest::newRow("own number free") << QList<int>{1, 3} << 2;
        QTest::newRow("own number taken") << QList<int>{2, 3} << 1;
        QTest::newRow("taken, 1 taken too") << QList<int>{2, 1} << 3;
    }
    void doorSettling()
    {
        QFETCH(QList<int>, otherDoors);
        QFETCH(int, door);
        {
            Database db = f->db();
            addAccountsRow(db, "One", 1, otherDoors[0]);
            addAccountsRow(db, "Three", 3, otherDoors[1]);
        }
        QCOMPARE(f->newLock("Two", "VR2"), NewLockOutcome::Created);
        Database db = f->db();
        // The settled door is kept in the Feature table, in the Accounts row and twice in the
        // state, as number and as text. All four must agree, so code that changes one has to
        // change the others.
        QCOMPARE(db.scalar("SELECT DoorNo FROM Feature2").toInt(), door);
        QCOMPARE(db.scalar("SELECT DoorNo FROM Accounts WHERE File = 'User Data 2'").toInt(), door);
        QCOMPARE(int(datastore::current().CurDoorNo), door);
        QCOMPARE(datastore::current().DoorNoText, QString::number(door));
    }

    void orphanTablesDoNotBlockTheNumber()
    {
        {
            Database db = f->db();
            // Log1 exists here without an Accounts row and with a single made-up column. Number 1
            // must still be given out, and the 1608 rows counted below show that the leftover
            // table was replaced and not reused.
            db.execute("CREATE TABLE Log1 (x INTEGER)");
        }
        QCOMPARE(f->newLock("First", "VR2"), NewLockOutcome::Created);
        Database db = f->db();
        QCOMPARE(db.scalar("SELECT count(*) FROM Log1").toInt(), 1608);
    }

    void refusalsKeepThePreviousLock_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("message");
        QTest::newRow("account full") << "full"
                                      << "T1684";
        QTest::newRow("clone across families") << "family"
                                               << "Only similar locks can be cloned";
        QTest::newRow("no Version column") << "version"
                                           << "T1611";
    }
    void refusalsKeepThePreviousLock()
    {
        QFETCH(QString, kind);
        QFETCH(QString, message);
        QCOMPARE(f->newLock("Current", "VR2"), NewLockOutcome::Created);
        {
            Database db = f->db();
            platform::Transaction tx(db);
            if (kind == "full") {
                // Lock 1 already exists, so the loop from 2 to 96 brings the account to 96 locks,
                // at which point another is refused. The surrounding transaction makes these
                // inserts one commit.
                for (int n = 2; n <= 96; ++n)
                    addAccountsRow(db, QString("L%1").arg(n), n, QVariant());
            } else if (kind == "version") {
                // Rebuilds Accounts with every column that these tests use except Version, then
                // gives the copy the old name. The new lock is then refused before anything is
                // written.
                db.execute("CREATE TABLE A2 AS SELECT Description, File, Tz, LockID, Model, DoorNo "
                           "FROM Accounts");
                db.execute("DROP TABLE Accounts");
                db.execute("ALTER TABLE A2 RENAME TO Accounts");
            }
            tx.commit();
        }
        // A copy, not a reference: datastore::current() changes in place, so a reference would
        // compare the state with itself.
        const datastore::State before = datastore::current();
        // Set by hand so that the check below can tell the refusals apart: a full account switches
        // clone mode off, while the other two leave it on.
        state().CloneMode = true;
        f->host.calls.clear();
        f->prompt->expectMessage(message);
        // VS2 belongs to another family than the current VR2, VR1 to the same one. So only the
        // "family" row meets the family check, and the "full" row gets as far as the lock limit.
        // The "version" row is not a clone, which shows that this check also covers plain new
        // locks.
        QCOMPARE(f->newLock("New", kind == "family" ? "VS2" : "VR1", kind != "version"),
                 NewLockOutcome::Refused);
        const auto& s = datastore::current();
        QCOMPARE(s.CurModel, before.CurModel);
        QCOMPARE(s.ModelFamily, before.ModelFamily);
        QCOMPARE(s.ModelIsVS2, before.ModelIsVS2);
        QCOMPARE(s.CurLockNo, before.CurLockNo);
        QCOMPARE(s.CurLockFile, before.CurLockFile);
        QVERIFY(state().NewLockFailed);
        QCOMPARE(state().CloneMode, kind != "full");
        // An empty list means that the refusal came before the window was asked to show or reload
        // anything.
        QVERIFY(f->host.calls.isEmpty());
        Database db = f->db();
        QCOMPARE(db.scalar("SELECT count(*) FROM Accounts WHERE Description = 'New'").toInt(), 0);
    }

    // Any failure after the checks leaves nothing of the new lock and the previous lock current.
    void failureLeavesNothing_data()
    {
        QTest::addColumn<QStringList>("inject");
        // The three rows break the clone at different places: when the Accounts row is inserted,
        // when the b schedule is copied from a table that has lost its Event column, and when the
        // door bits are added to a set that is not hex.
        QTest::newRow("Accounts row refused")
            << QStringList{"CREATE TRIGGER t BEFORE INSERT ON Accounts BEGIN SELECT RAISE(ABORT, "
                           "'injected'); END"};
        QTest::newRow("last copy fails")
            << QStringList{"CREATE TABLE s AS SELECT LockID, SchedNo FROM Scheduleb1",
                           "DROP TABLE Scheduleb1", "ALTER TABLE s RENAME TO Scheduleb1"};
        QTest::newRow("door list not hex") << QStringList{"UPDATE Users SET UserInLock = 'ZZ'"};
    }
    void failureLeavesNothing()
    {
        QFETCH(QStringList, inject);
        QCOMPARE(f->newLock("Source", "VR5"), NewLockOutcome::Created);
        {
            Database db = f->db();
            addGlobalUser(db, 5, "01", "01");
            // Linking slot 20 to account user 5 makes the clone touch the shared Users table.
            // Without this link there would be no door bits to undo and the check on user 5 would
            // prove nothing.
            db.execute("UPDATE [User Data 1] SET GblUsNo = 5 WHERE [User Number] = 20");
            for (const QString& sql : inject)
                db.execute(sql);
        }
        const datastore::State before = datastore::current();
        f->host.calls.clear();
        // One message naming the module is expected whichever step failed, with the outcome Failed
        // and not Refused.
        f->prompt->expectMessage("NewLock Module");
        QCOMPARE(f->newLock("Clone", "VR5", true), NewLockOutcome::Failed);
        Database db = f->db();
        QCOMPARE(db.scalar("SELECT count(*) FROM Accounts").toInt(), 1);
        QVERIFY(existingLockTables(db, 2).isEmpty());
        // The first two characters are the first byte of the in-lock set. The clone would have had
        // door 2, turning 01 into 03, so finding 01 shows that the door bit did not survive. In
        // the last row the value is still the ZZ that was put in.
        QCOMPARE(userSets(db, 5).left(2),
                 QString(inject.first().startsWith("UPDATE") ? "ZZ" : "01"));
        QCOMPARE(datastore::current().CurLockNo, before.CurLockNo);
        QCOMPARE(datastore::current().CurLockFile, before.CurLockFile);
        QCOMPARE(datastore::current().CurModel, before.CurModel);
        QVERIFY(state().NewLockFailed);
        QVERIFY(f->host.calls.isEmpty());
        QVERIFY(!db.inTransaction());
    }

    // Fills the source with values that differ from a new lock's defaults, clones it once, then
    // checks each table of the clone. The source is lock 1 and the clone lock 2, but the clone's
    // door is 3, so a mix-up of lock number and door number shows.
    void cloneCopiesTheSourceLock()
    {
        auto& s = datastore::current();
        QCOMPARE(f->newLock("Source", "VR7"), NewLockOutcome::Created);
        {
            Database db = f->db();
            addGlobalUser(db, 5);
            addGlobalUser(db, 9, "0100", "0000");
            // Makes the source's slot 1 disabled and without Level2. The clone must switch both on
            // again, while the link to user 5 is still copied.
            db.execute("UPDATE [User Data 1] SET Status1 = 0, Level2 = 0, GblUsNo = 5 WHERE [User "
                       "Number] = 1");
            db.execute(
                "UPDATE [User Data 1] SET Name = 'Ann', Code = '1234', Status1 = -1, GblUsNo = 9, "
                "RawCardData = 'ABCDEF', ProxLength = '26', ProxType = '2', CardID = '77' WHERE "
                "[User Number] = 40");
            // Each value aims at one rule: Feature16 must be translated, the Null fields must get
            // defaults, EntPass must be left behind and DayLight must pass through unchanged.
            db.execute("UPDATE Feature1 SET Feature16 = 5, Ambush = NULL, EntPass = -1, Feature4 = "
                       "NULL, DayLight = 3");
            // Adds a second zone of eight rows beside the one a new lock starts with, so the clone
            // must end up with 16 rows.
            AddTimeZoneRows(db, 1, 2);
            db.execute("UPDATE Schedule1 SET Description = 'Open', Event = 'E1', ID = 3, Tzone = 2 "
                       "WHERE EventNo = 1");
            // Clears the row's own number in the source. The clone still shows this event at
            // SchedNo 7, so the rows are matched by position and not by the stored number.
            db.execute("UPDATE Scheduleb1 SET Event = 'E2', Time = '08:00 AM', SchedNo = NULL "
                       "WHERE SchedNo = 7");
            addAccountsRow(db, "Holder", 40, 2); // holds door 2, the clone's own number
        }
        state().CloneMode = true;
        QCOMPARE(f->newLock("Copy", "VK7", true), NewLockOutcome::Created);
        QCOMPARE(s.CurLockNo, 2);
        // The clone's number is 2, but Holder has door 2 and the source has door 1, so the lowest
        // free door is 3.
        QCOMPARE(int(s.CurDoorNo), 3);
        QVERIFY(!state().CloneMode);
        Database db = f->db();
        // Users: every copied field equal, the card's bit length included; slot 1 usable.
        // A Null text of the source arrives as the empty text, a Null Tz1 as 0.
        QStringList colList{"Level1",  "Level2",   "Level3",     "Level4",
                            "Group1",  "Group2",   "Group3",     "Group4",
                            "GblUsNo", "ProxType", "ProxLength", "coalesce(Tz1, 0)"};
        for (const char* c :
             {"Name", "Code", "TzT", "RawCardData", "CardID", "CardType", "CardCode", "Facility"})
            colList << QString("coalesce(%1, '')").arg(c);
        const QString cols = colList.join(", ");
        // EXCEPT leaves the source rows that have no equal row in the clone, so 0 means that every
        // slot above 1 matches in all listed columns. Slot 1 is left out because cloning changes
        // it on purpose.
        QCOMPARE(db.scalar(QString("SELECT count(*) FROM (SELECT [User Number], %1 FROM [User Data "
                                   "1] WHERE [User Number] > 1 "
                                   "EXCEPT SELECT [User Number], %1 FROM [User Data 2])")
                               .arg(cols))
                     .toInt(),
                 0);
        auto one = db.query("SELECT * FROM [User Data 2] WHERE [User Number] = 1");
        QVERIFY(one.flag("Status1") && one.flag("Level2"));
        QCOMPARE(one.number("GblUsNo"), 5);
        QCOMPARE(
            db.scalar(
                  "SELECT count(*) FROM [User Data 2] WHERE RecNo <> [User Number] OR LockID <> 2")
                .toInt(),
            0);
        QCOMPARE(
            db.scalar("SELECT ProxLength FROM [User Data 2] WHERE [User Number] = 40").toString(),
            QString("26"));
        // Door bits for the settled door 3: user 5 enabled (the new slot 1 is), user 9 from its
        // slot.
        QCOMPARE(userSets(db, 5), QString("04/04"));
        // User 9 starts with 0100 and 0000, that is, in door 9 but not enabled there. Door 3 adds
        // 04 to both sets, giving 0104 and 0004: the bit for door 9 survives and its disabled
        // state does not change.
        QCOMPARE(userSets(db, 9), QString("0104/0004"));
        // Features: copied with the clone rules; passage mode fields not copied.
        auto fr = db.query("SELECT * FROM Feature2");
        QCOMPARE(fr.number("LockID"), 2);
        QCOMPARE(fr.number("DoorNo"), 3);
        // The source's 5 is stored as 3 for this lock's family. The cloneFeatureRules rows show
        // the opposite translation for family 1.
        QCOMPARE(fr.number("Feature16"), 3);
        QCOMPARE(fr.text("Ambush"), QString("73"));
        QCOMPARE(fr.number("Feature4"), 6);
        QCOMPARE(fr.number("DayLight"), 3);
        QVERIFY(!fr.flag("EntPass"));
        // Time zones, schedule entries and view.
        QCOMPARE(db.scalar("SELECT count(*) FROM TimeZone2").toInt(), 16);
        QCOMPARE(
            db.scalar("SELECT count(*) FROM TimeZone2 WHERE ZoneID = 2 AND LockID = 2").toInt(), 8);
        auto e = db.query("SELECT * FROM Schedule2 WHERE EventNo = 1");
        // The four fields joined in order, "Open", "E1", "3" and "2", so one comparison covers the
        // whole entry.
        QCOMPARE(e.text("Description") + e.text("Event") + e.text("ID") + e.text("Tzone"),
                 QString("OpenE132"));
        QCOMPARE(db.scalar("SELECT count(*) FROM Schedule2").toInt(), 500);
        QCOMPARE(db.scalar("SELECT Event FROM Scheduleb2 WHERE SchedNo = 7").toString(),
                 QString("E2"));
        QCOMPARE(db.scalar("SELECT count(*) FROM Scheduleb2").toInt(), 494);
        // The log is not copied.
        QCOMPARE(db.scalar("SELECT count(*) FROM Log2 WHERE Event IS NOT NULL").toInt(), 0);
    }

    // A global user whose slot is disabled holds the clone's door but stays disabled there.
    void cloneKeepsDisabledGlobalUsersDisabled_data()
    {
        QTest::addColumn<bool>("slotEnabled");
        QTest::addColumn<QString>("enabledBefore");
        QTest::addColumn<QString>("expected");
        // The clone's door is 2, bit 02, and the in-lock set always goes from 01 to 03. The
        // enabled set gets 02 only if the slot is enabled; if it is not, bits for other doors stay
        // as they were, so 01 remains 01.
        QTest::newRow("disabled everywhere") << false << "00"
                                             << "03/00";
        QTest::newRow("disabled slot, enabled at the source door") << false << "01"
                                                                   << "03/01";
        QTest::newRow("enabled slot") << true << "01"
                                      << "03/03";
    }
    void cloneKeepsDisabledGlobalUsersDisabled()
    {
        QFETCH(bool, slotEnabled);
        QFETCH(QString, enabledBefore);
        QFETCH(QString, expected);
        QCOMPARE(f->newLock("Source", "VR2"), NewLockOutcome::Created);
        {
            Database db = f->db();
            addGlobalUser(db, 21, "01", enabledBefore);
            db.execute(
                "UPDATE [User Data 1] SET GblUsNo = 21, Status1 = ? WHERE [User Number] = 20",
                {slotEnabled ? -1 : 0});
        }
        QCOMPARE(f->newLock("Copy", "VR2", true), NewLockOutcome::Created);
        QCOMPARE(int(datastore::current().CurDoorNo), 2);
        Database db = f->db();
        QCOMPARE(userSets(db, 21), expected);
        QCOMPARE(
            db.query("SELECT Status1 FROM [User Data 2] WHERE [User Number] = 20").flag("Status1"),
            slotEnabled);
    }

    // In a VR1 clone slot 250 keeps its link to user 7, but that user gets no door bit, so both
    // sets stay Null. Slot 299 is not left out: user 8 gets 02 for door 2. A simple upper limit on
    // the slot number would therefore be wrong.
    void cloneOfVr1LeavesUpperSlotsOutOfTheDoorBits()
    {
        QCOMPARE(f->newLock("Source", "VR1"), NewLockOutcome::Created);
        {
            Database db = f->db();
            addGlobalUser(db, 7);
            addGlobalUser(db, 8);
            db.execute("UPDATE [User Data 1] SET GblUsNo = 7 WHERE [User Number] = 250");
            db.execute(
                "UPDATE [User Data 1] SET GblUsNo = 8, Status1 = -1 WHERE [User Number] = 299");
        }
        QCOMPARE(f->newLock("Copy", "VR1", true), NewLockOutcome::Created);
        Database db = f->db();
        QCOMPARE(db.scalar("SELECT GblUsNo FROM [User Data 2] WHERE [User Number] = 250").toInt(),
                 7);
        QCOMPARE(userSets(db, 7), QString("/"));
        QCOMPARE(userSets(db, 8), QString("02/02"));
    }

    void cloneFeatureRules_data()
    {
        QTest::addColumn<int>("family");
        QTest::addColumn<QVariant>("source16");
        QTest::addColumn<int>("copied16");
        // Family 1 stores 5 where family 2 stores 3, so a 3 becomes 5 in the first and a 5 becomes
        // 3 in the second. 4 passes through, and Null becomes 0 instead of staying Null.
        QTest::newRow("3 in family 1") << 1 << QVariant(3) << 5;
        QTest::newRow("5 in family 1") << 1 << QVariant(5) << 5;
        QTest::newRow("5 in family 2") << 2 << QVariant(5) << 3;
        QTest::newRow("4") << 3 << QVariant(4) << 4;
        QTest::newRow("Null") << 2 << QVariant() << 0;
    }
    void cloneFeatureRules()
    {
        QFETCH(int, family);
        QFETCH(QVariant, source16);
        QFETCH(int, copied16);
        // A bare database outside any account: the copy function is called directly, so no
        // Accounts rows, current lock or messages are involved.
        Database db = Database::create(f->folders->dataDir() + "x.mdb");
        CreateLockTables(db, 1, datastore::familyOfNumber(family));
        CreateLockTables(db, 2, datastore::familyOfNumber(family));
        db.execute("UPDATE Feature1 SET Feature16 = ?, Feature5 = NULL, MaxLogLength = NULL, "
                   "LockID = NULL",
                   {source16});
        // The target comes before the source, here lock 2 from lock 1, and the last argument is
        // the door. It comes back as DoorNo 9, which shows that the source's door is not copied.
        CopyLockFeatures(db, 2, 1, datastore::familyOfNumber(family), 9);
        auto fr = db.query("SELECT * FROM Feature2");
        QCOMPARE(int(fr.number("Feature16")), copied16);
        QCOMPARE(fr.number("Feature5"), 20);
        QCOMPARE(fr.text("MaxLogLength"), QString("50"));
        QCOMPARE(fr.number("LockID"), 2);
        QCOMPARE(fr.number("DoorNo"), 9);
    }

    // A column that the source lacks must not make a copy fail, and a row that it lacks must leave
    // a usable row in the target. The source tables are therefore rebuilt with fewer columns, and
    // the user table with fewer rows as well.
    void cloneFromOlderTables()
    {
        Database db = Database::create(f->folders->dataDir() + "x.mdb");
        // In one transaction, as the program copies a lock's schedules in one with its tables.
        platform::Transaction tx(db);
        CreateLockTables(db, 1, datastore::LockFamily::Two);
        CreateLockTables(db, 2, datastore::LockFamily::Two);
        // An older source: Feature without LockBit, time zones without DayNo, users without card
        // fields.
        db.execute("CREATE TABLE F AS SELECT LockID, Feature1, Feature2, Feature3, Feature4, "
                   "Feature5, Feature6, Feature7, "
                   "Feature8, Feature9, Feature10, Feature11, Feature12, Feature13, Feature14, "
                   "Feature15, Feature16, "
                   "Feature17, Ambush, DoorNo, GroupMaster1 FROM Feature1");
        db.execute("DROP TABLE Feature1");
        db.execute("ALTER TABLE F RENAME TO Feature1");
        db.execute("UPDATE Feature1 SET GroupMaster1 = 0");
        db.execute("CREATE TABLE T AS SELECT LockID, ZoneID, Day, Start, \"End\", Month, "
                   "DayofMonth, Status FROM TimeZone1");
        db.execute("DROP TABLE TimeZone1");
        db.execute("ALTER TABLE T RENAME TO TimeZone1");
        // A zone row without a lock number is copied with that Null, while DayNo, which the source
        // does not have at all, must be filled in for every row.
        db.execute("UPDATE TimeZone1 SET LockID = NULL WHERE Day = 'Mon'");
        // Leaves out slot 4 and everything above 250, so that the copy meets both a gap inside the
        // source's range and the end of the source.
        db.execute("CREATE TABLE U AS SELECT LockID, Name, [User Number], Code, Level1, Level2, "
                   "Level3, Level4, Group1, "
                   "Group2, Group3, Group4, Status1, Tz1, TzT FROM [User Data 1] WHERE [User "
                   "Number] <> 4 AND [User Number] <= 250");
        db.execute("DROP TABLE [User Data 1]");
        db.execute("ALTER TABLE U RENAME TO [User Data 1]");
        db.execute("UPDATE [User Data 2] SET RawCardData = 'FF' WHERE [User Number] = 30");
        CopyLockFeatures(db, 2, 1, datastore::LockFamily::Two, 4);
        CopyLockTimeZones(db, 2, 1);
        CopyLockUsers(db, 2, 1, 4, false);
        auto fr = db.query("SELECT * FROM Feature2");
        QVERIFY(fr.flag("LockBit"));
        QVERIFY(!fr.flag("GroupMaster1"));
        QCOMPARE(fr.text("MaxLogLength"), QString("50"));
        QCOMPARE(db.scalar("SELECT count(*) FROM TimeZone2 WHERE DayNo IS NULL").toInt(), 0);
        QVERIFY(db.scalar("SELECT LockID FROM TimeZone2 WHERE Day = 'Mon'").isNull());
        // Card fields the source lacks keep their values; a missing slot 4 gets the supervisor
        // layout.
        QCOMPARE(
            db.scalar("SELECT RawCardData FROM [User Data 2] WHERE [User Number] = 30").toString(),
            QString("FF"));
        auto four = db.query("SELECT * FROM [User Data 2] WHERE [User Number] = 4");
        QCOMPARE(four.text("Name"), QString("T23433"));
        QVERIFY(four.flag("Level3") && !four.flag("Level4"));
        // Slots beyond the source keep their defaults.
        QVERIFY(db.scalar("SELECT Name FROM [User Data 2] WHERE [User Number] = 297").toString() ==
                "T2259");
    }

    void scheduleCopies()
    {
        Database db = Database::create(f->folders->dataDir() + "x.mdb");
        // In one transaction, as the program copies a lock's schedules in one with its tables.
        platform::Transaction tx(db);
        CreateLockTables(db, 1, datastore::LockFamily::Two);
        CreateLockTables(db, 2, datastore::LockFamily::Two);
        db.execute("DELETE FROM Schedule1 WHERE EventNo > 300");
        // Maps 1 to 300 onto 999 down to 700, so no new number meets an old one during the update.
        // The copy must ignore these numbers and count its own from 1.
        db.execute("UPDATE Schedule1 SET EventNo = 1000 - EventNo, Event = NULL");
        // Adds 106 rows to the 494 a lock is created with, giving 600. The clone must still have
        // 494, so the surplus is dropped.
        db.execute("INSERT INTO Scheduleb1 (LockID, SchedNo, Event) SELECT 1, SchedNo + 494, 'x' "
                   "FROM Scheduleb1 LIMIT 106");
        CopyLockSchedule(db, 2, 1);
        CopyLockScheduleB(db, 2, 1);
        tx.commit();
        QCOMPARE(db.scalar("SELECT count(*) FROM Schedule2 WHERE EventNo = rowid AND Event = ''")
                     .toInt(),
                 500);
        // The source has 300 rows and the target is always filled to 500. The 200 rows past the
        // end of the source are recognised by their Null LockID.
        QCOMPARE(db.scalar("SELECT count(*) FROM Schedule2 WHERE LockID IS NULL").toInt(), 200);
        QCOMPARE(db.scalar("SELECT count(*) FROM Scheduleb2").toInt(), 494);
    }

    void addTimeZone_data()
    {
        QTest::addColumn<QList<int>>("zones");
        QTest::addColumn<int>("sunless"); // a zone whose "Sun" row is deleted (0: none)
        QTest::addColumn<int>("added");
        // The lowest unused number is taken, so 1, 2 and 4 give 3, and an empty table gives 1. An
        // added value of 0 stands for the full table, where the command adds nothing.
        QTest::newRow("gap") << QList<int>{1, 2, 4} << 0 << 3;
        QTest::newRow("empty") << QList<int>{} << 0 << 1;
        QTest::newRow("full") << QList<int>{} << 0 << 0;
        // A zone keeps its number while any of its rows remains.
        QTest::newRow("a zone without its Sun row") << QList<int>{1, 2} << 2 << 3;
        QTest::newRow("the first zone without its Sun row") << QList<int>{1} << 1 << 2;
    }
    void addTimeZone()
    {
        QFETCH(QList<int>, zones);
        QFETCH(int, sunless);
        QFETCH(int, added);
        QCOMPARE(f->newLock("Lock", "VR2"), NewLockOutcome::Created);
        {
            Database db = f->db();
            platform::Transaction tx(db);
            // A new lock already has a time zone, so the table is emptied to make each row start
            // from exactly the zones it lists.
            db.execute("DELETE FROM TimeZone1");
            if (added == 0) {
                // 99 zones are the limit, so all numbers from 1 to 99 are used up and the command
                // must show its message and return 0.
                for (int z = 1; z <= 99; ++z)
                    zones.append(z);
                f->prompt->expectMessage("T1686");
            }
            for (int z : zones)
                AddTimeZoneRows(db, 1, z);
            if (sunless)
                db.execute("DELETE FROM TimeZone1 WHERE ZoneID = ? AND Day = 'Sun'", {sunless});
            tx.commit();
        }
        QCOMPARE(AddTimeZone(), added);
        Database db = f->db();
        // Eight rows for each zone, plus eight for the added one, less the deleted Sun row. For
        // zones 1 and 2 without one Sun row that is 8 * 3 - 1 = 23.
        QCOMPARE(db.scalar("SELECT count(*) FROM TimeZone1").toInt(),
                 8 * (zones.size() + (added ? 1 : 0)) - (sunless ? 1 : 0));
        if (added) {
            QCOMPARE(db.scalar("SELECT count(*) FROM TimeZone1 WHERE ZoneID = ? AND Status = -1 "
                               "AND DayNo < 8",
                               {added})
                         .toInt(),
                     7);
            // The "All" row is off, day number 8.
            QCOMPARE(db.scalar("SELECT group_concat(Status || '/' || DayNo) FROM TimeZone1 "
                               "WHERE ZoneID = ? AND Day = 'All'",
                               {added})
                         .toString(),
                     QStringLiteral("0/8"));
        }
    }

    void deleteLockClearsDoorBitsAndTables()
    {
        QCOMPARE(f->newLock("Keep", "VR2"), NewLockOutcome::Created);
        QCOMPARE(f->newLock("Gone", "VR5"), NewLockOutcome::Created);
        {
            Database db = f->db();
            // Moves the lock to door 12 so that its bit, 0800, differs from the bit its lock
            // number 2 would give. Clearing by lock number would then leave the wrong sets behind.
            WriteDoorNumber(db, 2, 12);
            addGlobalUser(db, 5, "0801", "0801");
            addGlobalUser(db, 9);
            addGlobalUser(db, 11, "0800", "0800");
            // Two slots name the same user, so the bit for door 12 is cleared twice. Clearing must
            // therefore be repeatable; a toggle would set the bit again.
            db.execute("UPDATE [User Data 2] SET GblUsNo = 5 WHERE [User Number] IN (3, 4)");
            db.execute("UPDATE [User Data 2] SET GblUsNo = 9 WHERE [User Number] = 20");
        }
        QCOMPARE(DeleteLock("Site", "Gone"), DeleteLockOutcome::Deleted);
        Database db = f->db();
        QCOMPARE(userSets(db, 5), QString("0001/0001"));
        // Sets that were Null are written out as zeros, four digits long because door 12 lies in
        // the second byte.
        QCOMPARE(userSets(db, 9), QString("0000/0000"));
        // User 11 has the bit for door 12 but no slot of the deleted lock names that user, so the
        // sets stay as they are. The users to clear are found through the lock's own slots.
        QCOMPARE(userSets(db, 11), QString("0800/0800"));
        QVERIFY(existingLockTables(db, 2).isEmpty());
        QCOMPARE(existingLockTables(db, 1).size(), 6);
        QCOMPARE(db.scalar("SELECT count(*) FROM Accounts").toInt(), 1);
        QVERIFY(datastore::current().CurLockFile.isEmpty());
        QCOMPARE(datastore::current().CurLockNo, 0);
    }

    void deleteRefusals()
    {
        QCOMPARE(f->newLock("Only", "VR2"), NewLockOutcome::Created);
        f->prompt->expectMessage("T2454\r\nT2455");
        QCOMPARE(DeleteLock("Site", "Only"), DeleteLockOutcome::OnlyLock);
        QCOMPARE(f->newLock("Second", "VR2"), NewLockOutcome::Created);
        {
            Database db = f->db();
            // A set that is not hex makes the deletion fail while it clears door bits. All six
            // tables and both Accounts rows must still be there afterwards.
            addGlobalUser(db, 3, "ZZ", "ZZ");
            db.execute("UPDATE [User Data 2] SET GblUsNo = 3 WHERE [User Number] = 12");
        }
        f->prompt->expectMessage("DeleteLock Module");
        QCOMPARE(DeleteLock("Site", "Second"), DeleteLockOutcome::Failed);
        Database db = f->db();
        QCOMPARE(existingLockTables(db, 2).size(), 6);
        QCOMPARE(db.scalar("SELECT count(*) FROM Accounts").toInt(), 2);
        // A damaged File never reaches a DROP TABLE.
        db.execute("UPDATE Accounts SET File = 'Users' WHERE Description = 'Second'");
        f->prompt->expectMessage("damaged");
        QCOMPARE(DeleteLock("Site", "Second"), DeleteLockOutcome::Failed);
        QVERIFY(db.tableExists("Users"));
    }

    void deleteInAnotherAccountSwitchesAccountAndForgetsTheLock()
    {
        // Site needs two locks, because deleting the last lock of an account is refused. Lock X
        // then makes the second account current, so the deletion has to switch back to Site by
        // itself.
        QCOMPARE(f->newLock("A", "VR2"), NewLockOutcome::Created);
        QCOMPARE(f->newLock("B", "VR2"), NewLockOutcome::Created);
        QString other = "Other";
        QVERIFY(NewAcct(other));
        QCOMPARE(f->newLock("X", "VR2"), NewLockOutcome::Created);
        QCOMPARE(datastore::current().CurAcctFile, QString("Acct2.mdb"));
        QCOMPARE(DeleteLock("Site", "B"), DeleteLockOutcome::Deleted);
        const auto& s = datastore::current();
        QCOMPARE(s.CurAcctFile, QString("Acct1.mdb"));
        QCOMPARE(s.CurAcctDesc, QString("Site"));
        QVERIFY(s.CurLockFile.isEmpty());
    }

    void treeDeleteLockPaths_data()
    {
        QTest::addColumn<bool>("selected");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("parent");
        QTest::addColumn<int>("children");
        QTest::addColumn<QStringList>("prompts"); // expected message parts; "No:" answers No
        QTest::addColumn<int>("outcome");
        QTest::addColumn<bool>("rebuilt");
        QTest::newRow("lock node, yes")
            << true << "2 : B"
            << "Site" << 0 << QStringList{"T2456 2 : B"} << int(DeleteLockOutcome::Deleted) << true;
        QTest::newRow("lock node, no")
            << true << "2 : B"
            << "Site" << 0 << QStringList{"No:T2456"} << int(DeleteLockOutcome::Declined) << false;
        // An account node that still has locks under it is neither asked about nor deleted, yet
        // the tree is rebuilt. An account node without children does get the question, and is told
        // only after a Yes that there is nothing to delete.
        QTest::newRow("account node with locks")
            << true << "Site"
            << "" << 2 << QStringList{} << int(DeleteLockOutcome::NothingToDelete) << true;
        QTest::newRow("account node without locks")
            << true << "Empty"
            << "" << 0 << QStringList{"T2456 Empty", "No locks to delete"}
            << int(DeleteLockOutcome::NoLocks) << true;
        QTest::newRow("no selection") << false << ""
                                      << "" << 0 << QStringList{"No locks to delete"}
                                      << int(DeleteLockOutcome::NoLocks) << true;
    }
    void treeDeleteLockPaths()
    {
        QFETCH(bool, selected);
        QFETCH(QString, text);
        QFETCH(QString, parent);
        QFETCH(int, children);
        QFETCH(QStringList, prompts);
        QFETCH(int, outcome);
        QFETCH(bool, rebuilt);
        // The lock to delete is the second one made, so it has number 2 and matches the node text
        // "2 : B". Lock A keeps it from being the only lock.
        QCOMPARE(f->newLock("A", "VR2"), NewLockOutcome::Created);
        QCOMPARE(f->newLock("B", "VR2"), NewLockOutcome::Created);
        f->host.calls.clear();
        for (const QString& p : prompts) {
            if (p.startsWith("No:"))
                f->prompt->expectMessage(p.mid(3), MsgAnswer::No);
            else
                f->prompt->expectMessage(p, MsgAnswer::Yes);
        }
        QCOMPARE(int(TreeDeleteLock({selected, text, parent, children})), outcome);
        // The lock windows are closed first on every path, even when the user then answers No.
        QCOMPARE(f->host.calls.first(), QString("closeLockWindows(1)"));
        // Declining is the one outcome that leaves the tree and the lock buttons alone; the paths
        // with nothing to delete still refresh both.
        QCOMPARE(f->host.calls.contains("loadAccountTree(0)"), rebuilt);
        QCOMPARE(f->host.calls.contains("lockButtons(0,0)"), rebuilt);
    }

    void newAccountStampsVersionAndForgetsTheLock()
    {
        QCOMPARE(f->newLock("A", "VR2"), NewLockOutcome::Created);
        // A variable and not a literal, because NewAcct trims the description in place and the
        // caller sees the result.
        QString desc = "  North  ";
        QVERIFY(NewAcct(desc));
        QCOMPARE(desc, QString("North"));
        const auto& s = datastore::current();
        QCOMPARE(s.CurAcctFile, QString("Acct2.mdb"));
        QCOMPARE(s.LastAcctFile, QString("Acct2.mdb"));
        QVERIFY(s.CurLockFile.isEmpty());
        QCOMPARE(s.CurLockNo, 0);
        Database index = Database::open(datastore::indexDbPath());
        QCOMPARE(index.scalar("SELECT Version FROM [Index] WHERE Description = 'North'").toString(),
                 datastore::ProgramVersion);
        QVERIFY(f->host.calls.contains("disableWorkingDirectoryChoice"));
        QString again = "north";
        f->prompt->expectMessage("T1682");
        QVERIFY(!NewAcct(again));
        // After the refusal the rejected name is still remembered as the last one, but with an
        // empty file name. Code that reads LastAcctDesc must not assume that the account exists.
        QCOMPARE(s.LastAcctDesc, QString("north"));
        QVERIFY(s.LastAcctFile.isEmpty());
    }

    void selectAccount()
    {
        QCOMPARE(f->newLock("A", "VR2"), NewLockOutcome::Created);
        // An unknown name is reported, and both the account and the lock stay current, so a failed
        // choice does not disturb the work in progress.
        f->prompt->expectMessage("T1677");
        QVERIFY(!SelectAccount("Nowhere"));
        QCOMPARE(datastore::current().CurAcctFile, QString("Acct1.mdb"));
        QCOMPARE(datastore::current().CurLockNo, 1);
        QVERIFY(SelectAccount("Site"));
        QCOMPARE(datastore::current().CurLockNo, 1); // same account: the lock stays
        // A lock node gives its parent as the account, and a node without a parent gives its own
        // text. The description is what follows the number and its separator, so a colon inside
        // it, as in "Front: left", is kept.
        QCOMPARE(accountOfNode({true, "1 : A", "Site", 0}), QString("Site"));
        QCOMPARE(accountOfNode({true, "Site", "", 0}), QString("Site"));
        QCOMPARE(lockDescriptionOfNode("12 : Front: left"), QString("Front: left"));
    }

    void vrxModes_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("flags");
        // The digits stand for EntPass, ExtPass and PrvEnbl in that order, so 101 means EntPass
        // and PrvEnbl on and ExtPass off.
        QTest::newRow("Res") << int(VrxMode::Res) << "110";
        QTest::newRow("Prv") << int(VrxMode::Prv) << "001";
        QTest::newRow("PrvPass") << int(VrxMode::PrvPass) << "101";
        QTest::newRow("Man") << int(VrxMode::Man) << "000";
    }
    void vrxModes()
    {
        QFETCH(int, mode);
        QFETCH(QString, flags);
        QCOMPARE(f->newLock("A", "VR6"), NewLockOutcome::Created);
        // Takes no lock argument: it writes to the current lock, which is the one just created,
        // and so to Feature1.
        WriteVrxMode(VrxMode(mode));
        Database db = f->db();
        auto fr = db.query("SELECT * FROM Feature1");
        QCOMPARE(QString("%1%2%3")
                     .arg(int(fr.flag("EntPass")))
                     .arg(int(fr.flag("ExtPass")))
                     .arg(int(fr.flag("PrvEnbl"))),
                 flags);
        // The duration is 10 in all four modes, including those that leave PrvEnbl off.
        QCOMPARE(fr.text("PRVDur"), QString("10"));
        QCOMPARE(defaultVrxMode("VR6"), VrxMode::Prv);
        QCOMPARE(defaultVrxMode("VK7"), VrxMode::Res);
    }

    void modelLists()
    {
        // With true the list is limited to the family of the second argument; with false it holds
        // every model, and 1 + 2 + 13 gives the 16 counted below.
        QCOMPARE(newLockModels(true, datastore::LockFamily::Two), QStringList{"VR5"});
        QCOMPARE(newLockModels(true, datastore::LockFamily::One), (QStringList{"VR1", "VR2"}));
        QCOMPARE(newLockModels(true, datastore::LockFamily::Three).size(), 13);
        QCOMPARE(newLockModels(false, datastore::LockFamily::Two).size(), 16);
        // Lock numbers start at 1, so 0 must throw and not produce a table name that could be put
        // into an SQL statement.
        QCOMPARE(errorNumberOf([] { userTableName(0); }), platform::DbErrorNo::Generic);
    }
};

// Runs the tests without a GUI application, since prompts and windows are replaced by the
// fixture's recorders. The moc file is included after it because a class with Q_OBJECT is defined
// in this source file and not in a header.
QTEST_GUILESS_MAIN(TestLockCommands)
#include "tst_lockcommands.moc"
