#include "platform/SiteChange.h"

#include "platform/FileOps.h"
#include "platform/SiteClaim.h"
#include "platform/SiteFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QUuid>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <optional>

namespace platform {

namespace {

const QByteArray kRecordHeader = QByteArrayLiteral("Quillon site change 1");
const QByteArray kRecordEnd = QByteArrayLiteral("end");

QString folderOf(const QString& path)
{
    return QDir::cleanPath(QFileInfo(path).absolutePath());
}

QString newId()
{
    return QUuid::createUuid().toString(QUuid::Id128).left(12);
}

QString stagedNameFor(const QString& target, const QString& id)
{
    const QFileInfo info(target);
    return info.absolutePath() + QStringLiteral("/.") + info.fileName() +
           QStringLiteral(".staging-") + id;
}

bool isStagedNameOf(const QString& staged, const QString& target)
{
    if (folderOf(staged) != folderOf(target))
        return false;
    static const QRegularExpression tail(QStringLiteral("\\.staging-[0-9a-f]{12}$"));
    const QString name = QFileInfo(staged).fileName();
    const QRegularExpressionMatch m = tail.match(name);
    return m.hasMatch() &&
           name.left(m.capturedStart()) == QLatin1Char('.') + QFileInfo(target).fileName();
}

struct Record {
    QVector<QPair<QString, QString>> swaps; // staged, target
    QStringList removals;
    QVector<QPair<QString, QString>> folders; // staging folder, kept name
};

QByteArray encodeRecord(const Record& r)
{
    QByteArray out = kRecordHeader + '\n';
    for (const auto& [staged, target] : r.swaps)
        out += "swap\t" + staged.toUtf8() + '\t' + target.toUtf8() + '\n';
    for (const QString& path : r.removals)
        out += "remove\t" + path.toUtf8() + '\n';
    for (const auto& [staging, kept] : r.folders)
        out += "folder\t" + staging.toUtf8() + '\t' + kept.toUtf8() + '\n';
    out += kRecordEnd + '\n';
    return out;
}

// The folders of a site: the data folder and the Backup folder(s), cleaned as paths.
struct SiteFolders {
    QString data;
    QStringList backups;

    // The place path's folder is, when it is one of the site's.
    std::optional<sitefiles::Place> placeOf(const QString& path) const
    {
        const QString folder = folderOf(path);
        if (folder == data)
            return sitefiles::Place::Data;
        if (backups.contains(folder))
            return sitefiles::Place::Backup;
        return std::nullopt;
    }
    // True for a site file of the data folder (the index, an account file) or of a Backup folder
    // (a backup-set file), named by a whole path: the only files a record may replace or remove.
    bool holdsSiteFile(const QString& path) const
    {
        if (!QFileInfo(path).isAbsolute() || path.contains(QChar(0)))
            return false;
        const std::optional<sitefiles::Place> place = placeOf(path);
        return place && sitefiles::isSiteFileName(QFileInfo(path).fileName(), *place);
    }
};

// A folder a change may make visible: a full backup's staging folder (".staging-<12 hex>") of a
// Backup folder, taking the visible name of a kept set ("Replaced <date>") in the same folder.
bool isKeptFolderPair(const QString& staging, const QString& kept, const SiteFolders& site)
{
    static const QRegularExpression stagingName(QStringLiteral("^\\.staging-[0-9a-f]{12}$"));
    const QString name = QFileInfo(kept).fileName();
    return QFileInfo(staging).isAbsolute() && QFileInfo(kept).isAbsolute() &&
           !kept.contains(QChar(0)) && !staging.contains(QChar(0)) &&
           site.placeOf(staging) == sitefiles::Place::Backup &&
           folderOf(kept) == folderOf(staging) &&
           stagingName.match(QFileInfo(staging).fileName()).hasMatch() &&
           name.startsWith(QStringLiteral("Replaced ")) && !name.contains(QLatin1Char('/'));
}

// False when the bytes are no whole record or name a file that is not one of the site's own.
bool decodeRecord(const QByteArray& bytes, const SiteFolders& site, Record& r, QString& problem)
{
    const QList<QByteArray> lines = bytes.split('\n');
    // A whole record ends with the end line and a newline: the last piece is empty.
    if (lines.size() < 3 || lines.first() != kRecordHeader || !lines.last().isEmpty() ||
        lines[lines.size() - 2] != kRecordEnd) {
        problem = QStringLiteral("The record is incomplete.");
        return false;
    }
    for (qsizetype i = 1; i < lines.size() - 2; ++i) {
        const QList<QByteArray> parts = lines[i].split('\t');
        if (parts.size() == 3 && parts[0] == "swap") {
            const QString staged = QString::fromUtf8(parts[1]);
            const QString target = QString::fromUtf8(parts[2]);
            if (!site.holdsSiteFile(target) || !isStagedNameOf(staged, target)) {
                problem =
                    QStringLiteral("The record names a file it may not replace: %1").arg(target);
                return false;
            }
            r.swaps.append({staged, target});
        } else if (parts.size() == 2 && parts[0] == "remove") {
            const QString path = QString::fromUtf8(parts[1]);
            // A change replaces the index, never takes it away: a site without its index would
            // be started as a new, empty one.
            if (!site.holdsSiteFile(path) || (site.placeOf(path) == sitefiles::Place::Data &&
                                              sitefiles::isIndexName(QFileInfo(path).fileName()))) {
                problem = QStringLiteral("The record names a file it may not remove: %1").arg(path);
                return false;
            }
            r.removals.append(path);
        } else if (parts.size() == 3 && parts[0] == "folder") {
            const QString staging = QString::fromUtf8(parts[1]);
            const QString kept = QString::fromUtf8(parts[2]);
            if (!isKeptFolderPair(staging, kept, site)) {
                problem = QStringLiteral("The record names a folder it may not make: %1").arg(kept);
                return false;
            }
            r.folders.append({staging, kept});
        } else {
            problem = QStringLiteral("The record has a line it does not know.");
            return false;
        }
    }
    return true;
}

// What lstat(2) finds at path: a regular file, nothing, or something else (a link, a folder, a
// FIFO, ...). Links are never followed.
enum class Entry { Regular, Missing, Other };

Entry entryAt(const QString& path)
{
    struct stat st {};
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return errno == ENOENT ? Entry::Missing : Entry::Other;
    return S_ISREG(st.st_mode) ? Entry::Regular : Entry::Other;
}

// Every staged copy, target and file to remove of a record must be a regular file or missing: a
// link would be followed by the swap (a file outside the site taking the place of an account, or
// a mode set on an outside file), and anything else is not what the program wrote.
QString filesProblem(const Record& r)
{
    QStringList paths;
    for (const auto& [staged, target] : r.swaps)
        paths << staged << target;
    paths += r.removals;
    for (const QString& path : paths)
        if (entryAt(path) == Entry::Other)
            return QStringLiteral("The record names a file that is not a regular file: %1")
                .arg(path);
    // A staging folder still there must be the program's own: a real folder of backup-set files.
    for (const auto& [staging, kept] : r.folders) {
        struct stat st {};
        if (::lstat(QFile::encodeName(staging).constData(), &st) == 0 &&
            !sitefiles::isOwnStagingFolder(staging))
            return QStringLiteral("The record names a folder that is not the program's own: %1")
                .arg(staging);
    }
    return {};
}

// Reads the record at path, which must be a regular file: it is opened without following a link
// and without waiting (a FIFO would block the start for ever) and checked before it is read.
bool readRecord(const QString& path, QByteArray& bytes, QString& problem)
{
    if (entryAt(path) == Entry::Other) {
        problem = QStringLiteral("The record is not a regular file: '%1'.").arg(path);
        return false;
    }
    const int fd =
        ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    struct stat st {};
    if (fd < 0 || ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        problem = fd < 0 && errno != ELOOP
                      ? QStringLiteral("Cannot read '%1'.").arg(path)
                      : QStringLiteral("The record is not a regular file: '%1'.").arg(path);
        if (fd >= 0)
            ::close(fd);
        return false;
    }
    QFile f;
    const bool read = f.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle);
    if (read)
        bytes = f.read(1 << 20);
    else
        ::close(fd);
    if (!read || f.error() != QFileDevice::NoError) {
        problem = QStringLiteral("Cannot read '%1'.").arg(path);
        return false;
    }
    return true;
}

// Why a change cannot be recorded: it would touch a file that is not one of the site's own (in the
// data folder the index and account files, in any other folder backup-set files).
QString unrecordable(const Record& r, const QString& dataFolder)
{
    SiteFolders site{QDir::cleanPath(QFileInfo(dataFolder).absoluteFilePath()), {}};
    QStringList paths = r.removals;
    for (const auto& [staged, target] : r.swaps)
        paths.append(target);
    for (const QString& path : paths)
        if (folderOf(path) != site.data && !site.backups.contains(folderOf(path)))
            site.backups.append(folderOf(path));
    for (const QString& path : paths)
        if (!site.holdsSiteFile(path) ||
            (r.removals.contains(path) && site.placeOf(path) == sitefiles::Place::Data &&
             sitefiles::isIndexName(QFileInfo(path).fileName())))
            return QStringLiteral("A change of the site may not touch '%1'.").arg(path);
    for (const auto& [staging, kept] : r.folders)
        if (!isKeptFolderPair(staging, kept, site))
            return QStringLiteral("A change of the site may not make the folder '%1'.").arg(kept);
    return {};
}

// Puts a committed change in force. Every step may be done again: a staged copy that is gone has
// been swapped in already, a file to remove that is gone has been removed.
void apply(const Record& r, const QString& recordPath)
{
    // A staging folder that is gone has taken its kept name already.
    for (const auto& [staging, kept] : r.folders) {
        const QFileInfo info(staging);
        if (info.isDir() && !info.isSymLink())
            fileOps().rename(staging, kept);
    }
    for (const auto& [staged, target] : r.swaps) {
        if (entryAt(staged) == Entry::Missing)
            continue;
        keepModeOf(target, staged);
        fileOps().rename(staged, target);
    }
    for (const QString& path : r.removals)
        if (entryAt(path) != Entry::Missing)
            fileOps().remove(path);
    fileOps().remove(recordPath);
}

// Flushes a folder's own entries (the names of the files in it) to disk.
void flushFolderEntries(const QString& folder)
{
    const int fd =
        ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        throw DbError(FileErrorNo::PathNotFound,
                      QStringLiteral("Cannot open the folder '%1'.").arg(folder));
    ::fsync(fd);
    ::close(fd);
}

// Removes from folder the hidden working copies the program writes there (see SiteFiles) and, in
// a Backup folder, a full backup's staging folders. Only regular files go, each by its own name:
// links, folders the program did not make and every visible name stay.
QStringList removeWorkingCopies(const QString& folder, sitefiles::Place place)
{
    QStringList removed;
    const QDir dir(folder);
    const QStringList names =
        dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QString& name : names) {
        const QString path = dir.filePath(name);
        if (sitefiles::isOwnWorkingCopyName(name, place) && entryAt(path) == Entry::Regular &&
            ::unlink(QFile::encodeName(path).constData()) == 0)
            removed.append(path);
    }
    if (place != sitefiles::Place::Backup)
        return removed;
    for (const QString& name : names) {
        const QString path = dir.filePath(name);
        if (!sitefiles::isOwnStagingFolder(path))
            continue;
        const QDir staging(path);
        for (const QString& file : staging.entryList(QDir::Files | QDir::Hidden | QDir::System))
            ::unlink(QFile::encodeName(staging.filePath(file)).constData());
        if (::rmdir(QFile::encodeName(path).constData()) == 0)
            removed.append(path);
    }
    return removed;
}

} // namespace

SiteChange::SiteChange(const QString& dataFolder) : m_folder(dataFolder) {}

SiteChange::~SiteChange()
{
    if (!m_committed)
        discard();
}

QString SiteChange::stage(const QString& target)
{
    const QString staged = stagedNameFor(target, newId());
    m_swaps.append({staged, QFileInfo(target).absoluteFilePath()});
    return staged;
}

void SiteChange::unstage(const QString& staged)
{
    for (qsizetype i = 0; i < m_swaps.size(); ++i)
        if (m_swaps[i].staged == staged) {
            QFile::remove(staged);
            QFile::remove(staged + QStringLiteral("-journal"));
            m_swaps.removeAt(i);
            return;
        }
}

void SiteChange::removeOnApply(const QString& target)
{
    m_removals.append(QFileInfo(target).absoluteFilePath());
}

void SiteChange::keepFolderOnApply(const QString& stagingFolder, const QString& kept)
{
    m_folders.append({QDir::cleanPath(QFileInfo(stagingFolder).absoluteFilePath()),
                      QDir::cleanPath(QFileInfo(kept).absoluteFilePath())});
}

void SiteChange::discard()
{
    for (const Swap& s : m_swaps) {
        QFile::remove(s.staged);
        QFile::remove(s.staged + QStringLiteral("-journal"));
    }
    m_swaps.clear();
    m_folders.clear();
    m_removals.clear();
}

void SiteChange::commit()
{
    const QString recordPath = siteChangeRecordPath(m_folder);
    Record r;
    for (const Swap& s : m_swaps)
        r.swaps.append({s.staged, s.target});
    r.removals = m_removals;
    for (const Swap& f : m_folders)
        r.folders.append({f.staged, f.target});
    const QString temp = tempNameBeside(recordPath);
    try {
        // Never a record that start-up would refuse to finish.
        if (const QString problem = unrecordable(r, m_folder); !problem.isEmpty())
            throw DbError(FileErrorNo::PathAccess, problem);
        for (const Swap& s : m_swaps)
            fileOps().flush(s.staged);
        for (const Swap& f : m_folders)
            flushFolderEntries(f.staged);
        if (QFileInfo::exists(recordPath))
            throw DbError(FileErrorNo::FileExists,
                          QStringLiteral("An earlier change of the site is not finished: '%1'.")
                              .arg(recordPath));
        fileOps().writeFile(temp, encodeRecord(r));
        // The rename is the commit; it flushes the folder entry.
        fileOps().rename(temp, recordPath);
    } catch (...) {
        QFile::remove(temp);
        discard();
        throw;
    }
    m_committed = true;
    apply(r, recordPath);
}

QString siteChangeRecordPath(const QString& dataFolder)
{
    return QDir::cleanPath(QFileInfo(dataFolder).absoluteFilePath()) +
           QStringLiteral("/.site-change");
}

bool siteChangeWaiting(const QString& dataFolder)
{
    // Whatever stands under the record's name (also a link or a FIFO) counts; nothing is opened.
    struct stat st {};
    return ::lstat(QFile::encodeName(siteChangeRecordPath(dataFolder)).constData(), &st) == 0;
}

SiteRecovery recoverSite(const QString& dataFolder, const QStringList& otherFolders,
                         const FolderWait& wait)
{
    SiteRecovery result;
    const QString folder = QDir::cleanPath(QFileInfo(dataFolder).absoluteFilePath());
    switch (claimSiteFolder(folder, wait)) {
    case FolderClaim::Failed:
        result.outcome = SiteRecovery::Busy;
        result.problem = QStringLiteral("Cannot open the folder '%1'.").arg(folder);
        return result;
    case FolderClaim::Cancelled:
        result.outcome = SiteRecovery::Cancelled;
        return result;
    case FolderClaim::Shared:
        result.outcome = siteChangeWaiting(folder) ? SiteRecovery::Waiting : SiteRecovery::Busy;
        return result;
    case FolderClaim::Alone:
        break;
    }
    auto keepClaim = []() { shareSiteClaim(); };

    SiteFolders site{folder, {}};
    for (const QString& other : otherFolders)
        site.backups.append(QDir::cleanPath(QFileInfo(other).absoluteFilePath()));
    const QString recordPath = siteChangeRecordPath(folder);
    if (entryAt(recordPath) != Entry::Missing) {
        QByteArray bytes;
        Record r;
        if (!readRecord(recordPath, bytes, result.problem) ||
            !decodeRecord(bytes, site, r, result.problem) ||
            !(result.problem = filesProblem(r)).isEmpty()) {
            result.outcome = SiteRecovery::Pending;
            result.recordUnusable = true;
            keepClaim();
            return result;
        }
        try {
            apply(r, recordPath);
            result.outcome = SiteRecovery::Finished;
            for (const auto& folder : r.folders)
                result.kept.append(folder.second);
        } catch (const DbError& e) {
            // The staged copies stay for the next start to finish with.
            result.outcome = SiteRecovery::Pending;
            result.problem = e.description();
            keepClaim();
            return result;
        }
    }
    result.removed += removeWorkingCopies(site.data, sitefiles::Place::Data);
    for (const QString& backup : site.backups)
        result.removed += removeWorkingCopies(backup, sitefiles::Place::Backup);
    keepClaim();
    return result;
}

} // namespace platform
