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

} // namespace

bool isValidUtf8(QByteArrayView bytes)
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

QString decodeWindows1252(QByteArrayView bytes)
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
    return decodeEightBit(body);
}

std::optional<QString> decodeTextFileStrictly(const QByteArray& bytes)
{
    if (bytes.startsWith("\xFF\xFE"))
        return decodeUtf16Exactly(QByteArrayView(bytes).sliced(2), true);
    if (bytes.startsWith("\xFE\xFF"))
        return decodeUtf16Exactly(QByteArrayView(bytes).sliced(2), false);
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
        return decodeUtf16Exactly(bytes, oddNuls >= evenNuls);
    // NULs in a quarter of the places or more make no text of any kind (a binary file).
    if (4 * std::max(evenNuls, oddNuls) >= pairs)
        return std::nullopt;
    // A stray NUL byte here and there does not make UTF-16; it is part of the text.
    return decodeTextFile(bytes);
}

std::optional<QString> decodeUtf16Exactly(QByteArrayView bytes, bool littleEndian)
{
    if (bytes.size() % 2 != 0)
        return std::nullopt;
    QStringDecoder decoder(littleEndian ? QStringConverter::Utf16LE : QStringConverter::Utf16BE,
                           QStringConverter::Flag::Stateless);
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

namespace {

// Whether start reads as UTF-16 of that order. A start cut from a longer file may end inside a
// character: its odd last byte and a first half left at its end are not held against it.
bool readsAsUtf16(QByteArrayView start, bool littleEndian, bool wholeFile)
{
    if (!wholeFile) {
        start.truncate(start.size() - start.size() % 2);
        if (start.size() >= 2) {
            const auto hi =
                static_cast<unsigned char>(start[start.size() - (littleEndian ? 1 : 2)]);
            if (hi >= 0xD8 && hi <= 0xDB)
                start.chop(2);
        }
    }
    return decodeUtf16Exactly(start, littleEndian).has_value();
}

} // namespace

TextStart textStartOf(QByteArrayView start, bool wholeFile)
{
    if (start.startsWith("\xFF\xFE"))
        return {readsAsUtf16(start.sliced(2), true, wholeFile) ? TextForm::Utf16LE
                                                               : TextForm::NotText,
                2};
    if (start.startsWith("\xFE\xFF"))
        return {readsAsUtf16(start.sliced(2), false, wholeFile) ? TextForm::Utf16BE
                                                                : TextForm::NotText,
                2};
    if (start.startsWith("\xEF\xBB\xBF"))
        return {TextForm::EightBit, 3};
    // In UTF-16 little-endian (big-endian) text the high byte of a character below U+0100 (the
    // digits, commas, quotes and line ends of a list, Latin letters) is a NUL at an odd (even)
    // place; characters of other scripts have no NUL there, but the list's line ends still do.
    qsizetype nuls[2] = {0, 0};     // at even, odd places
    qsizetype lineEnds[2] = {0, 0}; // CR or LF as a UTF-16 unit: little-endian, big-endian
    bool crLf[2] = {false, false};
    const auto* b = reinterpret_cast<const unsigned char*>(start.data());
    const qsizetype n = start.size();
    for (qsizetype i = 0; i < n; ++i)
        if (b[i] == 0)
            ++nuls[i % 2];
    if (nuls[0] == 0 && nuls[1] == 0)
        return {TextForm::EightBit, 0};
    auto isEnd = [](unsigned char c) { return c == 0x0D || c == 0x0A; };
    for (qsizetype i = 0; i + 1 < n; i += 2) {
        if (isEnd(b[i]) && b[i + 1] == 0) {
            ++lineEnds[0];
            crLf[0] = crLf[0] || (b[i] == 0x0D && i + 3 < n && b[i + 2] == 0x0A && b[i + 3] == 0);
        }
        if (b[i] == 0 && isEnd(b[i + 1])) {
            ++lineEnds[1];
            crLf[1] =
                crLf[1] || (b[i + 1] == 0x0D && i + 3 < n && b[i + 2] == 0 && b[i + 3] == 0x0A);
        }
    }
    const qsizetype units = (n + 1) / 2;
    auto patternOf = [&](int order) {
        const qsizetype high = nuls[order == 0 ? 1 : 0];
        const qsizetype low = nuls[order == 0 ? 0 : 1];
        return crLf[order] ||
               (high >= 2 && high >= 4 * low && (lineEnds[order] >= 2 || 4 * high >= units));
    };
    // The order whose high bytes hold more NULs is tried first.
    const int first = nuls[1] >= nuls[0] ? 0 : 1;
    for (const int order : {first, 1 - first})
        if (patternOf(order) && readsAsUtf16(start, order == 0, wholeFile))
            return {order == 0 ? TextForm::Utf16LE : TextForm::Utf16BE, 0};
    return {TextForm::NotText, 0};
}

QString decodeEightBit(QByteArrayView bytes)
{
    return isValidUtf8(bytes) ? QString::fromUtf8(bytes) : decodeWindows1252(bytes);
}

bool holdsNonText(const QString& line)
{
    for (const QChar c : line) {
        switch (c.unicode()) {
        case 0x0000:
        case 0x0081:
        case 0x008D:
        case 0x008F:
        case 0x0090:
        case 0x009D:
            return true;
        default:
            break;
        }
    }
    return false;
}

} // namespace platform
