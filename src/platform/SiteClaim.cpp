#include "platform/SiteClaim.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace platform {

namespace {

int g_claimFd = -1;
QString g_claimed;

int lockRetrying(int fd, int operation)
{
    int rc = 0;
    do
        rc = ::flock(fd, operation);
    while (rc != 0 && errno == EINTR);
    return rc;
}

} // namespace

FolderClaim claimSiteFolder(const QString& dataFolder)
{
    const QString folder = QDir::cleanPath(QFileInfo(dataFolder).absoluteFilePath());
    if (g_claimFd < 0 || g_claimed != folder) {
        const int fd =
            ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0)
            return FolderClaim::Failed;
        releaseSiteClaim();
        g_claimFd = fd;
        g_claimed = folder;
    }
    if (lockRetrying(g_claimFd, LOCK_EX | LOCK_NB) == 0)
        return FolderClaim::Alone;
    // Another program holds the folder. A shared claim is taken as soon as it is possible: while
    // that program holds it exclusively (its own start-up recovery), this one waits rather than
    // go on without a claim, which a third program would not see.
    if (lockRetrying(g_claimFd, LOCK_SH) != 0) {
        releaseSiteClaim();
        return FolderClaim::Failed;
    }
    return FolderClaim::Shared;
}

void shareSiteClaim()
{
    // Linux turns an exclusive flock into a shared one under the lock table's own lock: no other
    // process can take the folder in between.
    if (g_claimFd >= 0)
        lockRetrying(g_claimFd, LOCK_SH);
}

bool holdSiteAlone()
{
    if (g_claimFd < 0)
        return false;
    if (lockRetrying(g_claimFd, LOCK_EX | LOCK_NB) == 0)
        return true;
    // A refused conversion leaves this process without its shared claim: take it again (the
    // others hold theirs shared, so this waits only while one of them is in its start-up).
    lockRetrying(g_claimFd, LOCK_SH);
    return false;
}

QString claimedSiteFolder()
{
    return g_claimFd >= 0 ? g_claimed : QString();
}

void releaseSiteClaim()
{
    if (g_claimFd >= 0)
        ::close(g_claimFd);
    g_claimFd = -1;
    g_claimed.clear();
}

} // namespace platform
