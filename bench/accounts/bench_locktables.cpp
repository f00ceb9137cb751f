// Creating and dropping a lock's six tables in an account database (family 3: 2000 user slots,
// 500 schedule entries, 494 schedule view rows, 40000 log rows).
#include "accounts/LockTables.h"

#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

void BM_CreateFamily3Lock(benchmark::State& state)
{
    QTemporaryDir dir;
    platform::Database db =
        platform::Database::create(dir.path() + QStringLiteral("/Acct1.mdb"), QStringLiteral("pw"));
    accounts::LockTablesOptions opt;
    for (auto _ : state) {
        accounts::CreateLockTables(db, 1, 3, opt);
        state.PauseTiming();
        accounts::DropLockTables(db, 1);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_CreateFamily3Lock)->Unit(benchmark::kMillisecond);

void BM_DropFamily3Lock(benchmark::State& state)
{
    QTemporaryDir dir;
    platform::Database db =
        platform::Database::create(dir.path() + QStringLiteral("/Acct1.mdb"), QStringLiteral("pw"));
    accounts::LockTablesOptions opt;
    for (auto _ : state) {
        state.PauseTiming();
        accounts::CreateLockTables(db, 1, 3, opt);
        state.ResumeTiming();
        accounts::DropLockTables(db, 1);
    }
}
BENCHMARK(BM_DropFamily3Lock)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
