/*
 * Runs the whole way from time zone rows and schedule entries to the byte image for a lock. The
 * helpers build the rows, CompileScheduleRows() compiles them, and compiledRecords() reads the
 * records back as hex. In these cases an entry yields one record with its action at the start of
 * its zone and one with the opposite action at the end. Folding, where family and firmware allow
 * it, takes place before the record limit is applied. A refused compile returns ScheduleError
 * instead of an image, and the sink shows what the user was told, with messages and errors kept in
 * separate lists.
 */
#include "ScheduleTestSupport.h"

#include "schedules/ScheduleCompiler.h"

#include <QTest>

using namespace schedules;
using namespace scheduletest;

namespace {

// With the default firmware 0 nothing is folded, so a test sees the records of each entry
// separately unless it passes a newer firmware.
CompileOptions options(int family, int firmware = 0, bool deviceBatch = false)
{
    CompileOptions o;
    o.family = datastore::familyOfNumber(family);
    o.firmwareVersion = firmware;
    o.deviceBatch = deviceBatch;
    o.year = 2024;
    return o;
}

// A zone of one enabled row.
std::vector<TimeZoneRow> oneRowZone(int zoneId, const char* day, const char* start, const char* end,
                                    int month = 15, int dayOfMonth = 0)
{
    // The defaults, month 15 and day 0, mean no restriction: they come out as the half-byte F and
    // the day byte 0A, as in 0A F4 for a plain Wednesday.
    TimeZoneRow r;
    r.zoneId = zoneId;
    r.status = true;
    r.day.day = QString::fromLatin1(day);
    r.day.start = QString::fromLatin1(start);
    r.day.end = QString::fromLatin1(end);
    r.day.month = month;
    r.day.dayOfMonth = dayOfMonth;
    TimeZoneRow sun = r; // every zone is listed by its Sun row
    sun.day.day = QStringLiteral("Sun");
    // The added row is disabled, so it makes the zone findable without producing records of its
    // own.
    sun.status = false;
    // A Sunday zone already has its Sun row, the enabled one, so a second is not added.
    return QLatin1String(day) == QLatin1String("Sun") ? std::vector{r} : std::vector{sun, r};
}

template <typename... V> std::vector<TimeZoneRow> zones(V... parts)
{
    // The comma fold below runs from left to right, so the zones stand in the table in argument
    // order; zonesAreFoundByTheirSunRows() depends on that.
    std::vector<TimeZoneRow> all;
    (all.insert(all.end(), parts.begin(), parts.end()), ...);
    return all;
}

} // namespace

class TestScheduleCompiler : public QObject {
    Q_OBJECT
private slots:
    void init() { setEnglishTexts(); }

    void createdZoneUnlocks_data()
    {
        QTest::addColumn<int>("family");
        QTest::addColumn<int>("size");
        // The sizes are 60 fixed bytes plus ten for each possible record: 60 + 144 * 10 = 1500
        // here and 60 + 494 * 10 = 5000 for families 2 and 3.
        QTest::newRow("family 1") << 1 << 1500;
        QTest::newRow("family 2") << 2 << 5000;
        QTest::newRow("family 3") << 3 << 5000;
    }
    void createdZoneUnlocks()
    {
        QFETCH(int, family);
        QFETCH(int, size);
        CollectingMessageSink sink;
        // The mixed case is intended: event texts are matched without regard to case.
        const QByteArray image = CompileScheduleRows(
            createdZone(1), {entry(1, "unLOCK", std::nullopt, 1)}, options(family), sink);
        QCOMPARE(image.size(), size);
        QCOMPARE(compiledRecords(image),
                 QStringList({"0A FA 08 00 04 00 00 00 00 00", "0A FA 17 00 03 00 00 00 00 00"}));
        // Two records of ten bytes follow the 60 fixed ones, so from byte 80 on the image must be
        // zero up to its full size.
        QCOMPARE(image.mid(80), QByteArray(size - 80, '\0'));
        QVERIFY(sink.messages().isEmpty());
    }

    void eventsAndWho_data()
    {
        QTest::addColumn<int>("family");
        QTest::addColumn<QString>("event");
        QTest::addColumn<int>("id");
        QTest::addColumn<QStringList>("records");
        const QStringList none;
        // An empty event, code 0 and code 13 are skipped silently and still give a full image,
        // unlike an unknown text, which tableFailures() shows to be refused.
        QTest::newRow("empty event") << 3 << "" << 0 << none;
        QTest::newRow("code 0") << 3 << "0" << 0 << none;
        QTest::newRow("code 13") << 3 << "13" << 0 << none;
        // Lock is action 03 and unlock 04: the zone's start gets the entry's own action and its
        // end the reverse.
        QTest::newRow("lock") << 3 << "Lock" << 0
                              << QStringList{"0A FA 08 00 03 00 00 00 00 00",
                                             "0A FA 17 00 04 00 00 00 00 00"};
        // An event may be given as a code number or as its text. The codes are not the action
        // bytes: code 11, two rows below, gives action 06.
        QTest::newRow("code 10 reverses passage")
            << 3 << "10" << 0
            << QStringList{"0A FA 08 00 10 00 00 00 00 00", "0A FA 17 00 09 00 00 00 00 00"};
        QTest::newRow("text of code 11")
            << 3 << "Relay Activation by Grp1-Close Window" << 0
            << QStringList{"0A FA 08 00 06 00 00 00 00 00", "0A FA 17 00 05 00 00 00 00 00"};
        QTest::newRow("group 4 open window")
            << 1 << "9" << 0
            << QStringList{"0A FA 08 00 07 00 00 00 00 00", "0A FA 17 00 08 00 00 00 00 00"};
        // Family 3 writes a user as four half-bytes with B for 0, so user 12 is BB 12. Families 1
        // and 2 use three, so in the next row the same user is B1 2, followed by a filler 0.
        QTest::newRow("enable user family 3")
            << 3 << "Enable User" << 12
            << QStringList{"0A FA 08 00 02 BB 12 00 00 00", "0A FA 17 00 01 BB 12 00 00 00"};
        QTest::newRow("disable user family 1")
            << 1 << "disable user" << 12
            << QStringList{"0A FA 08 00 01 B1 20 00 00 00", "0A FA 17 00 02 B1 20 00 00 00"};
        // The zero inside the number becomes B as well: 0301 is written B3 B1.
        QTest::newRow("family 3 user 301")
            << 3 << "6" << 301
            << QStringList{"0A FA 08 00 02 B3 B1 00 00 00", "0A FA 17 00 01 B3 B1 00 00 00"};
        // A group is FF and a half-byte with one bit per group: group 3 is bit 4, hence FF 40.
        QTest::newRow("disable group 3")
            << 2 << "Disable Group" << 3
            << QStringList{"0A FA 08 00 01 FF 40 00 00 00", "0A FA 17 00 02 FF 40 00 00 00"};
        // 9999 is beyond the user range of each family, yet it passes, because who is neither
        // checked nor written for a door event.
        QTest::newRow("user of a door event is ignored")
            << 3 << "1" << 9999
            << QStringList{"0A FA 08 00 04 00 00 00 00 00", "0A FA 17 00 03 00 00 00 00 00"};
    }
    void eventsAndWho()
    {
        QFETCH(int, family);
        QFETCH(QString, event);
        QFETCH(int, id);
        QFETCH(QStringList, records);
        CollectingMessageSink sink;
        const QByteArray image =
            CompileScheduleRows(createdZone(1), {entry(4, event, id, 1)}, options(family), sink);
        QCOMPARE(image.size(), ScheduleImageSize(datastore::familyOfNumber(family)));
        QCOMPARE(compiledRecords(image), records);
        QVERIFY(sink.messages().isEmpty());
        QVERIFY(sink.errors().isEmpty());
    }

    void nullEventAndEmptyZoneMakeNothing()
    {
        CollectingMessageSink sink;
        ScheduleEntryRow nullEvent = entry(1, "", std::nullopt, 1);
        // entry() was given an empty text; reset() turns it into a missing value, which is a
        // separate case from the empty event tested above.
        nullEvent.event.reset();
        const std::vector<ScheduleEntryRow> entries{nullEvent,
                                                    entry(2, "Unlock", std::nullopt, std::nullopt),
                                                    entry(3, "Unlock", std::nullopt, 0)};
        const QByteArray image = CompileScheduleRows(createdZone(1), entries, options(3), sink);
        // A missing zone and zone 0 both mean that no zone was chosen and are skipped. A number
        // that is not in the table, such as 9 in refusals(), stops the compile instead.
        QCOMPARE(image, AssembleScheduleImage({}, datastore::LockFamily::Three));
        QVERIFY(sink.messages().isEmpty());

        // A zone whose rows are all disabled has no heads.
        std::vector<TimeZoneRow> off = createdZone(2);
        // Zone 2 still has its Sun row and is found, so the entry is not refused; it just has no
        // enabled row to take times from.
        for (TimeZoneRow& r : off)
            r.status = false;
        QCOMPARE(CompileScheduleRows(zones(createdZone(1), off),
                                     {entry(1, "Unlock", std::nullopt, 2)}, options(3), sink),
                 AssembleScheduleImage({}, datastore::LockFamily::Three));
    }

    void refusals_data()
    {
        QTest::addColumn<int>("family");
        QTest::addColumn<QString>("event");
        QTest::addColumn<int>("id"); // -1: empty
        QTest::addColumn<int>("zone");
        QTest::addColumn<QString>("message");
        // The rows sit just outside the ranges: 301 and 0 for 1 to 300, 2001 for 1 to 2000, and 5
        // for groups 1 to 4. The message gives the entry's own number, 7, not its place in the
        // list, 2.
        QTest::newRow("family 1 user 301")
            << 1 << "Enable User" << 301 << 1
            << "Invalid user (1 to 300) in entry 7\rThe schedule was not compiled.";
        QTest::newRow("family 2 user 0")
            << 2 << "Disable User" << 0 << 1
            << "Invalid user (1 to 300) in entry 7\rThe schedule was not compiled.";
        QTest::newRow("family 3 user 2001")
            << 3 << "Enable User" << 2001 << 1
            << "Invalid user (1 to 2000) in entry 7\rThe schedule was not compiled.";
        // Events that need a user or group refuse a missing one with the same message as a number
        // out of range.
        QTest::newRow("family 3 no user")
            << 3 << "5" << -1 << 1
            << "Invalid user (1 to 2000) in entry 7\rThe schedule was not compiled.";
        QTest::newRow("group 5")
            << 1 << "Enable Group" << 5 << 1
            << "Invalid group (1 to 4) in entry 7\rThe schedule was not compiled.";
        QTest::newRow("no group")
            << 3 << "3" << -1 << 1
            << "Invalid group (1 to 4) in entry 7\rThe schedule was not compiled.";
        QTest::newRow("zone that does not exist")
            << 3 << "Unlock" << -1 << 9
            << "A schedule entry names a time zone that does not exist.\r"
               "The schedule was not compiled.";
    }
    void refusals()
    {
        QFETCH(int, family);
        QFETCH(QString, event);
        QFETCH(int, id);
        QFETCH(int, zone);
        QFETCH(QString, message);
        // The data table has no column type for a missing value, so -1 stands for it and is turned
        // into an empty optional here.
        const std::optional<qint64> who = id < 0 ? std::nullopt : std::optional<qint64>(id);
        // A good entry first: a refusal anywhere refuses the whole compile.
        const std::vector<ScheduleEntryRow> entries{entry(1, "Unlock", std::nullopt, 1),
                                                    entry(7, event, who, zone)};
        CollectingMessageSink sink;
        QCOMPARE(CompileScheduleRows(createdZone(1), entries, options(family), sink),
                 ScheduleError);
        QCOMPARE(sink.messages(), QStringList{message});

        // A transfer device run refuses the entry without a message, except for the missing zone.
        CollectingMessageSink quiet;
        QCOMPARE(CompileScheduleRows(createdZone(1), entries, options(family, 0, true), quiet),
                 ScheduleError);
        // Zone 9 is the value used by the missing-zone row, the one case that still reports in a
        // device run.
        QCOMPARE(quiet.messages().size(), zone == 9 ? 1 : 0);
    }

    void tableFailures()
    {
        CollectingMessageSink sink;
        // No zone: no Sun row at all.
        std::vector<TimeZoneRow> noSun = createdZone(1);
        // The Sun row comes first in createdZone(). The rows left are still enabled, but without
        // it they do not count as a zone.
        noSun.erase(noSun.begin());
        QCOMPARE(
            CompileScheduleRows(noSun, {entry(1, "Unlock", std::nullopt, 1)}, options(3), sink),
            ScheduleError);
        QCOMPARE(sink.messages(),
                 QStringList{"There are no time zones.\r\nThe schedule was not compiled."});

        // One sink serves the whole test, so it is emptied before each case; otherwise the
        // comparisons with a complete list would also see earlier texts.
        sink.clear();
        // An empty entry list is refused, whereas a list whose entries are all skipped still gives
        // an image.
        QCOMPARE(CompileScheduleRows(createdZone(1), {}, options(3), sink), ScheduleError);
        QCOMPARE(sink.messages(),
                 QStringList{"There are no schedule entries.\rThe schedule was not compiled."});

        sink.clear();
        // April has 30 days, so the 31st is invalid in whatever year the options hold.
        const std::vector<TimeZoneRow> badDate =
            oneRowZone(1, "Mon", "08:00 AM", "08:00 AM", 4, 31);
        QCOMPARE(
            CompileScheduleRows(badDate, {entry(1, "Unlock", std::nullopt, 1)}, options(3), sink),
            ScheduleError);
        QCOMPARE(sink.messages(),
                 QStringList{"A time zone date is not valid.\rThe schedule was not compiled."});

        sink.clear();
        // Unknown event texts and unreadable times arrive in errors(), not in messages(), and the
        // text names the entry or quotes the bad value so that the user can find it.
        QCOMPARE(CompileScheduleRows(createdZone(1), {entry(3, "Open Sesame", std::nullopt, 1)},
                                     options(3), sink),
                 ScheduleError);
        QCOMPARE(sink.errors().size(), 1);
        QVERIFY(sink.errors().first().startsWith("Schedule: 13: Schedule entry 3"));

        sink.clear();
        const std::vector<TimeZoneRow> badTime = oneRowZone(1, "Mon", "8 o'clock", "05:00 PM");
        QCOMPARE(
            CompileScheduleRows(badTime, {entry(1, "Unlock", std::nullopt, 1)}, options(3), sink),
            ScheduleError);
        QCOMPARE(sink.errors().size(), 1);
        QVERIFY(sink.errors().first().contains("8 o'clock"));
    }

    void zonesAreFoundByTheirSunRows()
    {
        // Zone 5 comes before zone 2 in the table; an entry for zone 5 gets zone 5's times.
        const auto z5 = oneRowZone(5, "Wed", "09:00 AM", "10:00 AM");
        const auto z2 = oneRowZone(2, "Fri", "01:00 PM", "02:00 PM");
        CollectingMessageSink sink;
        const QByteArray image = CompileScheduleRows(
            zones(z5, z2), {entry(1, "Lock", std::nullopt, 5), entry(2, "Unlock", std::nullopt, 2)},
            options(3), sink);
        // Weekdays count from Sunday as 1, so Wednesday is 4 and Friday 6. Both zones name just a
        // weekday and rank equally, which leaves the records in entry order.
        QCOMPARE(compiledRecords(image),
                 QStringList({"0A F4 09 00 03 00 00 00 00 00", "0A F4 10 00 04 00 00 00 00 00",
                              "0A F6 13 00 04 00 00 00 00 00", "0A F6 14 00 03 00 00 00 00 00"}));
    }

    void recordsAreOrderedByClass()
    {
        const auto everyDay = oneRowZone(1, "All", "06:00 AM", "07:00 AM");
        const auto datedMonday = oneRowZone(2, "Mon", "08:00 AM", "09:00 AM", 3, 15);
        const auto june = oneRowZone(3, "All", "10:00 AM", "11:00 AM", 6);
        CollectingMessageSink sink;
        // The entries run from the most to the least specific zone, so the expected order can only
        // come from sorting. The start and end records of one zone rank equally and keep their
        // order.
        const QByteArray image = CompileScheduleRows(zones(everyDay, datedMonday, june),
                                                     {entry(1, "Lock", std::nullopt, 2),
                                                      entry(2, "Lock", std::nullopt, 3),
                                                      entry(3, "Lock", std::nullopt, 1)},
                                                     options(3), sink);
        QCOMPARE(compiledRecords(image),
                 QStringList({"0A FA 06 00 03 00 00 00 00 00", "0A FA 07 00 04 00 00 00 00 00",
                              "0A 6A 10 00 03 00 00 00 00 00", "0A 6A 11 00 04 00 00 00 00 00",
                              "15 32 08 00 03 00 00 00 00 00", "15 32 09 00 04 00 00 00 00 00"}));
    }

    void foldsOnNewerFamily1And2Firmware_data()
    {
        QTest::addColumn<int>("family");
        QTest::addColumn<int>("firmware");
        QTest::addColumn<QStringList>("records");
        // Start and end records differ in time and action and so have separate keys: the six
        // records of three entries fold into one for 08:00 and one for 17:00, each holding B12,
        // 1B5 and FF2.
        const QStringList folded{"0A FA 08 00 02 B1 21 B5 FF 20", "0A FA 17 00 01 B1 21 B5 FF 20"};
        QTest::newRow("family 1 firmware 24") << 1 << 24 << folded;
        QTest::newRow("family 2 firmware 27") << 2 << 27 << folded;
        QTest::newRow("family 1 firmware 23")
            << 1 << 23
            << QStringList{"0A FA 08 00 02 B1 20 00 00 00", "0A FA 17 00 01 B1 20 00 00 00",
                           "0A FA 08 00 02 1B 50 00 00 00", "0A FA 17 00 01 1B 50 00 00 00",
                           "0A FA 08 00 02 FF 20 00 00 00", "0A FA 17 00 01 FF 20 00 00 00"};
    }
    void foldsOnNewerFamily1And2Firmware()
    {
        QFETCH(int, family);
        QFETCH(int, firmware);
        QFETCH(QStringList, records);
        CollectingMessageSink sink;
        const QByteArray image =
            CompileScheduleRows(createdZone(1),
                                {entry(1, "Enable User", 12, 1), entry(2, "Enable User", 105, 1),
                                 entry(3, "Enable Group", 2, 1)},
                                options(family, firmware), sink);
        QCOMPARE(compiledRecords(image), records);
    }

    void limitTellsWhatIsLeftOut()
    {
        // 80 entries of two records each on a family-1 lock: 160 records for 144 places.
        std::vector<ScheduleEntryRow> entries;
        // Entry numbers start at 101 so that they cannot be confused with list positions: in the
        // message below, 72 is a position and 173-180 are entry numbers.
        for (int i = 1; i <= 80; ++i)
            entries.push_back(entry(100 + i, "Enable User", i, 1));
        CollectingMessageSink ok(platform::MsgAnswer::Ok);
        const QByteArray image = CompileScheduleRows(createdZone(1), entries, options(1, 0), ok);
        QCOMPARE(image.size(), 1500);
        QCOMPARE(ok.questions(), 1);
        QCOMPARE(
            ok.messages().first(),
            QString(
                "Too many schedule records.\r\nOnly the entries up to this number fit: 72\r\n\r\n"
                "16 of 160 records would be left out (schedule entries 173-180)."));
        const QStringList kept = compiledRecords(image);
        QCOMPARE(kept.size(), 144);
        QCOMPARE(kept.first(), QString("0A FA 08 00 02 BB 10 00 00 00"));
        // 144 places hold both records of 72 entries, so the last one kept is the end record of
        // user 72, written B72.
        QCOMPARE(kept.last(), QString("0A FA 17 00 01 B7 20 00 00 00"));

        CollectingMessageSink cancel(platform::MsgAnswer::Cancel);
        QCOMPARE(CompileScheduleRows(createdZone(1), entries, options(1, 0), cancel),
                 ScheduleError);
        QCOMPARE(cancel.messages().last(),
                 QString("Compile cancelled.\rThe schedule was not compiled."));

        // Folding first: on newer firmware the same entries fit without a question.
        CollectingMessageSink folded;
        // Three codes fit in a record, so 80 users need 27 records for the start and 27 for the
        // end, 54 in all and well below 144.
        QCOMPARE(
            compiledRecords(CompileScheduleRows(createdZone(1), entries, options(1, 27), folded))
                .size(),
            54);
        QCOMPARE(folded.questions(), 0);
    }

    void otherLanguages()
    {
        setGermanEventTexts();
        CollectingMessageSink sink;
        // The German text matches without regard to case, and the second entry shows that the
        // English text is still accepted while German is set.
        const std::vector<ScheduleEntryRow> entries{entry(1, "benutzer FREIGEBEN", 7, 1),
                                                    entry(2, "Disable Group", 1, 1)};
        QCOMPARE(compiledRecords(CompileScheduleRows(createdZone(1), entries, options(3), sink)),
                 QStringList({"0A FA 08 00 02 BB B7 00 00 00", "0A FA 17 00 01 BB B7 00 00 00",
                              "0A FA 08 00 01 FF 10 00 00 00", "0A FA 17 00 02 FF 10 00 00 00"}));
        QVERIFY(sink.messages().isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestScheduleCompiler)
#include "tst_schedulecompiler.moc"
