/*
 * Turns a date and time reading into the lock's clock payloads, applies a fixed daylight-saving
 * rule and lets the user set the PC clock. The payload builders depend only on the reading passed
 * in, so giving each the same one keeps their values consistent. ChangeDate and ChangeTime ask in
 * a loop, parse the answer and pass it to SetPcClock, which uses the installed setter or, without
 * one, timedatectl.
 */
#include "link/PcClock.h"

#include "platform/Clock.h"
#include "platform/Prompt.h"
#include "texts/TextTable.h"

#include <QProcess>
#include <QStandardPaths>

namespace locklink {

uint8_t ToBcd(int value)
{
    // Adding 100 keeps the remainder from being negative: 123 becomes 23 and -1 becomes 99.
    value = ((value % 100) + 100) % 100;
    return static_cast<uint8_t>(((value / 10) << 4) | (value % 10));
}

// The year 2005 is sent as B5, 2020 as 2B and 2000 as BB.
uint8_t ToBcdZeroAsB(int value)
{
    value = ((value % 100) + 100) % 100;
    int hi = value / 10;
    int lo = value % 10;
    if (hi == 0)
        hi = 0xB;
    if (lo == 0)
        lo = 0xB;
    return static_cast<uint8_t>((hi << 4) | lo);
}

// Sunday gives 7 % 7 + 1 = 1 and Saturday 6 + 1 = 7. An invalid date has day 0 in Qt and so also
// gives 1.
int LockWeekday(const QDate& date)
{
    return date.dayOfWeek() % 7 + 1; // Qt: Monday 1 .. Sunday 7; the lock: Sunday 1 .. Saturday 7
}

// 5 March 2020 gives 04 38 03 05 2B 00; only the year uses the B digits.
QByteArray DateCommandPayload(const QDateTime& now)
{
    const QDate d = now.date();
    QByteArray p("\x04\x38", 2);
    p.append(static_cast<char>(ToBcd(d.month())));
    p.append(static_cast<char>(ToBcd(d.day())));
    p.append(static_cast<char>(ToBcdZeroAsB(d.year() % 100)));
    p.append('\0');
    return p;
}

QByteArray WeekdayCommandPayload(const QDateTime& now)
{
    QByteArray p("\x04\x4B", 2);
    // The weekday goes in the high nibble: Wednesday is 4 and is sent as 40.
    p.append(static_cast<char>(LockWeekday(now.date()) << 4));
    p.append(QByteArray(4, '\0'));
    return p;
}

QByteArray TimeCommandPayload(const QDateTime& now)
{
    const QTime t = now.time();
    QByteArray p("\x04\x39", 2);
    p.append(static_cast<char>(ToBcd(t.hour())));
    p.append(static_cast<char>(ToBcd(t.minute())));
    p.append(QByteArray(2, '\0'));
    return p;
}

QByteArray MakeClockData4(const QDateTime& now)
{
    const QDate d = now.date();
    const QTime t = now.time();
    QByteArray p;
    p.append(static_cast<char>(ToBcd(d.month())));
    p.append(static_cast<char>(ToBcd(d.day())));
    // Plain BCD here, unlike the family-1 date command: 2020 is sent as 20, not 2B.
    p.append(static_cast<char>(ToBcd(d.year() % 100)));
    p.append(static_cast<char>(LockWeekday(d)));
    p.append(static_cast<char>(ToBcd(t.hour())));
    p.append(static_cast<char>(ToBcd(t.minute())));
    p.append(static_cast<char>(ToBcd(t.second())));
    p.append(QByteArray(256, static_cast<char>(0xFF)));
    return p;
}

QByteArray MakeClockData4()
{
    return MakeClockData4(platform::clock().currentDateTime());
}

// A Sunday turns up by day 7, so the invalid date comes back only for a year QDate does not
// accept, such as 0.
QDate DaylightSavingStart(int year)
{
    for (int day = 1; day <= 14; ++day) {
        const QDate d(year, 4, day);
        if (d.dayOfWeek() == Qt::Sunday)
            return d;
    }
    return {};
}

// Counts down from the 31st, so the first Sunday met is the month's last: 27 October in 2024.
QDate DaylightSavingEnd(int year)
{
    for (int day = 31; day >= 14; --day) {
        const QDate d(year, 10, day);
        if (d.dayOfWeek() == Qt::Sunday)
            return d;
    }
    return {};
}

bool IsDaylightSaving(const QDateTime& when)
{
    const QDate today = when.date();
    const QDate start = DaylightSavingStart(today.year());
    const QDate end = DaylightSavingEnd(today.year());
    // Both change days pass this test, since their result depends on the hour: 1:59 is still
    // standard time on the first and still daylight time on the last, and 2:00 switches each.
    if (today < start || today > end)
        return false;
    const bool afterTwo = when.time() >= QTime(2, 0);
    if (today == start)
        return afterTwo;
    if (today == end)
        return !afterTwo;
    return true;
}

bool IsDaylightSaving()
{
    return IsDaylightSaving(platform::clock().currentDateTime());
}

QString PcDatePattern()
{
    return QStringLiteral("MM/dd/yy");
}

QString PcTimePattern()
{
    return QStringLiteral("hh:mm:ss");
}

QDate ReadPcDate(const QString& text)
{
    QDate d = QDate::fromString(text.trimmed(), PcDatePattern());
    if (!d.isValid())
        return {};
    // Two-digit years read as 1900-1999 by Qt; the PC's window puts 00-29 in this century and
    // 30-99 in the last, as the regional settings do by default.
    const int yy = d.year() % 100;
    // 01/15/24 is read as 1924 and becomes 2024; a year of 30 stays 1930.
    return QDate(yy < 30 ? 2000 + yy : 1900 + yy, d.month(), d.day());
}

// The first pattern that fits the whole text wins. "1:30 PM" fails the 24-hour patterns and is
// read as 13:30 by a later one.
QTime ReadPcTime(const QString& text)
{
    const QString t = text.trimmed();
    for (const char* pattern : {"hh:mm:ss", "h:mm:ss", "hh:mm", "h:mm", "h:mm:ss AP", "h:mm AP",
                                "h:mm:ss ap", "h:mm ap"}) {
        const QTime time = QTime::fromString(t, QString::fromLatin1(pattern));
        if (time.isValid())
            return time;
    }
    return {};
}

namespace {

// Blocks the caller for up to 10 seconds. A missing tool, a failed start, a time-out, a crash and
// a non-zero exit code all count as a refusal.
bool systemSetClock(const QDateTime& when)
{
    const QString tool = QStandardPaths::findExecutable(QStringLiteral("timedatectl"));
    if (tool.isEmpty())
        return false;
    QProcess p;
    p.start(tool,
            {QStringLiteral("set-time"), when.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))});
    if (!p.waitForFinished(10000))
        return false;
    return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

PcClockSetter g_setter;

} // namespace

void setPcClockSetter(PcClockSetter setter)
{
    g_setter = std::move(setter);
}

bool SetPcClock(const QDateTime& when)
{
    return g_setter ? g_setter(when) : systemSetClock(when);
}

void ChangeDate()
{
    for (;;) {
        const QDateTime now = platform::clock().currentDateTime();
        const auto answer = platform::prompt().input(texts::LangText(1308), texts::LangText(1309),
                                                     now.date().toString(PcDatePattern()));
        if (!answer || answer->trimmed().isEmpty())
            return;
        const QDate d = ReadPcDate(*answer);
        // The time is read again after the answer; the one taken before the question would set the
        // clock back by as long as the question stood open.
        if (d.isValid() && SetPcClock(QDateTime(d, platform::clock().currentDateTime().time())))
            return;
        platform::prompt().message(texts::LangText(1310), platform::MsgButtons::Ok,
                                   platform::MsgIcon::None, {});
    }
}

void ChangeTime()
{
    for (;;) {
        const QDateTime now = platform::clock().currentDateTime();
        const auto answer = platform::prompt().input(texts::LangText(1311), texts::LangText(1312),
                                                     now.time().toString(PcTimePattern()));
        if (!answer || answer->trimmed().isEmpty())
            return;
        const QTime t = ReadPcTime(*answer);
        // The date is read afresh too, in case midnight passed while the question was open. An
        // unreadable time and a refused change both lead to the same message and a new question.
        if (t.isValid() && SetPcClock(QDateTime(platform::clock().currentDateTime().date(), t)))
            return;
        platform::prompt().message(texts::LangText(1313), platform::MsgButtons::Ok,
                                   platform::MsgIcon::None, {});
    }
}

} // namespace locklink
