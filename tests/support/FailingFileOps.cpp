/*
 * Stands in for the platform's file operations and makes one chosen call fail, so that a test can
 * see how the program copes. Each override passes its kind of operation and a path to failNow,
 * which logs the call and decides; the override then either throws an injected error or hands the
 * call to FileOps. The mutex guards the log and the counters, so calls may come from several
 * threads.
 */
#include "support/FailingFileOps.h"

#include <QFile>

namespace testsupport {

FailingFileOps::FailingFileOps(QString kind, int nth, bool corruptCopy, QString name)
    : m_kind(std::move(kind)), m_nth(nth), m_corrupt(corruptCopy), m_name(std::move(name))
{
    // Installed for as long as this object lives; the destructor takes it out again, so the object
    // must outlast the work under test.
    platform::setFileOps(this);
}

FailingFileOps::~FailingFileOps()
{
    platform::setFileOps(nullptr);
}

int FailingFileOps::count(const QString& kind) const
{
    const std::lock_guard lock(m_mutex);
    // Refused calls are in the log too, so they are counted with the rest.
    return static_cast<int>(m_calls.filter(kind + QLatin1Char(' ')).size());
}

bool FailingFileOps::fired() const
{
    const std::lock_guard lock(m_mutex);
    return m_fired;
}

QStringList FailingFileOps::calls() const
{
    const std::lock_guard lock(m_mutex);
    return m_calls;
}

// Logs every call, then counts only those of the chosen kind whose path contains m_name; an empty
// name matches any path. With kind "rename", nth 2 and name "Brevik", a rename to Acct1.mdb is not
// counted, the first to Brevik.mdb passes and the second fails.
bool FailingFileOps::failNow(const QString& kind, const QString& path)
{
    const std::lock_guard lock(m_mutex);
    m_calls.append(kind + QLatin1Char(' ') + path);
    if (m_kind != kind || m_fired || !path.contains(m_name))
        return false;
    if (++m_counted != m_nth)
        return false;
    // Fires once only: a retry or a roll-back after the failure goes through.
    m_fired = true;
    return true;
}

platform::FileDigest FailingFileOps::copyFile(const QString& from, const QString& to,
                                              platform::CopyFlush flush)
{
    if (failNow(QStringLiteral("copy"), to)) {
        if (!m_corrupt)
            throw platform::DbError(platform::FileErrorNo::DiskFull,
                                    QStringLiteral("Disk full (injected)."));
        // The copy is cut to half its size after the digest was taken, so the caller gets the
        // digest of the whole file and can find the damage only by checking the target.
        const platform::FileDigest copied = FileOps::copyFile(from, to, flush);
        QFile f(to);
        if (f.open(QIODevice::ReadWrite))
            f.resize(f.size() / 2);
        return copied;
    }
    return FileOps::copyFile(from, to, flush);
}

void FailingFileOps::rename(const QString& from, const QString& to)
{
    if (failNow(QStringLiteral("rename"), to))
        throw platform::DbError(platform::FileErrorNo::PermissionDenied,
                                QStringLiteral("Rename refused (injected)."));
    FileOps::rename(from, to);
}

void FailingFileOps::renameNoReplace(const QString& from, const QString& to)
{
    // All three renames count as one kind, so nth runs across them whichever the program picks;
    // the path matched is the new name.
    if (failNow(QStringLiteral("rename"), to))
        throw platform::DbError(platform::FileErrorNo::PermissionDenied,
                                QStringLiteral("Rename refused (injected)."));
    FileOps::renameNoReplace(from, to);
}

// failNow is asked first, so the call is logged even when m_refuseLinks turns down every link.
void FailingFileOps::link(const QString& from, const QString& to)
{
    // Refused as a file system without hard links refuses it.
    if (failNow(QStringLiteral("link"), to) || m_refuseLinks)
        throw platform::DbError(platform::FileErrorNo::PermissionDenied,
                                QStringLiteral("Hard links not supported (injected)."));
    FileOps::link(from, to);
}

void FailingFileOps::renameUnflushed(const QString& from, const QString& to)
{
    if (failNow(QStringLiteral("rename"), to))
        throw platform::DbError(platform::FileErrorNo::PermissionDenied,
                                QStringLiteral("Rename refused (injected)."));
    FileOps::renameUnflushed(from, to);
}

void FailingFileOps::removeUnflushed(const QString& path)
{
    // Shares its kind with remove, so the flushed and unflushed deletes are counted together.
    if (failNow(QStringLiteral("remove"), path))
        throw platform::DbError(platform::FileErrorNo::PermissionDenied,
                                QStringLiteral("Delete refused (injected)."));
    FileOps::removeUnflushed(path);
}

void FailingFileOps::flushFolder(const QString& folder)
{
    if (failNow(QStringLiteral("syncdir"), folder))
        throw platform::DbError(platform::FileErrorNo::PathAccess,
                                QStringLiteral("Folder flush failed (injected)."));
    FileOps::flushFolder(folder);
}

void FailingFileOps::remove(const QString& path)
{
    if (failNow(QStringLiteral("remove"), path))
        throw platform::DbError(platform::FileErrorNo::PermissionDenied,
                                QStringLiteral("Delete refused (injected)."));
    FileOps::remove(path);
}

void FailingFileOps::makeFolder(const QString& path)
{
    if (failNow(QStringLiteral("folder"), path))
        throw platform::DbError(platform::FileErrorNo::PathNotFound,
                                QStringLiteral("Folder refused (injected)."));
    FileOps::makeFolder(path);
}

void FailingFileOps::flush(const QString& path)
{
    if (failNow(QStringLiteral("flush"), path))
        throw platform::DbError(platform::FileErrorNo::DiskFull,
                                QStringLiteral("Disk full (injected)."));
    FileOps::flush(path);
}

void FailingFileOps::writeFile(const QString& path, const QByteArray& bytes)
{
    // Thrown before FileOps is reached, so a refused write leaves the file as it was.
    if (failNow(QStringLiteral("write"), path))
        throw platform::DbError(platform::FileErrorNo::DiskFull,
                                QStringLiteral("Disk full (injected)."));
    FileOps::writeFile(path, bytes);
}

} // namespace testsupport
