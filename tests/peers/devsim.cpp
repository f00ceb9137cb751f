// quillon-devsim: a simulated transfer device on a pseudo-terminal, for trying device transfers
// without hardware. Prints the device path to set as the program's serial port, then runs until
// interrupted.

#include "DevicePeer.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <pthread.h>
#include <string>

namespace {

int usage()
{
    std::fprintf(stderr, "usage: quillon-devsim --generation 1|2 [--fast] [--refuse-speed]\n"
                         "  --fast          answer at once instead of at the line's speed\n"
                         "  --refuse-speed  second generation: leave speed blocks unanswered\n");
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    peers::DevicePeer::Options opt;
    opt.paced = true;
    int generation = 0;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--generation" && i + 1 < argc)
            generation = std::atoi(argv[++i]);
        else if (a == "--fast")
            opt.paced = false;
        else if (a == "--refuse-speed")
            opt.refuseSpeed = true;
        else
            return usage();
    }
    if (generation != 1 && generation != 2)
        return usage();
    if (opt.refuseSpeed && generation != 2)
        return usage();
    opt.generation = generation;
    // Block the ending signals before the device's thread starts, so that it inherits the mask
    // and the main thread alone takes them with sigwait.
    sigset_t ending;
    sigemptyset(&ending);
    sigaddset(&ending, SIGINT);
    sigaddset(&ending, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &ending, nullptr);
    peers::DevicePeer dev(opt);
    std::printf("%s\n", dev.devicePath().toLocal8Bit().constData());
    std::fflush(stdout);
    std::fprintf(stderr, "simulated transfer device (generation %d) on %s; Ctrl-C ends it\n",
                 generation, dev.devicePath().toLocal8Bit().constData());
    int sig = 0;
    sigwait(&ending, &sig);
    return 0;
}
