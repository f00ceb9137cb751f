// The text decoding of every text file the program reads: valid UTF-8 is read as UTF-8, anything
// else as Windows-1252, one character per byte.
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
    if (platform::isValidUtf8(bytes)) {
        if (text != QString::fromUtf8(bytes))
            std::abort();
    } else if (text != as1252) {
        std::abort();
    }
    // What Windows-1252 can hold comes back as the same bytes.
    const QByteArray again = platform::encodeWindows1252(as1252);
    if (again.size() != bytes.size())
        std::abort();
    return 0;
}
