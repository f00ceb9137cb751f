#pragma once

#include <QtGlobal>

#include <functional>

namespace platform {

// Runs work(i) for every i in [0, count) on up to maxThreads threads at once, the calling thread
// one of them, and returns when all are done. work must not throw: each item keeps its own
// outcome.
void runOnWorkers(qsizetype count, int maxThreads, const std::function<void(qsizetype)>& work);
// How many threads run items of runOnWorkers loops on more than one thread now: work that could
// take idle cores of its own leaves them to these.
int busyWorkerThreads();

// A loop over [0, count) that stops at the first item that throws, with its items run side by
// side as runOnWorkers runs them: once every item started is done, the exception of the first
// item in order that threw is thrown again, whichever thread met it and whenever. Every item
// before that one ran and succeeded; an item after it may have run or not (none is started once
// an earlier one failed), and the caller undoes what such items did as it would after the loop.
void runInOrderOnWorkers(qsizetype count, int maxThreads,
                         const std::function<void(qsizetype)>& work);

} // namespace platform
