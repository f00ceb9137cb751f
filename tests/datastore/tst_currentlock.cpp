/*
 * Checks the path from opening an account, through making one of its locks current, to showing
 * that lock's windows. OpenAccount, SetCurrentLock and OpenTreeLock leave their results in the
 * shared state returned by current(), so the tests preset that state, make the call and then
 * compare both the state and the account database. The window layer is replaced by a recording
 * host whose call list proves the order of actions, and a fast clock lets waits run out without
 * real delay. Expected prompts are queued before the call that raises them, and cleanup fails a
 * test that leaves one unanswered.
 */
#include "AccountFixture.h"

#include "datastore/CurrentLock.h"
#include "datastore/Settings.h"
#include "platform/Clock.h"
#include "texts/TextTable.h"

#include <QFile>

using namespace datastore;
using platform::MsgAnswer;

namespace {

// A window layer that records what it was asked to do.
struct RecordingHost : LockWindowHost {
    QStringList calls;
    QSet<int> loaded;
    QSet<int> failing;      // windows whose load fails
    QSet<int> neverReports; // windows whose load never sets the open flag
    QSet<int> missing;      // windows this build does not have
    bool gblUsers = false;

    static const char* name(LockWindow w)
    {
        switch (w) {
        case LockWindow::LockData:
            return "Form1";
        case LockWindow::Features:
            return "Form18";
        case LockWindow::ScheduleView:
            return "Form20";
        case LockWindow::EventLog:
            return "Form19";
        case LockWindow::TimeZones:
            return "SchedTime";
        }
        return "?";
    }
    bool isLoaded(LockWindow w) const override { return loaded.contains(int(w)); }
    bool isAvailable(LockWindow w) const override { return !missing.contains(int(w)); }
    bool show(LockWindow w) override
    {
        // Recorded before the failure check, so an attempt that fails still appears in the call
        // list.
        calls << QString("show ") + name(w);
        if (failing.contains(int(w)))
            return false;
        loaded.insert(int(w));
        // A window in neverReports counts as loaded but leaves its flag unset, which is how a test
        // produces a wait that can only end by running out of time.
        if (!neverReports.contains(int(w))) {
            State& s = current();
            switch (w) {
            case LockWindow::LockData:
                s.Form1Open = true;
                break;
            case LockWindow::Features:
                s.Form18Open = true;
                break;
            case LockWindow::ScheduleView:
                s.Form20Open = true;
                break;
            case LockWindow::EventLog:
                s.Form19Open = true;
                break;
            case LockWindow::TimeZones:
                s.SchedTimeOpen = true;
                break;
            }
        }
        return true;
    }
    void bringToFront(LockWindow w) override { calls << QString("front ") + name(w); }
    void closeLockForms() override
    {
        calls << "close";
        loaded.clear();
    }
    bool globalUsersLoaded() const override { return gblUsers; }
    void unloadGlobalUsers() override
    {
        calls << "unload GblUsers";
        gblUsers = false;
    }
};

// A clock that moves on by a second at every look, so a bounded wait ends at once.
struct FastClock : platform::Clock {
    // Mutable because nowMs() is const in the interface yet has to advance the time.
    mutable qint64 t = 0;
    qint64 nowMs() const override { return t += 1000; }
    qint64 realMsUntil(qint64) const override { return 0; }
    QDateTime currentDateTime() const override
    {
        return QDateTime(QDate(2026, 12, 17), QTime(12, 0));
    }
    void sleepMs(int) override {}
};

// Kept outside the test class so that the hook, a lambda without captures, can count its calls.
int newLockCalls = 0;

} // namespace

class TestCurrentLock : public QObject {
    Q_OBJECT
    std::unique_ptr<AccountFixture> fx;
    RecordingHost host;

    platform::Database db() { return fx->db(); }
    // Opens a lock by its description, as SetCurrentLock expects, through a named database handle
    // that lives only for this call.
    LockOpenOutcome open(const QString& desc)
    {
        platform::Database d = db();
        return SetCurrentLock(d, desc);
    }

private slots:
    void initTestCase()
    {
        // The tests expect prompts by a piece of these texts, such as "no locks" or "another
        // version", so a change of wording here must keep those pieces.
        texts::setLangText(1677, "No such account.");
        texts::setLangText(2379, "This account has no locks. Create one now?");
        texts::setLangText(2375, "Select a lock.");
        texts::setLangText(2376, "That lock is not in this account.");
        texts::setLangText(2469, "This lock was made by another version.");
    }
    void init()
    {
        // Runs before each test and each data row, so no account, state or recorded call carries
        // over from one row to the next.
        fx = std::make_unique<AccountFixture>();
        fx->newSite("Site");
        host = RecordingHost();
        setLockWindowHost(&host);
    }
    void cleanup()
    {
        // Comes first because a failing QVERIFY2 returns at once, and the host would then stay
        // registered.
        setLockWindowHost(nullptr);
        QVERIFY2(fx->prompt->allAnswered(), qPrintable(fx->prompt->shown().join('\n')));
    }

    void openAccountSetsStateAndCounts()
    {
        fx->addLock(1, "Front", 1, 1);
        LoadIniSettings(); // writes the settings file with Counter=0
        // Emptied so that the comparison below proves that OpenAccount itself filled it in.
        current().CurAcctFile.clear();
        QVERIFY(OpenAccount("SITE"));
        QCOMPARE(current().CurAcctFile, QString("Acct1.mdb"));
        // The search ignores case, and the state takes the spelling stored with the account, not
        // the SITE that was passed in.
        QCOMPARE(current().CurAcctDesc, QString("Site"));
        QCOMPARE(current().LastAcctFile, QString("Acct1.mdb"));
        QCOMPARE(current().AcctOpenCount, QString("1"));
        QCOMPARE(ReadSetting("Database", "Counter", ""), QString("1"));
    }

    void openAccountWithoutSettingsFileCountsOnlyInMemory()
    {
        fx->addLock(1, "Front", 1, 1);
        // Only the leading digits count: 41x is read as 41 and becomes 42.
        current().AcctOpenCount = "41x";
        QVERIFY(OpenAccount("Site"));
        QCOMPARE(current().AcctOpenCount, QString("42"));
        QVERIFY(!QFile::exists(settingsPath()));
    }

    void openAccountFailures()
    {
        fx->prompt->expectMessage("No such account.");
        QVERIFY(!OpenAccount("Nowhere"));
        // An unknown name leaves no account file set, unlike the wrong password below, where the
        // file was already found.
        QVERIFY(current().CurAcctFile.isEmpty());
        current().CurPassword = "wrong";
        fx->prompt->expectMessage("Not a valid password.");
        QVERIFY(!OpenAccount("Site"));
        QCOMPARE(current().CurAcctFile, QString("Acct1.mdb")); // named although it did not open
    }

    void accountWithoutLocksOffersNewLock_data()
    {
        QTest::addColumn<int>("answer");
        QTest::addColumn<int>("hookCalls");
        QTest::addColumn<QString>("counter");
        // Answering Yes hands over to the new lock hook and the open is not counted, so the
        // counter stays 0. Answering No skips the hook and counts the open, giving 1. OpenAccount
        // returns true either way.
        QTest::newRow("Yes") << int(MsgAnswer::Yes) << 1 << "0";
        QTest::newRow("No") << int(MsgAnswer::No) << 0 << "1";
    }
    void accountWithoutLocksOffersNewLock()
    {
        QFETCH(int, answer);
        QFETCH(int, hookCalls);
        QFETCH(QString, counter);
        newLockCalls = 0;
        setNewLockHook([] { ++newLockCalls; });
        fx->prompt->expectMessage("no locks", MsgAnswer(answer));
        QVERIFY(OpenAccount("Site"));
        QCOMPARE(newLockCalls, hookCalls);
        QCOMPARE(current().AcctOpenCount, counter);
        setNewLockHook(nullptr);
    }

    void setCurrentLockSetsEveryVariable()
    {
        fx->addLock(5, "Back Door", 7, 7, "VR6");
        // A stale flag from an earlier model, set so that the test can show that opening a VR6
        // clears it.
        current().ModelIsVS2 = true;
        QCOMPARE(open("back door"), LockOpenOutcome::Opened);
        const State& s = current();
        QCOMPARE(s.CurLockFile, QString("User Data 5"));
        QCOMPARE(s.CurLockNo, 5);
        // The description keeps the caller's spelling, although the row was found as "Back Door".
        QCOMPARE(s.CurLockDesc, QString("back door"));
        QCOMPARE(s.CurScheduleTable, QString("Schedule5"));
        QCOMPARE(s.CurModel, QString("VR6"));
        QCOMPARE(s.OpenLockModel, QString("VR6"));
        QCOMPARE(s.ModelFamily, datastore::LockFamily::Three);
        QVERIFY(s.ModelIsVRX && s.KeypadOnlyModel && !s.ModelIsVS2);
        QCOMPARE(int(s.CurDoorNo), 7);
        // This follows the lock number 5, not the door number 7, which is why the two differ in
        // this test.
        QCOMPARE(s.SlotDoorNo, QString("5"));
        QCOMPARE(db().scalar("SELECT count(*) FROM [User Data 5] WHERE LockID = 5").toInt(), 3);
    }

    void versionCheck_data()
    {
        QTest::addColumn<QVariant>("version");
        QTest::addColumn<int>("outcome");
        QTest::newRow("same three characters")
            << QVariant("3.0.9 beta") << int(LockOpenOutcome::Opened);
        QTest::newRow("Null") << QVariant() << int(LockOpenOutcome::Opened);
        // The comparison covers three characters: 3.0 passes whatever follows it, while 2.5 is
        // refused and also sets VersionMismatch.
        QTest::newRow("other version") << QVariant("2.5.1") << int(LockOpenOutcome::OtherVersion);
    }
    void versionCheck()
    {
        QFETCH(QVariant, version);
        QFETCH(int, outcome);
        fx->addLock(1, "Front", 1, 1, "VR2", 3, version);
        QCOMPARE(int(open("Front")), outcome);
        QCOMPARE(current().VersionMismatch, outcome == int(LockOpenOutcome::OtherVersion));
    }

    void unknownLockAndNotFound()
    {
        fx->addLock(1, "Front", 1, 1);
        current().CurLockFile = "User Data 9";
        current().CurLockNo = 9;
        // With a Version column present, an unknown name is already stopped by the version check,
        // hence NoSuchLock and not NotFound.
        QCOMPARE(open("Nowhere"), LockOpenOutcome::NoSuchLock);
        // Without a Version column the lookup itself decides: not found, and the previous lock
        // stays.
        {
            platform::Database d = db();
            // The copy leaves out Version and, as CREATE TABLE AS does, carries over no index, so
            // the unique index on Description is made again below.
            d.execute("CREATE TABLE Old AS SELECT Description, File, Tz, LockID, Model, DoorNo "
                      "FROM Accounts");
            d.execute("DROP TABLE Accounts");
            d.execute("ALTER TABLE Old RENAME TO Accounts");
            d.execute("CREATE UNIQUE INDEX [Accounts.Descript] ON Accounts (Description)");
        }
        QCOMPARE(open("Nowhere"), LockOpenOutcome::NotFound);
        QCOMPARE(current().CurLockFile, QString("User Data 9"));
        QCOMPARE(current().CurLockNo, 9);
        // Only the description changes on a failed lookup. File and number still point to the
        // previous lock.
        QCOMPARE(current().CurLockDesc, QString("Nowhere"));
    }

    void doorNumberRepair_data()
    {
        QTest::addColumn<int>("accountsDoor");
        QTest::addColumn<int>("featureDoor");
        QTest::addColumn<int>("otherLockDoor"); // 0 = no other lock
        QTest::addColumn<int>("expected");
        // The lock's own Feature table outranks Accounts: 3 there and 7 in the feature row end as
        // 7 in both.
        QTest::newRow("feature wins") << 3 << 7 << 0 << 7;
        QTest::newRow("feature null, lock number free") << 0 << 0 << 0 << 5;
        QTest::newRow("feature null, lock number taken") << 0 << 0 << 5 << 1;
        // With no feature door, the lock number 5 is tried first, but a door held by the lock's
        // own Accounts row counts as taken as well, so the lowest free door, 1, is used.
        QTest::newRow("feature null, own row carries it") << 5 << 0 << 0 << 1;
    }
    void doorNumberRepair()
    {
        QFETCH(int, accountsDoor);
        QFETCH(int, featureDoor);
        QFETCH(int, otherLockDoor);
        QFETCH(int, expected);
        // A door number of 0 makes the fixture store Null, which is what triggers the repair.
        fx->addLock(5, "Target", accountsDoor, featureDoor);
        if (otherLockDoor)
            fx->addLock(2, "Other", otherLockDoor, otherLockDoor);
        QCOMPARE(open("Target"), LockOpenOutcome::Opened);
        QCOMPARE(int(current().CurDoorNo), expected);
        QCOMPARE(db().scalar("SELECT DoorNo FROM Accounts WHERE Tz = 5").toInt(), expected);
        QCOMPARE(db().scalar("SELECT DoorNo FROM [Feature5]").toInt(), expected);
    }

    void databaseErrorDuringRepairWritesNoDoorZero()
    {
        fx->addLock(5, "Target", 0, 0);
        current().CurDoorNo = 12;
        // Opened before the password is spoilt, so SetCurrentLock can work through this handle
        // while the door check, which opens the account anew, fails.
        platform::Database d = db();
        current().CurPassword = "wrong"; // the door check cannot open the account database
        fx->prompt->expectMessage("Not a valid password.");
        QCOMPARE(SetCurrentLock(d, "Target"), LockOpenOutcome::Opened);
        current().CurPassword.clear();
        // The lock still opens, but the failed check must leave both door fields Null and the door
        // in the state unchanged, rather than store 0 as a door number.
        QVERIFY(db().scalar("SELECT DoorNo FROM [Feature5]").isNull());
        QVERIFY(db().scalar("SELECT DoorNo FROM Accounts WHERE Tz = 5").isNull());
        QCOMPARE(int(current().CurDoorNo), 12);
    }

    void oldTablesGetModelThenDoorNo()
    {
        {
            platform::Database d = db();
            d.execute("DROP TABLE Accounts");
            // An Accounts table without Model and DoorNo. Opening a lock adds one missing column
            // at a time, so it takes two opens to complete the table.
            d.execute("CREATE TABLE Accounts (Description TEXT(30) COLLATE NOCASE, File TEXT(15), "
                      "Tz SMALLINT, "
                      "LockID SMALLINT, Version TEXT(15))");
            d.execute("CREATE UNIQUE INDEX [Accounts.Descript] ON Accounts (Description)");
            d.execute("INSERT INTO Accounts VALUES ('Front', 'User Data 1', 1, 1, NULL)");
            d.execute("INSERT INTO Accounts VALUES ('Back', 'User Data 2', 2, 2, NULL)");
            d.execute("CREATE TABLE [Feature1] (DoorNo INTEGER)");
            d.execute("INSERT INTO [Feature1] VALUES (4)");
            d.execute("CREATE TABLE [User Data 1] ([User Number] INTEGER, LockID INTEGER)");
        }
        current().CurDoorNo = 9;
        QCOMPARE(open("Front"), LockOpenOutcome::Opened);
        QVERIFY(db().hasColumn("Accounts", "Model"));
        // The first open stops after adding Model and filling in VR2 for both locks.
        QVERIFY(!db().hasColumn("Accounts", "DoorNo"));
        QCOMPARE(db().scalar("SELECT group_concat(Model) FROM Accounts").toString(),
                 QString("VR2,VR2"));
        QCOMPARE(int(current().CurDoorNo), 9); // door steps skipped
        QCOMPARE(open("Front"), LockOpenOutcome::Opened);
        QVERIFY(db().hasColumn("Accounts", "DoorNo"));
        QCOMPARE(current().DoorNoText, QString("1"));
        // The new column starts as 1 for the locks, and then the opened lock takes 4 from its
        // feature row while the other keeps 1.
        QCOMPARE(db().scalar("SELECT DoorNo FROM Accounts WHERE Tz = 2").toInt(), 1);
        QCOMPARE(int(current().CurDoorNo), 4);
    }

    void damagedFileNameIsRefused()
    {
        fx->addLock(1, "Front", 1, 1);
        // Users is a real table, so a name taken over unchecked would make the open rewrite the
        // LockID of the wrong rows. The count at the end shows the table is still whole.
        db().execute("UPDATE Accounts SET File = 'Users' WHERE Tz = 1");
        fx->prompt->expectMessage("damaged");
        QCOMPARE(open("Front"), LockOpenOutcome::Failed);
        QCOMPARE(current().CurLockNo, 0);
        QCOMPARE(db().scalar("SELECT count(*) FROM Users").toInt(), 2000);
    }

    void openTreeLockNodeTexts_data()
    {
        QTest::addColumn<QString>("node");
        QTest::newRow("door and name") << "12 : Front Door";
        QTest::newRow("no door number") << " : Front Door";
    }
    void openTreeLockNodeTexts()
    {
        QFETCH(QString, node);
        fx->addLock(1, "Front Door", 12, 12);
        current().StartSchedule = false;
        host.gblUsers = true;
        // The incoming text must not matter: OpenTreeLock replaces it with the part of the node
        // after the separator.
        QString desc = "junk";
        QVERIFY(OpenTreeLock(desc, node));
        QCOMPARE(desc, QString("Front Door"));
        QCOMPARE(current().CurLockNo, 1);
        // The global users window has to go before the lock's own window appears.
        QCOMPARE(host.calls, (QStringList{"unload GblUsers", "show Form1", "front Form1"}));
    }

    void openTreeLockMessages()
    {
        fx->addLock(1, "Front", 1, 1, "VR2", 3, "1.0");
        QString desc;
        fx->prompt->expectMessage("Select a lock.");
        // Three different refusals: a node without a name, a lock of another version and a name
        // not in the account. None of them may reach the window layer.
        QVERIFY(!OpenTreeLock(desc, "3 : "));
        fx->prompt->expectMessage("another version");
        QVERIFY(!OpenTreeLock(desc, "1 : Front"));
        fx->prompt->expectMessage("not in this account");
        QVERIFY(!OpenTreeLock(desc, "1 : Nowhere"));
        QVERIFY(host.calls.isEmpty());
    }

    void showLockWindowsOrderAndWaits()
    {
        State& s = current();
        s.StartFeatures = true;
        s.StartSchedule = true;
        QVERIFY(ShowLockWindows());
        // Form1 is loaded first and brought to the front last, so it ends up on top of the
        // optional windows. StartSchedule asks for the time zone window, not for ScheduleView.
        QCOMPARE(host.calls,
                 (QStringList{"show Form1", "show Form18", "show SchedTime", "front Form1"}));
    }

    void showLockWindowsReportsAFailedLoadWithoutWaitingForEver()
    {
        FastClock clock;
        platform::setClock(&clock);
        State& s = current();
        s.StartFeatures = true;
        s.StartEventLog = true;
        host.neverReports.insert(int(LockWindow::Features));
        host.failing.insert(int(LockWindow::EventLog));
        fx->prompt->expectMessage("could not be opened");
        QVERIFY(!ShowLockWindows());
        // Neither the missing flag nor the failed load cuts the sequence short: Form1 still comes
        // to the front, and only the return value and the message report the trouble.
        QCOMPARE(host.calls.last(), QString("front Form1"));
        // The clock is a local variable, so it must be unregistered before the function ends.
        platform::setClock(nullptr);
    }

    void missingWindowIsPassedOver()
    {
        current().StartSchedule = true;
        current().StartFeatures = true;
        host.missing.insert(int(LockWindow::TimeZones));
        // A window that is not available is no failure: it is neither shown nor reported, and the
        // result stays true.
        QVERIFY(ShowLockWindows());
        QCOMPARE(host.calls, (QStringList{"show Form1", "show Form18", "front Form1"}));
    }

    void alreadyLoadedWindowIsNotAwaited()
    {
        FastClock clock;
        platform::setClock(&clock);
        current().StartFeatures = true;
        host.loaded.insert(int(LockWindow::Features));
        // The flag of this loaded window is never set, so a true result shows that ShowLockWindows
        // does not wait for it.
        host.neverReports.insert(int(LockWindow::Features));
        QVERIFY(ShowLockWindows());
        platform::setClock(nullptr);
    }

    void closeLockFormsForgetsTheLock()
    {
        State& s = current();
        s.CurLockFile = "User Data 1";
        s.CurLockNo = 1;
        s.CurLockDesc = "Front";
        CloseLockForms();
        QCOMPARE(host.calls, QStringList{"close"});
        QVERIFY(s.CurLockFile.isEmpty() && s.CurLockNo == 0 && s.CurLockDesc.isEmpty());
        // Closing the lock's windows keeps the account open.
        QCOMPARE(s.CurAcctFile, QString("Acct1.mdb"));
    }
};

QTEST_GUILESS_MAIN(TestCurrentLock)
#include "tst_currentlock.moc"
