#pragma once

#include "datastore/LockFamily.h"
#include "schedules/ScheduleMessages.h"
#include "schedules/ScheduleTables.h"

#include <QByteArray>

#include <vector>

namespace schedules {

// What a compile needs to know besides the tables.
struct CompileOptions {
    datastore::LockFamily family = datastore::LockFamily::Three; // the lock's ModelFamily
    int firmwareVersion = 0;  // FirmwareVersion: above 23 folds records on families 1 and 2
    bool deviceBatch = false; // DeviceBatch: a transfer device works through its slots; the
                              // messages about a single bad entry or row are left out
    int year = 2000;          // the PC's year, which dates one-day windows
};

// What the callers of the database entry points pass: the transfer's FirmwareVersion and
// DeviceBatch. The family and year come from the current lock and the clock.
struct ScheduleSettings {
    int firmwareVersion = 27;
    bool deviceBatch = false;
    // The schedule view compiler's message about a row it cannot compile names the lock (a
    // device send names each door's lock itself).
    bool namesLock = true;
};

// Compiles time zone rows (TimeZone n, table order) and schedule entries (Schedule n, table order)
// into the family's ScheduleImage: 1500 bytes for family 1, 5000 for families 2 and 3, or
// ScheduleError after telling the user why.
QByteArray CompileScheduleRows(const std::vector<TimeZoneRow>& timeZones,
                               const std::vector<ScheduleEntryRow>& entries,
                               const CompileOptions& options, ScheduleMessageSink& sink);

// The same over the current lock's tables in the open account (datastore::current()); the year is
// the PC clock's.
QByteArray CompileSchedule(const ScheduleSettings& settings = {},
                           ScheduleMessageSink& sink = promptSink());

} // namespace schedules
