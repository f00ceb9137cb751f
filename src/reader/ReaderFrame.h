#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// The desk card reader's frame, 10 bytes: start byte A5, six bytes of card data (48 bits, first
// byte most significant), the card's bit count (its card type, 1A for a 26-bit card), the battery
// state (13 good, 55 low) and a check byte, the low byte of the sum of the eight bytes between.
namespace reader {

constexpr int FrameBytes = 10;
constexpr char StartByte = static_cast<char>(0xA5);
constexpr unsigned char BatteryGoodByte = 0x13;
constexpr unsigned char BatteryLowByte = 0x55;

// What one batch of received bytes amounts to.
struct FrameReading {
    bool valid = false;
    QString rawCardData; // 12 upper-case hex digits; empty for a frame failing its check
    QString cardType;    // the bit count in decimal; empty for a frame failing its check
    // The battery cell a passing frame reports (1 good, 2 low); -1 leaves the display as it is.
    int batteryCell = -1;
};

// The check of a frame's hex text (two digits per byte from the start byte on): the eight bytes
// after the start byte summed, written in hex without leading zeros and cut to its last two
// digits, must equal the check field. A sum under 16 never matches, nor does a text shorter than
// 19 digits.
bool FrameOk(const QString& frameText);

// The frame in a batch of received bytes: the first start byte on a byte boundary and up to ten
// bytes from it. Nothing when the batch is shorter than a frame or holds no start byte; any bytes
// after the frame are ignored.
std::optional<FrameReading> decodeReceived(const QByteArray& received);

// The raw card data of a 26-bit card: of the 48 data bits (12 hex digits) the 24 between the
// card's two parity bits, bits 24 to 47, as 6 hex digits behind "000000".
QString rawData26(const QString& dataHex);

} // namespace reader
