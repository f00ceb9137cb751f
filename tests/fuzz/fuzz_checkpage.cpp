// CheckPageRev10 over any bytes, checked against a plain recomputation of the page sum.
#include "link/Framing.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray reply(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const bool intact = locklink::CheckPageRev10(reply);
    bool expected = false;
    if (size >= 265) {
        unsigned s = 0;
        for (size_t i = 0; i < 263; ++i)
            s += data[i];
        expected = data[263] == ((s >> 8) & 0xFF) && data[264] == (s & 0xFF);
    }
    if (intact != expected)
        std::abort();
    return 0;
}
