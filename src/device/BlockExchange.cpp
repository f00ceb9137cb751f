#include "device/BlockExchange.h"

#include "datastore/State.h"
#include "device/gen1/CarrelLink.h"
#include "link/Framing.h"
#include "link/LinkWait.h"
#include "texts/TextTable.h"

#include <algorithm>

namespace device::blocklink {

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
constexpr int AttemptLimit = 5;
constexpr int RetryTotalLimit = 100;
constexpr char HelloByte = 0x36;
// Headers stand in entry 0 and in the entries of the further memory areas (256 each).
constexpr int SecondAreaStep = 256;

bool intactPage(const QByteArray& frame)
{
    return frame.size() == BlockLength && locklink::Sum8(frame.mid(3, locklink::BlockDataLength)) ==
                                              static_cast<uint8_t>(frame.at(BlockLength - 1));
}

int pageNumber(const QByteArray& frame)
{
    return frame.size() >= 2 ? static_cast<uint8_t>(frame.at(1)) : -1;
}

// Takes the echo of the ACK of the read's last page off the line. Left there, it lands in front of
// the next exchange's reply, whose positions count from the echo of that exchange's own block:
// the speed answer of the sign-off that follows a read is then one byte out and refused. The first
// page can be the last.
void takeLastEcho(platform::CommPort& port)
{
    if (waitForBytes(port, 1, now() + EchoWaitMs, false) == WaitEnd::Ready)
        take(port, 1);
}

} // namespace

void testCancel()
{
    if (cancelled())
        throw Cancelled{};
}

void cancelPath(locklink::LinkHost& host)
{
    locklink::current().CommCancel = -1;
    host.setStatusText(2, texts::LangText(1428));
    status(host, 1429);
}

void showBlock(locklink::LinkHost& host, int n, const QString& prefix)
{
    host.setStatusText(2, (prefix.isEmpty() ? texts::LangText(1427) + QLatin1Char(' ') : prefix) +
                              QString::number(n));
}

void write(platform::CommPort& port, const QByteArray& bytes, bool yielding)
{
    port.setInBufferCount(0);
    port.output(bytes);
    if (!yielding) {
        drain(port, static_cast<int>(bytes.size()));
        return;
    }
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

void noDevice(locklink::LinkHost& host)
{
    status(host, 1398);
    try {
        if (host.Comm1().portOpen())
            host.Comm1().setPortOpen(false);
    } catch (const platform::CommError&) {
    }
    host.transferFailed();
    locklink::current().LinkReady = 0;
    yield();
    locklink::current().CommCancel = -1;
}

QString errorText(const std::exception& e)
{
    const auto* ce = dynamic_cast<const platform::CommError*>(&e);
    return ce ? ce->description() : QString::fromLocal8Bit(e.what());
}

int errorNumber(const std::exception& e)
{
    const auto* ce = dynamic_cast<const platform::CommError*>(&e);
    return ce ? ce->number() : 9;
}

Ready waitForDevice(locklink::LinkHost& host, int limitMs, const HelloAnswer* hello)
{
    if (locklink::current().LinkReady != 0)
        return Ready::AlreadyReady;
    platform::CommPort& port = host.Comm1();
    port.setInBufferCount(0);
    const qint64 deadline = now() + limitMs;
    for (;;) {
        const WaitEnd w = waitForBytes(port, 1, deadline, true);
        if (w == WaitEnd::Cancelled)
            throw Cancelled{};
        if (w == WaitEnd::Deadline)
            return Ready::NoDevice;
        testCancel();
        const QByteArray in = port.input();
        if (in.isEmpty())
            continue;
        if (in.at(0) == NAK) {
            locklink::current().LinkReady = -1;
            return Ready::Heard;
        }
        if (hello && in.at(0) == HelloByte) {
            locklink::DelayMs(hello->pauseMs);
            port.setInBufferCount(0);
            port.output(hello->header);
            if (waitForBytes(port, static_cast<int>(hello->header.size()),
                             std::min(deadline, now() + hello->echoMs), true) == WaitEnd::Cancelled)
                throw Cancelled{};
            port.setInBufferCount(0);
        }
    }
}

bool sendEntries(locklink::LinkHost& host, int first, int last, const BlockTimings& timings,
                 const QString& blockPrefix)
{
    platform::CommPort& port = host.Comm1();
    // The data blocks are counted as each is taken; a header (entry 0, or the entry of a further
    // memory area) in front of them is not, and a header sent on its own counts nothing.
    const int headers = first % SecondAreaStep == 0 ? 1 : 0;
    const int total = last - first + 1 - headers;
    if (total > 0)
        host.setProgress(locklink::ProgressUnit::Block, 0, total);
    for (int i = first; i <= last; ++i) {
        showBlock(host, i, blockPrefix);
        yield();
        const QByteArray entry = locklink::current().PacketTable.value(i);
        if (entry.size() != BlockLength)
            throw std::invalid_argument("packet table entry not prepared");
        const int full = BlockLength + 1;
        const qint64 blockDeadline = now() + timings.blockLimitMs;
        int attempts = 0;
        bool acked = false;
        while (!acked && attempts < AttemptLimit && now() <= blockDeadline) {
            testCancel();
            write(port, entry, false);
            const WaitEnd w = waitForBytes(port, full, now() + timings.answerWaitMs, true);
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
            if (timings.retryPauseMs > 0)
                locklink::DelayMs(timings.retryPauseMs);
        }
        // An ACK that came after the block's deadline does not count.
        if (!acked || now() > blockDeadline)
            return false;
        if (total > 0 && i - first + 1 - headers > 0)
            host.setProgress(locklink::ProgressUnit::Block, i - first + 1 - headers, total);
    }
    return true;
}

LinkReply readPages(locklink::LinkHost& host, const QByteArray& header, const PageTimings& timings,
                    const QString& blockPrefix)
{
    platform::CommPort& port = host.Comm1();
    const int first = static_cast<uint8_t>(header.at(7));
    const int last = static_cast<uint8_t>(header.at(8));
    const int total = std::max(last - first + 1, 0);
    showBlock(host, 0, blockPrefix);
    host.setProgress(locklink::ProgressUnit::Page, 0, total);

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
        result.append(firstFrame.mid(3, locklink::BlockDataLength));
        ++expected;
        host.setProgress(locklink::ProgressUnit::Page, 1, total);
        yield();
        write(port, QByteArray(1, ACK), true);
        if (expected > last)
            takeLastEcho(port);
    } else {
        write(port, QByteArray(1, NAK), true);
    }

    qint64 pageDeadline = now() + timings.pageLimitMs;
    while (expected <= last) {
        bool arrived = false;
        while (!arrived && retries < AttemptLimit) {
            qint64 nakAt = now() + timings.pageNakMs;
            for (;;) {
                const WaitEnd w =
                    waitForBytes(port, PageReplyLength, std::min(nakAt, pageDeadline), true);
                if (w == WaitEnd::Cancelled)
                    throw Cancelled{};
                if (w == WaitEnd::Ready)
                    break;
                if (now() > pageDeadline) {
                    locklink::current().CommCancel = -1;
                    return LinkReply::timeOut();
                }
                if (now() >= nakAt) {
                    write(port, QByteArray(1, NAK), true);
                    nakAt = now() + timings.pageNakMs;
                }
            }
            const QByteArray frame = port.input().mid(1, BlockLength);
            if (frame.isEmpty())
                continue;
            const int n = pageNumber(frame);
            if (n == ((expected - 1) & 0xFF) && frame.size() == BlockLength) {
                // The page just acknowledged came again: acknowledge it again, keep nothing.
                write(port, QByteArray(1, ACK), true);
            } else if (n == (expected & 0xFF) && intactPage(frame)) {
                arrived = true;
                ++expected;
                port.setInBufferCount(0);
                port.output(QByteArray(1, ACK));
                pageDeadline = now() + timings.pageLimitMs;
                drain(port, 1);
                result.append(frame.mid(3, locklink::BlockDataLength));
                if (expected > last)
                    takeLastEcho(port);
            } else {
                write(port, QByteArray(1, NAK), true);
                ++retries;
            }
        }
        if (retries >= AttemptLimit) {
            locklink::current().CommCancel = -1;
            return LinkReply::error();
        }
        showBlock(host, expected, blockPrefix);
        host.setProgress(locklink::ProgressUnit::Page, expected - first, total);
        yield();
        retryTotal += retries;
        datastore::current().RetryTotal += retries;
        retries = 0;
    }
    if (retryTotal >= RetryTotalLimit)
        return LinkReply::error();
    return LinkReply::data(result);
}

bool writeClockRegisters(locklink::LinkHost& host, const QDateTime& now, int pauseMs,
                         const std::function<bool(const QByteArray& payload)>& writeRegister)
{
    struct Write {
        QByteArray payload;
        int doneText;
        int failText;
    };
    const Write writes[] = {{CarrelTimePayload(now), 1405, 1406},
                            {CarrelDatePayload(now), 1415, 1416},
                            {CarrelWeekdayPayload(now), 1413, 1414}};
    for (size_t k = 0; k < std::size(writes); ++k) {
        status(host, 1346);
        if (!writeRegister(writes[k].payload)) {
            status(host, writes[k].failText);
            yield();
            return false;
        }
        status(host, writes[k].doneText);
        if (k + 1 < std::size(writes))
            locklink::DelayMs(pauseMs);
    }
    return true;
}

} // namespace device::blocklink
