// The memory tool against the simulated peers: family-1 blocks 1 to 102 read and written back at
// 9600 baud, one page read and written at 28800 (time against the time the lock's side of the
// line needs, echo included, and the share of a core used), the loopback test over four
// pseudo-terminals, filling the grid, and one page of each memory area of the simulated
// second-generation device read at 57600 baud (time against the device's side of the line and the
// designed pauses).

#include "DevicePeer.h"
#include "LinePeer.h"
#include "LockPeer.h"
#include "datastore/State.h"
#include "device/DeviceState.h"
#include "link/LinkState.h"
#include "memtool/MemoryCommands.h"
#include "memtool/MemoryGridModel.h"
#include "memtool/PortTest.h"
#include "platform/CommPort.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QTemporaryDir>

#include <chrono>
#include <ctime>
#include <memory>
#include <vector>

namespace {

double threadCpuSeconds()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

void runAgainstLock(benchmark::State& state, const QString& model, memtool::MemoryMode mode,
                    memtool::MemoryRange readRange, memtool::MemoryRange writeRange,
                    double wireBytes, int baud)
{
    peers::LockPeer::Options opt;
    opt.model = model;
    opt.paced = true;
    peers::LockPeer lock(opt);
    datastore::reset();
    locklink::reset();
    locklink::PortHost host;
    host.Comm1().setDevicePath(lock.devicePath());
    double ratio = 0, cpu = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const double cpu0 = threadCpuSeconds();
        const auto r = memtool::readFromLock(host, mode, readRange, 1);
        if (!r.ok) {
            state.SkipWithError("read failed");
            return;
        }
        QByteArray image = mode == memtool::MemoryMode::Page ? r.bytes.mid(1, 262) : r.bytes;
        const auto w = memtool::writeToLock(host, mode, writeRange, image, 1, 1);
        if (!w.ok) {
            state.SkipWithError("write failed");
            return;
        }
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        ratio = seconds / (wireBytes * 10.0 / baud);
        cpu = (threadCpuSeconds() - cpu0) / seconds;
    }
    state.counters["wall_to_wire"] = ratio;
    state.counters["cpu_share"] = cpu;
}

void BM_Family1Blocks1To102ReadAndWriteBack(benchmark::State& state)
{
    // The line is full duplex: the time is bound by what the lock's side carries. Read: the
    // command's echo and ACKs, 102 blocks of 132. Write: the command's echo, the echo of 102
    // blocks and an ACK each. The two end commands' echoes and ACKs.
    const double wire = (132 + 2) + 102 * 132 + (132 + 2) + 102 * (132 + 1) + 2 * (132 + 2);
    runAgainstLock(state, QStringLiteral("VR2"), memtool::MemoryMode::Direct, {1, 103}, {1, 102},
                   wire, 9600);
}
BENCHMARK(BM_Family1Blocks1To102ReadAndWriteBack)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_PageReadAndWrite(benchmark::State& state)
{
    // The lock's side: the read command's echo and the 265-byte reply; the write command's and
    // the frame's echo and the ACK; the two end commands' echoes. Both commands open the port and
    // let it settle for 250 ms, which is not wire time.
    const double wire = (6 + 265) + (6 + 265 + 1) + 2 * 6;
    runAgainstLock(state, QStringLiteral("VR8"), memtool::MemoryMode::Page, {0x3FE, 0x3FE},
                   {0x3FE, 0x3FE}, wire, 28800);
}
BENCHMARK(BM_PageReadAndWrite)->Iterations(3)->Unit(benchmark::kMillisecond);

// One page of the memory area (bank) that the argument names, read from the simulated
// second-generation device at 57600 baud, with its sign-off: the device's hello answered, the
// speed switched, the header answered with the page, then the sign-off with its own speed switch.
// The time counts against what the device's side of the line carries at the speeds it went at
// (echo included, 10 bits a byte) and the designed pauses: the hello answer's 10 ms, two speed
// switches (10 ms, 250 ms and 5 ms each), the download's 1 ms, and the device's own wait before
// its ready NAK and before its first hello.
void BM_Carrel2OnePageRead(benchmark::State& state)
{
    const int bank = static_cast<int>(state.range(0));
    datastore::reset();
    locklink::reset();
    device::reset();
    device::current().CarrelBaud[device::Baud57600] = true;
    const device::Carrel2Timings& t = device::current().carrel2Timings;
    peers::DevicePeer::Options o;
    o.generation = 2;
    o.paced = true;
    const double pauses =
        (t.helloPauseMs + 2 * (t.speed.switchPauseMs + t.speed.settleMs + t.speed.ackPauseMs) + 1 +
         o.readyNakDelayMs + o.helloIntervalMs) /
        1e3;
    double wall = 0, wire = 0;
    for (auto _ : state) {
        state.PauseTiming();
        peers::DevicePeer dev(o);
        dev.setReadImage(3, 1, QByteArray(64 * 128, '\x5A'), bank);
        locklink::PortHost host;
        host.Comm1().setDevicePath(dev.devicePath());
        state.ResumeTiming();
        const auto start = std::chrono::steady_clock::now();
        const auto r = memtool::readFromLock(host, memtool::MemoryMode::Carrel2, {1, 1, bank}, 3);
        wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (!r.ok || r.bytes.size() != 128 || dev.signOffCount() != 1 ||
            host.panel1() != QLatin1String("Communications Finished")) {
            state.SkipWithError("the read or its sign-off did not complete");
            return;
        }
        wire = dev.wireSeconds();
    }
    state.counters["wall_s"] = wall;
    state.counters["wire_s"] = wire;
    state.counters["pauses_s"] = pauses;
    state.counters["wall_per_wire_and_pauses"] = wall / (wire + pauses);
}
BENCHMARK(BM_Carrel2OnePageRead)
    ->DenseRange(0, 4)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void testAll(benchmark::State& state, peers::LinePeer::Kind kind)
{
    QTemporaryDir dir;
    datastore::reset();
    datastore::current().ProgramDir = dir.path() + QLatin1Char('/');
    std::vector<std::unique_ptr<peers::LinePeer>> lines;
    for (int p = 0; p < 4; ++p)
        lines.push_back(std::make_unique<peers::LinePeer>(kind));
    platform::CommPort::setDevicePathResolver(
        [&lines](int p) { return lines.at(static_cast<size_t>(p - 1))->devicePath(); });
    platform::CommPort port;
    double cpu = 0;
    for (auto _ : state) {
        const double cpu0 = threadCpuSeconds();
        const auto start = std::chrono::steady_clock::now();
        memtool::runLoopbackTest(
            port, 0, [](int, const QString&) {}, [] { return false; });
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        cpu = (threadCpuSeconds() - cpu0) / seconds;
    }
    state.counters["cpu_share"] = cpu;
    platform::CommPort::setDevicePathResolver({});
}

void BM_TestAllSilent(benchmark::State& state)
{
    testAll(state, peers::LinePeer::Kind::Silent);
}
BENCHMARK(BM_TestAllSilent)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_TestAllLoopback(benchmark::State& state)
{
    testAll(state, peers::LinePeer::Kind::Loopback);
}
BENCHMARK(BM_TestAllLoopback)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_FillGrid(benchmark::State& state)
{
    memtool::MemoryGridModel model;
    QByteArray bytes(memtool::MemoryGridModel::Cells, '\0');
    for (int i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<char>(i * 31);
    for (auto _ : state)
        benchmark::DoNotOptimize(model.load(bytes));
}
BENCHMARK(BM_FillGrid)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv); // the serial port's notifiers need one
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
