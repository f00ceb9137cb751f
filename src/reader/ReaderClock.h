#pragma once

#include <QtGlobal>

// The reader control's clock: its waits block the thread, as the hosts expect, but sleep instead
// of spinning. Tests give the control a clock of their own to see its waits.
namespace reader {

class Q_DECL_EXPORT ReaderClock {
public:
    virtual ~ReaderClock() = default;
    // Milliseconds on a monotonic clock.
    virtual qint64 nowMs() = 0;
    // Blocks the calling thread for at least ms milliseconds.
    virtual void sleepMs(qint64 ms) = 0;
};

// The steady clock of the system.
Q_DECL_EXPORT ReaderClock& systemReaderClock();

} // namespace reader
