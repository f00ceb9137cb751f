/*
 * Checks how the day rows of a time zone become opening and closing record heads. row() and week()
 * build the input, ExpandTimeZone() returns two arrays of optional heads with an error code, and
 * heads() flattens an array into one string, so a data row can state the whole expected array. The
 * year is passed in because a one-day window, whose start equals its end, has to close on the
 * following date. The remaining tests pin down the errors, the slot limit and the weekday codes.
 */
#include "ScheduleTestSupport.h"

#include "schedules/TimeZoneExpansion.h"

#include <QTest>

using namespace schedules;
using namespace scheduletest;

namespace {

// A day row: start or end nullptr is Null.
TimeZoneDayRow row(const char* day, const char* start, const char* end,
                   std::optional<int> month = 15, std::optional<int> dayOfMonth = 0)
{
    TimeZoneDayRow r;
    // Null and empty are different inputs: nullptr leaves the optional unset, while "" sets it to
    // an empty string. The day follows the same rule as the two times.
    if (day)
        r.day = QString::fromLatin1(day);
    if (start)
        r.start = QString::fromLatin1(start);
    if (end)
        r.end = QString::fromLatin1(end);
    r.month = month;
    r.dayOfMonth = dayOfMonth;
    return r;
}

// The order of the days fixes the slots, since the first row lands in slot 1. Monday is in slot 1
// for a Mon to Fri list but in slot 2 for SunToSat.
std::vector<TimeZoneDayRow> week(const char* start, const char* end,
                                 std::initializer_list<const char*> days)
{
    std::vector<TimeZoneDayRow> rows;
    for (const char* d : days)
        rows.push_back(row(d, start, end));
    return rows;
}

// The heads that are set, as "slot:hex" joined by blanks.
QString heads(const std::array<std::optional<RecordHead>, ZoneDaySlots + 1>& h)
{
    QStringList out;
    // The array has ZoneDaySlots + 1 elements, so the bound is inclusive. Slot 0 is listed too: a
    // head placed there would show up as a difference, as the expected strings begin at slot 1 or
    // later.
    for (int s = 0; s <= ZoneDaySlots; ++s) {
        if (h[s])
            out.append(QStringLiteral("%1:%2").arg(s).arg(hexOf(h[s])));
    }
    return out.join(QLatin1String(" | "));
}

// Sunday first makes slot number and weekday code agree, 1 for Sun to 7 for Sat. At namespace
// scope the array behind the list stays valid when week() receives a copy of the list.
const std::initializer_list<const char*> SunToSat = {"Sun",   "Mon", "Tues", "Wed",
                                                     "Thurs", "Fri", "Sat"};

} // namespace

Q_DECLARE_METATYPE(std::vector<TimeZoneDayRow>)

class TestTimeZoneExpansion : public QObject {
    Q_OBJECT
private slots:
    void expands_data()
    {
        QTest::addColumn<std::vector<TimeZoneDayRow>>("rows");
        QTest::addColumn<int>("year");
        QTest::addColumn<QString>("open");
        QTest::addColumn<QString>("close");

        // Seven equal days fold into one head in slot 1. In its second pair, FA, the F is month
        // 15, every month, and the A is weekday code 10, every day. The 0A in front means every
        // day of the month, and hour and minute follow in 24-hour form.
        QTest::newRow("created zone folds into every day")
            << week("08:00 AM", "05:00 PM", SunToSat) << 2024 << "1:0A FA 08 00"
            << "1:0A FA 17 00";
        QTest::newRow("Mon to Fri only")
            << week("08:00 AM", "05:00 PM", {"Mon", "Tues", "Wed", "Thurs", "Fri"}) << 2024
            << "1:0A F8 08 00"
            << "1:0A F8 17 00";
        QTest::newRow("Sat and Sun only")
            << week("08:00 AM", "05:00 PM", {"Sun", "Sat"}) << 2024 << "1:0A F9 08 00"
            << "1:0A F9 17 00";
        {
            std::vector<TimeZoneDayRow> rows = week("08:00 AM", "05:00 PM", SunToSat);
            // Row 3 is Wed. The openings no longer agree, so Mon to Fri keep slots 2 to 6, while
            // Sat, still equal to Sun, folds into slot 1 as code 9 and leaves slot 7 empty. The
            // closings fold on their own and remain one head.
            rows[3].start = QStringLiteral("09:00 AM");
            QTest::newRow("Wed opens later") << rows << 2024
                                             << "1:0A F9 08 00 | 2:0A F2 08 00 | 3:0A F3 08 00 | "
                                                "4:0A F4 09 00 | 5:0A F5 08 00 | 6:0A F6 08 00"
                                             << "1:0A FA 17 00";
        }
        QTest::newRow("All row every day")
            << std::vector{row("All", "08:00 AM", "05:00 PM")} << 2024 << "1:0A FA 08 00"
            << "1:0A FA 17 00";
        // Start equal to end means a full day. With every day of every month covered, there is no
        // day left to close on.
        QTest::newRow("All row one-day every day has no closing")
            << std::vector{row("All", "07:30 AM", "07:30 AM")} << 2024 << "1:0A FA 07 30"
            << "";
        QTest::newRow("Mon one-day closes Tue")
            << std::vector{row("Mon", "12:00 AM", "12:00 AM")} << 2024 << "1:0A F2 00 00"
            << "1:0A F3 00 00";
        QTest::newRow("Sat one-day closes Sun")
            << std::vector{row("Sat", "08:00 AM", "08:00 AM")} << 2024 << "1:0A F7 08 00"
            << "1:0A F1 08 00";
        // With a month but no day the window spans the month and closes on the 1st of the next: 6
        // becomes 7, and in the December case C becomes 1.
        QTest::newRow("All row one-day in June is the whole month")
            << std::vector{row("All", "08:00 AM", "08:00 AM", 6, 0)} << 2024 << "1:0A 6A 08 00"
            << "1:01 7A 08 00";
        QTest::newRow("whole December closes in January")
            << std::vector{row("All", "08:00 AM", "08:00 AM", 12, 0)} << 2024 << "1:0A CA 08 00"
            << "1:01 1A 08 00";
        // Day and weekday move on together: 28 and Tues become 29 and Wed in 2024, but 1 March and
        // Wed in 2023. The weekday advances from the row's own value; it is not computed from the
        // date.
        QTest::newRow("28 February in a leap year")
            << std::vector{row("Tues", "08:00 AM", "08:00 AM", 2, 28)} << 2024 << "1:28 23 08 00"
            << "1:29 24 08 00";
        QTest::newRow("28 February in another year")
            << std::vector{row("Tues", "08:00 AM", "08:00 AM", 2, 28)} << 2023 << "1:28 23 08 00"
            << "1:01 34 08 00";
        QTest::newRow("night window does not cross midnight")
            << std::vector{row("Wed", "10:00 PM", "06:00 AM")} << 2024 << "1:0A F4 22 00"
            << "1:0A F4 06 00";
        QTest::newRow("empty Start still closes")
            << std::vector{row("Wed", "", "05:00 PM")} << 2024 << ""
            << "1:0A F4 17 00";
        QTest::newRow("Null End makes no closing")
            << std::vector{row("Wed", "08:00 AM", nullptr)} << 2024 << "1:0A F4 08 00"
            << "";
        QTest::newRow("both empty make no heads") << std::vector{row("Wed", "", "")} << 2024 << ""
                                                  << "";
        // Out-of-range values fall back to 0A and F instead of failing. Both windows here are
        // ordinary ones; day 32 in a one-day window of May is a DateError in failures_data().
        QTest::newRow("day 0 or 32 and month 0 or 13 are every day and month")
            << std::vector{row("Mon", "08:00 AM", "05:00 PM", 0, 32),
                           row("Tues", "08:00 AM", "05:00 PM", 13, 0)}
            << 2024 << "1:0A F2 08 00 | 2:0A F3 08 00"
            << "1:0A F2 17 00 | 2:0A F3 17 00";
        QTest::newRow("Null month and day")
            << std::vector{row("Mon", "08:00 AM", "05:00 PM", std::nullopt, std::nullopt)} << 2024
            << "1:0A F2 08 00"
            << "1:0A F2 17 00";
        QTest::newRow("lower-case day is every day")
            << std::vector{row("sun", "08:00 AM", "05:00 PM")} << 2024 << "1:0A FA 08 00"
            << "1:0A FA 17 00";
        QTest::newRow("Holiday and Null day are every day")
            << std::vector{row("Holiday", "08:00 AM", "05:00 PM"),
                           row(nullptr, "09:00 AM", "04:00 PM")}
            << 2024 << "1:0A FA 08 00 | 2:0A FA 09 00"
            << "1:0A FA 17 00 | 2:0A FA 16 00";
        QTest::newRow("a given day of a month")
            << std::vector{row("Fri", "08:00 AM", "05:00 PM", 3, 15)} << 2024 << "1:15 36 08 00"
            << "1:15 36 17 00";
        // Saturday's row closes on Sunday, so Sunday's closing sits in slot 7. The folded closing
        // is expected there, while the folded opening stays in Sunday's own slot 1.
        QTest::newRow("a chain of one-day windows all week")
            << week("08:00 AM", "08:00 AM", SunToSat) << 2024 << "1:0A FA 08 00"
            << "7:0A FA 08 00";
        {
            // Monday to Friday are one-day windows and Saturday an ordinary one: the zone opens on
            // Monday at 8 and closes on Saturday at 8; Saturday's own window stays.
            std::vector<TimeZoneDayRow> rows =
                week("08:00 AM", "08:00 AM", {"Mon", "Tues", "Wed", "Thurs", "Fri"});
            rows.push_back(row("Sat", "08:00 AM", "05:00 PM"));
            QTest::newRow("one-day weekdays and an ordinary Saturday")
                << rows << 2024 << "1:0A F8 08 00 | 6:0A F7 08 00"
                << "5:0A F7 08 00 | 6:0A F7 17 00";
        }
        {
            // The other way round: ordinary weekdays, then a one-day Saturday.
            std::vector<TimeZoneDayRow> rows =
                week("08:00 AM", "05:00 PM", {"Mon", "Tues", "Wed", "Thurs", "Fri"});
            rows.push_back(row("Sat", "08:00 AM", "08:00 AM"));
            QTest::newRow("ordinary weekdays and a one-day Saturday")
                << rows << 2024 << "1:0A F8 08 00 | 6:0A F7 08 00"
                << "1:0A F8 17 00 | 6:0A F1 08 00";
        }
        // A given day with the every-day weekday closes on the day after it, not on the 1st.
        QTest::newRow("one-day window on 25 December")
            << std::vector{row("All", "08:00 AM", "08:00 AM", 12, 25)} << 2024 << "1:25 CA 08 00"
            << "1:26 CA 08 00";
        QTest::newRow("one-day window on the 15th of every month")
            << std::vector{row("All", "08:00 AM", "08:00 AM", 15, 15)} << 2024 << "1:15 FA 08 00"
            << "1:16 FA 08 00";
        QTest::newRow("one-day window on 31 December")
            << std::vector{row("Mon", "08:00 AM", "08:00 AM", 12, 31)} << 2024 << "1:31 C2 08 00"
            << "1:01 13 08 00";
    }
    void expands()
    {
        QFETCH(std::vector<TimeZoneDayRow>, rows);
        QFETCH(int, year);
        QFETCH(QString, open);
        QFETCH(QString, close);
        const ExpandResult r = ExpandTimeZone(rows, year);
        QCOMPARE(int(r.error), int(ExpandError::None));
        QCOMPARE(heads(r.heads.start), open);
        QCOMPARE(heads(r.heads.end), close);
    }

    void failures_data()
    {
        QTest::addColumn<std::vector<TimeZoneDayRow>>("rows");
        QTest::addColumn<int>("error");
        QTest::newRow("31 April") << std::vector{row("Mon", "08:00 AM", "08:00 AM", 4, 31)}
                                  << int(ExpandError::DateError);
        QTest::newRow("29 February outside a leap year")
            << std::vector{row("Mon", "08:00 AM", "08:00 AM", 2, 29)}
            << int(ExpandError::DateError);
        QTest::newRow("day 32 with a month")
            << std::vector{row("Mon", "08:00 AM", "08:00 AM", 5, 32)}
            << int(ExpandError::DateError);
        // Two empty times are equal, so the row is dated like a one-day window and 30 February
        // fails. On a valid date empty times give no error and no heads, as expands_data() shows.
        QTest::newRow("empty times still date the row")
            << std::vector{row("Mon", "", "", 2, 30)} << int(ExpandError::DateError);
        QTest::newRow("Start no time")
            << std::vector{row("Mon", "25:00", "05:00 PM")} << int(ExpandError::BadTime);
        QTest::newRow("End no time")
            << std::vector{row("Mon", "08:00 AM", "later")} << int(ExpandError::BadTime);
        // The parentheses ask for ten copies of the row, one more than the nine that
        // nineRowsUseEverySlot() fits in.
        QTest::newRow("ten rows") << std::vector<TimeZoneDayRow>(10,
                                                                 row("Mon", "08:00 AM", "05:00 PM"))
                                  << int(ExpandError::TooManyRows);
    }
    void failures()
    {
        QFETCH(std::vector<TimeZoneDayRow>, rows);
        QFETCH(int, error);
        QCOMPARE(int(ExpandTimeZone(rows, 2023).error), error);
    }

    void ordinaryDatesDoNotDependOnTheYear()
    {
        // 29 February is fine in a leap year, and an ordinary window is never dated.
        QCOMPARE(int(ExpandTimeZone({row("Mon", "08:00 AM", "08:00 AM", 2, 29)}, 2024).error),
                 int(ExpandError::None));
        QCOMPARE(int(ExpandTimeZone({row("Mon", "08:00 AM", "05:00 PM", 4, 31)}, 2023).error),
                 int(ExpandError::None));
    }

    void nineRowsUseEverySlot()
    {
        // Folding the week into slot 1 does not move later rows up: All keeps slot 8 and Holiday
        // slot 9. Both carry the every-day code, yet stay apart because their times differ.
        std::vector<TimeZoneDayRow> rows = week("08:00 AM", "05:00 PM", SunToSat);
        rows.push_back(row("All", "06:00 AM", "07:00 AM"));
        rows.push_back(row("Holiday", "09:30 AM", "10:30 AM"));
        const ExpandResult r = ExpandTimeZone(rows, 2024);
        QCOMPARE(hexOf(r.heads.start[9]), QString("0A FA 09 30"));
        QCOMPARE(hexOf(r.heads.end[9]), QString("0A FA 10 30"));
        QCOMPARE(hexOf(r.heads.start[8]), QString("0A FA 06 00"));
    }

    void weekdayCodes()
    {
        const char* names[] = {"Sun", "Mon", "Tues", "Wed", "Thurs", "Fri", "Sat"};
        for (int i = 0; i < 7; ++i)
            QCOMPARE(weekdayCode(QString::fromLatin1(names[i])), i + 1);
        // Anything but the seven exact spellings gives 10, the A in the heads. Even "Tue" is not
        // taken for "Tues".
        QCOMPARE(weekdayCode(QStringLiteral("Tue")), 10);
        QCOMPARE(weekdayCode(QStringLiteral("All")), 10);
        QCOMPARE(weekdayCode(std::nullopt), 10);
    }
};

QTEST_GUILESS_MAIN(TestTimeZoneExpansion)
#include "tst_timezoneexpansion.moc"
