#pragma once

// Kills by position: in a child process, the file steps of the work that follows are counted and
// the process is killed with SIGKILL just before the step chosen, so that a test can cut a command
// short at every point where it touches the disk, by protocol position rather than by time. A step
// is each file system call the database engine makes to open, write, truncate or remove a file
// (through its table of system calls) and each step of the whole-file operations (FileOps).

#include "platform/FileOps.h"

#include <atomic>
#include <csignal>
#include <cstdio>

#include <sqlcipher/sqlite3.h>

#include <fcntl.h>
#include <sys/types.h>
#include <unistd.h>

namespace testsupport {

namespace killatstep {

inline std::atomic<int> g_steps{0};
inline int g_killAt = 0;

inline void step()
{
    if (++g_steps == g_killAt)
        std::raise(SIGKILL);
}

using OpenCall = int (*)(const char*, int, int);
using WriteCall = ssize_t (*)(int, const void*, size_t);
using PwriteCall = ssize_t (*)(int, const void*, size_t, off_t);
using UnlinkCall = int (*)(const char*);
using TruncateCall = int (*)(int, off_t);

inline OpenCall g_open = nullptr;
inline WriteCall g_write = nullptr;
inline PwriteCall g_pwrite = nullptr;
inline PwriteCall g_pwrite64 = nullptr;
inline UnlinkCall g_unlink = nullptr;
inline TruncateCall g_ftruncate = nullptr;

inline int countedOpen(const char* path, int flags, int mode)
{
    step();
    return g_open(path, flags, mode);
}
inline ssize_t countedWrite(int fd, const void* data, size_t size)
{
    step();
    return g_write(fd, data, size);
}
inline ssize_t countedPwrite(int fd, const void* data, size_t size, off_t at)
{
    step();
    return g_pwrite(fd, data, size, at);
}
inline ssize_t countedPwrite64(int fd, const void* data, size_t size, off_t at)
{
    step();
    return g_pwrite64(fd, data, size, at);
}
inline int countedUnlink(const char* path)
{
    step();
    return g_unlink(path);
}
inline int countedFtruncate(int fd, off_t size)
{
    step();
    return g_ftruncate(fd, size);
}

template <typename Call> void replace(sqlite3_vfs* vfs, const char* name, Call& real, Call counted)
{
    real = reinterpret_cast<Call>(vfs->xGetSystemCall(vfs, name));
    if (real)
        vfs->xSetSystemCall(vfs, name, reinterpret_cast<sqlite3_syscall_ptr>(counted));
}

class CountingFileOps final : public platform::FileOps {
public:
    platform::FileDigest copyFile(const QString& from, const QString& to,
                                  platform::CopyFlush flush) override
    {
        step();
        return FileOps::copyFile(from, to, flush);
    }
    void rename(const QString& from, const QString& to) override
    {
        step();
        FileOps::rename(from, to);
    }
    void renameNoReplace(const QString& from, const QString& to) override
    {
        step();
        FileOps::renameNoReplace(from, to);
    }
    void remove(const QString& path) override
    {
        step();
        FileOps::remove(path);
    }
    void renameUnflushed(const QString& from, const QString& to) override
    {
        step();
        FileOps::renameUnflushed(from, to);
    }
    void removeUnflushed(const QString& path) override
    {
        step();
        FileOps::removeUnflushed(path);
    }
    void flushFolder(const QString& folder) override
    {
        step();
        FileOps::flushFolder(folder);
    }
    void flush(const QString& path) override
    {
        step();
        FileOps::flush(path);
    }
    void writeFile(const QString& path, const QByteArray& bytes) override
    {
        step();
        FileOps::writeFile(path, bytes);
    }
};

} // namespace killatstep

// Counts the steps from its making on and kills the process just before step killAt (counted
// from 1; never when 0). Made once in a child, before the child opens its first database.
class KillAtStep {
public:
    explicit KillAtStep(int killAt)
    {
        using namespace killatstep;
        g_killAt = killAt;
        sqlite3_vfs* vfs = sqlite3_vfs_find(nullptr);
        replace<OpenCall>(vfs, "open", g_open, &countedOpen);
        replace<WriteCall>(vfs, "write", g_write, &countedWrite);
        replace<PwriteCall>(vfs, "pwrite", g_pwrite, &countedPwrite);
        replace<PwriteCall>(vfs, "pwrite64", g_pwrite64, &countedPwrite64);
        replace<UnlinkCall>(vfs, "unlink", g_unlink, &countedUnlink);
        replace<TruncateCall>(vfs, "ftruncate", g_ftruncate, &countedFtruncate);
        platform::setFileOps(&m_ops);
    }
    ~KillAtStep() { platform::setFileOps(nullptr); }
    KillAtStep(const KillAtStep&) = delete;
    KillAtStep& operator=(const KillAtStep&) = delete;

    // The steps made so far.
    static int steps() { return killatstep::g_steps; }

private:
    killatstep::CountingFileOps m_ops;
};

} // namespace testsupport
