#pragma once

// Wait helpers shared by the link's routines (internal to src/link).

#include "link/LineWait.h"
#include "link/LinkHost.h"
#include "link/LinkState.h"

namespace locklink::detail {

// Bound of the waits for written bytes to leave, beyond their time on the line at 9600 baud.
inline constexpr int DrainSlackMs = 2000;
// Bound of the waits for the echo of one control byte.
inline constexpr int EchoWaitMs = 1000;

qint64 now();
bool cancelled();
void yield();

// Writes bytes and waits (bounded) until they have left; nothing on a lost line.
void send(platform::CommPort& port, const QByteArray& bytes);
// Waits (bounded) until the output buffer is empty.
void drain(platform::CommPort& port, int byteCount);

// Takes exactly n bytes off the input (fewer when fewer are there).
QByteArray take(platform::CommPort& port, int n);

// Shows text number n in panel 1.
void status(LinkHost& host, int textNo);

} // namespace locklink::detail
