/*
 * Runs the serial exchanges that move lock pages and transfer-device blocks. Commands, packet
 * length and cancel flag are shared through locklink::current(), the retry total through
 * datastore::current(), and progress goes to the host's status texts 1 and 2. UpLdVR2000 carries
 * out a block upload itself, from opening the port to closing it. The page functions put their
 * command into the packet table first and then repeat single attempts, while the device functions
 * pass this tool's texts and timings on to the device namespace.
 */
#include "memtool/MemoryLink.h"

#include "datastore/State.h"
#include "link/Framing.h"
#include "link/LinkWait.h"
#include "memtool/FixedTexts.h"
#include "platform/Prompt.h"
#include "texts/ErrorBox.h"
#include "texts/TextTable.h"

#include <algorithm>

namespace memtool {

using namespace locklink::detail;
using locklink::ACK;
using locklink::NAK;
using locklink::WaitEnd;
using locklink::waitForBytes;

namespace {

constexpr char CAN = 0x18;
constexpr int PageDataLength = 263;

void closePort(platform::CommPort& port)
{
    // A CommError is dropped here because closing also runs on failure paths and inside a catch
    // handler, where a second exception would replace the result being returned.
    try {
        if (port.portOpen())
            port.setPortOpen(false);
    } catch (const platform::CommError&) {
    }
}

// Puts the page command for op and page into entry 0.
void buildPageCommand(uint8_t op, int page)
{
    locklink::current().PacketLength = 5;
    locklink::current().PacketTable[0] = locklink::PageCommand(op, page);
}

QString pageText(int page)
{
    // Page 26 gives "001A".
    return QString::number(page, 16).toUpper().rightJustified(4, QLatin1Char('0'));
}

void tell(const QString& text)
{
    platform::prompt().message(text, platform::MsgButtons::Ok, platform::MsgIcon::None, {});
}

} // namespace

MemoryLinkTimings& linkTimings()
{
    // One instance serves the whole process and is handed out by reference, so a changed timing
    // holds for later calls.
    static MemoryLinkTimings t;
    return t;
}

void countRetries(int n)
{
    int& total = datastore::current().RetryTotal;
    // A negative n adds nothing, and the total stops at RetryLimit, the value at which the page
    // loops give up.
    total = std::min(total + std::max(n, 0), RetryLimit);
}

locklink::SendDataStyle senderStyle()
{
    return {fixed::StartTimeOut, QStringLiteral(" ")};
}

device::CarrelLinkStyle carrelStyle()
{
    // Built afresh on each call, so it picks up the timings as they stand at that moment.
    device::CarrelLinkStyle s;
    s.timings = linkTimings().carrel;
    s.waitingText = fixed::WaitingForResponse;
    s.noDeviceText = fixed::StartTimeOut;
    s.blockPrefix = QStringLiteral("Status: ");
    s.uploadWaitsOn = true;
    s.cancelTexts = false;
    s.signOffText = fixed::CommunicationsFinished;
    s.signOffDoneText = s.signOffText;
    s.signOffKeepsFamily = true;
    s.sender = senderStyle();
    return s;
}

// ---- UpLdVR2000 ---------------------------------------------------------------------------------

bool UpLdVR2000(locklink::LinkHost& host, int first, int last)
{
    // Sends entries first to last of the packet table, each repeated until it is acknowledged, and
    // then signs off with EOTs. Once the port has been opened here, each way out closes it again.
    const MemoryLinkTimings& t = linkTimings();
    platform::CommPort& port = host.Comm1();
    const auto fail = [&](const QString& text) {
        // An empty text is what a cancel passes: the port is closed and the status text stays as
        // it was.
        if (!text.isEmpty()) {
            host.setStatusText(1, text);
            yield();
        }
        closePort(port);
        return false;
    };
    if (!locklink::OpenCommPort(host, QStringLiteral("9600")))
        return false;
    try {
        port.setInBufferCount(0);
        // The limit applies to each packet separately and grows with the last packet number: last
        // = 3 gives 5, last = 64 gives 64.
        const int retryLimit = std::max(last, 5);
        if (cancelled())
            return fail({});

        // The peer's NAK opens the exchange; anything else is dropped.
        const qint64 startDeadline = now() + t.startWaitMs;
        for (;;) {
            // Dropped bytes do not renew the deadline, which was fixed before the loop.
            const WaitEnd w = waitForBytes(port, 1, startDeadline, true);
            if (w == WaitEnd::Cancelled || cancelled())
                return fail({});
            if (w == WaitEnd::Deadline)
                return fail(fixed::StartTimeOut);
            if (take(port, 1).at(0) == NAK)
                break;
        }
        host.setStatusText(1, fixed::Sending);

        for (int n = first; n <= last; ++n) {
            int retries = 0;
            host.setStatusText(2, QString::number(n));
            yield();
            if (cancelled())
                return fail({});
            const QByteArray packet = locklink::current().PacketTable.value(n);
            for (;;) {
                locklink::DelayMs(t.packetPauseMs);
                port.setInBufferCount(0); // nothing older stands in front of the echo
                send(port, packet);
                // The echo goes; an answer that came right behind it stays for the read.
                waitForBytes(port, static_cast<int>(packet.size()), now() + t.echoWaitMs, false);
                locklink::DelayMs(t.echoPauseMs);
                take(port, static_cast<int>(packet.size()));
                char answer = 0;
                if (waitForBytes(port, 1, now() + t.answerWaitMs, false) == WaitEnd::Ready) {
                    answer = take(port, 1).at(0);
                } else {
                    // A silence counts twice: once for the missing answer, once at the read.
                    host.setStatusText(1, fixed::NoAckReceived);
                    // With a limit of 5, the third silence in a row ends the upload (2, 4, 6),
                    // whereas refusals end it at the fifth.
                    retries += 2;
                    if (retries >= retryLimit)
                        return fail(fixed::NoResponseTimeout);
                }
                yield();
                // Tested before the ACK, so a cancel makes the upload fail even when this packet
                // has just been taken.
                if (cancelled())
                    return fail({});
                if (answer == ACK)
                    break;
                if (answer != 0) {
                    // A NAK or any other byte: the packet was not taken.
                    if (++retries >= retryLimit)
                        return fail(fixed::NoAckRetryTimeout);
                    locklink::DelayMs(t.refusedPauseMs);
                }
            }
        }

        // End of transmission: EOTs until the second ACK, at most eight.
        int eots = 0;
        // The two ACKs need not follow each other: ACK, silence, ACK ends the loop after three
        // EOTs.
        int acks = 0;
        while (acks < 2) {
            locklink::DelayMs(t.packetPauseMs);
            ++eots;
            port.setInBufferCount(0);
            send(port, QByteArray(1, locklink::EOT));
            locklink::DelayMs(t.eotEchoPauseMs);
            take(port, 1); // the echo
            char answer = 0;
            if (waitForBytes(port, 1, now() + t.eotAnswerMs, false) == WaitEnd::Ready) {
                answer = take(port, 1).at(0);
            } else {
                host.setStatusText(1, fixed::NoAckToEot);
                yield();
            }
            if (answer == ACK) {
                ++acks;
                host.setStatusText(1, fixed::BlockReceivedCount.arg(acks));
            } else if (answer == NAK) {
                host.setStatusText(1, fixed::EndOfTransmissionNak);
            } else if (answer == CAN) {
                // A CAN fails the whole upload, although the packets themselves were acknowledged
                // by now.
                return fail(fixed::TransmissionCancelled);
            }
            // Running out of EOTs ends only the sign-off. Every packet has been acknowledged at
            // this point, so the function still returns true.
            if (acks < 2 && eots >= 8) {
                host.setStatusText(1, fixed::EndOfBlockNoAck);
                yield();
                break;
            }
            yield();
            if (cancelled())
                return fail({});
        }
        closePort(port);
        return true;
    } catch (const std::exception& e) {
        // CommError brings its own number and description; any other standard exception is shown
        // as number 9 with its what() text.
        const auto* ce = dynamic_cast<const platform::CommError*>(&e);
        texts::ShowErrorBox(ce ? ce->number() : 9, QStringLiteral("UL"),
                            ce ? ce->description() : QString::fromLocal8Bit(e.what()));
        closePort(port);
        return false;
    }
}

// ---- Page read and write ------------------------------------------------------------------------

bool SendDataRev10(locklink::LinkHost& host, int index)
{
    return locklink::SendDataRev10(host, index, senderStyle());
}

QByteArray ReceivePage(locklink::LinkHost& host, int page)
{
    // Repeats the read until a data reply passes CheckPageRev10 and returns that reply. An empty
    // array means that no good page came before the time limit, a cancel, the retry limit or the
    // fifth failed attempt.
    const MemoryLinkTimings& t = linkTimings();
    buildPageCommand(locklink::PageOpRead, page);
    host.setStatusText(1, texts::LangText(1346));
    // Has to follow buildPageCommand, which leaves PacketLength at 5.
    locklink::current().PacketLength = PageDataLength;
    host.setStatusText(2, pageText(page));
    const qint64 deadline = now() + t.pageLimitMs;
    int attempts = 0;
    for (;;) {
        const locklink::LinkReply reply = locklink::GetDataRev10(host);
        const bool good = reply.isData() && locklink::CheckPageRev10(reply.bytes);
        const QByteArray result = good ? reply.bytes : QByteArray();
        // A cancel ends the read with what this attempt brought; the cancel is spent.
        const auto cancelTest = [&]() -> bool {
            if (!cancelled())
                return false;
            locklink::current().CommCancel = 0;
            host.setStatusText(1, texts::LangText(1342));
            return true;
        };
        if (!good) {
            // The time limit is looked at only after a failed attempt, so a good page that arrives
            // late is still returned.
            if (now() > deadline) {
                host.setStatusText(1, fixed::CommunicationTimeOut);
                return {};
            }
            ++attempts;
            // The running attempt number is added here and once more below, so failures weigh more
            // as they go on: from 0, and short of the cap, the total stands at 2, 6, 12, 20 and 30
            // after one to five of them.
            countRetries(attempts);
            if (cancelTest())
                return {};
            locklink::DelayMs(t.pageRetryPauseMs);
        }
        // Catches a cancel that came during a good attempt or during the retry pause; a good page
        // is still handed over.
        if (cancelTest())
            return result;
        countRetries(attempts);
        if (datastore::current().RetryTotal >= RetryLimit) {
            tell(texts::LangText(1341));
            return result;
        }
        if (good || attempts >= 5)
            return result;
    }
}

bool SendPage(locklink::LinkHost& host, int page)
{
    // Follows the same pattern of attempts and limits as ReceivePage, but the result says whether
    // the page was acknowledged, not why the loop ended.
    const MemoryLinkTimings& t = linkTimings();
    locklink::current().AckSeen = 0;
    buildPageCommand(locklink::PageOpWrite, page);
    host.setStatusText(1, texts::LangText(1346));
    locklink::current().PacketLength = PageDataLength;
    const qint64 deadline = now() + t.pageLimitMs;
    int attempts = 0;
    bool acked = false;
    for (;;) {
        host.setStatusText(2, pageText(page));
        // Entry 0 is taken by the command, so page n goes out under index n + 1: page 0 uses index
        // 1.
        const bool ok = memtool::SendDataRev10(host, page + 1);
        acked = acked || ok;
        if (!ok) {
            if (now() > deadline) {
                host.setStatusText(1, fixed::CommunicationTimeOut);
                return acked;
            }
            yield();
            ++attempts;
            countRetries(attempts);
            locklink::DelayMs(t.pageRetryPauseMs);
        }
        // Once the lock acknowledged the page it is written, whatever stops the call now.
        if (cancelled()) {
            // Unlike ReceivePage, this leaves CommCancel as it is.
            host.setStatusText(1, fixed::CommunicationAborted);
            return acked;
        }
        countRetries(attempts);
        if (datastore::current().RetryTotal >= RetryLimit) {
            tell(fixed::MaxRetryReached);
            return acked;
        }
        if (ok || attempts >= 5)
            return acked;
    }
}

// ---- Device and end commands --------------------------------------------------------------------

bool Up_loadCarrel(locklink::LinkHost& host, int startPack, int endPack)
{
    return device::Up_loadCarrel(host, startPack, endPack, carrelStyle());
}

locklink::LinkReply DownLoadCarrel(locklink::LinkHost& host)
{
    return device::DownLoadCarrel(host, carrelStyle());
}

bool SignOffCarrel(locklink::LinkHost& host)
{
    return device::SignOffCarrel(host, carrelStyle());
}

bool EndCommandCarrelA(locklink::LinkHost& host, std::optional<bool> success)
{
    // The payload is the same whatever success says; success only picks the closing status text,
    // and an absent value counts as true. The return value tells whether the command itself got
    // across, so a reported failed transmission still returns true.
    QByteArray payload;
    payload.append(static_cast<char>(4));
    payload.append('\0');
    payload.append('\0');
    locklink::current().PacketLength = 128;
    locklink::MakepacketZero(payload);
    host.setStatusText(1, fixed::SendingEndCommand);
    // First and last are both 0, so the upload covers a single packet.
    if (locklink::UpLdVR2(host, 0, 0)) {
        host.setStatusText(1, success.value_or(true) ? fixed::BlockReceivedSuccessfully
                                                     : fixed::TransmissionFailed);
        return true;
    }
    host.setStatusText(1, fixed::EndCommandNotReceived);
    yield();
    return false;
}

} // namespace memtool
