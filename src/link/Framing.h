#pragma once

// Frames of the lock link and the byte conversions that the receive paths use.
//
// The link code lives in namespace `locklink`: a namespace called `link` cannot exist at global
// scope on Linux, because <unistd.h> (pulled in by every Qt header through <atomic>) declares the
// POSIX function ::link.
//
// Byte strings are QByteArray, one byte per element; positions in comments count from 1.

#include <QByteArray>
#include <QList>
#include <QVariant>

#include <cstdint>

namespace locklink {

// Control bytes of the lock link.
inline constexpr char SOH = 0x01;
inline constexpr char EOT = 0x04;
inline constexpr char ACK = 0x06;
inline constexpr char NAK = 0x15;

inline constexpr int PacketTableSize = 1056; // entries 0 to 1055
inline constexpr int BlockDataLength = 128;  // family-1 block data
inline constexpr int BlockFrameLength = 132; // SOH, number, complement, 128 data bytes, sum
inline constexpr int PageDataLength = 263;   // family-2/3 page data
inline constexpr int PageFrameLength = 265;  // page data (or lead byte + 262) and 16-bit sum
inline constexpr int PageCommandLength = 6;  // op, page high, page low, 00, 00, sum

// Page command operations of families 2 and 3.
inline constexpr uint8_t PageOpWrite = 0x05;
inline constexpr uint8_t PageOpRead = 0x06;
inline constexpr uint8_t PageOpEnd = 0x08;

inline constexpr int FeaturePage = 1022; // identification, door number, model code, firmware
inline constexpr int ClockPage = 1021;

// sum := (value + sum) mod 256; returns the new sum.
int AddCheckSum(int value, int& sum);

// 8-bit additive sum of the first count bytes (all bytes when count < 0 or beyond the end).
uint8_t Sum8(const QByteArray& bytes, int count = -1);
// 16-bit additive sum of the first count bytes (all bytes when count < 0 or beyond the end).
uint16_t Sum16(const QByteArray& bytes, int count = -1);

// Entry 0 of the packet table from a command payload (see PacketTable in LinkState.h): family 1
// frames it as XMODEM block 0 carrying the command block and sets LastBlock; families 2 and 3 give
// the payload followed by its 8-bit sum. A read (01) or write (02) payload first gets SlotDoorNo
// and SlotFunction appended. The payload is extended in place, as its callers expect. A failure
// (empty payload, a value outside 0 to 255) shows the standard error box named "MakepacketZero" and
// returns.
void MakepacketZero(QByteArray& payload);

// Cuts image into data frames first..last of the packet table (piece i-1 of the image goes to entry
// i; the whole image when first == last) and returns the number of PacketLength pieces in the
// image. The image is padded in place with FF to a whole number of pieces. Throws std::out_of_range
// for an index outside the table (or above 255 for family 1).
int Makepacket3(QByteArray& image, int first, int last);

// Frames one page into entry page + 1 (data padded in place with FF to PacketLength) and returns
// page + 1. Throws std::out_of_range for a page outside the table and std::invalid_argument for
// empty data.
int MakePageRev10(QByteArray& data, int page);

// True when reply is an intact page frame: at least 265 bytes whose bytes 264 and 265 are the
// 16-bit sum of bytes 1 to 263. Bytes after 265 are not looked at.
bool CheckPageRev10(const QByteArray& reply);

// Free-standing builders that do not touch the packet table (the peers and tests use them too).
QByteArray PageCommand(uint8_t op, int page);                  // 6 bytes
QByteArray PageFrame(const QByteArray& pageData);              // 263 data bytes (FF-padded) + sum
QByteArray XmodemBlock(int number, const QByteArray& data128); // 132 bytes

// The bytes of a byte string as an array indexed from 0 (empty for an empty string).
QList<uint8_t> StrToBytes(const QByteArray& text);
// The same for any value holding a byte string (QByteArray, or QString taken as Latin-1 codes).
QList<uint8_t> StrToBytes4(const QVariant& value);

} // namespace locklink
