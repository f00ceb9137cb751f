#pragma once

#include <QByteArray>
#include <QString>

#include <atomic>
#include <memory>
#include <mutex>
#include <thread>

namespace peers {

class Pty;

// A plain device on a pseudo-terminal for the port tests: a loopback plug (every byte comes back),
// a loopback plug that adds one byte to each burst, a loopback that loses every second byte (only
// some of the letters come back, whatever bursts they arrive in), a modem (answers "\r\nOK\r\n" to
// each command line that starts with AT) or nothing at all (a silent line). It runs on a thread of
// its own; a silent line has no thread and reads nothing.
class LinePeer {
public:
    enum class Kind { Loopback, LoopbackExtraByte, LoopbackPartial, Modem, Silent };

    explicit LinePeer(Kind kind);
    ~LinePeer();
    LinePeer(const LinePeer&) = delete;
    LinePeer& operator=(const LinePeer&) = delete;

    QString devicePath() const;
    Kind kind() const { return m_kind; }
    // Everything the program sent so far.
    QByteArray received() const;
    // True while the device has heard bytes it has not yet answered (see
    // testsupport::PeerPacedClock); never for a silent line. Called from any thread.
    bool owesAnswer() const;
    // Pulls the cable.
    void hangUp();

private:
    void run();

    Kind m_kind;
    std::unique_ptr<Pty> m_pty;
    int m_masterFd = -1;
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_owing{false};
    std::atomic<bool> m_hungUp{false};
    mutable std::mutex m_mutex;
    QByteArray m_received;
    std::thread m_thread;
};

} // namespace peers
