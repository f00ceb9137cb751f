/*
 * Reads and writes single bits in byte strings and converts byte strings to and from hex text and
 * numbers. The bit functions share one rule for turning a bit number into a byte position, and
 * that rule also tells them when the string is too short: setting then lengthens it, reading
 * answers false. The door functions at the end join the two halves, going from stored hex text to
 * bytes, to one door's bit, and back to text.
 */
#include "datastore/Binary.h"

#include "platform/Prompt.h"

#include <cmath>

namespace datastore {
namespace {

// 1-based position from the start of the string of the byte that holds bit (or bytePos).
qsizetype bytePosition(qsizetype length, int bit, std::optional<int> bytePos)
{
    if (bytePos)
        return length - *bytePos + 1;
    // In a string of 2 bytes, bit 9 gives 2 - 1 = 1, the first byte.
    qsizetype pos = length - (bit / 8);
    // The bit lies before the first byte. The result is then the length the string would need,
    // which is more than it has: 1 byte and bit 10 give 2.
    if (pos <= 0)
        pos = (bit / 8) + 1;
    return pos;
}

} // namespace

void SetBit(bool value, QByteArray& bytes, int bit, std::optional<int> bytePos)
{
    qsizetype pos = bytePosition(bytes.size(), bit, bytePos);
    if (pos > bytes.size()) {
        // Zero bytes go in front, so the bits already there keep their numbers. The position must
        // then be worked out again: 1 byte and bit 10 grow to 2 bytes, and the bit is in byte 1.
        bytes.prepend(QByteArray(pos - bytes.size(), '\0'));
        pos = bytes.size() - (bit / 8);
    }
    const int inByte = bit % 8;
    // The remainder of a negative number is negative in C++, so the default bit of -1 ends here
    // and no bit is changed.
    if (inByte < 0 || pos < 1)
        return;
    const auto mask = static_cast<unsigned char>(1u << inByte);
    auto b = static_cast<unsigned char>(bytes[pos - 1]);
    b = value ? static_cast<unsigned char>(b | mask) : static_cast<unsigned char>(b & ~mask);
    bytes[pos - 1] = static_cast<char>(b);
}

bool GetBit(const QByteArray& bytes, int bit, std::optional<int> bytePos)
{
    const int inByte = bit % 8;
    if (inByte < 0)
        return false;
    const qsizetype pos = bytePosition(bytes.size(), bit, bytePos);
    // A bit outside the string reads as clear, so a short set need not be padded before it is
    // asked.
    if (pos > bytes.size() || pos < 1)
        return false;
    return (static_cast<unsigned char>(bytes[pos - 1]) & (1u << inByte)) != 0;
}

QString BitsToText(const QByteArray& bytes, int group, const QString& separator)
{
    const QString sep = separator.isEmpty() ? QStringLiteral(":") : separator;
    QString text;
    const int bits = static_cast<int>(bytes.size()) * 8;
    for (int i = 0; i < bits; ++i) {
        // The text is built from the lowest bit leftwards, so the separator goes in before the
        // first bit of each new group: byte 0x05 in groups of 4 gives "0000:0101".
        if (i > 0 && group > 0 && i % group == 0)
            text.prepend(sep);
        text.prepend(GetBit(bytes, i) ? QLatin1Char('1') : QLatin1Char('0'));
    }
    return text;
}

double BytesToNum(const QByteArray& bytes)
{
    return hexconvert::bytesToNumber(bytes);
}

QString BytesToHex(const QByteArray& bytes, int start, int count, const QString& separator)
{
    QString out;
    if (start <= 0 || count == 0)
        return out;
    // The end is zero-based and exclusive: start 2 and count 2 in 4 bytes give 3, so indexes 1 and
    // 2 are written.
    const qsizetype end =
        count < 0 ? bytes.size() : std::min<qsizetype>(bytes.size(), qsizetype(start) - 1 + count);
    for (qsizetype i = start - 1; i < end; ++i) {
        out += QStringLiteral("%1")
                   .arg(static_cast<unsigned char>(bytes[i]), 2, 16, QLatin1Char('0'))
                   .toUpper();
        out += separator;
    }
    return out;
}

QString BytesToHex(const QByteArray& bytes, int start, int count, int blanks)
{
    return BytesToHex(bytes, start, count, QString(std::max(blanks, 0), QLatin1Char(' ')));
}

QByteArray H2A(const QString& hex, int start, int count)
{
    auto bytes = hexconvert::hexToBytes(hex, start, count);
    if (!bytes)
        throw HexFormatError();
    return *std::move(bytes);
}

double RoundMod(double a, double b)
{
    // Both operands are rounded to whole numbers first, halves upwards, so a divisor of 0.4
    // becomes 0 and is refused below.
    const double ra = std::floor(a + 0.5);
    const double rb = std::floor(b + 0.5);
    if (rb == 0)
        throw std::domain_error("Division by zero");
    return ra - rb * std::trunc(ra / rb);
}

QByteArray NumToBytes(double number)
{
    QByteArray out;
    // Takes the lowest byte off each time and puts it in front: 258 gives 2, then 1, hence the
    // bytes 01 02. Zero and negative numbers give an empty string.
    while (number > 0) {
        out.prepend(static_cast<char>(static_cast<int>(RoundMod(number, 256))));
        number = std::trunc(number / 256);
    }
    return out;
}

QString StrToHex(const QByteArray& bytes, bool spaced)
{
    QString out;
    out.reserve(bytes.size() * 3);
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        platform::prompt().processEvents();
        out += QStringLiteral("%1")
                   .arg(static_cast<unsigned char>(bytes[i]), 2, 16, QLatin1Char('0'))
                   .toUpper();
        if (spaced && i + 1 < bytes.size())
            out += QLatin1Char(' ');
    }
    return out;
}

QByteArray readDoorBitSet(const QVariant& field)
{
    if (!field.isValid() || field.isNull() || field.toString().isEmpty())
        return QByteArray(1, '\0');
    return H2A(field.toString());
}

bool doorInSet(const QVariant& field, int door)
{
    return GetBit(readDoorBitSet(field), door - 1);
}

QString withDoor(const QVariant& field, int door, bool value)
{
    QByteArray set = readDoorBitSet(field);
    // Setting door 9 in "01" needs bit 8, so the set grows to two bytes and is stored as "0101".
    SetBit(value, set, door - 1);
    return BytesToHex(set);
}

} // namespace datastore
