// quillon-locksim: a simulated lock on a pseudo-terminal, for trying transfers without hardware.
// Prints the device path to set as the program's serial port, then runs until interrupted.

#include "LockPeer.h"

#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>
#include <pthread.h>

namespace {

int usage()
{
    std::fprintf(
        stderr,
        "usage: quillon-locksim [--model VR2|VR5|VK6|...] [--door N] [--firmware HH] [--events N] "
        "[--fast]\n");
    return 2;
}
} // namespace

int main(int argc, char** argv)
{
    peers::LockPeer::Options opt;
    opt.paced = true;
    opt.nakIntervalMs = 500;
    int events = 20;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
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
        else
            return usage();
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
    for (int k = 1; k <= events; ++k) {
        const auto bcd = [](int v) { return static_cast<char>(((v / 10) << 4) | (v % 10)); };
        QByteArray r;
        r += bcd(8 + k / 60 % 16);
        r += bcd(k % 60);
        r += bcd(0);
        r += char(1);
        r += static_cast<char>(k >> 8);
        r += static_cast<char>(k & 0xFF);
        log << r;
    }
    lock.setEventLog(log);
    std::printf("%s\n", lock.devicePath().toLocal8Bit().constData());
    std::fflush(stdout);
    std::fprintf(stderr, "simulated %s (family %d) on %s; Ctrl-C ends it\n",
                 opt.model.toLocal8Bit().constData(), lock.family(),
                 lock.devicePath().toLocal8Bit().constData());
    int sig = 0;
    sigwait(&ending, &sig);
    return 0;
}
