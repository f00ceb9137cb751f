#include "maintenance/BackupSets.h"

#include "platform/FileOps.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace maintenance::backupsets {

using platform::DbError;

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

DbError withNote(const DbError& e, const QString& note)
{
    return DbError(e.number(), e.description() + QStringLiteral("\r\n") + note);
}

} // namespace maintenance::backupsets
