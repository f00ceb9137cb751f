#pragma once

#include "features/FeatureRow.h"

#include <QByteArray>

#include <array>
#include <cstdint>
#include <optional>

// The register block of a family-1 lock (block 12 of its memory, 128 data bytes) and its codecs, as
// pure functions over a FeatureRow and bytes. Data bytes are numbered 1 to 128; bytes 1 to 92
// continue the user image, bytes 93 to 128 are the register tail.
namespace features {

namespace RegisterBlock {
constexpr int BlockNumber = 12;
constexpr int Length = 128;
constexpr int TailLength = 36;
// The codecs reach up to data byte 123.
constexpr int MinLength = 123;

// Data bytes (1-based).
constexpr int Firmware = 94;
constexpr int Relays1 = 97;
constexpr int Relays2 = 98;
constexpr int PassTime = 100;
constexpr int LogPointerHigh = 101;
constexpr int LogPointerLow = 102;
constexpr int Options1 = 105;
constexpr int DayLight = 106;
constexpr int Options2 = 107;
constexpr int DoorNo = 109;
constexpr int Ambush = 120;
constexpr int LockoutAttempts = 121;
constexpr int LockoutTime = 123;

// Bits of byte 106.
constexpr int AutoDaylightBit = 3;    // Feature2
constexpr int DaylightInForceBit = 4; // from the PC clock at the moment of writing
constexpr int LogAreaBit = 5;         // the event log's second area

// Command payloads for the command block (packet 0).
inline const QByteArray ReadCommand = QByteArray::fromHex("010c0d");  // blocks 12 up to 13
inline const QByteArray WriteCommand = QByteArray::fromHex("020c0c"); // block 12
constexpr uint8_t UpdateCommand = 4;
// The register-update sub-code: firmware above 23 takes the new code.
constexpr int NewUpdateFirmware = 23;
constexpr uint8_t UpdateCodeNew = 55;
constexpr uint8_t UpdateCodeOld = 148;
// The three fixed bytes that follow the sub-code in every register-update command: the lock's own
// protocol values, not a secret.
constexpr std::array<uint8_t, 3> UpdateGuard = {17, 19, 51};
// Assumed when the block holds no register tail.
constexpr int DefaultFirmware = 27;
} // namespace RegisterBlock

// Patches row into block: bytes 97, 98 (bits 0-2), 100, 105 (bit 1), 106 (bits 3 and 4), 107
// (bit 0), 120, 121 and 123. Every other byte and bit keeps its value. daylightInForce is the
// PC clock's daylight-saving state at the moment of writing (bit 4 of byte 106). A row without an
// Ambush column is passed with Ambush Null. Empty when the block is shorter than MinLength.
std::optional<QByteArray> patchRegisterBlock(QByteArray block, const FeatureRow& row,
                                             bool daylightInForce);

// The row after reading block into before: Feature1 to Feature17 and Ambush are replaced, every
// other field keeps its value. Empty when the block is shorter than MinLength.
std::optional<FeatureRow> readRegisterBlock(const QByteArray& block, const FeatureRow& before);

// The columns the reader stores (and the writer reads, Ambush apart).
QStringList registerBlockColumns();

// The lock's firmware version from data byte 94 of a block: its hex digits read as a decimal
// number up to the first digit A to F (0x23 is 23, 0x1A is 1, 0xA3 is 0). DefaultFirmware when the
// block has no register tail.
int firmwareVersionOf(const QByteArray& block);

// The register-update command payload for a lock of that firmware version.
QByteArray registerUpdatePayload(int firmwareVersion);

} // namespace features
