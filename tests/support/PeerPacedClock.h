#pragma once

#include "platform/Clock.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QThread>

#include <functional>
#include <mutex>

namespace testsupport {

// A clock for tests against the simulated peers, on which no time passes while a peer owes the
// program an answer (it has heard bytes it has not yet answered, or has an answer waiting to go
// out). A wait the program makes for an answer can then run out only once the peer has given
// everything it had to give, however slowly its thread was scheduled: what a test sees follows
// from the position in the exchange, not from the machine's speed. Waits on a line that stays
// silent run out in real time as before. Install it with platform::setClock and remove it
// (setClock(nullptr)) before the peers go.
//
// With standsStill, the reading does not move either while that holds (a cable pulled, say): from
// then on only an event can end a wait, never its time running out. Pauses (sleepMs) still pass.
class PeerPacedClock final : public platform::Clock {
public:
    explicit PeerPacedClock(std::function<bool()> peerOwes, std::function<bool()> standsStill = {})
        : m_peerOwes(std::move(peerOwes)), m_standsStill(std::move(standsStill))
    {
        m_real.start();
    }

    // While a peer owes an answer the reading stays where it was last; afterwards it moves on
    // with real time from there. A hold of a minute on end (a peer that hangs, a wait that only
    // its time could end) lets go, and heldTooLong() tells the test to fail.
    qint64 nowMs() const override
    {
        std::lock_guard lock(m_mutex);
        const qint64 real = m_real.elapsed();
        const bool held = m_peerOwes() || (m_standsStill && m_standsStill());
        if (!held)
            m_heldSince = -1;
        else if (m_heldSince < 0)
            m_heldSince = real;
        if (held && real - m_heldSince >= kLongestHoldMs)
            m_heldTooLong = true;
        if (held && !m_heldTooLong)
            m_behind = real - m_last;
        else
            m_last = real - m_behind;
        return m_last;
    }
    bool heldTooLong() const
    {
        std::lock_guard lock(m_mutex);
        return m_heldTooLong;
    }
    QDateTime currentDateTime() const override { return QDateTime::currentDateTime(); }
    // A pause lasts its length and then until the peers have answered what they heard in it.
    void sleepMs(int ms) override
    {
        if (ms > 0)
            QThread::msleep(static_cast<unsigned long>(ms));
        QElapsedTimer guard;
        guard.start();
        while (m_peerOwes()) {
            if (guard.elapsed() >= kLongestHoldMs) {
                std::lock_guard lock(m_mutex);
                m_heldTooLong = true;
                return;
            }
            QThread::msleep(1);
        }
    }

private:
    static constexpr qint64 kLongestHoldMs = 60000;

    std::function<bool()> m_peerOwes;
    std::function<bool()> m_standsStill;
    QElapsedTimer m_real;
    mutable std::mutex m_mutex;
    mutable qint64 m_last = 0;       // the last reading given
    mutable qint64 m_behind = 0;     // how far the reading is behind real time
    mutable qint64 m_heldSince = -1; // when the present hold began, -1 when none
    mutable bool m_heldTooLong = false;
};

} // namespace testsupport
