#include "platform/FileOps.h"

#include "platform/Database.h"
#include "platform/DiskFlush.h"
#include "platform/SiteFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <exception>
#include <fcntl.h>
#include <openssl/evp.h>
#include <optional>
#include <sys/stat.h>
#include <system_error>
#include <thread>
#include <unistd.h>

namespace platform {

namespace {

FileOps g_builtIn;
FileOps* g_ops = &g_builtIn;

[[noreturn]] void throwErrno(int err, const QString& what, const QString& path)
{
    int number = FileErrorNo::PathAccess;
    switch (err) {
    case ENOENT:
        number = FileErrorNo::FileNotFound;
        break;
    case EEXIST:
        number = FileErrorNo::FileExists;
        break;
    case ENOSPC:
    case EDQUOT:
        number = FileErrorNo::DiskFull;
        break;
    case EACCES:
    case EPERM:
    case EROFS:
        number = FileErrorNo::PermissionDenied;
        break;
    default:
        break;
    }
    throw DbError(
        number,
        QStringLiteral("%1 '%2': %3").arg(what, path, QString::fromLocal8Bit(std::strerror(err))));
}

// SHA-256 through OpenSSL, which uses the processor's hashing instructions where there are any.
class Sha256 {
public:
    Sha256() : m_ctx(EVP_MD_CTX_new())
    {
        if (!m_ctx || EVP_DigestInit_ex(m_ctx, EVP_sha256(), nullptr) != 1)
            throw DbError(FileErrorNo::PathAccess, QStringLiteral("SHA-256 is not available."));
    }
    ~Sha256() { EVP_MD_CTX_free(m_ctx); }
    Sha256(const Sha256&) = delete;
    Sha256& operator=(const Sha256&) = delete;
    void add(const char* data, qsizetype size)
    {
        EVP_DigestUpdate(m_ctx, data, static_cast<size_t>(size));
    }
    QByteArray result()
    {
        unsigned char out[EVP_MAX_MD_SIZE];
        unsigned int length = 0;
        EVP_DigestFinal_ex(m_ctx, out, &length);
        return QByteArray(reinterpret_cast<const char*>(out), static_cast<qsizetype>(length));
    }

private:
    EVP_MD_CTX* m_ctx;
};

class Fd {
public:
    explicit Fd(int fd) : m_fd(fd) {}
    ~Fd()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return m_fd; }
    int release()
    {
        const int fd = m_fd;
        m_fd = -1;
        return fd;
    }

private:
    int m_fd;
};

// Writes all of data to fd, going on after interruptions.
void writeAll(int fd, const char* data, qint64 size, const QString& path)
{
    for (qint64 done = 0; done < size;) {
        const ssize_t w = ::write(fd, data + done, static_cast<size_t>(size - done));
        if (w < 0) {
            if (errno == EINTR)
                continue;
            throwErrno(errno, QStringLiteral("Cannot write"), path);
        }
        done += w;
    }
}

// Flushes a file written through out to disk and closes it; either failing is a write failure.
void flushAndClose(Fd& out, const QString& path)
{
    if (flushToDisk(out.get()) != 0)
        throwErrno(errno, QStringLiteral("Cannot write"), path);
    if (::close(out.release()) != 0)
        throwErrno(errno, QStringLiteral("Cannot write"), path);
}

QString folderOf(const QString& path)
{
    return QFileInfo(path).absolutePath();
}

// The bare steps of rename and remove (not through the virtual ones, which a test may count).
void renameEntry(const QString& from, const QString& to)
{
    if (::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) != 0)
        throwErrno(errno, QStringLiteral("Cannot rename to"), to);
}

void removeEntry(const QString& path)
{
    if (::unlink(QFile::encodeName(path).constData()) != 0)
        throwErrno(errno, QStringLiteral("Cannot delete"), path);
}

} // namespace

FileDigest FileOps::copyFile(const QString& from, const QString& to, CopyFlush flush)
{
    Fd in(::open(QFile::encodeName(from).constData(), O_RDONLY | O_CLOEXEC));
    if (in.get() < 0)
        throwErrno(errno, QStringLiteral("Cannot read"), from);
    Fd out(
        ::open(QFile::encodeName(to).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
    if (out.get() < 0)
        throwErrno(errno, QStringLiteral("Cannot create"), to);
    QByteArray buffer(1 << 20, Qt::Uninitialized);
    Sha256 hash;
    qint64 size = 0;
    try {
        for (;;) {
            const ssize_t n = ::read(in.get(), buffer.data(), static_cast<size_t>(buffer.size()));
            if (n < 0) {
                if (errno == EINTR)
                    continue;
                throwErrno(errno, QStringLiteral("Cannot read"), from);
            }
            if (n == 0)
                break;
            hash.add(buffer.constData(), n);
            size += n;
            writeAll(out.get(), buffer.constData(), n, to);
        }
        if (flush == CopyFlush::Flushed)
            flushAndClose(out, to);
        else if (::close(out.release()) != 0)
            throwErrno(errno, QStringLiteral("Cannot write"), to);
    } catch (...) {
        ::unlink(QFile::encodeName(to).constData());
        throw;
    }
    return {size, hash.result()};
}

void FileOps::rename(const QString& from, const QString& to)
{
    renameEntry(from, to);
    flushFolder(folderOf(to));
}

void FileOps::renameUnflushed(const QString& from, const QString& to)
{
    renameEntry(from, to);
}

void FileOps::renameNoReplace(const QString& from, const QString& to)
{
    const QByteArray source = QFile::encodeName(from);
    const QByteArray target = QFile::encodeName(to);
    if (::renameat2(AT_FDCWD, source.constData(), AT_FDCWD, target.constData(), RENAME_NOREPLACE) !=
        0) {
        if (errno != EINVAL && errno != ENOSYS)
            throwErrno(errno, QStringLiteral("Cannot rename to"), to);
        // A file system without the no-replace rename: look first. Only another program could
        // take the name in between, and a change of the site has the folder to itself.
        struct stat st {};
        if (::lstat(target.constData(), &st) == 0)
            throwErrno(EEXIST, QStringLiteral("Cannot rename to"), to);
        if (::rename(source.constData(), target.constData()) != 0)
            throwErrno(errno, QStringLiteral("Cannot rename to"), to);
    }
    flushFolder(folderOf(to));
}

void FileOps::link(const QString& from, const QString& to)
{
    if (::link(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) != 0)
        throwErrno(errno, QStringLiteral("Cannot link to"), to);
    flushFolder(folderOf(to));
}

void FileOps::remove(const QString& path)
{
    removeEntry(path);
    flushFolder(folderOf(path));
}

void FileOps::removeUnflushed(const QString& path)
{
    removeEntry(path);
}

void FileOps::flushFolder(const QString& folder)
{
    Fd fd(::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    // A folder that cannot be opened for reading cannot be flushed by this process either.
    if (fd.get() < 0)
        return;
    if (flushToDisk(fd.get()) == 0)
        return;
    switch (errno) {
    case EINVAL:
    case EROFS:
    case EBADF:
    case ENOTSUP:
        return; // no separate flush of a folder on this file system
    default:
        throwErrno(errno, QStringLiteral("Cannot write the folder"), folder);
    }
}

void FileOps::makeFolder(const QString& path)
{
    if (QFileInfo(path).isDir())
        return;
    if (!QDir().mkpath(path))
        throw DbError(FileErrorNo::PathNotFound,
                      QStringLiteral("Cannot create the folder '%1'.").arg(path));
}

void FileOps::flush(const QString& path)
{
    Fd fd(::open(QFile::encodeName(path).constData(), O_RDWR | O_CLOEXEC));
    if (fd.get() < 0 || flushToDisk(fd.get()) != 0)
        throwErrno(errno, QStringLiteral("Cannot write"), path);
}

void FileOps::writeFile(const QString& path, const QByteArray& bytes)
{
    Fd out(
        ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
    if (out.get() < 0)
        throwErrno(errno, QStringLiteral("Cannot create"), path);
    try {
        writeAll(out.get(), bytes.constData(), bytes.size(), path);
        flushAndClose(out, path);
    } catch (...) {
        ::unlink(QFile::encodeName(path).constData());
        throw;
    }
}

FileOps& fileOps()
{
    return *g_ops;
}

void setFileOps(FileOps* ops)
{
    g_ops = ops ? ops : &g_builtIn;
}

FileDigest digestOf(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        throw DbError(FileErrorNo::FileNotFound, QStringLiteral("Cannot read '%1'.").arg(path));
    Sha256 hash;
    QByteArray buffer(1 << 20, Qt::Uninitialized);
    qint64 size = 0;
    for (;;) {
        const qint64 n = f.read(buffer.data(), buffer.size());
        if (n < 0)
            throw DbError(FileErrorNo::PathAccess, QStringLiteral("Cannot read '%1'.").arg(path));
        if (n == 0)
            break;
        hash.add(buffer.constData(), n);
        size += n;
    }
    return {size, hash.result()};
}

bool linkedAside(const QString& from, const QString& to)
{
    try {
        fileOps().link(from, to);
        return true;
    } catch (const DbError& e) {
        if (e.number() == FileErrorNo::FileExists)
            throw;
        // The link was made and its folder could not be flushed: a disk error, which a copy would
        // meet as well.
        if (isSameFile(from, to)) {
            QFile::remove(to);
            throw;
        }
    }
    return false;
}

bool isSameFile(const QString& a, const QString& b)
{
    struct stat first {};
    struct stat second {};
    return ::lstat(QFile::encodeName(a).constData(), &first) == 0 &&
           ::lstat(QFile::encodeName(b).constData(), &second) == 0 && S_ISREG(first.st_mode) &&
           S_ISREG(second.st_mode) && first.st_dev == second.st_dev &&
           first.st_ino == second.st_ino;
}

QString tempNameBeside(const QString& target)
{
    const QFileInfo info(target);
    return info.absolutePath() + QLatin1Char('/') + sitefiles::workingCopyName(info.fileName());
}

FileDigest copyVerified(const QString& from, const QString& to, CopyFlush flush)
{
    const FileDigest source = fileOps().copyFile(from, to, flush);
    try {
        if (!(digestOf(to) == source))
            throw DbError(FileErrorNo::CopyMismatch,
                          QStringLiteral("The copy of '%1' differs from its source.").arg(from));
    } catch (...) {
        QFile::remove(to);
        throw;
    }
    return source;
}

namespace {

// Writes the engine's copy of the open source (keyed with password) to to and checks it; the copy
// is removed when any step fails.
void copyThroughEngine(Database& source, const QString& password, const QString& to,
                       CopyFlush flush)
{
    const QString from = source.path();
    try {
        source.backupTo(to);
        if (flush == CopyFlush::Flushed)
            fileOps().flush(to);
        const qint64 pages = source.scalar(QStringLiteral("PRAGMA page_count")).toLongLong();
        QString problem = integrityProblem(to, password);
        if (problem.isEmpty()) {
            Database copy = Database::open(to, password, {false, true});
            if (copy.scalar(QStringLiteral("PRAGMA page_count")).toLongLong() != pages)
                problem = QStringLiteral("it has another number of pages");
        }
        if (!problem.isEmpty())
            throw DbError(
                FileErrorNo::CopyMismatch,
                QStringLiteral("The copy of '%1' differs from its source: %2").arg(from, problem));
    } catch (...) {
        QFile::remove(to);
        throw;
    }
}

// Whether the file starts as an unencrypted database does ("SQLite format 3" and a NUL); a keyed
// file starts with its salt.
bool hasPlainDatabaseHeader(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    static const QByteArray header("SQLite format 3\0", 16);
    return file.read(header.size()) == header;
}

} // namespace

namespace {

// The bytes of the open source's file copied to to (copyVerified) on a thread of their own while
// alongside reads the source on this one; the source's read transaction keeps writers out until
// both are done. When alongside throws, the copy is waited for and removed.
FileDigest copyVerifiedAlongside(Database& source, const QString& password, const QString& to,
                                 CopyFlush flush, const AlongsideCopy& alongside)
{
    const QString from = source.path();
    FileDigest copied;
    std::exception_ptr failed;
    std::optional<std::thread> copier;
    try {
        copier.emplace([&] {
            try {
                copied = copyVerified(from, to, flush);
            } catch (...) {
                failed = std::current_exception();
            }
        });
    } catch (const std::system_error&) {
        // No thread to be had: one after the other, under the same transaction.
        copied = copyVerified(from, to, flush);
        alongside(source, password);
        return copied;
    }
    try {
        alongside(source, password);
    } catch (...) {
        copier->join();
        QFile::remove(to);
        throw;
    }
    copier->join();
    if (failed)
        std::rethrow_exception(failed);
    return copied;
}

FileDigest copyDatabase(const QString& from, const QString& to, const QStringList& passwords,
                        CopyFlush flush, const AlongsideCopy* alongside)
{
    if (!QFileInfo::exists(from))
        throw DbError(FileErrorNo::FileNotFound, QStringLiteral("Cannot read '%1'.").arg(from));
    // A plain file opens only without a key: trying a password on it first would cost a whole key
    // derivation before it fails (the index is such a file).
    QStringList tried = passwords;
    if (tried.contains(QString()) && hasPlainDatabaseHeader(from))
        tried.move(tried.indexOf(QString()), 0);
    Database source;
    QString password;
    for (const QString& p : tried) {
        try {
            // Read-only: the source is never written, so no checkpoint of a log moves into it.
            source = Database::open(from, p, {false, true});
            password = p;
            break;
        } catch (const DbError&) {
        }
    }
    if (!source.isOpen())
        return copyVerified(from, to, flush);
    // A read transaction holds the shared lock: no writer can change the file while it is copied.
    source.execute(QStringLiteral("BEGIN"));
    source.scalar(QStringLiteral("SELECT count(*) FROM sqlite_master"));
    FileDigest copied;
    try {
        // In write-ahead-log mode the file alone is not the database: what the log holds is
        // read through the engine.
        if (source.scalar(QStringLiteral("PRAGMA journal_mode"))
                .toString()
                .compare(QLatin1String("wal"), Qt::CaseInsensitive) == 0) {
            copied = digestOf(from);
            copyThroughEngine(source, password, to, flush);
            if (alongside) {
                try {
                    (*alongside)(source, password);
                } catch (...) {
                    QFile::remove(to);
                    throw;
                }
            }
        } else if (alongside) {
            copied = copyVerifiedAlongside(source, password, to, flush, *alongside);
        } else {
            copied = copyVerified(from, to, flush);
        }
    } catch (...) {
        source.rollback();
        throw;
    }
    source.rollback();
    return copied;
}

} // namespace

FileDigest copyDatabaseFile(const QString& from, const QString& to, const QStringList& passwords,
                            CopyFlush flush)
{
    return copyDatabase(from, to, passwords, flush, nullptr);
}

FileDigest copyDatabaseFile(const QString& from, const QString& to, const QStringList& passwords,
                            const AlongsideCopy& alongside, CopyFlush flush)
{
    return copyDatabase(from, to, passwords, flush, alongside ? &alongside : nullptr);
}

void keepModeOf(const QString& target, const QString& newFile)
{
    struct stat st {};
    if (::lstat(QFile::encodeName(target).constData(), &st) != 0 || !S_ISREG(st.st_mode))
        return;
    Fd fd(::open(QFile::encodeName(newFile).constData(),
                 O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat own {};
    if (fd.get() >= 0 && ::fstat(fd.get(), &own) == 0 && S_ISREG(own.st_mode))
        ::fchmod(fd.get(), st.st_mode & 07777);
}

void replaceWith(const QString& newFile, const QString& target)
{
    // A file put in another's place keeps the mode its owner gave that one.
    keepModeOf(target, newFile);
    fileOps().flush(newFile);
    fileOps().rename(newFile, target);
}

void replaceWithFolderUnflushed(const QString& newFile, const QString& target)
{
    keepModeOf(target, newFile);
    fileOps().flush(newFile);
    fileOps().renameUnflushed(newFile, target);
}

void copyOver(const QString& from, const QString& target, const QStringList& passwords)
{
    const QString temp = tempNameBeside(target);
    try {
        copyDatabaseFile(from, temp, passwords);
        replaceWith(temp, target);
    } catch (...) {
        QFile::remove(temp);
        throw;
    }
}

QString integrityProblem(const QString& path, const QString& password)
{
    try {
        Database db = Database::open(path, password, {false, true});
        const QString verdict = db.scalar(QStringLiteral("PRAGMA integrity_check")).toString();
        return verdict == QLatin1String("ok") ? QString() : verdict;
    } catch (const DbError& e) {
        return e.description();
    }
}

namespace {

// What the checks running at once have left of CheckCacheBudget.
std::atomic<qint64> g_checkCacheLeft{CheckCacheBudget};

// The page cache of a connection made large enough to hold the whole file while it lives, as far
// as CheckCacheBudget allows, then set back to its size before (which frees the pages).
class WholeFileCache {
public:
    explicit WholeFileCache(Database& db) : m_db(db)
    {
        // What the engine keeps beside each page it caches (its headers), roughly.
        constexpr qint64 perPageOverhead = 256;
        const qint64 pages = db.scalar(QStringLiteral("PRAGMA page_count")).toLongLong();
        const qint64 pageBytes =
            db.scalar(QStringLiteral("PRAGMA page_size")).toLongLong() + perPageOverhead;
        const qint64 wanted = pages * pageBytes;
        qint64 left = g_checkCacheLeft.load();
        do
            m_taken = std::min(wanted, left);
        while (m_taken > 0 && !g_checkCacheLeft.compare_exchange_weak(left, left - m_taken));
        m_before = db.scalar(QStringLiteral("PRAGMA cache_size")).toLongLong();
        // A negative size is in KiB, a positive one in pages.
        const qint64 pagesBefore = m_before < 0 ? -m_before * 1024 / pageBytes : m_before;
        const qint64 pagesTaken = m_taken / pageBytes;
        if (pagesTaken > pagesBefore) {
            db.execute(QStringLiteral("PRAGMA cache_size = %1").arg(pagesTaken));
            m_set = true;
        }
    }
    ~WholeFileCache()
    {
        if (m_set) {
            try {
                m_db.execute(QStringLiteral("PRAGMA cache_size = %1").arg(m_before));
            } catch (const DbError&) {
                // The connection is past use; closing it frees its cache.
            }
        }
        g_checkCacheLeft += m_taken;
    }
    WholeFileCache(const WholeFileCache&) = delete;
    WholeFileCache& operator=(const WholeFileCache&) = delete;

private:
    Database& m_db;
    qint64 m_taken = 0;
    qint64 m_before = 0;
    bool m_set = false;
};

// What a failure to open or read a database tells of it. The engine's own words name the file it
// opened, which may be a working copy: the two findings the caller words itself are told apart
// from the rest.
DatabaseCheck checkFailure(const DbError& e)
{
    if (e.number() == DbErrorNo::CannotOpen)
        return {DatabaseCheck::Finding::Damaged, {}};
    if (e.number() == DbErrorNo::UnrecognizedFormat)
        return {DatabaseCheck::Finding::Foreign, {}};
    return {DatabaseCheck::Finding::Failed, e.description()};
}

} // namespace

DatabaseCheck checkDatabase(const QString& path, const QString& password, const QStringList& tables)
{
    try {
        Database db = Database::open(path, password, {false, true});
        return checkOpenDatabase(db, tables);
    } catch (const DbError& e) {
        return checkFailure(e);
    }
}

DatabaseCheck checkOpenDatabase(Database& db, const QStringList& tables)
{
    using Finding = DatabaseCheck::Finding;
    try {
        const WholeFileCache cache(db);
        if (db.scalar(QStringLiteral("PRAGMA integrity_check")).toString() != QLatin1String("ok"))
            return {Finding::Damaged, {}};
        for (const QString& table : tables)
            if (!db.tableExists(table))
                return {Finding::Foreign, {}};
        if (db.scalar(QStringLiteral(
                          "SELECT count(*) FROM sqlite_master WHERE type IN ('trigger', 'view')"))
                .toInt() > 0)
            return {Finding::Foreign, {}};
    } catch (const DbError& e) {
        return checkFailure(e);
    }
    return {};
}

void writeCompactedCopy(const QString& path, const QString& temp, const QString& password)
{
    if (!QFileInfo::exists(path))
        throw DbError(FileErrorNo::FileNotFound,
                      QStringLiteral("Could not find file '%1'.").arg(path));
    try {
        Database::compact(path, temp, password);
        if (const QString problem = integrityProblem(temp, password); !problem.isEmpty())
            throw DbError(DbErrorNo::CannotOpen,
                          QStringLiteral("The compacted copy of '%1' failed its check: %2")
                              .arg(path, problem));
    } catch (...) {
        QFile::remove(temp);
        throw;
    }
}

void compactInPlace(const QString& path, const QString& password, bool flushFolder)
{
    const QString temp = tempNameBeside(path);
    writeCompactedCopy(path, temp, password);
    try {
        if (flushFolder)
            replaceWith(temp, path);
        else
            replaceWithFolderUnflushed(temp, path);
    } catch (...) {
        QFile::remove(temp);
        throw;
    }
}

} // namespace platform
