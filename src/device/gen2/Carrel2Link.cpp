/*
 * Runs the exchanges with the transfer device over the caller's port, working from blocks stored
 * in the shared packet table. Uploads and downloads take the same path: check the prepared header,
 * wait for the device, switch the speed if this conversation has not done so, then hand over to
 * sendEntries or readPages. The clock and the sign-off build entry 0 themselves and go out as
 * one-entry uploads. LinkReady, CarrelSpeedSet and CommCancel carry the state from one exchange to
 * the next.
 */
#include "device/gen2/Carrel2Link.h"

#include "datastore/State.h"
#include "device/BlockExchange.h"
#include "device/DeviceState.h"
#include "device/TransferSteps.h"
#include "device/gen2/Carrel2Framing.h"
#include "device/gen2/Carrel2Speed.h"
#include "link/LinkWait.h"
#include "texts/ErrorBox.h"

#include <stdexcept>

namespace device::carrel2 {

using namespace locklink::detail;
using namespace device::blocklink;
using locklink::LinkReply;

namespace {

constexpr int BlockLength = locklink::BlockFrameLength;

const Carrel2Timings& timings()
{
    return device::current().carrel2Timings;
}

// The device's NAK unless it was heard already; each hello is answered with the request's header.
bool deviceReady(locklink::LinkHost& host, const QByteArray& header)
{
    HelloAnswer hello;
    hello.header = header;
    hello.pauseMs = timings().helloPauseMs;
    hello.echoMs = timings().helloEchoMs;
    return waitForDevice(host, timings().deviceReadyMs, &hello) != Ready::NoDevice;
}

// Switches the speed on the exchange's own port while the conversation has not done so yet.
void switchSpeedOnce(platform::CommPort& port)
{
    if (device::current().CarrelSpeedSet)
        return;
    // A negative code is taken as 0, just as MakePacketZeroCarrel2 does, so that the switch and
    // the headers work from the same code.
    SetCarrelSpeed(port, std::max(0, baudCode(device::current())), timings().speed);
}

// A port error in an exchange: a lost line is a cancel; any other error is shown.
void portFailure(locklink::LinkHost& host, const std::exception& e, const char* routine)
{
    if (!carrel::quietPortFailure(host.Comm1(), e))
        texts::ShowErrorBox(errorNumber(e), QString::fromLatin1(routine), errorText(e));
    cancelPath(host);
}

bool isBlock(const QByteArray& entry)
{
    return entry.size() == BlockLength;
}

} // namespace

bool Up_loadCarrel2(locklink::LinkHost& host, int first, int last)
{
    try {
        platform::CommPort& port = host.Comm1();
        // The waits count echoed bytes as well, so bytes left from an earlier exchange would throw
        // the counts off.
        port.setInBufferCount(0);
        testCancel();
        status(host, 1446);
        // Entry 0 is needed even when the range starts elsewhere, such as 50 to 62, because each
        // hello is answered with it. On a table without entries value() gives an empty array,
        // which isBlock rejects.
        const QByteArray header = locklink::current().PacketTable.value(0);
        if (!isBlock(header))
            throw std::invalid_argument("no header block prepared");
        if (!deviceReady(host, header)) {
            noDevice(host);
            return false;
        }
        // Belongs between the greeting, which runs at 9600, and the first entry.
        switchSpeedOnce(port);
        status(host, 1346);
        BlockTimings t;
        t.blockLimitMs = timings().blockLimitMs;
        t.answerWaitMs = timings().answerWaitMs;
        if (!sendEntries(host, first, last, t)) {
            cancelPath(host);
            return false;
        }
        return true;
    } catch (const Cancelled&) {
        // A cancel is caught apart from other errors so that it shows no error box here.
        cancelPath(host);
        return false;
    } catch (const std::exception& e) {
        portFailure(host, e, "Up_loadCarrel2");
        return false;
    }
}

LinkReply DownLoadCarrel2(locklink::LinkHost& host, int area)
{
    try {
        if (area < 0 || area > MaxArea)
            throw std::out_of_range("memory area outside 0 to 4");
        testCancel();
        // Area 0 uses entry 0 and area 1 entry 256, so the caller must have stored each area's
        // header there beforehand.
        const QByteArray header =
            locklink::current().PacketTable.value(SecondAreaHeaderSlot * area);
        // Byte 6 of the block is the operation: three framing bytes, then 00, the baud code and
        // the sub-code come before it.
        if (!isBlock(header) || header.at(3 + 3) != OpRead)
            throw std::invalid_argument("no read header prepared");
        // The cast matters where char is signed: page 200 would read as -56 and be refused as an
        // empty range.
        const int first = static_cast<uint8_t>(header.at(7));
        const int last = static_cast<uint8_t>(header.at(8));
        if (first < 1 || last < first)
            throw std::invalid_argument("read header with an empty page range");
        platform::CommPort& port = host.Comm1();
        port.setInBufferCount(0);
        status(host, 1446);
        if (!deviceReady(host, header)) {
            noDevice(host);
            return LinkReply::error();
        }
        // Cleared a second time so that bytes left by the greeting are not taken for the answer to
        // the read.
        port.setInBufferCount(0);
        yield();
        locklink::DelayMs(1);
        switchSpeedOnce(port);
        status(host, 1346);
        PageTimings t;
        t.answerWaitMs = timings().answerWaitMs;
        t.headerLimitMs = timings().headerLimitMs;
        t.pageLimitMs = timings().pageLimitMs;
        t.pageNakMs = timings().pageNakMs;
        return readPages(host, header, t);
    } catch (const Cancelled&) {
        cancelPath(host);
        return LinkReply::error();
    } catch (const std::exception& e) {
        portFailure(host, e, "DownLoadCarrel2");
        return LinkReply::error();
    }
}

bool SignOffCarrel2(locklink::LinkHost& host)
{
    device::current().CarrelSpeedSet = false;
    bool sent = false;
    try {
        QByteArray payload = CarrelSignOffPayload();
        // Keeps the family 3 bit out of the function byte. The previous value is not saved here.
        datastore::current().ModelFamily = datastore::LockFamily::One;
        if (!MakePacketZeroCarrel2(payload, 0))
            throw std::invalid_argument("sign-off header not built");
        try {
            // A failure to open is not reported here. The upload below still runs, and a port
            // error it meets is handled by its own catch and comes back as false.
            if (!host.Comm1().portOpen())
                host.Comm1().setPortOpen(true);
        } catch (const platform::CommError&) {
        }
        status(host, 1445);
        sent = Up_loadCarrel2(host, 0, 0);
    } catch (const std::exception& e) {
        if (!carrel::quietPortFailure(host.Comm1(), e))
            texts::ShowErrorBox(errorNumber(e), QStringLiteral("SignOffCarrel2"), errorText(e));
        locklink::current().LinkReady = 0;
        cancelPath(host);
        return false;
    }
    // The conversation is over: the next one starts at 9600 and switches again.
    locklink::current().LinkReady = 0;
    device::current().CarrelSpeedSet = false;
    // A pending cancel ends with the conversation, so it does not stop the next transfer; sent
    // still tells the caller whether the device took the sign-off.
    if (locklink::current().CommCancel == -1)
        locklink::current().CommCancel = 0;
    else
        status(host, 1445);
    return sent;
}

bool UpdateDateCarrel2(locklink::LinkHost& host, const QDateTime& now)
{
    return writeClockRegisters(host, now, timings().registerPauseMs,
                               [&host](const QByteArray& registerPayload) {
                                   // Copied because MakePacketZeroCarrel2 extends its argument in
                                   // place.
                                   QByteArray payload = registerPayload;
                                   // The register headers never carry the family-3 mark.
                                   datastore::LockFamily& family = datastore::current().ModelFamily;
                                   // MakePacketZeroCarrel2 reads the family from the shared state,
                                   // so the value is swapped just for the build and put back
                                   // before the upload, whether or not the build succeeded.
                                   const datastore::LockFamily savedFamily = family;
                                   family = datastore::LockFamily::One;
                                   const bool built = MakePacketZeroCarrel2(payload, 0);
                                   family = savedFamily;
                                   // Nothing is sent when the build fails, since entry 0 would
                                   // still hold an earlier request.
                                   return built && Up_loadCarrel2(host, 0, 0);
                               });
}

} // namespace device::carrel2
