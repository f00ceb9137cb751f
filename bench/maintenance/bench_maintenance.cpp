// Whole-file maintenance over an index and two accounts of ten full family-3 locks each (every lock
// with its 2000 user slots, schedules and a full log of 40000 events; about 50 MB per account):
// Compact All, Full Backup with its checks, those checks alone, Repair All's integrity checks, and
// the text export of a lock's 2000 named slots.
#include "accounts/LockProvisioning.h"
#include "accounts/LockTables.h"
#include "datastore/AccountDb.h"
#include "datastore/IndexDb.h"
#include "datastore/State.h"
#include "maintenance/BackupRestore.h"
#include "maintenance/CompactRepair.h"
#include "maintenance/UserListExport.h"
#include "platform/Database.h"
#include "platform/FileOps.h"
#include "platform/Prompt.h"
#include "platform/Workers.h"
#include "support/QuietPrompt.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdio>

namespace {

// Answers every question Yes and shows nothing.
class YesPrompt final : public testsupport::QuietPrompt {
public:
    // Button sets without a Yes get Ok, so a plain notice is acknowledged and the command runs on
    // unattended.
    platform::MsgAnswer message(const QString&, platform::MsgButtons buttons, platform::MsgIcon,
                                const QString&) override
    {
        return buttons == platform::MsgButtons::YesNo ||
                       buttons == platform::MsgButtons::YesNoCancel
                   ? platform::MsgAnswer::Yes
                   : platform::MsgAnswer::Ok;
    }
};

// Answers the callbacks of the maintenance commands without a window. Only the choice of a lock to
// export is accepted; password requests and the import choices are declined.
struct QuietHost final : maintenance::Host {
    void status(const QString&) override {}
    std::optional<QString> askPassword(const QString&) override { return std::nullopt; }
    bool askImportPassword() override { return false; }
    // The choice travels through the shared state, and the return value only says that one was
    // made. Lock 1 is the lock whose slots the installation fills with names and codes.
    bool chooseExportLock() override
    {
        datastore::current().LastLockDesc = QStringLiteral("Lock 1");
        return true;
    }
    bool chooseImportLock(bool) override { return false; }
};

// The installation, built once for all benchmarks.
struct Installation {
    QTemporaryDir root;
    // setPrompt is given this member's address, so it must outlive every command that may ask. The
    // static Installation keeps it until the process exits.
    YesPrompt prompt;
    QuietHost host;

    Installation()
    {
        platform::setPrompt(&prompt);
        // The state is cleared before the folders are set, and the folders must exist before the
        // index and the accounts are written into them.
        datastore::reset();
        auto& s = datastore::current();
        s.ProgramDir = root.path() + QStringLiteral("/program/");
        s.DataDir = root.path() + QStringLiteral("/data/");
        QDir().mkpath(s.ProgramDir + QStringLiteral("Backup"));
        QDir().mkpath(s.ProgramDir + QStringLiteral("Export"));
        QDir().mkpath(s.DataDir);
        datastore::CreateIndexDb(s.DataDir);
        // A new index has no password yet, so this is set after the index is made and before the
        // first account is.
        s.CurPassword = QStringLiteral("bench");
        for (const char* name : {"North", "South"}) {
            // The order of the names matters: North becomes Acct1.mdb and South Acct2.mdb, the
            // file names the benchmarks below rely on.
            const QString file = datastore::NewAccountFile(QString::fromLatin1(name));
            platform::Database db = platform::Database::open(s.DataDir + file, s.CurPassword);
            platform::Transaction tx(db);
            for (int lock = 1; lock <= 10; ++lock) {
                accounts::AddLockRecord(db, QStringLiteral("Lock %1").arg(lock), lock,
                                        QStringLiteral("VR5"));
                // The log update below only changes rows, so these tables must already hold them.
                // It repeats users every 2000 events: LogNo 2001 gives UserID 0001 and User 1.
                accounts::CreateLockTables(db, lock, datastore::LockFamily::Three);
                // A full event log.
                db.execute(
                    QStringLiteral(
                        "UPDATE Log%1 SET Date = '12/17/2026', Time = '10:15:42 AM', UserID = "
                        "substr('0000' || (LogNo % 2000), -4), User = 'User ' || (LogNo % 2000), "
                        "Event = 'Access granted: keypad code, group 1, door ' || LogNo")
                        .arg(lock));
            }
            // Only lock 1 of each account gets named slots. The padding keeps the last six digits,
            // so slot 42 gets code 000042 and no two slots share a code.
            db.execute(
                QStringLiteral("UPDATE [User Data 1] SET Name = 'User ' || [User Number], Code = "
                               "substr('000000' || [User Number], -6), RawCardData = '00AB12CD'"));
            tx.commit();
        }
        // Summed after each account's connection has closed, and printed to stderr to keep it
        // apart from results on stdout.
        qint64 total = 0;
        for (const QString& f : QDir(s.DataDir).entryList(QDir::Files))
            total += QFileInfo(s.DataDir + f).size();
        std::fprintf(stderr, "installation: %lld bytes in the data folder\n",
                     static_cast<long long>(total));
    }
};

// Built on the first call, whichever benchmark makes it. Each benchmark calls this ahead of its
// loop, so the build is not timed, and all of them work on the same files.
Installation& installation()
{
    static Installation inst;
    return inst;
}

// Nothing is restored between passes, so each one after the first starts from the files the
// previous pass left.
void BM_CompactAll(benchmark::State& state)
{
    Installation& inst = installation();
    for (auto _ : state)
        if (!maintenance::CompactFiles(inst.host))
            state.SkipWithError("compaction failed");
}
BENCHMARK(BM_CompactAll)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_FullBackupWithChecks(benchmark::State& state)
{
    Installation& inst = installation();
    const QString backup = datastore::current().ProgramDir + QStringLiteral("Backup/");
    for (auto _ : state) {
        if (!maintenance::FullBackup(inst.host))
            state.SkipWithError("backup failed");
        // Removing the finished set is kept off the clock. Without it the copies, about 100 MB a
        // set, would pile up and later passes would meet a fuller Backup folder.
        state.PauseTiming();
        for (const QString& sub : QDir(backup).entryList(QDir::Dirs | QDir::NoDotAndDotDot))
            QDir(backup + sub).removeRecursively();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_FullBackupWithChecks)->Unit(benchmark::kMillisecond)->Iterations(3);

// The checks Full Backup makes of the two accounts, side by side as it makes them, without the
// copies: each opens its account, runs the integrity check and looks at its tables.
void BM_AccountChecksSideBySide(benchmark::State& state)
{
    // Called for its effect alone: it fills the shared state that DataDir is read from next.
    Installation& inst = installation();
    (void)inst;
    const QString data = datastore::current().DataDir;
    const QStringList files{data + QStringLiteral("Acct1.mdb"), data + QStringLiteral("Acct2.mdb")};
    for (auto _ : state) {
        // Both workers may count at once, hence the atomic. The failure is reported from the
        // benchmark's own thread once they are done.
        std::atomic<int> unsound{0};
        platform::runOnWorkers(files.size(), 2, [&](qsizetype i) {
            if (platform::checkDatabase(files[i], datastore::current().CurPassword,
                                        {QStringLiteral("Accounts")})
                    .finding != platform::DatabaseCheck::Finding::Sound)
                ++unsound;
        });
        if (unsound > 0)
            state.SkipWithError("check failed");
    }
}
BENCHMARK(BM_AccountChecksSideBySide)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_RepairAllIntegrityChecks(benchmark::State& state)
{
    Installation& inst = installation();
    (void)inst;
    const QString data = datastore::current().DataDir;
    for (auto _ : state) {
        // One account after the other on this thread, unlike the side-by-side checks above. An
        // empty answer means no problem was found.
        for (const QString& f : {QStringLiteral("Acct1.mdb"), QStringLiteral("Acct2.mdb")})
            if (!platform::integrityProblem(data + f, datastore::current().CurPassword).isEmpty())
                state.SkipWithError("check failed");
        // This file is opened with an empty password, where the accounts need the current one.
        if (!platform::integrityProblem(data + QStringLiteral("Brevik.mdb"), QString()).isEmpty())
            state.SkipWithError("check failed");
    }
}
BENCHMARK(BM_RepairAllIntegrityChecks)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_TextExport2000Slots(benchmark::State& state)
{
    Installation& inst = installation();
    // The ticked row selects the account, and the host's chooseExportLock then supplies the lock
    // within it.
    const maintenance::Rows ticked{{QStringLiteral("North"), QStringLiteral("Acct1.mdb")}};
    for (auto _ : state)
        if (!maintenance::ExportUserList(ticked, inst.host))
            state.SkipWithError("export failed");
}
// With no fixed iteration count, the library chooses how many passes to run, unlike the three
// passes of the heavier benchmarks.
BENCHMARK(BM_TextExport2000Slots)->Unit(benchmark::kMillisecond);

} // namespace

// The stock main is enough because no application object is created here and the prompt and host
// answer without windows.
BENCHMARK_MAIN();
