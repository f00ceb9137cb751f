#include "platform/TextCodec.h"

#include <QStringDecoder>

#include <algorithm>
#include <array>
#include <optional>

namespace platform {
namespace {

// Windows-1252 assigns these code points to 0x80..0x9F; the five holes map to themselves.
constexpr std::array<char16_t, 32> kHighControls = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// UTF-16 in the given order, or nothing when the bytes are not whole, valid UTF-16 (an odd
// byte count, a lone surrogate) or hold a NUL character.
std::optional<QString> decodeUtf16Exactly(QByteArrayView bytes, QStringConverter::Encoding order)
{
    if (bytes.size() % 2 != 0)
        return std::nullopt;
    QStringDecoder decoder(order, QStringConverter::Flag::Stateless);
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return std::nullopt;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c.isNull() || c.isLowSurrogate())
            return std::nullopt;
        if (c.isHighSurrogate()) {
            if (i + 1 == text.size() || !text[i + 1].isLowSurrogate())
                return std::nullopt;
            ++i;
        }
    }
    return text;
}

} // namespace

bool isValidUtf8(const QByteArray& bytes)
{
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.constData());
    const qsizetype n = bytes.size();
    qsizetype i = 0;
    while (i < n) {
        const unsigned char c = p[i];
        int extra = 0;
        char32_t cp = 0;
        if (c < 0x80) {
            ++i;
            continue;
        } else if ((c & 0xE0) == 0xC0) {
            extra = 1;
            cp = c & 0x1F;
        } else if ((c & 0xF0) == 0xE0) {
            extra = 2;
            cp = c & 0x0F;
        } else if ((c & 0xF8) == 0xF0) {
            extra = 3;
            cp = c & 0x07;
        } else {
            return false;
        }
        if (i + extra >= n)
            return false;
        for (int k = 1; k <= extra; ++k) {
            if ((p[i + k] & 0xC0) != 0x80)
                return false;
            cp = (cp << 6) | (p[i + k] & 0x3F);
        }
        // Reject overlong forms, surrogates and values past U+10FFFF.
        if ((extra == 1 && cp < 0x80) || (extra == 2 && cp < 0x800) ||
            (extra == 3 && cp < 0x10000) || (cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF)
            return false;
        i += extra + 1;
    }
    return true;
}

QString decodeWindows1252(const QByteArray& bytes)
{
    QString out;
    out.reserve(bytes.size());
    for (char ch : bytes) {
        const auto b = static_cast<unsigned char>(ch);
        if (b >= 0x80 && b <= 0x9F)
            out.append(QChar(kHighControls[b - 0x80]));
        else
            out.append(QChar(static_cast<char16_t>(b)));
    }
    return out;
}

QByteArray encodeWindows1252(const QString& text)
{
    QByteArray out;
    out.reserve(text.size());
    for (QChar qc : text) {
        const char16_t u = qc.unicode();
        if (u < 0x80 || (u >= 0xA0 && u <= 0xFF)) {
            out.append(static_cast<char>(u));
            continue;
        }
        char mapped = '?';
        for (std::size_t k = 0; k < kHighControls.size(); ++k) {
            if (kHighControls[k] == u) {
                mapped = static_cast<char>(0x80 + k);
                break;
            }
        }
        out.append(mapped);
    }
    return out;
}

QString decodeTextFile(const QByteArray& bytes)
{
    // Editors on Windows save "Unicode" text as UTF-16 with a byte-order mark.
    const auto utf16 = bytes.startsWith("\xFF\xFE")   ? std::optional(QStringConverter::Utf16LE)
                       : bytes.startsWith("\xFE\xFF") ? std::optional(QStringConverter::Utf16BE)
                                                      : std::nullopt;
    if (utf16) {
        QStringDecoder decoder(*utf16, QStringConverter::Flag::Stateless);
        return decoder.decode(QByteArrayView(bytes).sliced(2));
    }
    QByteArray body = bytes;
    if (body.startsWith("\xEF\xBB\xBF"))
        body.remove(0, 3);
    if (isValidUtf8(body))
        return QString::fromUtf8(body);
    return decodeWindows1252(body);
}

std::optional<QString> decodeTextFileStrictly(const QByteArray& bytes)
{
    if (bytes.startsWith("\xFF\xFE"))
        return decodeUtf16Exactly(QByteArrayView(bytes).sliced(2), QStringConverter::Utf16LE);
    if (bytes.startsWith("\xFE\xFF"))
        return decodeUtf16Exactly(QByteArrayView(bytes).sliced(2), QStringConverter::Utf16BE);
    // NUL bytes in the even (odd) places: the high bytes of UTF-16 big-endian (little-endian)
    // text whose characters are mostly below U+0100, as settings are.
    qsizetype evenNuls = 0;
    qsizetype oddNuls = 0;
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        if (bytes[i] == '\0')
            ++(i % 2 == 0 ? evenNuls : oddNuls);
    }
    if (evenNuls == 0 && oddNuls == 0)
        return decodeTextFile(bytes);
    const qsizetype pairs = (bytes.size() + 1) / 2;
    if (2 * std::max(evenNuls, oddNuls) >= pairs)
        return decodeUtf16Exactly(bytes, oddNuls >= evenNuls ? QStringConverter::Utf16LE
                                                             : QStringConverter::Utf16BE);
    // NULs in a quarter of the places or more make no text of any kind (a binary file).
    if (4 * std::max(evenNuls, oddNuls) >= pairs)
        return std::nullopt;
    // A stray NUL byte here and there does not make UTF-16; it is part of the text.
    return decodeTextFile(bytes);
}

std::optional<QString> decodePlainTextFile(const QByteArray& bytes)
{
    std::optional<QString> text = decodeTextFileStrictly(bytes);
    if (!text)
        return std::nullopt;
    for (const QChar c : *text) {
        switch (c.unicode()) {
        case 0x0000:
        // The five bytes Windows-1252 leaves unassigned, which decode to themselves.
        case 0x0081:
        case 0x008D:
        case 0x008F:
        case 0x0090:
        case 0x009D:
            return std::nullopt;
        default:
            break;
        }
    }
    return text;
}

} // namespace platform
