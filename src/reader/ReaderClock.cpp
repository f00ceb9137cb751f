/*
 * Times waits by the steady clock and a thread sleep, so setting the system time cannot stretch or
 * cut one.
 */
#include "reader/ReaderClock.h"

#include <chrono>
#include <thread>

namespace reader {
namespace {

class SystemClock : public ReaderClock {
public:
    qint64 nowMs() override
    {
        using namespace std::chrono;
        return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
    }
    void sleepMs(qint64 ms) override { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }
};

} // namespace

ReaderClock& systemReaderClock()
{
    // Built on the first call and shared by later ones.
    static SystemClock clock;
    return clock;
}

} // namespace reader
