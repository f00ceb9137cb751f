// The reader control: decoding one frame, and the time from the last byte of a frame on the wire
// to CardRead against the simulated reader at 9600 baud (the waits add up to 700 ms for a passing
// frame, 600 ms for a failing one), with the share of a core the control's thread uses meanwhile.

#include "ReaderPeer.h"
#include "reader/ReaderFrame.h"
#include "reader/Tagwell.h"

#include <QApplication>
#include <QEventLoop>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <ctime>

namespace {

double threadCpuSeconds()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

void BM_DecodeFrame(benchmark::State& state)
{
    const QByteArray frame = QByteArray::fromHex("A50000025AAB551A55CB");
    for (auto _ : state)
        benchmark::DoNotOptimize(reader::decodeReceived(frame));
}
BENCHMARK(BM_DecodeFrame)->Unit(benchmark::kMicrosecond);

// A batch as a held card leaves it: noise, a frame cut short, then whole frames.
void BM_DecodeNoisyBatch(benchmark::State& state)
{
    QByteArray batch = QByteArray::fromHex("3A5F00A50102");
    for (int i = 0; i < 6; ++i)
        batch += QByteArray::fromHex("A501020304050622134A");
    for (auto _ : state)
        benchmark::DoNotOptimize(reader::decodeReceived(batch));
}
BENCHMARK(BM_DecodeNoisyBatch)->Unit(benchmark::kMicrosecond);

void BM_FrameToCardRead(benchmark::State& state)
{
    const bool passing = state.range(0) == 1;
    peers::ReaderPeer peer;
    const QString path = peer.devicePath();
    Tagwell::setDevicePathMapping([path](int) { return path; });
    Tagwell control;
    control.OpenPort(1, 0, 1);
    if (!control.isPortOpen()) {
        state.SkipWithError("port did not open");
        return;
    }
    using Clock = peers::ReaderPeer::Clock;
    Clock::time_point readAt;
    QEventLoop loop;
    QTimer timeout;
    timeout.setSingleShot(true);
    QObject::connect(&timeout, &QTimer::timeout, &loop, &QEventLoop::quit);
    QObject::connect(&control, &Tagwell::CardRead, &loop, [&] {
        readAt = Clock::now();
        loop.quit();
    });
    double worstMs = 0;
    double totalMs = 0;
    double cpu = 0;
    double wall = 0;
    int n = 0;
    for (auto _ : state) {
        if (!passing)
            peer.inject(peers::ReaderFault::BadCheck);
        const auto t0 = Clock::now();
        const double c0 = threadCpuSeconds();
        peer.present(peers::ReaderCard::wiegand26(10, 1000 + n));
        readAt = {};
        timeout.start(5000);
        loop.exec();
        timeout.stop();
        if (readAt == Clock::time_point{}) {
            state.SkipWithError("no CardRead");
            return;
        }
        const double ms =
            std::chrono::duration<double, std::milli>(readAt - peer.lastByteAt()).count();
        state.SetIterationTime(ms / 1000.0);
        worstMs = std::max(worstMs, ms);
        totalMs += ms;
        cpu += threadCpuSeconds() - c0;
        wall += std::chrono::duration<double>(Clock::now() - t0).count();
        ++n;
    }
    state.counters["mean_ms"] = totalMs / n;
    state.counters["worst_ms"] = worstMs;
    state.counters["waits_ms"] = passing ? 700 : 600;
    state.counters["cpu_share"] = cpu / wall;
}
BENCHMARK(BM_FrameToCardRead)
    ->ArgName("passing")
    ->Arg(1)
    ->Arg(0)
    ->Iterations(8)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
