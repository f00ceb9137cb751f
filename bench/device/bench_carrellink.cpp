// The first-generation device link against the simulated device pacing its output at 9600 baud:
// a receive of 16 whole slots (8192 bytes each) and a send of 8 family-1 programs (blocks 1 to 12,
// then the schedule header alone and blocks 50 to 62) and 8 master codes. Reported: the time
// against the time the bytes need on the wire (10 bits a byte, the echo included) and the share of
// a core the link used while it waited. Also the widening of a family-1 device log, without the
// link.

#include "DevicePeer.h"
#include "datastore/State.h"
#include "device/DeviceState.h"
#include "device/gen1/CarrelLink.h"
#include "device/gen1/CarrelReceiveImage.h"
#include "link/Link.h"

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

struct Line {
    peers::DevicePeer dev{[] {
        peers::DevicePeer::Options o;
        o.paced = true;
        return o;
    }()};
    locklink::PortHost host;
    Line()
    {
        datastore::reset();
        locklink::reset();
        device::reset();
        datastore::current().ModelFamily = datastore::LockFamily::One;
        host.Comm1().setDevicePath(dev.devicePath());
        host.Comm1().setSettings(QStringLiteral("9600,N,8,1"));
        host.Comm1().setPortOpen(true);
    }
    void slot(int door, int function)
    {
        datastore::current().SlotDoorNo = QString::number(door);
        locklink::current().SlotFunction = function;
    }
    // The wire time of what the device sent, at 10 bits a byte. The echo of every byte the PC
    // writes is among it and runs on the line at the same time as that byte, so this is the time
    // the line is busy.
    double wireSeconds(qint64 startSent) const
    {
        return double(dev.bytesSent() - startSent) * 10.0 / 9600.0;
    }
};

void report(benchmark::State& state, double wall, double wire, double cpu)
{
    state.counters["wall_s"] = wall;
    state.counters["wire_s"] = wire;
    state.counters["wall_per_wire"] = wall / wire;
    state.counters["cpu_share"] = cpu / wall;
}

void BM_ReceiveSixteenSlots(benchmark::State& state)
{
    Line line;
    for (int door = 1; door <= 16; ++door)
        line.dev.setReadImage(door, door % 2 ? 1 : 3, QByteArray(8192, char(door)));
    for (auto _ : state) {
        locklink::current().LinkReady = 0;
        const qint64 s0 = line.dev.bytesSent();
        const auto t0 = std::chrono::steady_clock::now();
        const double c0 = threadCpuSeconds();
        for (int door = 1; door <= 16; ++door) {
            line.slot(door, door % 2 ? 1 : 3);
            device::CarrelHeader(device::CarrelReadPayload(1, 64));
            if (!device::DownLoadCarrel(line.host).isData())
                state.SkipWithError("a slot was not read");
        }
        const double wall =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        report(state, wall, line.wireSeconds(s0), threadCpuSeconds() - c0);
    }
}
BENCHMARK(BM_ReceiveSixteenSlots)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

bool upload(Line& line, int first, int last, bool headerAlone)
{
    device::CarrelHeader(device::CarrelWritePayload(first, last));
    QByteArray image(8192, '\x5A');
    locklink::current().PacketLength = 128;
    locklink::Makepacket3(image, 1, 64);
    if (headerAlone)
        return device::Up_loadCarrel(line.host, 0, 0) &&
               device::Up_loadCarrel(line.host, first, last);
    return device::Up_loadCarrel(line.host, 0, last);
}

void BM_SendEightProgramsAndEightMasterCodes(benchmark::State& state)
{
    Line line;
    for (auto _ : state) {
        locklink::current().LinkReady = 0;
        const qint64 s0 = line.dev.bytesSent();
        const auto t0 = std::chrono::steady_clock::now();
        const double c0 = threadCpuSeconds();
        for (int door = 1; door <= 16; ++door) {
            const bool program = door <= 8;
            line.slot(door, program ? 2 : 1);
            const bool ok = program ? upload(line, 1, 12, false) && upload(line, 50, 62, true)
                                    : upload(line, 1, 1, false);
            if (!ok)
                state.SkipWithError("a slot was not taken");
        }
        const double wall =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        report(state, wall, line.wireSeconds(s0), threadCpuSeconds() - c0);
    }
}
BENCHMARK(BM_SendEightProgramsAndEightMasterCodes)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->UseRealTime();

void BM_WidenFamily1Log(benchmark::State& state)
{
    QByteArray image(8192, '\0');
    for (int i = 0; i < image.size(); ++i)
        image[i] = char((i * 7) & 0xFF);
    image[8181] = 0x76;
    for (auto _ : state)
        benchmark::DoNotOptimize(device::family1LogImage(image));
}
BENCHMARK(BM_WidenFamily1Log)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
