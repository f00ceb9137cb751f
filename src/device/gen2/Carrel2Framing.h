#pragma once

// Blocks of the second-generation transfer device link: the header block that opens every
// exchange, the cutter that frames a slot image into numbered data blocks, and the speed-switch
// block with the reading of its answer.
//
// Every block is 132 bytes: SOH, the block number, its complement, 128 data bytes and their 8-bit
// sum. Packet table entry 0 holds the header of the current request; entries 1 to 255 carry image
// pages 1 to 255; entry 256 is kept for the header of a second memory area and never takes a page;
// entries 257 onward carry pages 256 onward, numbered again from block 1.

#include <QByteArray>
#include <QString>

#include <optional>

namespace device::carrel2 {

inline constexpr int BlockData = 128; // data bytes of every block
inline constexpr int SecondAreaHeaderSlot = 256;
inline constexpr int SpeedReplyLength = 265; // echo (132), ACK, answer block (132)
inline constexpr char Hello = 0x36;

// Header operations.
inline constexpr int OpRead = 1;
inline constexpr int OpWrite = 2;
inline constexpr int OpRegister = 3;
inline constexpr int OpSignOff = 4;

// The fields of a header block that do not come from the caller's payload.
struct HeaderFields {
    int baudCode = 0;     // 0, 1, 2 or 4
    int subCode = 0;      // memory area (or memory bank for the page tool), 0 to 255
    int doorNo = 0;       // the slot's door, 0 to 255
    int function = 0;     // the slot's function byte, 0 to 255
    bool family3 = false; // the slot's lock is family 3: function gets bit 2 (value 4)
};

// The 132-byte header block for payload (operation byte and its parameters; at most 126 bytes,
// leaving room for the two slot bytes). Empty when a field lies outside 0 to 255, the baud code is
// not 0, 1, 2 or 4, or the payload is empty or too long.
QByteArray headerBlock(const QByteArray& payload, const HeaderFields& fields);

// Builds the header into packet table entry 0 from the current baud choice, SlotDoorNo,
// SlotFunction and ModelFamily. payload is extended in place with the slot bytes and the zero fill.
// A value outside its range shows the standard error box named "MakePacketZeroCarrel2" and
// leaves entry 0 as it was. Returns whether entry 0 was written.
bool MakePacketZeroCarrel2(QByteArray& payload, int subCode);

// The image page (from 1) that packet table slot carries, or nothing for slot 256 and slots
// below 1.
std::optional<int> imagePageOfSlot(int slot);
// The block number that slot is framed with (its slot number and 255).
int blockNumberOfSlot(int slot);

// Pads image in place with FF to whole 128-byte pages and returns the page count (0 for an empty
// image).
int padToPages(QByteArray& image);

// The framed block for slot of a padded image: the whole image when wholeImage is set (a cut of a
// single slot, which must then be one page long), else the slot's page. Empty when the slot
// carries no page, the image lacks it or a whole image is not exactly one page.
QByteArray slotBlock(const QByteArray& paddedImage, int slot, bool wholeImage);

// Cuts image into packet table entries first to last (image padded in place) and returns the
// number of 128-byte pages. Pages count from the start of the image, not from first. Throws
// std::out_of_range for a slot outside the table or a range that includes slot 256, and
// std::invalid_argument when the image lacks a page the range asks for.
int Makepacket3(QByteArray& image, int first, int last);

// The speed-switch block for baudCode (0, 1, 2 or 4): a read of page 0 by door 254, function 1.
QByteArray speedBlock(int baudCode);
// The port settings after a switch to baudCode; empty for code 0 (the port stays at 9600).
QString speedSettings(int baudCode);

// What an answer to the speed block says.
enum class SpeedReply {
    Nothing,   // nothing came: try again as the port now is, not counted
    NoAck,     // no ACK at position 133 (or too short for it): back to 9600, counted
    NoConfirm, // ACK but no "GGGGGGGGGG" at positions 200 to 209: try again at the new speed
    Confirmed, // the device switched
};
SpeedReply readSpeedReply(const QByteArray& reply);

} // namespace device::carrel2
