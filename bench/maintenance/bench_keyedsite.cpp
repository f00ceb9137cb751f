// A keyed site's commands that open every account, against the key derivation's own time: reading
// the account tree of 100 accounts, a Full Backup of 30 and Compact All of 30 (which derives two
// keys an account: its own and its compacted copy's). Each run starts with an empty key
// cache, as the program's first use of each command after a start. Each benchmark reports
//   per_derivation_ms:   one derivation of a file key, timed alone in this process;
//   ideal_ms:            the command's derivations spread over every core (n * derivation / cores);
//   vs_ideal:            the command's time over ideal_ms (the goal: at most 2);
//   side_by_side_ms:     the command's n derivations alone on the program's worker pool, timed
//                        before each run: what this machine gives now, which on a shared or busy
//                        machine is well above ideal_ms;
//   vs_side_by_side:     the command's time over side_by_side_ms: what the command adds to its
//                        derivations.
// The ...SlowFlush benchmarks run with every flush to disk made 5 ms slower (this program's own
// fsync and fdatasync, in front of the C library's, wait that long first), as a network share or a
// spinning disk would have it, and add
//   flushes:             the flushes of one run;
//   goal_ms:             3 * ideal_ms plus the flushes' 5 ms each: the command's goal;
//   vs_goal:             the command's time over goal_ms (at most 1).
#include "datastore/AccountDb.h"
#include "datastore/AccountTree.h"
#include "datastore/IndexDb.h"
#include "datastore/State.h"
#include "maintenance/BackupRestore.h"
#include "maintenance/CompactRepair.h"
#include "platform/Database.h"
#include "platform/KeyDerivation.h"
#include "platform/Prompt.h"
#include "platform/Workers.h"
#include "shell/Passwords.h"
#include "shell/ShellState.h"
#include "support/DerivationTime.h"
#include "support/QuietPrompt.h"

#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QThread>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <dlfcn.h>
#include <map>
#include <memory>
#include <thread>
#include <vector>

namespace {

constexpr int kSlowFlushMs = 5;
std::atomic<bool> g_slowFlushes{false};
std::atomic<int> g_flushes{0}; // flushes while they are slow

using SyncCall = int (*)(int);

int slowlyCall(const char* name, int fd)
{
    if (g_slowFlushes) {
        ++g_flushes;
        std::this_thread::sleep_for(std::chrono::milliseconds(kSlowFlushMs));
    }
    const auto real = reinterpret_cast<SyncCall>(dlsym(RTLD_NEXT, name));
    return real ? real(fd) : -1;
}

} // namespace

// In front of the C library's for the program and the database engine alike (the program exports
// them, see CMakeLists.txt).
extern "C" int fsync(int fd)
{
    return slowlyCall("fsync", fd);
}

extern "C" int fdatasync(int fd)
{
    return slowlyCall("fdatasync", fd);
}

namespace {

const QString kPassword = QStringLiteral("bench");

class YesPrompt final : public testsupport::QuietPrompt {
public:
    platform::MsgAnswer message(const QString&, platform::MsgButtons buttons, platform::MsgIcon,
                                const QString&) override
    {
        return buttons == platform::MsgButtons::YesNo ? platform::MsgAnswer::Yes
                                                      : platform::MsgAnswer::Ok;
    }
};

struct QuietHost final : maintenance::Host {
    void status(const QString&) override {}
    std::optional<QString> askPassword(const QString&) override { return std::nullopt; }
    bool askImportPassword() override { return false; }
    bool chooseExportLock() override { return false; }
    bool chooseImportLock(bool) override { return false; }
};

// A site of n keyed accounts, each file with its own salt (a compacted copy of the first account),
// made current.
class KeyedSite {
public:
    explicit KeyedSite(int accounts)
    {
        use();
        datastore::CreateIndexDb(datastore::current().DataDir);
        datastore::current().CurPassword = kPassword; // a new index has no password yet
        const QString data = datastore::current().DataDir;
        const QString first = datastore::NewAccountFile(QStringLiteral("Account 1"));
        std::atomic<int> next{2};
        auto copy = [&] {
            for (int n = next++; n <= accounts; n = next++)
                platform::Database::compact(data + first,
                                            data + QStringLiteral("Acct%1.mdb").arg(n), kPassword);
        };
        std::vector<std::thread> pool;
        for (int k = 1; k < QThread::idealThreadCount(); ++k)
            pool.emplace_back(copy);
        copy();
        for (std::thread& t : pool)
            t.join();
        platform::Database index = platform::Database::open(datastore::indexDbPath());
        for (int n = 2; n <= accounts; ++n)
            index.execute(
                QStringLiteral("INSERT INTO [Index] (Description, File) VALUES (?, ?)"),
                {QStringLiteral("Account %1").arg(n), QStringLiteral("Acct%1.mdb").arg(n)});
    }
    void use()
    {
        datastore::reset();
        auto& s = datastore::current();
        s.ProgramDir = m_root.path() + QStringLiteral("/program/");
        s.DataDir = m_root.path() + QStringLiteral("/data/");
        s.CurPassword = kPassword;
        QDir().mkpath(s.ProgramDir + QStringLiteral("Backup"));
        QDir().mkpath(s.DataDir);
    }

private:
    QTemporaryDir m_root;
};

YesPrompt& prompt()
{
    static YesPrompt p;
    platform::setPrompt(&p);
    return p;
}

// n derivations of file keys (each its own salt) on the worker pool, as a command derives them.
double sideBySideMs(int n)
{
    QElapsedTimer timer;
    timer.start();
    platform::runOnWorkers(n, QThread::idealThreadCount(), [](qsizetype i) {
        const QByteArray salt = QByteArray::number(i).leftJustified(16, '*');
        benchmark::DoNotOptimize(platform::pbkdf2Sha1("Secret 1", salt, 64000, 32));
    });
    return static_cast<double>(timer.nsecsElapsed()) / 1e6;
}

void report(benchmark::State& state, int derivations, double totalMs, double sideBySideTotalMs)
{
    const double ideal =
        derivations * benchsupport::derivationMs() / std::max(1, QThread::idealThreadCount());
    const double runs = static_cast<double>(state.iterations());
    state.counters["per_derivation_ms"] = benchsupport::derivationMs();
    state.counters["ideal_ms"] = ideal;
    state.counters["vs_ideal"] = totalMs / runs / ideal;
    state.counters["side_by_side_ms"] = sideBySideTotalMs / runs;
    state.counters["vs_side_by_side"] = totalMs / sideBySideTotalMs;
}

// Times run on a site of n accounts (the same site for every benchmark of that size), each run
// after prepare and with an empty key cache; derivations is how many keys a run needs.
template <typename Prepare, typename Run>
void timeOnSite(benchmark::State& state, int accounts, int derivations, const Prepare& prepare,
                const Run& run)
{
    prompt();
    static std::map<int, std::unique_ptr<KeyedSite>> sites;
    std::unique_ptr<KeyedSite>& site = sites[accounts];
    if (!site)
        site = std::make_unique<KeyedSite>(accounts);
    site->use();
    benchsupport::derivationMs();
    QuietHost host;
    double totalMs = 0;
    double sideBySideTotalMs = 0;
    for (auto _ : state) {
        state.PauseTiming();
        sideBySideTotalMs += sideBySideMs(derivations);
        platform::Database::forgetKeys();
        prepare();
        state.ResumeTiming();
        QElapsedTimer timer;
        timer.start();
        if (!run(host))
            state.SkipWithError("the command failed");
        totalMs += static_cast<double>(timer.nsecsElapsed()) / 1e6;
    }
    report(state, derivations, totalMs, sideBySideTotalMs);
}

// As timeOnSite, with every flush made slow while run runs.
template <typename Prepare, typename Run>
void timeWithSlowFlushes(benchmark::State& state, int accounts, int derivations,
                         const Prepare& prepare, const Run& run)
{
    int flushes = 0;
    int runs = 0;
    timeOnSite(state, accounts, derivations, prepare, [&](QuietHost& host) {
        g_flushes = 0;
        g_slowFlushes = true;
        const bool done = run(host);
        g_slowFlushes = false;
        flushes += g_flushes;
        ++runs;
        return done;
    });
    const double perRun = static_cast<double>(flushes) / std::max(1, runs);
    state.counters["flushes"] = perRun;
    state.counters["goal_ms"] = 3 * state.counters["ideal_ms"] + perRun * kSlowFlushMs;
    state.counters["vs_goal"] =
        state.counters["vs_ideal"] * state.counters["ideal_ms"] / state.counters["goal_ms"];
}

void BM_AccountTree100Keyed(benchmark::State& state)
{
    timeOnSite(
        state, 100, 100, [] {},
        [](QuietHost&) {
            const datastore::TreeContent tree = datastore::ReadAccountTree();
            return tree.accounts.size() == 100 && tree.accounts.last().error.isEmpty();
        });
}
BENCHMARK(BM_AccountTree100Keyed)->Unit(benchmark::kMillisecond)->Iterations(10)->UseRealTime();

void BM_FullBackup30Keyed(benchmark::State& state)
{
    timeOnSite(
        state, 30, 30,
        [] {
            // Only the newest set of the Backup folder is kept from run to run.
            const QString folder = datastore::current().ProgramDir + QStringLiteral("Backup/");
            for (const QString& sub : QDir(folder).entryList(QDir::Dirs | QDir::NoDotAndDotDot))
                QDir(folder + sub).removeRecursively();
        },
        [](QuietHost& host) { return maintenance::FullBackup(host); });
}
BENCHMARK(BM_FullBackup30Keyed)->Unit(benchmark::kMillisecond)->Iterations(10)->UseRealTime();

// Compact All's compaction of the 30 accounts (and the index): each account's key derived ahead,
// then each compacted copy keyed with a key of its own (a fresh salt), derived once, on the
// compaction's workers.
void BM_CompactAll30Keyed(benchmark::State& state)
{
    timeOnSite(
        state, 30, 60, [] {}, [](QuietHost& host) { return maintenance::CompactFiles(host); });
}
BENCHMARK(BM_CompactAll30Keyed)->Unit(benchmark::kMillisecond)->Iterations(10)->UseRealTime();

void BM_CompactAll30KeyedSlowFlush(benchmark::State& state)
{
    timeWithSlowFlushes(
        state, 30, 60, [] {}, [](QuietHost& host) { return maintenance::CompactFiles(host); });
}
BENCHMARK(BM_CompactAll30KeyedSlowFlush)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(10)
    ->UseRealTime();

// The password change of 12 keyed accounts, from the one in force to another and back, run after
// run: the typed password checked against its stored digest, each account opened with its key
// (derived ahead) and re-keyed into a copy under a new key, the index's new digest, one commit.
void BM_PasswordChange12KeyedSlowFlush(benchmark::State& state)
{
    timeWithSlowFlushes(
        state, 12, 24,
        [] {
            shell::ShellState& s = shell::state();
            s.StoredPassword = shell::HashPassword(datastore::current().CurPassword);
            s.PassSecureFlag = true;
        },
        [](QuietHost&) {
            const QString now = datastore::current().CurPassword;
            const QString next = now == kPassword ? kPassword + QStringLiteral(" 2") : kPassword;
            return shell::ChangePassword(now, next, next).kind == shell::ChangeResult::Changed;
        });
}
BENCHMARK(BM_PasswordChange12KeyedSlowFlush)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(10)
    ->UseRealTime();

} // namespace

BENCHMARK_MAIN();
