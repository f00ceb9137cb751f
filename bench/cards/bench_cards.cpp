// Cards on an account of 2000 users and 96 family-1 locks, users 1 to 100 each holding a slot in
// every lock: assigning 100 cards to them, and a card search read from the reader showing the
// user in the list, the record form and the door grid.
#include "accounts/LockTables.h"
#include "datastore/AccountDb.h"
#include "datastore/Binary.h"
#include "datastore/IndexDb.h"
#include "datastore/State.h"
#include "platform/Database.h"
#include "reader/Tagwell.h"
#include "users/CardAssignment.h"
#include "users/ui/GlobalUsersWindow.h"
#include "users/ui/NamesListModel.h"

#include <QApplication>
#include <QComboBox>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

// Both benchmarks work on one account, built on first use and reached through the shared datastore
// state. Card numbers tie the parts together: this function turns a number into card data, the
// setup gives each user one, the assignment run hands new ones to the first 100 users, and the
// search run replays the setup's numbers for the others. The search therefore leaves out the users
// whose cards may already have been replaced.
QString raw(int n)
{
    // Pads to at least four hex digits: 5001 is 1389 in hex and gives 0000000C1389.
    return QStringLiteral("0000000C%1").arg(n, 4, 16, QLatin1Char('0')).toUpper();
}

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
        // One transaction spans the 96 locks, the 9600 slot updates and the 2000 user updates, so
        // they are committed together.
        platform::Transaction tx(db);
        for (int n = 1; n <= 96; ++n) {
            accounts::LockTablesOptions options;
            options.tableMask = accounts::UserTableBit | accounts::FeatureTableBit;
            accounts::CreateLockTables(db, n, datastore::LockFamily::One, options);
            db.execute(QStringLiteral("INSERT INTO Accounts (Description, File, Tz, LockID, "
                                      "DoorNo, Version, Model) VALUES (?, ?, ?, ?, ?, ?, 'VR2')"),
                       {QStringLiteral("Lock %1").arg(n), accounts::userTableName(n), n, n, n,
                        datastore::ProgramVersion});
        }
        // Bits 0 to 95, one for each lock.
        QByteArray all;
        for (int d = 0; d < 96; ++d)
            datastore::SetBit(true, all, d);
        const QString set = datastore::BytesToHex(all);
        // User u sits in slot 100 + u of each lock, so user 1 has slot 101 and user 100 has slot
        // 200. The user's own record must agree with those slots, so it gets the full lock set.
        for (int u = 1; u <= 100; ++u) {
            for (int lock = 1; lock <= 96; ++lock)
                db.execute(
                    QStringLiteral("UPDATE %1 SET GblUsNo = ?, ProxType = '1', Code = '1234' "
                                   "WHERE [User Number] = ?")
                        .arg(platform::Database::quoteIdentifier(accounts::userTableName(lock))),
                    {u, 100 + u});
            db.execute(QStringLiteral("UPDATE Users SET UserInLock = ?, UserEnabled = ? "
                                      "WHERE UserID = ?"),
                       {set, set, u});
        }
        // Numbers 5001 to 7000 give each user a different card. An UPDATE adds no rows, so the
        // Users rows must already exist.
        for (int u = 1; u <= 2000; ++u)
            db.execute(
                QStringLiteral("UPDATE Users SET User = ?, RawCardData = ? WHERE UserID = ?"),
                {QStringLiteral("User %1").arg(u), raw(5000 + u), u});
        tx.commit();
    }
};

Account& account()
{
    // Built once, at the first call, however often the library reruns a benchmark. Both callers do
    // this before their timed loop.
    static Account a;
    return a;
}

void BM_Assign100CardsInto96Locks(benchmark::State& state)
{
    account();
    platform::Database db =
        platform::Database::open(datastore::accountDbPath(), datastore::current().CurPassword);
    int round = 0;
    for (auto _ : state) {
        QVector<cards::EnrolledCard> list;
        // Each round moves on by 100 numbers, 100 to 199 and then 200 to 299, so no round of a run
        // repeats an earlier round's cards.
        ++round;
        for (int k = 0; k < 100; ++k)
            list.append({QStringLiteral("HID26bit"),
                         QStringLiteral("12"),
                         QString::number(k),
                         QStringLiteral("0"),
                         {},
                         raw(round * 100 + k) + QStringLiteral("00"),
                         QStringLiteral("26")});
        const users::AssignOutcome out = users::assignCards(db, 1, list, false);
        if (out.kind != users::AssignOutcome::Assigned)
            state.SkipWithError("not assigned");
    }
}
BENCHMARK(BM_Assign100CardsInto96Locks)->Unit(benchmark::kMillisecond);

void BM_CardSearchRead(benchmark::State& state)
{
    account();
    users::GlobalUsersWindow w;
    // Widgets are found by object name, and findChild gives null for an unknown one, so renaming
    // them in the window breaks this run.
    auto* kind = w.findChild<QComboBox*>(QStringLiteral("cbSearch"));
    kind->setCurrentIndex(1);
    auto* reader = w.findChild<Tagwell*>(QStringLiteral("Tagwell1"));
    int user = 100; // users 1 to 100 get new cards in the assignment benchmark
    for (auto _ : state) {
        // Steps from 101 up to 2000, then wraps: 2000 % 2000 + 1 + 100 is 101 again.
        user = user % 2000 + 1 + (user == 2000 ? 100 : 0);
        // Raises the reader's signal directly, with no hardware. The check follows at once, so the
        // window must show the user before the emit returns.
        emit reader->CardRead(raw(5000 + user), QStringLiteral("26"), QStringLiteral("True"));
        if (w.shownUserId() != user)
            state.SkipWithError("user not shown");
    }
}
BENCHMARK(BM_CardSearchRead)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    // Must come before the QApplication, which picks its platform plugin as it is constructed.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
