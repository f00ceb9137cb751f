#include "platform/SiteChange.h"

#include "platform/Database.h"
#include "platform/DatabaseRepair.h"
#include "platform/FileOps.h"
#include "platform/Paths.h"
#include "platform/SiteClaim.h"
#include "platform/SiteFiles.h"
#include "platform/SiteWriteGuard.h"
#include "platform/Workers.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>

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

// A path as the program writes it into a record: absolute, without "." or ".." parts or doubled
// slashes, and without NUL. Only such a path names the file the swap really takes: with
// "Backup/../Brevik.mdb" the name says the data folder while the kernel goes through whatever
// Backup links to.
bool isPlainPath(const QString& path)
{
    return QFileInfo(path).isAbsolute() && !path.contains(QChar(0)) &&
           QDir::cleanPath(path) == path;
}

// The folder's own entry is a symbolic link (whatever it points to).
bool isLink(const QString& folder)
{
    struct stat st {};
    return ::lstat(QFile::encodeName(folder).constData(), &st) == 0 && S_ISLNK(st.st_mode);
}

QString stagedNameFor(const QString& target)
{
    const QFileInfo info(target);
    return info.absolutePath() + QLatin1Char('/') +
           sitefiles::workingCopyName(info.fileName(), sitefiles::CopyKind::Staging);
}

bool isStagedNameOf(const QString& staged, const QString& target)
{
    if (!isPlainPath(staged) || folderOf(staged) != folderOf(target))
        return false;
    const QString name = QFileInfo(staged).fileName();
    const QString base = sitefiles::workingCopyBase(name);
    return !base.isEmpty() && base == QFileInfo(target).fileName() &&
           sitefiles::isWorkingCopyName(name, sitefiles::CopyKind::Staging);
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

// The folders of a site: the data folder and the Backup folder(s), cleaned as paths. A Backup
// folder that is a link to another place is not one of them: nothing is written or removed
// through it.
struct SiteFolders {
    QString data;
    QStringList backups;
    QStringList linked; // Backup folders that are links

    SiteFolders(const QString& dataFolder, const QStringList& others)
        : data(cleanAbsolutePath(dataFolder))
    {
        for (const QString& other : others) {
            const QString folder = cleanAbsolutePath(other);
            if (folder != data && !backups.contains(folder) && !linked.contains(folder))
                (isLink(folder) ? linked : backups).append(folder);
        }
    }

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
    // (a backup-set file), named by its plain path: the only files a record may replace or remove.
    bool holdsSiteFile(const QString& path) const
    {
        if (!isPlainPath(path))
            return false;
        const std::optional<sitefiles::Place> place = placeOf(path);
        return place && sitefiles::isSiteFileName(QFileInfo(path).fileName(), *place);
    }
    // Why a record may not touch path: what (replace, remove, make) it was to do, and the reason.
    QString refusal(const QString& what, const QString& path) const
    {
        if (!isPlainPath(path))
            return QStringLiteral("The record names a path that is not plain (it goes through "
                                  "\".\" or \"..\"): %1")
                .arg(path);
        if (linked.contains(folderOf(path)))
            return QStringLiteral("The record names a file in a folder that is a link to another "
                                  "place: %1")
                .arg(path);
        return QStringLiteral("The record names a file it may not %1: %2").arg(what, path);
    }
};

// A folder a change may make visible: a staging folder (".staging-<12 hex>") of a real Backup
// folder, taking the visible name of a kept set ("Replaced <date>", "Before restore <date>") in
// the same folder.
bool isKeptFolderPair(const QString& staging, const QString& kept, const SiteFolders& site)
{
    const QString name = QFileInfo(kept).fileName();
    return isPlainPath(staging) && isPlainPath(kept) &&
           site.placeOf(staging) == sitefiles::Place::Backup &&
           folderOf(kept) == folderOf(staging) &&
           sitefiles::isStagingFolderName(QFileInfo(staging).fileName()) &&
           (sitefiles::isKeptSetName(name, sitefiles::KeptSet::Replaced) ||
            sitefiles::isKeptSetName(name, sitefiles::KeptSet::BeforeRestore));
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
                problem = site.refusal(QStringLiteral("replace"),
                                       site.holdsSiteFile(target) ? staged : target);
                return false;
            }
            r.swaps.append({staged, target});
        } else if (parts.size() == 2 && parts[0] == "remove") {
            const QString path = QString::fromUtf8(parts[1]);
            // A change replaces the index, never takes it away: a site without its index would
            // be started as a new, empty one.
            if (!site.holdsSiteFile(path) || (site.placeOf(path) == sitefiles::Place::Data &&
                                              sitefiles::isIndexName(QFileInfo(path).fileName()))) {
                problem = site.refusal(QStringLiteral("remove"), path);
                return false;
            }
            r.removals.append(path);
        } else if (parts.size() == 3 && parts[0] == "folder") {
            const QString staging = QString::fromUtf8(parts[1]);
            const QString kept = QString::fromUtf8(parts[2]);
            if (!isKeptFolderPair(staging, kept, site)) {
                problem = site.refusal(QStringLiteral("make"), isPlainPath(kept) ? staging : kept);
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

// A staged copy is the program's own new file: a regular file with no other name. A hard link to
// a file elsewhere would make that file the account (and take the account's mode).
bool isOwnCopy(const QString& path)
{
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 && S_ISREG(st.st_mode) &&
           st.st_nlink == 1;
}

// Every staged copy, target and file to remove of a record must be a regular file or missing: a
// link would be followed by the swap (a file outside the site taking the place of an account, or
// a mode set on an outside file), and anything else is not what the program wrote. A staged copy
// still there must be a file of its own.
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
    for (const auto& [staged, target] : r.swaps)
        if (entryAt(staged) != Entry::Missing && !isOwnCopy(staged))
            return QStringLiteral("The record names a staged copy that has another name too (a "
                                  "hard link): %1")
                .arg(staged);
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
// data folder the index and account files, in any other folder backup-set files), by a path that
// is not plain or through a folder that is a link, or a staged copy is not the program's own file.
QString unrecordable(const Record& r, const QString& dataFolder)
{
    QStringList others;
    for (const QString& path : r.removals)
        others.append(folderOf(path));
    for (const auto& [staged, target] : r.swaps)
        others.append(folderOf(target));
    for (const auto& [staging, kept] : r.folders)
        others.append(folderOf(staging));
    const SiteFolders site(dataFolder, others);
    for (const auto& [staged, target] : r.swaps) {
        if (!site.holdsSiteFile(target))
            return site.refusal(QStringLiteral("replace"), target);
        if (!isStagedNameOf(staged, target))
            return site.refusal(QStringLiteral("replace"), staged);
        if (!isOwnCopy(staged))
            return QStringLiteral("The staged copy '%1' is not a file of its own.").arg(staged);
    }
    for (const QString& path : r.removals)
        if (!site.holdsSiteFile(path) || (site.placeOf(path) == sitefiles::Place::Data &&
                                          sitefiles::isIndexName(QFileInfo(path).fileName())))
            return site.refusal(QStringLiteral("remove"), path);
    for (const auto& [staging, kept] : r.folders)
        if (!isKeptFolderPair(staging, kept, site))
            return site.refusal(QStringLiteral("make"), isPlainPath(kept) ? staging : kept);
    return {};
}

// Gives a staging folder the kept name, or the first free "<kept> (n)": never into or over a
// folder that is there. Returns the name it took.
QString keepFolder(const QString& staging, const QString& kept)
{
    for (int n = 1; n < 1000; ++n) {
        const QString name = n == 1 ? kept : kept + QStringLiteral(" (%1)").arg(n);
        try {
            fileOps().renameNoReplace(staging, name);
            return name;
        } catch (const DbError& e) {
            if (e.number() != FileErrorNo::FileExists)
                throw;
        }
    }
    throw DbError(FileErrorNo::FileExists,
                  QStringLiteral("No free name for the folder '%1'.").arg(kept));
}

// Puts a committed change in force. Every step may be done again: a staged copy that is gone has
// been swapped in already, a file to remove that is gone has been removed. Returns the names the
// kept folders took.
QStringList apply(const Record& r, const QString& recordPath)
{
    QStringList kept;
    // Each folder whose names changed is flushed once, after all its changes and before the record
    // goes; until then a power cut leaves the record, and the next start does the rest again.
    QStringList changed;
    auto changedIn = [&changed](const QString& path) {
        const QString folder = folderOf(path);
        if (!changed.contains(folder))
            changed.append(folder);
    };
    for (const auto& [staging, wanted] : r.folders) {
        struct stat st {};
        if (::lstat(QFile::encodeName(staging).constData(), &st) == 0 && S_ISDIR(st.st_mode))
            kept.append(keepFolder(staging, wanted));
        else if (QFileInfo(wanted).isDir()) // it took its name already
            kept.append(wanted);
    }
    for (const auto& [staged, target] : r.swaps) {
        if (entryAt(staged) == Entry::Missing)
            continue;
        // The engine's files beside the file replaced are that file's: a log or journal left there
        // (by another tool) would be read into the new file as if it were its own. What they held
        // was read through the engine when the change was made.
        for (const char* side : {"-wal", "-shm", "-journal"})
            if (entryAt(target + QLatin1String(side)) == Entry::Regular)
                fileOps().removeUnflushed(target + QLatin1String(side));
        keepModeOf(target, staged);
        fileOps().renameUnflushed(staged, target);
        changedIn(target);
    }
    for (const QString& path : r.removals)
        if (entryAt(path) != Entry::Missing) {
            fileOps().removeUnflushed(path);
            changedIn(path);
        }
    for (const QString& folder : changed)
        fileOps().flushFolder(folder);
    fileOps().remove(recordPath);
    return kept;
}

// Flushes a staging folder's entries (the names of the files in it) to disk.
void flushFolderEntries(const QString& folder)
{
    if (!QFileInfo(folder).isDir())
        throw DbError(FileErrorNo::PathNotFound,
                      QStringLiteral("Cannot open the folder '%1'.").arg(folder));
    fileOps().flushFolder(folder);
}

// Removes from folder the hidden working copies the program writes there (see SiteFiles) but those
// of keep (full paths; with the engine's side files of each) and, in a Backup folder, a full
// backup's staging folders. Only regular files go, each by its own name: links, folders the
// program did not make and every visible name stay.
QStringList removeWorkingCopies(const QString& folder, sitefiles::Place place,
                                const QStringList& keep = {})
{
    QStringList removed;
    const QDir dir(folder);
    const QStringList names =
        dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    const auto kept = [&keep](const QString& path) {
        for (const QString& copy : keep)
            if (path == copy || path.startsWith(copy + QLatin1Char('-')))
                return true;
        return false;
    };
    for (const QString& name : names) {
        const QString path = dir.filePath(name);
        if (sitefiles::isOwnWorkingCopyName(name, place) && !kept(path) &&
            entryAt(path) == Entry::Regular && ::unlink(QFile::encodeName(path).constData()) == 0)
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

// The account files that New Account made under a working name (".Acct<n>.mdb.new-<12 hex>") and
// whose Index row it committed before the file took its name, when the program ended in between:
// each takes its name now. A copy is finished only when the index lists its name and nothing has
// that name yet; any other is a New Account cut short before its row, and goes with the other
// working copies. When the index cannot be read to tell, the copies are left for a later start
// (added to keep, full paths). The index is opened for writing, so that the engine rolls back a
// commit of its own that was cut short.
QStringList finishNewAccounts(const QString& folder, QStringList& keep)
{
    QStringList named;
    const QDir dir(folder);
    QStringList copies;
    QString index;
    for (const QString& name :
         dir.entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name)) {
        const QString base = sitefiles::workingCopyBase(name);
        if (sitefiles::isIndexName(name))
            index = dir.filePath(name);
        else if (sitefiles::isWorkingCopyName(name, sitefiles::CopyKind::NewAccount) &&
                 sitefiles::fileKindOf(base, sitefiles::Place::Data) ==
                     sitefiles::FileKind::Account &&
                 entryAt(dir.filePath(name)) == Entry::Regular)
            copies.append(name);
    }
    if (copies.isEmpty() || index.isEmpty())
        return named; // no copy, or no index listing any (the copies go)
    QStringList listed;
    try {
        Database db = Database::open(index, QString(), OpenOptions{false, false, true});
        Recordset rs = db.query(QStringLiteral("SELECT \"File\" FROM \"Index\""));
        for (; !rs.isEOF(); rs.moveNext())
            listed.append(rs.text(QStringLiteral("File")).toLower());
    } catch (const DbError&) {
        for (const QString& copy : copies)
            keep.append(dir.filePath(copy));
        return named;
    }
    for (const QString& copy : copies) {
        const QString base = sitefiles::workingCopyBase(copy);
        const QString target = dir.filePath(base);
        if (!listed.contains(base.toLower()) || entryAt(target) != Entry::Missing)
            continue;
        try {
            fileOps().renameNoReplace(dir.filePath(copy), target);
            named.append(target);
        } catch (const DbError&) {
            keep.append(dir.filePath(copy)); // its row stays listed: a later start tries again
        }
    }
    return named;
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
    const QString path = cleanAbsolutePath(target);
    const QString staged = stagedNameFor(path);
    m_swaps.append({staged, path});
    return staged;
}

void SiteChange::stagedFlushed(const QString& staged)
{
    for (Swap& s : m_swaps)
        if (s.staged == staged)
            s.flushed = true;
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
    m_removals.append(cleanAbsolutePath(target));
}

void SiteChange::keepFolderOnApply(const QString& stagingFolder, const QString& kept)
{
    m_folders.append({cleanAbsolutePath(stagingFolder), cleanAbsolutePath(kept)});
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
    bool renaming = false;
    try {
        // Never a record that start-up would refuse to finish.
        if (const QString problem = unrecordable(r, m_folder); !problem.isEmpty())
            throw DbError(FileErrorNo::PathAccess, problem);
        // Every staged file, its name and each staging folder's name on disk before the record:
        // the record never names a copy that a power cut could take away.
        QStringList folders;
        auto holds = [&folders](const QString& path) {
            const QString folder = folderOf(path);
            if (!folders.contains(folder))
                folders.append(folder);
        };
        QStringList unflushed;
        for (const Swap& s : m_swaps) {
            if (!s.flushed)
                unflushed.append(s.staged);
            holds(s.staged);
        }
        // Side by side: on a disk whose flush waits for the platter or the network, the waits
        // overlap. The first failure in their order is the one thrown.
        runInOrderOnWorkers(
            unflushed.size(), QThread::idealThreadCount(),
            [&unflushed](qsizetype i) { fileOps().flush(std::as_const(unflushed)[i]); });
        for (const Swap& f : m_folders)
            holds(f.staged);
        for (const QString& folder : folders)
            fileOps().flushFolder(folder);
        for (const Swap& f : m_folders)
            flushFolderEntries(f.staged);
        if (QFileInfo::exists(recordPath))
            throw DbError(FileErrorNo::FileExists,
                          QStringLiteral("An earlier change of the site is not finished: '%1'.")
                              .arg(recordPath));
        fileOps().writeFile(temp, encodeRecord(r));
        // The folder held through a lock file removed or replaced meanwhile: a program started
        // since does not see this one (its start may have removed the staged copies), and what
        // it writes would be lost to this change. Checked last before the commit.
        if (!siteClaimInPlace(m_folder)) {
            SiteWriteGuard* guard = siteWriteGuard();
            throw DbError(DbErrorNo::ReadOnly,
                          guard ? guard->claimLost(m_folder) : siteClaimLostText(m_folder));
        }
        // The rename is the commit; it flushes the folder entry.
        renaming = true;
        fileOps().rename(temp, recordPath);
    } catch (...) {
        // The record went into place but the folder could not be flushed after it: the change is
        // committed, but the record may not outlast a power cut. Nothing more is swapped now (a
        // swap that outlasted the record would leave a mix); the next start finishes it all.
        if (renaming && entryAt(temp) == Entry::Missing && entryAt(recordPath) == Entry::Regular) {
            m_committed = true;
            throw;
        }
        QFile::remove(temp);
        discard();
        throw;
    }
    m_committed = true;
    m_kept = apply(r, recordPath);
}

QString siteChangeRecordPath(const QString& dataFolder)
{
    return cleanAbsolutePath(dataFolder) + QStringLiteral("/.site-change");
}

bool siteChangeWaiting(const QString& dataFolder)
{
    // Whatever stands under the record's name (also a link or a FIFO) counts; nothing is opened.
    struct stat st {};
    return ::lstat(QFile::encodeName(siteChangeRecordPath(dataFolder)).constData(), &st) == 0;
}

namespace {

// The recovery proper, with no other program on the folder (held to itself, or as the user says).
SiteRecovery finishAndClean(const QString& folder, const QStringList& otherFolders)
{
    SiteRecovery result;
    auto keepClaim = []() { shareSiteClaim(); };
    const SiteFolders site(folder, otherFolders);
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
            result.kept = apply(r, recordPath);
            result.outcome = SiteRecovery::Finished;
        } catch (const DbError& e) {
            // The staged copies stay for the next start to finish with.
            result.outcome = SiteRecovery::Pending;
            result.problem = e.description();
            keepClaim();
            return result;
        }
    }
    // A repair cut short may have left the only copy of a file under a working name, and a New
    // Account cut short after its Index row its file.
    QStringList keep;
    finishCutRepairs(site.data, result.removed, result.restored, keep);
    result.accountsNamed = finishNewAccounts(site.data, keep);
    result.removed += removeWorkingCopies(site.data, sitefiles::Place::Data, keep);
    for (const QString& backup : site.backups)
        result.removed += removeWorkingCopies(backup, sitefiles::Place::Backup);
    keepClaim();
    return result;
}

} // namespace

SiteRecovery recoverSite(const QString& dataFolder, const QStringList& otherFolders,
                         const FolderWait& wait)
{
    SiteRecovery result;
    const QString folder = cleanAbsolutePath(dataFolder);
    switch (claimSiteFolder(folder, wait)) {
    case FolderClaim::Failed:
    case FolderClaim::ReadOnly:
        result.outcome = SiteRecovery::Unclaimed;
        result.lockProblem = siteClaimProblem();
        result.problem = result.lockProblem.description;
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
    return finishAndClean(folder, otherFolders);
}

SiteRecovery recoverUnclaimedSite(const QString& dataFolder, const QStringList& otherFolders)
{
    return finishAndClean(cleanAbsolutePath(dataFolder), otherFolders);
}

} // namespace platform
