// The family-1 block link: XMODEM-style 132-byte frames with an 8-bit sum, numbered by lock memory
// block. The line is half-duplex and echoes every byte the PC sends ahead of the lock's answer.

#include "link/Link.h"
#include "link/LinkWait.h"
#include "link/ReplyParse.h"

#include "datastore/State.h"
#include "texts/ErrorBox.h"
#include "texts/TextTable.h"

namespace locklink {

using namespace detail;

namespace {

constexpr int TryLimit = 100;
// A lock that answers EOT with anything but ACK this many times is given up.
constexpr int EotSendLimit = 20;

bool uploadFailure(LinkHost& host, int textNo)
{
    if (textNo != 0)
        status(host, textNo);
    current().CommCancel = -1;
    return false;
}

enum class NakAfterBad { Heard, TimedOut, Cancelled };

// After a bad answer the lock asks for the frame again with NAK; wait for it (bounded, yielding).
NakAfterBad waitForResendNak(LinkHost& host)
{
    platform::CommPort& port = host.Comm1();
    const qint64 limit = now() + current().timings.blockNakAfterBadMs;
    for (;;) {
        if (port.inBufferCount() > 0) {
            const QByteArray in = port.input();
            if (in.at(0) == NAK)
                return NakAfterBad::Heard;
        }
        if (now() > limit)
            return NakAfterBad::TimedOut;
        if (cancelled() || waitForBytes(port, 1, limit, true) == WaitEnd::Cancelled)
            return NakAfterBad::Cancelled;
    }
}

} // namespace

bool UpLdVR2(LinkHost& host, int first, int last)
{
    State& st = current();
    try {
        platform::CommPort& port = host.Comm1();
        if (cancelled())
            return false;

        // Opening: the lock's NAK or ACK (any byte once the lock has been heard on this
        // connection).
        port.setInBufferCount(0);
        const qint64 openingLimit = now() + st.timings.blockOpeningWaitMs;
        while (true) {
            if (now() > openingLimit)
                return uploadFailure(host, 1398);
            yield();
            if (cancelled())
                return false;
            if (port.inBufferCount() > 0) {
                const QByteArray in = port.input();
                if (st.LinkReady != 0 || in.at(0) == NAK || in.at(0) == ACK) {
                    st.LinkReady = -1;
                    break;
                }
            } else if (waitForBytes(port, 1, openingLimit, true) == WaitEnd::Cancelled) {
                return false;
            }
        }
        port.setInputLen(0);
        status(host, 1346);

        // The blocks are counted as the lock acknowledges them, up to the whole count.
        const int blocks = last - first + 1;
        if (last > first)
            host.setProgress(ProgressUnit::Block, 0, blocks);
        for (int n = first; n <= last; ++n) {
            host.setStatusText(2, blockCaption(n));
            int tries = 0;
            yield();
            const QByteArray frame = st.PacketTable[n];
            const int full = static_cast<int>(frame.size()) + 1; // the echo and the lock's answer
            for (;;) {
                DelayMs(st.timings.blockFramePauseMs);
                port.setInBufferCount(0);
                send(port, frame);
                st.LinkDeadline = now() + st.timings.blockAnswerWaitMs;
                waitForBytes(port, full, st.LinkDeadline, false);
                if (cancelled())
                    return false;
                const QByteArray in = port.input();
                if (in.size() < full) {
                    if (++tries >= TryLimit)
                        return uploadFailure(host, 1411);
                    port.setInBufferCount(0);
                    const NakAfterBad w = waitForResendNak(host);
                    if (w == NakAfterBad::Cancelled)
                        return false;
                    if (w == NakAfterBad::TimedOut)
                        return uploadFailure(host, 1398);
                    // The lock asked again: send the frame again. A frame the lock never
                    // acknowledged is never counted as sent.
                    status(host, 1412);
                    continue;
                }
                const char answer = in.at(full - 1);
                if (answer == ACK) {
                    if (last > first)
                        host.setProgress(ProgressUnit::Block, n - first + 1, blocks);
                    break;
                }
                if (answer == NAK) {
                    if (++tries >= TryLimit)
                        return uploadFailure(host, 1409);
                    continue;
                }
                if (++tries >= TryLimit)
                    return uploadFailure(host, 1410);
                const NakAfterBad w = waitForResendNak(host);
                if (w == NakAfterBad::Cancelled)
                    return false;
                if (w == NakAfterBad::TimedOut)
                    return uploadFailure(host, 1410);
                if (now() > st.LinkDeadline)
                    status(host, 1412);
            }
        }

        // End of transmission: two EOTs acknowledged.
        int acks = 0;
        int sends = 0;
        while (acks < 2) {
            if (++sends > EotSendLimit)
                return uploadFailure(host, 1410);
            DelayMs(st.timings.blockFramePauseMs);
            send(port, QByteArray(1, EOT));
            if (waitForBytes(port, 2, now() + st.timings.blockAnswerWaitMs, false) !=
                WaitEnd::Ready)
                return uploadFailure(host, 0);
            const QByteArray in = port.input();
            if (in.at(1) == ACK)
                ++acks;
        }
        st.LinkReady = 0;
        return true;
    } catch (const std::exception& e) {
        const auto* ce = dynamic_cast<const platform::CommError*>(&e);
        texts::ShowErrorBox(ce ? ce->number() : 9, QStringLiteral("UpLdVR2"),
                            ce ? ce->description() : QString::fromLocal8Bit(e.what()));
        return false;
    }
}

namespace {

using FrameCheck = BlockCheck;

// Answers the lock with one control byte and takes its echo off the line. Only the echo is taken:
// the lock may start its next frame right behind it.
void answer(platform::CommPort& port, char byte)
{
    port.setInBufferCount(0);
    send(port, QByteArray(1, byte));
    if (waitForBytes(port, 1, now() + current().timings.controlEchoWaitMs, false) == WaitEnd::Ready)
        take(port, 1);
}

// Judges one 132-byte frame against the expected block number and answers it: ACK for a good
// frame and for a repeat of the previous one (dropped), NAK otherwise. A frame numbered 12 shows
// the lock's model and firmware first, whatever the rest of the check finds.
FrameCheck checkFrame(LinkHost& host, const QByteArray& frame, int expected, QByteArray& data)
{
    if (frame.size() >= 97 && static_cast<uint8_t>(frame.at(1)) == 12) {
        const RegisterInfo info = Family1ModelOfFirmware(static_cast<uint8_t>(frame.at(96)));
        host.setLabel(LinkLabel::Model, texts::LangText(1320) + QLatin1Char(' ') + info.model,
                      true);
        host.setLabel(LinkLabel::Firmware, texts::LangText(1321) + QLatin1Char(' ') + info.firmware,
                      true);
    }
    const FrameCheck r = CheckBlockFrame(frame, expected, &data);
    answer(host.Comm1(), (r == FrameCheck::Good || r == FrameCheck::Repeat) ? ACK : NAK);
    return r;
}

void sendNakAndDropEcho(platform::CommPort& port)
{
    port.setInBufferCount(0);
    send(port, QByteArray(1, NAK));
    waitForBytes(port, 1, now() + current().timings.controlEchoWaitMs, false);
    port.setInBufferCount(0);
}

} // namespace

LinkReply DnLdVR2(LinkHost& host, int firstBlock)
{
    State& st = current();
    try {
        platform::CommPort& port = host.Comm1();
        if (cancelled())
            return LinkReply::error();

        // Opening: NAK every half second until the first good frame (behind the NAK's echo).
        DelayMs(st.timings.blockOpeningPauseMs);
        host.setStatusText(2, blockCaption(firstBlock));
        port.setInputLen(0);
        port.setInBufferCount(0);
        send(port, QByteArray(1, NAK));
        QByteArray result;
        int expected = firstBlock;
        int naks = 0;
        qint64 lastNak = now();
        while (naks < 6) {
            if (cancelled())
                return LinkReply::error();
            yield();
            if (now() - lastNak > st.timings.blockNakIntervalMs) {
                port.setInBufferCount(0);
                send(port, QByteArray(1, NAK));
                lastNak = now();
                ++naks;
                continue;
            }
            if (port.inBufferCount() >= BlockFrameLength + 1) {
                const QByteArray in = port.input();
                QByteArray data;
                if (checkFrame(host, in.mid(1, BlockFrameLength), expected, data) ==
                    FrameCheck::Good) {
                    result = data;
                    ++expected;
                    break;
                }
                ++naks;
                continue;
            }
            // Until the frame is in or the next NAK is due.
            if (waitForBytes(port, BlockFrameLength + 1, lastNak + st.timings.blockNakIntervalMs,
                             true) == WaitEnd::Cancelled)
                return LinkReply::error();
        }

        // Main phase: the remaining blocks up to LastBlock.
        naks = 0;
        qint64 blockDeadline = now() + st.timings.blockDownloadMs;
        qint64 idleDeadline = now() + st.timings.blockIdleMs;
        while (naks <= 6 && expected <= st.LastBlock) {
            if (cancelled())
                return LinkReply::error();
            yield();
            if (now() > blockDeadline)
                return LinkReply::error();
            host.setStatusText(2, blockCaption(expected));
            if (port.inBufferCount() >= BlockFrameLength) {
                const QByteArray in = port.input();
                QByteArray data;
                const FrameCheck r = checkFrame(host, in.left(BlockFrameLength), expected, data);
                if (r == FrameCheck::Good) {
                    result.append(data);
                    ++expected;
                    host.setProgress(ProgressUnit::Block, expected - firstBlock,
                                     st.LastBlock - firstBlock + 1);
                    blockDeadline = now() + st.timings.blockDownloadMs;
                    idleDeadline = now() + st.timings.blockIdleMs;
                    naks = 0;
                } else if (r == FrameCheck::Repeat) {
                    idleDeadline = now() + st.timings.blockIdleMs;
                } else {
                    sendNakAndDropEcho(port);
                    ++naks;
                    blockDeadline = now() + st.timings.blockDownloadMs;
                }
            } else if (now() > idleDeadline) {
                sendNakAndDropEcho(port);
                ++naks;
                DelayMs(st.timings.blockIdlePauseMs);
                idleDeadline = now() + st.timings.blockIdleMs;
            } else if (waitForBytes(port, BlockFrameLength, std::min(blockDeadline, idleDeadline),
                                    true) == WaitEnd::Cancelled) {
                return LinkReply::error();
            }
        }
        // A download that stops before the last block asked for is a failure, never a short result.
        const bool complete = expected > st.LastBlock;

        // End phase: two EOTs, each acknowledged.
        naks = 0;
        int eots = 0;
        const qint64 endDeadline = now() + st.timings.blockDownloadMs;
        while (eots < 2 && naks < 6) {
            if (cancelled())
                return LinkReply::error();
            yield();
            if (now() > endDeadline)
                return LinkReply::error();
            if (port.inBufferCount() > 0) {
                const QByteArray in = port.input();
                if (in.contains(EOT)) {
                    answer(port, ACK);
                    ++eots;
                } else {
                    answer(port, NAK);
                    ++naks;
                }
            } else if (waitForBytes(port, 1, endDeadline, true) == WaitEnd::Cancelled) {
                return LinkReply::error();
            }
        }
        if (!complete)
            return LinkReply::error();
        return LinkReply::data(result);
    } catch (const std::exception& e) {
        const auto* ce = dynamic_cast<const platform::CommError*>(&e);
        texts::ShowErrorBox(ce ? ce->number() : 9, QStringLiteral("DnLdVR2"),
                            ce ? ce->description() : QString::fromLocal8Bit(e.what()));
        return LinkReply::error();
    }
}

} // namespace locklink
