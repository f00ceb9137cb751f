/*
 * Routes every request for time through one global pointer, which starts at the system clock and
 * can be changed with setClock.
 */
#include "platform/Clock.h"

#include <QElapsedTimer>
#include <QThread>

namespace platform {
namespace {

class SystemClock final : public Clock {
public:
    SystemClock() { m_timer.start(); }
    qint64 nowMs() const override { return m_timer.elapsed(); }
    QDateTime currentDateTime() const override { return QDateTime::currentDateTime(); }
    void sleepMs(int ms) override
    {
        // A negative wait would become a huge unsigned one.
        if (ms > 0)
            QThread::msleep(static_cast<unsigned long>(ms));
    }

private:
    QElapsedTimer m_timer;
};

SystemClock g_system;
Clock* g_clock = &g_system;

} // namespace

Clock& clock()
{
    return *g_clock;
}

// The clock stays the caller's and must outlive its use here.
void setClock(Clock* c)
{
    g_clock = c ? c : &g_system;
}

void DelayMs(int ms)
{
    g_clock->sleepMs(ms);
}

} // namespace platform
