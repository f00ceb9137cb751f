#pragma once

// Waiting on the lock's line without polling. A wait sleeps until bytes arrive, its deadline comes,
// the user cancels (CommCancel -1) or the line is lost; a yielding wait runs a local event loop so
// the window stays responsive, a non-yielding one sleeps in the system and lets no window event
// run. A lost line (the device closed or unplugged) ends every wait at once as a cancel does: it
// sets CommCancel and LineLost, so each routine takes its cancel way out and the window says why.

#include "platform/CommPort.h"

#include <QtGlobal>

#include <functional>

namespace locklink {

enum class WaitEnd { Ready, Deadline, Cancelled };

// Waits until ready() holds, or the monotonic clock has passed deadline (reaches it when orEqual).
// A yielding wait also ends with Cancelled when CommCancel becomes -1. ready() is asked again
// whenever something happened: bytes came, a timer ran out, a window event was handled.
WaitEnd waitOnLine(platform::CommPort& port, qint64 deadline, const std::function<bool()>& ready,
                   bool yields, bool orEqual = false);

// Waits until the port holds at least count bytes (see waitOnLine).
WaitEnd waitForBytes(platform::CommPort& port, int count, qint64 deadline, bool yields,
                     bool orEqual = false);

// Waits ms milliseconds letting window events run; ends early (false) on cancel or a lost line.
bool pauseYielding(platform::CommPort* port, int ms);

// True when the port's line has been lost; then sets LineLost and CommCancel as a wait does.
bool noteLineLost(platform::CommPort& port);

} // namespace locklink
