#include "platform/EventWait.h"

#include "platform/Clock.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include <algorithm>
#include <limits>

namespace platform {

struct EventWait::Impl {
    std::function<bool()> done;
    QEventLoop loop;
    QTimer timer;
    qint64 deadline = 0;
    bool orEqual = false;
    bool checking = false; // done() may itself deliver a signal that asks again

    bool passed() const
    {
        const qint64 t = clock().nowMs();
        return t > deadline || (orEqual && t >= deadline);
    }
    void check()
    {
        if (checking || !loop.isRunning())
            return;
        checking = true;
        if (done() || passed())
            loop.quit();
        checking = false;
    }
};

EventWait::EventWait(std::function<bool()> done) : d(new Impl)
{
    d->done = std::move(done);
    d->timer.setSingleShot(true);
    d->timer.setTimerType(Qt::PreciseTimer);
    // The timer only wakes the loop: the wait itself looks at the clock and sets it again when
    // the clock has not yet reached the deadline.
    QObject::connect(&d->timer, &QTimer::timeout, &d->loop, &QEventLoop::quit);
}

EventWait::~EventWait()
{
    delete d;
}

QObject* EventWait::context() const
{
    return &d->loop;
}

void EventWait::wake()
{
    d->check();
}

bool EventWait::until(qint64 deadline, bool orEqual)
{
    d->deadline = deadline;
    d->orEqual = orEqual;
    if (!QCoreApplication::instance()) {
        while (!d->done()) {
            if (d->passed())
                return false;
            const qint64 left = std::max<qint64>(0, clock().realMsUntil(deadline));
            clock().sleepMs(static_cast<int>(std::min<qint64>(left + 1, fallbackSliceMs)));
        }
        return true;
    }
    // Looked at whenever the loop has handled what came and is about to sleep: a cancel click, a
    // byte that arrived, a window that finished loading all end the wait at once.
    const QMetaObject::Connection beforeSleep =
        QObject::connect(QAbstractEventDispatcher::instance(),
                         &QAbstractEventDispatcher::aboutToBlock, &d->loop, [this] { d->check(); });
    bool result = false;
    for (;;) {
        if (d->done()) {
            result = true;
            break;
        }
        if (d->passed())
            break;
        // One past the deadline: the wait ends when the clock has passed it.
        const qint64 left = clock().realMsUntil(deadline) + (orEqual ? 0 : 1);
        d->timer.start(
            static_cast<int>(std::clamp<qint64>(left, 0, std::numeric_limits<int>::max())));
        d->loop.exec(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
        d->timer.stop();
    }
    QObject::disconnect(beforeSleep);
    return result;
}

bool waitFor(int ms, const std::function<bool()>& done)
{
    EventWait wait(done);
    return wait.until(clock().nowMs() + ms, true);
}

} // namespace platform
