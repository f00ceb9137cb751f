// The Global Users window on an account of 2000 users and 96 family-1 locks, each user holding a
// slot in 10 locks and user 1 one in every lock: opening the window, a row change that saves, a
// field written through to 96 locks, a name search keystroke and a run giving every user a new
// code.
#include "accounts/LockTables.h"
#include "datastore/AccountDb.h"
#include "datastore/Binary.h"
#include "datastore/IndexDb.h"
#include "datastore/State.h"
#include "platform/Database.h"
#include "users/GlobalUserWrites.h"
#include "users/HeldSlots.h"
#include "users/ui/GlobalUsersWindow.h"

#include <QApplication>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QTableView>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

// An account whose slots, door lists and codes agree with each other. The constructor also fills
// the shared datastore state, from which the benchmarks take the account's path and password.
struct Account {
    QTemporaryDir dir;
    Account()
    {
        auto& s = datastore::current();
        s.DataDir = dir.path() + QStringLiteral("/");
        s.ProgramDir = s.DataDir;
        s.CurPassword = QStringLiteral("pw");
        datastore::CreateIndexDb(s.DataDir);
        datastore::NewAccountFile(QStringLiteral("Site"));
        s.CurAcctDesc = QStringLiteral("Site");
        platform::Database db = platform::Database::open(datastore::accountDbPath(), s.CurPassword);
        // One transaction covers the 96 locks and 2000 users. User 1 fills 96 slots and the other
        // 1999 fill ten each, 20 086 slot updates in all, which would be slow if committed one by
        // one.
        platform::Transaction tx(db);
        for (int n = 1; n <= 96; ++n) {
            accounts::LockTablesOptions options;
            options.tableMask = accounts::UserTableBit | accounts::FeatureTableBit;
            accounts::CreateLockTables(db, n, datastore::LockFamily::One, options);
            db.execute(QStringLiteral("INSERT INTO Accounts (Description, File, Tz, LockID, "
                                      "DoorNo, Version, Model) VALUES (?, ?, ?, ?, ?, ?, 'VR2')"),
                       {QStringLiteral("Lock %1").arg(n), accounts::userTableName(n), n, n, n,
                        datastore::ProgramVersion});
            // The feature table repeats the door number given in the Accounts row: lock n is door
            // n in both.
            db.execute(QStringLiteral("UPDATE %1 SET DoorNo = ?")
                           .arg(platform::Database::quoteIdentifier(accounts::featureTableName(n))),
                       {n});
        }
        // Slots handed out so far in each lock, indexed by lock number from 1. Element 0 is not
        // used.
        int used[97] = {};
        for (int u = 1; u <= 2000; ++u) {
            QByteArray doors;
            for (int k = 0; k < (u == 1 ? 96 : 10); ++k) {
                // Steps of nine spread a user's ten locks: user 2 gets locks 3, 12, 21 and so on
                // up to 84. The last step adds 81, less than 96, so the ten are distinct even
                // where the remainder wraps.
                const int lock = u == 1 ? k + 1 : (u + k * 9) % 96 + 1;
                // Slots are taken upwards from 12, so no two users share one. A lock gets at most
                // 211 users, which ends at slot 222.
                const int slot = 12 + used[lock]++;
                db.execute(
                    QStringLiteral("UPDATE %1 SET GblUsNo = ?, ProxType = '1', Name = ? "
                                   "WHERE [User Number] = ?")
                        .arg(platform::Database::quoteIdentifier(accounts::userTableName(lock))),
                    {u, QStringLiteral("User %1").arg(u), slot});
                // Door bits count from 0, so lock 1 sets bit 0 and lock 96 sets bit 95.
                datastore::SetBit(true, doors, lock - 1);
            }
            const QString set = datastore::BytesToHex(doors);
            db.execute(QStringLiteral("UPDATE Users SET User = ?, Code = ?, UserInLock = ?, "
                                      "UserEnabled = ? WHERE UserID = ?"),
                       {QStringLiteral("User %1 Name").arg(u),
                        QStringLiteral("%1").arg(100000 + u * 7), set, set, u});
        }
        tx.commit();
    }
};

// Built by the first benchmark that asks and then shared, so changes one benchmark saves are seen
// by those that run later.
Account& account()
{
    static Account a;
    return a;
}

void BM_OpenWindow(benchmark::State& state)
{
    account();
    for (auto _ : state) {
        // The window is created and destroyed within the iteration, so both count towards the
        // time.
        users::GlobalUsersWindow w;
        if (!w.loaded())
            state.SkipWithError("load failed");
    }
}
BENCHMARK(BM_OpenWindow)->Unit(benchmark::kMillisecond);

void BM_RowChange(benchmark::State& state)
{
    account();
    users::GlobalUsersWindow w;
    // findChild returns null when no child has this type and object name, so the names here must
    // follow those in the window.
    auto* list = w.findChild<QTableView*>(QStringLiteral("fgNames"));
    auto* address = w.findChild<QLineEdit*>(QStringLiteral("txAdd"));
    int row = 0;
    int street = 0;
    for (auto _ : state) {
        // A typed change, so that every row change saves the user left.
        address->setText(QStringLiteral("%1 Harbour Road").arg(++street));
        // The first pass goes to row 5, and later ones alternate between 6 and 5. Setting the row
        // that is already current would signal no change and measure nothing.
        row = row == 5 ? 6 : 5;
        list->selectionModel()->setCurrentIndex(list->model()->index(row, 1),
                                                QItemSelectionModel::ClearAndSelect |
                                                    QItemSelectionModel::Rows);
    }
}
BENCHMARK(BM_RowChange)->Unit(benchmark::kMillisecond);

void BM_WriteThroughTo96Locks(benchmark::State& state)
{
    account();
    users::GlobalUsersWindow w; // shows user 1, who holds a slot in every lock
    for (auto _ : state)
        w.fieldValidate(users::AllSlotFields);
}
BENCHMARK(BM_WriteThroughTo96Locks)->Unit(benchmark::kMillisecond);

void BM_NameSearchKeystroke(benchmark::State& state)
{
    account();
    users::GlobalUsersWindow w;
    bool longer = false;
    for (auto _ : state) {
        longer = !longer;
        // The text differs from the previous pass each time: first "r 1", then "r 12", then back.
        w.searchNames(longer ? QStringLiteral("r 1") : QStringLiteral("r 12"));
    }
}
BENCHMARK(BM_NameSearchKeystroke)->Unit(benchmark::kMillisecond);

void BM_GenerateAllNewCodes(benchmark::State& state)
{
    account();
    platform::Database db =
        platform::Database::open(datastore::accountDbPath(), datastore::current().CurPassword);
    for (auto _ : state) {
        // The progress callback handles pending events, and that work is part of the measured
        // time. The run replaces the codes set up with the account.
        const users::CodeRunResult r =
            users::generateCodes(db, std::nullopt, users::systemCodeSource(),
                                 [](int, int) { QCoreApplication::processEvents(); });
        benchmark::DoNotOptimize(r.codes.size());
    }
}
BENCHMARK(BM_GenerateAllNewCodes)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char** argv)
{
    // Must be set before QApplication is constructed, which picks its platform plugin then. With
    // offscreen the windows need no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
