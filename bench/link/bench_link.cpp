// Reading all 2000 user slots of a family-3 lock (40 page groups, pages p, 400 + p and 600 + p) and
// writing them back, against the simulated lock pacing its output at 28800 baud. Reported: the
// time against the time the bytes need on the wire (10 bits a byte, echo included), and the share
// of a core the link used while it waited.

#include "LockPeer.h"
#include "datastore/State.h"
#include "link/LineWait.h"
#include "link/Link.h"
#include "platform/Clock.h"
#include "platform/EventWait.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>

#include <chrono>
#include <ctime>

namespace {

double threadCpuSeconds()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

QList<int> userPages()
{
    QList<int> pages;
    for (int p = 0; p < 40; ++p)
        pages << p << 400 + p << 600 + p;
    return pages;
}

void BM_Family3UsersReadAndWriteBack(benchmark::State& state)
{
    using namespace locklink;
    peers::LockPeer::Options opt;
    opt.model = QStringLiteral("VK6");
    opt.paced = true;
    peers::LockPeer lock(opt);
    datastore::reset();
    locklink::reset();
    datastore::current().ModelFamily = datastore::LockFamily::Three;
    PortHost host;
    host.Comm1().setDevicePath(lock.devicePath());
    if (!OpenCommPort(host)) {
        state.SkipWithError("port did not open");
        return;
    }
    const QList<int> pages = userPages();
    // Wire bytes of one page read: command and its echo, the 265-byte reply; of one write: command,
    // frame, both echoes, ACK.
    const double wireBytes = double(pages.size()) * ((6 * 2 + 265) + (6 * 2 + 265 * 2 + 1));
    const double wireSeconds = wireBytes * 10.0 / 28800.0;
    // The stricter yardstick: only what the lock's side of the line carries (echo and replies).
    const double lockLineSeconds =
        double(pages.size()) * ((6 + 265) + (6 + 265 + 1)) * 10.0 / 28800.0;
    double lockLineRatio = 0;
    double ratio = 0;
    double cpuShare = 0;
    for (auto _ : state) {
        // The lock's first NAK is heard before timing starts, as identification would have.
        current().LinkReady = 0;
        current().CommCancel = 0;
        state.PauseTiming();
        if (!ReceivePage(host, 0).isData()) {
            state.SkipWithError("first read failed");
            return;
        }
        state.ResumeTiming();
        const auto t0 = std::chrono::steady_clock::now();
        const double c0 = threadCpuSeconds();
        QList<QByteArray> read;
        for (int p : pages) {
            const LinkReply r = ReceivePage(host, p);
            if (!r.isData() || r.bytes.isEmpty()) {
                state.SkipWithError("read failed");
                return;
            }
            read << r.bytes.mid(1, 262) + QByteArray(1, char(0xFF));
        }
        for (int i = 0; i < pages.size(); ++i) {
            current().PacketLength = 263;
            QByteArray data = read[i];
            MakePageRev10(data, pages[i]);
            if (!SendPage(host, pages[i])) {
                state.SkipWithError("write failed");
                return;
            }
        }
        const double wall =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        ratio = wall / wireSeconds;
        lockLineRatio = wall / lockLineSeconds;
        cpuShare = (threadCpuSeconds() - c0) / wall;
    }
    state.counters["wire_s"] = wireSeconds;
    state.counters["ratio"] = ratio;
    state.counters["link_cpu_share"] = cpuShare;
    state.counters["ratio_lock_line"] = lockLineRatio;
}

BENCHMARK(BM_Family3UsersReadAndWriteBack)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

// A 10 s wait on a line where nothing comes (the lock silent): the time-out path of every link
// wait. Reported next to its wall time: the CPU time the waiting thread used. Argument 1 waits
// letting window events run (a local event loop), 0 without (sleeping in the system).
void BM_SilentLineWait10s(benchmark::State& state)
{
    const bool yields = state.range(0) != 0;
    peers::LockPeer::Options opt;
    opt.model = QStringLiteral("VK6");
    peers::LockPeer lock(opt);
    lock.setSilent(true);
    datastore::reset();
    locklink::reset();
    datastore::current().ModelFamily = datastore::LockFamily::Three;
    locklink::PortHost host;
    host.Comm1().setDevicePath(lock.devicePath());
    if (!locklink::OpenCommPort(host)) {
        state.SkipWithError("port did not open");
        return;
    }
    double wall = 0;
    double cpu = 0;
    for (auto _ : state) {
        host.Comm1().setInBufferCount(0);
        const auto t0 = std::chrono::steady_clock::now();
        const double c0 = threadCpuSeconds();
        const locklink::WaitEnd end =
            locklink::waitForBytes(host.Comm1(), 1, platform::clock().nowMs() + 10000, yields);
        cpu = threadCpuSeconds() - c0;
        wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        if (end != locklink::WaitEnd::Deadline) {
            state.SkipWithError("the silent line delivered something");
            return;
        }
    }
    state.counters["wall_s"] = wall;
    state.counters["cpu_ms"] = cpu * 1000.0;
    state.counters["cpu_share"] = cpu / wall;
}

BENCHMARK(BM_SilentLineWait10s)
    ->Arg(1)
    ->Arg(0)
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();

// The 10 s wait for a lock window that never says it has loaded: the same event-driven wait with
// nothing to wake it but its deadline.
void BM_WindowLoadWait10s(benchmark::State& state)
{
    double wall = 0;
    double cpu = 0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        const double c0 = threadCpuSeconds();
        platform::waitFor(10000, [] { return false; });
        cpu = threadCpuSeconds() - c0;
        wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    }
    state.counters["wall_s"] = wall;
    state.counters["cpu_ms"] = cpu * 1000.0;
    state.counters["cpu_share"] = cpu / wall;
}

BENCHMARK(BM_WindowLoadWait10s)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
