#pragma once

#include "schedules/ScheduleCompiler.h"

namespace schedules {

// Compiles schedule view rows (Scheduleb n in SchedID order) into the family's ScheduleImage: one
// record per row with an event, in row order, merged on families 1 and 2 with firmware above 23;
// 1500 bytes for family 1, 5000 for families 2 and 3. A row that cannot be encoded (an unknown
// event, a user or group the lock cannot hold, a day, weekday or time that is not one) refuses the
// whole compile with ScheduleError, telling the user which row unless options.deviceBatch.
QByteArray MakeScheduleViewRows(const std::vector<ScheduleViewTableRow>& rows,
                                const CompileOptions& options, ScheduleMessageSink& sink);

// The same over the current lock's Scheduleb table in the open account (datastore::current()). A
// refused row is told with the lock's name and door (unless settings.namesLock is off) and with
// what the user can do: correct the row, or rebuild the view from the time zones when the view is
// read-only.
QByteArray MakeScheduleView(const ScheduleSettings& settings = {},
                            ScheduleMessageSink& sink = promptSink());

} // namespace schedules
