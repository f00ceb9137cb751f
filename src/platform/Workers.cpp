#include "platform/Workers.h"

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

namespace platform {

void runOnWorkers(qsizetype count, int maxThreads, const std::function<void(qsizetype)>& work)
{
    std::atomic<qsizetype> next{0};
    auto take = [&] {
        for (qsizetype i = next++; i < count; i = next++)
            work(i);
    };
    const qsizetype helpers = std::min<qsizetype>(std::max(maxThreads, 1), count) - 1;
    std::vector<std::thread> pool;
    for (qsizetype k = 0; k < helpers; ++k)
        pool.emplace_back(take);
    take();
    for (std::thread& t : pool)
        t.join();
}

} // namespace platform
