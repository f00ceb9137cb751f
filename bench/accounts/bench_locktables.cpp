// Creating and dropping a lock's six tables in an account database (family 3: 2000 user slots,
// 500 schedule entries, 494 schedule view rows, 40000 log rows).
#include "accounts/LockProvisioning.h"
#include "accounts/LockTables.h"

#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

// Each benchmark builds its own password-protected database in a temporary folder before its loop,
// so that setup is never timed. The create and drop runs mirror each other: one half of the pair
// is timed and the other runs while timing is paused, which brings every pass back to the same
// starting state. The clone run fills lock 1 once and copies it into a lock 2 that is made and
// dropped around each pass.
void BM_CreateFamily3Lock(benchmark::State& state)
{
    QTemporaryDir dir;
    platform::Database db =
        platform::Database::create(dir.path() + QStringLiteral("/Acct1.mdb"), QStringLiteral("pw"));
    accounts::LockTablesOptions opt;
    for (auto _ : state) {
        accounts::CreateLockTables(db, 1, datastore::LockFamily::Three, opt);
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
        accounts::CreateLockTables(db, 1, datastore::LockFamily::Three, opt);
        state.ResumeTiming();
        accounts::DropLockTables(db, 1);
    }
}
BENCHMARK(BM_DropFamily3Lock)->Unit(benchmark::kMillisecond);

// Clone of a fully used family-3 lock: every slot holds a global user with a card.
void BM_CloneFamily3Lock(benchmark::State& state)
{
    QTemporaryDir dir;
    platform::Database db =
        platform::Database::create(dir.path() + QStringLiteral("/Acct1.mdb"), QStringLiteral("pw"));
    db.execute(
        QStringLiteral("CREATE TABLE Accounts (Description TEXT, File TEXT, DoorNo INTEGER)"));
    db.execute(
        QStringLiteral("CREATE TABLE Users (UserID INTEGER, UserInLock TEXT, UserEnabled TEXT)"));
    // Counts from 1 to 2000, so that there is a global user for each slot number.
    db.execute(QStringLiteral(
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 2000) "
        "INSERT INTO Users (UserID) SELECT i FROM n"));
    accounts::CreateLockTables(db, 1, datastore::LockFamily::Three);
    // There is no WHERE, so every slot is filled. The double quotes name a column, not a text:
    // slot 7 gets global user 7.
    db.execute(QStringLiteral(
        "UPDATE \"User Data 1\" SET GblUsNo = \"User Number\", Code = '1234', Name = 'User', "
        "RawCardData = 'ABCDEF01', ProxLength = '26', Status1 = -1"));
    for (int z = 2; z <= 20; ++z)
        accounts::AddTimeZoneRows(db, 1, z);
    for (auto _ : state) {
        state.PauseTiming();
        // The copies need lock 2's tables in place, but making them is not part of the clone's
        // time.
        accounts::CreateLockTables(db, 2, datastore::LockFamily::Three);
        state.ResumeTiming();
        platform::Transaction tx(db);
        accounts::CopyLockFeatures(db, 2, 1, datastore::LockFamily::Three, 2);
        accounts::CopyLockUsers(db, 2, 1, 2, false);
        accounts::CopyLockTimeZones(db, 2, 1);
        accounts::CopyLockSchedule(db, 2, 1);
        accounts::CopyLockScheduleB(db, 2, 1);
        // The commit stays inside the timed part, so the figure includes writing the copies out.
        tx.commit();
        state.PauseTiming();
        accounts::DropLockTables(db, 2);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_CloneFamily3Lock)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
