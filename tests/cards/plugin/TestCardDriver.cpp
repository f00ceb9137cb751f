// A card driver for the tests, built under several type names and in misbehaving variants. Every
// request is appended, one a line, to the file named by QUILLON_TEST_DRIVER_LOG when it is set.
//
// Encoding gives the 26-bit form: "000000", two hex digits of the facility and four of the card
// number. Decoding such raw data answers type|facility|card|raw|0|.

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#define DRIVER_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

[[maybe_unused]] void logRequest(const char* request)
{
    const char* path = std::getenv("QUILLON_TEST_DRIVER_LOG");
    if (!path)
        return;
    if (FILE* f = std::fopen(path, "a")) {
        std::fprintf(f, "%s\n", request);
        std::fclose(f);
    }
}

[[maybe_unused]] int answerWith(const std::string& text, char* answer, int size)
{
    if (static_cast<int>(text.size()) >= size)
        return -1;
    std::memcpy(answer, text.c_str(), text.size() + 1);
    return static_cast<int>(text.size());
}

// The fields of "False|type|facility|card|issue|".
[[maybe_unused]] bool encodeFields(const std::string& r, std::string& facility, std::string& card)
{
    std::string fields[6];
    size_t start = 0;
    for (int i = 0; i < 6; ++i) {
        const size_t bar = r.find('|', start);
        if (bar == std::string::npos)
            return i == 5;
        fields[i] = r.substr(start, bar - start);
        start = bar + 1;
        if (i == 3) {
            facility = fields[2];
            card = fields[3];
        }
    }
    return true;
}

} // namespace

#ifndef DRIVER_NO_PROCESS
DRIVER_EXPORT int CardProcess(const char* request, char* answer, int answerSize)
{
    logRequest(request);
    const std::string r = request;
#ifdef DRIVER_BAD_ANSWER
    return answerWith("not|hex", answer, answerSize);
#endif
    if (r.rfind("True|", 0) == 0) {
        const std::string raw = r.substr(5);
        if (raw.size() != 12)
            return -1;
        const unsigned long facility = std::strtoul(raw.substr(6, 2).c_str(), nullptr, 16);
        const unsigned long card = std::strtoul(raw.substr(8, 4).c_str(), nullptr, 16);
        return answerWith(std::string(DRIVER_TYPE) + "|" + std::to_string(facility) + "|" +
                              std::to_string(card) + "|" + raw + "|0|",
                          answer, answerSize);
    }
    std::string facility, card;
    if (r.rfind("False|", 0) != 0 || !encodeFields(r, facility, card))
        return -1;
    char raw[32];
    std::snprintf(raw, sizeof raw, "000000%02lX%04lX",
                  std::strtoul(facility.c_str(), nullptr, 10) & 0xFF,
                  std::strtoul(card.c_str(), nullptr, 10) & 0xFFFF);
    return answerWith(raw, answer, answerSize);
}
#endif

#ifndef DRIVER_NO_ENTRY
DRIVER_EXPORT int DllRegisterServer()
{
    logRequest("register");
#ifdef DRIVER_SLOW_MS
    std::this_thread::sleep_for(std::chrono::milliseconds(DRIVER_SLOW_MS));
#endif
#ifdef DRIVER_FAIL_STATUS
    return DRIVER_FAIL_STATUS;
#else
    return 0;
#endif
}

DRIVER_EXPORT int DllUnregisterServer()
{
    return 0;
}
#endif
