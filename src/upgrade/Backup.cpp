/*
 * Copies the data folder's databases aside once the user agrees. BackupDatabases first proves that
 * the index can be read, then picks a folder through backupFolderFor and copies file by file in
 * name order. A database error in either step shows a box and ends in Failed; backupDone turns
 * true after the whole loop, so it tells a complete backup from a partial one.
 */
#include "upgrade/Backup.h"

#include "platform/Database.h"
#include "platform/FileOps.h"
#include "platform/Prompt.h"

#include <QDateTime>
#include <QDir>
#include <QFile>

namespace upgrade {

using platform::Database;

namespace {

constexpr QFileDevice::Permissions kOwnerOnlyFolder =
    QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;
constexpr QFileDevice::Permissions kOwnerOnlyFile =
    QFileDevice::ReadOwner | QFileDevice::WriteOwner;

// Hidden and system files count, subfolders do not: a folder that holds nothing but folders is
// reused.
bool holdsNoFile(const QString& folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System).isEmpty();
}

} // namespace

QString backupFolderFor(const QString& dataDir)
{
    const QString plain = dataDir + QStringLiteral("Original Files");
    if (!QFileInfo::exists(plain) || (QFileInfo(plain).isDir() && holdsNoFile(plain)))
        return plain;
    const QString stamped =
        plain + QLatin1Char(' ') +
        QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh.mm.ss"));
    QString folder = stamped;
    // A second backup within the same second finds its stamp taken and tries "(2)", then "(3)",
    // until the name is unused.
    for (int n = 2; QFileInfo::exists(folder); ++n)
        folder = stamped + QStringLiteral(" (%1)").arg(n);
    return folder;
}

BackupOutcome BackupDatabases(UpgradeContext& ctx)
{
    // Cleared before the question, so a declined or failed run does not keep the True of an
    // earlier one.
    ctx.backupDone = false;
    if (!ask(QStringLiteral("Do you want to update all of your database files,\r\n"
                            "If so, all of your files will be Backed Up first OK?")))
        return BackupOutcome::Declined;
    platform::BusyPointer busy;
    ctx.status(QStringLiteral("Backing up File(s)"));
    try {
        // The rows are not used; an index that cannot be read ends the backup before a folder is
        // made.
        Database index = Database::open(ctx.indexPath());
        index.query(QStringLiteral("SELECT * FROM \"Index\""));
    } catch (const platform::DbError& e) {
        showErrorBox(QStringLiteral("UpDateDatabase"), e, ctx.indexFileName);
        return BackupOutcome::Failed;
    }
    try {
        const QString folder = backupFolderFor(ctx.dataDir);
        platform::fileOps().makeFolder(folder);
        QFile::setPermissions(folder, kOwnerOnlyFolder);
        QDir data(ctx.dataDir);
        data.setNameFilters({QStringLiteral("*.mdb")});
        data.setFilter(QDir::Files | QDir::Hidden);
        data.setSorting(QDir::Name);
        const QStringList passwords{QString(), ctx.dbPassword};
        for (const QString& name : data.entryList()) {
            platform::prompt().processEvents();
            if (name == kLanguageFileName)
                continue;
            const QString target = folder + QLatin1Char('/') + name;
            const QString temp = platform::tempNameBeside(target);
            platform::copyDatabaseFile(ctx.pathOf(name), temp, passwords);
            // Set while the file still has its temporary name, so the final name appears after
            // this step.
            QFile::setPermissions(temp, kOwnerOnlyFile);
            platform::fileOps().rename(temp, target);
            ctx.status(QStringLiteral("Backing up File(s) ") + name);
        }
        ctx.lastBackupFolder = folder;
    } catch (const platform::DbError& e) {
        say(QStringLiteral("%1 %2\r\nOperation Aborted")
                .arg(QString::number(e.number()), e.description()),
            platform::MsgIcon::Exclamation);
        return BackupOutcome::Failed;
    }
    ctx.status(QStringLiteral("Backup Complete "));
    ctx.backupDone = true;
    return BackupOutcome::Done;
}

} // namespace upgrade
