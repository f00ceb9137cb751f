/*
 * Turns arbitrary fuzzer bytes into the inputs of the log readers: a whole memory image, a list of
 * pages or a clock page. Each function copies what it uses, so results don't depend on the
 * caller's buffer.
 */
#include "FuzzInputs.h"

#include "eventlog/LogImage.h"

namespace fuzzlog {

QByteArray family1Image(const uint8_t* data, size_t size)
{
    // The top bit of byte 0 selects a raw image of any length; otherwise a full-size image is
    // built.
    if (size > 0 && (data[0] & 0x80))
        return QByteArray(reinterpret_cast<const char*>(data + 1),
                          static_cast<qsizetype>(size - 1));
    using namespace eventlog::Family1Image;
    QByteArray image(13185, '\0');
    const int fixed[] = {PointerHigh, PointerLow, AreaFlag, ClockDay, ClockMonth, ClockYear};
    size_t at = 1;
    for (int position : fixed) {
        if (at < size)
            image[position - 1] = static_cast<char>(data[at++]);
    }
    if (at < size) {
        const size_t rest = size - at;
        for (int p = FirstAreaStart; p <= SecondAreaEnd; ++p) {
            // Skips the gap between the areas, which stays zero.
            if (p == FirstAreaEnd + 1)
                p = SecondAreaStart;
            // The 1-based position, modulo the remaining bytes, picks the source: with rest 10,
            // position 23 takes data[at + 3].
            image[p - 1] = static_cast<char>(data[at + static_cast<size_t>(p) % rest]);
        }
    }
    return image;
}

QVector<QByteArray> logPages(const uint8_t* data, size_t size)
{
    QVector<QByteArray> pages;
    size_t at = 0;
    while (at < size) {
        const size_t length = data[at++];
        // A length beyond the input is cut: bytes 5, 1, 2 give one two-byte page.
        const size_t take = length < size - at ? length : size - at;
        pages.append(
            QByteArray(reinterpret_cast<const char*>(data + at), static_cast<qsizetype>(take)));
        at += take;
    }
    return pages;
}

QByteArray clockPage(const uint8_t* data, size_t size)
{
    return size >= 4 ? QByteArray(reinterpret_cast<const char*>(data), 4) : QByteArray();
}

} // namespace fuzzlog
