#pragma once

// What a second-generation transfer device hands back for a slot, and the pure slicing of it into
// what the lock decoders take. The device is not authenticated: every reply is checked for its
// exact length before any position in it is read, and a function given a reply of the wrong size
// gives nothing.
//
// Families 1 and 2 read pages 1 to 64 of memory area 0, the 8192-byte image the first generation
// also hands back (CarrelReceiveImage.h slices it). A family-3 slot lies in three areas: area 0
// (255 pages) and area 1 (27 pages) hold the program, 36096 bytes of 256-byte chunks; area 2 is one
// page, the slot header, with the log position, the device's date and the format mark 'VVV'. A
// family-3 log is 234 pages of area 0 (117 chunks) read with the slot header.

#include "device/SlotFiling.h"
#include "device/gen1/CarrelReceiveImage.h"
#include "link/Link.h"

#include <QByteArray>
#include <QVector>

#include <optional>

namespace device::carrel2 {

// One read request of a fetch: pages first to last (both included) of a memory area.
struct SlotRead {
    int area = 0;
    int firstPage = 1;
    int lastPage = 1;

    int bytes() const { return 128 * (lastPage - firstPage + 1); }
    bool operator==(const SlotRead&) const = default;
};

// The reads of a program fetch and of a log fetch for a lock family, in the order they are sent.
QVector<SlotRead> programReads(datastore::LockFamily family);
QVector<SlotRead> logReads(datastore::LockFamily family);

inline constexpr int SlotHeaderSize = 128;
inline constexpr int Family3Area0Bytes = 32640;
inline constexpr int Family3Area1Bytes = 3456;
inline constexpr int Family3ReceivedSize = Family3Area0Bytes + Family3Area1Bytes; // 36096
inline constexpr int Family3LogChunks = 117;
inline constexpr int Family3LogBytes = Family3LogChunks * 256; // 29952, pages 1 to 234
inline constexpr int Family3UserGroups = 40;
inline constexpr int Family3ScheduleRecordBytes = 4940; // 5000 less the six fixed records
inline constexpr int Family3FeatureBytes = 128;         // lead byte and 127 feature page bytes
inline constexpr int Family3DoorAt = 35845;             // position 5 of the feature page
inline constexpr int LogHeaderSize = 264;

// The slot header is exactly one page and carries 'VVV' at positions 33 to 35.
bool isSlotHeader(const QByteArray& header);
// Whether a family-3 slot holds what the device collected at the door, by its slot header: the
// device writes 'VVV' there (and, with a log, the log position and the lock's date at 17 to 24)
// once it has been to the lock. Marks still erased (FF FF FF), or a log header whose position,
// date and further bytes are all 00 or FF, mean it has not; any other mark is no slot header.
SlotCollection slotHeaderCollection(const QByteArray& header, bool log);

// Family 3: area 0 followed by area 1; nothing unless each is exactly its size.
std::optional<QByteArray> family3ReceivedImage(const QByteArray& area0, const QByteArray& area1);

// The parts of a received program for the filing: families 1 and 2 from an 8192-byte image with
// its format mark ('v' or 'V' at 8182), family 3 from the 36096-byte image of
// family3ReceivedImage. Nothing for an image of another size or without its mark, or another
// family.
std::optional<ProgramSlotParts> receivedProgram(datastore::LockFamily family,
                                                const QByteArray& image);
// The door a received program was collected from (family 1: register block position 109;
// families 2 and 3: feature page position 5); nothing for an image of the wrong size.
std::optional<int> receivedProgramDoor(datastore::LockFamily family, const QByteArray& image);

// Family 3: how much of the first log page the log decoder takes: the position of the newest
// record (from 1) in the slot header's positions 17 and 18, plus six. A full page (newest record at
// 250) is taken whole (256); any other length above 250 gives 5, so that it never reaches past the
// page. Nothing for a header that is not exactly one page.
std::optional<int> family3LogPosition(const QByteArray& header);

// Family 3: the log pages as the log decoder takes them (index 0 empty; 1 the first chunk's
// records up to the log position; 2 to 117 the further chunks, the last one included) and the
// 264-byte log header (FF, the date at header positions 19 to 21, 00, positions 22 to 24, 256
// FF). Nothing unless the log is exactly 117 chunks and the header exactly one page.
std::optional<PageFamilyLog> family3Log(const QByteArray& log, const QByteArray& header);

// How the replies of a fetch end, before anything is filed; the status text each failure shows.
enum class SlotVerdict {
    Usable,    // every reply exactly its size, the format mark and the door right
    TimeOut,   // a reply timed out: text 1432
    BadReply,  // an error, or a reply not exactly its size: text 1433
    BadFormat, // a format mark that is neither right nor erased: no text
    WrongDoor, // a program collected at another door: text 1460
    // The device has not been to the lock yet: nothing to file, and nothing failed (text 3371).
    NotCollected,
};
// The status text of a failure (0 for none).
int verdictText(SlotVerdict verdict);

struct ProgramSlot {
    SlotVerdict verdict = SlotVerdict::BadReply;
    std::optional<ProgramSlotParts> parts; // only when usable
    int firmwareVersion = 27;              // family 1: read from the image
};
// The replies of programReads(family), in that order, for the slot of doorNo. The replies are
// looked at area 1, area 2, then area 0 (the order the user is told of the first failure in);
// the format mark only when every reply is right, then the door (none at all: not collected).
ProgramSlot checkProgramReplies(datastore::LockFamily family, int doorNo,
                                const QVector<locklink::LinkReply>& replies);

struct LogSlot {
    SlotVerdict verdict = SlotVerdict::BadReply;
    LogSlotParts parts;       // only when usable
    int firmwareVersion = 27; // family 1: read from the image
};
// The replies of logReads(family), in that order. Family 3 looks at the slot header first: when
// it is not a whole page the text is that of the log reply's time-out, else that of a bad reply.
LogSlot checkLogReplies(datastore::LockFamily family, const QVector<locklink::LinkReply>& replies);

} // namespace device::carrel2
