/*
 * Moves an open port and the device behind it from 9600 baud to the chosen speed by repeating one
 * exchange until it succeeds or a limit ends it. Each try sends the speed block, switches the
 * port, reads the answer at the new speed and, once confirmed, sends an ACK. Only a NoAck answer
 * puts the port back to 9600 before the next try.
 */
#include "device/gen2/Carrel2Speed.h"

#include "device/DeviceState.h"
#include "device/gen2/Carrel2Framing.h"
#include "link/Framing.h"
#include "link/LinkState.h"
#include "platform/Clock.h"
#include "platform/CommPort.h"

namespace device::carrel2 {

namespace {

const QString kStartSettings = QStringLiteral("9600,N,8,1");

// Waits until at least count bytes are waiting or limitMs has passed.
void waitForBytes(platform::CommPort& port, int count, int limitMs)
{
    auto& clock = platform::clock();
    const qint64 end = clock.nowMs() + limitMs;
    // The limit covers the whole wait: each pass waits only for the time left, so bytes arriving
    // in pieces do not extend it.
    while (port.inBufferCount() < count) {
        const qint64 left = end - clock.nowMs();
        if (left <= 0)
            return;
        port.waitForInput(static_cast<int>(left));
    }
}

void drainOutput(platform::CommPort& port, int limitMs)
{
    auto& clock = platform::clock();
    const qint64 end = clock.nowMs() + limitMs;
    while (port.outBufferCount() > 0 && clock.nowMs() < end)
        port.waitForOutput(static_cast<int>(end - clock.nowMs()));
}

} // namespace

bool SetCarrelSpeed(platform::CommPort& port, int baudCode, const SpeedTimings& timings)
{
    if (locklink::current().CommCancel == -1)
        return false;
    const QByteArray block = speedBlock(baudCode);
    const QString newSettings = speedSettings(baudCode);
    auto& clock = platform::clock();
    const qint64 start = clock.nowMs();
    int failedTries = 0;
    while (clock.nowMs() - start < timings.overallMs) {
        // Bytes left from an earlier try would otherwise be read as part of this answer.
        port.setInBufferCount(0);
        port.output(block);
        drainOutput(port, timings.replyMs);
        platform::DelayMs(timings.switchPauseMs);
        if (!newSettings.isEmpty())
            port.setSettings(newSettings);
        platform::DelayMs(timings.settleMs);
        waitForBytes(port, SpeedReplyLength, timings.replyMs);
        port.setInputLen(0);
        const QByteArray reply = port.input();
        switch (readSpeedReply(reply)) {
        case SpeedReply::Nothing:
        case SpeedReply::NoConfirm:
            continue; // not counted; the port stays as it is
        case SpeedReply::NoAck:
            port.setSettings(kStartSettings);
            // Refusals add up over the whole switch; a try without an answer in between does not
            // reset the count.
            if (++failedTries >= SpeedMaxFailedTries)
                return false;
            platform::DelayMs(timings.settleMs);
            continue;
        case SpeedReply::Confirmed:
            break;
        }
        port.setInBufferCount(0);
        platform::DelayMs(timings.ackPauseMs);
        port.output(QByteArray(1, locklink::ACK));
        drainOutput(port, timings.echoMs);
        waitForBytes(port, 1, timings.echoMs);
        // The echo is thrown away so that the next reader of the port does not take it for an
        // answer.
        port.setInBufferCount(0);
        device::current().CarrelSpeedSet = true;
        return true;
    }
    return false;
}

} // namespace device::carrel2
