/*
 * Compiles schedule view rows, given as display texts, into a lock's schedule image and checks the
 * resulting records byte by byte. Many tests build rows with viewRow() and pass them through
 * compile(), which leaves out the fixed records and gives the rest as hex text. A record has ten
 * bytes: four say when, six say what and for whom. Other tests check refusals and their messages,
 * the merging of several users into one record, and the limit of 144 records for family 1. Event
 * names depend on the language set, which is shared between tests.
 */
#include "ScheduleTestSupport.h"

#include "schedules/ScheduleViewCompiler.h"

#include <QTest>

using namespace schedules;
using namespace scheduletest;

namespace {

CompileOptions options(int family, int firmware = 0, bool deviceBatch = false)
{
    CompileOptions o;
    o.family = datastore::familyOfNumber(family);
    o.firmwareVersion = firmware;
    o.deviceBatch = deviceBatch;
    return o;
}

// The arguments follow the order of the cells in SchedViewRow. All the cells are strings, so two
// swapped arguments would still compile and only show up as wrong bytes.
ScheduleViewTableRow viewRow(int schedNo, const QString& day, const QString& month,
                             const QString& weekday, const QString& time, const QString& event,
                             const QString& who)
{
    return {schedNo, {day, month, weekday, time, event, who}};
}

// Compiles rows and gives the compiled records (after the fixed ones).
QStringList compile(const std::vector<ScheduleViewTableRow>& rows, const CompileOptions& o,
                    ScheduleMessageSink& sink)
{
    const QByteArray image = MakeScheduleViewRows(rows, o, sink);
    if (isScheduleError(image))
        return {QStringLiteral("Error")};
    if (image.size() != ScheduleImageSize(o.family))
        return {QStringLiteral("bad size %1").arg(image.size())};
    return compiledRecords(image);
}

} // namespace

// The data tables keep their values in QVariant, so the row type must be declared before
// refusals_data() uses it as a column. The macro has to stand outside any namespace.
Q_DECLARE_METATYPE(schedules::ScheduleViewTableRow)

class TestScheduleViewCompiler : public QObject {
    Q_OBJECT
private slots:
    // eventsOfAnotherLanguage() switches the shared texts to German, so English is set again
    // before every test.
    void init() { setEnglishTexts(); }

    // A Null event, an empty one and "None" are all skipped, even when the other cells are filled
    // in. Three such rows must give the same image as an empty list of records.
    void rowsWithoutEventMakeNoRecord()
    {
        CollectingMessageSink sink;
        std::vector<ScheduleViewTableRow> rows{
            viewRow(1, QString(), QString(), QString(), QString(), QString(), QString()),
            viewRow(2, "All", "All", "All", "08:00 AM", "", "0"),
            viewRow(3, "5", "Jan", "Mon", "08:00 AM", "None", " -- "),
        };
        for (int family : {1, 2, 3})
            QCOMPARE(MakeScheduleViewRows(rows, options(family), sink),
                     AssembleScheduleImage({}, datastore::familyOfNumber(family)));
        // Two real rows among the skipped ones give two adjacent records with no gap: Lock is 03
        // at 08 00, and Unlock is 04 at 17 00 for 05:00 PM.
        rows.insert(rows.begin() + 1, viewRow(9, "All", "All", "All", "08:00 AM", "Lock", " -- "));
        rows.push_back(viewRow(10, "All", "All", "All", "05:00 PM", "Unlock", " -- "));
        QCOMPARE(compile(rows, options(3), sink),
                 QStringList({"0A FA 08 00 03 00 00 00 00 00", "0A FA 17 00 04 00 00 00 00 00"}));
        QVERIFY(sink.messages().isEmpty());
    }

    // The head is the first four bytes. Byte one holds the day as two decimal digits, or 0A for
    // All. Byte two holds the month in its high half and the weekday in its low half. The last two
    // hold hour and minute as decimal digits on a 24-hour clock. Blank cells become 0, whereas All
    // becomes F for the month and A for the weekday.
    void fields_data()
    {
        QTest::addColumn<QString>("day");
        QTest::addColumn<QString>("month");
        QTest::addColumn<QString>("weekday");
        QTest::addColumn<QString>("time");
        QTest::addColumn<QString>("head");
        QTest::newRow("every day") << "All"
                                   << "All"
                                   << "All"
                                   << "08:00 AM"
                                   << "0A FA 08 00";
        QTest::newRow("day 5") << "5"
                               << ""
                               << ""
                               << ""
                               << "05 00 00 00";
        QTest::newRow("day 05 as the family-3 decoder writes it") << "05"
                                                                  << ""
                                                                  << ""
                                                                  << ""
                                                                  << "05 00 00 00";
        // Day 31 is written as the digits 31, not as the number 1F. The Null month gives 0 and Sun
        // gives 1, together 01.
        QTest::newRow("day 31, Null month") << "31" << QString() << "Sun"
                                            << "11:59 PM"
                                            << "31 01 23 59";
        // Jan is 1 and Mon-Fri is 8, hence 18; 1:30 PM becomes 13 30.
        QTest::newRow("Jan and Mon-Fri") << "All"
                                         << "Jan"
                                         << "Mon-Fri"
                                         << "1:30 PM"
                                         << "0A 18 13 30";
        // The three spellings of September all give month 9. Only the weekday half differs between
        // these rows: Thurs is 5, Sat-Sun is 9 and Tues is 3.
        QTest::newRow("Sep") << "All"
                             << "Sep"
                             << "Thurs"
                             << ""
                             << "0A 95 00 00";
        QTest::newRow("Sept") << "All"
                              << "Sept"
                              << "Sat-Sun"
                              << ""
                              << "0A 99 00 00";
        QTest::newRow("September") << "All"
                                   << "September"
                                   << "Tues"
                                   << ""
                                   << "0A 93 00 00";
        // Month names are matched with their case, so "sep" is treated like the unknown text in
        // the next row: it falls to F and is not refused.
        QTest::newRow("lower case month is every month") << "All"
                                                         << "sep"
                                                         << "Wed"
                                                         << ""
                                                         << "0A F4 00 00";
        QTest::newRow("other month text") << "All"
                                          << "Smarch"
                                          << "Fri"
                                          << ""
                                          << "0A F6 00 00";
        // The digit is taken as the weekday code itself: 3 is also what Tues gives in the row for
        // September.
        QTest::newRow("weekday as a number") << "All"
                                             << "Dec"
                                             << "3"
                                             << ""
                                             << "0A C3 00 00";
        // A blank day gives 00, unlike All, which gives 0A. 12:00 AM gives 00 00, the same bytes
        // as a blank time.
        QTest::newRow("blank day") << " "
                                   << "Oct"
                                   << "All"
                                   << "12:00 AM"
                                   << "00 AA 00 00";
    }
    void fields()
    {
        QFETCH(QString, day);
        QFETCH(QString, month);
        QFETCH(QString, weekday);
        QFETCH(QString, time);
        QFETCH(QString, head);
        CollectingMessageSink sink;
        const QStringList r =
            compile({viewRow(1, day, month, weekday, time, "Unlock", " -- ")}, options(2), sink);
        QCOMPARE(r, QStringList{head + " 04 00 00 00 00 00"});
    }

    // The tail is the event code followed by five bytes for the user or group. A user's digits
    // take half a byte each, with B written for 0. Families 1 and 2 use three digits, so 25 is 025
    // and becomes B2 50; family 3 uses four, so 25 is 0025 and becomes BB 25. The unused half
    // bytes are 0, and writing B keeps a digit 0 apart from them.
    void who_data()
    {
        QTest::addColumn<int>("family");
        QTest::addColumn<QString>("event");
        QTest::addColumn<QString>("who");
        QTest::addColumn<QString>("tail");
        QTest::newRow("family 3 enable user 25") << 3 << "Enable User"
                                                 << "25"
                                                 << "02 BB 25 00 00 00";
        QTest::newRow("family 3 enable user 2000") << 3 << "Enable User"
                                                   << "2000"
                                                   << "02 2B BB 00 00 00";
        QTest::newRow("family 1 disable user 25") << 1 << "Disable User"
                                                  << "25"
                                                  << "01 B2 50 00 00 00";
        QTest::newRow("family 2 user 300") << 2 << "Enable User"
                                           << " 300 "
                                           << "02 3B B0 00 00 00";
        // In a group event 301 means all groups and sets all four group bits, which gives F. As a
        // user number in families 1 and 2 the same 301 is refused.
        QTest::newRow("all groups") << 3 << "Disable Group"
                                    << "301"
                                    << "01 FF F0 00 00 00";
        // After FF each group has a bit of its own: group 2 gives 2 and group 3 gives 4, so group
        // 3 becomes FF 40.
        QTest::newRow("group 3") << 1 << "Enable Group"
                                 << "3"
                                 << "02 FF 40 00 00 00";
        // Lock takes no user, so the 12 is dropped without a message and the five bytes stay 0.
        QTest::newRow("lock ignores the user") << 3 << "Lock"
                                               << "12"
                                               << "03 00 00 00 00 00";
        QTest::newRow("relay ignores nobody") << 1 << "Relay Activation by Grp1-Open Window"
                                              << " -- "
                                              << "05 00 00 00 00 00";
        QTest::newRow("passage close")
            << 2 << "Passage Mode by Grp1-Close Window" << QString() << "10 00 00 00 00 00";
        QTest::newRow("group 4 close") << 3 << "Enable Group 4 by Grp1-Close Window"
                                       << "0"
                                       << "08 00 00 00 00 00";
        QTest::newRow("English name of another code") << 3 << "UnLock"
                                                      << ""
                                                      << "04 00 00 00 00 00";
    }
    void who()
    {
        QFETCH(int, family);
        QFETCH(QString, event);
        QFETCH(QString, who);
        QFETCH(QString, tail);
        CollectingMessageSink sink;
        QCOMPARE(compile({viewRow(1, "All", "All", "All", "08:00 AM", event, who)}, options(family),
                         sink),
                 QStringList{"0A FA 08 00 " + tail});
        QVERIFY(sink.messages().isEmpty());
    }

    void refusals_data()
    {
        QTest::addColumn<int>("family");
        QTest::addColumn<ScheduleViewTableRow>("row");
        QTest::addColumn<QString>("message");
        // Day, month, weekday and time are valid, so a refusal can only come from the event or the
        // user. The row is numbered 17 but stands second in the list, which shows that messages
        // quote the row's own number and not its position.
        const auto row = [](const QString& event, const QString& who) {
            return viewRow(17, "All", "All", "All", "08:00 AM", event, who);
        };
        QTest::newRow("enable user without user")
            << 3 << row("Enable User", QString()) << "Enable User needs a user.";
        // 0 counts as no user and gets the message for a missing one, whereas -5 further down
        // fails the range check.
        QTest::newRow("disable user 0")
            << 1 << row("Disable User", "0") << "Disable User needs a user.";
        QTest::newRow("enable group without group")
            << 3 << row("Enable Group", "") << "Enable Group needs a group.";
        QTest::newRow("disable group nobody")
            << 2 << row("Disable Group", " -- ") << "Disable Group needs a group.";
        QTest::newRow("family 1 user 1234")
            << 1 << row("Enable User", "1234")
            << "Invalid user (1 to 300) in entry 17\rThe schedule was not compiled.";
        QTest::newRow("family 2 user 301")
            << 2 << row("Disable User", "301")
            << "Invalid user (1 to 300) in entry 17\rThe schedule was not compiled.";
        QTest::newRow("family 3 user 2001")
            << 3 << row("Enable User", "2001")
            << "Invalid user (1 to 2000) in entry 17\rThe schedule was not compiled.";
        QTest::newRow("family 3 user -5")
            << 3 << row("Enable User", "-5")
            << "Invalid user (1 to 2000) in entry 17\rThe schedule was not compiled.";
        QTest::newRow("group 5")
            << 3 << row("Enable Group", "5")
            << "Invalid group (1 to 4) in entry 17\rThe schedule was not compiled.";
        QTest::newRow("group 15")
            << 1 << row("Disable Group", "15")
            << "Invalid group (1 to 4) in entry 17\rThe schedule was not compiled.";
        QTest::newRow("unknown event") << 3 << row("Open Sesame", "")
                                       << "Schedule view row 17: unknown event \"Open Sesame\".";
        QTest::newRow("fallback event of a decoder")
            << 2 << row("?", " -- ") << "Schedule view row 17: unknown event \"?\".";
        QTest::newRow("bad weekday")
            << 3 << viewRow(17, "All", "All", "Someday", "08:00 AM", "Lock", "")
            << "Schedule view row 17: \"Someday\" is no day of the week.";
        // The weekday shares its byte with the month and has four bits, so 15 is the largest
        // number that fits.
        QTest::newRow("weekday beyond a nibble")
            << 3 << viewRow(17, "All", "All", "16", "08:00 AM", "Lock", "")
            << "Schedule view row 17: \"16\" is no day of the week.";
        QTest::newRow("bad time") << 3 << viewRow(17, "All", "All", "All", "later", "Lock", "")
                                  << "Schedule view row 17: \"later\" is no time of day.";
        QTest::newRow("bad day") << 3 << viewRow(17, "first", "All", "All", "08:00 AM", "Lock", "")
                                 << "Schedule view row 17: \"first\" is no day of the month.";
        // The day is stored as two decimal digits, so 100 no longer fits in its byte.
        QTest::newRow("day beyond a byte")
            << 3 << viewRow(17, "100", "All", "All", "08:00 AM", "Lock", "")
            << "Schedule view row 17: \"100\" is no day of the month.";
    }
    void refusals()
    {
        QFETCH(int, family);
        QFETCH(ScheduleViewTableRow, row);
        QFETCH(QString, message);
        // Valid rows stand before and after the bad one: a single refused row fails the whole
        // schedule, and no partial image is returned.
        const std::vector<ScheduleViewTableRow> rows{
            viewRow(1, "All", "All", "All", "08:00 AM", "Lock", ""), row,
            viewRow(18, "All", "All", "All", "05:00 PM", "Unlock", "")};
        CollectingMessageSink sink;
        QCOMPARE(MakeScheduleViewRows(rows, options(family), sink), ScheduleError);
        QCOMPARE(sink.messages(), QStringList{message});
        // With deviceBatch set, the compile fails with the same error but puts no message into the
        // sink.
        CollectingMessageSink quiet;
        QCOMPARE(MakeScheduleViewRows(rows, options(family, 0, true), quiet), ScheduleError);
        QVERIFY(quiet.messages().isEmpty());
    }

    void eventsOfAnotherLanguage()
    {
        setGermanEventTexts();
        CollectingMessageSink sink;
        const std::vector<ScheduleViewTableRow> rows{
            viewRow(1, "All", "All", "All", "08:00 AM", "Benutzer sperren", "12"),
            viewRow(2, "All", "All", "All", "08:00 AM", "Gruppe freigeben", "2"),
            viewRow(3, "All", "All", "All", "08:00 AM", "Enable User",
                    "7"), // the English name still works
            viewRow(4, "All", "All", "All", "08:00 AM", "Relais zu", ""),
        };
        // German and English names lead to the same codes. Benutzer sperren is 01 with user 0012
        // as BB 12, Gruppe freigeben is 02 with FF 20 for group 2, and Enable User 7 is 02 with BB
        // B7.
        QCOMPARE(compile(rows, options(3), sink),
                 QStringList({"0A FA 08 00 01 BB 12 00 00 00", "0A FA 08 00 02 FF 20 00 00 00",
                              "0A FA 08 00 02 BB B7 00 00 00", "0A FA 08 00 06 00 00 00 00 00"}));
    }

    void mergesOnNewerFirmware_data()
    {
        QTest::addColumn<int>("family");
        QTest::addColumn<int>("firmware");
        QTest::addColumn<QStringList>("records");
        const QStringList separate{"0A FA 08 00 01 12 30 00 00 00", "0A FA 08 00 01 25 60 00 00 00",
                                   "0A FA 08 00 01 28 90 00 00 00",
                                   "0A FA 08 00 01 B1 20 00 00 00"};
        // Three users of three digits fill nine half bytes: 123, 256 and 289 run together as 12 32
        // 56 28 90. One half byte is left, too little for the fourth user, so 12 starts a new
        // record as B1 20.
        QTest::newRow("family 1 firmware 25")
            << 1 << 25
            << QStringList{"0A FA 08 00 01 12 32 56 28 90", "0A FA 08 00 01 B1 20 00 00 00"};
        QTest::newRow("family 1 firmware 23") << 1 << 23 << separate;
        QTest::newRow("family 1 firmware 0") << 1 << 0 << separate;
    }
    void mergesOnNewerFirmware()
    {
        QFETCH(int, family);
        QFETCH(int, firmware);
        QFETCH(QStringList, records);
        std::vector<ScheduleViewTableRow> rows;
        int n = 1;
        for (const char* user : {"123", "256", "289", "12"})
            rows.push_back(viewRow(n++, "All", "All", "All", "08:00 AM", "Disable User", user));
        CollectingMessageSink sink;
        QCOMPARE(compile(rows, options(family, firmware), sink), records);
    }

    void family3NeverMerges()
    {
        // Family-3 records carry one four-digit user: merging would corrupt them whatever the
        // firmware.
        CollectingMessageSink sink;
        const std::vector<ScheduleViewTableRow> rows{
            viewRow(1, "All", "All", "All", "08:00 AM", "Disable User", "1234"),
            viewRow(2, "All", "All", "All", "08:00 AM", "Disable User", "56")};
        QCOMPARE(compile(rows, options(3, 27), sink),
                 QStringList({"0A FA 08 00 01 12 34 00 00 00", "0A FA 08 00 01 BB 56 00 00 00"}));
    }

    void limit()
    {
        std::vector<ScheduleViewTableRow> rows;
        // Each row gets its own minute, so a record shows which row it came from: row 144 is 2
        // hours and 24 minutes, hence the 02 24 expected for the last record.
        for (int i = 1; i <= 145; ++i)
            rows.push_back(
                viewRow(i, "All", "All", "All", formatTimeOfDay(i / 60, i % 60), "Lock", ""));
        CollectingMessageSink ok(platform::MsgAnswer::Ok);
        const QByteArray image = MakeScheduleViewRows(rows, options(1), ok);
        // Answering Ok compiles what fits and drops row 145. The 1500 bytes are 144 records of 10
        // bytes each and 60 bytes besides.
        QCOMPARE(image.size(), 1500);
        QCOMPARE(
            ok.messages(),
            QStringList{"Too many schedule records. \r\nOnly the entries up to this number fit: "
                        "\r\n\r\n1 of 145 records would be left out (schedule view rows 145)."});
        QCOMPARE(compiledRecords(image).size(), 144);
        QCOMPARE(compiledRecords(image).last(), QString("0A FA 02 24 03 00 00 00 00 00"));

        CollectingMessageSink cancel(platform::MsgAnswer::Cancel);
        QCOMPARE(MakeScheduleViewRows(rows, options(1), cancel), ScheduleError);
        QCOMPARE(cancel.messages().last(),
                 QString("Compile cancelled.\rThe schedule was not compiled."));

        // With one row removed the schedule has exactly 144 records, which meets the limit without
        // passing it, so no question is asked.
        rows.pop_back();
        CollectingMessageSink none;
        QCOMPARE(compiledRecords(MakeScheduleViewRows(rows, options(1), none)).size(), 144);
        QCOMPARE(none.questions(), 0);
    }
};

QTEST_GUILESS_MAIN(TestScheduleViewCompiler)
#include "tst_scheduleviewcompiler.moc"
