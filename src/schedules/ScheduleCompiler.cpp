/*
 * Compiles time zones and schedule entries into the byte image of a schedule. CompileSchedule
 * reads the current lock's rows and passes them to CompileScheduleRows, which works without a
 * database. There the zones are expanded into opening and closing heads, and an entry then
 * combines the heads of its zone with the actions of its event and a who code to make records. The
 * finished list is folded, limited, ordered and assembled. A failure at any of the checks returns
 * ScheduleError, never a partial image.
 */
#include "schedules/ScheduleCompiler.h"

#include "datastore/AccountDb.h"
#include "datastore/State.h"
#include "platform/Clock.h"
#include "schedules/RecordFinishing.h"
#include "texts/TextTable.h"

#include <map>

namespace schedules {

using datastore::LockFamily;
namespace {

const QString ModuleName = QStringLiteral("Schedule");
constexpr int MaxZones = 255;
constexpr int TypeMismatch = 13;
constexpr int SubscriptOutOfRange = 9;

QString twoLines(int first, const QString& separator, int second)
{
    return texts::LangText(first) + separator + texts::LangText(second);
}

// The event code of an entry's Event column: a display text or English name, else a whole number.
// Nothing (a failure) for any other text.
std::optional<int> entryEventCode(const std::optional<QString>& event)
{
    // A Null Event is an entry without event, like the empty text the tables are created with.
    if (!event || event->trimmed().isEmpty())
        return 0;
    // Names are tried before numbers. In the fallback " 12 " gives 12 and "12a" gives nothing,
    // while "-3" is returned as a number and left to the caller's range check.
    if (const std::optional<int> code = eventFromText(*event))
        return code;
    bool ok = false;
    const int code = event->trimmed().toInt(&ok);
    if (!ok)
        return std::nullopt;
    return code;
}

} // namespace

QByteArray CompileScheduleRows(const std::vector<TimeZoneRow>& timeZones,
                               const std::vector<ScheduleEntryRow>& entries,
                               const CompileOptions& options, ScheduleMessageSink& sink)
{
    const LockFamily family = options.family;

    // Zones are known by their Sun rows, in ascending ZoneID.
    std::vector<int> zoneIds;
    for (const TimeZoneRow& row : timeZones) {
        // The row's status is not looked at, so a zone whose Sun row is disabled still exists. A
        // zone without a Sun row does not, and an entry that uses it ends in message 1669.
        if (row.day.day && row.day.day->compare(QLatin1String("Sun"), Qt::CaseInsensitive) == 0)
            zoneIds.push_back(row.zoneId);
    }
    // After this a zone's position in zoneIds is also its index in heads, which the entry loop
    // relies on.
    std::sort(zoneIds.begin(), zoneIds.end());
    zoneIds.erase(std::unique(zoneIds.begin(), zoneIds.end()), zoneIds.end());
    if (zoneIds.empty()) {
        sink.tell(twoLines(1569, QStringLiteral("\r\n"), 1522));
        return ScheduleError;
    }
    if (zoneIds.size() > static_cast<size_t>(MaxZones)) {
        sink.errorBox(SubscriptOutOfRange, ModuleName,
                      QStringLiteral("More than %1 time zones.").arg(MaxZones));
        return ScheduleError;
    }

    // Each zone's enabled rows in table order, expanded into opening and closing heads.
    std::map<int, std::vector<TimeZoneDayRow>> enabledRows;
    for (const TimeZoneRow& row : timeZones) {
        if (row.status)
            enabledRows[row.zoneId].push_back(row.day);
    }
    std::vector<ZoneHeads> heads(zoneIds.size());
    for (size_t z = 0; z < zoneIds.size(); ++z) {
        // Every listed zone is expanded, even if no entry uses it, so a bad time in an unused zone
        // also stops the compile. For a zone without enabled rows the map lookup supplies an empty
        // list.
        const ExpandResult expanded = ExpandTimeZone(enabledRows[zoneIds[z]], options.year);
        switch (expanded.error) {
        case ExpandError::None:
            heads[z] = expanded.heads;
            break;
        case ExpandError::DateError:
            sink.tell(twoLines(1521, QStringLiteral("\r"), 1522));
            return ScheduleError;
        case ExpandError::BadTime:
            sink.errorBox(TypeMismatch, ModuleName,
                          QStringLiteral("Time zone %1: \"%2\" is not a time of day.")
                              .arg(zoneIds[z])
                              .arg(expanded.detail));
            return ScheduleError;
        case ExpandError::TooManyRows:
            sink.errorBox(
                SubscriptOutOfRange, ModuleName,
                QStringLiteral("Time zone %1 has %2 enabled day rows; at most %3 are allowed.")
                    .arg(zoneIds[z])
                    .arg(expanded.detail)
                    .arg(ZoneDaySlots));
            return ScheduleError;
        }
    }

    // Only a table without rows is refused. If there are rows but none has an event, the record
    // list stays empty and is still assembled.
    if (entries.empty()) {
        sink.tell(twoLines(1666, QStringLiteral("\r"), 1522));
        return ScheduleError;
    }

    std::vector<CompiledRecord> records;
    records.reserve(entries.size() * 4);
    QVector<int> entryNumbers;
    entryNumbers.reserve(static_cast<int>(entries.size()));
    for (size_t e = 0; e < entries.size(); ++e) {
        const ScheduleEntryRow& entry = entries[e];
        // The ordinal counts skipped entries too. The number is therefore appended before any
        // continue, so that entryNumbers[ordinal - 1] is always this entry's eventNo.
        const int ordinal = static_cast<int>(e) + 1;
        entryNumbers.append(entry.eventNo);

        const std::optional<int> code = entryEventCode(entry.event);
        // The accepted range includes two codes that mean no event, 0 and LastScheduleEvent + 1.
        // Both leave the loop below, so eventInfo is asked only for codes 1 to LastScheduleEvent.
        if (!code || *code < 0 || *code > LastScheduleEvent + 1) {
            sink.errorBox(TypeMismatch, ModuleName,
                          QStringLiteral("Schedule entry %1: \"%2\" is no event.")
                              .arg(entry.eventNo)
                              .arg(entry.event.value_or(QString())));
            return ScheduleError;
        }
        if (*code == 0 || *code == LastScheduleEvent + 1)
            continue; // no event: no records
        const EventInfo& info = eventInfo(*code);

        // Both bytes stay 0 for an event that takes neither a user nor a group.
        quint8 who1 = 0, who2 = 0;
        if (info.who == WhoKind::User) {
            const qint64 user = entry.id.value_or(0);
            // A missing id fails by its own test, whatever LowestUser is. The range is checked on
            // the 64-bit value, before it is narrowed to int.
            if (!entry.id || user < LowestUser || user > HighestUser(family)) {
                // In a device batch the compile still fails here, only without a message. The flag
                // silences this and the group message; the others in this function appear
                // regardless.
                if (!options.deviceBatch)
                    sink.tell(texts::LangText(family == LockFamily::Three ? 1720 : 1721) +
                              QString::number(entry.eventNo) + QLatin1Char('\r') +
                              texts::LangText(1522));
                return ScheduleError;
            }
            const std::array<quint8, 2> who = userWho(static_cast<int>(user), family);
            who1 = who[0];
            who2 = who[1];
        } else if (info.who == WhoKind::Group) {
            const qint64 group = entry.id.value_or(0);
            if (!entry.id || group < 1 || group > 4) {
                if (!options.deviceBatch)
                    sink.tell(texts::LangText(1722) + QString::number(entry.eventNo) +
                              QLatin1Char('\r') + texts::LangText(1522));
                return ScheduleError;
            }
            // A group is marked by 0xFF in the first byte, with its mask in the second.
            who1 = 0xFF;
            who2 = groupMask(static_cast<int>(group));
        }

        // This comes after the who check, so an entry without a zone still fails the compile if
        // its user or group is bad.
        if (!entry.tzone)
            continue;
        const auto found =
            std::find(zoneIds.begin(), zoneIds.end(), static_cast<int>(*entry.tzone));
        if (found == zoneIds.end()) {
            // Zone 0 stands for the empty slot after the listed zones: it makes no records.
            if (*entry.tzone == 0 && zoneIds.size() < static_cast<size_t>(MaxZones))
                continue;
            sink.tell(twoLines(1669, QStringLiteral("\r"), 1522));
            return ScheduleError;
        }
        const ZoneHeads& zone = heads[static_cast<size_t>(found - zoneIds.begin())];
        // All openings of an entry come before its closings.
        for (int d = 1; d <= ZoneDaySlots; ++d) {
            if (zone.start[d])
                records.push_back(
                    {makeRecord(*zone.start[d], info.startAction, who1, who2), {ordinal}});
        }
        for (int d = 1; d <= ZoneDaySlots; ++d) {
            if (zone.end[d])
                records.push_back(
                    {makeRecord(*zone.end[d], info.endAction, who1, who2), {ordinal}});
        }
    }

    // Folding has to precede the limit test because it lowers the count: three equal records count
    // as one afterwards.
    if (foldsRecords(family, options.firmwareVersion))
        FoldRecords(records);
    const int limit = MaxScheduleRecords(family);
    if (static_cast<int>(records.size()) > limit) {
        // Entries before the first one that loses a record are kept whole. If the lowest position
        // beyond the limit is 41, the question says 40. This is a position in the table, whereas
        // describeLeftOut names entries by their eventNo.
        const int stopCount = firstLeftOutSource(records, limit) - 1;
        const QString question =
            texts::LangText(1671) + QStringLiteral("\r\n") + texts::LangText(1672) +
            QLatin1Char(' ') + QString::number(stopCount) + QStringLiteral("\r\n\r\n") +
            describeLeftOut(records, limit, entryNumbers, QStringLiteral("schedule entries"));
        if (!ApplyRecordLimit(records, family, question, sink))
            return ScheduleError;
    }
    // Ordering waits until after the cut. Done earlier, it would move the most specific records to
    // the end, and the cut would take those instead of the records of the last entries.
    OrderRecords(records);
    return AssembleScheduleImage(recordBytes(records), family);
}

QByteArray CompileSchedule(const ScheduleSettings& settings, ScheduleMessageSink& sink)
{
    const datastore::State& state = datastore::current();
    platform::Database db;
    try {
        // A failed open is told as a plain message titled with text 1303, while a failed read
        // below goes to the error box with its number.
        db = datastore::openAccountDb();
    } catch (const platform::DbError& e) {
        sink.tell(e.description(), platform::MsgIcon::None, texts::LangText(1303));
        return ScheduleError;
    }
    std::vector<TimeZoneRow> zones;
    std::vector<ScheduleEntryRow> entries;
    try {
        zones = readTimeZoneRows(db, state.CurLockNo);
        entries = readScheduleEntries(db, state.CurLockNo);
    } catch (const platform::DbError& e) {
        sink.errorBox(e.number(), ModuleName, e.description());
        return ScheduleError;
    }
    // Both tables are in memory by now, so the database is not held open while the compile's
    // messages wait for an answer.
    db.close();

    CompileOptions options;
    options.family = state.ModelFamily;
    options.firmwareVersion = settings.firmwareVersion;
    options.deviceBatch = settings.deviceBatch;
    // Read once per compile, so all zones are dated with the same year.
    options.year = platform::clock().currentDateTime().date().year();
    return CompileScheduleRows(zones, entries, options, sink);
}

} // namespace schedules
