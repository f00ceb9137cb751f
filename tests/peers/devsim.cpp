// quillon-devsim: a simulated transfer device on a pseudo-terminal, for trying device transfers
// without hardware. Prints the device path to set as the program's serial port, then takes
// commands on its standard input (help lists them) until it is interrupted or told to quit.
//
// The device's own lock side is simulated too: "program" takes a Send Program slot into a
// simulated lock at the door, whose program and event log the device then hands back on a receive;
// "visit" takes the device to a lock at a door without programming it. A door the device has not
// been to hands back what the send left in its slot, as a real device does.

#include "DevicePeer.h"
#include "LockPeer.h"

#include <QDate>
#include <QTime>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <map>
#include <memory>
#include <pthread.h>
#include <sstream>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

const char* const Help =
    "commands:\n"
    "  program DOOR MODEL     a lock of MODEL (VR2, VR5, VK6, ...) at DOOR takes the device's\n"
    "                         Send Program slot; its program and log go back on a receive\n"
    "  visit DOOR MODEL       the device goes to a lock of MODEL at DOOR (not programmed);\n"
    "                         its program and log go back on a receive\n"
    "  open DOOR USER [COUNT] the lock at DOOR logs COUNT openings (1) by USER, timed now\n"
    "  (a door the device has not been to hands back only what the send left there)\n"
    "  status                 the slots written and the locks programmed\n"
    "  quit\n";

int usage()
{
    std::fprintf(
        stderr,
        "usage: quillon-devsim --generation 1|2 [--fast] [--refuse-speed] [--fault F]...\n"
        "  --fast          answer at once instead of at the line's speed\n"
        "  --refuse-speed  second generation: leave speed blocks unanswered\n"
        "  --fault F       make fault F once: bad-sum, repeat-page, wrong-page,\n"
        "                  short-reply, nak-header, garbled-speed, speed-nak,\n"
        "                  stray-hello, no-signoff-ack (the last four: second generation)\n");
    return 2;
}

char bcd(int v)
{
    return static_cast<char>(((v / 10) << 4) | (v % 10));
}

struct SimulatedLock {
    std::unique_ptr<peers::LockPeer> peer;
    QString model;
    QList<QByteArray> log;
};

class Commands {
public:
    explicit Commands(peers::DevicePeer& dev) : m_dev(dev) {}

    // One command line; false for a line that is not understood.
    bool run(const std::string& line)
    {
        std::istringstream in(line);
        std::string cmd, a, b, c;
        if (!(in >> cmd))
            return true;
        in >> a >> b >> c;
        if (cmd == "program")
            return program(std::atoi(a.c_str()), QString::fromStdString(b).toUpper());
        if (cmd == "visit")
            return visit(std::atoi(a.c_str()), QString::fromStdString(b).toUpper());
        if (cmd == "open")
            return open(std::atoi(a.c_str()), std::atoi(b.c_str()),
                        c.empty() ? 1 : std::atoi(c.c_str()));
        if (cmd == "status") {
            status();
            return true;
        }
        if (cmd == "help") {
            std::fputs(Help, stderr);
            return true;
        }
        return false;
    }

private:
    SimulatedLock lockAt(int door, const QString& model) const
    {
        peers::LockPeer::Options options;
        options.model = model;
        options.doorNo = door;
        options.firmware = 0x25;
        return SimulatedLock{std::make_unique<peers::LockPeer>(options), model, {}};
    }

    bool program(int door, const QString& model)
    {
        if (door < 1 || door > doorCount() || model.isEmpty())
            return false;
        SimulatedLock lock = lockAt(door, model);
        const int family = lock.peer->family();
        const bool programmed = family == 1 ? m_dev.programFamily1Lock(door, *lock.peer)
                                : secondFamily3(family)
                                    ? m_dev.programFamily3Lock(door, *lock.peer)
                                    : m_dev.programPageLock(door, *lock.peer, userPages(family),
                                                            SchedulePages, FeaturePage);
        if (!programmed) {
            std::fprintf(stderr, "door %d holds no Send Program slot\n", door);
            return true;
        }
        m_locks[door] = std::move(lock);
        handBack(door);
        std::fprintf(stderr, "door %d: %s (family %d) programmed; its program and log are ready\n",
                     door, model.toLatin1().constData(), family);
        return true;
    }

    // The device collects at a lock that keeps the program it has (the simulated lock's own).
    bool visit(int door, const QString& model)
    {
        if (door < 1 || door > doorCount() || model.isEmpty())
            return false;
        const auto known = m_locks.find(door);
        if (known == m_locks.end() || known->second.model != model)
            m_locks[door] = lockAt(door, model);
        handBack(door);
        std::fprintf(stderr,
                     "door %d: the device has been to the %s there; its program and log "
                     "are ready\n",
                     door, model.toLatin1().constData());
        return true;
    }

    bool open(int door, int user, int count)
    {
        const auto it = m_locks.find(door);
        if (it == m_locks.end() || user < 1 || user > 5000 || count < 1 || count > 5000)
            return false;
        const QTime now = QTime::currentTime();
        for (int k = 0; k < count; ++k)
            it->second.log << (QByteArray(1, bcd(now.hour())) + bcd(now.minute()) +
                               bcd(now.second()) + char(1) + char(user >> 8) + char(user & 0xFF));
        handBack(door);
        std::fprintf(stderr, "door %d: %d events in its log\n", door,
                     static_cast<int>(it->second.log.size()));
        return true;
    }

    void status() const
    {
        for (const auto& [slot, written] : m_dev.writtenSlots()) {
            std::string areas;
            for (const auto& [area, blocks] : written.areaBlocks)
                areas += ", area " + std::to_string(area) + ": " + std::to_string(blocks.size()) +
                         " blocks";
            std::fprintf(stderr, "slot door %d function %d: %d blocks%s\n", slot.first, slot.second,
                         static_cast<int>(written.blocks.size()), areas.c_str());
        }
        for (const auto& [door, lock] : m_locks)
            std::fprintf(stderr, "lock at door %d: %s, %d events\n", door,
                         lock.model.toLatin1().constData(), static_cast<int>(lock.log.size()));
        std::fprintf(stderr, "reads %d, sign-offs %d\n", m_dev.readCount(), m_dev.signOffCount());
    }

    // What the device hands back for the door: the lock's program (function 1) and log (3).
    void handBack(int door)
    {
        const SimulatedLock& lock = m_locks.at(door);
        const int family = lock.peer->family();
        const QDate today = QDate::currentDate();
        QList<QByteArray> log = lock.log;
        // A family-1 log carries its dates as records of their own.
        if (family == 1 && !log.isEmpty())
            log.prepend(QByteArray(1, bcd(today.month())) + bcd(today.day()) +
                        bcd(today.year() % 100) + char(0x46) + char(0) + char(0));
        lock.peer->setEventLog(log, static_cast<uint8_t>(bcd(today.month())),
                               static_cast<uint8_t>(bcd(today.day())),
                               static_cast<uint8_t>(bcd(today.year() % 100)));
        m_dev.collectFrom(door, *lock.peer);
    }

    bool secondFamily3(int family) const { return family == 3 && m_dev.generation() == 2; }
    int doorCount() const { return m_dev.generation() == 2 ? 96 : 48; }

    static QList<int> userPages(int family)
    {
        return family == 2 ? QList<int>{0, 1, 2, 3, 4, 5} : QList<int>{0, 1, 400, 401, 600, 601};
    }
    static inline const QList<int> SchedulePages{832, 833, 834, 835, 836, 837};
    static constexpr int FeaturePage = 1022;

    peers::DevicePeer& m_dev;
    std::map<int, SimulatedLock> m_locks;
};

// The faults a person can ask for, by name.
const std::map<std::string, peers::DeviceFault> kFaults = {
    {"bad-sum", peers::DeviceFault::BadSum},
    {"repeat-page", peers::DeviceFault::RepeatPage},
    {"wrong-page", peers::DeviceFault::WrongPage},
    {"short-reply", peers::DeviceFault::ShortReply},
    {"nak-header", peers::DeviceFault::NakHeader},
    {"garbled-speed", peers::DeviceFault::GarbledSpeedAnswer},
    {"speed-nak", peers::DeviceFault::SpeedNak},
    {"stray-hello", peers::DeviceFault::StrayHello},
    {"no-signoff-ack", peers::DeviceFault::NoSignOffAck},
};

} // namespace

int main(int argc, char** argv)
{
    peers::DevicePeer::Options opt;
    opt.paced = true;
    int generation = 0;
    std::vector<peers::DeviceFault> faults;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--generation" && i + 1 < argc)
            generation = std::atoi(argv[++i]);
        else if (a == "--fast")
            opt.paced = false;
        else if (a == "--refuse-speed")
            opt.refuseSpeed = true;
        else if (a == "--fault" && i + 1 < argc && kFaults.count(argv[i + 1]))
            faults.push_back(kFaults.at(argv[++i]));
        else
            return usage();
    }
    if (generation != 1 && generation != 2)
        return usage();
    if (opt.refuseSpeed && generation != 2)
        return usage();
    opt.generation = generation;
    // Block the ending signals before any thread starts, so that they inherit the mask and the
    // main thread alone takes them with sigwait.
    sigset_t ending;
    sigemptyset(&ending);
    sigaddset(&ending, SIGINT);
    sigaddset(&ending, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &ending, nullptr);
    peers::DevicePeer dev(opt);
    for (peers::DeviceFault f : faults)
        dev.inject(f);
    std::printf("%s\n", dev.devicePath().toLocal8Bit().constData());
    std::fflush(stdout);
    std::fprintf(stderr,
                 "simulated transfer device (generation %d) on %s; type help for the commands, "
                 "Ctrl-C ends it\n",
                 generation, dev.devicePath().toLocal8Bit().constData());
    // Written by hand at a terminal's own speed (often 38400), bytes reach a device that hears
    // nothing; at 9600 its line gives every byte back, as the real line does.
    std::fprintf(stderr,
                 "it hears at 9600 baud%s and gives back every byte it hears there; bytes sent at "
                 "another line speed are lost\n",
                 generation == 2 ? " (a transfer's speed switch moves it up)" : "");
    // The commands run beside the device; the end of the input leaves the device running.
    Commands commands(dev);
    std::thread input([&commands] {
        std::string line;
        while (std::getline(std::cin, line)) {
            if (line == "quit") {
                ::kill(::getpid(), SIGTERM);
                return;
            }
            if (!commands.run(line))
                std::fprintf(stderr, "not understood: %s (help lists the commands)\n",
                             line.c_str());
        }
    });
    input.detach();
    int sig = 0;
    sigwait(&ending, &sig);
    return 0;
}
