// The reader's frame decoding over any received bytes, checked against a plain reading of the
// frame layout: the first A5 on a byte boundary starts the frame, the check byte is the low byte
// of the sum of the eight bytes after it, and a sum under 16 never passes.
#include "reader/ReaderFrame.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray received(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const auto reading = reader::decodeReceived(received);

    size_t start = 0;
    while (start < size && data[start] != 0xA5)
        ++start;
    if (size < 10 || start == size) {
        if (reading)
            std::abort();
        return 0;
    }
    if (!reading)
        std::abort();
    bool valid = false;
    if (size - start >= 10) {
        unsigned sum = 0;
        for (size_t i = start + 1; i < start + 9; ++i)
            sum += data[i];
        valid = sum >= 16 && (sum & 0xFF) == data[start + 9];
    }
    if (reading->valid != valid)
        std::abort();
    if (!valid) {
        if (!reading->rawCardData.isEmpty() || !reading->cardType.isEmpty() ||
            reading->batteryCell != -1)
            std::abort();
        return 0;
    }
    const unsigned bitCount = data[start + 7];
    if (reading->cardType != QString::number(bitCount))
        std::abort();
    uint64_t bits = 0;
    for (size_t i = start + 1; i < start + 7; ++i)
        bits = bits << 8 | data[i];
    const uint64_t expected = bitCount == 26 ? (bits >> 1) & 0xFFFFFF : bits;
    if (reading->rawCardData !=
        QStringLiteral("%1").arg(expected, 12, 16, QLatin1Char('0')).toUpper())
        std::abort();
    const uint8_t battery = data[start + 8];
    const int cell = battery == 0x13 ? 1 : battery == 0x55 ? 2 : -1;
    if (reading->batteryCell != cell)
        std::abort();
    return 0;
}
