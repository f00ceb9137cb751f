#pragma once

#include <QDateTime>

namespace platform {

// The one place time enters the program. Tests install a clock of their own to fix the date.
class Clock {
public:
    virtual ~Clock() = default;
    // Milliseconds from a fixed start; never goes backwards.
    virtual qint64 nowMs() const = 0;
    // The local date and time of the PC.
    virtual QDateTime currentDateTime() const = 0;
    // Waits ms milliseconds without spinning.
    virtual void sleepMs(int ms) = 0;
    // Real milliseconds until nowMs() reaches deadline: how long a timer is set for to wake a wait
    // at that reading. A clock that moves on by itself when looked at answers 0.
    virtual qint64 realMsUntil(qint64 deadline) const { return deadline - nowMs(); }
};

Clock& clock();
void setClock(Clock* c); // nullptr goes back to the system clock

// Waits the given time. Link code calls this where it must pause between bytes or pages.
void DelayMs(int ms);

} // namespace platform
