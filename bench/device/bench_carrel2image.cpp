// The family-3 program image of a second-generation Send Program slot: joining the 40 user pages,
// the 5000-byte schedule and the feature page, then cutting the two memory areas into the packet
// table as a send does.
#include "device/gen2/Carrel2Framing.h"
#include "device/gen2/Carrel2ProgramImage.h"
#include "link/LinkState.h"

#include <benchmark/benchmark.h>

using namespace device::carrel2;

static void BM_Family3ImageAndCut(benchmark::State& state)
{
    QVector<QByteArray> users;
    for (int p = 0; p < Family3UserPages; ++p)
        users.append(QByteArray(Family3UserPageSize, static_cast<char>(p)));
    const QByteArray schedule(Family3ScheduleBytes, '\x5A');
    const QByteArray feature(263, '\x11');
    for (auto _ : state) {
        auto built = family3ProgramImage(users, schedule, feature);
        for (const CarrelEntryRange& c : built->cuts)
            Makepacket3(built->image, c.first, c.last);
        benchmark::DoNotOptimize(locklink::current().PacketTable[283]);
    }
}
BENCHMARK(BM_Family3ImageAndCut)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
