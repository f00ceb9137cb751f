#pragma once

#include "platform/Database.h"
#include "schedules/ScheduleViewRows.h"
#include "schedules/TimeZoneExpansion.h"

#include <QString>

#include <optional>
#include <vector>

// Reading and writing the lock's schedule tables: TimeZone n, Schedule n and Scheduleb n, named
// through accounts/LockTables (which refuses a lock number outside 1 to 96).
namespace schedules {

// A row of TimeZone n, in table order.
struct TimeZoneRow {
    int zoneId = 0;
    bool status = false;
    TimeZoneDayRow day;
};

// A row of Schedule n, in table order. A Null column is nothing.
struct ScheduleEntryRow {
    int eventNo = 0;
    std::optional<QString> event;
    std::optional<qint64> id;
    std::optional<qint64> tzone;
};

// A row of Scheduleb n in SchedID order.
struct ScheduleViewTableRow {
    int schedNo = 0;
    SchedViewRow cells;
};

std::vector<TimeZoneRow> readTimeZoneRows(platform::Database& db, int lockNo);
std::vector<ScheduleEntryRow> readScheduleEntries(platform::Database& db, int lockNo);
std::vector<ScheduleViewTableRow> readScheduleView(platform::Database& db, int lockNo);

// Writes rows into the existing rows of Scheduleb n in SchedID order, one each, in one transaction;
// the table's further rows are cleared (Null). Texts longer than their column are cut to it (Event
// holds 40 characters). Returns how many rows did not fit in the table.
int writeScheduleView(platform::Database& db, int lockNo, const QVector<SchedViewRow>& rows);

} // namespace schedules
