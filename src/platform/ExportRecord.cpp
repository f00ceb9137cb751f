#include "platform/ExportRecord.h"

#include "platform/DiskFlush.h"
#include "platform/FileOps.h"
#include "platform/Paths.h"
#include "platform/SiteFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QUuid>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

const QByteArray kHeader = QByteArrayLiteral("Quillon export 1");
const QByteArray kCommitHeader = QByteArrayLiteral("Quillon export commit 1");
const QByteArray kEnd = QByteArrayLiteral("end");
const QString kCommitSuffix = QStringLiteral(".commit");
const QString kCommitWorkSuffix = QStringLiteral(".commit-new");

const QRegularExpression& recordNamePattern()
{
    static const QRegularExpression re(QStringLiteral("^\\.export-[0-9a-f]{12}$"));
    return re;
}

QString newRecordName()
{
    return QStringLiteral(".export-") + QUuid::createUuid().toString(QUuid::Id128).left(12);
}

// Which file stands under a name; nothing there, or no regular file, is no identity.
struct Identity {
    qulonglong device = 0;
    qulonglong inode = 0;
    bool present = false;
    bool operator==(const Identity&) const = default;
};

Identity identityOf(const QString& path)
{
    struct stat st {};
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0 || !S_ISREG(st.st_mode))
        return {};
    return {static_cast<qulonglong>(st.st_dev), static_cast<qulonglong>(st.st_ino), true};
}

// The names an export writes: the index or an account file, and a working copy of one (hidden,
// ".<name>.part-<12 hex>"). Nothing else is ever removed or renamed from a record.
bool isExportName(const QString& name)
{
    return !name.contains(QLatin1Char('/')) &&
           sitefiles::isSiteFileName(name, sitefiles::Place::Data);
}

bool isExportCopyOf(const QString& working, const QString& name)
{
    return !working.contains(QLatin1Char('/')) &&
           sitefiles::isWorkingCopyName(working, sitefiles::CopyKind::Part) &&
           sitefiles::workingCopyBase(working) == name && isExportName(name);
}

struct Entry {
    QString working; // empty for a file of an earlier export
    QString name;
    Identity identity;
};

struct Committed {
    QVector<Entry> copies;
    QVector<Entry> removals;
};

QByteArray encodeCommit(const Committed& c)
{
    QByteArray out = kCommitHeader + '\n';
    for (const Entry& e : c.removals)
        out += "remove\t" + e.name.toUtf8() + '\t' + QByteArray::number(e.identity.device) + '\t' +
               QByteArray::number(e.identity.inode) + '\n';
    for (const Entry& e : c.copies)
        out += "copy\t" + e.working.toUtf8() + '\t' + e.name.toUtf8() + '\t' +
               QByteArray::number(e.identity.device) + '\t' + QByteArray::number(e.identity.inode) +
               '\n';
    return out + kEnd + '\n';
}

bool readWhole(const QString& path, QByteArray& bytes)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    bytes = f.read(1 << 20);
    return true;
}

// The lines of a record or commit of the given header, when it is whole (ends in "end").
bool linesOf(const QByteArray& bytes, const QByteArray& header, QList<QByteArray>& lines)
{
    lines = bytes.split('\n');
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    if (lines.size() < 2 || lines.first() != header || lines.last() != kEnd)
        return false;
    lines.removeFirst();
    lines.removeLast();
    return true;
}

bool decodeRecord(const QByteArray& bytes, QString& folder, ExportFiles& files)
{
    QList<QByteArray> lines;
    if (!linesOf(bytes, kHeader, lines) || lines.isEmpty())
        return false;
    const QList<QByteArray> first = lines.takeFirst().split('\t');
    if (first.size() != 2 || first[0] != "folder")
        return false;
    folder = QString::fromUtf8(first[1]);
    if (!QFileInfo(folder).isAbsolute() || !folder.endsWith(QLatin1Char('/')))
        return false;
    for (const QByteArray& line : std::as_const(lines)) {
        const QList<QByteArray> f = line.split('\t');
        if (f.size() != 3 || f[0] != "copy")
            return false;
        const QString working = QString::fromUtf8(f[1]);
        const QString name = QString::fromUtf8(f[2]);
        if (!isExportCopyOf(working, name))
            return false;
        files.append({working, name});
    }
    return true;
}

bool decodeCommit(const QByteArray& bytes, const ExportFiles& files, Committed& c)
{
    QList<QByteArray> lines;
    if (!linesOf(bytes, kCommitHeader, lines))
        return false;
    for (const QByteArray& line : std::as_const(lines)) {
        const QList<QByteArray> f = line.split('\t');
        bool devOk = false;
        bool inoOk = false;
        if (f.size() == 4 && f[0] == "remove") {
            const Entry e{QString(),
                          QString::fromUtf8(f[1]),
                          {f[2].toULongLong(&devOk), f[3].toULongLong(&inoOk), true}};
            if (!devOk || !inoOk || !isExportName(e.name))
                return false;
            c.removals.append(e);
        } else if (f.size() == 5 && f[0] == "copy") {
            const Entry e{QString::fromUtf8(f[1]),
                          QString::fromUtf8(f[2]),
                          {f[3].toULongLong(&devOk), f[4].toULongLong(&inoOk), true}};
            // Only the copies the record announced.
            if (!devOk || !inoOk || !files.contains(qMakePair(e.working, e.name)))
                return false;
            c.copies.append(e);
        } else {
            return false;
        }
    }
    return c.copies.size() == files.size();
}

// A lock on the open record, held while its export runs (or a start recovers it).
bool lockRecord(int fd)
{
    struct flock request {};
    request.l_type = F_WRLCK;
    request.l_whence = SEEK_SET;
    int rc = 0;
    do
        rc = ::fcntl(fd, F_OFD_SETLK, &request);
    while (rc != 0 && errno == EINTR);
    return rc == 0;
}

void removeIfThere(const QString& path)
{
    if (identityOf(path).present)
        fileOps().removeUnflushed(path);
}

// Removes what of the export is in the folder: its working copies (by their own names, which no
// other file has) and the files that took their names, when they are still those files.
void removeExport(const QString& folder, const QVector<Entry>& copies)
{
    for (const Entry& e : copies) {
        removeIfThere(folder + e.working + QStringLiteral("-journal"));
        removeIfThere(folder + e.working);
        if (e.identity.present && identityOf(folder + e.name) == e.identity)
            fileOps().removeUnflushed(folder + e.name);
    }
    fileOps().flushFolder(folder);
}

// Puts a committed export in place: the earlier export's files go (the index first, so that the
// folder never shows an index whose files are gone), the account copies take their names, the
// index last. A step already made is not made again. Empty when done; else the file that has gone
// (then nothing of the export is left).
QString place(const QString& folder, const Committed& c)
{
    for (const Entry& e : c.copies) {
        if (identityOf(folder + e.working) == e.identity ||
            identityOf(folder + e.name) == e.identity)
            continue;
        removeExport(folder, c.copies);
        return QDir::toNativeSeparators(folder + e.name);
    }
    for (const Entry& e : c.removals)
        if (identityOf(folder + e.name) == e.identity)
            fileOps().removeUnflushed(folder + e.name);
    for (const Entry& e : c.copies)
        if (identityOf(folder + e.working) == e.identity)
            fileOps().renameUnflushed(folder + e.working, folder + e.name);
    fileOps().flushFolder(folder);
    return {};
}

// The record goes first: a commit without its record is no export's (a start removes it), while a
// record without its commit would be taken for an export never committed.
void removeRecordFiles(const QString& record)
{
    removeIfThere(record);
    removeIfThere(record + kCommitSuffix);
    removeIfThere(record + kCommitWorkSuffix);
    fileOps().flushFolder(QFileInfo(record).absolutePath());
}

} // namespace

ExportRecord::ExportRecord(const QString& programFolder, const QString& folder,
                           const ExportFiles& files)
    : m_path(withTrailingSlash(programFolder) + newRecordName()), m_folder(folder), m_files(files)
{
    QByteArray bytes = kHeader + '\n' + "folder\t" + folder.toUtf8() + '\n';
    for (const auto& [working, name] : files)
        bytes += "copy\t" + working.toUtf8() + '\t' + name.toUtf8() + '\n';
    bytes += kEnd + '\n';
    const QByteArray native = QFile::encodeName(m_path);
    m_lock = ::open(native.constData(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    const auto fail = [&](int err) {
        if (m_lock >= 0) {
            ::close(m_lock);
            ::unlink(native.constData());
        }
        m_lock = -1;
        m_done = true;
        throw DbError(
            FileErrorNo::PathAccess,
            QStringLiteral("Cannot write the record of the export '%1': %2")
                .arg(QDir::toNativeSeparators(m_path), QString::fromLocal8Bit(std::strerror(err))));
    };
    if (m_lock < 0)
        fail(errno);
    if (!lockRecord(m_lock))
        fail(errno);
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n =
            ::write(m_lock, bytes.constData() + done, static_cast<size_t>(bytes.size() - done));
        if (n <= 0)
            fail(n < 0 ? errno : ENOSPC);
        done += n;
    }
    if (flushToDisk(m_lock) != 0)
        fail(errno);
    try {
        fileOps().flushFolder(withTrailingSlash(programFolder));
    } catch (const DbError&) {
        fail(EIO);
    }
}

ExportRecord::~ExportRecord()
{
    if (!m_done && !m_committed) {
        try {
            discard();
        } catch (const DbError&) {
            // What is left is removed by the next start.
        }
    }
    if (m_lock >= 0)
        ::close(m_lock);
}

void ExportRecord::commit(const QStringList& earlierFiles)
{
    Committed c;
    for (const QString& name : earlierFiles)
        if (const Identity id = identityOf(m_folder + name); id.present && isExportName(name))
            c.removals.append({QString(), name, id});
    for (const auto& [working, name] : std::as_const(m_files)) {
        const Identity id = identityOf(m_folder + working);
        if (!id.present)
            throw DbError(FileErrorNo::FileNotFound,
                          QStringLiteral("Could not find file '%1'.")
                              .arg(QDir::toNativeSeparators(m_folder + working)));
        c.copies.append({working, name, id});
    }
    // The copies' names are on disk before the commit names them.
    fileOps().flushFolder(m_folder);
    const QString work = m_path + kCommitWorkSuffix;
    removeIfThere(work);
    fileOps().writeFile(work, encodeCommit(c));
    fileOps().rename(work, m_path + kCommitSuffix);
    m_committed = true;
}

void ExportRecord::apply()
{
    QByteArray bytes;
    Committed c;
    if (!readWhole(m_path + kCommitSuffix, bytes) || !decodeCommit(bytes, m_files, c))
        throw DbError(FileErrorNo::PathAccess,
                      QStringLiteral("The record of the export '%1' cannot be read.")
                          .arg(QDir::toNativeSeparators(m_path)));
    if (const QString gone = place(m_folder, c); !gone.isEmpty()) {
        removeRecordFiles(m_path);
        m_done = true;
        throw DbError(FileErrorNo::FileNotFound,
                      QStringLiteral("Could not find file '%1'.").arg(gone));
    }
    removeRecordFiles(m_path);
    m_done = true;
}

void ExportRecord::discard()
{
    QVector<Entry> copies;
    for (const auto& [working, name] : std::as_const(m_files))
        copies.append({working, name, {}});
    m_done = true;
    removeExport(m_folder, copies);
    removeRecordFiles(m_path);
}

QVector<ExportRecovery> recoverExports(const QString& programFolder)
{
    QVector<ExportRecovery> results;
    const QDir dir(programFolder);
    const QStringList names = dir.entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
    // The commit of an export whose record was removed as it ended.
    for (const QString& name : names)
        for (const QString& suffix : {kCommitSuffix, kCommitWorkSuffix})
            if (name.endsWith(suffix) &&
                recordNamePattern().match(name.chopped(suffix.size())).hasMatch() &&
                !names.contains(name.chopped(suffix.size())))
                removeIfThere(dir.filePath(name));
    for (const QString& name : names) {
        if (!recordNamePattern().match(name).hasMatch())
            continue;
        const QString path = dir.filePath(name);
        const int fd = ::open(QFile::encodeName(path).constData(),
                              O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            continue;
        struct stat st {};
        // The export still runs (in this program or another), or this is no file of ours.
        if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_nlink != 1 || !lockRecord(fd)) {
            ::close(fd);
            continue;
        }
        ExportRecovery r;
        QByteArray bytes;
        ExportFiles files;
        try {
            if (!readWhole(path, bytes) || !decodeRecord(bytes, r.folder, files)) {
                // Cut short while it was written, before the export made anything: or not one
                // the program wrote. Nothing in a folder is touched for it.
                removeRecordFiles(path);
                ::close(fd);
                continue;
            }
            if (!QFileInfo(r.folder).isDir()) {
                r.outcome = ExportRecovery::Failed;
                r.problem = QStringLiteral("The folder '%1' is not there.")
                                .arg(QDir::toNativeSeparators(r.folder));
                results.append(r);
                ::close(fd);
                continue;
            }
            Committed c;
            QByteArray commit;
            if (readWhole(path + kCommitSuffix, commit) && decodeCommit(commit, files, c)) {
                const QString gone = place(r.folder, c);
                r.outcome = gone.isEmpty() ? ExportRecovery::Finished : ExportRecovery::Removed;
                if (!gone.isEmpty())
                    r.problem = QStringLiteral("Could not find file '%1'.").arg(gone);
            } else {
                QVector<Entry> copies;
                for (const auto& [working, file] : std::as_const(files))
                    copies.append({working, file, {}});
                removeExport(r.folder, copies);
                r.outcome = ExportRecovery::Undone;
            }
            removeRecordFiles(path);
        } catch (const DbError& e) {
            r.outcome = ExportRecovery::Failed;
            r.problem = e.description();
        }
        ::close(fd);
        results.append(r);
    }
    return results;
}

} // namespace platform
