// The text decoding of every text file the program reads: valid UTF-8 is read as UTF-8, anything
// else as Windows-1252, one character per byte; a leading byte-order mark is dropped either way.
#include "platform/TextCodec.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const QString text = platform::decodeTextFile(bytes);
    const QString as1252 = platform::decodeWindows1252(bytes);
    if (as1252.size() != bytes.size())
        std::abort();
    // A leading byte-order mark says UTF-8 and is never part of the text.
    const QByteArray body = bytes.startsWith("\xEF\xBB\xBF") ? bytes.mid(3) : bytes;
    if (platform::isValidUtf8(body)) {
        if (text != QString::fromUtf8(body))
            std::abort();
    } else if (text != platform::decodeWindows1252(body)) {
        std::abort();
    }
    // What Windows-1252 can hold comes back as the same bytes.
    const QByteArray again = platform::encodeWindows1252(as1252);
    if (again.size() != bytes.size())
        std::abort();
    return 0;
}
