#include "maintenance/BackupRestore.h"

#include "datastore/AccountDb.h"
#include "datastore/Descriptions.h"
#include "datastore/State.h"
#include "maintenance/BackupSets.h"
#include "maintenance/ImportedNames.h"
#include "platform/Database.h"
#include "platform/FileOps.h"
#include "platform/Prompt.h"
#include "platform/SiteChange.h"
#include "shell/SiteHold.h"
#include "shell/SiteNotices.h"
#include "texts/ErrorBox.h"
#include "texts/TextTable.h"

#include <QDate>
#include <QDir>
#include <QFileInfo>
#include <QLocale>

namespace maintenance {

using platform::Database;
using platform::DbError;
using platform::fileOps;
using texts::MessageText;
using namespace backupsets;

namespace {

const QString CrLf = QStringLiteral("\r\n");

} // namespace

bool BackupSelected(const Rows& ticked, Host& host)
{
    const shell::WholeSiteChange site(1112);
    if (site.refusedAndTold())
        return false;
    if (ticked.isEmpty()) {
        platform::tell(MessageText(1626));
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
    QStringList failed;  // rows that failed, with their fault
    QStringList staged;  // descriptions of the rows made ready
    QString sharedFault; // a fault of the backup index, which every row needs
    // Each backup is staged beside its name in the Backup folder and its row goes into a staged
    // copy of the backup index; one committed change puts them in together, so that a backup file
    // and its row never come or go alone.
    platform::SiteChange change(s.DataDir);
    std::unique_ptr<StagedIndex> bi;
    try {
        bi = std::make_unique<StagedIndex>(change, index);
    } catch (const DbError& e) {
        sharedFault = e.description();
    }
    for (const ListRow& row : ticked) {
        if (!bi)
            break;
        platform::prompt().processEvents();
        host.status(MessageText(1256) + QLatin1Char(' ') + row.description);
        QString copy;
        try {
            if (datastore::accountNumberOfIndexFile(row.file) == 0)
                throw DbError(platform::DbErrorNo::ItemNotFound,
                              QStringLiteral("Item not found in this collection."));
            const int n = freeFileNumber(bi->path(), folder, true);
            if (n == 0)
                throw DbError(platform::DbErrorNo::Generic, MessageText(2937));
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
                unfinished = CrLf + CrLf + MessageText(3101) + CrLf + e.description();
            } else {
                done = false;
                for (const QString& d : staged)
                    failed.append(d + QStringLiteral(": ") + e.description());
            }
        }
    }
    bi.reset();
    if (!done) {
        host.status(MessageText(2936));
        if (sharedFault.isEmpty()) {
            platform::tell(withList(MessageText(2936), MessageText(2946), failed),
                           platform::MsgIcon::Exclamation);
            return false;
        }
        // No row was tried: the index's fault is told once, and every ticked row named.
        QStringList rows;
        for (const ListRow& row : ticked)
            rows.append(row.description);
        platform::tell(withList(withList(MessageText(1112), MessageText(3636), {sharedFault}),
                                MessageText(2946), rows),
                       platform::MsgIcon::Exclamation);
        return false;
    }
    host.status(MessageText(1256));
    platform::tell(withList(MessageText(1624), MessageText(2946), failed) + unfinished,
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
        platform::tell(MessageText(1626));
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
    QStringList failedRows; // descriptions of the rows that failed for a fault of their own
    QString sharedFault; // a fault of a file all rows need (an index, the change): nothing restored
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
        // The staged copies are changed after they are made: the commit flushes each once.
        stagedLive = change.stage(liveIndex);
        platform::copyDatabaseFile(liveIndex, stagedLive, {QString()},
                                   platform::CopyFlush::Unflushed);
        stagedBackup = change.stage(index);
        platform::copyDatabaseFile(index, stagedBackup, {QString()},
                                   platform::CopyFlush::Unflushed);
        // Its rows are read and deleted: it is checked as an account file is first.
        if (const Problem problem = indexProblem(stagedBackup))
            throw DbError(platform::DbErrorNo::CannotOpen,
                          QFileInfo(index).fileName() + QStringLiteral(": ") + *problem);
    } catch (const DbError& e) {
        // A fault of a file every row needs is named once, not once for each ticked row.
        sharedFault = e.description();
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
            if (const std::optional<QString> refused = refusedIndexName(
                    datastore::NameWay::Restore, description, datastore::DescriptionMaxLength,
                    index, row.file, row.description))
                throw DbError(platform::DbErrorNo::Generic, *refused);
            if (descriptionTaken(stagedLive, description))
                throw DbError(platform::DbErrorNo::DuplicateKey,
                              MessageText(2934) + QLatin1Char(' ') + description);
            const int n = freeFileNumber(stagedLive, s.DataDir, false);
            if (n == 0)
                throw DbError(platform::DbErrorNo::Generic, MessageText(2937));
            file = QStringLiteral("Acct%1.mdb").arg(n);
            account = change.stage(s.DataDir + file);
            platform::copyDatabaseFile(backupFile, account, {s.CurPassword, QString()},
                                       platform::CopyFlush::Unflushed);
            if (!rekeyAccountCopy(account, knownPasswords, host,
                                  MessageText(2935) + CrLf + row.description))
                throw DbError(platform::DbErrorNo::InvalidPassword,
                              QStringLiteral("Not a valid password."));
            // The locks come back under their own descriptions, which obey the rule as those of
            // an imported account do.
            if (const std::optional<QString> refused = refusedLockName(
                    account, s.CurPassword, datastore::NameWay::Restore, backupNameOf(row.file)))
                throw DbError(platform::DbErrorNo::Generic, *refused);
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
                    sharedFault = undo.description();
                    staged.clear();
                    stagedLive.clear();
                }
            }
            if (!account.isEmpty())
                change.unstage(account);
            failed.append(datastore::withHiddenCharactersShown(row.description) +
                          QStringLiteral(": ") + e.description());
            failedRows.append(row.description);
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
                sharedFault = e.description();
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
            platform::tell(MessageText(1640));
        }
    } catch (const DbError& e) {
        failed.append(QFileInfo(index).fileName() + QStringLiteral(": ") + e.description());
    }
    if (!sharedFault.isEmpty()) {
        // Every ticked row is named, those that failed on their own with their fault.
        QStringList rows = failed;
        for (const ListRow& row : ticked)
            if (!failedRows.contains(row.description))
                rows.append(datastore::withHiddenCharactersShown(row.description));
        platform::tell(withList(withList(MessageText(1110), MessageText(3635), {sharedFault}),
                                MessageText(2943), rows),
                       platform::MsgIcon::Exclamation);
    } else if (!failed.isEmpty()) {
        platform::tell(withList(MessageText(1110), MessageText(2943), failed),
                       platform::MsgIcon::Exclamation);
    }
    return outcome;
}

} // namespace maintenance
