/*
 * Decodes six-byte lock records into Log rows. Two walking functions step through a run so that
 * the newest record comes first and hand each record to the decoder. That order matters, because a
 * date record sets the date for itself and the older records after it, and the device year steps
 * back along the way. Within a record, the time or date comes first, then the special event codes,
 * then the group pattern; the user lookup runs only if none of these supplied a user text. Later
 * steps may override earlier ones, and the finished texts are cut to their field widths.
 */
#include "eventlog/EventLogRecord.h"

#include "datastore/Models.h"
#include "eventlog/LogTexts.h"
#include "texts/TextTable.h"

namespace eventlog {
namespace {

bool isDecimal(const QString& text)
{
    if (text.isEmpty())
        return false;
    for (const QChar ch : text) {
        if (ch < QLatin1Char('0') || ch > QLatin1Char('9'))
            return false;
    }
    return true;
}

// The number that the text's leading decimal digits form (0 when there are none).
qint64 leadingNumber(const QString& text)
{
    qint64 n = 0;
    for (const QChar ch : text) {
        if (ch < QLatin1Char('0') || ch > QLatin1Char('9'))
            break;
        n = n * 10 + (ch.unicode() - '0');
        // Stopping past a thousand million keeps a long digit string from overflowing, and the
        // result is still large enough for a comparison with a limit.
        if (n > 1'000'000'000)
            break;
    }
    return n;
}

// True when both halves are decimal digits and the value is within the limit. With a limit of 59,
// 0x59 passes, 0x5A fails on its low half and 0x60 fails on the limit.
bool isBcd(unsigned char byte, int highest)
{
    const int hi = byte >> 4;
    const int lo = byte & 0x0F;
    return hi <= 9 && lo <= 9 && hi * 10 + lo <= highest;
}

QString withThreeDigits(int number)
{
    return QString::number(number).rightJustified(3, QLatin1Char('0'));
}

bool isLeapYear(int year)
{
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

// Two-digit years are taken in the century that puts them no later than next year.
bool isLeapTwoDigitYear(const QString& yy, int currentYear)
{
    if (yy.size() != 2 || !isDecimal(yy))
        return false;
    // With a current year of 2024, "25" gives 2025, while "26" gives 2026 at first and then 1926.
    int year = currentYear - currentYear % 100 + yy.toInt();
    if (year > currentYear + 1)
        year -= 100;
    return isLeapYear(year);
}

QString groupText(int mask, const RecordTexts& texts)
{
    switch (mask) {
    case 0x1:
        return texts.oneGroup + QStringLiteral(" 1");
    case 0x2:
        return texts.oneGroup + QStringLiteral(" 2");
    case 0x4:
        return texts.oneGroup + QStringLiteral(" 3");
    case 0x8:
        return texts.oneGroup + QStringLiteral(" 4");
    case 0xF:
        return texts.allGroups + QLatin1Char(' ') + texts.groups;
    // Bit 0 stands for group 1, so a mask of 0x5 lists "1,3". The caller keeps a mask of 0 away
    // from here, as it would list no numbers.
    default: {
        QStringList numbers;
        for (int g = 0; g < 4; ++g) {
            if (mask & (1 << g))
                numbers.append(QString::number(g + 1));
        }
        return texts.groups + QLatin1Char(' ') + numbers.join(QLatin1Char(','));
    }
    }
}

// Applies to all families. Codes 16 and 17 are in the set but carry code digits, so the decoder
// gives them an ID instead of the text for events without a user.
bool isEventWithoutUser(int c)
{
    return c == 4 || c == 5 || c == 16 || c == 17 || (c >= 48 && c <= 57) || (c >= 102 && c <= 104);
}

// Families 2 and 3: codes whose row shows "no user" until the lookup, and an empty user after it.
bool isNoUserCode(int c)
{
    switch (c) {
    case 34:
    case 35:
    case 36:
    case 68:
    case 69:
    case 114:
    case 117:
    case 121:
    case 128:
    case 129:
        return true;
    default:
        return false;
    }
}

// Codes 35 and 36 keep the "no user" text in the finished row; for the others it only serves to
// hold off the lookup and is then cleared.
bool showsNoUserName(int c)
{
    return isNoUserCode(c) && c != 35 && c != 36;
}

} // namespace

QString hexDigits(unsigned char byte)
{
    static const char digits[] = "0123456789ABCDEF";
    const QChar pair[2] = {QLatin1Char(digits[byte >> 4]), QLatin1Char(digits[byte & 0x0F])};
    return QString(pair, 2);
}

RecordTexts RecordTexts::fromTextTables()
{
    const LogTextTables& tables = logTexts();
    RecordTexts t;
    t.eventText = tables.LogEventText;
    t.featureText = tables.FeatureText[2];
    t.oneGroup = texts::LangText(1381);
    t.allGroups = texts::LangText(1234);
    t.groups = texts::LangText(2247);
    t.noUser = texts::LangText(2248);
    t.dateRecordTime = texts::LangText(2249);
    t.userNotFound = texts::LangText(2250);
    t.eventWithoutUser = texts::LangText(2251);
    t.codeWithoutText = texts::LangText(2252);
    t.event34Vr7 = texts::LangText(2498);
    t.event34Vr6 = texts::LangText(2499);
    t.userAbove2000 = texts::LangText(2504);
    return t;
}

// The texts and user names are held by reference, so both must outlive the decoder.
RecordDecoder::RecordDecoder(DecoderSetup setup, const RecordTexts& texts, const UserNames& users)
    : m_setup(std::move(setup)), m_texts(texts), m_users(users), m_date(m_setup.startDate)
{
    if (m_setup.deviceYear)
        m_year = *m_setup.deviceYear;
}

QString RecordDecoder::dateRecordDate(const unsigned char* r)
{
    QString date =
        hexDigits(r[0]) + QLatin1Char('/') + hexDigits(r[1]) + QLatin1Char('/') + hexDigits(r[2]);
    if (m_setup.family != RecordFamily::One)
        return date;
    if (m_setup.deviceYear) {
        // The device stamps every date record with its own year; walking back from the newest
        // record, each 31 December starts the year before.
        if (date.startsWith(QLatin1String("12/31")) && m_year.size() == 2 && isDecimal(m_year)) {
            // Adding 99 modulo 100 goes back a year without turning negative: 24 becomes 23 and 00
            // becomes 99. The step precedes the stamping, so the 12/31 record itself already
            // carries the earlier year.
            const int stepped = (m_year.toInt() + 99) % 100;
            m_year = QString::number(stepped).rightJustified(2, QLatin1Char('0'));
        }
        // Keeps "MM/DD/" and replaces the rest. This precedes the leap day check, which must judge
        // the stamped year.
        date = date.left(6) + m_year;
    }
    // The lock counts 29 February in every year; only a leap year keeps it.
    if (date.startsWith(QLatin1String("02/29")) &&
        !isLeapTwoDigitYear(date.mid(6, 2), m_setup.currentYear))
        date.replace(3, 2, QStringLiteral("28"));
    return date;
}

QString RecordDecoder::lookUpUser(QString& userId) const
{
    // Code digits may hold letters: such a number, like an empty one, finds no user.
    if (isDecimal(userId) && userId.size() <= 9) {
        // At most nine digits always fit an int. A user whose name is Null gives the "not found"
        // text but keeps the ID.
        const auto it = m_users.constFind(userId.toInt());
        if (it != m_users.constEnd())
            return it->has_value() ? **it : m_texts.userNotFound;
    }
    // Reached only when the table holds no user 0; a stored user 0 keeps both name and ID.
    if (userId == QLatin1String("000")) {
        userId.clear();
        return m_texts.noUser;
    }
    return m_texts.userNotFound;
}

std::optional<LogRow> RecordDecoder::decode(const QByteArray& record)
{
    if (record.size() < RecordSize)
        return std::nullopt;
    return decode(reinterpret_cast<const unsigned char*>(record.constData()));
}

std::optional<LogRow> RecordDecoder::decode(const unsigned char* r)
{
    const bool familyOne = m_setup.family == RecordFamily::One;
    const int c = r[3];
    if (familyOne && c == EndOfLogCode)
        return std::nullopt;

    auto eventText = [this](int code) { return m_texts.eventText.value(code); };
    // Codes beyond the event table take a fixed text, so the index stays within the known range.
    QString event = c < LogTextTables::EventCodes ? eventText(c) : m_texts.codeWithoutText;
    QString time;
    QString user;
    // Both bytes form one number. For 0x51 0x23, family 1 reads 20771, while families 2 and 3 drop
    // the top four bits and read 0x123, shown as "291".
    const int data = (r[4] << 8) | r[5];
    QString userId = withThreeDigits(familyOne ? data : data & 0x0FFF);

    if (c == DateRecordCode) {
        // The running date changes before the row is built, so the date record's own row already
        // shows the new date.
        m_date = dateRecordDate(r);
        time = m_texts.dateRecordTime;
        event = eventText(DateRecordCode);
        userId = QStringLiteral("000");
    } else {
        time = hexDigits(r[0]) + QLatin1Char(':') + hexDigits(r[1]) + QLatin1Char(':') +
               hexDigits(r[2]);
        if (!familyOne && !(isBcd(r[0], 23) && isBcd(r[1], 59) && isBcd(r[2], 59)))
            time = QStringLiteral("Invalid Time");
    }

    if (c == 6) {
        // Feature number as digit halves, 0 coded as B; a low half of 0 marks a one-digit number.
        QString feature = hexDigits(r[4]);
        // For example, 0x50 gives feature 5, 0x5B gives 50 and 0x15 gives 15. A letter left in the
        // text makes the number -1 below, and the feature text stays empty.
        if (feature[1] == QLatin1Char('0'))
            feature.truncate(1);
        else if (feature[1] == QLatin1Char('B'))
            feature[1] = QLatin1Char('0');
        // In this event the feature takes byte 5 of the record, so the user number is the last
        // byte alone: 0x1B gives "027".
        userId = withThreeDigits(r[5]);
        const int n = isDecimal(feature) ? feature.toInt() : -1;
        const QString featureText = n >= 0 ? m_texts.featureText.value(n) : QString();
        event = eventText(6) + QLatin1Char(' ') + feature + QLatin1Char(' ') + featureText;
    }

    if (isEventWithoutUser(c)) {
        userId.clear();
        if (c == 16 || c == 17) {
            // Code digits, 0 coded as B.
            userId = hexDigits(r[4]) + hexDigits(r[5]);
            // Bytes 0xBB 0x12 become "0012", and family 1 keeps the last three digits, "012". The
            // user text stays empty, so the lookup below still runs on this ID.
            userId.replace(QLatin1Char('B'), QLatin1Char('0'));
            if (familyOne)
                userId = userId.right(3);
        } else {
            user = m_texts.eventWithoutUser;
        }
    }

    if (!familyOne) {
        if (c >= 128 && c <= 134) {
            user = QStringLiteral("Remote Input");
            userId.clear();
        }
        // Codes 128 and 129 fall in both ranges; this later step replaces their "Remote Input"
        // text.
        if (isNoUserCode(c)) {
            user = m_texts.noUser;
            userId.clear();
            if (c == 34) {
                const datastore::VrxSeries series = datastore::vrxSeriesOf(m_setup.model.trimmed());
                if (series == datastore::VrxSeries::Seven)
                    event = m_texts.event34Vr7;
                else if (series == datastore::VrxSeries::Six)
                    event = m_texts.event34Vr6;
            }
        }
    }

    // Group pattern: low half of byte 5 and high half of byte 6 both F; the last half is the mask.
    if ((r[4] & 0x0F) == 0x0F && (r[5] >> 4) == 0x0F) {
        // Bytes 0x2F 0xF5 give mask 5, groups 1 and 3. With mask 0 an earlier user text stays; if
        // there is none, the emptied ID leads to the "not found" text.
        if (const int mask = r[5] & 0x0F)
            user = groupText(mask, m_texts);
        userId.clear();
    }

    if (user.isEmpty())
        user = lookUpUser(userId);

    if (!familyOne) {
        // Must follow the lookup, since a user text emptied before it would be filled again.
        if (showsNoUserName(c))
            user.clear();
        qsizetype zeros = 0;
        while (zeros < userId.size() && userId[zeros] == QLatin1Char('0'))
            ++zeros;
        // Families 2 and 3 store the ID without leading zeros: "012" becomes "12". The padded form
        // was needed until now, because the lookup compares with "000".
        userId.remove(0, zeros);
    }

    // Family 1 event texts end at 40 characters, short of the field's 50. In the other families
    // code 1 with a number from 2001 up gets its own text.
    if (familyOne)
        event.truncate(40);
    else if (c == 1 && !userId.isEmpty() && leadingNumber(userId) > 2000)
        event = m_texts.userAbove2000;

    LogRow row;
    row.Date = m_date.left(LogFieldWidth::Date);
    row.Time = time.left(LogFieldWidth::Time);
    row.UserID = userId.left(LogFieldWidth::UserID);
    row.User = user.left(LogFieldWidth::User);
    row.Event = event.left(LogFieldWidth::Event);
    return row;
}

QVector<LogRow> decodeOldestFirst(const QByteArray& run, RecordDecoder& decoder, int maxRows)
{
    QVector<LogRow> rows;
    const auto* bytes = reinterpret_cast<const unsigned char*>(run.constData());
    // A run of 20 bytes is read at 14, 8 and 2, which leaves the two bytes at its start undecoded;
    // a run shorter than a record gives no rows.
    for (qsizetype pos = run.size() - RecordSize; pos >= 0 && rows.size() < maxRows;
         pos -= RecordSize) {
        std::optional<LogRow> row = decoder.decode(bytes + pos);
        if (!row)
            break;
        rows.append(std::move(*row));
    }
    return rows;
}

QVector<LogRow> decodeNewestFirst(const QByteArray& run, RecordDecoder& decoder, int maxRows)
{
    QVector<LogRow> rows;
    const auto* bytes = reinterpret_cast<const unsigned char*>(run.constData());
    for (qsizetype pos = 0; pos + RecordSize <= run.size() && rows.size() < maxRows;
         pos += RecordSize) {
        // With a decoder for families 2 and 3 every full record yields a row, so code 0 does not
        // end this walk.
        std::optional<LogRow> row = decoder.decode(bytes + pos);
        if (!row)
            break;
        rows.append(std::move(*row));
    }
    return rows;
}

} // namespace eventlog
