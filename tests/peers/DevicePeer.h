#pragma once

#include <QByteArray>
#include <QList>

#include <atomic>
#include <chrono>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

namespace peers {

class Pty;
class LockPeer;

// Faults a test can ask the device to make. Each applies to the next occasion (count times),
// except Silence, which lasts until cleared.
enum class DeviceFault {
    NakHeader,     // the next header block is answered NAK
    BadSum,        // the next page sent goes out with a wrong sum
    RepeatPage,    // after the next ACK of a page, that page is sent again once
    WrongPage,     // the next page sent carries a wrong page number
    ShortReply,    // the next page sent goes out one byte short
    LateAck,       // the next ACK of a written block goes out lateAckMs late
    BadFormatMark, // the next read hands back its image with 0x57 as the format mark
    FallSilent,    // after the next page sent, the device falls silent (as setSilent(true))
};

// The first-generation transfer device on a pseudo-terminal, at 9600 baud. Like the real line, it
// echoes every byte it hears ahead of its own answer, and while nothing happens it announces
// itself with NAK. It takes XMODEM-style 132-byte blocks: block 0 is a header (length, 0, 0, op,
// parameters), op 2 writes blocks first..last into a slot, op 1 reads pages first..last of a slot
// (ACK and the first page, then a page per ACK, the same page again per NAK), op 3 writes a clock
// register and op 4 signs off. A slot is a door (1 to 48) and a function (the function byte's low
// four bits); what was written is kept with the header's door and function byte. What a read hands
// back is what a test put there (a lock's program or log as the device collected it at the door).
// The device runs on a thread of its own.
class DevicePeer {
public:
    struct Options {
        bool paced = false; // send at the line's speed (10 bits a byte) instead of at once
        int nakIntervalMs = 200;
        int quietBeforeNakMs = 600; // line silence after which the device announces itself again
        int lateAckMs = 1500;
    };

    static constexpr int SlotSize = 8192;
    static constexpr int PageSize = 128;

    DevicePeer();
    explicit DevicePeer(Options options);
    ~DevicePeer();
    DevicePeer(const DevicePeer&) = delete;
    DevicePeer& operator=(const DevicePeer&) = delete;

    QString devicePath() const;
    int lineBaud() const;

    // What a send left in the device for one slot.
    struct WrittenSlot {
        int doorNo = 0;
        int functionByte = 0;
        int headerFirst = 0; // first and last block named by the last header of the slot
        int headerLast = 0;
        std::map<int, QByteArray> blocks; // block number -> 128 data bytes
    };
    // Every slot written to, by (door, function number).
    std::map<std::pair<int, int>, WrittenSlot> writtenSlots() const;
    // The block of a written slot; empty when never written.
    QByteArray writtenBlock(int door, int function, int block) const;
    // Intact header blocks heard (the 128 data bytes of each block 0), in order, refused ones too.
    QList<QByteArray> headers() const;
    // Clock registers written (op 3): register number -> the parameter bytes after it.
    std::map<int, QByteArray> clockRegisters() const;
    int signOffCount() const;
    int readCount() const;

    // What a read of a slot hands back (8192 bytes; shorter data is padded with zeros).
    void setReadImage(int door, int function, const QByteArray& image);
    QByteArray readImage(int door, int function) const;

    // A family-1 program image as the device carries it: blocks 1 to 64 of the lock's memory,
    // firmware byte 8183 from block 12, format mark 'v' at 8182.
    static QByteArray programImageOf(const LockPeer& lock);
    // A family-2/3 program image: six user pages (lead byte, 250 data bytes, five FF) from the
    // lock's pages 0 to 5 (family 2) or 0, 1, 400, 401, 600, 601 (family 3), six schedule pages
    // from the lock's schedule pages, the feature page at 7873; format mark 'v'.
    static QByteArray pageProgramImageOf(const LockPeer& lock, const QList<int>& userPages,
                                         const QList<int>& schedulePages, int featurePage);
    // A family-1 log image: the lock's log records cut to the device's 5-byte form (the third
    // time or date byte dropped), pointer at 8175/8176, date at 8190..8192, format mark 'v'.
    static QByteArray logImageOf(const LockPeer& lock);
    // A family-2/3 log image: the used part of the lock's newest log page (its first 255 bytes cut
    // after the first FF) from position 2, then 29 older pages of 256 bytes each from position 258,
    // walking the ring back from the page the pointer page names; the lock's clock date at
    // 7923..7925 and the clock bytes after it at 7926..7928; format mark 'v'.
    static QByteArray pageLogImageOf(const LockPeer& lock);

    // Programs a family-1 lock from a Send Program slot: blocks 1 to 12 and 50 to 62 as written,
    // the lock keeping its own firmware and door bytes.
    // False when the slot holds no program.
    bool programFamily1Lock(int door, LockPeer& lock) const;
    // Programs a family-2/3 lock from a Send Program slot: the six user units into the given
    // pages, the schedule units into the given schedule pages, the feature unit into featurePage.
    bool programPageLock(int door, LockPeer& lock, const QList<int>& userPages,
                         const QList<int>& schedulePages, int featurePage) const;

    void inject(DeviceFault fault, int count = 1);
    void setSilent(bool silent);
    // Closes the line as a pulled cable does.
    void pullCable();

    qint64 bytesSent() const { return m_bytesSent; } // echo included
    qint64 bytesReceived() const { return m_bytesReceived; }

private:
    using Clock = std::chrono::steady_clock;
    enum class Mode { Idle, WriteBlocks, ReadPages };

    void run();
    void onByte(char b);
    void onBlock(const QByteArray& block);
    void onHeader(const QByteArray& data);
    void onReadAnswer(char b);
    void sendPage(int page);
    void queue(const QByteArray& bytes, Clock::time_point notBefore = {});
    bool takeFault(DeviceFault f);

    Options m_opt;
    std::unique_ptr<Pty> m_pty;
    std::thread m_thread;
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_pullCable{false};
    std::atomic<bool> m_silent{false};
    std::atomic<qint64> m_bytesSent{0};
    std::atomic<qint64> m_bytesReceived{0};

    mutable std::mutex m_mutex; // guards the slots, images, records and faults
    std::map<std::pair<int, int>, WrittenSlot> m_written;
    std::map<std::pair<int, int>, QByteArray> m_readImages;
    QList<QByteArray> m_headers;
    std::map<int, QByteArray> m_clock;
    std::map<DeviceFault, int> m_faults;
    int m_signOffs = 0;
    int m_reads = 0;

    // Protocol state (peer thread only).
    Mode m_mode = Mode::Idle;
    QByteArray m_in;
    std::pair<int, int> m_slot{0, 0};
    int m_first = 0;
    int m_last = 0;
    int m_page = 0;
    bool m_repeatPending = false;
    QByteArray m_image;
    Clock::time_point m_lastByteAt;
    Clock::time_point m_lastNakAt;

    struct Chunk {
        Clock::time_point notBefore;
        QByteArray bytes;
    };
    std::deque<Chunk> m_out;
    Clock::time_point m_lineFreeAt;
};

} // namespace peers
