#include "maintenance/BackupRestore.h"

#include "datastore/AccountDb.h"
#include "datastore/Descriptions.h"
#include "datastore/State.h"
#include "maintenance/ImportedNames.h"
#include "platform/Database.h"
#include "platform/FileOps.h"
#include "platform/Prompt.h"
#include "platform/SiteChange.h"
#include "platform/SiteFiles.h"
#include "platform/Workers.h"
#include "shell/SiteHold.h"
#include "shell/SiteNotices.h"
#include "texts/ErrorBox.h"
#include "texts/TextTable.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QThread>

#include <utility>
#include <vector>

namespace maintenance {

using platform::Database;
using platform::DbError;
using platform::fileOps;
using texts::LangText;

namespace {

const QString CrLf = QStringLiteral("\r\n");
const QString ModuleName = QStringLiteral("UpDateDatabase");

using platform::sitefiles::KeptSet;

// A new name in folder for a set kept aside: its prefix and the date, made unique so that it comes
// after every set of that kind and time there ("<date> (2)" after "<date>"). The set is made in a
// hidden staging folder and takes this name (or, when it is taken by then, the next free one) only
// when the command's change is committed.
QString newSetName(const QString& folder, KeptSet kind)
{
    const QString base =
        platform::sitefiles::keptSetPrefix(kind) +
        QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH.mm.ss"));
    const platform::sitefiles::KeptSetStamp stamp = platform::sitefiles::keptSetStamp(base);
    int last = 0;
    for (const QString& name : QDir(folder).entryList(QDir::AllEntries | QDir::Hidden |
                                                      QDir::System | QDir::NoDotAndDotDot))
        if (name.startsWith(base)) {
            const platform::sitefiles::KeptSetStamp other = platform::sitefiles::keptSetStamp(name);
            last = qMax(last, other.when == stamp.when ? other.n : 1);
        }
    return folder + (last == 0 ? base : base + QStringLiteral(" (%1)").arg(last + 1));
}

// A new hidden staging folder in folder (made by the caller).
QString newStagingFolder(const QString& folder)
{
    return folder + platform::sitefiles::stagingFolderName() + QLatin1Char('/');
}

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

// The backup-set files of the Backup folder: the only files a full backup moves aside or replaces.
// The user's files, folders and links, and hidden files (working copies of a command cut short,
// which start-up deals with) stay where they are. A backup-set name that is not a regular file is
// no set the program wrote: nothing is done.
QStringList backupSetFilesIn(const QString& folder)
{
    QStringList names;
    const QDir dir(folder);
    for (const QString& name : dir.entryList(
             QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name)) {
        if (!platform::sitefiles::isSiteFileName(name, platform::sitefiles::Place::Backup))
            continue;
        const QFileInfo info(dir.filePath(name));
        if (!info.isFile() || info.isSymLink())
            throw DbError(platform::FileErrorNo::PathAccess,
                          QStringLiteral("'%1' is not a file the program wrote.")
                              .arg(QDir::toNativeSeparators(dir.filePath(name))));
        names.append(name);
    }
    return names;
}

QString fileDate(const QString& path)
{
    const QFileInfo info(path);
    if (!info.exists())
        return {};
    return QLocale::system().toString(info.lastModified(), QLocale::ShortFormat);
}

// Removes the sets of one kind that commands kept earlier in folder, once a new one (keep) is made:
// only the program's own (see SiteFiles: its name form and nothing in it but what such a set holds)
// and only those kept before the new one, file by file. A folder of the user's, one that holds
// anything else (a file the user put there, a sub-folder) and one kept after it (by another
// program) stay; so does a set that cannot be removed, which is only disk space.
void removeOlderSets(const QString& folder, KeptSet kind, const QString& keep)
{
    const platform::sitefiles::KeptSetStamp newest =
        platform::sitefiles::keptSetStamp(QFileInfo(QDir::cleanPath(keep)).fileName());
    if (!newest.when.isValid())
        return;
    const QDir dir(folder);
    for (const QString& name :
         dir.entryList(QDir::Dirs | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)) {
        const QString path = dir.filePath(name);
        if (!(platform::sitefiles::keptSetStamp(name) < newest) ||
            !platform::sitefiles::isOwnKeptSet(path, kind))
            continue;
        const QDir set(path);
        bool removed = true;
        for (const QString& file :
             set.entryList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot))
            removed = QFile::remove(set.filePath(file)) && removed;
        if (removed)
            QDir().rmdir(path);
    }
}

void removeStagingFolder(const QString& staging)
{
    if (!staging.isEmpty())
        QDir(staging).removeRecursively();
}

// The files of the full backup in folder: the backup index, the backups its rows name and the
// scratch database's backup, by their names there. Any other "*.bak" of the folder (a file put
// there by hand, another site's account) is no part of it and goes to others; without a backup
// index there is no set. Throws DbError, naming the backup index, when it is unfit to be read.
QStringList fullBackupSet(const QString& folder, QStringList& others)
{
    const QString index = QFileInfo(backupIndexPath()).fileName();
    QStringList named;
    if (QFileInfo::exists(folder + index)) {
        if (const QString problem = indexProblem(folder + index); !problem.isEmpty())
            throw DbError(platform::DbErrorNo::CannotOpen, index + QStringLiteral(": ") + problem);
        named = {index, backupNameOf(QStringLiteral("TempFile.mdb"))};
        for (const ListRow& row : indexRows(folder + index))
            named.append(backupNameOf(row.file));
    }
    QStringList set;
    for (const QString& b :
         QDir(folder).entryList({QStringLiteral("*.bak")}, QDir::Files, QDir::Name))
        (named.contains(b, Qt::CaseInsensitive) &&
                 (b == index || !platform::sitefiles::isIndexName(restoredNameOf(b))) &&
                 platform::sitefiles::isSiteFileName(restoredNameOf(b),
                                                     platform::sitefiles::Place::Data)
             ? set
             : others)
            .append(b);
    return set;
}

// Derives the keys of the files a whole-site command copies (names in the data folder and in the
// Backup folder), side by side, before it opens them one by one.
void deriveKeysOf(const QString& dataFolder, const QStringList& dataNames, const QString& folder,
                  const QStringList& backupNames)
{
    QStringList paths;
    for (const QString& name : dataNames)
        paths.append(dataFolder + name);
    for (const QString& name : backupNames)
        paths.append(folder + name);
    Database::deriveKeys(paths, datastore::current().CurPassword);
}

DbError withNote(const DbError& e, const QString& note)
{
    return DbError(e.number(), e.description() + CrLf + note);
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

void FullRestore(Host& host)
{
    const shell::WholeSiteChange site(1109);
    if (site.refusedAndTold())
        return;
    if (shell::TellIfSiteChangeWaiting())
        return;
    platform::BusyPointer busy;
    const datastore::State& s = datastore::current();
    const QString folder = backupFolder();
    const QString question = LangText(1546) + QLatin1Char(' ') +
                             fileDate(datastore::indexDbPath()) + CrLf + LangText(1547) +
                             QLatin1Char(' ') + fileDate(backupIndexPath()) + CrLf + CrLf +
                             LangText(1548);
    if (platform::prompt().message(question, platform::MsgButtons::YesNo,
                                   platform::MsgIcon::Question,
                                   LangText(1549)) != platform::MsgAnswer::Yes)
        return;
    if (!QFileInfo(folder).isDir()) {
        platform::tell(LangText(1639));
        return;
    }
    // Only the backup set is restored: a backup file it does not name would put something the
    // program does not own (the language database, a user's file, another site's account) in
    // the place of a live file. The others are named when the command ends.
    QStringList skipped;
    QStringList backups;
    try {
        backups = fullBackupSet(folder, skipped);
    } catch (const DbError& e) {
        host.status(LangText(2971));
        platform::tell(withList(LangText(2971), LangText(2931), {e.description()}),
                       platform::MsgIcon::Exclamation);
        return;
    }
    if (backups.isEmpty()) {
        platform::tell(withList(LangText(1640), LangText(3341), skipped));
        return;
    }

    // Nothing is replaced before a copy of it is kept. The copies are made in a hidden staging
    // folder, each under a working name until it is whole and checked; the committed change gives
    // the folder its visible name "Before restore <date>", so that it appears exactly when the
    // restore is in force, and no cut-short copy ever carries an account's name.
    QStringList live;
    for (const QString& b : backups)
        if (QFileInfo::exists(s.DataDir + restoredNameOf(b)))
            live.append(restoredNameOf(b));
    deriveKeysOf(s.DataDir, live, folder, backups);
    platform::SiteChange change(s.DataDir);
    QString keep;
    if (!live.isEmpty()) {
        keep = newStagingFolder(folder);
        try {
            fileOps().makeFolder(keep);
            // Side by side; the first failure in the order of the files is the one reported.
            const QString dataDir = s.DataDir;
            const QStringList passwords{s.CurPassword, QString()};
            QStringList copies;
            for (const QString& name : live)
                copies.append(platform::tempNameBeside(keep + name));
            platform::runInOrderOnWorkers(
                live.size(), QThread::idealThreadCount(), [&](qsizetype i) {
                    const QString& name = std::as_const(live)[i];
                    const QString& copy = std::as_const(copies)[i];
                    platform::copyDatabaseFile(dataDir + name, copy, passwords);
                    fileOps().rename(copy, keep + name);
                });
            change.keepFolderOnApply(keep, newSetName(folder, KeptSet::BeforeRestore));
        } catch (const DbError& e) {
            removeStagingFolder(keep);
            texts::ShowErrorBox(withNote(e, LangText(2930)), ModuleName);
            return;
        }
    }

    // The password in force stays in force: the restored index keeps the live Password row.
    // Every file is staged beside the one it replaces and made ready (checked, re-keyed); only when
    // all are ready does one committed change swap them in, so the site is never a mix of two
    // points in time, also when the program is killed (start-up finishes or drops the change).
    const PasswordRowValues liveRow = readPasswordRow(datastore::indexDbPath());
    QStringList failed;
    QStringList knownPasswords;
    for (const QString& b : backups) {
        host.status(LangText(1254) + QLatin1Char(' ') + b);
        const QString name = restoredNameOf(b);
        const QString staged = change.stage(s.DataDir + name);
        try {
            platform::copyDatabaseFile(folder + b, staged, {s.CurPassword, QString()});
            if (platform::sitefiles::isIndexName(name)) {
                if (const QString problem = indexProblem(staged); !problem.isEmpty())
                    throw DbError(platform::DbErrorNo::CannotOpen, problem);
                if (liveRow.present)
                    writePasswordRow(staged, liveRow);
            } else if (datastore::accountNumberOfIndexFile(name) > 0) {
                if (!rekeyAccountCopy(staged, knownPasswords, host, LangText(2935) + CrLf + b))
                    throw DbError(platform::DbErrorNo::InvalidPassword,
                                  QStringLiteral("Not a valid password."));
            }
        } catch (const DbError& e) {
            failed.append(b + QStringLiteral(": ") + e.description());
        }
    }
    auto nothingRestored = [&]() {
        change.discard();
        removeStagingFolder(keep);
        host.status(LangText(2971));
        platform::tell(withList(LangText(2971), LangText(2931), failed),
                       platform::MsgIcon::Exclamation);
    };
    if (!failed.isEmpty()) {
        nothingRestored();
        return;
    }
    try {
        change.commit();
    } catch (const DbError& e) {
        if (!change.committed()) {
            failed.append(e.description());
            nothingRestored();
            return;
        }
        // In force; the rest of the swap is finished at the next start, and until then the
        // live files are a mix of two points in time: the program ends.
        host.status(texts::LangText(3130));
        shell::EndAfterUnfinishedChange(3130, e.description());
        return;
    }
    // The new set of live files is in place: only now do the sets kept by earlier restores go.
    const QString before = change.keptFolders().value(0);
    if (!before.isEmpty())
        removeOlderSets(folder, KeptSet::BeforeRestore, before);
    host.status(LangText(1255));
    QString text = withList(LangText(1255), LangText(2943), failed);
    if (!before.isEmpty())
        text += CrLf + CrLf + LangText(2932) + CrLf + QDir::toNativeSeparators(before);
    text = withList(text, LangText(3341), skipped);
    platform::tell(text, failed.isEmpty() && skipped.isEmpty() ? platform::MsgIcon::Information
                                                               : platform::MsgIcon::Exclamation);
}

bool BackupSelected(const Rows& ticked, Host& host)
{
    const shell::WholeSiteChange site(1112);
    if (site.refusedAndTold())
        return false;
    if (ticked.isEmpty()) {
        platform::tell(LangText(1626));
        return false;
    }
    platform::BusyPointer busy;
    const datastore::State& s = datastore::current();
    const QString folder = backupFolder();
    const QString index = backupIndexPath();
    if (!QFileInfo::exists(index)) {
        texts::ShowErrorBox(
            DbError(
                platform::DbErrorNo::FileNotFound,
                QStringLiteral("Could not find file '%1'.").arg(QDir::toNativeSeparators(index))),
            ModuleName);
        return false;
    }
    const QString date = QLocale::system().toString(QDate::currentDate(), QLocale::ShortFormat);
    QStringList failed;
    QStringList staged; // descriptions of the rows made ready
    // Each backup is staged beside its name in the Backup folder and its row goes into a staged
    // copy of the backup index; one committed change puts them in together, so that a backup file
    // and its row never come or go alone.
    platform::SiteChange change(s.DataDir);
    std::unique_ptr<StagedIndex> bi;
    try {
        bi = std::make_unique<StagedIndex>(change, index);
    } catch (const DbError& e) {
        for (const ListRow& row : ticked)
            failed.append(row.description + QStringLiteral(": ") + e.description());
    }
    for (const ListRow& row : ticked) {
        if (!bi)
            break;
        platform::prompt().processEvents();
        host.status(LangText(1256) + QLatin1Char(' ') + row.description);
        QString copy;
        try {
            if (datastore::accountNumberOfIndexFile(row.file) == 0)
                throw DbError(platform::DbErrorNo::ItemNotFound,
                              QStringLiteral("Item not found in this collection."));
            const int n = freeFileNumber(bi->path(), folder, true);
            if (n == 0)
                throw DbError(platform::DbErrorNo::Generic, LangText(2937));
            const QString file = QStringLiteral("Acct%1.mdb").arg(n);
            copy = change.stage(folder + backupNameOf(file));
            Database::compact(s.DataDir + row.file, copy, s.CurPassword);
            if (const QString problem = platform::integrityProblem(copy, s.CurPassword);
                !problem.isEmpty())
                throw DbError(platform::DbErrorNo::CannotOpen, problem);
            // The account's description gives way so that the date stays whole.
            bi->addRow(uniqueDescription(bi->path(), row.description, 30, QLatin1Char(' ') + date),
                       file);
            staged.append(row.description);
        } catch (const DbError& e) {
            if (!copy.isEmpty())
                change.unstage(copy);
            failed.append(row.description + QStringLiteral(": ") + e.description());
        }
    }
    bool done = !staged.isEmpty();
    QString unfinished; // a swap that failed after the commit: the next start finishes it
    if (done) {
        try {
            change.commit();
        } catch (const DbError& e) {
            if (change.committed()) {
                unfinished = CrLf + CrLf + LangText(3101) + CrLf + e.description();
            } else {
                done = false;
                for (const QString& d : staged)
                    failed.append(d + QStringLiteral(": ") + e.description());
            }
        }
    }
    bi.reset();
    if (!done) {
        host.status(LangText(2936));
        platform::tell(withList(LangText(2936), LangText(2946), failed),
                       platform::MsgIcon::Exclamation);
        return false;
    }
    host.status(LangText(1256));
    platform::tell(withList(LangText(1624), LangText(2946), failed) + unfinished,
                   failed.isEmpty() && unfinished.isEmpty() ? platform::MsgIcon::Information
                                                            : platform::MsgIcon::Exclamation);
    return true;
}

RestoreOutcome RestoreSelected(const Rows& ticked, Host& host)
{
    RestoreOutcome outcome;
    const shell::WholeSiteChange site(1110);
    if (site.refusedAndTold())
        return outcome;
    if (ticked.isEmpty()) {
        platform::tell(LangText(1626));
        return outcome;
    }
    if (shell::TellIfSiteChangeWaiting())
        return outcome;
    platform::BusyPointer busy;
    const datastore::State& s = datastore::current();
    const QString folder = backupFolder();
    const QString index = backupIndexPath();
    const QString liveIndex = datastore::indexDbPath();
    QStringList failed;
    QStringList knownPasswords;
    QStringList staged;      // descriptions of the rows made ready
    bool unfinished = false; // a committed change whose swap stopped part-way
    QString unfinishedWhy;

    // The new accounts, both indexes with their rows added and taken away, and the backups to
    // remove are staged and go in together through one committed change. No other writer may
    // change either index meanwhile.
    platform::SiteChange change(s.DataDir);
    Database liveLock;
    Database backupLock;
    QString stagedLive;
    QString stagedBackup;
    try {
        liveLock = Database::open(liveIndex);
        liveLock.execute(QStringLiteral("BEGIN IMMEDIATE"));
        backupLock = Database::open(index);
        backupLock.execute(QStringLiteral("BEGIN IMMEDIATE"));
        stagedLive = change.stage(liveIndex);
        platform::copyDatabaseFile(liveIndex, stagedLive, {QString()});
        stagedBackup = change.stage(index);
        platform::copyDatabaseFile(index, stagedBackup, {QString()});
        // Its rows are read and deleted: it is checked as an account file is first.
        if (const QString problem = indexProblem(stagedBackup); !problem.isEmpty())
            throw DbError(platform::DbErrorNo::CannotOpen,
                          QFileInfo(index).fileName() + QStringLiteral(": ") + problem);
    } catch (const DbError& e) {
        for (const ListRow& row : ticked)
            failed.append(row.description + QStringLiteral(": ") + e.description());
        stagedLive.clear();
    }
    for (const ListRow& row : ticked) {
        if (stagedLive.isEmpty())
            break;
        QString file;
        QString account;
        bool added = false;
        try {
            if (datastore::accountNumberOfIndexFile(row.file) == 0)
                throw DbError(platform::DbErrorNo::ItemNotFound,
                              QStringLiteral("Item not found in this collection."));
            const QString backupFile = fileInFolder(folder, backupNameOf(row.file));
            if (!QFileInfo::exists(backupFile))
                throw DbError(platform::FileErrorNo::FileNotFound,
                              QStringLiteral("Could not find file '%1'.")
                                  .arg(QFileInfo(backupFile).fileName()));
            const QString description = datastore::cutName(
                row.description + QStringLiteral(" Restored"), datastore::DescriptionMaxLength);
            if (const QString refused = refusedIndexName(datastore::NameWay::Restore, description,
                                                         datastore::DescriptionMaxLength, index,
                                                         row.file, row.description);
                !refused.isEmpty())
                throw DbError(platform::DbErrorNo::Generic, refused);
            if (descriptionTaken(stagedLive, description))
                throw DbError(platform::DbErrorNo::DuplicateKey,
                              LangText(2934) + QLatin1Char(' ') + description);
            const int n = freeFileNumber(stagedLive, s.DataDir, false);
            if (n == 0)
                throw DbError(platform::DbErrorNo::Generic, LangText(2937));
            file = QStringLiteral("Acct%1.mdb").arg(n);
            account = change.stage(s.DataDir + file);
            platform::copyDatabaseFile(backupFile, account, {s.CurPassword, QString()});
            if (!rekeyAccountCopy(account, knownPasswords, host,
                                  LangText(2935) + CrLf + row.description))
                throw DbError(platform::DbErrorNo::InvalidPassword,
                              QStringLiteral("Not a valid password."));
            // The locks come back under their own descriptions, which obey the rule as those of
            // an imported account do.
            if (const QString refused = refusedLockName(
                    account, s.CurPassword, datastore::NameWay::Restore, backupNameOf(row.file));
                !refused.isEmpty())
                throw DbError(platform::DbErrorNo::Generic, refused);
            Database live = Database::open(stagedLive);
            live.execute(QStringLiteral("INSERT INTO [Index] (Description, File) VALUES (?, ?)"),
                         {description, file});
            added = true;
            Database bi = Database::open(stagedBackup);
            bi.execute(QStringLiteral("DELETE FROM [Index] WHERE File = ?"), {row.file});
            // The account is in place and listed before its backup goes.
            change.removeOnApply(backupFile);
            staged.append(row.description);
        } catch (const DbError& e) {
            if (added) {
                try {
                    Database live = Database::open(stagedLive);
                    live.execute(QStringLiteral("DELETE FROM [Index] WHERE File = ?"), {file});
                } catch (const DbError& undo) {
                    // The staged index cannot be put right: nothing is restored.
                    for (const QString& d : staged)
                        failed.append(d + QStringLiteral(": ") + undo.description());
                    staged.clear();
                    stagedLive.clear();
                }
            }
            if (!account.isEmpty())
                change.unstage(account);
            failed.append(datastore::withHiddenCharactersShown(row.description) +
                          QStringLiteral(": ") + e.description());
        }
    }
    if (!staged.isEmpty()) {
        try {
            change.commit();
            outcome.restored = static_cast<int>(staged.size());
        } catch (const DbError& e) {
            if (change.committed()) {
                // In force; the rest of the swap is finished at the next start, and until then
                // the site is half restored: nothing more is touched and the program ends.
                outcome.restored = static_cast<int>(staged.size());
                unfinished = true;
                unfinishedWhy = e.description();
            } else {
                for (const QString& d : staged)
                    failed.append(d + QStringLiteral(": ") + e.description());
            }
        }
    } else {
        change.discard();
    }
    liveLock.close();
    backupLock.close();
    if (unfinished) {
        shell::EndAfterUnfinishedChange(3130, unfinishedWhy);
        return outcome;
    }
    try {
        if (QFileInfo::exists(index) && indexRows(index).isEmpty()) {
            fileOps().remove(index);
            outcome.indexRemoved = true;
            platform::tell(LangText(1640));
        }
    } catch (const DbError& e) {
        failed.append(QFileInfo(index).fileName() + QStringLiteral(": ") + e.description());
    }
    if (!failed.isEmpty())
        platform::tell(withList(LangText(1110), LangText(2943), failed),
                       platform::MsgIcon::Exclamation);
    return outcome;
}

} // namespace maintenance
