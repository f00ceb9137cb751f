// Account creation and lock opening, the two store operations a user waits on most.
#include "datastore/AccountDb.h"
#include "datastore/CurrentLock.h"
#include "datastore/IndexDb.h"
#include "datastore/State.h"
#include "platform/Database.h"
#include "support/DerivationTime.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>

namespace {

void prepareFolders(const QTemporaryDir& dir)
{
    datastore::reset();
    auto& s = datastore::current();
    s.ProgramDir = dir.path() + QStringLiteral("/");
    s.DataDir = dir.path() + QStringLiteral("/");
    datastore::CreateIndexDb(s.DataDir);
}

void BM_NewAccountDatabase(benchmark::State& state)
{
    QTemporaryDir dir;
    prepareFolders(dir);
    // Argument 1: with a program password in force, so the file is keyed.
    datastore::current().CurPassword = state.range(0) ? QStringLiteral("pass word") : QString();
    int n = 0;
    for (auto _ : state) {
        const QString file = datastore::NewAccountFile(QStringLiteral("Site %1").arg(++n));
        if (file.isEmpty())
            state.SkipWithError("account not created");
        state.PauseTiming();
        // Keep the index below 100 accounts.
        platform::Database::open(datastore::indexDbPath())
            .execute(QStringLiteral("DELETE FROM [Index]"));
        QFile::remove(datastore::accountDbPath(file));
        state.ResumeTiming();
    }
}
BENCHMARK(BM_NewAccountDatabase)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// A new keyed account and its first open, against one key derivation timed in the same run: the
// file's key is derived once, as it is made, with its two blocks side by side; its tables are
// written in one transaction without the engine's syncs and flushed once, and the open takes the
// key from the cache. With deriveAhead the key is derived first, untimed, as the New Account dialog
// derives it while the name is typed, and what is timed is the wait after OK. Reports
//   per_derivation_ms: one derivation alone, its blocks one after the other on one thread;
//   vs_derivation:     a new account and its first open over one derivation (the goal: at most
//                      1.4).
void timeNewKeyedAccounts(benchmark::State& state, bool deriveAhead)
{
    QTemporaryDir dir;
    prepareFolders(dir);
    const QString password = QStringLiteral("pass word");
    datastore::current().CurPassword = password;
    benchsupport::derivationMs();
    int n = 0;
    double totalMs = 0;
    for (auto _ : state) {
        if (deriveAhead) {
            state.PauseTiming();
            platform::Database::deriveNewFileKeys(1, password);
            state.ResumeTiming();
        }
        QElapsedTimer timer;
        timer.start();
        const QString file = datastore::NewAccountFile(QStringLiteral("Site %1").arg(++n));
        if (file.isEmpty()) {
            state.SkipWithError("account not created");
            break;
        }
        benchmark::DoNotOptimize(datastore::openAccountDb(file)
                                     .scalar(QStringLiteral("SELECT count(*) FROM Accounts"))
                                     .toInt());
        totalMs += static_cast<double>(timer.nsecsElapsed()) / 1e6;
        state.PauseTiming();
        platform::Database::open(datastore::indexDbPath())
            .execute(QStringLiteral("DELETE FROM [Index]"));
        QFile::remove(datastore::accountDbPath(file));
        state.ResumeTiming();
    }
    state.counters["per_derivation_ms"] = benchsupport::derivationMs();
    state.counters["vs_derivation"] =
        totalMs / static_cast<double>(std::max<benchmark::IterationCount>(1, state.iterations())) /
        benchsupport::derivationMs();
}

void BM_NewKeyedAccountAndFirstOpen(benchmark::State& state)
{
    timeNewKeyedAccounts(state, false);
}
BENCHMARK(BM_NewKeyedAccountAndFirstOpen)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(30)
    ->UseRealTime();

void BM_NewKeyedAccountAfterItsDialog(benchmark::State& state)
{
    timeNewKeyedAccounts(state, true);
}
BENCHMARK(BM_NewKeyedAccountAfterItsDialog)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(30)
    ->UseRealTime();

void BM_OpenAccountAndLock96(benchmark::State& state)
{
    QTemporaryDir dir;
    prepareFolders(dir);
    datastore::current().CurPassword = state.range(0) ? QStringLiteral("pass word") : QString();
    datastore::NewAccountFile(QStringLiteral("Big Site"));
    {
        platform::Database db =
            platform::Database::open(datastore::accountDbPath(), datastore::current().CurPassword);
        platform::Transaction tx(db);
        for (int n = 1; n <= 96; ++n) {
            db.execute(
                QStringLiteral(
                    "INSERT INTO Accounts (Description, File, Tz, LockID, Model, DoorNo, Version, "
                    "Password) VALUES (?, ?, ?, ?, 'VK2', ?, '3.0.4', 'x')"),
                {QStringLiteral("Lock %1").arg(n), QStringLiteral("User Data %1").arg(n), n, n, n});
            db.execute(QStringLiteral("CREATE TABLE [Feature%1] (DoorNo INTEGER)").arg(n));
            db.execute(QStringLiteral("INSERT INTO [Feature%1] VALUES (?)").arg(n), {n});
            db.execute(QStringLiteral("CREATE TABLE [User Data %1] ([User Number] INTEGER, Code "
                                      "TEXT, GblUsNo INTEGER, "
                                      "LockID INTEGER)")
                           .arg(n));
            db.execute(QStringLiteral(
                           "WITH RECURSIVE k(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM k WHERE i "
                           "< 2000) "
                           "INSERT INTO [User Data %1] ([User Number], LockID) SELECT i, ? FROM k")
                           .arg(n),
                       {n});
        }
        tx.commit();
    }
    for (auto _ : state) {
        datastore::OpenAccount(QStringLiteral("Big Site"));
        platform::Database db =
            platform::Database::open(datastore::accountDbPath(), datastore::current().CurPassword);
        if (datastore::SetCurrentLock(db, QStringLiteral("Lock 48")) !=
            datastore::LockOpenOutcome::Opened)
            state.SkipWithError("lock not opened");
    }
}
BENCHMARK(BM_OpenAccountAndLock96)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
