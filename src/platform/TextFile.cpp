#include "platform/TextFile.h"

#include "platform/DiskFlush.h"
#include "platform/SiteFiles.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

constexpr QFileDevice::Permissions kOwnerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

// Takes every permission of group and others from an open regular file (devices and pipes are left
// as they are). Empty on success, else the reason.
QString keepToOwner(int fd)
{
    struct stat st {};
    if (::fstat(fd, &st) != 0)
        return QString::fromLocal8Bit(std::strerror(errno));
    if (!S_ISREG(st.st_mode) || (st.st_mode & 077) == 0)
        return {};
    if (::fchmod(fd, st.st_mode & 0700) != 0)
        return QString::fromLocal8Bit(std::strerror(errno));
    return {};
}

// Opens path for writing as a file of site data: a new file is made owner-only; an existing one is
// closed to group and others first and emptied only then, so a file whose mode cannot be changed
// (another user's) keeps what it holds. The descriptor, or -1 with the reason in why.
int openSiteDataFile(const QString& path, QString& why)
{
    const int fd =
        ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_CLOEXEC, mode_t(0600));
    if (fd < 0) {
        why = QString::fromLocal8Bit(std::strerror(errno));
        return -1;
    }
    why = keepToOwner(fd);
    if (why.isEmpty() && ::ftruncate(fd, 0) != 0)
        why = QString::fromLocal8Bit(std::strerror(errno));
    if (!why.isEmpty()) {
        ::close(fd);
        return -1;
    }
    return fd;
}

} // namespace

void tabTo(QString& line, int column)
{
    if (line.size() < column - 1)
        line += QString(column - 1 - line.size(), QLatin1Char(' '));
}

void placeAt(QStringList& lines, QString& line, int column, const QString& text)
{
    if (line.size() >= column) {
        lines.append(line);
        line = QString(column - 1, QLatin1Char(' '));
    }
    tabTo(line, column);
    line += text;
}

QString writeTextLines(const QString& path, const QStringList& lines, FileAccess access)
{
    QByteArray bytes;
    for (const QString& line : lines)
        bytes += line.toUtf8() + "\r\n";
    QFile file(path);
    // A new file gets its mode as it is made, so it is never readable by others in between; an
    // existing one keeps its own, unless it is to hold site data, when it is closed to others
    // before it is emptied.
    if (access == FileAccess::SiteData) {
        QString why;
        const int fd = openSiteDataFile(path, why);
        if (fd < 0)
            return why;
        if (!file.open(fd, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle)) {
            ::close(fd);
            return file.errorString();
        }
    } else if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate, kOwnerOnly)) {
        return file.errorString();
    }
    if (file.write(bytes) != bytes.size() || !file.flush())
        return file.errorString();
    return {};
}

QString saveFileAtomically(const QString& path, const QByteArray& bytes, FileAccess access)
{
    // A link is written through to the file it names, as the link's owner meant.
    QString target = path;
    for (int hops = 0; hops < 16 && QFileInfo(target).isSymLink(); ++hops)
        target = QFileInfo(target).symLinkTarget();
    // The new content goes to a hidden working copy beside the target, named as start-up knows
    // the program's own (".<name>.part-<12 hex>"), and is renamed over it once flushed. The copy
    // takes the target's mode when there is one, else the mode given here.
    const QString temp = sitefiles::workingCopyBeside(target);
    const QByteArray nativeTemp = QFile::encodeName(temp);
    struct stat st {};
    const bool existed = ::stat(QFile::encodeName(target).constData(), &st) == 0;
    // A new file is made with the mode asked for, less the umask as any new file's is; until the
    // content is in place an existing file's copy is its owner's alone.
    const mode_t newMode = access == FileAccess::Shared ? mode_t(0666) : mode_t(0600);
    const int fd =
        ::open(nativeTemp.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
               existed ? mode_t(0600) : newMode);
    if (fd < 0)
        return QString::fromLocal8Bit(std::strerror(errno));
    int err = 0;
    for (qsizetype done = 0; done < bytes.size() && err == 0;) {
        const ssize_t w =
            ::write(fd, bytes.constData() + done, static_cast<size_t>(bytes.size() - done));
        if (w < 0 && errno != EINTR)
            err = errno;
        else if (w > 0)
            done += w;
    }
    // The copy takes the target's mode; site data keeps only the owner's part of it.
    const mode_t keptMode =
        access == FileAccess::SiteData ? (st.st_mode & 0700) : (st.st_mode & 07777);
    if (err == 0 && existed && ::fchmod(fd, keptMode) != 0)
        err = errno;
    if (err == 0 && flushToDisk(fd) != 0)
        err = errno;
    if (::close(fd) != 0 && err == 0)
        err = errno;
    if (err == 0 && ::rename(nativeTemp.constData(), QFile::encodeName(target).constData()) != 0)
        err = errno;
    if (err != 0) {
        ::unlink(nativeTemp.constData());
        return QString::fromLocal8Bit(std::strerror(err));
    }
    return {};
}

QString prepareSiteDataFile(const QString& path)
{
    QString why;
    const int fd = openSiteDataFile(path, why);
    if (fd < 0)
        return why;
    if (::close(fd) != 0)
        why = QString::fromLocal8Bit(std::strerror(errno));
    return why;
}

} // namespace platform
