#pragma once

// Conversions between byte strings, hex text and bit text, shared by the main program's libraries
// and the reader control library. Header-only and stateless, so that a library can include it
// without linking anything beyond Qt Core.

#include <QByteArray>
#include <QString>

#include <algorithm>
#include <exception>
#include <optional>

namespace hexconvert {

// The error of H2A for text that is not hexadecimal: number -1, source "H2A". Thrown by both the
// account data store's H2A and the reader control's.
class Q_DECL_EXPORT HexFormatError : public std::exception {
public:
    int number() const { return -1; }
    QString source() const { return QStringLiteral("H2A"); }
    QString description() const { return QStringLiteral("Not Hex Format"); }
    const char* what() const noexcept override { return "Not Hex Format"; }
};

// The value of one hex digit of either case, -1 for any other character.
inline int digitValue(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= '0' && u <= '9')
        return u - '0';
    if (u >= 'A' && u <= 'F')
        return u - 'A' + 10;
    if (u >= 'a' && u <= 'f')
        return u - 'a' + 10;
    return -1;
}

inline QChar digitChar(int value)
{
    return QLatin1Char("0123456789ABCDEF"[value & 0xF]);
}

// Hex text as H2A reads it: upper case, with a leading "0" when its length is odd.
inline void normaliseHex(QString& hex)
{
    hex = hex.toUpper();
    if (hex.size() % 2)
        hex.prepend(QLatin1Char('0'));
}

// H2A: count bytes (negative: to the end) from byte start (1-based) of the hex text; a start of 0
// or less or a count of 0 gives no bytes. Nothing when a character met is no hex digit.
inline std::optional<QByteArray> hexToBytes(QString hex, int start = 1, int count = -1)
{
    QByteArray out;
    if (start <= 0 || count == 0)
        return out;
    normaliseHex(hex);
    const qsizetype first = 2 * qsizetype(start) - 2;
    qsizetype last = count < 0 ? hex.size() : 2 * (qsizetype(start) + count - 1);
    last = std::min(last, hex.size());
    for (qsizetype i = first; i < last; i += 2) {
        const int hi = digitValue(hex[i]);
        const int lo = digitValue(hex[i + 1]);
        if (hi < 0 || lo < 0)
            return std::nullopt;
        out.append(static_cast<char>(hi * 16 + lo));
    }
    return out;
}

// Two upper-case hex digits per byte, a single blank between pairs when spaced.
inline QString bytesToHex(const QByteArray& bytes, bool spaced = false)
{
    QString out;
    out.reserve(bytes.size() * (spaced ? 3 : 2));
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const auto b = static_cast<unsigned char>(bytes[i]);
        if (spaced && i > 0)
            out += QLatin1Char(' ');
        out += digitChar(b >> 4);
        out += digitChar(b);
    }
    return out;
}

// The bytes read as a base-256 number, first byte most significant; no bytes give 0.
inline double bytesToNumber(const QByteArray& bytes)
{
    double n = 0;
    for (char c : bytes)
        n = n * 256 + static_cast<unsigned char>(c);
    return n;
}

// H2B: each hex digit (either case) becomes its four bits; any other character stays as it is.
inline QString hexToBits(const QString& hex)
{
    QString out;
    out.reserve(hex.size() * 4);
    for (QChar c : hex) {
        const int v = digitValue(c);
        if (v < 0) {
            out += c.toUpper();
            continue;
        }
        for (int bit = 3; bit >= 0; --bit)
            out += (v >> bit) & 1 ? QLatin1Char('1') : QLatin1Char('0');
    }
    return out;
}

// The hex digit of a group of exactly four "0"/"1" characters; nothing for any other text.
inline std::optional<QChar> bitGroupDigit(QStringView group)
{
    if (group.size() != 4)
        return std::nullopt;
    int v = 0;
    for (QChar c : group) {
        if (c != QLatin1Char('0') && c != QLatin1Char('1'))
            return std::nullopt;
        v = v * 2 + (c == QLatin1Char('1'));
    }
    return digitChar(v);
}

// B2H: padded on the left with "0" to a multiple of four characters, each group of four bits
// becomes its hex digit; a group that is not four bits stays as it is.
inline QString bitsToHex(const QString& bits)
{
    QString padded = bits;
    while (padded.size() % 4)
        padded.prepend(QLatin1Char('0'));
    QString out;
    for (qsizetype i = 0; i < padded.size(); i += 4) {
        const QStringView group = QStringView(padded).mid(i, 4);
        if (const auto digit = bitGroupDigit(group))
            out += *digit;
        else
            out += group;
    }
    return out;
}

} // namespace hexconvert
