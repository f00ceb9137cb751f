#include "platform/SiteChangeAside.h"

#include "platform/Clock.h"
#include "platform/FileOps.h"
#include "platform/Paths.h"
#include "platform/SiteChange.h"
#include "platform/SiteFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>

namespace platform {

namespace {

// The staged copies of a change in folder, with the engine's side files beside them. Files (and
// links) only: a folder is never taken, and nothing is followed.
QStringList stagedCopiesIn(const QString& folder)
{
    QStringList names;
    for (const QString& name : QDir(folder).entryList(
             QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name)) {
        struct stat st {};
        const QString path = folder + QLatin1Char('/') + name;
        if (sitefiles::isWorkingCopyName(name, sitefiles::CopyKind::Staging) &&
            ::lstat(QFile::encodeName(path).constData(), &st) == 0 && !S_ISDIR(st.st_mode))
            names.append(name);
    }
    return names;
}

// A full backup's staging folders (named by a record's "folder" line): only the program's own, a
// real folder of backup-set files; a user's folder that only looks like one stays.
QStringList stagingFoldersIn(const QString& folder)
{
    QStringList names;
    for (const QString& name :
         QDir(folder).entryList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name))
        if (sitefiles::isOwnStagingFolder(folder + QLatin1Char('/') + name))
            names.append(name);
    return names;
}

QString newAsideFolder(const QString& dataFolder)
{
    const QString stamped =
        dataFolder + QStringLiteral("/Unfinished change ") +
        clock().currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh.mm.ss"));
    QString folder = stamped;
    for (int n = 2; QFileInfo::exists(folder) || QFileInfo(folder).isSymLink(); ++n)
        folder = stamped + QStringLiteral(" (%1)").arg(n);
    return folder;
}

void makeOwnFolder(const QString& folder)
{
    fileOps().makeFolder(folder);
    QFile::setPermissions(folder,
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

} // namespace

QString setSiteChangeAside(const QString& dataFolder, const QStringList& otherFolders)
{
    const QString data = cleanAbsolutePath(dataFolder);
    const QString aside = newAsideFolder(data);
    makeOwnFolder(aside);
    const auto moveCopies = [](const QString& from, const QString& to, bool withFolders) {
        QStringList names = stagedCopiesIn(from);
        if (withFolders)
            names += stagingFoldersIn(from);
        if (names.isEmpty())
            return;
        makeOwnFolder(to);
        // Without the leading dot, so that the copies show in the folder.
        for (const QString& name : names)
            fileOps().rename(from + QLatin1Char('/') + name, to + QLatin1Char('/') + name.mid(1));
    };
    moveCopies(data, aside, false);
    for (const QString& other : otherFolders) {
        const QString folder = cleanAbsolutePath(other);
        // A folder that is a link to another place is not the site's: nothing is taken from it.
        struct stat st {};
        if (folder != data &&
            !(::lstat(QFile::encodeName(folder).constData(), &st) == 0 && S_ISLNK(st.st_mode)))
            moveCopies(folder, aside + QLatin1Char('/') + QFileInfo(folder).fileName(), true);
    }
    fileOps().rename(siteChangeRecordPath(data), aside + QStringLiteral("/site-change record"));
    return aside;
}

} // namespace platform
