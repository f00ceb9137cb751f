/*
 * Turns the 10-byte schedule records of a lock back into readable rows and stores them in the
 * lock's view table. DecodeSchedule picks one of three decoders by family; those for families 1
 * and 2 share whoCodes and rowsOfRecord, while the one for family 3 reads its who bytes by itself.
 * Each decoder hands back rows with a failed flag and reports trouble through the sink it is
 * given. DecodeScheduleToView decodes first and touches the database only when that flag is clear,
 * so refused input leaves the stored view as it was.
 */
#include "schedules/ScheduleDecoders.h"

#include "datastore/AccountDb.h"
#include "datastore/State.h"
#include "schedules/RecordFinishing.h"
#include "schedules/ScheduleRecord.h"
#include "schedules/ScheduleTables.h"
#include "texts/TextTable.h"

namespace schedules {

using datastore::LockFamily;
namespace {

constexpr int SubscriptOutOfRange = 9;
// Counts only the records that ProcessSchedule keeps; those it skips do not use it up.
constexpr int Family3AcceptedLimit = 494;
constexpr int Family2MaxBytes = 5001;
constexpr int NoUser = 0;
constexpr int Undecodable = -1; // a who code holding nibbles no compiler writes

const QString Question = QStringLiteral("?");
const QString Nobody = QStringLiteral(" -- ");

const QString& monthName(int nibble, bool fullNames)
{
    // Both tables have an entry for each of the 16 nibble values, so with the mask no byte can
    // index past them. 13 and 14 are no months and read "?". A date byte of 0xFA gives "All" here
    // for its high nibble and "All" again from weekdayName for its low one.
    static const QString shortNames[] = {QString(""), "Jan", "Feb", "Mar", "Apr", "May",
                                         "Jun",       "Jul", "Aug", "Sep", "Oct", "Nov",
                                         "Dec",       "?",   "?",   "All"};
    static const QString longNames[] = {QString(""), "Jan",  "Feb",    "Mar",  "April", "May",
                                        "June",      "July", "August", "Sept", "Oct",   "Nov",
                                        "Dec",       "?",    "?",      "All"};
    return fullNames ? longNames[nibble & 0x0F] : shortNames[nibble & 0x0F];
}

// Weekday 0 (no weekday, which the schedule view compiler writes for an empty weekday) reads as the
// empty text so that the row compiles back to the same byte.
const QString& weekdayName(int nibble)
{
    static const QString names[] = {QString(""), "Sun", "Mon",     "Tues",    "Wed", "Thurs",
                                    "Fri",       "Sat", "Mon-Fri", "Sat-Sun", "All", "All",
                                    "?",         "?",   "?",       "?"};
    return names[nibble & 0x0F];
}

// The event text of an action in its user form (group == false) or group form; nothing for an
// action without one.
std::optional<QString> actionText(quint8 action, bool group)
{
    // Only Disable and Enable have separate user and group texts. An action outside the list gives
    // no value rather than a text, because the callers differ in what they show then: "?" for
    // families 1 and 2, the hex digits for family 3.
    switch (action) {
    case ScheduleAction::Disable:
        return texts::LangText(group ? 2262 : 1886);
    case ScheduleAction::Enable:
        return texts::LangText(group ? 2263 : 1887);
    case ScheduleAction::Lock:
        return texts::LangText(2260);
    case ScheduleAction::Unlock:
        return texts::LangText(2261);
    case ScheduleAction::RelayOpen:
        return texts::LangText(2265);
    case ScheduleAction::RelayClose:
        return texts::LangText(2268);
    case ScheduleAction::Group4Open:
        return texts::LangText(2266);
    case ScheduleAction::Group4Close:
        return texts::LangText(2269);
    case ScheduleAction::PassageOpen:
        return texts::LangText(2264);
    case ScheduleAction::PassageClose:
        return texts::LangText(2267);
    default:
        return std::nullopt;
    }
}

// ---- Families 1 and 2: three 3-nibble who codes -------------------------------------------------

// A who code from its two parts (a byte or a nibble each) written as hex without leading zeros: in
// the first place B is the digit 0 and F the 9 of a group code; in the other places both are 0.
// 0 nobody, 1..899 a user, 900 all groups, 901..909 groups by mask.
int whoCode(int firstPart, int secondPart)
{
    // 0x1B and 5 give "1B5" and so 105; 0xFF and 2 give "FF2" and so 902, the group with mask 2.
    QString text =
        QString::number(firstPart, 16).toUpper() + QString::number(secondPart, 16).toUpper();
    int value = 0;
    for (int i = 0; i < text.size(); ++i) {
        QChar c = text[i];
        if (c == QLatin1Char('B'))
            c = QLatin1Char('0');
        else if (c == QLatin1Char('F'))
            c = i == 0 ? QLatin1Char('9') : QLatin1Char('0');
        // A, C, D and E stand for no digit, so one of them spoils the whole code, and the row
        // builders then show "?".
        if (!c.isDigit())
            return Undecodable;
        value = value * 10 + c.digitValue();
    }
    return value;
}

// Up to three who codes of an enable or disable record; zeros for every other action.
std::array<int, 3> whoCodes(const ScheduleRecord& r)
{
    std::array<int, 3> who{NoUser, NoUser, NoUser};
    if (r[4] != ScheduleAction::Disable && r[4] != ScheduleAction::Enable)
        return who;
    // Records built with userWho store a digit 0 as nibble B, so a zero part here means that no
    // code is present, not user 0.
    if (r[5] != 0)
        who[0] = whoCode(r[5], r[6] >> 4);
    // The second code straddles bytes 6 and 7, with its first digit in the low nibble of byte 6.
    // Bytes 5 to 9 holding 1B 51 23 45 60 give 105, 123 and 456.
    if ((r[6] & 0x0F) != 0) {
        who[1] = whoCode(r[6] & 0x0F, r[7]);
        // The third code is looked for only behind a second one; otherwise bytes 8 and 9 are
        // ignored.
        if (r[8] != 0)
            who[2] = whoCode(r[8], r[9] >> 4);
    }
    return who;
}

// The group number of a group who code: 1..4 for the masks 1, 2, 4, 8 (sums for mixed masks).
int groupOfCode(int who)
{
    // 904 leaves bit 4 and so group 3; 908 leaves bit 8 and so group 4.
    const int bits = who - 900;
    return ((bits & 1) ? 1 : 0) + ((bits & 2) ? 2 : 0) + ((bits & 4) ? 3 : 0) +
           ((bits & 8) ? 4 : 0);
}

// Rows of one family-1/2 record: one for the first code (even when nobody), one for each further
// code; all groups (900) gives one row per group.
template <typename MakeRow>
void rowsOfRecord(const ScheduleRecord& r, QVector<SchedViewRow>& out, MakeRow makeRow)
{
    const std::array<int, 3> who = whoCodes(r);
    for (int i = 0; i < 3; ++i) {
        if (i > 0 && who[i] == NoUser)
            continue;
        if (who[i] == 900) {
            // These go through makeRow as single-group codes, so groupOfCode turns them into 1, 2,
            // 3 and 4 and each row gets the group form of the event text.
            for (int g : {901, 902, 904, 908})
                out.append(makeRow(r, g));
        } else {
            out.append(makeRow(r, who[i]));
        }
    }
}

QString family12Day(quint8 day)
{
    // The day byte is BCD, so its hex digits are already the decimal text: 0x15 reads "15" and
    // 0x05 reads "5".
    return day == 0x0A || day == 0x0B ? QStringLiteral("All") : hexNoLeadingZero(day);
}

} // namespace

// Works in two passes: the first filters the records and may refuse the input, the second builds
// rows from those kept. Unlike in the other two decoders, an empty record does not stop the walk,
// so records behind a gap are still found.
DecodedSchedule ProcessSchedule(const QByteArray& schedule, ScheduleMessageSink& sink)
{
    DecodedSchedule out;
    // Less than one record is no schedule at all: refused as the family-2 decoder does, rather than
    // read as an empty schedule that would clear the view.
    if (schedule.size() < RecordSize) {
        sink.tell(texts::LangText(1570));
        out.failed = true;
        return out;
    }
    std::vector<ScheduleRecord> accepted;
    // Bytes behind the last whole record are ignored: 25 bytes hold 2 records.
    const qsizetype records = schedule.size() / RecordSize;
    accepted.reserve(static_cast<size_t>(std::min<qsizetype>(records, Family3AcceptedLimit)));
    for (qsizetype k = 0; k < records; ++k) {
        const ScheduleRecord r = recordAt(schedule, k * RecordSize);
        const quint8 action = r[4];
        const bool allZero = isZeroRecord(r);
        const bool allFF = std::all_of(r.begin(), r.end(), [](quint8 b) { return b == 0xFF; });
        if (allZero || allFF || action == ScheduleAction::FixedFirst ||
            action == ScheduleAction::FixedOther || action == ScheduleAction::None ||
            action == ScheduleAction::EndMarker)
            continue;
        // Tested before the push, so 494 kept records pass, and one more candidate fails the whole
        // decode instead of being cut off.
        if (accepted.size() >= static_cast<size_t>(Family3AcceptedLimit)) {
            sink.errorBox(
                SubscriptOutOfRange, QStringLiteral("ProcessSchedule"),
                QStringLiteral("More than %1 schedule records.").arg(Family3AcceptedLimit));
            out.failed = true;
            out.rows.clear();
            return out;
        }
        if (action == ScheduleAction::Disable || action == ScheduleAction::Enable) {
            // userWho writes user 1 of family 3 as BB B1; with B read as 0 that is "0001". Such a
            // record is dropped and the decode goes on.
            QString who = (hex2(r[5]) + hex2(r[6]));
            who.replace(QLatin1Char('B'), QLatin1Char('0'));
            if (who == QLatin1String("0001")) {
                sink.tell(texts::LangText(3003));
                continue;
            }
        }
        accepted.push_back(r);
    }

    out.rows.reserve(static_cast<int>(accepted.size()));
    for (const ScheduleRecord& r : accepted) {
        SchedViewRow row;
        // Unlike family12Day this keeps the leading zero: 0x05 reads "05".
        row.dayOfMonth = r[0] == 0x0A || r[0] == 0x0B ? QStringLiteral("All") : hex2(r[0]);
        row.month = monthName(r[1] >> 4, false);
        row.dayOfWeek = weekdayName(r[1] & 0x0F);
        row.time = formatRecordTime(r[2], r[3]);
        QString who = (hex2(r[5]) + hex2(r[6]));
        who.replace(QLatin1Char('B'), QLatin1Char('0'));
        const QString hexAction = hex2(r[4]);
        // Lock17 and Lock18 are not in actionText, so they are tested first; otherwise their rows
        // would show the bare hex digits.
        const auto eventOf = [&](bool group) {
            if (r[4] == ScheduleAction::Lock17)
                return texts::LangText(2270);
            if (r[4] == ScheduleAction::Lock18)
                return texts::LangText(2271);
            return actionText(r[4], group).value_or(hexAction);
        };
        // FF in the first who byte marks a group code, with the mask in the high nibble of the
        // second: FF 40 is group 3. This branch must come before the user branch, where "FF40" is
        // no decimal number and would read "?".
        if (who.startsWith(QLatin1String("FF"))) {
            static const QString masks[] = {"FF10", "FF20", "FF40", "FF80"};
            int group = 0;
            for (int g = 0; g < 4; ++g) {
                if (who == masks[g])
                    group = g + 1;
            }
            if (group) {
                row.event = eventOf(true);
                row.userOrGroup = QString::number(group);
                out.rows.append(row);
            } else if (who == QLatin1String("FFF0")) {
                row.event = eventOf(true);
                for (int g = 1; g <= 4; ++g) {
                    row.userOrGroup = QString::number(g);
                    out.rows.append(row);
                }
            } else {
                out.rows.append(row); // an unknown group mask: date and time only
            }
            continue;
        }
        row.event = eventOf(false);
        bool decimal = false;
        // "0012" gives "12", while a nibble such as A gives "?". Who bytes of 00 00 show "0" here,
        // where the other families show Nobody.
        const int user = who.toInt(&decimal, 10);
        row.userOrGroup = decimal ? QString::number(user) : Question;
        out.rows.append(row);
    }
    return out;
}

DecodedSchedule UnMakeSchedule4(const QByteArray& records, ScheduleMessageSink& sink)
{
    DecodedSchedule out;
    if (records.size() < RecordSize) {
        sink.tell(texts::LangText(1570));
        out.failed = true;
        return out;
    }
    if (records.size() > Family2MaxBytes) {
        sink.errorBox(SubscriptOutOfRange, QStringLiteral("UnMakeSchedule4"),
                      QStringLiteral("%1 schedule bytes; at most %2 are read.")
                          .arg(records.size())
                          .arg(Family2MaxBytes));
        out.failed = true;
        return out;
    }

    const auto makeRow = [](const ScheduleRecord& r, int who) {
        SchedViewRow row;
        row.dayOfMonth = family12Day(r[0]);
        row.month = monthName(r[1] >> 4, true);
        row.dayOfWeek = weekdayName(r[1] & 0x0F);
        row.time = formatRecordTime(r[2], r[3]);
        // Actions with both bits 0x40 and 0x10 set, such as 0x50, keep their date and time but get
        // empty texts. The early return keeps the lookups below from filling them in.
        if ((r[4] & 0x50) == 0x50) {
            row.event = QString("");
            row.userOrGroup = QString("");
            return row;
        }
        // 900 does not arrive here, because rowsOfRecord has already split it into the four
        // groups. A code from 910 to 999 counts as no group and ends as "?".
        const bool group = who > 900 && who <= 909;
        row.event = actionText(r[4], group).value_or(Question);
        if (who == NoUser)
            row.userOrGroup = Nobody;
        else if (who > 0 && who < 900)
            row.userOrGroup = QString::number(who);
        else if (group)
            row.userOrGroup = QString::number(groupOfCode(who));
        else
            row.userOrGroup = Question;
        return row;
    };

    // Records lie in a working table of 5001 bytes; a walk that reaches past it has read no end.
    for (qsizetype offset = 0;; offset += RecordSize) {
        // Tests the last byte of a record before it is read: offset 4990 passes with 4999, offset
        // 5000 fails with 5009. recordAt supplies zeros behind the end of shorter input and a zero
        // action ends the walk, so only input whose 500 records all lack an end gets here.
        if (offset + RecordSize - 1 >= Family2MaxBytes) {
            sink.errorBox(SubscriptOutOfRange, QStringLiteral("UnMakeSchedule4"),
                          QStringLiteral("The schedule has no end record."));
            out.failed = true;
            // Drops the rows already built, so that a failed result carries none.
            out.rows.clear();
            return out;
        }
        const ScheduleRecord r = recordAt(records, offset);
        if (r[4] == ScheduleAction::None || r[4] == ScheduleAction::EndMarker)
            break;
        rowsOfRecord(r, out.rows, makeRow);
    }
    return out;
}

DecodedSchedule UnMakeSchedule(const QByteArray& image, LockFamily family,
                               ScheduleMessageSink& sink)
{
    DecodedSchedule out;
    const int records = MaxScheduleRecords(family);
    const int areaEnd = Family1ScheduleOffset + (FixedRecordCount + records) * RecordSize;
    // For family 1 the area ends at 6352 + (6 + 144) * 10 = 7852. Once this test has passed, every
    // record read below lies wholly inside the image, and recordAt has no zeros to fill in.
    if (image.size() <= areaEnd) {
        sink.tell(texts::LangText(1570));
        out.failed = true;
        return out;
    }

    const auto makeRow = [](const ScheduleRecord& r, int who) {
        SchedViewRow row;
        row.dayOfMonth = family12Day(r[0]);
        row.month = monthName(r[1] >> 4, false);
        row.dayOfWeek = weekdayName(r[1] & 0x0F);
        row.time = formatRecordTime(r[2], r[3]);
        if ((r[4] & 0x50) == 0x50)
            return row; // event and who stay without value
        const bool group = who >= 900;
        row.event = actionText(r[4], group).value_or(Question);
        if (who == NoUser) {
            row.userOrGroup = Nobody;
        } else if (who > 0 && who < 900) {
            row.userOrGroup = QString::number(who);
        } else if (group) {
            // Four set bits add up to 1 + 2 + 3 + 4 = 10, which is shown as AllGroupsViewNumber.
            // The plain all-groups code 900 does not come this way, since rowsOfRecord splits it
            // before.
            const int g = groupOfCode(who);
            row.userOrGroup = QString::number(g == 10 ? AllGroupsViewNumber : g);
        } else {
            row.userOrGroup = Question;
        }
        return row;
    };

    const qsizetype first = Family1ScheduleOffset + FixedRecordCount * RecordSize;
    for (int k = 0; k < records; ++k) {
        const ScheduleRecord r = recordAt(image, first + k * RecordSize);
        // Without such a record the walk stops at the family's record count, so a full schedule
        // needs no end record.
        if (r[4] == ScheduleAction::None)
            break;
        rowsOfRecord(r, out.rows, makeRow);
    }
    return out;
}

DecodedSchedule DecodeSchedule(LockFamily family, const QByteArray& data, ScheduleMessageSink& sink)
{
    // The decoders expect different data: family 1 the whole memory image, family 2 the records
    // behind the fixed ones, and family 3 either form, since it skips fixed records wherever they
    // lie.
    switch (family) {
    case LockFamily::One:
        return UnMakeSchedule(data, family, sink);
    case LockFamily::Two:
        return UnMakeSchedule4(data, sink);
    case LockFamily::Three:
        return ProcessSchedule(data, sink);
    case LockFamily::None:
        break;
    }
    // No family, no way to read its records.
    sink.tell(texts::LangText(1694));
    DecodedSchedule none;
    none.failed = true;
    return none;
}

void storeScheduleView(platform::Database& db, int lockNo, const QVector<SchedViewRow>& rows,
                       ScheduleMessageSink& sink)
{
    const int leftOut = writeScheduleView(db, lockNo, rows);
    if (leftOut > 0) {
        // With 500 rows and 6 left out, 494 are stored and the message names rows 495 to 500.
        const int stored = static_cast<int>(rows.size()) - leftOut;
        sink.tell(
            QStringLiteral(
                "The schedule view holds %1 rows: the last %2 of the %3 decoded schedule rows "
                "(rows %4 to %3) were left out.")
                .arg(stored)
                .arg(leftOut)
                .arg(rows.size())
                .arg(stored + 1),
            platform::MsgIcon::Exclamation);
    }
}

// Rows that did not fit still count as success; only a failed decode returns ScheduleErrorText. A
// DbError is not caught here, so the caller can end its own transaction.
QString DecodeScheduleToView(platform::Database& db, const QByteArray& data,
                             ScheduleMessageSink& sink)
{
    const datastore::State& state = datastore::current();
    const DecodedSchedule decoded = DecodeSchedule(state.ModelFamily, data, sink);
    if (decoded.failed)
        return ScheduleErrorText;
    storeScheduleView(db, state.CurLockNo, decoded.rows, sink);
    return QString();
}

QString DecodeScheduleToView(const QByteArray& data, ScheduleMessageSink& sink)
{
    const datastore::State& state = datastore::current();
    const DecodedSchedule decoded = DecodeSchedule(state.ModelFamily, data, sink);
    if (decoded.failed)
        return ScheduleErrorText;
    // The database is opened only after a good decode, and inside the try, so that a failure to
    // open is shown to the user in the same way as a failed write.
    try {
        platform::Database db = datastore::openAccountDb();
        storeScheduleView(db, state.CurLockNo, decoded.rows, sink);
    } catch (const platform::DbError& e) {
        sink.tell(e.description(), platform::MsgIcon::None, texts::LangText(1303));
        return ScheduleErrorText;
    }
    return QString();
}

} // namespace schedules
