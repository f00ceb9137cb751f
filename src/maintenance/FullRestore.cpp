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
#include "shell/SiteNotices.h"
#include "texts/ErrorBox.h"
#include "texts/TextTable.h"

#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QThread>

#include <algorithm>
#include <utility>

namespace maintenance {

using platform::Database;
using platform::DbError;
using platform::fileOps;
using texts::MessageText;
using namespace backupsets;

namespace {

const QString CrLf = QStringLiteral("\r\n");

QString fileDate(const QString& path)
{
    const QFileInfo info(path);
    if (!info.exists())
        return {};
    return QLocale::system().toString(info.lastModified(), QLocale::ShortFormat);
}

using platform::sitefiles::FileKind;
using platform::sitefiles::Place;

// The files of the full backup in folder that Full Restore brings back (see SiteFiles: the backup
// index and the backups its rows name), by their names there. The set also holds the scratch
// database's backup, which a restore leaves where it is. Any other "*.bak" of the folder (a file
// put there by hand, another site's account) is no part of it and goes to others; without a
// backup index there is no set. Throws DbError, naming the backup index, when it is unfit to be
// read.
QStringList fullBackupSet(const QString& folder, QStringList& others)
{
    const QString index = QFileInfo(backupIndexPath()).fileName();
    QStringList named;
    if (QFileInfo::exists(folder + index)) {
        if (const Problem problem = indexProblem(folder + index))
            throw DbError(platform::DbErrorNo::CannotOpen, index + QStringLiteral(": ") + *problem);
        named.append(index);
        for (const platform::sitefiles::FileKindRow& kind : platform::sitefiles::fileKinds())
            if (kind.kind != FileKind::Index && kind.kind != FileKind::Account &&
                kind.takenByFullBackup)
                named.append(QString::fromLatin1(kind.backupName));
        for (const ListRow& row : indexRows(folder + index))
            named.append(backupNameOf(row.file));
    }
    QStringList set;
    for (const QString& b :
         QDir(folder).entryList({QStringLiteral("*.bak")}, QDir::Files, QDir::Name)) {
        const std::optional<FileKind> kind = platform::sitefiles::fileKindOf(b, Place::Backup);
        // One backup index only: the one the set is read from, not another letter case of it.
        if (!kind || !named.contains(b, Qt::CaseInsensitive) ||
            (*kind == FileKind::Index && b != index))
            others.append(b);
        else if (platform::sitefiles::fileKindRow(*kind).broughtBackByFullRestore)
            set.append(b);
    }
    return set;
}

// The account files of the data folder that the backup index at backupIndex does not list: made
// after the backup (or listed by no index already), they would be listed by no index after the
// restore. Each with its description where the live index lists it, and its file's name as the
// data folder has it, in the order of the files.
Rows accountsNotInTheBackup(const QString& backupIndex, const QString& dataDir)
{
    Rows outside;
    try {
        const Rows backedUp = indexRows(backupIndex);
        Rows live;
        try {
            live = indexRows(datastore::indexDbPath());
        } catch (const DbError&) {
            // Named by their files alone.
        }
        const auto listedIn = [](const Rows& rows, const QString& file) {
            return std::find_if(rows.begin(), rows.end(), [&](const ListRow& row) {
                return row.file.compare(file, Qt::CaseInsensitive) == 0;
            });
        };
        for (const QString& file : QDir(dataDir).entryList(QDir::Files, QDir::Name)) {
            if (platform::sitefiles::fileKindOf(file, Place::Data) != FileKind::Account ||
                listedIn(backedUp, file) != backedUp.end())
                continue;
            const auto row = listedIn(live, file);
            outside.append({row != live.end() ? row->description : QString(), file});
        }
    } catch (const DbError&) {
        // The backup index was checked before: one that cannot be read restores nothing.
    }
    return outside;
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

} // namespace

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
    const QString question = MessageText(1546) + QLatin1Char(' ') +
                             fileDate(datastore::indexDbPath()) + CrLf + MessageText(1547) +
                             QLatin1Char(' ') + fileDate(backupIndexPath()) + CrLf + CrLf +
                             MessageText(1548);
    if (platform::prompt().message(question, platform::MsgButtons::YesNo,
                                   platform::MsgIcon::Question,
                                   MessageText(1549)) != platform::MsgAnswer::Yes)
        return;
    if (!QFileInfo(folder).isDir()) {
        platform::tell(MessageText(1639));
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
        host.status(MessageText(2971));
        platform::tell(withList(MessageText(2971), MessageText(2931), {e.description()}),
                       platform::MsgIcon::Exclamation);
        return;
    }
    if (backups.isEmpty()) {
        platform::tell(withList(MessageText(1640), MessageText(3341), skipped));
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
    // An account the backup does not hold (made after it) stays in the data folder, where no index
    // will list it: a copy of it is kept with the files the restore replaces, and it is named at
    // the end.
    const Rows later = accountsNotInTheBackup(backupIndexPath(), s.DataDir);
    for (const ListRow& row : later)
        if (!live.contains(row.file))
            live.append(row.file);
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
                    // The commit flushes the staging folder's names once.
                    fileOps().renameUnflushed(copy, keep + name);
                });
            change.keepFolderOnApply(keep, newSetName(folder, KeptSet::BeforeRestore));
        } catch (const DbError& e) {
            removeStagingFolder(keep);
            texts::ShowErrorBox(withNote(e, MessageText(2971) + CrLf + MessageText(2930)),
                                ModuleName);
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
        host.status(MessageText(1254) + QLatin1Char(' ') + b);
        const QString name = restoredNameOf(b);
        const QString staged = change.stage(s.DataDir + name);
        try {
            // Changed after (re-keyed, its Password row written): the commit flushes it once.
            platform::copyDatabaseFile(folder + b, staged, {s.CurPassword, QString()},
                                       platform::CopyFlush::Unflushed);
            const std::optional<FileKind> kind = platform::sitefiles::fileKindOf(b, Place::Backup);
            switch (kind ? platform::sitefiles::fileKindRow(*kind).check
                         : platform::sitefiles::FileCheck::None) {
            case platform::sitefiles::FileCheck::Index:
                if (const Problem problem = indexProblem(staged))
                    throw DbError(platform::DbErrorNo::CannotOpen, *problem);
                if (liveRow.present)
                    writePasswordRow(staged, liveRow);
                break;
            case platform::sitefiles::FileCheck::Account:
                if (!rekeyAccountCopy(staged, knownPasswords, host, MessageText(2935) + CrLf + b))
                    throw DbError(platform::DbErrorNo::InvalidPassword,
                                  QStringLiteral("Not a valid password."));
                break;
            case platform::sitefiles::FileCheck::None:
                break;
            }
        } catch (const DbError& e) {
            failed.append(b + QStringLiteral(": ") + e.description());
        }
    }
    auto nothingRestored = [&]() {
        change.discard();
        removeStagingFolder(keep);
        host.status(MessageText(2971));
        platform::tell(withList(MessageText(2971), MessageText(2931), failed),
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
        host.status(MessageText(3130));
        shell::EndAfterUnfinishedChange(3130, e.description());
        return;
    }
    // The new set of live files is in place: only now do the sets kept by earlier restores go.
    const QString before = change.keptFolders().value(0);
    if (!before.isEmpty())
        removeOlderSets(folder, KeptSet::BeforeRestore, before);
    host.status(MessageText(1255));
    QString text = withList(MessageText(1255), MessageText(2943), failed);
    if (!before.isEmpty())
        text += CrLf + CrLf + MessageText(2932) + CrLf + QDir::toNativeSeparators(before);
    QStringList laterShown;
    for (const ListRow& row : later)
        laterShown.append(row.description.isEmpty()
                              ? row.file
                              : datastore::withHiddenCharactersShown(row.description) +
                                    QStringLiteral(" (") + row.file + QLatin1Char(')'));
    text = withList(text, MessageText(3634), laterShown);
    text = withList(text, MessageText(3341), skipped);
    platform::tell(text, failed.isEmpty() && skipped.isEmpty() && later.isEmpty()
                             ? platform::MsgIcon::Information
                             : platform::MsgIcon::Exclamation);
}

} // namespace maintenance
