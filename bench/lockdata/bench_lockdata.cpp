// Opening the Lock Data window's data on a family-3 lock (2000 slots): the upgrade check of the
// lock's tables, the used-slot and duplicate scan (with many shared codes), slot 1's fixed state,
// the grid's rows and the LockID pass, on one connection to a keyed account database as the
// window's load does it.
#include "accounts/LockTables.h"
#include "datastore/State.h"
#include "platform/Database.h"
#include "users/LockData.h"
#include "users/LockDataUpgrade.h"

#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

struct Family3Lock {
    QTemporaryDir dir;
    Family3Lock()
    {
        auto& s = datastore::current();
        s.DataDir = dir.path() + QStringLiteral("/");
        s.CurAcctFile = QStringLiteral("Acct1.mdb");
        s.CurPassword = QStringLiteral("pw");
        s.CurLockNo = 1;
        s.CurLockFile = accounts::userTableName(1);
        s.ModelFamily = datastore::LockFamily::Three;
        platform::Database db =
            platform::Database::create(datastore::accountDbPath(), s.CurPassword);
        accounts::CreateLockTables(db, 1, datastore::LockFamily::Three);
        // Every slot coded, one code in four shared, so the scan has real work and pairs to build.
        db.execute(QStringLiteral(
            "UPDATE \"User Data 1\" SET Code = CAST(1000 + (\"User Number\" % 1500) AS TEXT)"));
    }
};

void BM_OpenLockDataFamily3(benchmark::State& state)
{
    Family3Lock lock;
    const auto& s = datastore::current();
    for (auto _ : state) {
        platform::Database db = platform::Database::open(datastore::accountDbPath(), s.CurPassword);
        users::UpdateUserDb(db);
        users::LockDataSnapshot data =
            users::loadLockData(db, 1, datastore::LockFamily::Three, 0, false, false);
        users::checkLockIds(db, s.CurLockFile, 1);
        benchmark::DoNotOptimize(data.rows.rows.size());
        if (data.scan.usedCount != 2000 || data.scan.duplicatePins.isEmpty())
            state.SkipWithError("unexpected scan result");
    }
}
BENCHMARK(BM_OpenLockDataFamily3)->Unit(benchmark::kMillisecond);

void BM_ScanOnlyFamily3(benchmark::State& state)
{
    Family3Lock lock;
    platform::Database db =
        platform::Database::open(datastore::accountDbPath(), datastore::current().CurPassword);
    for (auto _ : state)
        benchmark::DoNotOptimize(users::scanSlots(db, accounts::userTableName(1), false).usedCount);
}
BENCHMARK(BM_ScanOnlyFamily3)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
