/*
 * Checks the daylight saving rule, the date, weekday and time bytes built for a lock, and the two
 * dialogs that change the PC's clock. The data-driven cases pass their moment in directly, while
 * the dialogs and the IsDaylightSaving without an argument take it from the clock installed with
 * platform::setClock. Clock, prompt and clock setter are shared by the whole process and refer to
 * locals of the running case, hence the resets at the end of the cases that install them.
 */
#include "link/PcClock.h"
#include "platform/Clock.h"
#include "support/ScriptedPrompt.h"
#include "texts/TextTable.h"

#include <QTest>

using namespace locklink;

namespace {

// Stands still at whatever moment a case stores in now, so the real date never affects a result.
// nowMs stays 0 and sleepMs returns at once; a loop waiting for nowMs to advance would never end
// with this clock.
class FixedClock final : public platform::Clock {
public:
    QDateTime now;
    qint64 nowMs() const override { return 0; }
    QDateTime currentDateTime() const override { return now; }
    void sleepMs(int) override {}
};

// The default hour is noon, which keeps rows given by date alone well away from the switch at
// 2:00.
QDateTime at(int y, int m, int d, int h = 12, int min = 0, int s = 0)
{
    return QDateTime(QDate(y, m, d), QTime(h, min, s));
}

} // namespace

class TestPcClock : public QObject {
    Q_OBJECT
private slots:
    void daylightSaving_data()
    {
        QTest::addColumn<QDateTime>("when");
        QTest::addColumn<bool>("dst");
        // In 2005 the first Sunday of April is the 3rd and the last Sunday of October is the 30th.
        // Both switches take effect at 2:00 sharp: 2:00 already counts as summer time in April and
        // no longer does in October.
        QTest::newRow("2005 start 1:59") << at(2005, 4, 3, 1, 59) << false;
        QTest::newRow("2005 start 2:00") << at(2005, 4, 3, 2, 0) << true;
        QTest::newRow("2005 end 1:59") << at(2005, 10, 30, 1, 59) << true;
        QTest::newRow("2005 end 2:00") << at(2005, 10, 30, 2, 0) << false;
        QTest::newRow("2005 April 2") << at(2005, 4, 2) << false;
        QTest::newRow("2005 October 31") << at(2005, 10, 31) << false;
        QTest::newRow("summer") << at(2024, 7, 1) << true;
        QTest::newRow("winter") << at(2024, 1, 15) << false;
        // The rule is fixed: later changes of the law do not apply.
        QTest::newRow("2007 March 20") << at(2007, 3, 20) << false;
    }
    void daylightSaving()
    {
        QFETCH(QDateTime, when);
        QFETCH(bool, dst);
        QCOMPARE(IsDaylightSaving(when), dst);
        FixedClock clock;
        clock.now = when;
        // The overload without an argument must give the same answer for the same moment, now read
        // through the installed clock.
        platform::setClock(&clock);
        QCOMPARE(IsDaylightSaving(), dst);
        platform::setClock(nullptr);
    }

    void daylightSavingDates_data()
    {
        QTest::addColumn<int>("year");
        QTest::addColumn<QDate>("start");
        QTest::addColumn<QDate>("end");
        QTest::newRow("2005") << 2005 << QDate(2005, 4, 3) << QDate(2005, 10, 30);
        // 2007 and 2024 are the two extremes for the first Sunday of April: the 1st is the
        // earliest day it can fall on and the 7th the latest.
        QTest::newRow("2007") << 2007 << QDate(2007, 4, 1) << QDate(2007, 10, 28);
        QTest::newRow("2024") << 2024 << QDate(2024, 4, 7) << QDate(2024, 10, 27);
    }
    void daylightSavingDates()
    {
        QFETCH(int, year);
        QFETCH(QDate, start);
        QFETCH(QDate, end);
        QCOMPARE(DaylightSavingStart(year), start);
        QCOMPARE(DaylightSavingEnd(year), end);
    }

    void clockPayloads_data()
    {
        QTest::addColumn<QDateTime>("when");
        QTest::addColumn<QByteArray>("date");
        QTest::addColumn<QByteArray>("weekday");
        QTest::addColumn<QByteArray>("time");
        QTest::addColumn<QByteArray>("pageHead");
        // The page head is month, day, year, weekday, hour, minute and second, two decimal digits
        // to a byte: 03 07 05 02 09 05 30. Weekdays count from Sunday as 1, so Monday is 2. The
        // time command carries only 09 05, and the 30 seconds are dropped.
        QTest::newRow("Monday 7 March 2005")
            << at(2005, 3, 7, 9, 5, 30) << QByteArray::fromHex("04380307B500")
            << QByteArray::fromHex("044B2000000000") << QByteArray::fromHex("043909050000")
            << QByteArray::fromHex("03070502090530");
        // In the date command a zero digit of the year is written as B, so 2000 gives BB, 2005
        // gives B5 and 2010 gives 1B. Month and day keep their zeros, and so does the year in the
        // page head. This day was a Saturday, weekday 7.
        QTest::newRow("1 January 2000")
            << at(2000, 1, 1, 0, 0, 0) << QByteArray::fromHex("04380101BB00")
            << QByteArray::fromHex("044B7000000000") << QByteArray::fromHex("043900000000")
            << QByteArray::fromHex("01010007000000");
        QTest::newRow("Sunday 10 October 2010")
            << at(2010, 10, 10, 23, 59, 0) << QByteArray::fromHex("043810101B00")
            << QByteArray::fromHex("044B1000000000") << QByteArray::fromHex("043923590000")
            << QByteArray::fromHex("10101001235900");
    }
    void clockPayloads()
    {
        QFETCH(QDateTime, when);
        QFETCH(QByteArray, date);
        QFETCH(QByteArray, weekday);
        QFETCH(QByteArray, time);
        QFETCH(QByteArray, pageHead);
        QCOMPARE(DateCommandPayload(when), date);
        QCOMPARE(WeekdayCommandPayload(when), weekday);
        QCOMPARE(TimeCommandPayload(when), time);
        const QByteArray page = MakeClockData4(when);
        // 7 head bytes and 256 filler bytes of FF make up the 263.
        QCOMPARE(page.size(), 263);
        QCOMPARE(page.left(7), pageHead);
        QCOMPARE(page.mid(7), QByteArray(256, char(0xFF)));
    }

    // The date question shows and reads back the same pattern.
    void changeDate()
    {
        FixedClock clock;
        clock.now = at(2026, 3, 7, 10, 30);
        platform::setClock(&clock);
        texts::setLangText(1308, QStringLiteral("new date?"));
        texts::setLangText(1310, QStringLiteral("bad date"));
        QList<QDateTime> set;
        // Stands in for setting the real PC clock: it records the requested moment and returns
        // true for accepted.
        setPcClockSetter([&](const QDateTime& d) {
            set.append(d);
            return true;
        });
        testsupport::ScriptedPrompt prompt;
        platform::setPrompt(&prompt);
        // The script is one run of the dialog: month 13 is refused with a message, the question
        // comes again, and the second answer ends it.
        prompt.expectInput(QStringLiteral("new date?"), QStringLiteral("13/45/26"))
            .expectMessage(QStringLiteral("bad date"))
            .expectInput(QStringLiteral("new date?"), QStringLiteral("12/31/25"));
        ChangeDate();
        QVERIFY(prompt.allAnswered());
        QCOMPARE(set.size(), 1);
        // Qt by itself reads a two-digit year as 19xx, so the year 25 has to be moved into this
        // century. The time of day is kept from the clock, as the next check shows.
        QCOMPARE(set[0].date(), QDate(2025, 12, 31));
        QCOMPARE(set[0].time(), QTime(10, 30));
        // The default offered reads back as today.
        QCOMPARE(ReadPcDate(clock.now.date().toString(PcDatePattern())), clock.now.date());

        // An empty answer changes nothing and asks nothing more.
        prompt.expectInput(QStringLiteral("new date?"), QString());
        ChangeDate();
        // std::nullopt is an absent answer, as opposed to an empty text; both must end the dialog
        // without calling the setter.
        prompt.expectInput(QStringLiteral("new date?"), std::nullopt);
        ChangeDate();
        QCOMPARE(set.size(), 1);
        QVERIFY(prompt.allAnswered());

        // A refused change is a bad entry.
        setPcClockSetter([](const QDateTime&) { return false; });
        // The date itself is valid, so the message can come only from the setter returning false.
        // The question then repeats until the empty answer ends it.
        prompt.expectInput(QStringLiteral("new date?"), QStringLiteral("01/02/26"))
            .expectMessage(QStringLiteral("bad date"))
            .expectInput(QStringLiteral("new date?"), QString());
        ChangeDate();
        QVERIFY(prompt.allAnswered());

        setPcClockSetter({});
        platform::setPrompt(nullptr);
        platform::setClock(nullptr);
    }

    void changeTime()
    {
        FixedClock clock;
        clock.now = at(2026, 3, 7, 10, 30);
        platform::setClock(&clock);
        texts::setLangText(1311, QStringLiteral("new time?"));
        texts::setLangText(1313, QStringLiteral("bad time"));
        QList<QDateTime> set;
        setPcClockSetter([&](const QDateTime& d) {
            set.append(d);
            return true;
        });
        testsupport::ScriptedPrompt prompt;
        platform::setPrompt(&prompt);
        // Hour 25 is refused and asked again. 7:15 PM becomes 19:15 on the clock's own date, which
        // the time dialog must leave as it is.
        prompt.expectInput(QStringLiteral("new time?"), QStringLiteral("25:99"))
            .expectMessage(QStringLiteral("bad time"))
            .expectInput(QStringLiteral("new time?"), QStringLiteral("7:15 PM"));
        ChangeTime();
        QVERIFY(prompt.allAnswered());
        QCOMPARE(set.size(), 1);
        QCOMPARE(set[0], at(2026, 3, 7, 19, 15));
        setPcClockSetter({});
        platform::setPrompt(nullptr);
        platform::setClock(nullptr);
    }
};

QTEST_GUILESS_MAIN(TestPcClock)
#include "tst_pcclock.moc"
