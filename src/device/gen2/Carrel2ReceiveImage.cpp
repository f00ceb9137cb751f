/*
 * Turns the raw replies of a slot fetch into parts ready for filing, or into a verdict saying why
 * there are none. programReads and logReads fix which pages are asked for, and the replies must
 * reach checkProgramReplies or checkLogReplies in that same order, since each is matched to its
 * read by index. Both checks go from reply size to collection mark to slicing, and the program
 * check then compares the door. No state is kept between calls: a result depends on the arguments
 * alone.
 */
#include "device/gen2/Carrel2ReceiveImage.h"

namespace device::carrel2 {

using datastore::LockFamily;

namespace {

constexpr char FF = static_cast<char>(0xFF);
constexpr int ChunkSize = 256;
constexpr int ChunkData = 250;
constexpr int FormatMarkAt = 33; // slot header positions from 1
constexpr int LogPositionAt = 17;
constexpr int LogStampBytes = 8; // the log position, the date and the three bytes after it
constexpr int LogDateAt = 19;
constexpr int LogFurtherAt = 22;
constexpr int Family3UserSectionBytes = 40 * ChunkSize; // each of the three user planes
// The three user planes take 3 * 10240 = 30720 bytes, so the first schedule chunk has its lead
// byte at index 30720 and its data from 30721.
constexpr int Family3ScheduleAt = 30721;                // data of the first schedule chunk, from 0
constexpr int Family3ScheduleChunks = 20;
constexpr int FixedScheduleRecordBytes = 60;
// Counted from 1, unlike Family3ScheduleAt: 30720 bytes of users and 20 * 256 of schedule end at
// 35840, so the feature page begins at index 35840.
constexpr int Family3FeatureAt = 35841;
constexpr int LogFirstPageLimit = 250;
constexpr int LogShortFirstPage = 5;

// Takes a position counted from 1 and checks no size itself, so callers test the length first. The
// cast keeps a byte such as FA at 250, where a signed char would give -6.
uint8_t at(const QByteArray& bytes, int position)
{
    return static_cast<uint8_t>(bytes.at(position - 1));
}

std::optional<ProgramSlotParts> family3Program(const QByteArray& image)
{
    if (image.size() != Family3ReceivedSize)
        return std::nullopt;
    ProgramSlotParts parts;
    // Group p is the p-th chunk of each of the three planes, each chunk's 250 data bytes after
    // its lead byte.
    for (int p = 0; p < Family3UserGroups; ++p) {
        // A group comes to 750 bytes. For p = 1 its pieces start at indexes 257, 10497 and 20737.
        QByteArray group;
        for (int plane = 0; plane < 3; ++plane)
            group.append(image.mid(plane * Family3UserSectionBytes + p * ChunkSize + 1, ChunkData));
        parts.userPages.append(group);
    }
    QByteArray schedule;
    for (int j = 0; j < Family3ScheduleChunks; ++j)
        schedule.append(image.mid(Family3ScheduleAt + j * ChunkSize, ChunkData));
    // The 20 chunks join to 5000 bytes; dropping the first 60 leaves the 4940 of
    // Family3ScheduleRecordBytes.
    parts.scheduleData = schedule.mid(FixedScheduleRecordBytes);
    parts.featureData = image.mid(Family3FeatureAt - 1, Family3FeatureBytes);
    return parts;
}

} // namespace

QVector<SlotRead> programReads(LockFamily family)
{
    switch (family) {
    case LockFamily::None:
        return {};
    case LockFamily::One:
    case LockFamily::Two:
        return {{0, 1, 64}};
    case LockFamily::Three:
        // These are 32640, 3456 and 128 bytes. checkProgramReplies addresses the replies by these
        // indexes, so a change of order here must be made there too.
        return {{0, 1, 255}, {1, 1, 27}, {2, 1, 1}};
    }
    return {};
}

QVector<SlotRead> logReads(LockFamily family)
{
    switch (family) {
    case LockFamily::None:
        return {};
    case LockFamily::One:
    case LockFamily::Two:
        return {{0, 1, 64}};
    case LockFamily::Three:
        // The slot header is reply 1 of a log fetch but reply 2 of a program fetch.
        return {{0, 1, 234}, {2, 1, 1}};
    }
    return {};
}

bool isSlotHeader(const QByteArray& header)
{
    return header.size() == SlotHeaderSize && header.mid(FormatMarkAt - 1, 3) == "VVV";
}

SlotCollection slotHeaderCollection(const QByteArray& header, bool log)
{
    if (header.size() != SlotHeaderSize)
        return SlotCollection::BadMark;
    if (isSlotHeader(header)) {
        // Only a log needs the stamp: a program slot with the mark counts as collected whatever
        // positions 17 to 24 hold.
        const bool stamped = !log || !blankBytes(header.mid(LogPositionAt - 1, LogStampBytes));
        return stamped ? SlotCollection::Collected : SlotCollection::NotCollected;
    }
    return header.mid(FormatMarkAt - 1, 3) == QByteArray(3, FF) ? SlotCollection::NotCollected
                                                                : SlotCollection::BadMark;
}

std::optional<QByteArray> family3ReceivedImage(const QByteArray& area0, const QByteArray& area1)
{
    if (area0.size() != Family3Area0Bytes || area1.size() != Family3Area1Bytes)
        return std::nullopt;
    return area0 + area1;
}

std::optional<ProgramSlotParts> receivedProgram(LockFamily family, const QByteArray& image)
{
    switch (family) {
    case LockFamily::None:
        return std::nullopt;
    case LockFamily::One:
    case LockFamily::Two:
        if (!isCarrelImage(image))
            return std::nullopt;
        return carrelProgramParts(image, family);
    case LockFamily::Three:
        return family3Program(image);
    }
    return std::nullopt;
}

std::optional<int> receivedProgramDoor(LockFamily family, const QByteArray& image)
{
    switch (family) {
    case LockFamily::None:
        return std::nullopt;
    case LockFamily::One:
    case LockFamily::Two:
        return carrelProgramDoor(image, family);
    case LockFamily::Three:
        // The size test has to come before at(), which would read past the end of a shorter image.
        return image.size() == Family3ReceivedSize ? std::optional<int>(at(image, Family3DoorAt))
                                                   : std::nullopt;
    }
    return std::nullopt;
}

std::optional<int> family3LogPosition(const QByteArray& header)
{
    if (header.size() != SlotHeaderSize)
        return std::nullopt;
    // High byte first. Bytes 00 F4 (244) give 250, which is kept; 00 FA (250) gives 256, the full
    // page; 00 F5 (245) gives 251 and so falls back to 5, as do erased bytes FF FF.
    const int p = 256 * at(header, LogPositionAt) + at(header, LogPositionAt + 1) + 6;
    // Records start at positions 4, 10, ... 250: the newest at 250 fills the page, which is taken
    // whole; any other position past 244 names no record.
    if (p == ChunkSize)
        return p;
    return p > LogFirstPageLimit ? LogShortFirstPage : p;
}

std::optional<PageFamilyLog> family3Log(const QByteArray& log, const QByteArray& header)
{
    const std::optional<int> position = family3LogPosition(header);
    if (!position || log.size() != Family3LogBytes)
        return std::nullopt;
    PageFamilyLog out;
    // The empty entry keeps list index and page number equal, so that page k sits at index k.
    out.pages.append(QByteArray());
    // Index 0 of the log is the first chunk's lead byte, hence the start at 1. A length of 256
    // runs on to index 256, the second chunk's lead byte.
    out.pages.append(log.mid(1, *position));
    // Entry k is the 256 bytes from the second byte of chunk k - 1. The last chunk has only 255
    // bytes from there; a filler byte stands for the one after it, which the decoder never reads
    // as a record, so that all of its records are decoded.
    for (int k = 2; k <= Family3LogChunks; ++k) {
        // k = 2 takes indexes 257 to 512; k = 117 starts at 29697 and finds only 255 of the 29952
        // bytes left.
        QByteArray entry = log.mid((k - 1) * ChunkSize + 1, ChunkSize);
        if (entry.size() < ChunkSize)
            entry.append(QByteArray(ChunkSize - entry.size(), FF));
        out.pages.append(entry);
    }
    // The pieces add up to LogHeaderSize: 1 + 3 + 1 + 3 + 256 = 264.
    out.header.append(FF);
    out.header.append(header.mid(LogDateAt - 1, 3));
    out.header.append('\0');
    out.header.append(header.mid(LogFurtherAt - 1, 3));
    out.header.append(QByteArray(256, FF));
    return out;
}

namespace {

// A reply's verdict on its own: a time-out, anything but data of exactly the read's size, or
// usable.
SlotVerdict replyVerdict(const locklink::LinkReply& reply, const SlotRead& read)
{
    if (reply.kind == locklink::LinkReply::Kind::TimeOut)
        return SlotVerdict::TimeOut;
    if (!reply.isData() || reply.bytes.size() != read.bytes())
        return SlotVerdict::BadReply;
    return SlotVerdict::Usable;
}

} // namespace

int verdictText(SlotVerdict verdict)
{
    switch (verdict) {
    case SlotVerdict::TimeOut:
        return 1432;
    case SlotVerdict::BadReply:
        return 1433;
    case SlotVerdict::WrongDoor:
        return 1460;
    case SlotVerdict::NotCollected:
        return 3371;
    case SlotVerdict::Usable:
    case SlotVerdict::BadFormat:
        break;
    }
    return 0;
}

ProgramSlot checkProgramReplies(LockFamily family, int doorNo,
                                const QVector<locklink::LinkReply>& replies)
{
    ProgramSlot slot;
    const QVector<SlotRead> reads = programReads(family);
    // The slot leaves here with its default verdict, BadReply. The count test is also what makes
    // indexing replies by read valid below.
    if (family == LockFamily::None || replies.size() != reads.size())
        return slot;
    const QVector<int> order =
        family == LockFamily::Three ? QVector<int>{1, 2, 0} : QVector<int>{0};
    for (int i : order) {
        slot.verdict = replyVerdict(replies[i], reads[i]);
        if (slot.verdict != SlotVerdict::Usable)
            return slot;
    }
    QByteArray image = replies[0].bytes;
    // Family 3 carries its mark in the area 2 page, the other families within the image itself.
    const SlotCollection collection = family == LockFamily::Three
                                          ? slotHeaderCollection(replies[2].bytes, false)
                                          : carrelProgramCollection(image);
    if (collection != SlotCollection::Collected) {
        slot.verdict = collection == SlotCollection::NotCollected ? SlotVerdict::NotCollected
                                                                  : SlotVerdict::BadFormat;
        return slot;
    }
    // Both lengths were checked against their reads, so the join succeeds; an empty image would be
    // turned down by receivedProgram for its size.
    if (family == LockFamily::Three)
        image = family3ReceivedImage(replies[0].bytes, replies[1].bytes).value_or(QByteArray());
    slot.parts = receivedProgram(family, image);
    if (!slot.parts) {
        slot.verdict = SlotVerdict::BadFormat;
        return slot;
    }
    const std::optional<int> door = receivedProgramDoor(family, image);
    // Tested before the comparison, because a missing number also differs from doorNo and would be
    // reported as another door.
    if (noDoorNumber(door)) {
        // The parts are already sliced at this point, so they are cleared to keep them from
        // standing beside a failure verdict.
        slot.parts.reset();
        slot.verdict = SlotVerdict::NotCollected;
        return slot;
    }
    if (door != doorNo) {
        slot.parts.reset();
        slot.verdict = SlotVerdict::WrongDoor;
        return slot;
    }
    // The other families keep the default of 27.
    if (family == LockFamily::One)
        slot.firmwareVersion = carrelFirmwareVersion(image);
    return slot;
}

LogSlot checkLogReplies(LockFamily family, const QVector<locklink::LinkReply>& replies)
{
    LogSlot slot;
    const QVector<SlotRead> reads = logReads(family);
    if (family == LockFamily::None || replies.size() != reads.size())
        return slot;
    // Only the log reply decides between the two texts: a header that timed out beside a good log
    // reply gives BadReply.
    if (family == LockFamily::Three && replyVerdict(replies[1], reads[1]) != SlotVerdict::Usable) {
        slot.verdict = replies[0].kind == locklink::LinkReply::Kind::TimeOut
                           ? SlotVerdict::TimeOut
                           : SlotVerdict::BadReply;
        return slot;
    }
    slot.verdict = replyVerdict(replies[0], reads[0]);
    if (slot.verdict != SlotVerdict::Usable)
        return slot;
    const QByteArray& image = replies[0].bytes;
    const SlotCollection collection = family == LockFamily::Three
                                          ? slotHeaderCollection(replies[1].bytes, true)
                                          : carrelLogCollection(image, family);
    if (collection == SlotCollection::NotCollected) {
        slot.verdict = SlotVerdict::NotCollected;
        return slot;
    }
    // Set ahead of the slicing so that each early return below reports a format failure; only
    // reaching the end turns it into Usable.
    slot.verdict = SlotVerdict::BadFormat;
    if (collection != SlotCollection::Collected)
        return slot;
    if (family == LockFamily::Three) {
        const std::optional<PageFamilyLog> log = family3Log(image, replies[1].bytes);
        if (!log)
            return slot;
        // Dropping the empty entry 0 leaves 117 pages, with the one cut at the log position at
        // index 0.
        slot.parts.pages = log->pages.mid(1); // the filing takes the newest page first
        slot.parts.header = log->header;
    } else {
        const std::optional<LogSlotParts> parts = carrelLogParts(image, family);
        if (!parts)
            return slot;
        slot.parts = *parts;
        if (family == LockFamily::One)
            slot.firmwareVersion = carrelFirmwareVersion(image);
    }
    slot.verdict = SlotVerdict::Usable;
    return slot;
}

} // namespace device::carrel2
