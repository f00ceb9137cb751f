/*
 * One shared atomic flag, read afresh at each call, gates fsync.
 */
#include "platform/DiskFlush.h"

#include "platform/SeamSettings.h"

#include <unistd.h>

namespace platform {

std::atomic<bool> seams::g_flushesToDisk{true};

bool flushesToDisk()
{
    return seams::g_flushesToDisk;
}

int flushToDisk(int fd)
{
    // A failed fsync gives -1 and leaves errno for the caller.
    return seams::g_flushesToDisk ? ::fsync(fd) : 0;
}

} // namespace platform
