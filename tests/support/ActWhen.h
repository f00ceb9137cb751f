#pragma once

#include <QObject>
#include <QTimer>

#include <functional>

namespace testsupport {

// Runs action once, on the first turn of the event loop on which condition holds: a test sets off
// a cancel or a click at a point of the exchange (a page heard, the port open) rather than after a
// length of time, so that a slow or busy machine changes nothing. The check stops with context.
inline void actWhen(QObject* context, std::function<bool()> condition, std::function<void()> action)
{
    auto* timer = new QTimer(context);
    timer->setInterval(1);
    QObject::connect(timer, &QTimer::timeout, timer,
                     [timer, condition = std::move(condition), action = std::move(action)] {
                         if (!condition())
                             return;
                         timer->stop();
                         timer->deleteLater();
                         action();
                     });
    timer->start();
}

} // namespace testsupport
