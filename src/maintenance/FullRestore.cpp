#include "maintenance/BackupRestore.h"

#include "datastore/AccountDb.h"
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

#include <utility>

namespace maintenance {

using platform::Database;
using platform::DbError;
using platform::fileOps;
using texts::LangText;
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

} // namespace maintenance
