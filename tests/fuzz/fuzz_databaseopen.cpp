// An index or account database of the wrong shape (damaged, cut short, tables or columns missing
// or of other types) opened as the programs open them. Byte 0 says which file the rest is: even,
// the index Brevik.mdb (beside a sound account file Acct1.mdb); odd, the account file of a sound
// index's only account. The files are laid in a data folder of their own, then
// - the main program starts up (index checks, column upgrade, password row), reads the account
//   tree and opens every account the tree lists;
// - the upgrade program starts up (password row), checks the files and runs its update (backup,
//   schema upgrade).
// Nothing may fault, whatever the files hold.
#include "FuzzRequire.h"
#include "datastore/AccountDb.h"
#include "datastore/AccountTree.h"
#include "datastore/CurrentLock.h"
#include "datastore/IndexDb.h"
#include "datastore/State.h"
#include "platform/Paths.h"
#include "platform/Prompt.h"
#include "shell/ShellState.h"
#include "shell/Startup.h"
#include "texts/TextTable.h"
#include "upgrade/UpgradeContext.h"
#include "upgrade/UpgradeRun.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>

using fuzz::require;

namespace {

// A start-up without windows: no program password, no maintenance, no time and date question.
struct QuietHost final : shell::StartupHost {
    void setProtectedMenus(bool) override {}
    bool askProgramPassword() override { return false; }
    bool maintenanceRequested() override { return false; }
    bool showMaintenance() override { return false; }
    bool canChangeTimeAndDate() override { return false; }
    void changeTimeAndDate() override {}
};

void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    require(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    require(f.write(bytes) == bytes.size());
}

QByteArray readFile(const QString& path)
{
    QFile f(path);
    require(f.open(QIODevice::ReadOnly));
    return f.readAll();
}

void resetStates()
{
    datastore::reset();
    shell::resetState();
    texts::resetTextTable();
}

// A sound index with one account ("Site", Acct1.mdb) and no password, as the main program makes
// them.
QByteArray g_soundIndex;
QByteArray g_soundAccount;

void makeSoundIndex()
{
    QTemporaryDir folder;
    require(folder.isValid());
    resetStates();
    datastore::State& s = datastore::current();
    s.DataDir = folder.path() + QLatin1Char('/');
    s.ProgramDir = s.DataDir;
    require(datastore::CreateIndexDb(s.DataDir));
    require(datastore::NewAccountFile(QStringLiteral("Site")) == QStringLiteral("Acct1.mdb"));
    g_soundIndex = readFile(datastore::indexDbPath());
    g_soundAccount = readFile(datastore::accountDbPath());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    if (g_soundIndex.isEmpty())
        makeSoundIndex();
    const bool accountFile = data[0] & 1;
    const QByteArray file(reinterpret_cast<const char*>(data + 1),
                          static_cast<qsizetype>(size - 1));

    QTemporaryDir folder;
    require(folder.isValid());
    const QString dir = folder.path() + QLatin1Char('/');
    platform::setProgramFolder(dir);
    writeFile(dir + QStringLiteral("Brevik.mdb"), accountFile ? g_soundIndex : file);
    writeFile(dir + QStringLiteral("Acct1.mdb"), accountFile ? file : g_soundAccount);

    // The main program.
    resetStates();
    QuietHost host;
    if (shell::RunStartup(host) == shell::StartupOutcome::Ready) {
        const datastore::TreeContent tree = datastore::ReadAccountTree();
        for (const datastore::TreeAccount& account : tree.accounts)
            datastore::OpenAccount(account.text);
    }

    // The upgrade program.
    resetStates();
    upgrade::UpgradeContext ctx;
    upgrade::UpgradeRun run(ctx, [] { return std::optional<QString>(); });
    run.startUp();
    if (run.passwordSettled())
        run.update();

    platform::setProgramFolder(QString());
    return 0;
}
