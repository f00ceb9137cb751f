// The device configurations of a full account: 96 locks, 40 configurations (3840 slot rows), every
// slot naming its lock. The upkeep as the device window runs it, the window's whole load, a pop-up
// command over the 96 slots of one configuration and the text report of one configuration, each on
// a keyed account database as the program opens it.
#include "accounts/LockProvisioning.h"
#include "accounts/LockTables.h"
#include "datastore/AccountDb.h"
#include "datastore/IndexDb.h"
#include "datastore/State.h"
#include "device/DeviceCommands.h"
#include "device/DeviceReport.h"
#include "device/DeviceUpkeep.h"
#include "device/SlotFunction.h"
#include "device/ui/DeviceSlotModel.h"
#include "device/ui/DeviceWindow.h"
#include "platform/Database.h"
#include "texts/TextTable.h"

#include <QApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

// Also the number of slots in a configuration. The SQL and the slot calls below write 96 out, so a
// change here has to be made there as well.
constexpr int kLocks = 96;
constexpr int kConfigurations = 40;

// One account serves all the benchmarks and is built by the first call of instance(). What one
// benchmark writes stays for those after it, as with the slot functions set by BM_PopUpCommand96.
class FullAccount {
public:
    // Each benchmark calls this once before its loop, so that building the account never falls
    // into a measured pass.
    static FullAccount& instance()
    {
        static FullAccount account;
        return account;
    }
    platform::Database open() const
    {
        return platform::Database::open(datastore::accountDbPath(),
                                        datastore::current().CurPassword);
    }

private:
    QTemporaryDir m_dir;
    FullAccount()
    {
        // The paths and the password have to stand here before the databases are created, since
        // open() reads them back from this state.
        auto& s = datastore::current();
        s.DataDir = m_dir.path() + QStringLiteral("/");
        s.ProgramDir = s.DataDir;
        s.CurPassword = QStringLiteral("pw");
        s.Carrel2Mode = true;
        s.CurAcctDesc = QStringLiteral("Bench site");
        datastore::CreateIndexDb(s.DataDir);
        datastore::NewAccountFile(QStringLiteral("Bench site"));
        platform::Database db = open();
        // A single transaction takes in the tables of all 96 locks and the slot rows, so the
        // set-up does not pay for a commit at every statement.
        platform::Transaction tx(db);
        for (int n = 1; n <= kLocks; ++n) {
            accounts::LockTablesOptions options;
            options.tableMask = accounts::UserTableBit | accounts::FeatureTableBit;
            accounts::CreateLockTables(db, n, datastore::LockFamily::One, options);
            accounts::AddLockRecord(db, QStringLiteral("Lock %1").arg(n), n, QStringLiteral("VR2"));
            // Lock n sits at door n, which gives each DoorNo from 1 to 96 in the slot rows a lock
            // to name.
            accounts::WriteDoorNumber(db, n, n);
        }
        // Adds configurations 2 to 40, 39 * 96 = 3744 rows; the 96 slots of configuration 1 bring
        // the total to 3840. The recursion tests i before adding one, so i = 95 still yields 96
        // and the counting stops there.
        for (int id = 2; id <= kConfigurations; ++id)
            db.execute(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 "
                                      "FROM n WHERE i < 96) INSERT INTO Vorm (VormID, DoorNo) "
                                      "SELECT ?, i FROM n"),
                       {id});
        tx.commit();
        // Configuration 1 is included here, unlike in the inserts above. The locks and their doors
        // must already be stored for the slots to be filled from them.
        for (int id = 1; id <= kConfigurations; ++id) {
            device::UpkeepReport report;
            device::fillEmptySlots(db, id, 96, report);
        }
        // With no WHERE clause this gives every slot of all 40 configurations the same command and
        // enables it.
        db.execute(QStringLiteral("UPDATE Vorm SET Command = '2', Enabled = -1"));
    }
};

// What every command pays before its work: opening the keyed account database.
void BM_OpenAccountDatabase(benchmark::State& state)
{
    FullAccount::instance();
    for (auto _ : state)
        benchmark::DoNotOptimize(FullAccount::instance().open().isOpen());
}
BENCHMARK(BM_OpenAccountDatabase)->Unit(benchmark::kMillisecond);

// Opening the database is part of each pass, so BM_OpenAccountDatabase gives the share to take
// off. The upkeep runs on configuration 1 only, while the id list spans all 40.
void BM_Reload21Upkeep(benchmark::State& state)
{
    FullAccount::instance();
    for (auto _ : state) {
        platform::Database db = FullAccount::instance().open();
        const device::UpkeepReport report = device::runUpkeep(db, 1, 96);
        const QVector<int> ids = device::configurationIds(db);
        const device::SlotRows rows = device::readSlots(db, 1, 96);
        // Guards the measurement: a pass counts only with 40 configurations, 96 slots read back
        // and no problem reported.
        if (ids.size() != kConfigurations || rows.size() != 96 || !report.problems.isEmpty())
            state.SkipWithError("unexpected upkeep result");
    }
}
BENCHMARK(BM_Reload21Upkeep)->Unit(benchmark::kMillisecond);

// The row count is right straight after construction, so the constructor does the loading. The
// window is also destroyed within each pass, and that is in the time.
void BM_OpenDeviceWindow(benchmark::State& state)
{
    FullAccount::instance();
    for (auto _ : state) {
        device::ui::DeviceWindow window;
        if (window.model()->rowCount() != 96)
            state.SkipWithError("the window did not show 96 slots");
    }
}
BENCHMARK(BM_OpenDeviceWindow)->Unit(benchmark::kMillisecond);

// Each pass covers opening the database, writing the function to configuration 1 and reading its
// 96 slots back.
void BM_PopUpCommand96(benchmark::State& state)
{
    FullAccount::instance();
    bool send = true;
    for (auto _ : state) {
        // Alternating functions, so every run writes all 96 rows with a new value.
        platform::Database db = FullAccount::instance().open();
        const QVector<device::User299Door> doors = device::applyFunctionCommand(
            db, 1, send ? device::SendProgramName : device::ReceiveLogName, false);
        send = !send;
        benchmark::DoNotOptimize(doors.size());
        benchmark::DoNotOptimize(device::readSlots(db, 1, 96).size());
    }
}
BENCHMARK(BM_PopUpCommand96)->Unit(benchmark::kMillisecond);

// Unlike the upkeep and pop-up benchmarks, this one opens the database once before the loop, so
// its time is the report alone. Every pass writes to the same path.
void BM_CarrelLog96(benchmark::State& state)
{
    FullAccount::instance();
    platform::Database db = FullAccount::instance().open();
    const QString path = datastore::current().DataDir + device::CarrelLogName;
    for (auto _ : state) {
        // An empty result means the report was written.
        if (!device::writeCarrelLog(db, path, 1, QStringLiteral("Bench site"), false).isEmpty())
            state.SkipWithError("the report was not written");
    }
}
BENCHMARK(BM_CarrelLog96)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    // Must be set before QApplication is constructed, because Qt picks its platform plugin there;
    // offscreen lets the window benchmark run without a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
