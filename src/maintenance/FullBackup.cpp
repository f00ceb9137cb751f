#include "maintenance/BackupRestore.h"

#include "datastore/AccountDb.h"
#include "datastore/Descriptions.h"
#include "datastore/State.h"
#include "maintenance/BackupSets.h"
#include "platform/Database.h"
#include "platform/FileOps.h"
#include "platform/Prompt.h"
#include "platform/SiteChange.h"
#include "platform/SiteFiles.h"
#include "platform/Workers.h"
#include "shell/SiteHold.h"
#include "texts/ErrorBox.h"
#include "texts/TextTable.h"

#include <QDir>
#include <QFileInfo>
#include <QThread>

#include <utility>
#include <vector>

namespace maintenance {

using platform::Database;
using platform::DbError;
using platform::fileOps;
using texts::LangText;
using namespace backupsets;

namespace {

const QString CrLf = QStringLiteral("\r\n");

// The databases of the data folder that a full backup takes: the index, the account files and the
// scratch database, whose backups are the backup-set files. Any other "*.mdb" goes to others
// (but the language database, which is the program's and never backed up).
QStringList dataFilesToBackUp(QStringList& others)
{
    QStringList names;
    for (const QString& name : QDir(datastore::current().DataDir)
                                   .entryList({QStringLiteral("*.mdb")}, QDir::Files, QDir::Name)) {
        if (name == QStringLiteral("Language.mdb"))
            continue;
        if (platform::sitefiles::isSiteFileName(backupNameOf(name),
                                                platform::sitefiles::Place::Backup))
            names.append(name);
        else
            others.append(name);
    }
    return names;
}

// What a database of the data folder is to a restore, told by its name.
enum class RestoredAs { Index, Account, Other };

RestoredAs restoredAs(const QString& name)
{
    if (platform::sitefiles::isIndexName(name))
        return RestoredAs::Index;
    return datastore::accountNumberOfIndexFile(name) > 0 ? RestoredAs::Account : RestoredAs::Other;
}

// The check unrestorableDatabases makes of one database, on a worker: it reads no text and no
// state of the program's. An account that does not open with password is left to the restore.
platform::DatabaseCheck restoreCheck(RestoredAs as, const QString& path, const QString& password)
{
    switch (as) {
    case RestoredAs::Index:
        return indexCheck(path);
    case RestoredAs::Account:
        try {
            if (std::optional<platform::DatabaseCheck> check =
                    accountCheckIfItOpens(path, password))
                return *check;
        } catch (const DbError&) {
            return {platform::DatabaseCheck::Finding::Foreign, {}}; // no database at all
        }
        break;
    case RestoredAs::Other:
        break;
    }
    return {};
}

// The databases of the data folder whose backups Full Restore would refuse as they stand, from
// the checks of files (restoreCheck, in their order): the index and each account file that opens
// with the password in force, checked as a restore checks them (an account under another key is
// left to the restore, which asks for that key). Each is named as the user knows it, an account by
// its description and file, in the order of the files.
QStringList unrestorableDatabases(const QStringList& files,
                                  const std::vector<platform::DatabaseCheck>& checks)
{
    Rows rows;
    try {
        rows = indexRows(datastore::indexDbPath());
    } catch (const DbError&) {
        // The index itself is checked too; the accounts are then named by file alone.
    }
    QStringList names;
    for (qsizetype i = 0; i < files.size(); ++i) {
        const QString& name = files[i];
        const QString problem = restoredAs(name) == RestoredAs::Index
                                    ? indexProblemText(checks[size_t(i)])
                                    : accountProblemText(checks[size_t(i)]);
        if (problem.isEmpty())
            continue;
        QString shown = name;
        for (const ListRow& row : rows)
            if (row.file.compare(name, Qt::CaseInsensitive) == 0)
                shown = datastore::withHiddenCharactersShown(row.description) +
                        QStringLiteral(" (") + name + QLatin1Char(')');
        names.append(shown);
    }
    return names;
}

} // namespace

bool FullBackup(Host& host)
{
    const shell::WholeSiteChange site(1111);
    if (site.refusedAndTold())
        return false;
    if (!platform::askYesNo(LangText(1634) + CrLf + LangText(1635), platform::MsgIcon::Question,
                            texts::ProgramTitle))
        return false;
    platform::BusyPointer busy;
    host.status(LangText(1256));
    const datastore::State& s = datastore::current();
    try {
        Database index = Database::open(datastore::indexDbPath(), QString(), {false, true});
        index.query(QStringLiteral("SELECT * FROM [Index]"));
    } catch (const DbError& e) {
        texts::ShowErrorBox(withNote(e, LangText(2930)), ModuleName);
        return false;
    }
    // The new set is staged beside the files it replaces and a copy of the set it replaces is
    // made in a hidden staging folder; one committed change then swaps the new set in, removes the
    // files of the old set it does not replace and gives the staging folder its visible name
    // "Replaced <date>". So after any kill the Backup folder holds the old set or the new one, and
    // the old set is kept exactly when the new one is in force. Only backup-set files are moved:
    // whatever else the Backup folder holds stays where it is.
    const QString folder = backupFolder();
    const QString keep = newStagingFolder(folder);
    QStringList staged;
    QStringList notTaken; // databases of the data folder that are not the site's
    // A byte copy of a damaged database is made and checked like any other, but would not
    // restore: the user is told which, while the live file can still be repaired.
    QStringList damaged;
    const auto completed = [&] {
        return damaged.isEmpty() ? LangText(1624)
                                 : withList(LangText(3552), LangText(3553), damaged);
    };
    platform::SiteChange change(s.DataDir);
    try {
        fileOps().makeFolder(folder);
        const QStringList earlier = backupSetFilesIn(folder);
        const QStringList names = dataFilesToBackUp(notTaken);
        if (names.isEmpty())
            throw DbError(platform::FileErrorNo::FileNotFound, LangText(2936));
        const QString dataDir = s.DataDir;
        const QString password = s.CurPassword;
        const QStringList passwords{password, QString()};
        QStringList copies;
        for (const QString& name : names) {
            host.status(LangText(1256) + QLatin1Char(' ') + name);
            copies.append(change.stage(folder + backupNameOf(name)));
        }
        if (!earlier.isEmpty())
            fileOps().makeFolder(keep);
        // One pass over the files, side by side: each database of the site gets its key, is
        // checked as a restore would check it and is copied into the new set; then each file of
        // the set it replaces is copied aside. A file's key is derived on its worker before the
        // file is opened, so no file waits for the keys of all the others. When a copy fails,
        // the first in that order is the one reported, and the change removes every staged copy.
        const qsizetype n = names.size();
        std::vector<platform::DatabaseCheck> checks(static_cast<size_t>(n));
        std::vector<platform::FileDigest> copied(
            static_cast<size_t>(earlier.size())); // their bytes as copied
        platform::runInOrderOnWorkers(
            n + earlier.size(), QThread::idealThreadCount(), [&](qsizetype i) {
                if (i < n) {
                    const QString path = dataDir + names[i];
                    Database::deriveKeys({path}, password);
                    checks[size_t(i)] = restoreCheck(restoredAs(names[i]), path, password);
                    platform::copyDatabaseFile(path, std::as_const(copies)[i], passwords);
                } else {
                    const QString& name = earlier[i - n];
                    Database::deriveKeys({folder + name}, password);
                    copied[size_t(i - n)] =
                        platform::copyDatabaseFile(folder + name, keep + name, passwords);
                }
            });
        damaged = unrestorableDatabases(names, checks);
        for (qsizetype i = 0; i < n; ++i) {
            change.stagedFlushed(copies[i]);
            staged.append(backupNameOf(names[i]));
        }
        if (!earlier.isEmpty()) {
            for (const QString& name : earlier)
                if (!staged.contains(name))
                    change.removeOnApply(folder + name);
            change.keepFolderOnApply(keep, newSetName(folder, KeptSet::Replaced));
        }
        // The set kept must be the one the new set replaces: when the Backup folder's set changed
        // meanwhile (another program wrote there), nothing is changed rather than keeping a mix.
        bool unchanged = backupSetFilesIn(folder) == earlier;
        if (unchanged) {
            std::vector<platform::FileDigest> now(static_cast<size_t>(earlier.size()));
            platform::runInOrderOnWorkers(
                earlier.size(), QThread::idealThreadCount(),
                [&](qsizetype i) { now[size_t(i)] = platform::digestOf(folder + earlier[i]); });
            unchanged = now == copied;
        }
        if (!unchanged)
            throw DbError(platform::FileErrorNo::FileExists, LangText(3343));
        change.commit();
    } catch (const DbError& e) {
        if (!change.committed()) {
            removeStagingFolder(keep);
            host.status(LangText(2936));
            texts::ShowErrorBox(withNote(e, LangText(2930)), ModuleName);
            return false;
        }
        // In force: what the swap could not finish is finished at the next start, which also says
        // where the set it replaced is kept.
        host.status(damaged.isEmpty() ? LangText(1624) : LangText(3552));
        platform::tell(completed() + CrLf + CrLf + LangText(3101) + CrLf + e.description(),
                       platform::MsgIcon::Exclamation, texts::ProgramTitle);
        return true;
    }
    // The new set is written, checked and in place: only now do the sets kept before go.
    const QString replaced = change.keptFolders().value(0);
    if (!replaced.isEmpty())
        removeOlderSets(folder, KeptSet::Replaced, replaced);

    host.status(damaged.isEmpty() ? LangText(1624) : LangText(3552));
    QString text = completed();
    if (!replaced.isEmpty())
        text += CrLf + CrLf + LangText(2933) + CrLf + QDir::toNativeSeparators(replaced);
    text = withList(text, LangText(3340), notTaken);
    platform::tell(
        text, damaged.isEmpty() ? platform::MsgIcon::Information : platform::MsgIcon::Exclamation,
        texts::ProgramTitle);
    return true;
}

} // namespace maintenance
