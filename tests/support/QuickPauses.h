#pragma once

#include "device/DeviceState.h"
#include "link/LinkState.h"

namespace testsupport {

// The designed pauses of the lock and device links (port settles, speed-switch settles, the pauses
// between two pages and before each block, before a clock write and a sign-off) cut to a few
// milliseconds. The simulated peers need none
// of them, and no outcome depends on them: every wait that matters waits on bytes. Call it after
// locklink::reset() and device::reset().
inline void shortenDesignedPauses()
{
    locklink::Timings& link = locklink::current().timings;
    link.portSettleMs = 5;
    link.identifySettleMs = 5;
    link.pagePauseMs = 1;
    link.blockFramePauseMs = 1;
    link.blockOpeningPauseMs = 1;
    device::CarrelTimings& first = device::current().carrelTimings;
    first.retryPauseMs = 20; // between upload tries and between clock writes
    first.clockPauseMs = 5;
    first.signOffPauseMs = 5;
    device::Carrel2Timings& second = device::current().carrel2Timings;
    second.registerPauseMs = 5;
    second.clockPauseMs = 5;
    // The settle after a speed change stays long enough for the simulated device to see the line
    // quiet at the new speed before anything is sent at it.
    second.speed.settleMs = 50;
}

} // namespace testsupport
