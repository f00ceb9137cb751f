/*
 * Builds, reads and formats the 10-byte records that make up a schedule. A record holds the day,
 * month and weekday nibbles, hour, minute, action and then the who bytes; makeRecord and recordAt
 * produce it, and AssembleScheduleImage lays records out behind the fixed ones. userWho and
 * groupMask encode whom a record is for, while kEvents links an event code to its text and
 * actions. The functions keep no changing state, and unusable input gives an empty optional, a
 * default or "?" instead of an error.
 */
#include "schedules/ScheduleRecord.h"

#include "texts/TextTable.h"

#include <QRegularExpression>

namespace schedules {

using datastore::LockFamily;
namespace {

using namespace ScheduleAction;

// The position of a row must equal its code, because eventInfo indexes by it. Events 3 and 5 share
// the Disable action and are told apart by the who kind. The fifth column holds the action that
// reverses the fourth.
constexpr EventInfo kEvents[] = {
    {0, "", 0, None, None, WhoKind::Nobody},
    {1, "UnLock", 2261, Unlock, Lock, WhoKind::Nobody},
    {2, "Lock", 2260, Lock, Unlock, WhoKind::Nobody},
    {3, "Disable Group", 2262, Disable, Enable, WhoKind::Group},
    {4, "Enable Group", 2263, Enable, Disable, WhoKind::Group},
    {5, "Disable User", 1886, Disable, Enable, WhoKind::User},
    {6, "Enable User", 1887, Enable, Disable, WhoKind::User},
    {7, "Passage Mode by Grp1-Open Window", 2264, PassageOpen, PassageClose, WhoKind::Nobody},
    {8, "Relay Activation by Grp1-Open Window", 2265, RelayOpen, RelayClose, WhoKind::Nobody},
    {9, "Enable Group 4 by Grp1-Open Window", 2266, Group4Open, Group4Close, WhoKind::Nobody},
    {10, "Passage Mode by Grp1-Close Window", 2267, PassageClose, PassageOpen, WhoKind::Nobody},
    {11, "Relay Activation by Grp1-Close Window", 2268, RelayClose, RelayOpen, WhoKind::Nobody},
    {12, "Enable Group 4 by Grp1-Close Window", 2269, Group4Close, Group4Open, WhoKind::Nobody},
};

quint8 digitNibble(int digit)
{
    // Writing the digit 0 as B leaves a zero nibble free to mean that nothing is there.
    return digit == 0 ? 0xB : static_cast<quint8>(digit);
}

} // namespace

const EventInfo& eventInfo(int code)
{
    // A code outside the table gets the empty event 0, so callers need no range check.
    if (code < 0 || code > LastScheduleEvent)
        return kEvents[0];
    return kEvents[code];
}

QString eventText(int code)
{
    const EventInfo& e = eventInfo(code);
    return e.textNo ? texts::LangText(e.textNo) : QString();
}

std::optional<int> eventFromText(const QString& text)
{
    const QString wanted = text.trimmed();
    if (wanted.isEmpty())
        return std::nullopt;
    // The current language first: a translation may reuse an English name for another event.
    for (int code = 1; code <= LastScheduleEvent; ++code) {
        const QString shown = eventText(code).trimmed();
        if (!shown.isEmpty() && shown.compare(wanted, Qt::CaseInsensitive) == 0)
            return code;
    }
    // Lets a stored English name still match while another language is shown.
    for (int code = 1; code <= LastScheduleEvent; ++code) {
        if (wanted.compare(QLatin1String(kEvents[code].englishName), Qt::CaseInsensitive) == 0)
            return code;
    }
    return std::nullopt;
}

int MaxScheduleRecords(LockFamily family)
{
    switch (family) {
    case LockFamily::One:
        return 144;
    case LockFamily::None: // an image read without a lock is taken as the page families' size
    case LockFamily::Two:
    case LockFamily::Three:
        return 494;
    }
    return 494;
}

int ScheduleImageSize(LockFamily family)
{
    // Family 1 gives (144 + 6) * 10 = 1500 bytes, the others 5000.
    return (MaxScheduleRecords(family) + FixedRecordCount) * RecordSize;
}

int HighestUser(LockFamily family)
{
    switch (family) {
    case LockFamily::None: // as families 1 and 2
        return datastore::familyFigures(LockFamily::One).userSlots;
    case LockFamily::One:
    case LockFamily::Two:
    case LockFamily::Three:
        return datastore::familyFigures(family).userSlots;
    }
    return 0;
}

quint8 toBcd(int value)
{
    // 23 becomes 0x23. Only the last two digits are kept, so 2024 gives 0x24.
    return static_cast<quint8>(((value / 10) % 10) * 16 + value % 10);
}

std::optional<int> fromBcd(quint8 byte)
{
    const int hi = byte >> 4;
    const int lo = byte & 0x0F;
    // Without this test 0x1A would pass as 1 * 10 + 10 = 20.
    if (hi > 9 || lo > 9)
        return std::nullopt;
    return hi * 10 + lo;
}

std::array<quint8, 2> userWho(int user, LockFamily family)
{
    if (family == LockFamily::Three) {
        // User 105 becomes B1 B5 here, but 1B 50 in the three-digit form below.
        const int d1 = (user / 1000) % 10, d2 = (user / 100) % 10, d3 = (user / 10) % 10,
                  d4 = user % 10;
        return {static_cast<quint8>(digitNibble(d1) << 4 | digitNibble(d2)),
                static_cast<quint8>(digitNibble(d3) << 4 | digitNibble(d4))};
    }
    // Holds three digits, so the user must not exceed 999. The low nibble of the second byte stays
    // 0, which whoCodes takes as no second code.
    const int d1 = (user / 100) % 10, d2 = (user / 10) % 10, d3 = user % 10;
    return {static_cast<quint8>(digitNibble(d1) << 4 | digitNibble(d2)),
            static_cast<quint8>(digitNibble(d3) << 4)};
}

quint8 groupMask(int group)
{
    switch (group) {
    case 1:
        return 0x10;
    case 2:
        return 0x20;
    case 3:
        return 0x40;
    case 4:
        return 0x80;
    case AllGroupsViewNumber:
        // The four single masks together.
        return 0xF0;
    default:
        return 0;
    }
}

ScheduleRecord makeRecord(const RecordHead& head, quint8 action, quint8 who1, quint8 who2)
{
    return {head[0], head[1], head[2], head[3], action, who1, who2, 0, 0, 0};
}

ScheduleRecord fixedRecord(int index)
{
    // 0x0A and 0xFA read as "All" for day, month and weekday, and the zero time as 12:00 AM.
    return makeRecord({0x0A, 0xFA, 0x00, 0x00}, index == 0 ? FixedFirst : FixedOther);
}

bool isZeroRecord(const ScheduleRecord& record)
{
    for (quint8 b : record) {
        if (b)
            return false;
    }
    return true;
}

ScheduleRecord recordAt(const QByteArray& bytes, qsizetype offset)
{
    ScheduleRecord r{};
    for (int i = 0; i < RecordSize; ++i) {
        const qsizetype at = offset + i;
        // Reading outside the buffer gives zeros instead of failing, so short input looks as if
        // empty records followed it.
        r[i] = at >= 0 && at < bytes.size() ? static_cast<quint8>(bytes[at]) : 0;
    }
    return r;
}

QByteArray AssembleScheduleImage(const std::vector<ScheduleRecord>& records, LockFamily family)
{
    // The zero fill makes unused places read as records with action 0, which end the walk of the
    // family 1 and 2 decoders.
    QByteArray image(ScheduleImageSize(family), '\0');
    char* out = image.data();
    for (int i = 0; i < FixedRecordCount; ++i) {
        const ScheduleRecord f = fixedRecord(i);
        std::copy(f.begin(), f.end(), out + i * RecordSize);
    }
    // Records beyond the family's maximum are dropped without a sign to the caller.
    const size_t count = std::min(records.size(), static_cast<size_t>(MaxScheduleRecords(family)));
    for (size_t i = 0; i < count; ++i)
        std::copy(records[i].begin(), records[i].end(), out + (FixedRecordCount + i) * RecordSize);
    return image;
}

std::optional<TimeOfDay> parseTimeOfDay(const QString& text)
{
    static const QRegularExpression re(QStringLiteral(
        "^\\s*(\\d{1,2})(?::(\\d{1,2}))?(?::(\\d{1,2}))?\\s*([AaPp])?(?:[Mm])?\\s*$"));
    const QRegularExpressionMatch m = re.match(text);
    if (!m.hasMatch())
        return std::nullopt;
    const bool hasMinute = m.capturedLength(2) > 0;
    const bool hasHalf = m.capturedLength(4) > 0;
    if (!hasMinute && !hasHalf)
        return std::nullopt; // a bare number is no time of day
    if (!hasMinute && m.capturedLength(3) > 0)
        return std::nullopt;
    int hour = m.captured(1).toInt();
    const int minute = hasMinute ? m.captured(2).toInt() : 0;
    // Seconds are checked but not kept: "7:30:15 pm" gives 19:30.
    const int second = m.capturedLength(3) ? m.captured(3).toInt() : 0;
    if (minute > 59 || second > 59)
        return std::nullopt;
    if (hasHalf) {
        if (hour > 12)
            return std::nullopt;
        const bool pm = m.captured(4).compare(QLatin1String("p"), Qt::CaseInsensitive) == 0;
        // 12 counts as hour 0 of its half: 12:15 AM becomes 0:15, and 12:15 PM gets its 12 back
        // below.
        if (hour == 12)
            hour = 0;
        if (pm)
            hour += 12;
    } else if (hour > 23) {
        return std::nullopt;
    }
    return TimeOfDay{hour, minute};
}

QString formatTimeOfDay(int hour, int minute)
{
    // Hours 0 and 12 both show as 12. 13:05 gives "01:05 PM", which parseTimeOfDay reads back as
    // the same time.
    int h12 = hour % 12;
    if (h12 == 0)
        h12 = 12;
    return QStringLiteral("%1:%2 %3")
        .arg(h12, 2, 10, QLatin1Char('0'))
        .arg(minute, 2, 10, QLatin1Char('0'))
        .arg(hour < 12 ? QStringLiteral("AM") : QStringLiteral("PM"));
}

QString formatRecordTime(quint8 hourBcd, quint8 minuteBcd)
{
    const std::optional<int> h = fromBcd(hourBcd);
    const std::optional<int> m = fromBcd(minuteBcd);
    // 0x24 is valid BCD but no hour, so it reads "?". Testing h and m for a value first keeps the
    // dereferences valid.
    if (!h || !m || *h > 23 || *m > 59)
        return QStringLiteral("?");
    return formatTimeOfDay(*h, *m);
}

QString hex2(quint8 byte)
{
    static const char digits[] = "0123456789ABCDEF";
    // The result has two digits even for small bytes. ProcessSchedule joins two of them and
    // compares with texts such as "0001", which a dropped zero would break.
    const QChar s[2] = {QLatin1Char(digits[byte >> 4]), QLatin1Char(digits[byte & 0x0F])};
    return QString(s, 2);
}

QString hexNoLeadingZero(quint8 byte)
{
    return QString::number(byte, 16).toUpper();
}

} // namespace schedules
