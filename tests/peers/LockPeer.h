#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <atomic>
#include <chrono>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

namespace peers {

class Pty;

// Faults a test can ask the lock to make. Each applies to the next frame or reply the lock sends
// (count times), except Silence, which lasts until cleared.
enum class LockFault {
    BadChecksum, // the next frame (page reply or block) goes out with a wrong sum
    DropByte,    // the next frame goes out one byte short
    ExtraByte,   // the next frame goes out with one byte too many
    LateReply,   // the next reply goes out lateReplyMs late
    RepeatBlock, // family 1: the next acknowledged block is sent a second time
    RefuseWrite, // the next frame written to the lock (page or block) is answered NAK
    NoAnswer,    // family 1: the next data block written is echoed but not answered
};

// How the lock meets the family-1 end-of-session command (the command block 4, 0, 0): Taken
// acknowledges it; Refused answers it NAK every time it comes; Unanswered lets its echo through and
// then falls silent. Families 2 and 3 never answer their end-of-session command, so there the
// choice changes nothing.
enum class EndOfSession { Taken, Refused, Unanswered };

// A simulated lock on a pseudo-terminal: family 1 speaks the block protocol at 9600 baud, families
// 2 and 3 the page protocol at 28800. Like the real line, every byte the program sends comes back
// as an echo ahead of the lock's answer. While idle the lock sends NAK every nakIntervalMs when
// the line is at its speed; at another speed it hears nothing usable and stays quiet. What the
// program writes is kept so a test can read it back. The lock runs on a thread of its own.
class LockPeer {
public:
    struct Options {
        QString model = QStringLiteral("VR5"); // VR1, VR2 (family 1), VR5 (2), the others (3)
        int firmware = 0x12;                   // BCD byte as the lock stores it
        int doorNo = 1;
        bool paced = false; // send at the line's speed (10 bits a byte) instead of at once
        int nakIntervalMs = 200;
        int lateReplyMs = 1500;
    };

    explicit LockPeer(Options options);
    explicit LockPeer(const QString& model);
    ~LockPeer();
    LockPeer(const LockPeer&) = delete;
    LockPeer& operator=(const LockPeer&) = delete;

    QString devicePath() const;
    int family() const { return m_family; }
    // The model code its feature page reports (0 for family 1 and for a model it does not know).
    int modelCode() const { return m_modelCode; }
    int lineBaud() const;
    int familyBaud() const { return m_family == 1 ? 9600 : 28800; }

    // Memory: family-1 blocks of 128 bytes (0..255; 1..103 hold the image, 12 the registers) and
    // family-2/3 pages of 263 bytes (0..1023). A new lock's memory is a recognisable pattern, every
    // block and page different from its neighbours, except its schedule: a lock holds no schedule
    // until one is sent to it (clearSchedule).
    QByteArray block(int n) const;
    void setBlock(int n, const QByteArray& data);
    QByteArray page(int n) const;
    void setPage(int n, const QByteArray& data);

    // Puts an event log into the lock's memory, oldest record first (6-byte records), and erases
    // the rest of the log memory. Family 1 keeps it in the two-area ring of its memory image
    // (positions 1537 to 6336 and 8193 to 13040) with the log pointer and area flag in block 12;
    // families 2 and 3 in log pages from 1024 on, 42 records a page behind a 3-byte head, with the
    // pointer to the newest record in page 1975. The lock's clock date becomes month/day/year
    // (BCD bytes).
    void setEventLog(const QList<QByteArray>& records, uint8_t month = 0x06, uint8_t day = 0x15,
                     uint8_t year = 0x24);
    // Empties the schedule as a lock that was never given one holds it: zero records, the first
    // of which ends the list (family 1: image positions 6353 to 7936; families 2 and 3: pages 832
    // to 851, each 250 zero bytes and 13 bytes FF).
    void clearSchedule();

    void inject(LockFault fault, int count = 1);
    void setSilent(bool silent);
    // Closes the line as a pulled cable does.
    void pullCable();
    // Pulls the cable once the program has sent this many bytes, once this many data frames (pages
    // or blocks, read or written) have gone over the line, or when the end-of-session command
    // comes in (before it is answered). 0 (false) leaves that trigger off.
    void pullCableAfterBytes(qint64 bytes);
    void pullCableAfterFrames(int frames);
    void pullCableAtEndOfSession(bool on = true);
    void answerEndOfSession(EndOfSession how);
    bool cablePulled() const { return m_cableOut; }
    // True while the lock has heard bytes it has not yet answered, or has an answer due that has
    // not all gone out (see testsupport::PeerPacedClock). Called from any thread.
    bool owesAnswer() const;
    // Starts listening (NAKs) only after this many milliseconds: a lock plugged in late.
    void plugInAfter(int ms);

    // What the lock was told.
    QList<QByteArray> commands() const; // family 1: command payloads; families 2/3: page commands
    int endOfSessionCount() const;
    int pageWriteCount() const;
    int pageReadCount() const;
    // Family 1: register-update commands taken (sub-code and fixed bytes right) and refused. A
    // written register tail (block 12, data bytes 93 to 128) is applied only by a taken one.
    int registerUpdateCount() const;
    int refusedUpdateCount() const;
    qint64 bytesSent() const { return m_bytesSent; }         // by the lock (echo included)
    qint64 bytesReceived() const { return m_bytesReceived; } // from the program

private:
    using Clock = std::chrono::steady_clock;
    enum class State { Idle, AwaitEot, SendBlocks, ReceiveBlocks, AwaitPageFrame };

    void run();
    void onByte(char b);
    void onBlockByte(char b);
    void onPageByte(char b);
    void onBlockCommand(const QByteArray& payload);
    void finishBlockCommand();
    void applyRegisterUpdate();
    void setImageByte(int position, uint8_t value); // family-1 image position, from 1; m_mutex held
    void sendBlock(int n);
    void onPageCommand(const QByteArray& cmd);
    void queue(const QByteArray& bytes, bool isReply = true);
    QByteArray applyFrameFaults(QByteArray frame);
    bool takeFault(LockFault f);
    void idleTick();
    bool lineAtSpeed() const;

    Options m_opt;
    int m_family = 2;
    int m_modelCode = 1;
    std::unique_ptr<Pty> m_pty;
    std::thread m_thread;
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_pullCable{false};
    std::atomic<bool> m_cableOut{false};
    std::atomic<bool> m_owing{false};
    int m_masterFd = -1; // the line's end the lock speaks on, kept for owesAnswer()
    std::atomic<qint64> m_pullAfterBytes{0};
    std::atomic<int> m_pullAfterFrames{0};
    std::atomic<int> m_frames{0};
    std::atomic<bool> m_pullAtEnd{false};
    std::atomic<EndOfSession> m_endAnswer{EndOfSession::Taken};
    std::atomic<bool> m_silent{false};
    std::atomic<qint64> m_bytesSent{0};
    std::atomic<qint64> m_bytesReceived{0};

    mutable std::mutex m_mutex; // guards everything below
    std::map<int, QByteArray> m_blocks;
    std::map<int, QByteArray> m_pages;
    std::map<LockFault, int> m_faults;
    QList<QByteArray> m_commands;
    int m_endCount = 0;
    int m_pageWrites = 0;
    int m_pageReads = 0;
    int m_registerUpdates = 0;
    int m_refusedUpdates = 0;
    QByteArray m_pendingTail;
    Clock::time_point m_plugInAt;

    // Protocol state (peer thread only).
    State m_state = State::Idle;
    QByteArray m_in;
    Clock::time_point m_lastByteAt;
    Clock::time_point m_lastNakAt;
    Clock::time_point m_lastResendAt;
    bool m_inSession = false;
    QByteArray m_command;
    int m_eots = 0;
    int m_first = 0;
    int m_last = 0;
    int m_current = 0;
    bool m_awaitingFirstNak = false;
    int m_endEotsSent = 0;
    int m_pendingWritePage = -1;

    struct Chunk {
        Clock::time_point notBefore;
        QByteArray bytes;
    };
    std::deque<Chunk> m_out;
    Clock::time_point m_lineFreeAt;
};

} // namespace peers
