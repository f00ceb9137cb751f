#pragma once

// The slot image a first-generation device hands back for a read of pages 1 to 64, and the pure
// slicing of it into what the lock decoders take. Every function checks the image's size first;
// an image that is not exactly CarrelSlotSize bytes gives nothing.

#include "datastore/LockFamily.h"

#include <QByteArray>
#include <QVector>

#include <optional>

namespace device {

constexpr int CarrelReceiveSize = 8192;
constexpr int CarrelLogRecords = 1608; // family-1 log records the device carries
constexpr int Family1LockImageSize = 13184;

// The image is exactly 8192 bytes and carries the format mark 'v' or 'V' at position 8182.
bool isCarrelImage(const QByteArray& image);

// Whether a slot holds what the device collected at the door. The device writes its format mark
// (and, with a log, the lock's clock date beside the log pointer) only once it has been to the
// lock; until then the slot holds what the send wrote into its first page and erased memory (FF)
// everywhere else. A slot the device has not been to must never be filed: read as a log or a
// program it would replace what is stored with nothing.
enum class SlotCollection {
    Collected,    // the format mark, and with a log the lock's date or log pointer
    NotCollected, // the mark still erased (FF), or a log without any date or log pointer
    BadMark,      // a mark that is neither 'v', 'V' nor erased: not an image of the device's
};
// A program slot (8192 bytes): by its format mark (the receive then looks for a door number).
SlotCollection carrelProgramCollection(const QByteArray& image);
// A log slot (8192 bytes) of a lock of family: the format mark, then the log's stamp: family 1 the
// log pointer (8175, 8176) and the date (8190 to 8192); families 2 and 3 the date and the clock
// bytes after it (7923 to 7928). A stamp whose every byte is 00 or FF holds no date, which a lock
// always hands over with its log, an empty one included.
SlotCollection carrelLogCollection(const QByteArray& image, datastore::LockFamily family);
// Every byte of bytes is 00 or FF: memory no one wrote a value into.
bool blankBytes(const QByteArray& bytes);
// A program the device collected carries the lock's door number (carrelProgramDoor); 00 or FF
// there is no door number, so the slot holds no lock's program, whatever its mark says.
bool noDoorNumber(std::optional<int> door);

// The family-1 firmware version of position 8183: its two hexadecimal digits read as a decimal
// number (a digit A to F ends the number), 27 when that is not 23 to 27.
int carrelFirmwareVersion(const QByteArray& image);

// The door number the program was collected from: position 109 of the family-1 register block,
// position 5 of the families-2/3 feature page. Nothing for an image of the wrong size.
std::optional<int> carrelProgramDoor(const QByteArray& image, datastore::LockFamily family);

// One 5-byte device log record widened to the lock's 6-byte form: the year byte after the first
// two bytes of a date record (event 0x46), 0x30 otherwise.
QByteArray widenCarrelLogRecord(const QByteArray& record5, char yearByte);

// A family-1 device log laid out as the lock's own memory image (13184 bytes): records 1 to 800 at
// positions 1537..6336, 801 to 1608 at 8193..13040, the log pointer at 1509/1510 with the area flag
// at 1514, the date at 1521..1523. Nothing for an image of the wrong size.
std::optional<QByteArray> family1LogImage(const QByteArray& image);
// The year byte of a family-1 device log (position 8192).
char carrelLogYear(const QByteArray& image);

// Program slices.
QByteArray family1RegisterBlock(const QByteArray& image); // positions 1409..1536
// Family 2: six user pages, each 256 image bytes followed by six FF (lead byte first).
QVector<QByteArray> family2UserPages(const QByteArray& image);
// Family 3: the first two 750-byte page groups (the three 250-byte planes of each).
QVector<QByteArray> family3UserGroups(const QByteArray& image);
// Families 2 and 3: the feature page as the lock sends it (263 bytes, lead byte first).
QByteArray pageFamilyFeaturePage(const QByteArray& image);
// Families 2 and 3: the 144 compiled schedule records (1440 bytes) behind the six fixed ones.
QByteArray pageFamilyScheduleRecords(const QByteArray& image);

// Families 2 and 3: the log pages as the log decoder takes them (index 0 empty, 1 to 30) and the
// 264-byte log header. Page 1 is the used part of the newest page: positions 2 to 256 up to and
// including the first FF; a full page (no FF there) gets an FF end byte, so that its last record
// is read as well.
struct PageFamilyLog {
    QVector<QByteArray> pages;
    QByteArray header;
};
std::optional<PageFamilyLog> pageFamilyLog(const QByteArray& image);

} // namespace device
