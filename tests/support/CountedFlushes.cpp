/*
 * Puts its own fsync and fdatasync in front of the C library's, counts each call and, while naming
 * is on, records which file it was for.
 */
#include "support/CountedFlushes.h"

#include <QFileInfo>

#include <atomic>
#include <dlfcn.h>
#include <mutex>
#include <unistd.h>

namespace {

std::atomic<int> g_flushes{0};
std::atomic<bool> g_naming{false};
std::mutex g_namesMutex;
QStringList g_names;

using SyncCall = int (*)(int);

int countAndCall(const char* name, int fd)
{
    ++g_flushes;
    if (g_naming) {
        // Zero-filled and read one byte short, as readlink adds no terminator.
        char target[4096] = {};
        const QByteArray link = "/proc/self/fd/" + QByteArray::number(fd);
        const ssize_t n = ::readlink(link.constData(), target, sizeof target - 1);
        const std::lock_guard lock(g_namesMutex);
        g_names.append(n > 0 ? QFileInfo(QString::fromLocal8Bit(target, n)).fileName()
                             : QStringLiteral("?"));
    }
    // RTLD_NEXT finds the next definition after this program's own; a plain lookup could come back
    // here and recurse.
    const auto real = reinterpret_cast<SyncCall>(dlsym(RTLD_NEXT, name));
    return real ? real(fd) : -1;
}

} // namespace

extern "C" int fsync(int fd)
{
    return countAndCall("fsync", fd);
}

extern "C" int fdatasync(int fd)
{
    return countAndCall("fdatasync", fd);
}

namespace testsupport {

int flushesCounted()
{
    return g_flushes;
}

void startNamingFlushes()
{
    {
        const std::lock_guard lock(g_namesMutex);
        g_names.clear();
    }
    // Switched on after the list is cleared, so that no new name is lost.
    g_naming = true;
}

void stopNamingFlushes()
{
    g_naming = false;
}

QStringList flushedNames()
{
    const std::lock_guard lock(g_namesMutex);
    return g_names;
}

} // namespace testsupport
