/*
 * Decides which characters a filter field takes and turns a finished value into the form it is
 * compared in. filterKeyAccepted judges one character at a time by field position;
 * prepareFilterValue judges the whole text and may rewrite it in place. An asterisk makes the
 * value a pattern: the key check lets it through for each field position, and dates and times that
 * contain one are not parsed.
 */
#include "eventlog/LogFilter.h"

#include <QDate>
#include <QLocale>
#include <QTime>

namespace eventlog {

QString filterFieldName(int position)
{
    switch (position) {
    case FilterDate:
        return QStringLiteral("Date");
    case FilterTime:
        return QStringLiteral("Time");
    case FilterUserID:
        return QStringLiteral("UserID");
    case FilterUser:
        return QStringLiteral("User");
    case FilterEvent:
        return QStringLiteral("Event");
    default:
        return {};
    }
}

int filterMaxLength(int position)
{
    switch (position) {
    case FilterDate:
        return 10;
    case FilterTime:
        return 14;
    case FilterUserID:
        return 4;
    case FilterUser:
        return 30;
    case FilterEvent:
        return 50;
    default:
        return 0;
    }
}

bool filterKeyAccepted(int position, QChar key)
{
    const ushort c = key.unicode();
    // Characters outside 32 to 126 pass before the position is looked at, so that editing keys
    // such as backspace keep working even at FilterNone.
    if (c < 32 || c > 126)
        return true;
    if (key == QLatin1Char('*'))
        return position != FilterNone;
    // The ranges name what is refused. A date is left with slash, digits and colon, a time with
    // space, digits, colon and the letters of am and pm, a user number with digits.
    switch (position) {
    case FilterNone:
        return false;
    case FilterDate:
        return !((c >= 32 && c <= 46) || (c >= 59 && c <= 126));
    case FilterTime: {
        const bool ampm = key == QLatin1Char('a') || key == QLatin1Char('A') ||
                          key == QLatin1Char('m') || key == QLatin1Char('M') ||
                          key == QLatin1Char('p') || key == QLatin1Char('P');
        return !((c >= 33 && c <= 47) || (c >= 59 && c <= 126 && !ampm));
    }
    case FilterUserID:
        return !((c >= 32 && c <= 47) || (c >= 58 && c <= 126));
    default:
        return true;
    }
}

FilterCheck prepareFilterValue(int position, QString& value)
{
    if (position == FilterNone || value.isEmpty())
        return FilterCheck::Nothing;
    const QLocale c = QLocale::c();
    const bool pattern = value.contains(QLatin1Char('*'));
    switch (position) {
    case FilterDate: {
        if (pattern)
            return FilterCheck::Ready;
        // The first format that parses wins. 3/7/2024 fails the two-digit year, matches the second
        // format and becomes 03/07/24.
        for (const char* format : {"M/d/yy", "M/d/yyyy", "M-d-yy", "M-d-yyyy"}) {
            const QDate d = c.toDate(value, QString::fromLatin1(format));
            if (d.isValid()) {
                value = c.toString(d, QStringLiteral("MM/dd/yy"));
                return FilterCheck::Ready;
            }
        }
        return FilterCheck::BadDate;
    }
    case FilterTime: {
        if (pattern)
            return FilterCheck::Ready;
        // The am/pm forms are tried before the 24-hour ones: 14:30 falls through to H:mm and
        // becomes 02:30:00 pm.
        for (const char* format :
             {"h:mm:ss ap", "h:mm ap", "h:mm:ssap", "h:mmap", "h ap", "hap", "H:mm:ss", "H:mm"}) {
            const QTime t = c.toTime(value.trimmed(), QString::fromLatin1(format));
            if (t.isValid()) {
                value = c.toString(t, QStringLiteral("hh:mm:ss ap"));
                return FilterCheck::Ready;
            }
        }
        return FilterCheck::BadTime;
    }
    case FilterUserID: {
        bool ok = false;
        // The width follows the typed length: 7 becomes 007, while 0012 stays 0012. Text that is
        // no number, such as 1*, stays as typed and is still Ready.
        const int n = value.toInt(&ok);
        if (ok && n >= 0)
            value = QStringLiteral("%1").arg(n, value.size() <= 3 ? 3 : 4, 10, QLatin1Char('0'));
        return FilterCheck::Ready;
    }
    default:
        return FilterCheck::Ready;
    }
}

} // namespace eventlog
