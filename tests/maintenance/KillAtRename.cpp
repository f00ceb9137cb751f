// A test-only library loaded into a child process with LD_PRELOAD. It wraps rename(2) and its
// relatives, and link(2) (a new name for a file), so that a test can kill the process (SIGKILL) at
// an exact rename (each link counts as one):
//   QUILLON_KILL_RENAME=before:N  the process dies just before its N-th rename (counted from 1)
//   QUILLON_KILL_RENAME=after:N   the process dies just after its N-th rename has been made
//   QUILLON_RENAME_LOG=<file>     every rename's target is appended to file, one line each
// Without these variables every rename goes through unchanged.

#include <atomic>

#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

namespace {

// Renames may come from several threads at once: each takes its own number.
std::atomic<int> g_count{0};

void logTarget(const char* to)
{
    const char* log = getenv("QUILLON_RENAME_LOG");
    if (!log || !*log)
        return;
    const int fd = open(log, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0)
        return;
    const size_t n = strlen(to);
    if (write(fd, to, n) == static_cast<ssize_t>(n))
        (void)!write(fd, "\n", 1);
    close(fd);
}

// True when the process is to die at the n-th rename before (when) or after it.
bool killHere(const char* when, int n)
{
    const char* wanted = getenv("QUILLON_KILL_RENAME");
    if (!wanted)
        return false;
    const char* colon = strchr(wanted, ':');
    if (!colon || static_cast<size_t>(colon - wanted) != strlen(when) ||
        strncmp(wanted, when, strlen(when)) != 0)
        return false;
    return atoi(colon + 1) == n;
}

template <typename Fn, typename... Args> int wrapped(const char* name, const char* to, Args... args)
{
    const int n = ++g_count;
    logTarget(to);
    if (killHere("before", n))
        kill(getpid(), SIGKILL);
    auto real = reinterpret_cast<Fn>(dlsym(RTLD_NEXT, name));
    const int result = real(args...);
    if (killHere("after", n))
        kill(getpid(), SIGKILL);
    return result;
}

} // namespace

extern "C" {

int rename(const char* from, const char* to)
{
    return wrapped<int (*)(const char*, const char*)>("rename", to, from, to);
}

int renameat(int fromDir, const char* from, int toDir, const char* to)
{
    return wrapped<int (*)(int, const char*, int, const char*)>("renameat", to, fromDir, from,
                                                                toDir, to);
}

int renameat2(int fromDir, const char* from, int toDir, const char* to, unsigned int flags)
{
    return wrapped<int (*)(int, const char*, int, const char*, unsigned int)>(
        "renameat2", to, fromDir, from, toDir, to, flags);
}

int link(const char* from, const char* to)
{
    return wrapped<int (*)(const char*, const char*)>("link", to, from, to);
}

int linkat(int fromDir, const char* from, int toDir, const char* to, int flags)
{
    return wrapped<int (*)(int, const char*, int, const char*, int)>("linkat", to, fromDir, from,
                                                                     toDir, to, flags);
}

} // extern "C"
