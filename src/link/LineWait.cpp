/*
 * Puts the caller to sleep until its condition holds, a deadline comes or the exchange is
 * cancelled, and tells which of these ended the wait. The byte wait is a thin layer over
 * waitOnLine, while the plain pause uses the event wait directly. Cancel and line loss meet in
 * CommCancel: noteLineLost sets it, so later waits that look at the flag end too.
 */
#include "link/LineWait.h"

#include "link/LinkState.h"
#include "platform/Clock.h"
#include "platform/EventWait.h"

#include <algorithm>
#include <limits>

namespace locklink {

namespace {

bool cancelled()
{
    return current().CommCancel == -1;
}

// With a deadline of 1000, a clock reading of 1000 has passed only when orEqual is set; otherwise
// 1001 is needed.
bool passed(qint64 deadline, bool orEqual)
{
    const qint64 t = platform::clock().nowMs();
    return t > deadline || (orEqual && t >= deadline);
}

} // namespace

bool noteLineLost(platform::CommPort& port)
{
    if (!port.lineLost())
        return false;
    State& st = current();
    st.LineLost = -1;
    st.CommCancel = -1;
    return true;
}

WaitEnd waitOnLine(platform::CommPort& port, qint64 deadline, const std::function<bool()>& ready,
                   bool yields, bool orEqual)
{
    if (!yields) {
        // Sleeps in the system until input arrives or the time is up; no window event runs.
        for (;;) {
            // Tested before line loss and deadline, so bytes that arrive at the last moment still
            // count as Ready.
            if (ready())
                return WaitEnd::Ready;
            if (noteLineLost(port))
                return WaitEnd::Cancelled;
            if (passed(deadline, orEqual))
                return WaitEnd::Deadline;
            // Without orEqual the clock must go beyond the deadline, so one extra millisecond is
            // slept; otherwise the loop would spin with a zero wait at the deadline itself. The
            // clamp keeps the value valid for int, and a longer wait simply goes round again.
            const qint64 left =
                std::clamp<qint64>(platform::clock().realMsUntil(deadline) + (orEqual ? 0 : 1), 0,
                                   std::numeric_limits<int>::max());
            if (port.portOpen())
                port.waitForInput(static_cast<int>(left));
            else
                platform::clock().sleepMs(static_cast<int>(left));
        }
    }
    platform::EventWait wait([&] { return ready() || cancelled() || port.lineLost(); });
    port.onActivity(wait.context(), [&wait] { wait.wake(); });
    wait.until(deadline, orEqual);
    // The event wait does not say why it ended, so the conditions are asked again, with ready()
    // winning over a simultaneous cancel.
    if (ready())
        return WaitEnd::Ready;
    if (noteLineLost(port) || cancelled())
        return WaitEnd::Cancelled;
    return WaitEnd::Deadline;
}

WaitEnd waitForBytes(platform::CommPort& port, int count, qint64 deadline, bool yields,
                     bool orEqual)
{
    return waitOnLine(
        port, deadline, [&port, count] { return port.inBufferCount() >= count; }, yields, orEqual);
}

// port may be null, in which case only the time and a cancel can end the pause.
bool pauseYielding(platform::CommPort* port, int ms)
{
    const auto stop = [port] { return cancelled() || (port && port->lineLost()); };
    platform::EventWait wait(stop);
    if (port)
        port->onActivity(wait.context(), [&wait] { wait.wake(); });
    wait.until(platform::clock().nowMs() + ms, true);
    if (port && noteLineLost(*port))
        return false;
    return !cancelled();
}

} // namespace locklink
