// Linked into every test program but the one that holds the shipped flushes (see add_quillon_test)
// and into the fuzz targets: the files they write are not flushed to disk, nor does the database
// engine sync them. On a disk whose flushes are slow those syncs took most of the suite's time,
// and they keep nothing a test looks at: a process a test kills loses nothing the kernel already
// holds, and the machine never loses power in the middle of a test. Which flushes a command makes
// is still tested, through the FileOps seam. Set before main(), so that the program run again as
// a child of its own test writes the same way.

#include "platform/DiskFlush.h"

namespace {

const bool noDiskFlushes = [] {
    platform::setFlushesToDisk(false);
    return true;
}();

} // namespace
