#include "platform/DiskFlush.h"

#include <atomic>
#include <unistd.h>

namespace platform {

namespace {

std::atomic<bool> g_flushes{true};

} // namespace

bool flushesToDisk()
{
    return g_flushes;
}

void setFlushesToDisk(bool on)
{
    g_flushes = on;
}

int flushToDisk(int fd)
{
    return g_flushes ? ::fsync(fd) : 0;
}

} // namespace platform
