// The card driver for the common 26-bit card, shipped in the program's card driver folder.
//
// The card carries a leading even parity bit, an 8-bit facility code, a 16-bit card number and a
// trailing odd parity bit. Its raw card data is the 24 data bits without the parity bits, as the
// desk reader delivers them: "000000", two hex digits of the facility and four of the card number.
//
// Requests (see cards/DriverAnswer.h):
//   "True|<raw>"                          decode: answers "HID26bit|facility|card|raw|0|"
//   "False|HID26bit|facility|card|issue|" encode: answers the raw card data
// A request that does not describe a 26-bit card (other raw data, a facility above 255, a card
// number above 65535, a value that is not plain decimal digits) is refused with -1.

#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#define DRIVER_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

constexpr const char* TypeName = "HID26bit";

int answerWith(const std::string& text, char* answer, int size)
{
    if (!answer || size <= 0 || text.size() >= static_cast<size_t>(size))
        return -1;
    std::memcpy(answer, text.c_str(), text.size() + 1);
    return static_cast<int>(text.size());
}

// Plain decimal digits (at most 9 of them) up to limit.
std::optional<uint32_t> decimal(const std::string& text, uint32_t limit)
{
    if (text.empty() || text.size() > 9)
        return std::nullopt;
    uint32_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return std::nullopt;
        value = value * 10 + static_cast<uint32_t>(c - '0');
    }
    if (value > limit)
        return std::nullopt;
    return value;
}

std::optional<uint32_t> hexValue(const std::string& text)
{
    uint32_t value = 0;
    for (char c : text) {
        uint32_t digit = 0;
        if (c >= '0' && c <= '9')
            digit = static_cast<uint32_t>(c - '0');
        else if (c >= 'A' && c <= 'F')
            digit = static_cast<uint32_t>(c - 'A' + 10);
        else
            return std::nullopt;
        value = value * 16 + digit;
    }
    return value;
}

std::vector<std::string> fields(const std::string& text)
{
    std::vector<std::string> out;
    size_t start = 0;
    for (size_t bar = text.find('|'); bar != std::string::npos; bar = text.find('|', start)) {
        out.push_back(text.substr(start, bar - start));
        start = bar + 1;
    }
    out.push_back(text.substr(start));
    return out;
}

int decode(const std::string& raw, char* answer, int size)
{
    // Twelve upper-case hex digits, the upper six zero: no more than 24 data bits.
    if (raw.size() != 12 || raw.compare(0, 6, "000000") != 0)
        return -1;
    const std::optional<uint32_t> facility = hexValue(raw.substr(6, 2));
    const std::optional<uint32_t> card = hexValue(raw.substr(8, 4));
    if (!facility || !card)
        return -1;
    return answerWith(std::string(TypeName) + "|" + std::to_string(*facility) + "|" +
                          std::to_string(*card) + "|" + raw + "|0|",
                      answer, size);
}

int encode(const std::vector<std::string>& f, char* answer, int size)
{
    // False | type | facility | card | issue | (nothing after the last bar)
    if (f.size() != 6 || f[1] != TypeName || !f[5].empty())
        return -1;
    const std::optional<uint32_t> facility = decimal(f[2], 255);
    const std::optional<uint32_t> card = decimal(f[3], 65535);
    if (!facility || !card)
        return -1;
    static const char digits[] = "0123456789ABCDEF";
    const uint32_t bits = (*facility << 16) | *card;
    std::string raw = "000000";
    for (int shift = 20; shift >= 0; shift -= 4)
        raw += digits[(bits >> shift) & 0xF];
    return answerWith(raw, answer, size);
}

} // namespace

DRIVER_EXPORT int CardProcess(const char* request, char* answer, int answerSize)
{
    if (!request)
        return -1;
    const std::string r = request;
    if (r.rfind("True|", 0) == 0)
        return decode(r.substr(5), answer, answerSize);
    const std::vector<std::string> f = fields(r);
    if (f.front() == "False")
        return encode(f, answer, answerSize);
    return -1;
}

// Nothing to register on this system: the program finds drivers by their file.
DRIVER_EXPORT int DllRegisterServer()
{
    return 0;
}

DRIVER_EXPORT int DllUnregisterServer()
{
    return 0;
}
