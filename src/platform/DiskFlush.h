#pragma once

namespace platform {

// Whether the program's writes reach the disk before it goes on: the files it writes are flushed
// (fsync) where a step says so, and the database engine syncs its journal and files at every
// commit. That is what keeps a site whole through a power cut, and the program always has it on.
// A test program turns it off before main() (tests/support/NoDiskFlushes.cpp): its processes may
// be killed, which loses nothing the kernel already holds, but its machine never loses power in
// the middle of a test. Tests of which flushes a command makes count them through the FileOps
// seam, which sees every call whether or not it reaches the disk.
bool flushesToDisk();
// Tests only, set before the first file is written (defined in TestSeams.cpp, which no shipped
// program links).
void setFlushesToDisk(bool on);

// fsync(2) of fd when flushes reach the disk; success (0) without a call when they do not.
int flushToDisk(int fd);

} // namespace platform
