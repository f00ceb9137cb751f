// The first New Lock after a new account keyed with a program password: the first open of a new
// keyed account file derives the cipher key from the password and the file's salt, which the
// later opens of the run take from the cache.
#include "accounts/LockCommands.h"
#include "datastore/AccountDb.h"
#include "datastore/IndexDb.h"
#include "datastore/State.h"
#include "platform/Database.h"

#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

// A fresh data folder with an index and a new account keyed with password.
std::unique_ptr<QTemporaryDir> newKeyedAccount(const QString& password)
{
    auto dir = std::make_unique<QTemporaryDir>();
    datastore::reset();
    accounts::resetState();
    datastore::State& s = datastore::current();
    s.ProgramDir = dir->path() + QLatin1Char('/');
    s.DataDir = s.ProgramDir;
    datastore::CreateIndexDb(s.DataDir); // clears CurPassword
    s.CurPassword = password;
    if (datastore::NewAccountFile(QStringLiteral("Site")).isEmpty())
        return nullptr;
    return dir;
}

// Times work done right after a new keyed account was made (the making itself is not timed).
template <typename Work> void timeAfterNewKeyedAccount(benchmark::State& state, Work work)
{
    for (auto _ : state) {
        state.PauseTiming();
        auto dir = newKeyedAccount(QStringLiteral("Secret 1"));
        if (!dir) {
            state.SkipWithError("the account could not be created");
            return;
        }
        state.ResumeTiming();
        if (!work()) {
            state.SkipWithError("the work failed");
            return;
        }
        state.PauseTiming();
        dir.reset();
        state.ResumeTiming();
    }
}

// A new account keyed with the program password, made in an existing data folder. Goal: 30 ms.
void BM_NewKeyedAccount(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        auto dir = std::make_unique<QTemporaryDir>();
        datastore::reset();
        datastore::State& s = datastore::current();
        s.ProgramDir = dir->path() + QLatin1Char('/');
        s.DataDir = s.ProgramDir;
        datastore::CreateIndexDb(s.DataDir);
        s.CurPassword = QStringLiteral("Secret 1");
        state.ResumeTiming();
        if (datastore::NewAccountFile(QStringLiteral("Site")).isEmpty()) {
            state.SkipWithError("the account could not be created");
            return;
        }
        state.PauseTiming();
        dir.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_NewKeyedAccount)->Unit(benchmark::kMillisecond);

// The first New Lock of a family-1 (VR2) and a family-3 (VR3) model. Goal for family 3: 80 ms.
void BM_FirstNewLockOfNewKeyedAccount(benchmark::State& state)
{
    const QString model = state.range(0) == 3 ? QStringLiteral("VR3") : QStringLiteral("VR2");
    timeAfterNewKeyedAccount(state, [&model]() {
        accounts::NewLockRequest request;
        request.description = QStringLiteral("Front Door");
        request.model = model;
        return accounts::CreateNewLock(request) == accounts::NewLockOutcome::Created;
    });
}
BENCHMARK(BM_FirstNewLockOfNewKeyedAccount)->Arg(1)->Arg(3)->Unit(benchmark::kMillisecond);

// The first open alone: the key derivation and the cipher's check of the first page.
void BM_FirstOpenOfNewKeyedAccount(benchmark::State& state)
{
    timeAfterNewKeyedAccount(state, []() {
        platform::Database db =
            platform::Database::open(datastore::accountDbPath(), datastore::current().CurPassword);
        return db.isOpen();
    });
}
BENCHMARK(BM_FirstOpenOfNewKeyedAccount)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
