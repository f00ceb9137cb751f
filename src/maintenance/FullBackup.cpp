#include "maintenance/BackupRestore.h"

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

#include <algorithm>
#include <optional>
#include <utility>
#include <vector>

namespace maintenance {

using platform::Database;
using platform::DbError;
using platform::fileOps;
using texts::MessageText;
using namespace backupsets;

namespace {

const QString CrLf = QStringLiteral("\r\n");

using platform::sitefiles::FileKind;
using platform::sitefiles::Place;

// The databases of the data folder that a full backup takes (see SiteFiles: the index, the
// account files and the scratch database), whose backups are the backup-set files. Any other
// "*.mdb" goes to others (but the language database, which is the program's and never backed up).
QStringList dataFilesToBackUp(QStringList& others)
{
    QStringList names;
    for (const QString& name : QDir(datastore::current().DataDir)
                                   .entryList({QStringLiteral("*.mdb")}, QDir::Files, QDir::Name)) {
        if (name == QStringLiteral("Language.mdb"))
            continue;
        const std::optional<FileKind> kind = platform::sitefiles::fileKindOf(name, Place::Data);
        if (kind && platform::sitefiles::fileKindRow(*kind).takenByFullBackup)
            names.append(name);
        else
            others.append(name);
    }
    return names;
}

platform::sitefiles::FileCheck checkOfKind(const QString& name)
{
    const std::optional<FileKind> kind = platform::sitefiles::fileKindOf(name, Place::Data);
    return kind ? platform::sitefiles::fileKindRow(*kind).check
                : platform::sitefiles::FileCheck::None;
}

// The check unrestorableDatabases makes of one database, on a worker, as its kind is checked: it
// reads no text and no state of the program's. An account that does not open with password is
// left to the restore.
platform::DatabaseCheck restoreCheck(const QString& name, const QString& path,
                                     const QString& password)
{
    switch (checkOfKind(name)) {
    case platform::sitefiles::FileCheck::Index:
        return indexCheck(path);
    case platform::sitefiles::FileCheck::Account:
        try {
            if (std::optional<platform::DatabaseCheck> check =
                    accountCheckIfItOpens(path, password))
                return *check;
        } catch (const DbError&) {
            return {platform::DatabaseCheck::Finding::Foreign, {}}; // no database at all
        }
        break;
    case platform::sitefiles::FileCheck::None:
        break;
    }
    return {};
}

// restoreCheck made on the database as its copy opened it (source, with openedWith), when that is
// the opening restoreCheck would make: the index without a key, an account with password. Nothing
// otherwise; restoreCheck then opens the file itself (and finds at once what it finds).
std::optional<platform::DatabaseCheck> restoreCheckOfSource(const QString& name, Database& source,
                                                            const QString& openedWith,
                                                            const QString& password)
{
    switch (checkOfKind(name)) {
    case platform::sitefiles::FileCheck::Index:
        if (openedWith.isEmpty())
            return indexCheckOfOpen(source);
        break;
    case platform::sitefiles::FileCheck::Account:
        if (openedWith == password)
            return accountCheckOfOpen(source);
        break;
    case platform::sitefiles::FileCheck::None:
        return platform::DatabaseCheck{};
    }
    return std::nullopt;
}

// An account as the user knows it: its description and its file.
QString shownAccount(const ListRow& row)
{
    return datastore::withHiddenCharactersShown(row.description) + QStringLiteral(" (") + row.file +
           QLatin1Char(')');
}

// The databases of the data folder whose backups Full Restore would refuse as they stand, from
// the checks of files (restoreCheck, in their order): the index and each account file that opens
// with the password in force, checked as a restore checks them (an account under another key is
// left to the restore, which asks for that key). Each is named as the user knows it, an account by
// its description and file, with what is wrong, in the order of the files.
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
        const Problem problem = platform::sitefiles::isIndexName(name)
                                    ? indexProblemText(checks[size_t(i)])
                                    : accountProblemText(checks[size_t(i)]);
        if (!problem)
            continue;
        QString shown = name;
        for (const ListRow& row : rows)
            if (row.file.compare(name, Qt::CaseInsensitive) == 0)
                shown = shownAccount({row.description, name});
        names.append(shown + QStringLiteral(": ") + *problem);
    }
    return names;
}

// An account the live index lists whose file is not in the data folder, and the backup of it that
// the earlier set holds (empty when it holds none).
struct MissingAccount {
    ListRow row;
    QString backup;
};

// The accounts the live index lists whose files are not among dataNames (the databases a backup
// takes from the data folder). The backup of one the earlier set holds is the file that its backup
// index lists under the same file and description: a selected backup under the same number is
// another account's. An earlier backup index that is unfit yields none.
QVector<MissingAccount> missingAccounts(const QStringList& dataNames, const QString& folder,
                                        const QStringList& earlier)
{
    QVector<MissingAccount> missing;
    Rows live;
    try {
        live = indexRows(datastore::indexDbPath());
    } catch (const DbError&) {
        return missing;
    }
    for (const ListRow& row : live)
        if (platform::sitefiles::fileKindOf(row.file, Place::Data) == FileKind::Account &&
            !dataNames.contains(row.file, Qt::CaseInsensitive))
            missing.append({row, {}});
    const QString index = QFileInfo(backupIndexPath()).fileName();
    if (missing.isEmpty() || !earlier.contains(index) || indexProblem(folder + index))
        return missing;
    Rows backedUp;
    try {
        backedUp = indexRows(folder + index);
    } catch (const DbError&) {
        return missing;
    }
    for (MissingAccount& m : missing) {
        const bool listed = std::any_of(backedUp.begin(), backedUp.end(), [&](const ListRow& b) {
            return b.file.compare(m.row.file, Qt::CaseInsensitive) == 0 &&
                   b.description == m.row.description;
        });
        for (const QString& name : earlier)
            if (listed && name.compare(backupNameOf(m.row.file), Qt::CaseInsensitive) == 0)
                m.backup = name;
    }
    return missing;
}

} // namespace

bool FullBackup(Host& host)
{
    const shell::WholeSiteChange site(1111);
    if (site.refusedAndTold())
        return false;
    if (!platform::askYesNo(MessageText(1634) + CrLf + MessageText(1635),
                            platform::MsgIcon::Question, texts::ProgramTitle))
        return false;
    platform::BusyPointer busy;
    host.status(MessageText(1256));
    const datastore::State& s = datastore::current();
    try {
        Database index = Database::open(datastore::indexDbPath(), QString(), {false, true});
        index.query(QStringLiteral("SELECT * FROM [Index]"));
    } catch (const DbError& e) {
        texts::ShowErrorBox(withNote(e, MessageText(2930)), ModuleName);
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
    // Accounts the index lists whose files are missing: those whose last backup the new set keeps
    // and those it holds nothing of. Neither goes by in silence.
    QStringList carried;
    QStringList lost;
    const auto headline = [&] {
        return MessageText(!damaged.isEmpty() ? 3552 : !lost.isEmpty() ? 3633 : 1624);
    };
    const auto completed = [&] {
        QString text =
            damaged.isEmpty() ? headline() : withList(headline(), MessageText(3553), damaged);
        text = withList(text, MessageText(3632), lost);
        return withList(text, MessageText(3631), carried);
    };
    platform::SiteChange change(s.DataDir);
    try {
        fileOps().makeFolder(folder);
        const QStringList earlier = backupSetFilesIn(folder);
        const QStringList names = dataFilesToBackUp(notTaken);
        if (names.isEmpty())
            throw DbError(platform::FileErrorNo::FileNotFound, MessageText(2936));
        // The earlier set's backup of a listed account whose file is missing stays in the new set,
        // which lists the account, rather than leave the only backup of it to the next pruning.
        const QVector<MissingAccount> missing = missingAccounts(names, folder, earlier);
        QStringList kept;
        for (const MissingAccount& m : missing) {
            (m.backup.isEmpty() ? lost : carried).append(shownAccount(m.row));
            if (!m.backup.isEmpty())
                kept.append(m.backup);
        }
        const QString dataDir = s.DataDir;
        const QString password = s.CurPassword;
        const QStringList passwords{password, QString()};
        QStringList copies;
        for (const QString& name : names) {
            host.status(MessageText(1256) + QLatin1Char(' ') + name);
            copies.append(change.stage(folder + backupNameOf(name)));
        }
        if (!earlier.isEmpty())
            fileOps().makeFolder(keep);
        // One pass over the files, side by side: each database of the site gets its key and is
        // copied into the new set while it is checked as a restore would check its backup; then
        // each file of the set it replaces is given a second name aside (a hard link: the very
        // file the new set replaces, and no bytes written), or copied aside where the file system
        // refuses links. The check reads the database through the copy's own opening, under the
        // read transaction the bytes are copied under, so its finding is that of the very bytes
        // the backup holds, and the copy costs no time of its own beside the check. A file's key
        // is derived on its worker before the file is opened, so no file waits for the keys of all
        // the others. When a copy fails, the first in that order is the one reported, and the
        // change removes every staged copy.
        const qsizetype n = names.size();
        std::vector<platform::DatabaseCheck> checks(static_cast<size_t>(n));
        // Their bytes as copied; none for a file kept by a second name.
        std::vector<std::optional<platform::FileDigest>> copied(
            static_cast<size_t>(earlier.size()));
        platform::runInOrderOnWorkers(
            n + earlier.size(), QThread::idealThreadCount(), [&](qsizetype i) {
                if (i < n) {
                    const QString& name = names[i];
                    const QString path = dataDir + name;
                    Database::deriveKeys({path}, password);
                    std::optional<platform::DatabaseCheck> check;
                    platform::copyDatabaseFile(path, std::as_const(copies)[i], passwords,
                                               [&](Database& source, const QString& openedWith) {
                                                   check = restoreCheckOfSource(
                                                       name, source, openedWith, password);
                                               });
                    checks[size_t(i)] = check ? *check : restoreCheck(name, path, password);
                } else {
                    const QString& name = earlier[i - n];
                    if (platform::linkedAside(folder + name, keep + name))
                        return;
                    Database::deriveKeys({folder + name}, password);
                    copied[size_t(i - n)] =
                        platform::copyDatabaseFile(folder + name, keep + name, passwords);
                }
            });
        damaged = unrestorableDatabases(names, checks);
        for (const MissingAccount& m : missing)
            if (!m.backup.isEmpty())
                if (const Problem problem =
                        accountProblemText(restoreCheck(m.row.file, folder + m.backup, password)))
                    damaged.append(shownAccount(m.row) + QStringLiteral(": ") + *problem);
        for (qsizetype i = 0; i < n; ++i) {
            change.stagedFlushed(copies[i]);
            staged.append(backupNameOf(names[i]));
        }
        if (!earlier.isEmpty()) {
            for (const QString& name : earlier)
                if (!staged.contains(name) && !kept.contains(name))
                    change.removeOnApply(folder + name);
            change.keepFolderOnApply(keep, newSetName(folder, KeptSet::Replaced));
        }
        // The set kept must be the one the new set replaces: when the Backup folder's set changed
        // meanwhile (another program wrote there), nothing is changed rather than keeping a mix. A
        // file kept by a second name is still the one under its own name, and one copied aside
        // still holds the bytes copied.
        bool unchanged = backupSetFilesIn(folder) == earlier;
        if (unchanged) {
            std::vector<char> same(static_cast<size_t>(earlier.size()));
            platform::runInOrderOnWorkers(
                earlier.size(), QThread::idealThreadCount(), [&](qsizetype i) {
                    const auto& digest = copied[size_t(i)];
                    same[size_t(i)] =
                        digest ? platform::digestOf(folder + earlier[i]) == *digest
                               : platform::isSameFile(folder + earlier[i], keep + earlier[i]);
                });
            unchanged = std::all_of(same.cbegin(), same.cend(), [](char c) { return c != 0; });
        }
        if (!unchanged)
            throw DbError(platform::FileErrorNo::FileExists, MessageText(3343));
        change.commit();
    } catch (const DbError& e) {
        if (!change.committed()) {
            removeStagingFolder(keep);
            host.status(MessageText(2936));
            texts::ShowErrorBox(withNote(e, MessageText(2930)), ModuleName);
            return false;
        }
        // In force: what the swap could not finish is finished at the next start, which also says
        // where the set it replaced is kept.
        host.status(headline());
        platform::tell(completed() + CrLf + CrLf + MessageText(3101) + CrLf + e.description(),
                       platform::MsgIcon::Exclamation, texts::ProgramTitle);
        return true;
    }
    // The new set is written, checked and in place: only now do the sets kept before go.
    const QString replaced = change.keptFolders().value(0);
    if (!replaced.isEmpty())
        removeOlderSets(folder, KeptSet::Replaced, replaced);

    host.status(headline());
    QString text = completed();
    if (!replaced.isEmpty())
        text += CrLf + CrLf + MessageText(2933) + CrLf + QDir::toNativeSeparators(replaced);
    text = withList(text, MessageText(3340), notTaken);
    platform::tell(text,
                   damaged.isEmpty() && lost.isEmpty() && carried.isEmpty()
                       ? platform::MsgIcon::Information
                       : platform::MsgIcon::Exclamation,
                   texts::ProgramTitle);
    return true;
}

} // namespace maintenance
