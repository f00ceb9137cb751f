/*
 * Exchanges framed blocks with the device over a serial line on which the PC's own bytes come back
 * as an echo, so answers are read from behind that echo. A caller builds a header into packet
 * table entry 0, frames any data blocks into the entries after it, and then runs an upload or a
 * download; the clock setting and the sign-off use the same entry 0. LinkReady remembers that the
 * device has been heard on this connection. CommCancel, raised by the user or by a failure, stops
 * an exchange at its next test and makes the following ones end at once.
 */
#include "device/CarrelLink.h"

#include "datastore/State.h"
#include "device/DeviceState.h"
#include "link/LinkWait.h"
#include "link/PcClock.h"
#include "texts/ErrorBox.h"
#include "texts/TextTable.h"

#include <algorithm>

namespace device {

using namespace locklink::detail;
using locklink::ACK;
using locklink::LinkReply;
using locklink::NAK;
using locklink::WaitEnd;
using locklink::waitForBytes;

namespace {

constexpr int BlockLength = locklink::BlockFrameLength;
// Echo of the read header, the device's ACK and the first page.
constexpr int HeaderExchangeLength = 2 * BlockLength + 1;
// Echo of the PC's ACK or NAK and one page.
constexpr int PageReplyLength = BlockLength + 1;
// Limits the sends of one block in an upload and the wrong frames received while one page is
// awaited in a download.
constexpr int AttemptLimit = 5;
constexpr int RetryTotalLimit = 100;

locklink::State& link()
{
    return locklink::current();
}

// Thrown by testCancel to get out of nested waits. It does not derive from std::exception, so the
// handlers that show an error box do not catch it, and a cancel ends through cancelPath instead.
class Cancelled {};

void testCancel()
{
    if (cancelled())
        throw Cancelled{};
}

// The way out of a cancel or a block the device did not take.
void cancelPath(locklink::LinkHost& host, const CarrelLinkStyle& style)
{
    // Set before the style is looked at, so that a style without cancel texts also stops the
    // uploads and downloads that follow.
    link().CommCancel = -1;
    if (!style.cancelTexts)
        return;
    host.setStatusText(2, texts::LangText(1428));
    status(host, 1429);
}

void showBlock(locklink::LinkHost& host, const CarrelLinkStyle& style, int n)
{
    host.setStatusText(2, style.blockPrefix + QString::number(n));
}

// Clears the input, writes bytes and waits (bounded) for them to leave; a yielding drain lets
// window events run and looks at CommCancel.
void write(platform::CommPort& port, const QByteArray& bytes, bool yielding)
{
    // Drops leftovers of the previous exchange, so that the next input begins with the echo of
    // these bytes. The callers rely on this when they look for the answer at a fixed index.
    port.setInBufferCount(0);
    port.output(bytes);
    if (!yielding) {
        drain(port, static_cast<int>(bytes.size()));
        return;
    }
    // The line time at 9600 baud with 10 bits a byte, plus slack: 96 bytes count as 100 ms.
    // Running past the limit is no error here; the caller notices it by the missing answer.
    const qint64 limit = now() + DrainSlackMs + bytes.size() * 10 * 1000 / 9600;
    for (;;) {
        const int queued = port.outBufferCount();
        if (queued <= 0 || now() > limit)
            return;
        yield();
        testCancel();
        // Sleeps for the time the queued bytes take on the line (10 bits a byte).
        const qint64 lineMs = qint64(queued) * 10 * 1000 / std::max(port.baudRate(), 1);
        port.waitForOutput(static_cast<int>(std::clamp<qint64>(lineMs, 1, limit - now() + 1)));
    }
}

enum class Ready { Heard, NoDevice };

// The device's NAK, unless it was heard already on this connection. Bytes that are not NAK are
// dropped and do not renew the deadline. With waitOn the wait goes on past its length, showing
// the style's overdue text, until the NAK comes or the user cancels.
Ready waitForDevice(locklink::LinkHost& host, const CarrelLinkStyle& style, bool waitOn)
{
    if (link().LinkReady != 0)
        return Ready::Heard;
    platform::CommPort& port = host.Comm1();
    port.setInBufferCount(0);
    qint64 deadline = now() + style.timings.deviceReadyMs;
    for (;;) {
        const WaitEnd w = waitForBytes(port, 1, deadline, true);
        if (w == WaitEnd::Cancelled)
            throw Cancelled{};
        // An upload leaves this choice to its style, while a download passes false and gives up
        // after deviceReadyMs.
        if (w == WaitEnd::Deadline && !waitOn)
            return Ready::NoDevice;
        if (w == WaitEnd::Deadline) {
            // Overdue: said again about once a second while the wait goes on.
            host.setStatusText(1, style.noDeviceText);
            deadline = now() + 1000;
            continue;
        }
        testCancel();
        const QByteArray in = port.input();
        if (!in.isEmpty() && in.at(0) == NAK) {
            link().LinkReady = -1;
            status(host, 1346);
            return Ready::Heard;
        }
    }
}

// No device within the ready wait: the port is released and the host told; the transfer's own
// restore puts the window back to idle.
void noDevice(locklink::LinkHost& host, const CarrelLinkStyle& style)
{
    host.setStatusText(1, style.noDeviceText);
    // Closing can itself fail, for example on a lost line. The error is swallowed so that the host
    // is still told and the link flags are still set.
    try {
        if (host.Comm1().portOpen())
            host.Comm1().setPortOpen(false);
    } catch (const platform::CommError&) {
    }
    host.transferFailed();
    link().LinkReady = 0;
    yield();
    // From here on the transfer counts as cancelled, so later uploads and downloads return without
    // another ready wait.
    link().CommCancel = -1;
}

QString errorText(const std::exception& e)
{
    const auto* ce = dynamic_cast<const platform::CommError*>(&e);
    return ce ? ce->description() : QString::fromLocal8Bit(e.what());
}

// An exception that is not a CommError carries no number and is shown as 9, for example the one
// thrown for a packet table entry that was not prepared.
int errorNumber(const std::exception& e)
{
    const auto* ce = dynamic_cast<const platform::CommError*>(&e);
    return ce ? ce->number() : 9;
}

// The sum covers only the data bytes from index 3 on and is compared with the frame's last byte,
// so the callers have to check the page number separately. The size test comes first and keeps
// at() inside the frame.
bool intactPage(const QByteArray& frame)
{
    return frame.size() == BlockLength && locklink::Sum8(frame.mid(3, locklink::BlockDataLength)) ==
                                              static_cast<uint8_t>(frame.at(BlockLength - 1));
}

// The cast keeps pages from 128 up positive: byte 0xC8 is page 200, not -56. A frame too short to
// hold a number gives -1.
int pageNumber(const QByteArray& frame)
{
    return frame.size() >= 2 ? static_cast<uint8_t>(frame.at(1)) : -1;
}

} // namespace

namespace {

QByteArray bytes(std::initializer_list<int> values)
{
    QByteArray b;
    for (int v : values)
        b.append(static_cast<char>(v));
    return b;
}

} // namespace

// The first byte is the command: 1 reads, and the payloads below use 2 to write, 3 for the clock
// and 4 to sign off. The page numbers are cut to one byte, so they must lie within 0 to 255.
// DownLoadCarrel reads them back from bytes 7 and 8 of the framed header.
QByteArray CarrelReadPayload(int firstPage, int lastPage)
{
    return bytes({1, firstPage, lastPage});
}

QByteArray CarrelWritePayload(int firstBlock, int lastBlock)
{
    return bytes({2, firstBlock, lastBlock});
}

// 14:35:20 gives 3, 57, 0x14, 0x35, 0, 0; the seconds are not sent.
QByteArray CarrelTimePayload(const QDateTime& now)
{
    const QTime t = now.time();
    return bytes({3, 57, locklink::ToBcd(t.hour()), locklink::ToBcd(t.minute()), 0, 0});
}

// The month goes before the day, and the year is reduced to its last two digits, so 2031 is coded
// as 31.
QByteArray CarrelDatePayload(const QDateTime& now)
{
    const QDate d = now.date();
    return bytes({3, 56, locklink::ToBcd(d.month()), locklink::ToBcd(d.day()),
                  locklink::ToBcdZeroAsB(d.year() % 100), 0});
}

// The weekday number sits in the upper four bits of its byte: 3 becomes 0x30.
QByteArray CarrelWeekdayPayload(const QDateTime& now)
{
    return bytes({3, 75, locklink::LockWeekday(now.date()) << 4, 0, 0, 0, 0});
}

QByteArray CarrelSignOffPayload()
{
    return bytes({4, 0, 0});
}

// Frames a payload into packet table entry 0 and returns a copy of it. MakepacketZero is run with
// family 1 and the block length in the shared state, and both are put back afterwards, so the
// caller's current lock is not affected.
QByteArray CarrelHeader(QByteArray payload)
{
    int& family = datastore::current().ModelFamily;
    const int savedFamily = family;
    const int savedLength = link().PacketLength;
    family = 1;
    link().PacketLength = locklink::BlockDataLength;
    // Emptied first, so that a header that does not get built leaves an entry of the wrong size,
    // which uploads and downloads refuse, rather than the previous header.
    link().PacketTable[0].clear();
    locklink::MakepacketZero(payload);
    family = savedFamily;
    link().PacketLength = savedLength;
    return link().PacketTable[0];
}

// Supplies the timings and texts. The switches for waiting on, cancel texts and the family at
// sign-off keep the defaults of CarrelLinkStyle.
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

// Sends the entries startPack to endPack, both included; 0 to 0 sends a header alone. A block
// without its ACK and a cancel both leave CommCancel set, so the rest of the transfer stops. An
// exception shows a box but leaves CommCancel as it was, and the caller sees a plain false.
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
        if (waitForDevice(host, style, style.uploadWaitsOn) == Ready::NoDevice) {
            noDevice(host, style);
            return false;
        }
        status(host, 1346);
        for (int i = startPack; i <= endPack; ++i) {
            showBlock(host, style, i);
            yield();
            const QByteArray entry = link().PacketTable.value(i);
            // An entry that was not framed, or was framed to another length, is stopped here
            // before any of its bytes go out.
            if (entry.size() != BlockLength)
                throw std::invalid_argument("packet table entry not prepared");
            // The block's echo comes back first, so the device's ACK is the byte right behind it,
            // at index BlockLength.
            const int full = BlockLength + 1;
            // One deadline covers all attempts at the block, and each answer wait is cut off at
            // it, so the loop ends at five attempts or at the time limit, whichever comes first.
            const qint64 blockDeadline = now() + timings.blockLimitMs;
            int attempts = 0;
            bool acked = false;
            while (!acked && attempts < AttemptLimit && now() <= blockDeadline) {
                testCancel();
                write(port, entry, false);
                const WaitEnd w = waitForBytes(
                    port, full, std::min(now() + timings.answerWaitMs, blockDeadline), true);
                if (w == WaitEnd::Cancelled)
                    throw Cancelled{};
                testCancel();
                const QByteArray in = port.input();
                if (in.size() >= full && in.at(full - 1) == ACK) {
                    acked = true;
                    break;
                }
                yield();
                testCancel();
                ++attempts;
                locklink::DelayMs(timings.retryPauseMs);
            }
            // An ACK that came after the block's deadline does not count.
            if (!acked || now() > blockDeadline) {
                cancelPath(host, style);
                return false;
            }
        }
        return true;
    } catch (const Cancelled&) {
        cancelPath(host, style);
        return false;
    } catch (const std::exception& e) {
        texts::ShowErrorBox(errorNumber(e), QStringLiteral("Up_loadCarrel"), errorText(e));
        return false;
    }
}

LinkReply DownLoadCarrel(locklink::LinkHost& host)
{
    return DownLoadCarrel(host, deviceLinkStyle());
}

// Fetches the pages named by the header in entry 0 and returns their data joined in page order,
// without the frame bytes: pages 1 to 3 give three times BlockDataLength. An ACK confirms a page
// and lets the next one come, a NAK asks for the awaited page again.
LinkReply DownLoadCarrel(locklink::LinkHost& host, const CarrelLinkStyle& style)
{
    const CarrelTimings& timings = style.timings;
    platform::CommPort& port = host.Comm1();
    try {
        testCancel();
        const QByteArray header = link().PacketTable[0];
        if (header.size() != BlockLength)
            throw std::invalid_argument("no read header prepared");
        // Read out of the framed header itself, so that the pages awaited are the ones the device
        // is asked for.
        const int first = static_cast<uint8_t>(header.at(7));
        const int last = static_cast<uint8_t>(header.at(8));
        host.setStatusText(1, style.waitingText);
        if (waitForDevice(host, style, false) == Ready::NoDevice) {
            noDevice(host, style);
            return LinkReply::error();
        }
        showBlock(host, style, 0);

        // Header exchange: the header goes out again at once after a wrong answer, about once a
        // second after silence or a NAK; after the overall limit the pages are asked for anyway.
        QByteArray got;
        bool acked = false;
        const qint64 overall = now() + timings.headerLimitMs;
        while (!acked && now() <= overall) {
            const qint64 inner = now() + timings.answerWaitMs;
            do {
                testCancel();
                write(port, header, true);
                if (waitForBytes(port, HeaderExchangeLength, inner, true) == WaitEnd::Cancelled)
                    throw Cancelled{};
                testCancel();
                got = port.input();
                // The wait above is for the whole exchange, but a shorter input is examined too:
                // the ACK behind the echo is enough to go on, even if the first page was cut
                // short.
                if (got.size() > BlockLength && got.at(BlockLength) == ACK) {
                    acked = true;
                    break;
                }
                yield();
                testCancel();
            } while (now() <= inner);
        }

        int retries = 0;
        int retryTotal = 0;
        host.setStatusText(2, QStringLiteral("0"));
        QByteArray result;
        int expected = first;
        // The first page rides behind the header's answer; its number is checked like the others.
        const QByteArray firstFrame = acked ? got.mid(BlockLength + 1, BlockLength) : QByteArray();
        if (intactPage(firstFrame) && pageNumber(firstFrame) == first) {
            write(port, QByteArray(1, ACK), true);
            result.append(firstFrame.mid(3, locklink::BlockDataLength));
            ++expected;
        } else {
            // Covers a first page that is damaged, cut short or missing, and a header without its
            // ACK. expected still equals first, so the loop below fetches that page like the
            // others.
            write(port, QByteArray(1, NAK), true);
        }

        // Renewed only by a good page; wrong frames and repeated pages do not extend it.
        qint64 pageDeadline = now() + timings.pageLimitMs;
        while (expected <= last) {
            bool arrived = false;
            while (!arrived && retries < AttemptLimit) {
                // Silence is answered with a NAK every pageNakMs. These NAKs are not counted as
                // retries, so a silent device ends in a time-out and not in the error for too many
                // wrong frames.
                qint64 nakAt = now() + timings.pageNakMs;
                for (;;) {
                    const WaitEnd w =
                        waitForBytes(port, PageReplyLength, std::min(nakAt, pageDeadline), true);
                    if (w == WaitEnd::Cancelled)
                        throw Cancelled{};
                    if (w == WaitEnd::Ready)
                        break;
                    if (now() > pageDeadline) {
                        // Stops the rest of the transfer just as too many wrong frames do; only
                        // the kind of reply tells the caller which of the two happened.
                        link().CommCancel = -1;
                        return LinkReply::timeOut();
                    }
                    if (now() >= nakAt) {
                        write(port, QByteArray(1, NAK), true);
                        nakAt = now() + timings.pageNakMs;
                    }
                }
                // Leaves out the echo of the ACK or NAK just sent, so that the page number is at
                // index 1 again.
                const QByteArray frame = port.input().mid(1, BlockLength);
                if (frame.isEmpty())
                    continue;
                const int n = pageNumber(frame);
                // The size test matters when page 0 is awaited: a frame too short for a number
                // gives -1, which equals expected - 1. A repeated page does not count as a retry.
                if (n == expected - 1 && frame.size() == BlockLength) {
                    // The page just acknowledged came again: acknowledge it again, keep nothing.
                    write(port, QByteArray(1, ACK), true);
                } else if (n == expected && intactPage(frame)) {
                    arrived = true;
                    ++expected;
                    port.setInBufferCount(0);
                    port.output(QByteArray(1, ACK));
                    pageDeadline = now() + timings.pageLimitMs;
                    drain(port, 1);
                    result.append(frame.mid(3, locklink::BlockDataLength));
                    // Take the last ACK's echo off the line, so that it cannot land in front of
                    // the next exchange's reply.
                    if (expected > last &&
                        waitForBytes(port, 1, now() + EchoWaitMs, false) == WaitEnd::Ready)
                        take(port, 1);
                } else {
                    write(port, QByteArray(1, NAK), true);
                    ++retries;
                }
            }
            if (retries >= AttemptLimit) {
                link().CommCancel = -1;
                return LinkReply::error();
            }
            showBlock(host, style, expected);
            yield();
            // The count per page goes into this download's total, for the limit below, and into
            // the shared RetryTotal, which runs on across downloads.
            retryTotal += retries;
            datastore::current().RetryTotal += retries;
            retries = 0;
        }
        // Looked at only after the last page, so a poor line does not cut the download short, but
        // its data is then refused. Since a good page can have at most 4 wrong frames before it,
        // 25 pages are needed to reach 100. CommCancel is not set here.
        if (retryTotal >= RetryTotalLimit)
            return LinkReply::error();
        return LinkReply::data(result);
    } catch (const Cancelled&) {
        cancelPath(host, style);
        return LinkReply::error();
    } catch (const std::exception& e) {
        texts::ShowErrorBox(errorNumber(e), QStringLiteral("DownLoadCarrel"), errorText(e));
        // An exception in a download also marks the transfer as cancelled, which the upload's
        // handler does not do.
        cancelPath(host, style);
        return LinkReply::error();
    }
}

// Sets time, date and weekday with three uploads of a header alone. It stops at the first failure,
// so settings the device has already taken stay in force.
bool UpdateDateCarrel(locklink::LinkHost& host, const QDateTime& now)
{
    struct Write {
        QByteArray payload;
        int doneText;
        int failText;
    };
    // All three payloads come from the same moment, so a midnight that passes between the writes
    // cannot pair an old date with a new weekday.
    const Write writes[] = {{CarrelTimePayload(now), 1405, 1406},
                            {CarrelDatePayload(now), 1415, 1416},
                            {CarrelWeekdayPayload(now), 1413, 1414}};
    for (size_t k = 0; k < std::size(writes); ++k) {
        // The three headers share entry 0, so each is built right before its own upload.
        CarrelHeader(writes[k].payload);
        status(host, 1346);
        if (!Up_loadCarrel(host, 0, 0)) {
            status(host, writes[k].failText);
            yield();
            return false;
        }
        status(host, writes[k].doneText);
        if (k + 1 < std::size(writes))
            locklink::DelayMs(current().carrelTimings.retryPauseMs);
    }
    return true;
}

bool SignOffCarrel(locklink::LinkHost& host)
{
    return SignOffCarrel(host, deviceLinkStyle());
}

// Ends the conversation with the device. Unless the style keeps the family, ModelFamily is left at
// 1, and the caller has to put the open lock's family back.
bool SignOffCarrel(locklink::LinkHost& host, const CarrelLinkStyle& style)
{
    bool sent = false;
    try {
        CarrelHeader(CarrelSignOffPayload());
        if (!style.signOffKeepsFamily)
            datastore::current().ModelFamily = 1;
        link().HeaderOnly = -1;
        // The port may have been closed by an earlier failure. If it cannot be opened, nothing is
        // shown here and the send below is still tried.
        try {
            if (!host.Comm1().portOpen())
                host.Comm1().setPortOpen(true);
        } catch (const platform::CommError&) {
        }
        host.setStatusText(1, style.signOffText);
        sent = locklink::SendDataRev10(host, 0, style.sender);
    } catch (const std::exception& e) {
        texts::ShowErrorBox(errorNumber(e), QStringLiteral("SignOffCarrel"), errorText(e));
        // The clearing after the try block is not reached from here, so it is repeated; otherwise
        // HeaderOnly would carry over into the next send.
        link().HeaderOnly = 0;
        link().LinkReady = 0;
        cancelPath(host, style);
        return false;
    }
    link().HeaderOnly = 0;
    // The conversation is over, so the next upload or download has to hear the device's NAK again.
    link().LinkReady = 0;
    // A cancel during the sign-off is used up here: the flag goes back to 0 and only the false
    // result tells the caller.
    if (link().CommCancel == -1) {
        link().CommCancel = 0;
        return false;
    }
    host.setStatusText(1, style.signOffDoneText);
    return sent;
}

} // namespace device
