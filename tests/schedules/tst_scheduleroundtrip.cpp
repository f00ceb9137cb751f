/*
 * Turns a set of time zones and entries into a lock's schedule image, decodes that image to view
 * rows, compiles the rows again and demands the same bytes back. The round trip runs on rows in
 * memory and also through the account database, where the current lock is found through
 * datastore::current(). Further tests cover database failures and messages shown through the
 * platform prompt. init() resets the shared state and installs a fixed clock, whose year must
 * agree with the 2024 passed in the compile options.
 */
#include "ScheduleTestSupport.h"

#include "accounts/LockTables.h"
#include "datastore/State.h"
#include "platform/Clock.h"
#include "schedules/ScheduleCompiler.h"
#include "schedules/ScheduleDecoders.h"
#include "schedules/ScheduleViewCompiler.h"
#include "support/KeyedCopies.h"
#include "support/ScriptedPrompt.h"
#include "support/TempFolders.h"

#include <QTest>

#include <memory>

using namespace schedules;
using namespace scheduletest;
using platform::Database;

namespace {

// Fixes the PC's date: one-day windows are dated in its year.
class FixedClock final : public platform::Clock {
public:
    explicit FixedClock(int year) : m_now(QDate(year, 6, 1), QTime(10, 0)) {}
    qint64 nowMs() const override { return 0; }
    QDateTime currentDateTime() const override { return m_now; }
    void sleepMs(int) override {}

private:
    QDateTime m_now;
};

struct ZoneRow {
    int zone;
    const char* day;
    const char* start;
    const char* end;
    int month;
    int dayOfMonth;
    bool status;
};

// Zones of every kind the expansion knows: the created zone, one-day windows, dated rows, a night.
const ZoneRow kZones[] = {
    {2, "Sun", "", "", 15, 0, false},
    {2, "Mon", "12:00 AM", "12:00 AM", 15, 0, true},
    {3, "Sun", "", "", 15, 0, false},
    {3, "All", "08:00 AM", "08:00 AM", 6, 0, true},
    {4, "Sun", "", "", 15, 0, false},
    {4, "Tues", "08:00 AM", "08:00 AM", 2, 28, true},
    {5, "Sun", "", "", 15, 0, false},
    {5, "Wed", "10:00 PM", "06:00 AM", 3, 15, true},
    {6, "Sun", "07:00 AM", "07:00 AM", 15, 0, false},
    {6, "Mon", "07:00 AM", "07:00 AM", 15, 0, true},
    {6, "Tues", "07:00 AM", "07:00 AM", 15, 0, true},
    {6, "Wed", "07:00 AM", "07:00 AM", 15, 0, true},
    {6, "Thurs", "07:00 AM", "07:00 AM", 15, 0, true},
    {6, "Fri", "07:00 AM", "07:00 AM", 15, 0, true},
    {6, "Sat", "07:00 AM", "06:00 PM", 15, 0, true},
};

// Zone 0 becomes Null just as id 0 does. The rows are compiled for all three families, so users
// must stay within 1 to 300 and groups within 1 to 4, the limits that hold in every family.
struct EntryRow {
    const char* event;
    int id; // 0: Null
    int zone;
};

// The position gives the event number: the first row is event 1 and the blank row is event 11.
// Moving a row changes which entry it fills, both in entryRows() and in the UPDATE loop of
// throughTheLockTables().
const EntryRow kEntries[] = {
    {"Unlock", 0, 1},
    {"Enable User", 12, 2},
    {"Disable Group", 3, 3},
    {"Enable User", 105, 1},
    {"Enable Group", 2, 1},
    {"Lock", 0, 4},
    {"7", 0, 5},
    {"8", 0, 1},
    {"9", 0, 2},
    {"Disable User", 250, 5},
    {"", 0, 0},
    {"Disable User", 12, 1},
    {"Enable User", 44, 1},
    {"Relay Activation by Grp1-Close Window", 0, 6},
    {"Lock", 0, 6},
};

// Zone 1 comes from createdZone() and not from kZones, because the database test gets that zone
// from CreateLockTables(). Adding it to kZones would give it twice there.
std::vector<TimeZoneRow> zoneRows()
{
    std::vector<TimeZoneRow> rows = createdZone(1);
    for (const ZoneRow& z : kZones) {
        TimeZoneRow r;
        r.zoneId = z.zone;
        r.status = z.status;
        r.day.day = QString::fromLatin1(z.day);
        r.day.start = QString::fromLatin1(z.start);
        r.day.end = QString::fromLatin1(z.end);
        r.day.month = z.month;
        r.day.dayOfMonth = z.dayOfMonth;
        rows.push_back(r);
    }
    return rows;
}

std::vector<ScheduleEntryRow> entryRows()
{
    std::vector<ScheduleEntryRow> rows;
    int n = 1;
    for (const EntryRow& e : kEntries)
        rows.push_back(entry(n++, QString::fromLatin1(e.event),
                             e.id ? std::optional<qint64>(e.id) : std::nullopt,
                             e.zone ? std::optional<qint64>(e.zone) : std::nullopt));
    return rows;
}

std::vector<ScheduleViewTableRow> asViewRows(const DecodedSchedule& d)
{
    std::vector<ScheduleViewTableRow> rows;
    for (int i = 0; i < d.rows.size(); ++i)
        rows.push_back({i + 1, d.rows[i]});
    return rows;
}

// What a receive hands each family's decoder: the lock's schedule image as it stands in the lock.
QByteArray receivedData(int family, const QByteArray& image)
{
    // Family 1 gets a memory of 13184 bytes, zero except for the image laid in at
    // Family1ScheduleOffset; replacing as many bytes as are inserted keeps the length. The other
    // families get the image without its first 60 bytes, so a 5000-byte family-2 image arrives as
    // 4940 bytes.
    switch (family) {
    case 1: {
        QByteArray memory(13184, '\0');
        memory.replace(Family1ScheduleOffset, image.size(), image);
        return memory;
    }
    case 2:
        return image.mid(60);
    default:
        return image.mid(60);
    }
}

} // namespace

class TestScheduleRoundTrip : public QObject {
    Q_OBJECT
    std::unique_ptr<testsupport::TempFolders> folders;
    // Owned here, while setClock() is given only the raw pointer. cleanup() therefore uninstalls
    // the clock before the next init() replaces the object.
    std::unique_ptr<FixedClock> clock;

private slots:
    void init()
    {
        setEnglishTexts();
        datastore::reset();
        folders = std::make_unique<testsupport::TempFolders>();
        clock = std::make_unique<FixedClock>(2024);
        platform::setClock(clock.get());
    }
    void cleanup()
    {
        platform::setClock(nullptr);
        folders.reset();
    }

    void compileDecodeCompile_data()
    {
        QTest::addColumn<int>("family");
        QTest::addColumn<int>("firmware");
        QTest::newRow("family 1, firmware 27 (folded)") << 1 << 27;
        QTest::newRow("family 1, firmware 23") << 1 << 23;
        QTest::newRow("family 2, as sent (firmware 0)") << 2 << 0;
        QTest::newRow("family 2, folded") << 2 << 25;
        QTest::newRow("family 3") << 3 << 0;
        QTest::newRow("family 3, firmware ignored") << 3 << 27;
    }
    // Compares images and not rows, since decoded view rows have another shape than the zones and
    // entries they came from. Equal bytes after the second compile show that the view text kept
    // all that the image needs.
    void compileDecodeCompile()
    {
        QFETCH(int, family);
        QFETCH(int, firmware);
        CompileOptions o;
        o.family = datastore::familyOfNumber(family);
        o.firmwareVersion = firmware;
        o.year = 2024;
        CollectingMessageSink sink;
        const QByteArray image = CompileScheduleRows(zoneRows(), entryRows(), o, sink);
        QCOMPARE(image.size(), ScheduleImageSize(datastore::familyOfNumber(family)));
        // Without this check, an image that held no records would pass the round trip by being
        // equally empty each time.
        QVERIFY(compiledRecords(image).size() > 20);

        const DecodedSchedule decoded =
            DecodeSchedule(datastore::familyOfNumber(family), receivedData(family, image), sink);
        QVERIFY(!decoded.failed);
        QCOMPARE(MakeScheduleViewRows(asViewRows(decoded), o, sink), image);

        // The family-3 decoder reads a whole image as well; the compile to view decodes a family-2
        // schedule with the family-1 decoder.
        if (family == 3)
            QCOMPARE(lines(ProcessSchedule(image, sink)), lines(decoded));
        // The family-2 image is laid into a memory of family-1 size at the family-1 offset,
        // because UnMakeSchedule() reads the schedule from there; the family argument still says
        // Two.
        if (family == 2) {
            QByteArray memory(13184, '\0');
            memory.replace(Family1ScheduleOffset, image.size(), image);
            const DecodedSchedule viaFamily1 =
                UnMakeSchedule(memory, datastore::LockFamily::Two, sink);
            QCOMPARE(MakeScheduleViewRows(asViewRows(viaFamily1), o, sink), image);
        }
        QVERIFY(sink.messages().isEmpty());
        QVERIFY(sink.errors().isEmpty());
    }

    // The entries keep their English event names while the set texts are German. The first compile
    // must know the English names, and the second must know whatever names the decoder wrote into
    // the view.
    void roundTripUnderAnotherLanguage()
    {
        setGermanEventTexts();
        CompileOptions o;
        o.family = datastore::LockFamily::Two;
        o.year = 2024;
        CollectingMessageSink sink;
        const QByteArray image = CompileScheduleRows(zoneRows(), entryRows(), o, sink);
        QCOMPARE(image.size(), 5000);
        const DecodedSchedule decoded = UnMakeSchedule4(image.mid(60), sink);
        QCOMPARE(MakeScheduleViewRows(asViewRows(decoded), o, sink), image);
    }

    void throughTheLockTables_data()
    {
        QTest::addColumn<int>("family");
        QTest::newRow("family 1") << 1;
        QTest::newRow("family 2") << 2;
        QTest::newRow("family 3") << 3;
    }
    // Runs the round trip with the account file between the steps: CompileSchedule() reads zones
    // and entries from the tables, DecodeScheduleToView() fills the view table, and
    // MakeScheduleView() compiles from there. None of them is passed a path or lock number, so the
    // state must be filled in first.
    void throughTheLockTables()
    {
        QFETCH(int, family);
        datastore::State& s = datastore::current();
        s.DataDir = folders->dataDir();
        s.CurAcctFile = QStringLiteral("Acct1.mdb");
        s.CurPassword = QStringLiteral("pw");
        s.CurLockNo = 7;
        s.ModelFamily = datastore::familyOfNumber(family);
        {
            Database db =
                testsupport::createKeyedDatabase(datastore::accountDbPath(), s.CurPassword);
            accounts::CreateLockTables(db, 7, datastore::familyOfNumber(family));
            platform::Transaction tx(db);
            for (const ZoneRow& z : kZones)
                db.execute(
                    QStringLiteral("INSERT INTO TimeZone7 (LockID, ZoneID, Day, Start, \"End\", "
                                   "Month, DayofMonth, "
                                   "Status) VALUES (7, ?, ?, ?, ?, ?, ?, ?)"),
                    {z.zone, z.day, z.start, z.end, z.month, z.dayOfMonth, z.status ? -1 : 0});
            int n = 1;
            for (const EntryRow& e : kEntries) {
                // CreateLockTables() has already made the numbered entry rows, so these are
                // updated in place and entries from 16 on stay as created.
                db.execute(
                    QStringLiteral(
                        "UPDATE Schedule7 SET Event = ?, ID = ?, Tzone = ? WHERE EventNo = ?"),
                    {e.event, e.id ? QVariant(e.id) : QVariant(),
                     e.zone ? QVariant(e.zone) : QVariant(), n});
                ++n;
            }
            tx.commit();
        }

        CollectingMessageSink sink;
        ScheduleSettings settings;
        settings.firmwareVersion = family == 1 ? 27 : 0;
        const QByteArray image = CompileSchedule(settings, sink);
        CompileOptions o;
        o.family = datastore::familyOfNumber(family);
        o.firmwareVersion = settings.firmwareVersion;
        o.year = 2024;
        // The tables must give the same image as the rows in memory. CompileSchedule() is passed
        // no year, so the fixed clock has to supply the 2024 that o.year states.
        QCOMPARE(image, CompileScheduleRows(zoneRows(), entryRows(), o, sink));

        QCOMPARE(DecodeScheduleToView(receivedData(family, image), sink), QString());
        QCOMPARE(MakeScheduleView(settings, sink), image);
        QVERIFY(sink.messages().isEmpty());

        // A failed decode changes no table.
        QCOMPARE(DecodeScheduleToView(QByteArray(5, '\x04'), sink), QString("Error"));
        QCOMPARE(MakeScheduleView(settings, sink), image);
    }

    // Two kinds of failure return the same ScheduleError but reach the sink differently: a missing
    // account file is reported as a message, a file without the lock's tables as an error that
    // starts with "Schedule: ".
    void databaseFailures()
    {
        datastore::State& s = datastore::current();
        s.DataDir = folders->dataDir();
        s.CurAcctFile = QStringLiteral("Missing.mdb");
        s.CurLockNo = 7;
        s.ModelFamily = datastore::LockFamily::Three;
        CollectingMessageSink sink;
        QCOMPARE(CompileSchedule({}, sink), ScheduleError);
        QCOMPARE(MakeScheduleView({}, sink), ScheduleError);
        QCOMPARE(sink.messages().size(), 2);

        // An account without the lock's tables fails through the error box.
        s.CurAcctFile = QStringLiteral("Acct2.mdb");
        Database::create(datastore::accountDbPath());
        sink.clear();
        QCOMPARE(CompileSchedule({}, sink), ScheduleError);
        QCOMPARE(MakeScheduleView({}, sink), ScheduleError);
        QCOMPARE(sink.errors().size(), 2);
        QVERIFY(sink.errors().first().startsWith("Schedule: "));
    }

    void promptSinkShowsThroughThePrompt()
    {
        testsupport::ScriptedPrompt prompt;
        platform::setPrompt(&prompt);
        prompt.expectMessage("Master code can not be disabled/enabled.");
        // In this family-3 record 01 is Disable User and the digits BB B1 are user 0001, since B
        // is written for the digit 0. Disabling user 1 brings up the master code message.
        ProcessSchedule(bytes("0A FA 08 00 01 BB B1 00 00 00"), promptSink());
        prompt.expectMessage("Too many schedule records.", platform::MsgAnswer::Cancel);
        prompt.expectMessage("Compile cancelled.");
        std::vector<ScheduleViewTableRow> rows;
        // Family 1 has room for 144 records, so 145 rows bring up the question. The scripted
        // Cancel leads to the second message and to ScheduleError.
        for (int i = 0; i < 145; ++i)
            rows.push_back({i + 1, {"All", "All", "All", "08:00 AM", "Lock", ""}});
        CompileOptions o;
        o.family = datastore::LockFamily::One;
        QCOMPARE(MakeScheduleViewRows(rows, o, promptSink()), ScheduleError);
        QVERIFY(prompt.allAnswered());
        platform::setPrompt(nullptr);
    }

private:
    // Flattens the rows to text so that a mismatch prints readable cells. Null and empty cells
    // look alike here, so this comparison does not tell them apart.
    static QStringList lines(const DecodedSchedule& d)
    {
        QStringList out;
        for (const SchedViewRow& r : d.rows)
            out.append(
                QStringList{r.dayOfMonth, r.month, r.dayOfWeek, r.time, r.event, r.userOrGroup}
                    .join('|'));
        return out;
    }
};

QTEST_GUILESS_MAIN(TestScheduleRoundTrip)
#include "tst_scheduleroundtrip.moc"
