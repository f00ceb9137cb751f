#include "platform/Workers.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <system_error>
#include <thread>
#include <vector>

namespace platform {

namespace {
std::atomic<int> g_busyWorkers{0};
} // namespace

int busyWorkerThreads()
{
    return g_busyWorkers.load();
}

void runOnWorkers(qsizetype count, int maxThreads, const std::function<void(qsizetype)>& work)
{
    const qsizetype helpers = std::min<qsizetype>(std::max(maxThreads, 1), count) - 1;
    std::atomic<qsizetype> next{0};
    auto take = [&] {
        if (helpers > 0)
            ++g_busyWorkers;
        for (qsizetype i = next++; i < count; i = next++)
            work(i);
        if (helpers > 0)
            --g_busyWorkers;
    };
    std::vector<std::thread> pool;
    pool.reserve(static_cast<size_t>(std::max<qsizetype>(helpers, 0)));
    for (qsizetype k = 0; k < helpers; ++k) {
        try {
            pool.emplace_back(take);
        } catch (const std::system_error&) {
            break; // no thread to be had now: the threads there are take every item
        }
    }
    take();
    for (std::thread& t : pool)
        t.join();
}

void runInOrderOnWorkers(qsizetype count, int maxThreads,
                         const std::function<void(qsizetype)>& work)
{
    std::vector<std::exception_ptr> errors(static_cast<size_t>(std::max<qsizetype>(count, 0)));
    // The lowest item that threw so far. Items are taken in order, so when one is skipped for
    // coming after it, every item before that failure has been taken already: the failure thrown
    // is the one a loop would have stopped at.
    std::atomic<qsizetype> firstFailed{count};
    runOnWorkers(count, maxThreads, [&](qsizetype i) {
        if (i > firstFailed.load())
            return;
        try {
            work(i);
        } catch (...) {
            errors[static_cast<size_t>(i)] = std::current_exception();
            qsizetype seen = firstFailed.load();
            while (i < seen && !firstFailed.compare_exchange_weak(seen, i)) {
            }
        }
    });
    if (const qsizetype failed = firstFailed.load(); failed < count)
        std::rethrow_exception(errors[static_cast<size_t>(failed)]);
}

} // namespace platform
