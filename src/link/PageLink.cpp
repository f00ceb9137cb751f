// The page link of families 2 and 3: a 6-byte page command, then a 265-byte page frame written and
// acknowledged, or read back. The line echoes every byte the PC sends, so the input holds the
// command's echo first.

#include "link/Link.h"
#include "link/LinkWait.h"
#include "link/ReplyParse.h"

#include "datastore/State.h"
#include "platform/Prompt.h"
#include "texts/ErrorBox.h"
#include "texts/TextTable.h"

namespace locklink {

using namespace detail;

namespace {

// Failed covers the time limit as well as a cancel; both callers treat the two alike.
enum class NakWait { Heard, Failed };

// Waits for the lock's NAK when it has not been heard on this connection. The lock sends NAK while
// it waits for a command; after pageNakOverdueMs (1 s) the status bar says it is overdue. The wait
// is bounded (a lock that never answers would otherwise hold the program until the user thinks of
// pressing Close).
NakWait waitForLockNak(LinkHost& host, const QString& overdueText = {})
{
    State& st = current();
    platform::CommPort& port = host.Comm1();
    // Drops bytes that came earlier, so only a NAK heard from now on marks the link as ready.
    port.setInBufferCount(0);
    const qint64 start = now();
    const qint64 overdue = start + st.timings.pageNakOverdueMs;
    const qint64 limit = start + st.timings.pageNakWaitMs;
    while (st.LinkReady == 0) {
        const qint64 t = now();
        if (t > overdue) {
            if (overdueText.isEmpty())
                status(host, 1398);
            else
                host.setStatusText(1, overdueText);
        }
        if (t > limit)
            return NakWait::Failed;
        yield();
        if (cancelled())
            return NakWait::Failed;
        // Sleeps until a byte comes, the overdue text is due, the limit passes or the user cancels.
        const qint64 wakeAt = t <= overdue ? overdue : limit;
        if (waitForBytes(port, 1, wakeAt, true) == WaitEnd::Cancelled)
            return NakWait::Failed;
        if (port.inBufferCount() > 0) {
            const QByteArray in = port.input();
            // Only the first byte read is tested. Anything but NAK leaves LinkReady at 0 and the
            // loop waits on, still under the same limit.
            if (in.at(0) == NAK)
                st.LinkReady = -1;
        }
        if (cancelled())
            return NakWait::Failed;
    }
    return NakWait::Heard;
}

// Ends a write for good: with CommCancel set, cancelled() is true and SendPage stops instead of
// trying again. LinkReady is kept, unlike in getFailure().
bool sendFailure()
{
    State& st = current();
    st.CommCancel = -1;
    st.AckSeen = 0;
    return false;
}

// Ends a read for good and also clears LinkReady, so the next command has to hear the lock's NAK
// before it is sent.
LinkReply getFailure()
{
    State& st = current();
    st.CommCancel = -1;
    st.AckSeen = 0;
    st.LinkReady = 0;
    return LinkReply::commFailed();
}

void showRetries(LinkHost& host)
{
    host.setLabel(LinkLabel::Retries,
                  texts::LangText(1340) + QLatin1Char(' ') +
                      QString::number(datastore::current().RetryTotal),
                  true);
}

// Tells the host first, then sets CommCancel, so that later link calls which test cancelled() give
// up too.
void pageOpFailure(LinkHost& host, int textNo)
{
    host.transferFailed();
    status(host, textNo);
    current().CommCancel = -1;
}

void tooManyRetries()
{
    platform::prompt().message(texts::LangText(1341), platform::MsgButtons::Ok,
                               platform::MsgIcon::None, {});
}

// Builds entry 0 from five bytes: the operation, the page number with its high byte first, and two
// zeros. Page 1021 (0x03FD) gives 03 FD. PacketLength is left at 5, so ReceivePage and SendPage
// raise it to the page size afterwards.
void buildPageCommand(uint8_t op, int page)
{
    State& st = current();
    st.PacketLength = 5;
    QByteArray payload;
    payload.append(static_cast<char>(op));
    payload.append(static_cast<char>((page >> 8) & 0xFF));
    payload.append(static_cast<char>(page & 0xFF));
    payload.append('\0');
    payload.append('\0');
    MakepacketZero(payload);
}

} // namespace

// Sends entry 0, then entry index, and checks the lock's answer. False has two meanings: with
// CommCancel set the transfer is over; without it the ACK was missing or different, and the caller
// may try again. Both entries must be built before the call.
bool SendDataRev10(LinkHost& host, int index, const SendDataStyle& style)
{
    State& st = current();
    try {
        platform::CommPort& port = host.Comm1();
        if (cancelled())
            return sendFailure();
        if (st.LinkReady == 0 && waitForLockNak(host, style.nakOverdueText) == NakWait::Failed)
            return sendFailure();
        DelayMs(st.timings.pagePauseMs);
        if (cancelled())
            return sendFailure();
        const QByteArray command = st.PacketTable[0];
        // The input is cleared here and not read again until the frame has gone out, so the
        // command's echo is at its start and the position of the answer can be worked out.
        port.setInBufferCount(0);
        send(port, command);
        if (cancelled())
            return sendFailure();
        // Only a cancel ends the exchange here. An echo that stays short is not an error yet; it
        // shows later as too few bytes in the final size check.
        if (waitForBytes(port, static_cast<int>(command.size()),
                         now() + st.timings.pageAnswerWaitMs, true) == WaitEnd::Cancelled)
            return sendFailure();
        status(host, 1346);
        yield();
        if (cancelled())
            return sendFailure();
        // With HeaderOnly set, true means only that the command was sent; no answer of the lock is
        // checked.
        if (st.HeaderOnly != 0)
            return true;

        DelayMs(st.timings.pagePauseMs);
        const QByteArray frame = st.PacketTable[index];
        send(port, frame);
        // For a 265-byte frame this is 6 + 265 + 1 = 272 bytes, so the answer is at index 271.
        const int expected = static_cast<int>(frame.size()) + 7; // command echo, frame echo, answer
        if (waitForBytes(port, expected, now() + st.timings.pageAnswerWaitMs, true) ==
                WaitEnd::Cancelled ||
            cancelled())
            return sendFailure();
        const QByteArray in = port.input();
        return in.size() >= expected && in.at(expected - 1) == ACK;
    } catch (const platform::CommError& e) {
        texts::ShowErrorBox(e.number(), QStringLiteral("SendDataRev10"), e.description(),
                            texts::ErrorName::WithModule, style.errorNumberLead);
        return sendFailure();
    } catch (const std::exception& e) {
        texts::ShowErrorBox(9, QStringLiteral("SendDataRev10"), QString::fromLocal8Bit(e.what()),
                            texts::ErrorName::WithModule, style.errorNumberLead);
        return sendFailure();
    }
}

// Sends the command in entry 0 and returns what the lock replies. No input at all gives timeOut,
// which may be tried again; a cancel or an exception gives commFailed with CommCancel set. A short
// or damaged reply still comes back as data, so the caller has to check it.
LinkReply GetDataRev10(LinkHost& host)
{
    State& st = current();
    try {
        platform::CommPort& port = host.Comm1();
        if (cancelled())
            return getFailure();
        if (st.LinkReady == 0 && waitForLockNak(host) == NakWait::Failed)
            return getFailure();
        // The deadline is taken before the pause, so the pause counts against the reply.
        const qint64 deadline = now() + st.timings.pageAnswerWaitMs;
        DelayMs(st.timings.pagePauseMs);
        if (cancelled())
            return getFailure();
        port.setInBufferCount(0);
        send(port, st.PacketTable[0]);
        // PacketLength must hold the page size by now, not the 5 used to build the command: 263 +
        // 8 = 271 bytes, the 6-byte echo and the 265-byte frame.
        const WaitEnd end = waitForBytes(port, st.PacketLength + 8, deadline, true, true);
        if (end == WaitEnd::Cancelled || cancelled())
            return getFailure();
        const QByteArray in = port.input();
        if (in.isEmpty())
            return LinkReply::timeOut();
        // What follows the 6-byte command echo: the reply, at most PacketLength + 8 bytes.
        return LinkReply::data(PageReplyAfterEcho(in, PageDataLength));
    } catch (const platform::CommError& e) {
        texts::ShowErrorBox(e.number(), QStringLiteral("GetDataRev10"), e.description());
        return getFailure();
    } catch (const std::exception& e) {
        texts::ShowErrorBox(9, QStringLiteral("GetDataRev10"), QString::fromLocal8Bit(e.what()));
        return getFailure();
    }
}

// Reads one page, trying up to five times within pageLimitMs. A reply counts only when it is data
// and passes CheckPageRev10; time-outs and bad pages go through the same retry branch.
LinkReply ReceivePage(LinkHost& host, int page)
{
    State& st = current();
    int& retryTotal = datastore::current().RetryTotal;
    const auto failure = [&] {
        pageOpFailure(host, 1347);
        return LinkReply::commFailed();
    };
    try {
        if (cancelled())
            return failure();
        buildPageCommand(PageOpRead, page);
        st.PacketLength = PageDataLength;
        host.setStatusText(2, pageCaption(page));
        const qint64 deadline = now() + st.timings.pageLimitMs;
        int attempts = 0;
        // Stays empty data if five attempts fail before the deadline, so a caller must not take
        // isData() alone as proof that a page was read.
        LinkReply result = LinkReply::data({});
        bool accepted = false;
        do {
            if (cancelled())
                return failure();
            const LinkReply reply = GetDataRev10(host);
            if (cancelled())
                return failure();
            if (reply.isData() && CheckPageRev10(reply.bytes)) {
                result = reply;
                accepted = true;
            } else {
                if (now() > deadline) {
                    status(host, 1323);
                    return failure();
                }
                ++attempts;
                retryTotal += attempts;
                showRetries(host);
                if (cancelled())
                    return failure();
                DelayMs(st.timings.pageReadRetryPauseMs);
            }
            if (cancelled())
                return failure();
            retryTotal += attempts;
            // RetryTotal is not reset here, so the limit of 100 spans pages. This exit does not go
            // through failure(): the host is not told and CommCancel is left alone.
            if (retryTotal >= 100) {
                tooManyRetries();
                return LinkReply::commFailed();
            }
        } while (!accepted && attempts < 5 && now() <= deadline);
        // A page accepted after the deadline is discarded too, whereas SendPage keeps a late
        // success.
        if (now() > deadline)
            return LinkReply::commFailed();
        return result;
    } catch (const std::exception& e) {
        const auto* ce = dynamic_cast<const platform::CommError*>(&e);
        texts::ShowErrorBox(ce ? ce->number() : 9, QStringLiteral("ReceivePage"),
                            ce ? ce->description() : QString::fromLocal8Bit(e.what()));
        return failure();
    }
}

// Writes one page, trying up to five times. Only the command is built here; the page's frame must
// already be in PacketTable.
bool SendPage(LinkHost& host, int page)
{
    State& st = current();
    int& retryTotal = datastore::current().RetryTotal;
    const auto failure = [&] {
        pageOpFailure(host, 1342);
        return false;
    };
    try {
        if (cancelled())
            return failure();
        st.AckSeen = 0;
        buildPageCommand(PageOpWrite, page);
        status(host, 1346);
        st.PacketLength = PageDataLength;
        const qint64 deadline = now() + st.timings.pageLimitMs;
        int attempts = 0;
        bool ok = false;
        do {
            host.setStatusText(2, pageCaption(page));
            // Entry 0 is the command, so page 0 is in entry 1 and page n in entry n + 1.
            ok = SendDataRev10(host, page + 1);
            if (cancelled())
                return failure();
            if (!ok) {
                // The deadline is tested only after a failed attempt. This exit leaves CommCancel
                // clear, so the caller has to act on the false result.
                if (now() > deadline) {
                    status(host, 1323);
                    return false;
                }
                yield();
                ++attempts;
                retryTotal += attempts;
                showRetries(host);
                DelayMs(st.timings.pageWriteRetryPauseMs);
            }
            if (cancelled())
                return failure();
            retryTotal += attempts;
            if (retryTotal >= 100) {
                tooManyRetries();
                return false;
            }
        } while (!ok && attempts < 5);
        return ok;
    } catch (const std::exception& e) {
        const auto* ce = dynamic_cast<const platform::CommError*>(&e);
        texts::ShowErrorBox(ce ? ce->number() : 9, QStringLiteral("SendPage"),
                            ce ? ce->description() : QString::fromLocal8Bit(e.what()));
        return failure();
    }
}

// Sends the end command without a frame. Index 0 is never used as a frame, because HeaderOnly
// makes SendDataRev10 return before that step.
bool EndCommandRev10(LinkHost& host)
{
    State& st = current();
    if (cancelled())
        return false;
    st.HeaderOnly = -1;
    st.PacketTable[0] = PageCommand(PageOpEnd, 0);
    st.PacketLength = 5;
    status(host, 1399);
    const bool ok = SendDataRev10(host, 0);
    // Must be cleared on success and failure alike; otherwise the next SendPage would send its
    // command alone and report success.
    st.HeaderOnly = 0;
    // The session is over, so the next command on this connection must wait for a new NAK.
    if (ok)
        st.LinkReady = 0;
    if (!cancelled())
        status(host, 1399);
    return ok;
}

} // namespace locklink
