/*
 * Builds header blocks for the transfer device and runs the exchanges that use them. A caller
 * first has CarrelHeader leave a header in entry 0 of the shared packet table, then calls an
 * upload or download, which waits for the device and hands over to the block exchange. CommCancel,
 * LinkReady and the packet table are shared state, so exchanges must not overlap. The clock update
 * and the sign-off prepare their own headers; the sign-off goes through the lock link's sender
 * instead and clears LinkReady at the end.
 */
#include "device/gen1/CarrelLink.h"

#include "device/BlockExchange.h"
#include "device/TransferSteps.h"

#include "datastore/State.h"
#include "device/DeviceState.h"
#include "link/LinkWait.h"
#include "link/PcClock.h"
#include "texts/ErrorBox.h"
#include "texts/TextTable.h"

#include <algorithm>

namespace device {

using namespace locklink::detail;
using namespace device::blocklink;
using locklink::LinkReply;

namespace {

// The device's NAK, unless it was heard already on this connection. With waitOn the wait goes on
// past its length, the style's overdue text shown about once a second, until the NAK comes or the
// user cancels.
bool deviceReady(locklink::LinkHost& host, const CarrelLinkStyle& style, bool waitOn)
{
    // The first pass waits the full deviceReadyMs; with waitOn, later passes wait 1000 ms each,
    // which paces the overdue text.
    int limitMs = style.timings.deviceReadyMs;
    for (;;) {
        switch (waitForDevice(host, limitMs, nullptr)) {
        case Ready::AlreadyReady:
            return true;
        case Ready::Heard:
            status(host, 1346);
            return true;
        case Ready::NoDevice:
            // This break leaves the switch, not the for loop, and so leads to the waitOn test
            // below.
            break;
        }
        if (!waitOn)
            return false;
        host.setStatusText(1, style.noDeviceText);
        limitMs = 1000;
    }
}

// No device within the ready wait: the port released, the host told, in the style's words.
void noDeviceFor(locklink::LinkHost& host, const CarrelLinkStyle& style)
{
    noDevice(host);
    host.setStatusText(1, style.noDeviceText);
}

// The failure exit of an exchange; the style says whether it is shown.
void failedFor(locklink::LinkHost& host, const CarrelLinkStyle& style)
{
    // Without the texts, CommCancel is still set to -1, so that a caller testing it sees the
    // exchange as ended.
    if (style.cancelTexts)
        cancelPath(host);
    else
        locklink::current().CommCancel = -1;
}

QByteArray bytes(std::initializer_list<int> values)
{
    QByteArray b;
    for (int v : values)
        b.append(static_cast<char>(v));
    return b;
}

} // namespace

QByteArray CarrelReadPayload(int firstPage, int lastPage)
{
    return bytes({1, firstPage, lastPage});
}

QByteArray CarrelWritePayload(int firstBlock, int lastBlock)
{
    return bytes({2, firstBlock, lastBlock});
}

QByteArray CarrelTimePayload(const QDateTime& now)
{
    const QTime t = now.time();
    // The decimal 57 is hex 39, and the digits go out as BCD: 14:35 gives the hex bytes 03 39 14
    // 35 00 00.
    return bytes({3, 57, locklink::ToBcd(t.hour()), locklink::ToBcd(t.minute()), 0, 0});
}

QByteArray CarrelDatePayload(const QDateTime& now)
{
    const QDate d = now.date();
    return bytes({3, 56, locklink::ToBcd(d.month()), locklink::ToBcd(d.day()),
                  locklink::ToBcdZeroAsB(d.year() % 100), 0});
}

QByteArray CarrelWeekdayPayload(const QDateTime& now)
{
    // The weekday sits in the high four bits: Wednesday is 4, so the byte is hex 40.
    return bytes({3, 75, locklink::LockWeekday(now.date()) << 4, 0, 0, 0, 0});
}

QByteArray CarrelSignOffPayload()
{
    return bytes({4, 0, 0});
}

QByteArray CarrelHeader(QByteArray payload)
{
    // family refers to the shared ModelFamily itself, so the assignments below change it for
    // MakepacketZero, and savedFamily is needed to put the caller's value back.
    datastore::LockFamily& family = datastore::current().ModelFamily;
    const datastore::LockFamily savedFamily = family;
    const int savedLength = locklink::current().PacketLength;
    family = datastore::LockFamily::One;
    locklink::current().PacketLength = locklink::BlockDataLength;
    locklink::current().PacketTable[0].clear();
    locklink::MakepacketZero(payload);
    family = savedFamily;
    locklink::current().PacketLength = savedLength;
    return locklink::current().PacketTable[0];
}

CarrelLinkStyle deviceLinkStyle()
{
    CarrelLinkStyle s;
    s.timings = current().carrelTimings;
    s.waitingText = texts::LangText(1446);
    s.noDeviceText = texts::LangText(1398);
    s.blockPrefix = texts::LangText(1427) + QLatin1Char(' ');
    s.signOffText = texts::LangText(1435);
    s.signOffDoneText = texts::LangText(1445);
    return s;
}

bool Up_loadCarrel(locklink::LinkHost& host, int startPack, int endPack)
{
    return Up_loadCarrel(host, startPack, endPack, deviceLinkStyle());
}

bool Up_loadCarrel(locklink::LinkHost& host, int startPack, int endPack,
                   const CarrelLinkStyle& style)
{
    const CarrelTimings& timings = style.timings;
    platform::CommPort& port = host.Comm1();
    // Clearing the input comes before the error trap: a closed port there is the caller's to
    // report.
    port.setInBufferCount(0);
    try {
        testCancel();
        host.setStatusText(1, style.waitingText);
        if (!deviceReady(host, style, style.uploadWaitsOn)) {
            noDeviceFor(host, style);
            return false;
        }
        status(host, 1346);
        blocklink::BlockTimings t;
        t.blockLimitMs = timings.blockLimitMs;
        t.answerWaitMs = timings.answerWaitMs;
        t.retryPauseMs = timings.retryPauseMs;
        if (!blocklink::sendEntries(host, startPack, endPack, t, style.blockPrefix)) {
            // A false from sendEntries and a Cancelled exception both leave through failedFor, so
            // the style decides in both cases whether texts are shown.
            failedFor(host, style);
            return false;
        }
        return true;
    } catch (const Cancelled&) {
        failedFor(host, style);
        return false;
    } catch (const std::exception& e) {
        // A lost line or a link already given up gets no box here, since quietPortFailure has
        // marked the transfer as cancelled.
        if (!carrel::quietPortFailure(host.Comm1(), e))
            texts::ShowErrorBox(errorNumber(e), QStringLiteral("Up_loadCarrel"), errorText(e));
        return false;
    }
}

LinkReply DownLoadCarrel(locklink::LinkHost& host)
{
    return DownLoadCarrel(host, deviceLinkStyle());
}

LinkReply DownLoadCarrel(locklink::LinkHost& host, const CarrelLinkStyle& style)
{
    const CarrelTimings& timings = style.timings;
    try {
        testCancel();
        const QByteArray header = locklink::current().PacketTable[0];
        // Checked before the wait, so a missing header does not come to light after the device has
        // answered. The exception is caught below and comes back as an Error reply.
        if (header.size() != locklink::BlockFrameLength)
            throw std::invalid_argument("no read header prepared");
        host.setStatusText(1, style.waitingText);
        // waitOn is false whatever style.uploadWaitsOn says: a download gives up after
        // deviceReadyMs.
        if (!deviceReady(host, style, false)) {
            noDeviceFor(host, style);
            return LinkReply::error();
        }
        blocklink::PageTimings t;
        t.answerWaitMs = timings.answerWaitMs;
        t.headerLimitMs = timings.headerLimitMs;
        t.pageLimitMs = timings.pageLimitMs;
        t.pageNakMs = timings.pageNakMs;
        return blocklink::readPages(host, header, t, style.blockPrefix);
    } catch (const Cancelled&) {
        // A cancel shows the exchange's texts, whoever runs it.
        cancelPath(host);
        return LinkReply::error();
    } catch (const std::exception& e) {
        if (!carrel::quietPortFailure(host.Comm1(), e))
            texts::ShowErrorBox(errorNumber(e), QStringLiteral("DownLoadCarrel"), errorText(e));
        cancelPath(host);
        return LinkReply::error();
    }
}

bool UpdateDateCarrel(locklink::LinkHost& host, const QDateTime& now)
{
    return writeClockRegisters(host, now, current().carrelTimings.retryPauseMs,
                               [&host](const QByteArray& p) {
                                   // Each payload replaces entry 0, so its header has to be built
                                   // right before the upload that sends entry 0.
                                   CarrelHeader(p);
                                   return Up_loadCarrel(host, 0, 0);
                               });
}

bool SignOffCarrel(locklink::LinkHost& host)
{
    return SignOffCarrel(host, deviceLinkStyle());
}

bool SignOffCarrel(locklink::LinkHost& host, const CarrelLinkStyle& style)
{
    bool sent = false;
    try {
        CarrelHeader(CarrelSignOffPayload());
        if (!style.signOffKeepsFamily)
            datastore::current().ModelFamily = datastore::LockFamily::One;
        locklink::current().HeaderOnly = -1;
        // A failed open is swallowed and the send is tried all the same.
        try {
            if (!host.Comm1().portOpen())
                host.Comm1().setPortOpen(true);
        } catch (const platform::CommError&) {
        }
        host.setStatusText(1, style.signOffText);
        sent = locklink::SendDataRev10(host, 0, style.sender);
    } catch (const std::exception& e) {
        if (!carrel::quietPortFailure(host.Comm1(), e))
            texts::ShowErrorBox(errorNumber(e), QStringLiteral("SignOffCarrel"), errorText(e));
        // This path and the normal one below both clear HeaderOnly and LinkReady, so a later
        // transfer does not run as header-only and waits for the device's NAK again.
        locklink::current().HeaderOnly = 0;
        locklink::current().LinkReady = 0;
        cancelPath(host);
        return false;
    }
    locklink::current().HeaderOnly = 0;
    locklink::current().LinkReady = 0;
    // The pending cancel is used up here: it turns the result to false even when sent is true, and
    // clearing it keeps it from ending the next exchange.
    if (locklink::current().CommCancel == -1) {
        locklink::current().CommCancel = 0;
        return false;
    }
    host.setStatusText(1, style.signOffDoneText);
    return sent;
}

} // namespace device
