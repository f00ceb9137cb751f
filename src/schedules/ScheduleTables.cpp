/*
 * Copies a lock's schedule tables into row structs and writes view rows back. The three readers
 * each walk a recordset once and convert its columns through the helpers at the top, which keep
 * Null apart from empty text. readScheduleView and writeScheduleView both go by SchedID, so row i
 * written is row i read back.
 */
#include "schedules/ScheduleTables.h"

#include "accounts/LockTables.h"

namespace schedules {
namespace {

std::optional<QString> optionalText(const platform::Recordset& rs, const QString& field)
{
    const QVariant v = rs.value(field);
    if (!v.isValid() || v.isNull())
        return std::nullopt;
    return v.toString();
}

// A whole-number column; Null is nothing. Text that is no number reads as nothing for the byte
// columns of a time zone and is a type mismatch elsewhere.
std::optional<qint64> optionalNumber(const platform::Recordset& rs, const QString& field,
                                     bool strict)
{
    const QVariant v = rs.value(field);
    if (!v.isValid() || v.isNull())
        return std::nullopt;
    bool ok = false;
    const qint64 n = v.toString().trimmed().toLongLong(&ok);
    if (ok)
        return n;
    // Whole numbers in another notation count too: "8.0" gives 8 and "1e2" gives 100, while "7.5"
    // fails the comparison. The integer parse comes first because a double loses exactness above
    // 2^53.
    const double d = v.toString().trimmed().toDouble(&ok);
    if (ok && d == static_cast<double>(static_cast<qint64>(d)))
        return static_cast<qint64>(d);
    if (strict)
        throw platform::DbError(
            13, QStringLiteral("Type mismatch in column %1: \"%2\".").arg(field, v.toString()));
    return std::nullopt;
}

std::optional<int> optionalInt(const platform::Recordset& rs, const QString& field)
{
    const std::optional<qint64> n = optionalNumber(rs, field, false);
    if (!n)
        return std::nullopt;
    // Clamping before the narrowing keeps a huge value from wrapping into a plausible month or
    // day: 4294967297 becomes 1000, not 1.
    return static_cast<int>(std::clamp<qint64>(*n, -1, 1000));
}

// A null QString is stored as Null, an empty one as empty text.
QVariant cell(const QString& text, int size)
{
    if (text.isNull())
        return QVariant();
    return text.left(size);
}

} // namespace

std::vector<TimeZoneRow> readTimeZoneRows(platform::Database& db, int lockNo)
{
    platform::Recordset rs = db.table(accounts::timeZoneTableName(lockNo));
    std::vector<TimeZoneRow> rows;
    rows.reserve(static_cast<size_t>(rs.recordCount()));
    for (; !rs.isEOF(); rs.moveNext()) {
        TimeZoneRow row;
        // A Null ZoneID becomes zone 0. Text that is no whole number throws, and the rows read so
        // far are lost with it.
        row.zoneId =
            static_cast<int>(optionalNumber(rs, QStringLiteral("ZoneID"), true).value_or(0));
        row.status = rs.flag(QStringLiteral("Status"));
        row.day.day = optionalText(rs, QStringLiteral("Day"));
        row.day.start = optionalText(rs, QStringLiteral("Start"));
        row.day.end = optionalText(rs, QStringLiteral("End"));
        row.day.month = optionalInt(rs, QStringLiteral("Month"));
        row.day.dayOfMonth = optionalInt(rs, QStringLiteral("DayofMonth"));
        rows.push_back(std::move(row));
    }
    return rows;
}

std::vector<ScheduleEntryRow> readScheduleEntries(platform::Database& db, int lockNo)
{
    platform::Recordset rs = db.table(accounts::scheduleTableName(lockNo));
    std::vector<ScheduleEntryRow> rows;
    rows.reserve(static_cast<size_t>(rs.recordCount()));
    for (; !rs.isEOF(); rs.moveNext()) {
        ScheduleEntryRow row;
        row.eventNo =
            static_cast<int>(optionalNumber(rs, QStringLiteral("EventNo"), false).value_or(0));
        row.event = optionalText(rs, QStringLiteral("Event"));
        // Unlike EventNo, which falls back to 0, these two throw on text that is no whole number.
        row.id = optionalNumber(rs, QStringLiteral("ID"), true);
        row.tzone = optionalNumber(rs, QStringLiteral("Tzone"), true);
        rows.push_back(std::move(row));
    }
    return rows;
}

std::vector<ScheduleViewTableRow> readScheduleView(platform::Database& db, int lockNo)
{
    platform::Recordset rs =
        db.table(accounts::scheduleViewTableName(lockNo), QStringLiteral("SchedID"));
    std::vector<ScheduleViewTableRow> rows;
    rows.reserve(static_cast<size_t>(rs.recordCount()));
    // Null becomes a null QString, not an empty one, which cell turns back into Null if the row is
    // written again.
    const auto text = [&rs](const char* field) {
        const QVariant v = rs.value(QLatin1String(field));
        return v.isNull() ? QString() : v.toString();
    };
    for (; !rs.isEOF(); rs.moveNext()) {
        ScheduleViewTableRow row;
        row.schedNo =
            static_cast<int>(optionalNumber(rs, QStringLiteral("SchedNo"), false).value_or(0));
        // Filled by position, so this order must follow the fields of SchedViewRow.
        row.cells = {text("DayofMonth"), text("Month"), text("DayofWeek"),
                     text("Time"),       text("Event"), text("UserorGroup")};
        rows.push_back(std::move(row));
    }
    return rows;
}

int writeScheduleView(platform::Database& db, int lockNo, const QVector<SchedViewRow>& rows)
{
    const QString table = accounts::scheduleViewTableName(lockNo);
    platform::Transaction tx(db);
    platform::Recordset rs = db.table(table, QStringLiteral("SchedID"));
    int i = 0;
    // The table sets the length: no row is added, and SchedNo is left alone.
    for (; !rs.isEOF(); rs.moveNext(), ++i) {
        const SchedViewRow empty{};
        const SchedViewRow& r = i < rows.size() ? rows[i] : empty;
        rs.edit();
        rs.setValue(QStringLiteral("DayofMonth"), cell(r.dayOfMonth, 3));
        rs.setValue(QStringLiteral("Month"), cell(r.month, 9));
        rs.setValue(QStringLiteral("DayofWeek"), cell(r.dayOfWeek, 8));
        rs.setValue(QStringLiteral("Time"), cell(r.time, 20));
        rs.setValue(QStringLiteral("Event"), cell(r.event, 40));
        rs.setValue(QStringLiteral("UserorGroup"), cell(r.userOrGroup, 6));
        rs.update();
    }
    tx.commit();
    // i is now the table's row count: 120 rows for a table of 100 give 20, and 80 rows give 0. The
    // rows that did fit are already committed.
    return std::max(0, static_cast<int>(rows.size()) - i);
}

} // namespace schedules
