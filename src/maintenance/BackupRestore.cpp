#include "maintenance/BackupRestore.h"

#include "datastore/AccountDb.h"
#include "datastore/State.h"
#include "platform/Database.h"
#include "platform/FileOps.h"
#include "platform/Prompt.h"
#include "platform/SiteChange.h"
#include "shell/SiteNotices.h"
#include "texts/ErrorBox.h"
#include "texts/TextTable.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QUuid>

namespace maintenance {

using platform::Database;
using platform::DbError;
using platform::fileOps;
using texts::LangText;

namespace {

const QString CrLf = QStringLiteral("\r\n");
const QString ModuleName = QStringLiteral("UpDateDatabase");

// A new folder name in folder for a set kept aside: prefix and the date, made unique.
QString newSetFolder(const QString& folder, const QString& prefix)
{
    const QString base =
        folder + prefix +
        QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH.mm.ss"));
    QString name = base;
    for (int n = 2; QFileInfo::exists(name); ++n)
        name = base + QStringLiteral(" (%1)").arg(n);
    return name + QLatin1Char('/');
}

bool isIndexName(const QString& name)
{
    return name.compare(QStringLiteral("Brevik.mdb"), Qt::CaseInsensitive) == 0;
}

// The databases of the data folder that a full backup takes.
QStringList dataFilesToBackUp()
{
    QStringList names;
    for (const QString& name : QDir(datastore::current().DataDir)
                                   .entryList({QStringLiteral("*.mdb")}, QDir::Files, QDir::Name))
        if (name != QStringLiteral("Language.mdb"))
            names.append(name);
    return names;
}

QString fileDate(const QString& path)
{
    const QFileInfo info(path);
    if (!info.exists())
        return {};
    return QLocale::system().toString(info.lastModified(), QLocale::ShortFormat);
}

void bestEffortRename(const QString& from, const QString& to)
{
    try {
        fileOps().rename(from, to);
    } catch (const DbError&) {
    }
}

// Removes the sets a command kept earlier in folder ("Replaced <date>", "Before restore <date>"):
// every folder whose name starts with prefix except keep, the one just made. A set that cannot be
// removed stays; it is only disk space.
void removeOlderSets(const QString& folder, const QString& prefix, const QString& keep)
{
    const QString kept = QDir(keep).dirName();
    for (const QFileInfo& info : QDir(folder).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        if (!info.fileName().startsWith(prefix) || info.fileName() == kept || info.isSymLink())
            continue;
        QDir(info.absoluteFilePath()).removeRecursively();
    }
}

DbError withNote(const DbError& e, const QString& note)
{
    return DbError(e.number(), e.description() + CrLf + note);
}

} // namespace

bool FullBackup(Host& host)
{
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

    const QString folder = backupFolder();
    const QString stage = folder + QStringLiteral(".staging-") +
                          QUuid::createUuid().toString(QUuid::Id128).left(12) + QLatin1Char('/');
    QStringList staged;
    try {
        fileOps().makeFolder(folder);
        fileOps().makeFolder(stage);
        for (const QString& name : dataFilesToBackUp()) {
            host.status(LangText(1256) + QLatin1Char(' ') + name);
            platform::copyDatabaseFile(s.DataDir + name, stage + backupNameOf(name),
                                       {s.CurPassword, QString()});
            staged.append(backupNameOf(name));
        }
        if (staged.isEmpty())
            throw DbError(platform::FileErrorNo::FileNotFound, LangText(2936));
    } catch (const DbError& e) {
        QDir(stage).removeRecursively();
        host.status(LangText(2936));
        texts::ShowErrorBox(withNote(e, LangText(2930)), ModuleName);
        return false;
    }

    // Everything is copied and checked: swap the new set in, keeping the one it replaces.
    const QStringList earlier = QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name);
    QString replaced;
    QStringList movedOut;
    QStringList movedIn;
    try {
        if (!earlier.isEmpty()) {
            replaced = newSetFolder(folder, QStringLiteral("Replaced "));
            fileOps().makeFolder(replaced);
            for (const QString& name : earlier) {
                fileOps().rename(folder + name, replaced + name);
                movedOut.append(name);
            }
        }
        for (const QString& name : staged) {
            fileOps().rename(stage + name, folder + name);
            movedIn.append(name);
        }
    } catch (const DbError& e) {
        for (const QString& name : movedIn)
            bestEffortRename(folder + name, stage + name);
        for (const QString& name : movedOut)
            bestEffortRename(replaced + name, folder + name);
        QDir(stage).removeRecursively();
        if (!replaced.isEmpty())
            QDir().rmdir(replaced);
        host.status(LangText(2936));
        texts::ShowErrorBox(withNote(e, LangText(2930)), ModuleName);
        return false;
    }
    QDir(stage).removeRecursively();
    // The new set is written, checked and in place: only now do the sets kept before go.
    if (!replaced.isEmpty())
        removeOlderSets(folder, QStringLiteral("Replaced "), replaced);

    host.status(LangText(1624));
    QString text = LangText(1624);
    if (!replaced.isEmpty())
        text += CrLf + CrLf + LangText(2933) + CrLf + QDir::toNativeSeparators(replaced);
    platform::tell(text, platform::MsgIcon::Information, texts::ProgramTitle);
    return true;
}

void FullRestore(Host& host)
{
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
    const QStringList backups =
        QDir(folder).entryList({QStringLiteral("*.bak")}, QDir::Files, QDir::Name);
    if (backups.isEmpty()) {
        platform::tell(LangText(1640));
        return;
    }

    // Nothing is replaced before a copy of it is kept.
    QStringList live;
    for (const QString& b : backups)
        if (QFileInfo::exists(s.DataDir + restoredNameOf(b)))
            live.append(restoredNameOf(b));
    QString before;
    if (!live.isEmpty()) {
        before = newSetFolder(folder, QStringLiteral("Before restore "));
        try {
            fileOps().makeFolder(before);
            for (const QString& name : live)
                platform::copyDatabaseFile(s.DataDir + name, before + name,
                                           {s.CurPassword, QString()});
        } catch (const DbError& e) {
            QDir(before).removeRecursively();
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
    platform::SiteChange change(s.DataDir);
    for (const QString& b : backups) {
        host.status(LangText(1254) + QLatin1Char(' ') + b);
        const QString name = restoredNameOf(b);
        const QString staged = change.stage(s.DataDir + name);
        try {
            platform::copyVerified(folder + b, staged);
            if (isIndexName(name)) {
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
        if (!before.isEmpty())
            QDir(before).removeRecursively();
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
    if (!before.isEmpty())
        removeOlderSets(folder, QStringLiteral("Before restore "), before);
    host.status(LangText(1255));
    QString text = withList(LangText(1255), LangText(2943), failed);
    if (!before.isEmpty())
        text += CrLf + CrLf + LangText(2932) + CrLf + QDir::toNativeSeparators(before);
    platform::tell(text, failed.isEmpty() ? platform::MsgIcon::Information
                                          : platform::MsgIcon::Exclamation);
}

bool BackupSelected(const Rows& ticked, Host& host)
{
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
    int done = 0;
    for (const ListRow& row : ticked) {
        platform::prompt().processEvents();
        host.status(LangText(1256) + QLatin1Char(' ') + row.description);
        QString temp;
        try {
            if (datastore::accountNumberOfIndexFile(row.file) == 0)
                throw DbError(platform::DbErrorNo::ItemNotFound,
                              QStringLiteral("Item not found in this collection."));
            const int n = freeFileNumber(index, folder, true);
            if (n == 0)
                throw DbError(platform::DbErrorNo::Generic, LangText(2937));
            const QString file = QStringLiteral("Acct%1.mdb").arg(n);
            const QString target = folder + backupNameOf(file);
            temp = platform::tempNameBeside(target);
            Database::compact(s.DataDir + row.file, temp, s.CurPassword);
            if (const QString problem = platform::integrityProblem(temp, s.CurPassword);
                !problem.isEmpty())
                throw DbError(platform::DbErrorNo::CannotOpen, problem);
            // The account's description gives way so that the date stays whole.
            const QString description =
                uniqueDescription(index, row.description, 30, QLatin1Char(' ') + date);
            platform::replaceWith(temp, target);
            temp.clear();
            try {
                Database bi = Database::open(index);
                bi.execute(QStringLiteral("INSERT INTO [Index] (Description, File) VALUES (?, ?)"),
                           {description, file});
            } catch (...) {
                QFile::remove(target);
                throw;
            }
            ++done;
        } catch (const DbError& e) {
            if (!temp.isEmpty())
                QFile::remove(temp);
            failed.append(row.description + QStringLiteral(": ") + e.description());
        }
    }
    if (done == 0) {
        host.status(LangText(2936));
        platform::tell(withList(LangText(2936), LangText(2946), failed),
                       platform::MsgIcon::Exclamation);
        return false;
    }
    host.status(LangText(1256));
    platform::tell(withList(LangText(1624), LangText(2946), failed),
                   failed.isEmpty() ? platform::MsgIcon::Information
                                    : platform::MsgIcon::Exclamation);
    return true;
}

RestoreOutcome RestoreSelected(const Rows& ticked, Host& host)
{
    RestoreOutcome outcome;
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
            const QString description = (row.description + QStringLiteral(" Restored")).left(30);
            if (descriptionTaken(stagedLive, description))
                throw DbError(platform::DbErrorNo::DuplicateKey,
                              LangText(2934) + QLatin1Char(' ') + description);
            const int n = freeFileNumber(stagedLive, s.DataDir, false);
            if (n == 0)
                throw DbError(platform::DbErrorNo::Generic, LangText(2937));
            file = QStringLiteral("Acct%1.mdb").arg(n);
            account = change.stage(s.DataDir + file);
            platform::copyVerified(backupFile, account);
            if (!rekeyAccountCopy(account, knownPasswords, host,
                                  LangText(2935) + CrLf + row.description))
                throw DbError(platform::DbErrorNo::InvalidPassword,
                              QStringLiteral("Not a valid password."));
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
            failed.append(row.description + QStringLiteral(": ") + e.description());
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
