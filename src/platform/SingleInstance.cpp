#include "platform/SingleInstance.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileSystemWatcher>
#include <QStandardPaths>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {
namespace {

QByteArray nativeOf(const QString& path)
{
    return QFile::encodeName(path);
}

// The folder is a real folder (not a link), owned by this user and closed to everyone else.
bool isPrivateFolder(const QString& folder)
{
    struct stat st {};
    if (folder.isEmpty() || ::lstat(nativeOf(folder).constData(), &st) != 0)
        return false;
    return S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() && (st.st_mode & 077) == 0;
}

// Opens a regular file of ours for reading and writing, making it exclusively when it is missing.
// Whatever else lies under the name (a link, a folder, someone else's file) is removed first, never
// followed. -1 when no such file can be had.
int openOwnFile(const QString& path)
{
    const QByteArray native = nativeOf(path);
    for (int attempt = 0; attempt < 2; ++attempt) {
        int fd =
            ::open(native.constData(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd >= 0)
            return fd;
        if (errno != EEXIST)
            return -1;
        fd = ::open(native.constData(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
        if (fd >= 0) {
            struct stat st {};
            if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid())
                return fd;
            ::close(fd);
        }
        if (::unlink(native.constData()) != 0 && errno != ENOENT)
            return -1;
    }
    return -1;
}

} // namespace

SingleInstance::SingleInstance(const QString& programFolder, const QString& runtimeFolder,
                               QObject* parent)
    : QObject(parent),
      m_folder(runtimeFolder.isEmpty()
                   ? QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation)
                   : runtimeFolder)
{
    const QByteArray id =
        QCryptographicHash::hash(programFolder.toUtf8(), QCryptographicHash::Sha256)
            .toHex()
            .left(16);
    m_base = m_folder + QStringLiteral("/quillon-") + QString::fromLatin1(id);
}

SingleInstance::~SingleInstance()
{
    // Closing releases the lock; the file stays, so that no later start can lock a file that a
    // third one has already replaced.
    if (m_lockFd >= 0)
        ::close(m_lockFd);
}

SingleInstance::Claim SingleInstance::claim()
{
    if (m_lockFd >= 0)
        return Claim::First;
    if (!isPrivateFolder(m_folder))
        return Claim::Unchecked;
    const int fd = openOwnFile(lockPath());
    if (fd < 0)
        return Claim::Unchecked;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const bool held = errno == EWOULDBLOCK;
        ::close(fd);
        if (!held)
            return Claim::Unchecked;
        // The running instance made the raise file; a link or a missing file is left alone.
        const int raise =
            ::open(nativeOf(raisePath()).constData(), O_WRONLY | O_APPEND | O_NOFOLLOW | O_CLOEXEC);
        if (raise >= 0) {
            struct stat st {};
            if (::fstat(raise, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid())
                (void)!::write(raise, "raise\n", 6);
            ::close(raise);
        }
        return Claim::AlreadyRunning;
    }
    m_lockFd = fd;

    // A fresh raise file, made exclusively, for later starts to write to.
    ::unlink(nativeOf(raisePath()).constData());
    const int raise = openOwnFile(raisePath());
    if (raise >= 0) {
        ::close(raise);
        m_watcher = new QFileSystemWatcher({raisePath()}, this);
        connect(m_watcher, &QFileSystemWatcher::fileChanged, this, [this](const QString& path) {
            // Some editors and tools replace a file; keep watching the name.
            if (!m_watcher->files().contains(path) && QFile::exists(path))
                m_watcher->addPath(path);
            emit raiseRequested();
        });
    }
    return Claim::First;
}

} // namespace platform
