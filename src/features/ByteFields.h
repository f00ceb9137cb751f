#pragma once

#include <QByteArray>

#include <cstdint>

// Byte and bit access by 1-based position, shared by the feature page and register block codecs.
namespace features::bytefields {

inline uint8_t at(const QByteArray& bytes, int position)
{
    return static_cast<uint8_t>(bytes[position - 1]);
}

inline void put(QByteArray& bytes, int position, uint8_t value)
{
    bytes[position - 1] = static_cast<char>(value);
}

inline uint8_t withBit(uint8_t byte, int bit, bool value)
{
    const auto mask = static_cast<uint8_t>(1u << bit);
    return value ? static_cast<uint8_t>(byte | mask) : static_cast<uint8_t>(byte & ~mask);
}

inline bool bitOf(uint8_t byte, int bit)
{
    return (byte >> bit) & 1u;
}

// A number field goes in as one byte; a stored value that does not fit a byte leaves the lock's.
inline void putNumber(QByteArray& bytes, int position, int value)
{
    if (value >= 0 && value <= 255)
        put(bytes, position, static_cast<uint8_t>(value));
}

} // namespace features::bytefields
