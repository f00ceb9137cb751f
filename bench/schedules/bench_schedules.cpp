/*
 * Times three steps over one large family-3 schedule held in memory: compiling rows into an image,
 * decoding that image, and compiling an image again from the decoded rows. zones() and entries()
 * make the same rows on every call, so runs can be compared. Each step feeds the next: the
 * decoder's input is the compiler's output, and the view compiler's input is the decoder's.
 * Whatever a step needs is prepared before its timed loop.
 */
#include "schedules/ScheduleCompiler.h"
#include "schedules/ScheduleDecoders.h"
#include "schedules/ScheduleViewCompiler.h"
#include "texts/TextTable.h"

#include <benchmark/benchmark.h>

using namespace schedules;

namespace {

// Fills the shared text table and is called first in each benchmark, so none relies on another
// having run. entries() spells its events exactly as they are written here.
void setTexts()
{
    const std::pair<int, const char*> texts[] = {{1886, "Disable User"},  {1887, "Enable User"},
                                                 {2260, "Lock"},          {2261, "Unlock"},
                                                 {2262, "Disable Group"}, {2263, "Enable Group"}};
    for (const auto& [n, t] : texts)
        texts::setLangText(n, QString::fromLatin1(t));
}

// 99 zones of eight rows with differing times, so that few of them fold.
std::vector<TimeZoneRow> zones()
{
    static const char* const days[] = {"Sun", "Mon", "Tues", "Wed", "Thurs", "Fri", "Sat", "All"};
    std::vector<TimeZoneRow> rows;
    for (int z = 1; z <= 99; ++z) {
        for (int d = 0; d < 8; ++d) {
            TimeZoneRow r;
            r.zoneId = z;
            // True for the seven weekday rows and false for the "All" row.
            r.status = d < 7;
            r.day.day = QString::fromLatin1(days[d]);
            r.day.start = formatTimeOfDay(d + 1, z % 60);
            r.day.end = formatTimeOfDay(d + 12, z % 60);
            r.day.month = z % 13;
            // Every third zone gets a day from 1 to 28, which exists in any month: zone 3 gets 4,
            // zone 27 gets 28, zone 84 gets 1. The others keep 0.
            r.day.dayOfMonth = z % 3 ? 0 : z % 28 + 1;
            rows.push_back(r);
        }
    }
    return rows;
}

std::vector<ScheduleEntryRow> entries()
{
    static const char* const events[] = {"Unlock", "Enable User", "Disable Group", "Lock",
                                         "Disable User"};
    std::vector<ScheduleEntryRow> rows;
    for (int i = 1; i <= 500; ++i) {
        ScheduleEntryRow e;
        e.eventNo = i;
        e.event = QString::fromLatin1(events[i % 5]);
        // Remainder 2 is "Disable Group", whose id stays within 1 to 4 (entry 2 gets 3, entry 12
        // gets 1). The other entries get a differing id each, from 3 for entry 1 to 502 for entry
        // 500.
        e.id = i % 5 == 2 ? i % 4 + 1 : i % 1999 + 2;
        // Stays within the zones that zones() makes: entry 98 gets zone 99, entry 99 gets zone 1.
        e.tzone = i % 99 + 1;
        rows.push_back(e);
    }
    return rows;
}

CompileOptions family3()
{
    CompileOptions o;
    o.family = datastore::LockFamily::Three;
    // A fixed year keeps the input independent of the clock.
    o.year = 2024;
    return o;
}

void CompileFamily3FullImage(benchmark::State& state)
{
    setTexts();
    const std::vector<TimeZoneRow> z = zones();
    const std::vector<ScheduleEntryRow> e = entries();
    CollectingMessageSink sink(platform::MsgAnswer::Ok);
    for (auto _ : state) {
        const QByteArray image = CompileScheduleRows(z, e, family3(), sink);
        benchmark::DoNotOptimize(image.constData());
        if (image.size() != 5000)
            state.SkipWithError("no image");
    }
}
BENCHMARK(CompileFamily3FullImage)->Unit(benchmark::kMillisecond);

void DecodeFamily3FullImage(benchmark::State& state)
{
    setTexts();
    CollectingMessageSink sink(platform::MsgAnswer::Ok);
    const QByteArray image = CompileScheduleRows(zones(), entries(), family3(), sink);
    for (auto _ : state) {
        const DecodedSchedule d = ProcessSchedule(image, sink);
        benchmark::DoNotOptimize(d.rows.constData());
        // Up to six rows fewer than the 500 entries still pass.
        if (d.rows.size() < 494)
            state.SkipWithError("rows missing");
    }
}
BENCHMARK(DecodeFamily3FullImage)->Unit(benchmark::kMillisecond);

void CompileFamily3View(benchmark::State& state)
{
    setTexts();
    CollectingMessageSink sink(platform::MsgAnswer::Ok);
    const QByteArray image = CompileScheduleRows(zones(), entries(), family3(), sink);
    const DecodedSchedule d = ProcessSchedule(image, sink);
    std::vector<ScheduleViewTableRow> rows;
    // View rows are numbered from 1, the decoded rows from 0.
    for (int i = 0; i < d.rows.size(); ++i)
        rows.push_back({i + 1, d.rows[i]});
    for (auto _ : state) {
        const QByteArray again = MakeScheduleViewRows(rows, family3(), sink);
        benchmark::DoNotOptimize(again.constData());
    }
}
BENCHMARK(CompileFamily3View)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
