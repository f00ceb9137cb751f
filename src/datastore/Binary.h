#pragma once

#include <QByteArray>
#include <QString>
#include <QVariant>

#include "common/HexConvert.h"

#include <optional>

// Byte strings (one byte per element, most significant first) and the bit and hex helpers that all
// lock and device code uses. Bits count from the lowest bit of the last byte: bit n lies n div 8
// bytes before the last one. Byte positions passed as bytePos count from the end (1 = last byte).
namespace datastore {

// H2A's error for text that is not hexadecimal: number -1, source "H2A".
using HexFormatError = hexconvert::HexFormatError;

void SetBit(bool value, QByteArray& bytes, int bit = -1, std::optional<int> bytePos = std::nullopt);
bool GetBit(const QByteArray& bytes, int bit, std::optional<int> bytePos = std::nullopt);
// "0"/"1" per bit, most significant first; with group > 0 a separator (":" when empty) between
// groups counted from the least significant end.
QString BitsToText(const QByteArray& bytes, int group = 0, const QString& separator = {});
double BytesToNum(const QByteArray& bytes);
// Two upper-case digits per byte from byte start (1-based), count bytes (-1: to the end), each pair
// followed by separator.
QString BytesToHex(const QByteArray& bytes, int start = 1, int count = -1,
                   const QString& separator = {});
// The same with a separator of n blanks.
QString BytesToHex(const QByteArray& bytes, int start, int count, int blanks);
// Hex text (either case, odd length read with a leading 0) to bytes; throws HexFormatError.
QByteArray H2A(const QString& hex, int start = 1, int count = -1);
QByteArray NumToBytes(double number);
double RoundMod(double a, double b);
// Two upper-case digits per byte, a single blank between pairs when spaced. Lets the window system
// process pending events before each byte.
QString StrToHex(const QByteArray& bytes, bool spaced);

// Door bit sets (Users.UserInLock, Users.UserEnabled): door d is bit d-1.
// A Null or empty field reads as a single zero byte.
QByteArray readDoorBitSet(const QVariant& field);
bool doorInSet(const QVariant& field, int door);
// Sets or clears door's bit and returns the text to store; the set never shrinks.
QString withDoor(const QVariant& field, int door, bool value);

} // namespace datastore
