/*
 * Runs two loaders, LoadEventLog for memory images and LoadEventLog4 for log pages, against an
 * account database in temporary folders and reads the Log table back. A test makes the lock,
 * builds input from numbered records, scripts the messages it expects, loads, and compares rows,
 * either with what the sequence numbers predict or with a dump taken before a load that must fail.
 * The state of the data store, the event log and the texts is global, so init resets it before
 * each test. The loaders find lock and tables through that state, which is why makeLock has to run
 * first.
 */
#include "LockLogMemory.h"

#include "accounts/LockTables.h"
#include "datastore/State.h"
#include "eventlog/EventLog.h"
#include "platform/Clock.h"
#include "platform/Database.h"
#include "support/KeyedCopies.h"
#include "support/ScriptedPrompt.h"
#include "support/TempFolders.h"
#include "texts/TextTable.h"

#include <QTest>

#include <memory>

using namespace eventlog;
using platform::Database;

// Lets QTest::addColumn and QFETCH carry the icon; the macro has to stand outside any namespace.
Q_DECLARE_METATYPE(platform::MsgIcon)

namespace {

constexpr int LockNo = 3;
const QString LogTable = QStringLiteral("Log3");
const QString UserTable = QStringLiteral("User Data 3");

// Stands still at noon on 15 June 2024, the same day as the clock bytes 06 15 24 that tests feed
// in, and sleeps without waiting, so results don't depend on the day of the run.
class FixedClock final : public platform::Clock {
public:
    qint64 nowMs() const override { return 0; }
    QDateTime currentDateTime() const override
    {
        return QDateTime(QDate(2024, 6, 15), QTime(12, 0));
    }
    void sleepMs(int) override {}
};

// Passes every prompt on to the scripted one and keeps the icons of the messages.
class IconRecorder final : public platform::ForwardingPrompt {
public:
    explicit IconRecorder(testsupport::ScriptedPrompt& script)
        : ForwardingPrompt(script), m_script(script)
    {
        // Takes the script's place as the current prompt while it lives. The destructor puts the
        // script back, so the recorder must go first; tests keep it in an inner block.
        platform::setPrompt(this);
    }
    ~IconRecorder() override { platform::setPrompt(&m_script); }
    QList<platform::MsgIcon> icons;

    platform::MsgAnswer message(const QString& text, platform::MsgButtons buttons,
                                platform::MsgIcon icon, const QString& title) override
    {
        icons.append(icon);
        return ForwardingPrompt::message(text, buttons, icon, title);
    }

private:
    testsupport::ScriptedPrompt& m_script;
};

QString text(int n)
{
    return QStringLiteral("text %1").arg(n);
}

QString dump(Database& db, int rows = -1)
{
    // SQLite takes a LIMIT of -1 as no limit. Nulls are written out, so a cell that changes
    // between Null and empty shows up as a difference.
    platform::Recordset rs = db.query(
        QStringLiteral(
            "SELECT LogNo, Date, Time, UserID, User, Event FROM Log3 ORDER BY LogNo LIMIT ?"),
        {rows});
    QStringList lines;
    for (; !rs.isEOF(); rs.moveNext()) {
        QStringList cells;
        for (int c = 0; c < 6; ++c)
            cells.append(rs.value(c).isNull() ? QStringLiteral("<null>") : rs.value(c).toString());
        lines.append(cells.join(QLatin1Char('|')));
    }
    return lines.join(QLatin1Char('\n'));
}

} // namespace

// QtTest calls init and cleanup around each test function and each of its data rows, so a row
// starts with new folders. The functions ending in _data fill the table that QFETCH reads.
class TestEventLogDb : public QObject {
    Q_OBJECT
    std::unique_ptr<testsupport::TempFolders> folders;
    FixedClock fixedClock;

    Database openAccount()
    {
        return Database::open(datastore::accountDbPath(), QStringLiteral("pw"));
    }

    // An account with lock 3 of the given family; users 5 and 120 have names, user 7 a Null name.
    void makeLock(int family, const QString& model)
    {
        datastore::State& s = datastore::current();
        s.CurAcctFile = QStringLiteral("Acct1.mdb");
        s.CurPassword = QStringLiteral("pw");
        s.CurLockNo = LockNo;
        s.CurLockFile = UserTable;
        s.CurModel = model;
        s.ModelFamily = datastore::familyOfNumber(family);
        Database db =
            testsupport::createKeyedDatabase(datastore::accountDbPath(), QStringLiteral("pw"));
        accounts::CreateLockTables(db, LockNo, datastore::familyOfNumber(family));
        db.execute(QStringLiteral("UPDATE [User Data 3] SET Name = NULL"));
        db.execute(QStringLiteral("UPDATE [User Data 3] SET Name = ? WHERE [User Number] = ?"),
                   {QStringLiteral("Alice"), 5});
        db.execute(QStringLiteral("UPDATE [User Data 3] SET Name = ? WHERE [User Number] = ?"),
                   {QStringLiteral("Bob"), 120});
    }

    static QString expectedUser(int userNo)
    {
        // Mirrors the names in makeLock; anyone else gets the text for a user without a name.
        // Record 4 belongs to user 5 and record 119 to user 120.
        if (userNo == 5)
            return QStringLiteral("Alice");
        if (userNo == 120)
            return QStringLiteral("Bob");
        return text(2250);
    }

    // A family-1 lock image holding records 1 to count, clock 06/15/24.
    static QByteArray family1Image(int count, int base = 0)
    {
        testlog::Family1Memory lock;
        lock.setClock(0x06, 0x15, 0x24);
        for (int k = 1; k <= count; ++k)
            lock.append(testlog::numberedRecord(base + k));
        return lock.image();
    }

    // Rows 1 to count hold records base+count down to base+1; the rest of the table is empty.
    void checkNumberedLog(Database& db, int count, int base, int tableRows, bool familyOne)
    {
        // A failing check returns from this helper only, not from the test that called it, so it
        // comes last in its callers.
        platform::Recordset rs = db.query(QStringLiteral("SELECT * FROM Log3 ORDER BY LogNo"));
        QCOMPARE(rs.recordCount(), tableRows);
        for (int row = 1; row <= tableRows; ++row, rs.moveNext()) {
            QCOMPARE(rs.number("LogNo"), row);
            QCOMPARE(rs.number("LockID"), LockNo);
            if (row > count) {
                for (const char* f : {"Date", "Time", "UserID", "User", "Event"}) {
                    // QCOMPARE takes a null QString as equal to an empty one, so Null needs this
                    // check of its own.
                    QVERIFY(!rs.isNull(f));
                    QCOMPARE(rs.text(f), QString());
                }
                continue;
            }
            // Row 1 is the newest: with count 20 and base 5000 it is record 5020, and row 20 is
            // 5001.
            const int k = base + count - row + 1;
            const int user = testlog::numberedUser(k);
            QCOMPARE(rs.text("Date"), QStringLiteral("06/15/24"));
            QCOMPARE(rs.text("Time"), testlog::numberedTime(k));
            // Family 1 pads to three digits, 5 to 005, and leaves longer numbers whole; the other
            // families don't pad.
            QCOMPARE(rs.text("UserID"),
                     familyOne ? QString::number(user).rightJustified(3, QLatin1Char('0'))
                               : QString::number(user));
            QCOMPARE(rs.text("User"), expectedUser(user));
            QCOMPARE(rs.text("Event"), text(1728));
        }
    }

private slots:
    void init()
    {
        datastore::reset();
        resetState();
        texts::resetTextTable();
        for (int n = 1000; n <= 3000; ++n)
            texts::setLangText(n, text(n));
        platform::setClock(&fixedClock);
        folders = std::make_unique<testsupport::TempFolders>();
        datastore::current().ProgramDir = folders->programDir();
        datastore::current().DataDir = folders->dataDir();
    }
    void cleanup()
    {
        folders.reset();
        platform::setClock(nullptr);
    }

    void family1LogComesBackNewestFirst_data()
    {
        // The first area has 800 slots: 150 records stay in it, 1000 put 200 into the second area,
        // and 2000 overwrite the oldest 392 in a ring of 1608.
        QTest::addColumn<int>("written");
        QTest::newRow("first area") << 150;
        QTest::newRow("into the second area") << 1000;
        QTest::newRow("wrapped, table full") << 2000;
    }
    void family1LogComesBackNewestFirst()
    {
        QFETCH(int, written);
        makeLock(1, QStringLiteral("VR2"));
        testsupport::ScriptedPrompt prompt;
        QCOMPARE(LoadEventLog(family1Image(written), QByteArray()), QString());
        QVERIFY(prompt.allAnswered());
        QVERIFY(!prompt.busy());
        Database db = openAccount();
        // For 2000 records this keeps 1608 above a base of 392, so rows run from record 2000 down
        // to 393.
        const int kept = std::min(written, 1608);
        checkNumberedLog(db, kept, written - kept, 1608, true);
    }

    void family1ReplacesTheWholeLog()
    {
        makeLock(1, QStringLiteral("VR2"));
        testsupport::ScriptedPrompt prompt;
        QCOMPARE(LoadEventLog(family1Image(300), QByteArray()), QString());
        // The second log is shorter: rows 21 to 300 still hold the first one unless the load
        // empties them.
        QCOMPARE(LoadEventLog(family1Image(20, 5000), QByteArray()), QString());
        Database db = openAccount();
        checkNumberedLog(db, 20, 5000, 1608, true);
    }

    void family1BadImageKeepsThePreviousLog_data()
    {
        QTest::addColumn<QByteArray>("image");
        QTest::addColumn<platform::MsgIcon>("icon");
        // A pointer that fits no record is reported without an icon, an image of the wrong size
        // with a warning.
        const auto plain = platform::MsgIcon::None;
        const auto warning = platform::MsgIcon::Exclamation;
        QByteArray zero = family1Image(10);
        zero[1508] = 0;
        zero[1509] = 0;
        QTest::newRow("zero pointer") << zero << plain;
        QByteArray beyond = family1Image(10);
        beyond[1508] = char(0xC6); // first area pointer 17926
        QTest::newRow("pointer beyond the first area") << beyond << plain;
        // 900 records put the newest into the second area, so the area flag is set and the pointer
        // is judged against that area.
        QByteArray second = family1Image(900);
        second[1508] = 0x18; // second area pointer past its last record
        second[1509] = char(0xCB);
        QTest::newRow("pointer beyond the second area") << second << plain;
        QTest::newRow("image too long")
            << family1Image(10) + QByteArray(14543 - 13185, '\0') << warning;
        QTest::newRow("image too short") << family1Image(10).left(13000) << warning;
        QTest::newRow("empty image") << QByteArray() << warning;
    }
    void family1BadImageKeepsThePreviousLog()
    {
        QFETCH(QByteArray, image);
        QFETCH(platform::MsgIcon, icon);
        makeLock(1, QStringLiteral("VR2"));
        testsupport::ScriptedPrompt prompt;
        QCOMPARE(LoadEventLog(family1Image(40), QByteArray()), QString());
        QString before;
        {
            Database db = openAccount();
            before = dump(db);
        }
        prompt.expectMessage(text(1571));
        state().CarrelLogFix = true;
        {
            IconRecorder recorder(prompt);
            QCOMPARE(LoadEventLog(image, QByteArray("\x24", 1)), ResultError);
            QCOMPARE(recorder.icons, QList<platform::MsgIcon>{icon});
        }
        QVERIFY(prompt.allAnswered());
        QVERIFY(!state().CarrelLogFix);
        QVERIFY(!prompt.busy());
        Database db = openAccount();
        QCOMPARE(dump(db), before);
    }

    void failedWriteRollsBack_data()
    {
        QTest::addColumn<int>("family");
        QTest::newRow("family 1") << 1;
        QTest::newRow("family 3") << 3;
    }
    void failedWriteRollsBack()
    {
        QFETCH(int, family);
        makeLock(family, family == 1 ? QStringLiteral("VR2") : QStringLiteral("VR3"));
        testsupport::ScriptedPrompt prompt;
        // Loads numbered records through the loader of the family. For family 3, 100 records make
        // pages of 16, 42 and 42, then an erased one.
        auto load = [&](int count, int base) {
            if (family == 1)
                return LoadEventLog(family1Image(count, base), QByteArray());
            testlog::PagedMemory lock;
            for (int k = 1; k <= count; ++k)
                lock.append(testlog::numberedRecord(base + k));
            return LoadEventLog4(lock.pagesNewestFirst(10), testlog::clockPage(0x06, 0x15, 0x24));
        };
        // This load runs before the trigger exists and so succeeds. The trigger then aborts only a
        // non-empty write to row 30, so clearing that row passes and the failure hits in the
        // middle of the new log.
        QCOMPARE(load(60, 0), QString());
        QString before;
        {
            Database db = openAccount();
            before = dump(db, 200);
            // The disk gives out while the 30th row is written.
            db.execute(
                QStringLiteral("CREATE TRIGGER fail BEFORE UPDATE ON Log3 WHEN NEW.LogNo = 30 AND "
                               "NEW.Event <> '' BEGIN SELECT RAISE(ABORT, 'disk trouble'); END"));
        }
        if (family == 1)
            prompt.expectMessage(QStringLiteral("LoadEventLog Module"));
        else
            prompt.expectMessage(text(2408));
        // Base 7000 shares no record with the first load, so a single new row left behind would
        // differ from the dump.
        QCOMPARE(load(100, 7000), ResultError);
        QVERIFY(prompt.allAnswered());
        QVERIFY(!prompt.busy());
        Database db = openAccount();
        QCOMPARE(dump(db, 200), before);
    }

    void missingTablesAreAFailure_data()
    {
        QTest::addColumn<int>("lockNo");
        QTest::addColumn<QString>("userTable");
        // makeLock creates lock 3 only, so 4 has no tables; the last row pairs a good lock number
        // with a table name that belongs to no lock.
        QTest::newRow("no such lock") << 4 << "User Data 4";
        QTest::newRow("lock number out of range") << 97 << "User Data 3";
        QTest::newRow("user table not of a lock") << 3 << "Users";
    }
    void missingTablesAreAFailure()
    {
        QFETCH(int, lockNo);
        QFETCH(QString, userTable);
        makeLock(1, QStringLiteral("VR2"));
        datastore::current().CurLockNo = lockNo;
        datastore::current().CurLockFile = userTable;
        testsupport::ScriptedPrompt prompt;
        prompt.expectMessage(QStringLiteral("LoadEventLog Module"));
        state().CarrelLogFix = true;
        QCOMPARE(LoadEventLog(family1Image(10), QByteArray()), ResultError);
        QVERIFY(prompt.allAnswered());
        QVERIFY(!state().CarrelLogFix);

        prompt.expectMessage(text(2408));
        QCOMPARE(LoadEventLog4({testlog::numberedRecord(1)}, testlog::clockPage(1, 1, 0x24)),
                 ResultError);
        QVERIFY(prompt.allAnswered());
    }

    void deviceYearOnlyThroughTheDevice()
    {
        makeLock(1, QStringLiteral("VR2"));
        testsupport::ScriptedPrompt prompt;
        testlog::Family1Memory lock;
        lock.setClock(0x06, 0x15, 0x24);
        // Event code 46 hex goes with a record whose first three bytes are a date in BCD. Newest
        // first, 05/06 is row 1, the numbered record row 2 and 12/31 row 3.
        lock.append(QByteArray("\x12\x31\x24\x46\x00\x00", 6));
        lock.append(testlog::numberedRecord(1));
        lock.append(QByteArray("\x05\x06\x24\x46\x00\x00", 6));

        // CarrelLogFix is off, so the device year byte is passed but has no effect, and 12/31
        // keeps the year 24 of its own record.
        QCOMPARE(LoadEventLog(lock.image(), QByteArray("\x24", 1)), QString());
        {
            Database db = openAccount();
            QCOMPARE(db.scalar(QStringLiteral("SELECT Date FROM Log3 WHERE LogNo = 3")).toString(),
                     QStringLiteral("12/31/24"));
        }
        // With the flag on, 24 counts as the year of the newest record, and 12/31, older than
        // 05/06, falls in the year before. The flag holds for one load and has to be set again for
        // another.
        state().CarrelLogFix = true;
        QCOMPARE(LoadEventLog(lock.image(), QByteArray("\x24", 1)), QString());
        QVERIFY(!state().CarrelLogFix);
        Database db = openAccount();
        QCOMPARE(db.scalar(QStringLiteral("SELECT Date FROM Log3 WHERE LogNo = 1")).toString(),
                 QStringLiteral("05/06/24"));
        // The numbered record was written after 12/31, yet takes the date of the date record that
        // follows it.
        QCOMPARE(db.scalar(QStringLiteral("SELECT Date FROM Log3 WHERE LogNo = 2")).toString(),
                 QStringLiteral("05/06/24"));
        QCOMPARE(db.scalar(QStringLiteral("SELECT Date FROM Log3 WHERE LogNo = 3")).toString(),
                 QStringLiteral("12/31/23"));
        QCOMPARE(db.scalar(QStringLiteral("SELECT Time FROM Log3 WHERE LogNo = 3")).toString(),
                 text(2249));
    }

    void pagedLogComesBackNewestFirst_data()
    {
        QTest::addColumn<int>("written");
        QTest::addColumn<int>("pagesRead");
        QTest::addColumn<int>("expected");
        // Pages hold 42 records: 89 is 42, 42 and 5. Of 200 records the newest page has 32, so two
        // pages give 74. The empty log still sends a page, with its lead bytes and no record.
        QTest::newRow("newest page partly full") << 89 << 5 << 89;
        QTest::newRow("newest page full") << 84 << 5 << 84;
        QTest::newRow("newest page one short of full") << 83 << 5 << 83;
        QTest::newRow("older pages not read") << 200 << 2 << 74;
        QTest::newRow("empty log") << 0 << 3 << 0;
    }
    void pagedLogComesBackNewestFirst()
    {
        QFETCH(int, written);
        QFETCH(int, pagesRead);
        QFETCH(int, expected);
        makeLock(3, QStringLiteral("VR3"));
        testlog::PagedMemory lock;
        for (int k = 1; k <= written; ++k)
            lock.append(testlog::numberedRecord(k));
        testsupport::ScriptedPrompt prompt;
        QCOMPARE(
            LoadEventLog4(lock.pagesNewestFirst(pagesRead), testlog::clockPage(0x06, 0x15, 0x24)),
            QString());
        QVERIFY(prompt.allAnswered());
        QVERIFY(!prompt.busy());
        Database db = openAccount();
        checkNumberedLog(db, expected, written - expected, 40000, false);
    }

    void pagedLogLongerThanTheTable()
    {
        makeLock(2, QStringLiteral("VR5"));
        {
            Database db = openAccount();
            // Leaves 50 rows for 84 records: the newest, 84 down to 35, fill the table and the
            // older 34 are dropped without an error.
            db.execute(QStringLiteral("DELETE FROM Log3 WHERE LogNo > 50"));
        }
        testlog::PagedMemory lock;
        for (int k = 1; k <= 84; ++k)
            lock.append(testlog::numberedRecord(k));
        testsupport::ScriptedPrompt prompt;
        QCOMPARE(LoadEventLog4(lock.pagesNewestFirst(3), testlog::clockPage(0x06, 0x15, 0x24)),
                 QString());
        Database db = openAccount();
        checkNumberedLog(db, 50, 34, 50, false);
    }

    void badPagesKeepThePreviousLog_data()
    {
        QTest::addColumn<QVector<QByteArray>>("pages");
        QTest::addColumn<int>("textNumber");
        // An empty newest page counts as no log at all, even with a filled page behind it. A page
        // too short for its three lead bytes fails with another text, though it isn't the newest.
        QTest::newRow("newest page empty")
            << QVector<QByteArray>{QByteArray(), QByteArray(256, '\x11')} << 1571;
        QTest::newRow("no pages") << QVector<QByteArray>{} << 1571;
        QTest::newRow("page of two bytes")
            << QVector<QByteArray>{QByteArray(100, '\x11'), QByteArray("\x01\x02", 2)} << 2408;
    }
    void badPagesKeepThePreviousLog()
    {
        QFETCH(QVector<QByteArray>, pages);
        QFETCH(int, textNumber);
        makeLock(3, QStringLiteral("VR3"));
        testlog::PagedMemory lock;
        for (int k = 1; k <= 30; ++k)
            lock.append(testlog::numberedRecord(k));
        testsupport::ScriptedPrompt prompt;
        QCOMPARE(LoadEventLog4(lock.pagesNewestFirst(2), testlog::clockPage(0x06, 0x15, 0x24)),
                 QString());
        QString before;
        {
            Database db = openAccount();
            before = dump(db, 100);
        }
        prompt.expectMessage(text(textNumber));
        {
            IconRecorder recorder(prompt);
            QCOMPARE(LoadEventLog4(pages, testlog::clockPage(0x06, 0x15, 0x24)), ResultError);
            QCOMPARE(recorder.icons, QList<platform::MsgIcon>{platform::MsgIcon::Exclamation});
        }
        QVERIFY(prompt.allAnswered());
        QVERIFY(!prompt.busy());
        Database db = openAccount();
        QCOMPARE(dump(db, 100), before);
    }

    void erasedNewestPageEmptiesTheLog()
    {
        makeLock(3, QStringLiteral("VR3"));
        testlog::PagedMemory lock;
        for (int k = 1; k <= 30; ++k)
            lock.append(testlog::numberedRecord(k));
        testsupport::ScriptedPrompt prompt;
        QCOMPARE(LoadEventLog4(lock.pagesNewestFirst(2), testlog::clockPage(0x06, 0x15, 0x24)),
                 QString());
        // A page of FF bytes is erased memory, a valid log without records: the 30 rows are
        // cleared and no error comes back, unlike with an empty page.
        QCOMPARE(LoadEventLog4({QByteArray(256, '\xFF')}, testlog::clockPage(0x06, 0x15, 0x24)),
                 QString());
        Database db = openAccount();
        checkNumberedLog(db, 0, 0, 40000, false);
    }

    void modelChoosesTheTextOfEvent34()
    {
        makeLock(3, QStringLiteral("VR7"));
        testsupport::ScriptedPrompt prompt;
        QByteArray page("\x00\x00\x01", 3);
        // 22 hex is event 34, for user 5 at 10:00:00; the record after it is newer and so becomes
        // row 1.
        page += QByteArray("\x10\x00\x00\x22\x00\x05", 6);
        page += QByteArray("\x10\x00\x00\x01\x00\x05", 6);
        page.append('\0');
        QCOMPARE(LoadEventLog4({page}, testlog::clockPage(0x06, 0x15, 0x24)), QString());
        Database db = openAccount();
        // Event 34 shows neither number nor name, although its bytes hold user 5, and on a VR7 its
        // text is 2498.
        QCOMPARE(dump(db, 2), QStringLiteral("1|06/15/24|10:00:00|5|Alice|text 1728\n"
                                             "2|06/15/24|10:00:00|||text 2498"));
    }
};

// No window system is needed. The moc file is included below because the Q_OBJECT class is defined
// in a source file, not a header.
QTEST_GUILESS_MAIN(TestEventLogDb)
#include "tst_eventlogdb.moc"
