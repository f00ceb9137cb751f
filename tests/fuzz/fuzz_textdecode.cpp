// The text decoding of every text file the program reads: a file behind a UTF-16 byte-order mark
// (either order) is UTF-16, valid UTF-8 is read as UTF-8, anything else as Windows-1252, one
// character per byte; a leading byte-order mark is dropped either way.
#include "FuzzRequire.h"
#include "platform/TextCodec.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>

using fuzz::require;

namespace {

// The UTF-16 code units of body in the given byte order, or nothing when body is not well-formed
// UTF-16 (an odd length, a surrogate without its partner).
std::optional<QString> utf16Units(const QByteArray& body, bool littleEndian)
{
    if (body.size() % 2 != 0)
        return std::nullopt;
    QString units;
    for (qsizetype i = 0; i < body.size(); i += 2) {
        const auto a = static_cast<uint8_t>(body.at(i));
        const auto b = static_cast<uint8_t>(body.at(i + 1));
        units.append(QChar(static_cast<char16_t>(littleEndian ? a | b << 8 : b | a << 8)));
    }
    for (qsizetype i = 0; i < units.size(); ++i) {
        if (units.at(i).isHighSurrogate()) {
            if (i + 1 >= units.size() || !units.at(i + 1).isLowSurrogate())
                return std::nullopt;
            ++i;
        } else if (units.at(i).isLowSurrogate()) {
            return std::nullopt;
        }
    }
    return units;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const QString text = platform::decodeTextFile(bytes);
    const QString as1252 = platform::decodeWindows1252(bytes);
    require(as1252.size() == bytes.size());

    const bool utf16le = bytes.startsWith("\xFF\xFE");
    const bool utf16be = bytes.startsWith("\xFE\xFF");
    if (utf16le || utf16be) {
        // Behind a UTF-16 mark: two bytes a character unit, the mark not part of the text.
        const QByteArray body = bytes.mid(2);
        require(text.size() <= (body.size() + 1) / 2);
        if (const std::optional<QString> units = utf16Units(body, utf16le)) {
            // A second mark right behind the first may be taken as a mark too.
            require(text == *units || (units->startsWith(QChar(0xFEFF)) && text == units->mid(1)));
        }
    } else {
        // A leading byte-order mark says UTF-8 and is never part of the text.
        const QByteArray body = bytes.startsWith("\xEF\xBB\xBF") ? bytes.mid(3) : bytes;
        if (platform::isValidUtf8(body))
            require(text == QString::fromUtf8(body));
        else
            require(text == platform::decodeWindows1252(body));
    }
    // What Windows-1252 can hold comes back as the same bytes.
    const QByteArray again = platform::encodeWindows1252(as1252);
    require(again.size() == bytes.size());
    return 0;
}
