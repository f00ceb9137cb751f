#pragma once

#include <QString>

#include <cstdint>
#include <optional>

namespace features {

// The lock's coding of the duress ("ambush") prefix in one byte: the first digit in the high
// nibble, the second in the low nibble, the digit 0 as hex B (the lock's digit coding). A one-digit
// prefix sits in the low nibble with the high nibble 0; the byte 0 means no prefix.

// The byte for an Ambush value. A Null or empty value, and text that is not one or two hexadecimal
// digits, give 0 (no prefix). Only the first two characters count (the column holds two).
uint8_t encodeDuressPrefix(const std::optional<QString>& ambush);

// The Ambush text for a byte: upper-case hex digits without a leading zero, each B read as the
// digit 0; the byte 0 gives the empty text. A one-digit prefix comes back as one character.
QString decodeDuressPrefix(uint8_t byte);

} // namespace features
