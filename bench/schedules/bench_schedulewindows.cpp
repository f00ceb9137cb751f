/*
 * Builds one account database in temporary folders and times the windows and the schedule steps
 * against it. main runs setUp once before the benchmarks, which then share the open database and
 * the current lock in datastore::current(). What one benchmark writes therefore stays there for
 * those after it. Opening a window is timed without its closing, while the compile and the log are
 * timed whole.
 */
#include "accounts/LockProvisioning.h"
#include "accounts/LockTables.h"
#include "datastore/AccountDb.h"
#include "datastore/IndexDb.h"
#include "datastore/Models.h"
#include "datastore/State.h"
#include "platform/TextFile.h"
#include "schedules/CompileToView.h"
#include "schedules/ScheduleReports.h"
#include "schedules/TimeZoneEditing.h"
#include "schedules/ui/ScheduleViewWindow.h"
#include "schedules/ui/TimeZonesWindow.h"
#include "support/TempFolders.h"
#include "texts/TextTable.h"

#include <QApplication>

#include <benchmark/benchmark.h>

#include <memory>

// The TimeZones and Schedule View windows and their heavy steps on a family-3 lock with 99 zones
// (792 day rows) and 494 schedule entries.
namespace {

// Both are filled by setUp and released by main, the database before the folders that hold its
// file.
std::unique_ptr<testsupport::TempFolders> g_folders;
platform::Database g_db;

// The order matters: the folders and the index database come before the account file, the password
// is set before the file is made and opened, and the model before SetModelFlags, which takes no
// arguments. At the end the 247 entries are spread over all 99 zones: entry 1 gets zone 2, entry
// 98 zone 99, entry 99 zone 1.
void setUp()
{
    g_folders = std::make_unique<testsupport::TempFolders>();
    datastore::reset();
    for (const auto& [n, t] : {std::pair<int, const char*>{2261, "Unlock"},
                               {2260, "Lock"},
                               {1250, "TimeZone"},
                               {1392, "Schedule View"}})
        texts::setLangText(n, QString::fromLatin1(t));
    auto& s = datastore::current();
    s.ProgramDir = g_folders->programDir();
    s.DataDir = g_folders->dataDir();
    datastore::CreateIndexDb(s.DataDir);
    s.CurPassword = QStringLiteral("pw");
    datastore::NewAccountFile(QStringLiteral("Site"));
    s.CurModel = s.OpenLockModel = QStringLiteral("VK2");
    datastore::SetModelFlags();
    s.CurLockNo = 1;
    s.CurLockFile = QStringLiteral("User Data 1");
    s.CurLockDesc = QStringLiteral("Front Door");
    g_db = platform::Database::open(datastore::accountDbPath(), s.CurPassword);
    accounts::CreateLockTables(g_db, 1, datastore::LockFamily::Three);
    platform::Transaction tx(g_db);
    // Starts at 2 and adds 98 zones; zone 1 makes up the 99. One transaction commits them
    // together.
    for (int z = 2; z <= 99; ++z)
        accounts::AddTimeZoneRows(g_db, 1, z);
    tx.commit();
    // 247 entries that each compile to an unlock and a lock record: 494 view rows.
    g_db.execute(QStringLiteral("UPDATE Schedule1 SET Event = '1', Tzone = EventNo % 99 + 1, "
                                "Description = 'Entry' WHERE EventNo <= 247"));
}

void BM_OpenTimeZonesWindow(benchmark::State& state)
{
    for (auto _ : state) {
        // Clearing DayNo before each round makes every opening do the renumbering, not just the
        // first, and the pause keeps the update out of the time.
        state.PauseTiming();
        g_db.execute(QStringLiteral("UPDATE TimeZone1 SET DayNo = 0")); // renumbered on opening
        state.ResumeTiming();
        auto w = std::make_unique<schedules::ui::TimeZonesWindow>();
        if (!w->load())
            state.SkipWithError("load failed");
        benchmark::DoNotOptimize(w->entryModel()->rowCount());
        // Destroys the window while the clock is stopped; left to the end of the loop body, its
        // destruction would be timed. The clock has to run again before the next round pauses it.
        state.PauseTiming();
        w.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_OpenTimeZonesWindow)->Unit(benchmark::kMillisecond);

void BM_OpenScheduleView(benchmark::State& state)
{
    for (auto _ : state) {
        auto w = std::make_unique<schedules::ui::ScheduleViewWindow>();
        if (!w->load())
            state.SkipWithError("load failed");
        benchmark::DoNotOptimize(w->model()->rowCount());
        state.PauseTiming();
        w.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_OpenScheduleView)->Unit(benchmark::kMillisecond);

void BM_CompileToScheduleView(benchmark::State& state)
{
    schedules::CollectingMessageSink sink;
    for (auto _ : state) {
        // Takes only the sink, so the lock comes from the state that setUp filled. On failure the
        // collected messages become the benchmark's error text.
        if (schedules::compileToScheduleView(sink) != schedules::CompileToViewOutcome::Written)
            state.SkipWithError(qPrintable(sink.messages().join(QLatin1Char('|'))));
    }
    // Counted once after the loop, outside the time. Rows whose Event is empty or NULL are left
    // out, since NULL <> '' is not true in SQL.
    const int rows =
        g_db.scalar(QStringLiteral("SELECT COUNT(*) FROM Scheduleb1 WHERE Event <> ''")).toInt();
    state.counters["rows"] = rows;
}
BENCHMARK(BM_CompileToScheduleView)->Unit(benchmark::kMillisecond);

void BM_AllZonesLog(benchmark::State& state)
{
    // The zone list is read once beforehand; each round then covers both building the lines from
    // the database and writing them to the same path.
    const QVector<int> zones = schedules::zoneIds(g_db, 1);
    const QString path = g_folders->dataDir() + QStringLiteral("TZoneAll.Log");
    for (auto _ : state) {
        const QStringList lines = schedules::allZonesFileLines(
            g_db, 1, zones, QStringLiteral("Site"), QStringLiteral("Front Door"));
        platform::writeTextLines(path, lines);
    }
}
BENCHMARK(BM_AllZonesLog)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    // Has to precede QApplication, which picks its platform plugin when constructed. It replaces
    // any value already in the environment, so no display is needed.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    setUp();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // Closes the database while its folder still exists; the reset then lets the folders go.
    g_db.close();
    g_folders.reset();
    return 0;
}
