#pragma once

#include "schedules/ScheduleMessages.h"

// Rebuilding the open lock's schedule view from its time zones and schedule entries: the zones and
// entries are compiled as for a send, the image is decoded as a received schedule of the lock's
// family, and the rows replace the view's rows.
namespace schedules {

enum class CompileToViewOutcome {
    Written,
    CompileFailed,  // the compiler has said why
    TooShort,       // the image is shorter than the family's size (text 1695)
    DecodeFailed,   // the decoder has said why
    DatabaseFailed, // the account database could not be opened or written (told with text 1303)
};

// Compiles the current lock's schedule with the link's FirmwareVersion and stores the decoded rows
// into its Scheduleb table, every row (rows after the decoded ones cleared; rows that do not fit
// are named).
CompileToViewOutcome compileToScheduleView(ScheduleMessageSink& sink = promptSink());

} // namespace schedules
