#pragma once

#include <QByteArray>
#include <QString>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <set>
#include <thread>

namespace peers {

class Pty;

// A card as the desk reader reports it: 48 data bits (a 26-bit card in the lowest 26), its bit
// count and the reader's battery byte (0x13 good, 0x55 low).
struct ReaderCard {
    uint64_t data = 0;
    uint8_t bitCount = 26;
    uint8_t battery = 0x13;

    // A 26-bit card: even parity over the first 12 bits, facility (8 bits), card number (16
    // bits), odd parity over the last 12.
    static ReaderCard wiegand26(int facility, int number, uint8_t battery = 0x13);
};

// Faults for the next card presented.
enum class ReaderFault {
    BadCheck,  // the frame's check byte is one off
    Noise,     // the bytes 3A 5F go out just before the frame
    Partial,   // only the first nine bytes of the frame go out
    TwoFrames, // the frame goes out twice in one burst
    CloseLine, // five bytes of the frame go out, then the line closes (a pulled cable)
};

// A simulated desk card reader on a pseudo-terminal at 9600 baud, 8N1. Each card presented goes
// out as one 10-byte frame: A5, the six data bytes (most significant first), the bit count, the
// battery byte and the low byte of the sum of those eight bytes. A held card repeats its frame
// every so many milliseconds until released. The reader never expects anything from the program;
// what it receives is only counted. It runs on a thread of its own.
class ReaderPeer {
public:
    using Clock = std::chrono::steady_clock;

    struct Options {
        bool paced = true; // send at the line's speed (10 bits a byte) instead of all at once
    };

    ReaderPeer();
    explicit ReaderPeer(Options options);
    ~ReaderPeer();
    ReaderPeer(const ReaderPeer&) = delete;
    ReaderPeer& operator=(const ReaderPeer&) = delete;

    static QByteArray frame(const ReaderCard& card);

    QString devicePath() const;
    // The speed the program set on the line.
    int lineBaud() const;
    bool lineOpen() const { return !m_closed; }

    // Presents the card once (faults applied).
    void present(const ReaderCard& card);
    // Presents the card now and again every everyMs until released.
    void hold(const ReaderCard& card, int everyMs);
    void release();
    // Sends the bytes as one burst.
    void send(const QByteArray& bytes);
    void inject(ReaderFault fault);
    // A silent reader sends nothing (held cards included) until it speaks again.
    void setSilent(bool silent);
    void closeLine();

    int burstsSent() const { return m_bursts; }
    qint64 bytesSent() const { return m_bytesSent; }
    qint64 bytesReceived() const { return m_bytesReceived; }
    // When the last byte of the latest burst was written to the line.
    Clock::time_point lastByteAt() const;

private:
    struct Burst {
        QByteArray bytes;
        bool closeAfter = false;
    };

    void run();
    void queueCard(const ReaderCard& card); // m_mutex held
    bool takeFault(ReaderFault f);          // m_mutex held

    Options m_opt;
    std::unique_ptr<Pty> m_pty;
    std::thread m_thread;
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_closed{false};
    std::atomic<bool> m_silent{false};
    std::atomic<int> m_bursts{0};
    std::atomic<qint64> m_bytesSent{0};
    std::atomic<qint64> m_bytesReceived{0};

    mutable std::mutex m_mutex; // guards everything below
    std::deque<Burst> m_out;
    std::multiset<ReaderFault> m_faults;
    bool m_holding = false;
    ReaderCard m_held;
    int m_holdEveryMs = 0;
    Clock::time_point m_nextHoldAt;
    Clock::time_point m_lastByteAt;
    bool m_closeRequested = false;
};

} // namespace peers
