// quillon-readersim: a simulated desk card reader on a pseudo-terminal, for trying the card
// windows without a reader. Prints the device path to set as the program's serial port, then
// takes commands on its standard input (help lists them) until it ends or is interrupted.

#include "ReaderPeer.h"

#include <cstdio>
#include <iostream>
#include <sstream>
#include <string>
#include <unistd.h>

namespace {

const char* const Help =
    "commands:\n"
    "  card HHHHHHHHHHHH [BITS] [good|low|HH]  present a card: 48 data bits as 12 hex digits,\n"
    "                                          its bit count (26) and the battery (good)\n"
    "  card26 FACILITY NUMBER [good|low|HH]    present a 26-bit card with its parity bits\n"
    "  hold MS                                 repeat the last card every MS milliseconds\n"
    "  release                                 stop repeating\n"
    "  fault badcheck|noise|partial|double|close   spoil the next card's frame\n"
    "  raw HH [HH ...]                         send these bytes as they are\n"
    "  silent on|off                           send nothing while on\n"
    "  quit\n";

// Good gives 0x13, low gives 0x55, and another word is read as hex up to FF. The byte is written
// only on success, so a caller's default survives a refused word.
bool parseBattery(const std::string& word, uint8_t& battery)
{
    if (word == "good")
        battery = 0x13;
    else if (word == "low")
        battery = 0x55;
    else {
        char* end = nullptr;
        const unsigned long v = std::strtoul(word.c_str(), &end, 16);
        // The end pointer shows whether the whole word was used: "1G" stops at the G and is
        // refused. A number too large for the type comes back as its maximum, so the 0xFF limit
        // refuses that too.
        if (word.empty() || *end || v > 0xFF)
            return false;
        battery = static_cast<uint8_t>(v);
    }
    return true;
}

// Twelve digits are 48 bits, so the conversion cannot overflow. The value is written before the
// limit is tested: 1FF against 0xFF returns false but leaves 511 in value, so callers must look at
// the result first.
bool parseHex(const std::string& word, unsigned long long limit, unsigned long long& value)
{
    char* end = nullptr;
    if (word.empty() || word.size() > 12)
        return false;
    value = std::strtoull(word.c_str(), &end, 16);
    return *end == '\0' && value <= limit;
}

} // namespace

int main()
{
    peers::ReaderPeer reader;
    std::printf("%s\n", reader.devicePath().toLocal8Bit().constData());
    // Into a pipe, the path would otherwise wait in the buffer and a script reading it would hang.
    // Messages for a person go to stderr, so the path is all that stdout carries.
    std::fflush(stdout);
    std::fprintf(stderr, "simulated card reader on %s; type help for the commands\n",
                 reader.devicePath().toLocal8Bit().constData());
    peers::ReaderCard last;
    bool haveCard = false;
    std::string line;
    while (std::getline(std::cin, line)) {
        std::istringstream in(line);
        std::string cmd;
        if (!(in >> cmd))
            continue;
        // Absent words leave their strings empty, which is how the commands below tell that an
        // argument was omitted.
        std::string a, b, c;
        in >> a >> b >> c;
        bool ok = true;
        if (cmd == "card") {
            unsigned long long data = 0;
            // The card is built apart from last, so a refused line leaves the card that hold
            // repeats as it was.
            peers::ReaderCard card;
            ok = parseHex(a, 0xFFFFFFFFFFFFull, data);
            card.data = data;
            if (ok && !b.empty()) {
                const int bits = std::atoi(b.c_str());
                ok = bits > 0 && bits <= 255;
                card.bitCount = static_cast<uint8_t>(bits);
            }
            if (ok && !c.empty())
                ok = parseBattery(c, card.battery);
            if (ok) {
                reader.present(card);
                last = card;
                haveCard = true;
            }
        } else if (cmd == "card26") {
            const int facility = std::atoi(a.c_str());
            const int number = std::atoi(b.c_str());
            uint8_t battery = 0x13;
            // The facility fills eight bits and the number sixteen, which with two parity bits
            // makes 26. Without a third word the battery keeps its default.
            ok = !a.empty() && !b.empty() && facility >= 0 && facility <= 255 && number >= 0 &&
                 number <= 65535 && (c.empty() || parseBattery(c, battery));
            if (ok) {
                last = peers::ReaderCard::wiegand26(facility, number, battery);
                reader.present(last);
                haveCard = true;
            }
        } else if (cmd == "hold") {
            const int ms = std::atoi(a.c_str());
            // A word that is no number reads as 0 and is refused like a zero interval. Before the
            // first accepted card there is nothing to repeat.
            ok = haveCard && ms > 0;
            if (ok)
                reader.hold(last, ms);
        } else if (cmd == "release") {
            reader.release();
        } else if (cmd == "fault") {
            if (a == "badcheck")
                reader.inject(peers::ReaderFault::BadCheck);
            else if (a == "noise")
                reader.inject(peers::ReaderFault::Noise);
            else if (a == "partial")
                reader.inject(peers::ReaderFault::Partial);
            else if (a == "double")
                reader.inject(peers::ReaderFault::TwoFrames);
            else if (a == "close")
                reader.inject(peers::ReaderFault::CloseLine);
            else
                ok = false;
        } else if (cmd == "raw") {
            QByteArray bytes;
            // This command may have more than three words, so the line is read again from just
            // after its name. "raw 01 A5" sends two bytes; one bad word ends the loop and nothing
            // is sent.
            std::istringstream words(line.substr(line.find("raw") + 3));
            std::string w;
            while (ok && words >> w) {
                unsigned long long v = 0;
                ok = w.size() <= 2 && parseHex(w, 0xFF, v);
                bytes += static_cast<char>(v);
            }
            if (ok)
                reader.send(bytes);
        } else if (cmd == "silent") {
            ok = a == "on" || a == "off";
            if (ok)
                reader.setSilent(a == "on");
        } else if (cmd == "help") {
            std::fputs(Help, stderr);
        } else if (cmd == "quit") {
            return 0;
        } else {
            ok = false;
        }
        if (!ok)
            std::fputs("not understood; type help for the commands\n", stderr);
        else if (!reader.lineOpen())
            std::fputs("the line is closed\n", stderr);
    }
    // Standard input ended (started in the background, say): keep the line until interrupted.
    for (;;)
        pause();
}
