// User assignment on an account of 2000 users (each with a six-digit code) and 96 family-3 locks:
// a bulk add of every user into one lock with no question asked, an "All Locks" add with the
// first empty slot into every lock, the removal of a user from all 96 locks and Delete User.
#include "accounts/LockTables.h"
#include "datastore/AccountDb.h"
#include "datastore/IndexDb.h"
#include "datastore/State.h"
#include "platform/Database.h"
#include "users/DoorGrid.h"
#include "users/UserAssignment.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

struct Account {
    QTemporaryDir dir;
    platform::Database db;
    Account()
    {
        auto& s = datastore::current();
        s.DataDir = dir.path() + QStringLiteral("/");
        s.ProgramDir = s.DataDir;
        s.CurPassword = QStringLiteral("pw");
        datastore::CreateIndexDb(s.DataDir);
        datastore::NewAccountFile(QStringLiteral("Site"));
        db = platform::Database::open(datastore::accountDbPath(), s.CurPassword);
        platform::Transaction tx(db);
        for (int n = 1; n <= 96; ++n) {
            accounts::LockTablesOptions options;
            options.tableMask = accounts::UserTableBit | accounts::FeatureTableBit;
            accounts::CreateLockTables(db, n, datastore::LockFamily::Three, options);
            db.execute(QStringLiteral("INSERT INTO Accounts (Description, File, Tz, LockID, "
                                      "DoorNo, Version, Model) VALUES (?, ?, ?, ?, ?, ?, 'VK2')"),
                       {QStringLiteral("Lock %1").arg(n), accounts::userTableName(n), n, n, n,
                        datastore::ProgramVersion});
        }
        db.execute(QStringLiteral("UPDATE Users SET User = 'User ' || UserID, "
                                  "Code = CAST(100000 + UserID * 7 AS TEXT), ProxLength = '0'"));
        tx.commit();
    }
    // Every lock's slots free again and no user in any door.
    void reset()
    {
        platform::Transaction tx(db);
        for (int n = 1; n <= 96; ++n)
            db.execute(QStringLiteral("UPDATE %1 SET GblUsNo = 0, Code = NULL WHERE GblUsNo <> 0")
                           .arg(platform::Database::quoteIdentifier(accounts::userTableName(n))));
        db.execute(QStringLiteral("UPDATE Users SET UserInLock = NULL, UserEnabled = NULL"));
        tx.commit();
    }
};

Account& account()
{
    static Account a;
    return a;
}

users::Chooser firstEntries()
{
    return [](const QString&, const QString&, const QStringList&) { return std::optional(0); };
}

void BM_BulkAdd2000Users(benchmark::State& state)
{
    Account& a = account();
    QVector<int> ids;
    for (int u = 1; u <= 2000; ++u)
        ids << u;
    users::BulkAddOptions options;
    options.supervisor = true; // from slot 1, so that all 2000 fit
    options.mastersHidden = false;
    for (auto _ : state) {
        state.PauseTiming();
        a.reset();
        state.ResumeTiming();
        users::bulkAddUsers(a.db, ids, options, firstEntries());
    }
}
BENCHMARK(BM_BulkAdd2000Users)->Unit(benchmark::kMillisecond);

void BM_AllLocksFirstEmptySlot(benchmark::State& state)
{
    Account& a = account();
    users::DoorGridUser user;
    user.userId = 5;
    user.name = QStringLiteral("User 5");
    user.pin = QStringLiteral("100035");
    users::DoorGridOptions options;
    options.allLocks = true;
    options.firstEmptySlot = true;
    for (auto _ : state) {
        state.PauseTiming();
        a.reset();
        state.ResumeTiming();
        users::addToDoors(a.db, user, 1, options, firstEntries());
    }
}
BENCHMARK(BM_AllLocksFirstEmptySlot)->Unit(benchmark::kMillisecond);

// User 5 put into every lock through the door grid before each run, then taken out by step.
template <typename Step> void takeOutOfAllLocks(benchmark::State& state, Step step)
{
    Account& a = account();
    users::DoorGridUser user;
    user.userId = 5;
    user.pin = QStringLiteral("100035");
    users::DoorGridOptions options;
    options.allLocks = true;
    options.firstEmptySlot = true;
    for (auto _ : state) {
        state.PauseTiming();
        a.reset();
        users::addToDoors(a.db, user, 1, options, firstEntries());
        state.ResumeTiming();
        step(a.db);
    }
}

void BM_RemoveFromAllLocks(benchmark::State& state)
{
    takeOutOfAllLocks(state, [](platform::Database& db) { users::removeFromAllLocks(db, 5); });
}
BENCHMARK(BM_RemoveFromAllLocks)->Unit(benchmark::kMillisecond);

// Delete User as the window runs it: the removal from all 96 locks and the emptying of the row.
void BM_DeleteUser(benchmark::State& state)
{
    takeOutOfAllLocks(state, [](platform::Database& db) { users::deleteGlobalUser(db, 5); });
}
BENCHMARK(BM_DeleteUser)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
