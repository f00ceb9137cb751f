#pragma once

#include <QtGlobal>

#include <functional>

namespace platform {

// Runs work(i) for every i in [0, count) on up to maxThreads threads at once, the calling thread
// one of them, and returns when all are done. work must not throw: each item keeps its own
// outcome.
void runOnWorkers(qsizetype count, int maxThreads, const std::function<void(qsizetype)>& work);

} // namespace platform
