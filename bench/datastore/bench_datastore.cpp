// Account creation and lock opening, the two store operations a user waits on most.
#include "datastore/AccountDb.h"
#include "datastore/CurrentLock.h"
#include "datastore/IndexDb.h"
#include "datastore/State.h"
#include "platform/Database.h"

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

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
