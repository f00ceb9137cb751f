#pragma once

// Parsers of what a lock sends back, kept apart from the port so that they can be checked (and
// fuzzed) on their own. All of them accept any bytes: short, long or garbled input gives a "not
// intact" result, never an out-of-range read.

#include <QByteArray>
#include <QString>

#include <cstdint>

namespace locklink {

// What the page link hands back from a port read: the bytes after the 6-byte command echo, at most
// packetLength + 8 of them (271 for a page).
QByteArray PageReplyAfterEcho(const QByteArray& input, int packetLength);

// The feature page (page 1022) as identification and the door-number read decode it.
struct FeatureInfo {
    bool intact = false; // CheckPageRev10 passed
    int modelCode = 0;   // reply byte 13 read as two BCD digits; 0 when not BCD
    QString model;       // "" for a code outside the table
    QString firmware;    // reply byte 12 as two hex digits
    QString result;      // "2" (VR5), "3" (another model), "" (unknown code)
    bool vrx = false;    // VR6, VK6, VR7, VK7
    int linkReady = 0;   // 0 after a VR5 below firmware 10, else -1
    int doorNo = 0;      // reply byte 5
};
FeatureInfo DecodeFeaturePage(const QByteArray& reply);

// The outcome of the family-1 frame check.
enum class BlockCheck { Good, Bad, BadPacketNumber, Repeat };
// Judges one received 132-byte frame against the expected block number. A frame with the previous
// block's number and a good sum is a repeat (the lock missed the ACK). On Good, *data gets the 128
// data bytes. Frames of another length are Bad.
BlockCheck CheckBlockFrame(const QByteArray& frame, int expected, QByteArray* data);

// Model and firmware text of a family-1 lock from data byte 94 of its register block (block 12).
struct RegisterInfo {
    QString model;    // "VR2" or "VR1"
    QString firmware; // hex digits without a leading zero
};
RegisterInfo Family1ModelOfFirmware(uint8_t firmwareByte);

// A hex text read as a decimal number up to its first character that is not a decimal digit.
int LeadingNumber(const QString& text);

} // namespace locklink
