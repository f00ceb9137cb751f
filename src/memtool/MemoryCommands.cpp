/*
 * Carries out the memory tool's three commands, reading a range, writing a range and clearing one
 * page, on a lock or on a transfer device. The parse functions turn box texts into checked
 * numbers, and the commands rely on those limits. Each command resets the shared link state,
 * builds its packets in PacketTable, then works the port through the LinkHost, writing progress to
 * the status panels and returning a MemoryResult. Page mode uses page frames, while the other
 * modes use 128-byte blocks at 9600. Packets have to be built before they are sent, and entry 0 is
 * kept for the command or header, so data blocks start at entry 1.
 */
#include "memtool/MemoryCommands.h"

#include "datastore/State.h"
#include "device/DeviceState.h"
#include "device/gen2/Carrel2Framing.h"
#include "device/gen2/Carrel2Link.h"
#include "link/Framing.h"
#include "link/Link.h"
#include "link/LinkState.h"
#include "link/LinkWait.h"
#include "memtool/FixedTexts.h"
#include "memtool/MemoryLink.h"
#include "texts/TextTable.h"

#include <QRegularExpression>

#include <array>
#include <stdexcept>

namespace memtool {

namespace {

constexpr int BlockBytes = 128;
constexpr int PageBytes = 262;        // the page bytes a write sends before its closing FF
constexpr int ClearedZeroBytes = 200; // a cleared page: 200 bytes 00, the rest FF
constexpr int ClearAttemptLimit = 100;

// Gives ModelFamily and CurModel back however a command ends.
class ModelGuard {
public:
    // Takes its copy when constructed, so a command must declare the guard before it or a helper
    // such as blockCommand changes ModelFamily.
    ModelGuard()
        : m_family(datastore::current().ModelFamily), m_model(datastore::current().CurModel)
    {
    }
    // Runs on every way out of a command, early returns and exceptions included.
    ~ModelGuard()
    {
        datastore::current().ModelFamily = m_family;
        datastore::current().CurModel = m_model;
    }
    // A copy would write the saved values back a second time, at the end of its own scope.
    ModelGuard(const ModelGuard&) = delete;
    ModelGuard& operator=(const ModelGuard&) = delete;

private:
    datastore::LockFamily m_family;
    QString m_model;
};

// Puts the shared state in order before a command. Clearing CommCancel keeps a cancel left from an
// earlier command from stopping this one. ModelGuard does not cover these fields, so they keep
// their values after the command ends.
void startCommand(int doorNo, int function)
{
    locklink::State& l = locklink::current();
    l.CommCancel = 0;
    l.FirmwareVersion = 27;
    l.SlotFunction = function;
    datastore::current().RetryTotal = 0;
    datastore::current().SlotDoorNo = QString::number(doorNo);
}

// Chooses the message for a read that brought nothing. The three device modes get their own
// wording for a timeout and for an error; a failed communication reads the same in every mode.
QString failureText(const locklink::LinkReply& reply, MemoryMode mode)
{
    const bool device = mode == MemoryMode::Carrel || mode == MemoryMode::CarrelRevised ||
                        mode == MemoryMode::Carrel2;
    switch (reply.kind) {
    case locklink::LinkReply::Kind::TimeOut:
        return device ? texts::LangText(3270) : texts::LangText(3271);
    case locklink::LinkReply::Kind::CommFailed:
        return texts::LangText(3272);
    case locklink::LinkReply::Kind::Error:
        return device ? texts::LangText(3273) : texts::LangText(3274);
    case locklink::LinkReply::Kind::Data:
        // A data reply gets here only when it held no bytes, since readFromLock asks for a failure
        // text just for a non-data or empty reply.
        break;
    }
    return fixed::NoInformationDownloaded;
}

// Builds the command packet for the block modes from three bytes: op (1 from the read, 2 from the
// write), first block, last block. Blocks 1 to 64 read as 01 01 40 in hex. Each cast keeps the low
// eight bits only, so both ends must lie in 0 to 255, which parseRange ensures.
QByteArray blockCommand(int op, const MemoryRange& r)
{
    QByteArray payload;
    payload.append(static_cast<char>(op));
    payload.append(static_cast<char>(r.start));
    payload.append(static_cast<char>(r.end));
    locklink::current().PacketLength = BlockBytes;
    // Overwrites the shared family, so the caller must already hold a ModelGuard.
    datastore::current().ModelFamily = datastore::LockFamily::One;
    locklink::MakepacketZero(payload);
    return payload;
}

// A second-generation header names the device's speed: while no speed is chosen (the device
// window has not been opened) the conversation stays at 9600 for the command.
class DeviceSpeedGuard {
public:
    DeviceSpeedGuard() : m_saved(device::current().CarrelBaud)
    {
        // A negative code means that no speed is chosen. All four flags are cleared first so that
        // 9600 is the only one set; a speed already chosen is left alone.
        if (device::baudCode(device::current()) < 0) {
            device::current().CarrelBaud = {};
            device::current().CarrelBaud[device::Baud9600] = true;
        }
    }
    ~DeviceSpeedGuard() { device::current().CarrelBaud = m_saved; }
    DeviceSpeedGuard(const DeviceSpeedGuard&) = delete;
    DeviceSpeedGuard& operator=(const DeviceSpeedGuard&) = delete;

private:
    std::array<bool, 4> m_saved;
};

// The second-generation header for payload, kept in entry 0 and where the device routines look
// for a memory area's header: entry 256 x bank.
bool carrel2Header(QByteArray payload, int bank)
{
    locklink::current().PacketLength = BlockBytes;
    // The bank is tested before anything uses it, because it also becomes a table index below.
    if (bank < 0 || bank > device::carrel2::MaxArea ||
        !device::carrel2::MakePacketZeroCarrel2(payload, bank))
        return false;
    // Bank 2 puts the copy in entry 512; for bank 0 the target is entry 0 itself.
    locklink::current().PacketTable[256 * bank] = locklink::current().PacketTable[0];
    return true;
}

// The second-generation sign-off, ending with the tool's own text when the device took it.
bool signOffCarrel2(locklink::LinkHost& host)
{
    // On failure panel 1 is left as the sign-off routine set it, and the caller decides what to
    // show.
    const bool taken = device::carrel2::SignOffCarrel2(host);
    if (taken)
        host.setStatusText(1, fixed::CommunicationsFinished);
    return taken;
}

// The shared answer whenever carrel2Header returns false, whether the bank was out of range or the
// header could not be made.
MemoryResult badBank()
{
    return {false, {}, texts::LangText(3275)};
}

void closePort(locklink::LinkHost& host)
{
    // A port error while closing is dropped here, so it cannot replace the result the command has
    // already reached.
    try {
        if (host.Comm1().portOpen())
            host.Comm1().setPortOpen(false);
    } catch (const platform::CommError&) {
    }
}

// Sends entries first..last with the block mode's sender.
bool sendBlocks(locklink::LinkHost& host, MemoryMode mode, int first, int last)
{
    // Only the block modes come here, since writeToLock finishes Page and Carrel2 in branches of
    // their own. The default therefore serves Direct.
    switch (mode) {
    case MemoryMode::Carrel:
        return UpLdVR2000(host, first, last);
    case MemoryMode::CarrelRevised:
        return Up_loadCarrel(host, first, last);
    default:
        return locklink::UpLdVR2(host, first, last);
    }
}

} // namespace

// Turns the two page boxes into a range, or returns nullopt and, if error is not null, fills in a
// message. Blank boxes take defaults. The bank in the range is not set here.
std::optional<MemoryRange> parseRange(MemoryMode mode, const QString& startText,
                                      const QString& endText, QString* error)
{
    MemoryRange r;
    if (mode == MemoryMode::Page) {
        const QString t =
            startText.trimmed().isEmpty() ? QStringLiteral("0000") : startText.trimmed();
        // At most four hex digits keeps the value within 0 to FFFF, so the conversion below cannot
        // overflow.
        static const QRegularExpression hex(QStringLiteral("^[0-9A-Fa-f]{1,4}$"));
        if (!hex.match(t).hasMatch()) {
            if (error)
                *error = texts::LangText(3276);
            return std::nullopt;
        }
        // Page mode handles a single page, so the end box is ignored: "1F" gives start and end 31.
        r.start = r.end = t.toInt(nullptr, 16);
        return r;
    }
    static const QRegularExpression dec(QStringLiteral("^[0-9]{1,3}$"));
    // Reads one decimal box, using fallback for a blank one. On failure it leaves *out untouched
    // and names the box in the message.
    const auto number = [&](const QString& text, const QString& fallback, const QString& box,
                            int* out) {
        const QString t = text.trimmed().isEmpty() ? fallback : text.trimmed();
        const int v = t.toInt();
        // Both tests are needed: toInt gives 0 for text that is no number, which only the pattern
        // catches, while "300" fits the pattern and only the limit refuses it.
        if (!dec.match(t).hasMatch() || v > 255) {
            if (error)
                *error = texts::LangText(3277).arg(box);
            return false;
        }
        *out = v;
        return true;
    };
    // The start box is checked first and a failure there ends the check, so one message is given
    // at a time.
    if (!number(startText, QStringLiteral("1"), QStringLiteral("Start Page"), &r.start) ||
        !number(endText, QString::number(defaultEndBlock(mode)), QStringLiteral("End Page"),
                &r.end))
        return std::nullopt;
    // A device slot holds 64 blocks of 128 bytes; "Carrel" names one past the last it wants.
    const int deviceLast = mode == MemoryMode::Carrel ? 65 : 64;
    // Carrel2 is left out on purpose of the 64-block limits: its pages may run to 255, and it has
    // its own lower bound next.
    const bool device = mode == MemoryMode::Carrel || mode == MemoryMode::CarrelRevised;
    // Page 0 is refused because writeToLock puts pages into the entries of their own numbers, and
    // entry 0 holds the header.
    if (mode == MemoryMode::Carrel2 && r.start < 1) {
        if (error)
            *error = QStringLiteral("Start Page must be a page from 1 to 255 for the transfer "
                                    "device.");
        return std::nullopt;
    }
    // The start stops at 64 even for Carrel, whose end may be 65.
    if (device && (r.start < 1 || r.start > 64)) {
        if (error)
            *error = QStringLiteral("Start Page must be a block from 1 to 64 for the transfer "
                                    "device.");
        return std::nullopt;
    }
    if (device && r.end > deviceLast) {
        if (error)
            *error = QStringLiteral("End Page must be a block from 1 to %1 for the transfer "
                                    "device.")
                         .arg(deviceLast);
        return std::nullopt;
    }
    // Equal ends pass and mean one block.
    if (r.end < r.start) {
        if (error)
            *error = texts::LangText(3278);
        return std::nullopt;
    }
    return r;
}

// The last block parseRange assumes when the end box is blank.
int defaultEndBlock(MemoryMode mode)
{
    switch (mode) {
    case MemoryMode::Carrel:
        return 65; // one past the last of a device slot's 64 blocks
    case MemoryMode::CarrelRevised:
    case MemoryMode::Carrel2:
        return 64; // the device links read first to last, both included
    // Serves Direct; parseRange returns for Page before it asks for a default.
    default:
        return 103;
    }
}

// A blank box means bank 0. Otherwise just one digit from 0 to 4 is taken, so "04" is refused.
std::optional<int> parseBank(const QString& text, QString* error)
{
    const QString t = text.trimmed();
    if (t.isEmpty())
        return 0;
    static const QRegularExpression digit(QStringLiteral("^[0-4]$"));
    if (!digit.match(t).hasMatch()) {
        if (error)
            *error = texts::LangText(3275);
        return std::nullopt;
    }
    return t.toInt();
}

// Reads a command byte leniently: blank gives 1, "12abc" gives 12, "abc" gives 0, and "-5" or
// "256" is refused.
std::optional<int> parseCommandByte(const QString& text, const QString& boxName, QString* error)
{
    if (text.trimmed().isEmpty())
        return 1;
    // The number the text begins with (after blanks), whatever follows it; 0 when it begins with
    // none. A sign before the digits makes a number outside 0 to 255.
    static const QRegularExpression lead(QStringLiteral("^\\s*([-+]?)0*([0-9]*)"));
    // Every part of the pattern may be empty, so it matches any text and a missing number shows up
    // as empty digits.
    const QRegularExpressionMatch m = lead.match(text);
    const QString sign = m.captured(1);
    const QString digits = m.captured(2);
    // Leading zeros are not captured, so "-0" has no digits left and counts as 0, not as negative.
    const bool negative = sign == QLatin1String("-") && !digits.isEmpty();
    // More than three digits after the leading zeros is already too large. Mapping it to 256 makes
    // the check below refuse it; toInt returns 0 on overflow, which would have been accepted.
    const int value = digits.size() > 3 ? 256 : digits.toInt();
    if (negative || value > 255) {
        if (error)
            *error = texts::LangText(3279).arg(boxName);
        return std::nullopt;
    }
    return value;
}

// Page mode gives the same span whatever the range. For blocks both ends count: 1 to 64 gives 128
// x 64 = 8192.
CellSpan fileCells(MemoryMode mode, const MemoryRange& range)
{
    if (mode == MemoryMode::Page)
        return {1, 264};
    return {0, BlockBytes * (range.end - range.start + 1)};
}

// Each of the three branches opens the port, receives, and ends the session in its own way,
// leaving its outcome in reply. The shared check at the end turns that into a result, so an
// unanswered ending does not discard bytes that arrived.
MemoryResult readFromLock(locklink::LinkHost& host, MemoryMode mode, const MemoryRange& range,
                          int doorNo)
{
    ModelGuard guard;
    startCommand(doorNo, 1);
    locklink::State& l = locklink::current();
    l.PacketLength = BlockBytes;
    locklink::LinkReply reply;
    if (mode == MemoryMode::Page) {
        if (!locklink::OpenCommPort(host, QStringLiteral("28800")))
            return {false, {}, fixed::CouldNotOpenPort};
        l.PacketLength = locklink::PageFrameLength - 2;
        l.LinkReady = 0;
        datastore::current().ModelFamily = datastore::LockFamily::Two;
        const QByteArray page = memtool::ReceivePage(host, range.start);
        reply = locklink::LinkReply::data(page); // empty: nothing came
        // The end command leaves "Ending the session..." in panel 1; the panel says how it ended.
        host.setStatusText(1, texts::LangText(locklink::EndCommandRev10(host) ? 1422 : 1423));
    } else if (mode == MemoryMode::Carrel2) {
        // Must stand before the header is built, because the header names the speed, and stays in
        // force until the session is over.
        DeviceSpeedGuard speed;
        if (!carrel2Header(device::CarrelReadPayload(range.start, range.end), range.bank))
            return badBank();
        host.setStatusText(1, texts::LangText(1431));
        if (!locklink::OpenCommPort(host, QStringLiteral("9600")))
            return {false, {}, fixed::CouldNotOpenPort};
        reply = device::carrel2::DownLoadCarrel2(host, range.bank);
        // The sign-off is the first operand, so it is sent even when the read brought nothing.
        if (!signOffCarrel2(host) && reply.isData() && !reply.bytes.isEmpty()) {
            // The pages came; only the sign-off went unanswered. Its failure exit said that a
            // transfer failed, which the read did not.
            host.setStatusText(2, QString());
            host.setStatusText(1, texts::LangText(3622));
        }
        closePort(host);
    } else {
        blockCommand(1, range);
        host.setStatusText(1, fixed::TransmittingDownload);
        // The steps are chained through ok: a port that did not open skips the header, and
        // CarrelRevised needs only the open port here.
        bool ok = locklink::OpenCommPort(host, QStringLiteral("9600"));
        // The revised device link sends its read header itself.
        if (ok && mode == MemoryMode::Carrel)
            ok = UpLdVR2000(host, 0, 0);
        else if (ok && mode == MemoryMode::Direct)
            ok = locklink::UpLdVR2(host, 0, 0);
        if (!ok) {
            host.setStatusText(1, fixed::CommandNotReceived);
            return {false, {}, fixed::CommandNotReceived};
        }
        host.setStatusText(1, fixed::ReadyToReceiveAll);
        l.PacketLength = BlockBytes;
        if (!locklink::OpenCommPort(host, QStringLiteral("9600")))
            return {false, {}, fixed::CouldNotOpenPort};
        if (mode == MemoryMode::CarrelRevised)
            reply = DownLoadCarrel(host);
        else
            reply = locklink::DnLdVR2(host, range.start);
        // The result of either ending is not looked at; reply alone decides success.
        if (mode == MemoryMode::Direct)
            EndCommandCarrelA(host);
        else
            SignOffCarrel(host);
    }
    // An empty data reply counts as a failure too, so a successful result has at least one byte.
    if (!reply.isData() || reply.bytes.isEmpty())
        return {false, {}, failureText(reply, mode)};
    return {true, reply.bytes, {}};
}

// The packets are built before the port is opened, so input that cannot be framed is turned down
// without any traffic. Only the sending of the data decides success; how the session ended affects
// the status texts alone.
MemoryResult writeToLock(locklink::LinkHost& host, MemoryMode mode, const MemoryRange& range,
                         const QByteArray& image, int doorNo, int function)
{
    ModelGuard guard;
    startCommand(doorNo, function);
    locklink::State& l = locklink::current();
    if (mode == MemoryMode::Page) {
        datastore::current().ModelFamily = datastore::LockFamily::Two;
        l.PacketLength = locklink::PageFrameLength - 2;
        // Bytes beyond 262 are dropped, so a 264-byte image loses its last two and goes out as 262
        // + 1 = 263 bytes with the closing FF.
        QByteArray data = image.left(PageBytes);
        data.append(static_cast<char>(0xFF));
        try {
            locklink::MakePageRev10(data, range.start);
        } catch (const std::exception&) {
            return {
                false, {}, texts::LangText(3280).arg(QString::number(range.start, 16).toUpper())};
        }
        if (!locklink::OpenCommPort(host, QStringLiteral("28800")))
            return {false, {}, fixed::CouldNotOpenPort};
        l.LinkReady = 0;
        const bool sent = memtool::SendPage(host, range.start);
        if (!sent)
            host.setStatusText(1, QStringLiteral("Failed"));
        const bool ended = locklink::EndCommandRev10(host);
        if (sent)
            closePort(host);
        // A failed send takes precedence over how the session ended. A page that was sent still
        // counts as written if the end command went unanswered.
        host.setStatusText(1, !sent   ? fixed::CommunicationAborted
                              : ended ? texts::LangText(1422)
                                      : texts::LangText(1423));
        return {sent, {}, sent ? QString() : texts::LangText(3281)};
    }
    if (mode == MemoryMode::Carrel2) {
        DeviceSpeedGuard speed;
        if (range.start < 1)
            return {false, {}, texts::LangText(3282)};
        if (!carrel2Header(device::CarrelWritePayload(range.start, range.end), range.bank))
            return badBank();
        // The pages go into the entries of their own numbers, in every bank: a page read from
        // an area is written back where it came from. The header stands in entry 0 and in entry
        // 256 x bank.
        for (int b = range.start; b <= range.end; ++b) {
            QByteArray data =
                image.mid(static_cast<qsizetype>(b - range.start) * BlockBytes, BlockBytes);
            // Fills a short block up to 128 bytes with FF. A 200-byte image for pages 5 and 6
            // leaves 72 bytes for page 6, so 56 are added; a page wholly past the image's end
            // becomes all FF.
            data.append(QByteArray(BlockBytes - data.size(), static_cast<char>(0xFF)));
            l.PacketTable[b] = locklink::XmodemBlock(b, data);
        }
        if (!locklink::OpenCommPort(host, QStringLiteral("9600")))
            return {false, {}, fixed::CouldNotOpenPort};
        // With pages held to 1 to 255, the header in entry 0, 256, 512 and so on is not
        // overwritten by a page.
        const int header = 256 * range.bank;
        // The pages are sent only once the header has gone through.
        const bool sent = device::carrel2::Up_loadCarrel2(host, header, header) &&
                          device::carrel2::Up_loadCarrel2(host, range.start, range.end);
        if (!sent)
            host.setStatusText(1, QStringLiteral("Failed"));
        // Signs off after a failed send as well; the answer does not change the result.
        signOffCarrel2(host);
        closePort(host);
        return {sent, {}, sent ? QString() : texts::LangText(3283)};
    }
    // Block 0 would replace the command in entry 0. parseRange lets a start of 0 through for
    // Direct, so the check is needed here.
    if (range.start < 1)
        return {false, {}, texts::LangText(3284)};
    blockCommand(2, range);
    // The data blocks go into the entries of their own numbers, after the command in entry 0.
    for (int b = range.start; b <= range.end; ++b) {
        QByteArray data =
            image.mid(static_cast<qsizetype>(b - range.start) * BlockBytes, BlockBytes);
        data.append(QByteArray(BlockBytes - data.size(), static_cast<char>(0xFF)));
        l.PacketTable[b] = locklink::XmodemBlock(b, data);
    }
    host.setStatusText(1, texts::LangText(1346));
    locklink::detail::yield();
    // The last point at which a cancel ends the write before the port is opened.
    if (locklink::detail::cancelled()) {
        host.setStatusText(1, fixed::CommunicationAborted);
        return {false, {}, fixed::CommunicationAborted};
    }
    // The revised device link takes the header without waiting for the device's NAK.
    if (mode == MemoryMode::CarrelRevised)
        l.LinkReady = -1;
    // The command in entry 0 must be accepted before any data block goes out; a port that will not
    // open is reported in the same way.
    if (!locklink::OpenCommPort(host, QStringLiteral("9600")) || !sendBlocks(host, mode, 0, 0)) {
        host.setStatusText(1, fixed::CommandNotReceived);
        if (mode == MemoryMode::CarrelRevised)
            SignOffCarrel(host);
        return {false, {}, fixed::CommandNotReceived};
    }
    const bool sent = sendBlocks(host, mode, range.start, range.end);
    if (mode == MemoryMode::CarrelRevised)
        SignOffCarrel(host);
    locklink::detail::yield();
    closePort(host);
    const QString failed =
        mode == MemoryMode::Direct ? texts::LangText(3285) : texts::LangText(3286);
    return {sent, {}, sent ? QString() : failed};
}

// Overwrites one page with the cleared pattern: entry 0 holds the write command, entry 1 the page
// frame, and the pair is repeated until the lock acknowledges, the user cancels or the attempts
// run out.
MemoryResult clearLockPage(locklink::LinkHost& host, int page)
{
    ModelGuard guard;
    startCommand(1, 1);
    locklink::State& l = locklink::current();
    datastore::current().ModelFamily = datastore::LockFamily::Two;
    l.PacketLength = locklink::PageFrameLength - 2;
    QByteArray cleared(ClearedZeroBytes, '\0');
    try {
        locklink::MakePageRev10(cleared, 0); // the cleared frame into entry 1
    } catch (const std::exception&) {
        return {false, {}, texts::LangText(3287)};
    }
    // Keeps the page within four hex digits, the width shown in panel 2, where page 31 appears as
    // 001F.
    if (page < 0 || page > 0xFFFF)
        return {false, {}, texts::LangText(3276)};
    // This length applies just while the command is made; the page frame length is put back before
    // sending starts.
    l.PacketLength = 5;
    l.PacketTable[0] = locklink::PageCommand(locklink::PageOpWrite, page);
    host.setStatusText(1, fixed::CommunicatingClear);
    host.setStatusText(2, QString::number(page, 16).toUpper().rightJustified(4, QLatin1Char('0')));
    l.PacketLength = locklink::PageFrameLength - 2;
    l.AckSeen = 0; // a new connection: the lock announces itself first
    // Uses up the cancel by resetting CommCancel, so a second call would return false. The caller
    // must return as soon as this gives true.
    const auto cancelled = [&] {
        if (!locklink::detail::cancelled())
            return false;
        l.CommCancel = 0;
        host.setStatusText(1, fixed::CommunicationAborted);
        return true;
    };
    // attempts counts failures from 0 and the limit itself is still allowed, so the page is
    // offered at most 101 times.
    for (int attempts = 0; attempts <= ClearAttemptLimit;) {
        locklink::UpLdPacket(host, 0);
        // Checked between the two packets, so that a cancel stops the attempt before the cleared
        // frame is sent.
        if (cancelled())
            return {false, {}, fixed::CommunicationAborted};
        locklink::UpLdPacket(host, 1);
        const auto answer = locklink::GetByte(host);
        // Just a single ACK byte counts as success; no answer or any other one leads to another
        // attempt.
        if (answer && answer->size() == 1 && answer->at(0) == locklink::ACK) {
            host.setStatusText(1, QStringLiteral("Page cleared"));
            closePort(host);
            return {true, {}, {}};
        }
        // A NAK is the lock refusing the page: a failed attempt, as silence is.
        ++attempts;
        if (cancelled())
            return {false, {}, fixed::CommunicationAborted};
    }
    host.setStatusText(1, fixed::CommandNotReceived);
    closePort(host);
    return {false, {}, texts::LangText(3288)};
}

} // namespace memtool
