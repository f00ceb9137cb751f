#pragma once

#include <QtGlobal>

#include <functional>

class QObject;

namespace platform {

// A wait that costs nothing while nothing happens: it runs a local event loop (so windows stay
// responsive) that sleeps in the system until an event comes: a timer at the deadline, a signal
// the caller wakes it on, or anything the loop handles (a click that sets a cancel flag). After
// each batch of events, before the loop sleeps again, done() is asked. Without an application
// object there is no event loop, and the wait sleeps until the deadline in slices of at most
// fallbackSliceMs, asking done() between them.
class EventWait {
public:
    explicit EventWait(std::function<bool()> done);
    ~EventWait();
    EventWait(const EventWait&) = delete;
    EventWait& operator=(const EventWait&) = delete;

    // The object to connect wake-up signals to; its life is the wait's.
    QObject* context() const;
    // Makes the loop look at done() now (for signal connections that carry no event of their own).
    void wake();

    // Waits until done() holds (true) or the clock (platform::clock) has passed deadline (false).
    // orEqual also ends the wait when the clock reads exactly deadline.
    bool until(qint64 deadline, bool orEqual = false);

    static constexpr int fallbackSliceMs = 10;

private:
    struct Impl;
    Impl* d;
};

// Waits until done() holds or ms milliseconds have passed on the clock, letting window events run;
// true when done() ended the wait.
bool waitFor(int ms, const std::function<bool()>& done);

} // namespace platform
