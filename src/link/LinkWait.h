#pragma once

// Wait helpers shared by the link's routines (internal to src/link).

#include "link/LinkHost.h"
#include "link/LinkState.h"

namespace locklink::detail {

// Slice of one pass of a wait: the port blocks this long at most for input, so waits never spin.
inline constexpr int PollSliceMs = 2;
// Bound of the waits for written bytes to leave, beyond their time on the line at 9600 baud.
inline constexpr int DrainSlackMs = 2000;
// Bound of the waits for the echo of one control byte.
inline constexpr int EchoWaitMs = 1000;

qint64 now();
bool cancelled();
void yield();

enum class WaitEnd { Ready, Deadline, Cancelled };

// Waits until the port holds at least count bytes, or the monotonic deadline has passed. A yielding
// wait lets window events run once per pass and ends with Cancelled when CommCancel is -1; a
// non-yielding one does neither. orEqual ends the wait when the clock reaches the deadline.
WaitEnd waitForBytes(platform::CommPort& port, int count, qint64 deadline, bool yields,
                     bool orEqual = false);

// Writes bytes and waits (bounded) until they have left.
void send(platform::CommPort& port, const QByteArray& bytes);
// Waits (bounded) until the output buffer is empty.
void drain(platform::CommPort& port, int byteCount);

// Takes exactly n bytes off the input (fewer when fewer are there).
QByteArray take(platform::CommPort& port, int n);

// Shows text number n in panel 1.
void status(LinkHost& host, int textNo);

} // namespace locklink::detail
