#pragma once

// A test program built with CountedFlushes.cpp has fsync and fdatasync of its own, which stand in
// front of the C library's for the program and the database engine alike (the program exports
// them: ENABLE_EXPORTS), count each call, and then make the real one.

#include <QStringList>

namespace testsupport {

// The flushes this program made since it started.
int flushesCounted();

// From now on the name of each file flushed is kept, the earlier ones dropped, until
// stopNamingFlushes; flushedNames gives them in the order of the flushes.
void startNamingFlushes();
void stopNamingFlushes();
QStringList flushedNames();

} // namespace testsupport
