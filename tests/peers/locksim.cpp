// quillon-locksim: a simulated lock on a pseudo-terminal, for trying transfers without hardware.
// Prints the device path to set as the program's serial port, then runs until interrupted.

#include "LockPeer.h"

#include <csignal>
#include <cstdio>
#include <cstring>
#include <pthread.h>
#include <string>
#include <utility>
#include <vector>

namespace {

const char* const kHelp =
    "usage: quillon-locksim [options]\n"
    "A simulated lock on a pseudo-terminal; prints the device path to set as the port.\n"
    "  --model M             VR1, VR2 (family 1), VR5 (family 2), VK6 ... (family 3); a model of\n"
    "                        another family than the open lock's tries the wrong-family fault\n"
    "  --door N              door number stored in the lock\n"
    "  --firmware HH         firmware byte (hex)\n"
    "  --events N            records in the event log (20)\n"
    "  --fast                send at once instead of at the line's speed\n"
    "Faults (N times each, on the frames or replies the lock sends next):\n"
    "  --bad-checksum N      frames with a wrong sum\n"
    "  --drop-byte N         frames one byte short\n"
    "  --extra-byte N        frames one byte long\n"
    "  --late-reply N        replies 1.5 s late\n"
    "  --refuse-write N      written frames answered NAK\n"
    "  --silent              never answer\n"
    "  --pull-after-bytes N  pull the cable once the program has sent N bytes\n"
    "  --pull-after-frames N pull the cable after N data frames (pages or blocks)\n"
    "  --pull-at-end         pull the cable when the end-of-session command comes\n"
    "  --refuse-end          family 1: answer the end-of-session command NAK\n"
    "  --ignore-end          family 1: fall silent at the end-of-session command\n"
    "  --help                this text\n";

int usage()
{
    // Bad arguments put the text on stderr and end with status 2, while --help prints it on stdout
    // and ends with 0, so an error never mixes with the device path on stdout.
    std::fputs(kHelp, stderr);
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    peers::LockPeer::Options opt;
    opt.paced = true;
    opt.nakIntervalMs = 500;
    int events = 20;
    std::vector<std::pair<peers::LockFault, int>> faults;
    bool silent = false;
    long long pullBytes = 0;
    int pullFrames = 0;
    bool pullAtEnd = false;
    peers::EndOfSession endAnswer = peers::EndOfSession::Taken;
    const std::pair<const char*, peers::LockFault> faultSwitches[] = {
        {"--bad-checksum", peers::LockFault::BadChecksum},
        {"--drop-byte", peers::LockFault::DropByte},
        {"--extra-byte", peers::LockFault::ExtraByte},
        {"--late-reply", peers::LockFault::LateReply},
        {"--refuse-write", peers::LockFault::RefuseWrite},
    };
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        // A switch that needs a value but comes last matches no branch below and ends in usage().
        // Numbers are not checked: text that is no number reads as 0, and door and firmware keep
        // their low byte, so --door 300 becomes 44.
        const bool hasValue = i + 1 < argc;
        if (a == "--model" && hasValue)
            opt.model = QString::fromLatin1(argv[++i]);
        else if (a == "--door" && hasValue)
            opt.doorNo = std::atoi(argv[++i]) & 0xFF;
        else if (a == "--firmware" && hasValue)
            opt.firmware = static_cast<int>(std::strtol(argv[++i], nullptr, 16)) & 0xFF;
        else if (a == "--events" && hasValue)
            events = std::atoi(argv[++i]);
        else if (a == "--fast")
            opt.paced = false;
        else if (a == "--silent")
            silent = true;
        else if (a == "--pull-after-bytes" && hasValue)
            pullBytes = std::atoll(argv[++i]);
        else if (a == "--pull-after-frames" && hasValue)
            pullFrames = std::atoi(argv[++i]);
        else if (a == "--pull-at-end")
            pullAtEnd = true;
        else if (a == "--refuse-end")
            endAnswer = peers::EndOfSession::Refused;
        else if (a == "--ignore-end")
            endAnswer = peers::EndOfSession::Unanswered;
        else if (a == "--help") {
            std::fputs(kHelp, stdout);
            return 0;
        } else {
            bool known = false;
            // The fault switches share one form, a name and a count, so a new one needs just a
            // table row and its help line. Giving a switch twice adds two entries, and both are
            // injected.
            for (const auto& [name, fault] : faultSwitches) {
                if (a == name && hasValue) {
                    faults.emplace_back(fault, std::atoi(argv[++i]));
                    known = true;
                }
            }
            if (!known)
                return usage();
        }
    }
    // Block the ending signals before the lock's thread starts, so that it inherits the mask and
    // the main thread alone takes them with sigwait.
    sigset_t ending;
    sigemptyset(&ending);
    sigaddset(&ending, SIGINT);
    sigaddset(&ending, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &ending, nullptr);
    peers::LockPeer lock(opt);
    // A lock in service has an event log: record k at k minutes past eight, event 1, user k.
    QList<QByteArray> log;
    // Zero or a negative count leaves the log empty.
    for (int k = 1; k <= events; ++k) {
        // Packs two decimal digits into one byte, so 59 becomes 0x59; it holds for 0 to 99.
        const auto bcd = [](int v) { return static_cast<char>(((v / 10) << 4) | (v % 10)); };
        QByteArray r;
        // The hour runs from 8 to 23 and then starts over, which keeps it a valid hour for any
        // count: record 75 is at 09:15, record 959 at 23:59 and record 960 at 08:00 again.
        r += bcd(8 + k / 60 % 16);
        r += bcd(k % 60);
        r += bcd(0);
        r += char(1);
        // The user number goes high byte first, so record 300 ends in 01 2C. Two bytes hold up to
        // 65535; later records wrap round to 0.
        r += static_cast<char>(k >> 8);
        r += static_cast<char>(k & 0xFF);
        log << r;
    }
    lock.setEventLog(log);
    // Faults, silence and cable pulls are set before the path is printed, so a program that waits
    // for the path meets the lock fully set up.
    for (const auto& [fault, count] : faults)
        lock.inject(fault, count);
    lock.setSilent(silent);
    // 0, the default, means no pull; a negative count is ignored as well.
    if (pullBytes > 0)
        lock.pullCableAfterBytes(pullBytes);
    if (pullFrames > 0)
        lock.pullCableAfterFrames(pullFrames);
    lock.pullCableAtEndOfSession(pullAtEnd);
    lock.answerEndOfSession(endAnswer);
    std::printf("%s\n", lock.devicePath().toLocal8Bit().constData());
    // Stdout is buffered in full when it goes to a pipe, and main sleeps next, so without the
    // flush a script waiting for the path would get nothing. The path is the sole line on stdout;
    // the notice for people goes to stderr.
    std::fflush(stdout);
    std::fprintf(stderr, "simulated %s (family %d) on %s; Ctrl-C ends it\n",
                 opt.model.toLocal8Bit().constData(), lock.family(),
                 lock.devicePath().toLocal8Bit().constData());
    int sig = 0;
    // Sleeps until SIGINT or SIGTERM arrives while the lock works on its own thread. As the
    // signals are blocked, they do not kill the process: sigwait returns, main ends with status 0
    // and the lock's destructor runs.
    sigwait(&ending, &sig);
    return 0;
}
