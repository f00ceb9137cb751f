// The upgrade of a previous release's data folder: three accounts of ten family-3 locks each,
// 2000 slots per lock of which a third hold a code or a card, and 40 000 log rows per lock.
#include "OlderRelease.h"

#include "platform/Database.h"
#include "platform/Prompt.h"
#include "support/QuietPrompt.h"
#include "upgrade/Backup.h"
#include "upgrade/DoorRepair.h"
#include "upgrade/SchemaUpgrade.h"
#include "upgrade/UserImport.h"

#include <QDir>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

// The same key must open the accounts in both places: the template folder creates and fills them
// with it, and the copy for an iteration hands it to the upgrade as dbPassword.
const QString kKey = QStringLiteral("secret");
constexpr int kAccounts = 3;
constexpr int kLocks = 10;
constexpr int kSlots = 2000;
constexpr int kLogRows = 40000;

// Says Yes to the backup question and shows nothing.
class YesPrompt final : public testsupport::QuietPrompt {
public:
    // A Yes/No box gets Yes, so the run goes on unattended. Other button sets get Ok.
    platform::MsgAnswer message(const QString&, platform::MsgButtons b, platform::MsgIcon,
                                const QString&) override
    {
        return b == platform::MsgButtons::YesNo ? platform::MsgAnswer::Yes
                                                : platform::MsgAnswer::Ok;
    }
};

// The older data folder, built once.
const QString& templateFolder()
{
    // The folder has to outlive the benchmarks, as they copy from it. Being static, it is removed
    // at program exit. It is declared before the flag below, whose initialiser writes into it.
    static QTemporaryDir dir;
    static const bool built = [] {
        const QString data = dir.path() + QLatin1Char('/');
        QStringList files;
        for (int a = 1; a <= kAccounts; ++a)
            files << QStringLiteral("Acct%1.mdb").arg(a);
        olderrelease::createIndex(data, files);
        for (int a = 1; a <= kAccounts; ++a) {
            QVector<olderrelease::Lock> locks;
            for (int n = 1; n <= kLocks; ++n) {
                olderrelease::Lock lock;
                lock.lockNo = n;
                lock.description = QStringLiteral("Door %1").arg(n);
                lock.events = {QStringLiteral("UnLock"), QStringLiteral("Lock")};
                for (int s = 1; s <= kSlots; ++s) {
                    // Every third slot: a code, a card, or both, shared by the locks of an account.
                    const int kind = s % 9;
                    olderrelease::Slot slot(s, QStringLiteral("User %1").arg(s));
                    // Of slots 1 to 9, slot 3 gets a card, slot 6 a card and a code, and slot 9 a
                    // code. The values depend on the slot number alone, so slot 9 has code 100009
                    // in every lock of an account.
                    if (kind == 0 || kind == 6)
                        slot.code = QString::number(100000 + s);
                    if (kind == 3 || kind == 6) {
                        slot.proxFormat = 1 + s % 3;
                        slot.facility = QStringLiteral("12");
                        slot.proxCode = QString::number(s);
                    }
                    lock.slots_.append(slot);
                }
                locks.append(lock);
            }
            // The accounts count from 1 and the list from 0, so account 1 takes Acct1.mdb, the
            // name already given to the index.
            const QString path = data + files[a - 1];
            olderrelease::createAccount(path, kKey, locks);
            platform::Database db = platform::Database::open(path, kKey);
            // One transaction holds the ten inserts of an account, 400 000 rows together. The
            // recursive query starts at 1 and adds a row while x is below 40 000, so LogNo runs
            // from 1 to 40 000.
            platform::Transaction trans(db);
            for (int n = 1; n <= kLocks; ++n)
                db.execute(QStringLiteral(
                               "WITH RECURSIVE i(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM i "
                               "WHERE x < %1) "
                               "INSERT INTO Log%2 (LogNo, Event) SELECT x, 'Door opened' FROM i")
                               .arg(kLogRows)
                               .arg(n));
            trans.commit();
        }
        return true;
    }();
    // The flag exists for its initialiser, which builds the folder on the first call.
    Q_UNUSED(built);
    static const QString path = dir.path() + QLatin1Char('/');
    return path;
}

// A fresh copy of the older folder for one iteration.
struct Site {
    QTemporaryDir dir;
    upgrade::UpgradeContext ctx;
    Site()
    {
        // The first Site also builds the template through templateFolder(). The benchmarks create
        // a Site while timing is paused, so neither the building nor the copying is measured.
        for (const QString& f : QDir(templateFolder()).entryList(QDir::Files))
            QFile::copy(templateFolder() + f, dir.path() + QLatin1Char('/') + f);
        ctx.dataDir = dir.path() + QLatin1Char('/');
        ctx.dbPassword = kKey;
    }
};

void BM_Backup(benchmark::State& state)
{
    YesPrompt prompt;
    platform::setPrompt(&prompt);
    for (auto _ : state) {
        state.PauseTiming();
        Site site;
        state.ResumeTiming();
        if (upgrade::BackupDatabases(site.ctx) != upgrade::BackupOutcome::Done)
            state.SkipWithError("backup failed");
    }
    // The prompt lives on this function's stack, so it is taken out before it goes out of scope.
    platform::setPrompt(nullptr);
}

void BM_UpDateDatabase(benchmark::State& state)
{
    YesPrompt prompt;
    platform::setPrompt(&prompt);
    for (auto _ : state) {
        state.PauseTiming();
        Site site;
        state.ResumeTiming();
        if (!upgrade::UpDateDatabase(site.ctx))
            state.SkipWithError("upgrade failed");
    }
    platform::setPrompt(nullptr);
}

void BM_ImportUser(benchmark::State& state)
{
    YesPrompt prompt;
    platform::setPrompt(&prompt);
    for (auto _ : state) {
        state.PauseTiming();
        Site site;
        // The import works on an upgraded folder with its door numbers repaired. Both steps run in
        // this order before the clock resumes, which leaves the import alone in the measured time.
        if (!upgrade::UpDateDatabase(site.ctx) || !upgrade::FixDoorNum(site.ctx))
            state.SkipWithError("upgrade failed");
        state.ResumeTiming();
        if (!upgrade::ImportUser(site.ctx))
            state.SkipWithError("import failed");
    }
    platform::setPrompt(nullptr);
}

} // namespace

// The count is fixed at three, or the library would choose its own and repeat the costly untimed
// copying with it.
BENCHMARK(BM_Backup)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_UpDateDatabase)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ImportUser)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_MAIN();
