// The checks and slicing of what a second-generation transfer device hands back for a slot. The
// first byte chooses the family, the door and, two bits per reply, whether each reply is data, a
// time-out or an error; the rest is cut into the replies of a program and of a log fetch. Every
// reply is tried as it comes and zero-filled to its exact size, so that the slicing runs. A usable
// slot must keep its sizes, and nothing may read outside a reply.
#include "FuzzRequire.h"
#include "device/gen2/Carrel2ReceiveImage.h"
#include "eventlog/LogImage.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

using namespace device::carrel2;
using locklink::LinkReply;

using fuzz::require;

namespace {

LinkReply replyOf(int kind, const QByteArray& bytes)
{
    if (kind == 1)
        return LinkReply::timeOut();
    if (kind == 2)
        return LinkReply::error();
    return LinkReply::data(bytes);
}

// The replies of reads cut from input in turn; each is made exactly its size when padded is set.
QVector<LinkReply> cutReplies(const QVector<SlotRead>& reads, const QByteArray& input, int kinds,
                              bool padded)
{
    QVector<LinkReply> replies;
    qsizetype at = 0;
    for (const SlotRead& read : reads) {
        QByteArray bytes = input.mid(at, read.bytes());
        at += bytes.size();
        if (padded)
            bytes = bytes.leftJustified(read.bytes(), '\0', true);
        replies.append(replyOf(kinds & 3, bytes));
        kinds >>= 2;
    }
    return replies;
}

void checkProgram(int family, int door, const QVector<LinkReply>& replies)
{
    const ProgramSlot slot = checkProgramReplies(datastore::familyOfNumber(family), door, replies);
    require(slot.parts.has_value() == (slot.verdict == SlotVerdict::Usable));
    if (!slot.parts)
        return;
    const device::ProgramSlotParts& p = *slot.parts;
    require(slot.firmwareVersion >= 23 && slot.firmwareVersion <= 27);
    if (family == 1) {
        require(p.userImage.size() == device::CarrelReceiveSize && p.featureData.size() == 128);
    } else if (family == 2) {
        require(p.userPages.size() == 6 && p.featureData.size() == 263 &&
                p.scheduleData.size() == 1440);
        for (const QByteArray& page : p.userPages)
            require(page.size() == 262);
    } else {
        require(p.userPages.size() == Family3UserGroups &&
                p.featureData.size() == Family3FeatureBytes &&
                p.scheduleData.size() == Family3ScheduleRecordBytes);
        for (const QByteArray& group : p.userPages)
            require(group.size() == 750);
    }
}

void checkLog(int family, const QVector<LinkReply>& replies)
{
    const LogSlot slot = checkLogReplies(datastore::familyOfNumber(family), replies);
    if (slot.verdict != SlotVerdict::Usable)
        return;
    if (family == 1) {
        require(slot.parts.family1Image.size() == device::Family1LockImageSize);
        require(slot.firmwareVersion >= 23 && slot.firmwareVersion <= 27);
        return;
    }
    const QVector<QByteArray>& pages = slot.parts.pages;
    require(slot.parts.header.size() == LogHeaderSize);
    require(pages.size() == (family == 3 ? Family3LogChunks : 30));
    for (const QByteArray& page : pages)
        require(page.size() <= 256 && !page.isEmpty());
    if (family == 3) {
        const std::optional<int> position = family3LogPosition(replies[1].bytes);
        require(position && *position >= 5 && *position <= 256);
        require(pages.at(0).size() == *position);
    }
    // The decoder's page walk takes whatever the slicing gave.
    const eventlog::PageRun run = eventlog::joinLogPages(pages);
    require(run.run.size() % 6 == 0);
}

// The replies with the format mark and the door in place where the replies have room for them.
QVector<LinkReply> marked(int family, int door, QVector<LinkReply> replies)
{
    QByteArray& first = replies[0].bytes;
    if (family == 3) {
        QByteArray& header = replies.back().bytes;
        if (header.size() >= 35)
            header.replace(32, 3, "VVV");
        // The door sits in area 1 of a program.
        if (replies.size() == 3 && replies[1].bytes.size() == Family3Area1Bytes)
            replies[1].bytes[Family3DoorAt - 1 - Family3Area0Bytes] = static_cast<char>(door);
    } else if (first.size() == device::CarrelReceiveSize) {
        first[8181] = 'v';
        first[family == 1 ? 1408 + 108 : 7872 + 4] = static_cast<char>(door);
    }
    return replies;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    const int family = 1 + data[0] % 3;
    const int door = data[1];
    const int kinds = data[0] >> 2;
    const QByteArray input(reinterpret_cast<const char*>(data + 2),
                           static_cast<qsizetype>(size - 2));
    for (bool padded : {false, true}) {
        const QVector<LinkReply> program =
            cutReplies(programReads(datastore::familyOfNumber(family)), input, kinds, padded);
        checkProgram(family, door, program);
        const QVector<LinkReply> log =
            cutReplies(logReads(datastore::familyOfNumber(family)), input, kinds, padded);
        checkLog(family, log);
        if (padded) {
            // The marks and the door that zero padding would never give, so that usable slots
            // are reached.
            checkProgram(family, door, marked(family, door, program));
            checkLog(family, marked(family, door, log));
        }
    }
    return 0;
}
