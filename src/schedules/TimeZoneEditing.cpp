/*
 * Applies the editing rules of a lock's time zones, partly as functions on cell values and partly
 * as SQL on the zone table. A zone is the set of day rows sharing a ZoneID, each with a day name,
 * its DayNo, Start, End and Status. A row without a Start or End text is not to be switched on, so
 * the Status step, the presets and the commit of a typed time all look at those two cells. The
 * presets also rely on the DayNo order, which RenumberDayNo restores from the day names.
 */
#include "schedules/TimeZoneEditing.h"

#include "accounts/LockTables.h"
#include "schedules/ScheduleRecord.h"

#include <QLocale>

#include <array>

namespace schedules {

using platform::Database;

namespace {

// The position plus 1 is stored as DayNo. "All" has to stay last, because applyDayPreset takes a
// zone's last row for it.
const std::array<const char*, 8> kDays = {"Sun",   "Mon", "Tues", "Wed",
                                          "Thurs", "Fri", "Sat",  "All"};

QString tableOf(int lockNo)
{
    return Database::quoteIdentifier(accounts::timeZoneTableName(lockNo));
}

// A Null cell and an empty text both count as no time.
bool isText(const QVariant& v)
{
    return v.isValid() && !v.isNull() && !v.toString().isEmpty();
}

// The zone's rows in DayNo order: rowid, Day, Start, End.
struct ZoneDay {
    qint64 rowId;
    QString day;
    QVariant start;
    QVariant end;
};

QVector<ZoneDay> zoneDays(Database& db, int lockNo, int zone)
{
    // END is an SQL keyword, hence the brackets. The rowid settles the order of rows with equal
    // DayNo, and all rows are read before the caller starts to update the table.
    platform::Recordset rs = db.query(
        QStringLiteral(
            "SELECT rowid, Day, Start, [End] FROM %1 WHERE ZoneID = ? ORDER BY DayNo, rowid")
            .arg(tableOf(lockNo)),
        {zone});
    QVector<ZoneDay> days;
    for (; !rs.isEOF(); rs.moveNext())
        days.append(
            {rs.value(0).toLongLong(), rs.text(QStringLiteral("Day")), rs.value(2), rs.value(3)});
    return days;
}

} // namespace

int dayNumber(const QString& day)
{
    for (size_t i = 0; i < kDays.size(); ++i)
        if (day == QLatin1String(kDays[i]))
            return static_cast<int>(i) + 1;
    return 0;
}

int RenumberDayNo(Database& db, int lockNo)
{
    platform::Transaction tx(db);
    int changed = 0;
    // In SQL, NULL <> 3 is not true, so rows without a DayNo need their own test. Rows already
    // numbered right are not rewritten and do not count in the result.
    for (size_t i = 0; i < kDays.size(); ++i)
        changed += db.execute(
            QStringLiteral("UPDATE %1 SET DayNo = ? WHERE Day = ? COLLATE BINARY AND "
                           "(DayNo IS NULL OR DayNo <> ?)")
                .arg(tableOf(lockNo)),
            {static_cast<int>(i) + 1, QString::fromLatin1(kDays[i]), static_cast<int>(i) + 1});
    tx.commit();
    return changed;
}

QVector<int> zoneIds(Database& db, int lockNo)
{
    // A zone is found by its "Sun" row, so one without that row is not listed, and deleteTimeZone
    // does not count it either.
    platform::Recordset rs = db.query(
        QStringLiteral("SELECT ZoneID FROM %1 WHERE Day = 'Sun' COLLATE BINARY ORDER BY ZoneID")
            .arg(tableOf(lockNo)));
    QVector<int> ids;
    for (; !rs.isEOF(); rs.moveNext())
        if (!rs.isNull(QStringLiteral("ZoneID")))
            ids.append(static_cast<int>(rs.number(QStringLiteral("ZoneID"))));
    return ids;
}

std::optional<int> stepMonth(std::optional<int> month, CellKey key)
{
    // An empty cell and a number such as 0, 13 or 14 are treated alike: the key then picks a
    // starting value instead of a neighbour.
    const bool listed = month && ((*month >= 1 && *month <= 12) || *month == 15);
    switch (key) {
    case CellKey::Click:
    case CellKey::Plus:
        if (!listed)
            return key == CellKey::Click ? 1 : 15;
        // Plus runs 11, 12, 15, 1; minus takes the same way back, 1, 15, 12.
        return *month == 12 ? 15 : *month == 15 ? 1 : *month + 1;
    case CellKey::Minus:
        if (!listed)
            return 15;
        return *month == 15 ? 12 : *month == 1 ? 15 : *month - 1;
    case CellKey::Space:
        return std::nullopt;
    }
    return std::nullopt;
}

std::optional<int> stepDayOfMonth(std::optional<int> day, CellKey key)
{
    const bool listed = day && *day >= 0 && *day <= 31;
    switch (key) {
    case CellKey::Click:
    case CellKey::Plus:
        // Without a listed day a click starts at 15, plus at 0 and minus at 31. From there the
        // cycle is closed: 31 is followed by 0.
        if (!listed)
            return key == CellKey::Click ? 15 : 0;
        return *day == 31 ? 0 : *day + 1;
    case CellKey::Minus:
        if (!listed)
            return 31;
        return *day == 0 ? 31 : *day - 1;
    case CellKey::Space:
        return std::nullopt;
    }
    return std::nullopt;
}

std::optional<bool> stepStatus(bool status, bool timed, CellKey key)
{
    // The result false is a value to store, while nothing leaves the cell alone. Switching off
    // works on every row, switching on needs a time.
    switch (key) {
    case CellKey::Click:
        return timed ? !status : false;
    case CellKey::Plus:
        return timed ? std::optional<bool>(true) : std::nullopt;
    case CellKey::Minus:
        return false;
    case CellKey::Space:
        // Space toggles. A row that is on goes off even without a time; one that is off and has no
        // time is left alone.
        if (status)
            return false;
        return timed ? std::optional<bool>(true) : std::nullopt;
    }
    return std::nullopt;
}

bool hasTime(const QVariant& start, const QVariant& end)
{
    return isText(start) || isText(end);
}

bool zoneGridAccepts(QChar ch)
{
    const char16_t c = ch.unicode();
    return (c >= u'0' && c <= u'9') || c == u'A' || c == u'a' || c == u'P' || c == u'p';
}

QString completeTypedTime(const QString& text, bool backspace)
{
    QString t = text;
    // Without the backspace test, deleting "08:" back to "08" would bring the colon straight back.
    if (t.size() == 2 && !backspace)
        t += QLatin1Char(':');
    // Position 3 is where the minutes begin. The hour and colon are kept, and whatever follows the
    // letter is dropped.
    if (t.size() >= 4 && QStringLiteral("AaPp").contains(t.at(3)))
        t = t.left(3) + QStringLiteral("00 ") + t.at(3);
    return t;
}

QString zoneTimeText(const QVariant& value)
{
    if (!isText(value))
        return QString();
    // Reading and formatting again brings different spellings of one time to the same text, which
    // commitZoneTime needs for its comparison.
    const std::optional<TimeOfDay> t = parseTimeOfDay(value.toString());
    return t ? formatTimeOfDay(t->hour, t->minute) : QString();
}

ZoneTimeCommit commitZoneTime(int column, const QVariant& typed, const QVariant& start,
                              const QVariant& end)
{
    ZoneTimeCommit c;
    c.value = typed;
    // Only a text that is no time is replaced; a Null or empty entry is kept as it came.
    if (isText(typed) && !parseTimeOfDay(typed.toString()))
        c.value = QString();
    // The row as it would look after the change: the new value in its own column, the stored one
    // in the other.
    const QVariant newStart = column == 1 ? c.value : start;
    const QVariant newEnd = column == 2 ? c.value : end;
    const QString s = zoneTimeText(newStart);
    // Two blank times are no clash, so an empty text is ruled out before comparing.
    if (!s.isEmpty() && s == zoneTimeText(newEnd)) {
        c.refused = true;
        return c;
    }
    c.clearStatus = !isText(newStart) && !isText(newEnd);
    return c;
}

DeleteZoneOutcome deleteTimeZone(Database& db, int lockNo, int zone)
{
    // Tested first, so a lock with a single zone answers OnlyZone even when an entry names that
    // zone.
    if (zoneIds(db, lockNo).size() == 1)
        return DeleteZoneOutcome::OnlyZone;
    const QVariant used =
        db.scalar(QStringLiteral("SELECT 1 FROM %1 WHERE Tzone = ? LIMIT 1")
                      .arg(Database::quoteIdentifier(accounts::scheduleTableName(lockNo))),
                  {zone});
    if (used.isValid() && !used.isNull())
        return DeleteZoneOutcome::ZoneInUse;
    db.execute(QStringLiteral("DELETE FROM %1 WHERE ZoneID = ?").arg(tableOf(lockNo)), {zone});
    return DeleteZoneOutcome::Deleted;
}

void applyDayPreset(Database& db, int lockNo, int zone, DayPreset preset)
{
    const QVector<ZoneDay> days = zoneDays(db, lockNo, zone);
    // The "All" row is fetched with days.last() below, which needs at least one row.
    if (days.isEmpty())
        return;
    auto named = [](const QString& day, std::initializer_list<const char*> names) {
        for (const char* n : names)
            if (day == QLatin1String(n))
                return true;
        return false;
    };
    platform::Transaction tx(db);
    const QString sql =
        QStringLiteral("UPDATE %1 SET Status = ? WHERE rowid = ?").arg(tableOf(lockNo));
    // Rows outside the preset keep their Status: after SatSun, MonFri leaves Saturday and Sunday
    // on.
    for (const ZoneDay& d : days) {
        const bool timed = hasTime(d.start, d.end);
        bool on = false;
        switch (preset) {
        case DayPreset::AllWeek:
            on = timed;
            break;
        case DayPreset::SatSun:
            on = timed && named(d.day, {"Sat", "Sun"});
            break;
        case DayPreset::MonFri:
            on = timed && named(d.day, {"Mon", "Tues", "Wed", "Thurs", "Fri"});
            break;
        case DayPreset::MonWedFri:
            on = timed && named(d.day, {"Mon", "Wed", "Fri"});
            break;
        case DayPreset::TueThu:
            on = timed && named(d.day, {"Tues", "Thurs"});
            break;
        case DayPreset::DisableAll:
            db.execute(sql, {false, d.rowId});
            continue;
        }
        if (on)
            db.execute(sql, {true, d.rowId});
    }
    // The loop has just switched a timed "All" row on with the others, so this has to come after
    // it.
    if (preset == DayPreset::AllWeek)
        db.execute(sql, {false, days.last().rowId});
    tx.commit();
}

bool setAllZoneTimes(Database& db, int lockNo, int zone, ZoneTime which, const QVariant& value)
{
    const QVector<ZoneDay> days = zoneDays(db, lockNo, zone);
    const bool valueNull = !value.isValid() || value.isNull();
    // Every row is compared before anything is written, so a clash on the last day leaves the
    // earlier days unchanged too. The texts are compared as they stand, without being read as
    // times.
    for (const ZoneDay& d : days) {
        const QVariant& other = which == ZoneTime::Start ? d.end : d.start;
        if (!valueNull && other.isValid() && !other.isNull() &&
            other.toString() == value.toString())
            return false;
    }
    const QString column =
        which == ZoneTime::Start ? QStringLiteral("Start") : QStringLiteral("[End]");
    // One arg() call fills both places, so a percent sign in the table name is not taken for a
    // place marker. Status is not touched here.
    db.execute(QStringLiteral("UPDATE %1 SET %2 = ? WHERE ZoneID = ?").arg(tableOf(lockNo), column),
               {valueNull ? QVariant() : value, zone});
    return true;
}

QString zoneCaption(const QString& zoneWord, const QString& zone, const std::optional<QTime>& time)
{
    QString caption = zoneWord + QLatin1Char(' ') + zone;
    // With AP in the format hh runs from 01 to 12: "Zone", "3" and 14:05:09 give "Zone 3  02:05:09
    // PM" in an English locale.
    if (time)
        caption += QStringLiteral("  ") + QLocale().toString(*time, QStringLiteral("hh:mm:ss AP"));
    return caption;
}

} // namespace schedules
