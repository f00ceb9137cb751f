#pragma once

#include <QByteArray>
#include <QList>

#include <atomic>
#include <chrono>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <tuple>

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
    // Second generation only:
    GarbledSpeedAnswer, // the next speed answer carries ACK but not the ten "G"s
    SpeedNak,           // the next speed block is answered NAK at the new speed, then 9600 again
    StrayHello,         // the next ACK of a written block or header goes out as a hello (0x36)
    NoSignOffAck,       // the next sign-off is echoed but not acknowledged
};

// The first-generation transfer device on a pseudo-terminal, at 9600 baud. Like the real line, it
// echoes every byte it hears ahead of its own answer, and while nothing happens it announces
// itself with NAK. It takes XMODEM-style 132-byte blocks: block 0 is a header (length, 0, 0, op,
// parameters), op 2 writes blocks first..last into a slot, op 1 reads pages first..last of a slot
// (ACK and the first page, then a page per ACK, the same page again per NAK), op 3 writes a clock
// register and op 4 signs off. The device keeps one memory per door (1 to 48): a read hands back
// what the device collected at the door for the function a test names (a lock's program or log,
// setReadImage), with every page the PC has written into that door's memory since over it, whatever
// function byte the write or the read carries; the next collection replaces those pages. What was
// written is also kept as a record per header door and function (writtenSlots). A door the device
// has not been to (nothing collected there) reads as the device's memory holds it after a send: the
// pages written into it (the master code of a receive slot in page 1), erased memory (FF)
// everywhere else, and so no format mark, no slot header and no log date. The device runs on a
// thread of its own.
//
// The second generation (Options::generation 2) keeps 96 doors. A conversation starts at 9600
// baud with the device greeting by its hello byte (0x36) while the line is quiet; a header block in
// answer makes it say NAK (ready). A speed block (a read of page 0 by door 254) is taken at any
// point of a conversation: the device moves to the speed its baud code names and answers there with
// ACK and a block holding "GGGGGGGGGG" (reply positions 200 to 209, echo included). It hears and
// answers only while the line's speed (the program's side, Pty::baud) matches its own; bytes heard
// at another speed are lost, and what it has to say waits for the line to come to its speed. The
// header's sub-code names the memory area, 0 to 4, each of up to 255 pages (the most a header's
// page byte names); a header naming another area or a page outside 1 to 255 is refused. A family-3
// slot keeps its program in areas 0 (255 pages) and 1 (27 pages) and its slot header in page 1 of
// area 2 (log position, date, 'VVV'); families 1 and 2 use area 0 (64 pages). The memory tool
// reaches every page of every area. The sign-off is acknowledged; it ends the conversation, and
// so does a quiet line (conversationIdleMs): the device is back at 9600, greeting.
class DevicePeer {
public:
    struct Options {
        int generation = 1; // 1 or 2
        bool paced = false; // send at the line's speed (10 bits a byte) instead of at once
        int nakIntervalMs = 200;
        int quietBeforeNakMs = 600; // line silence after which the device announces itself again
        int lateAckMs = 1500;
        // Second generation:
        int helloIntervalMs = 200;     // the hello, while greeting on a quiet line
        int readyNakDelayMs = 30;      // after the header that answered a hello, before the NAK
        int conversationIdleMs = 8000; // silence that ends a conversation
        bool refuseSpeed = false;      // speed blocks go unanswered (silence)
        // The line gives the echo of a control byte the PC sends (ACK, NAK, anything outside a
        // block) back this late, as a USB serial adapter does; what the device says after it
        // follows it.
        int echoLatencyMs = 0;
    };

    static constexpr int SlotSize = 8192;
    static constexpr int PageSize = 128;
    static constexpr int Hello = 0x36;
    // The second generation's memory areas of a slot and the pages each holds.
    static constexpr int AreaCount = 5;
    static constexpr int PagesPerArea = 255;
    // The pages a family-3 slot uses of areas 0, 1 and 2.
    static constexpr int AreaPages[3] = {255, 27, 1};

    DevicePeer();
    explicit DevicePeer(Options options);
    ~DevicePeer();
    DevicePeer(const DevicePeer&) = delete;
    DevicePeer& operator=(const DevicePeer&) = delete;

    QString devicePath() const;
    int generation() const { return m_opt.generation; }
    int lineBaud() const;
    // The line's speed when the device last found nothing waiting to be read (0 before that).
    int quietLineBaud() const { return m_quietBaud; }
    // The speed the device itself is at (9600 at the start of every conversation).
    int deviceBaud() const { return m_deviceBaud; }
    // Second generation: speed blocks heard (their baud codes, in order), hellos sent.
    QList<int> speedCodes() const;
    int helloCount() const { return m_hellos; }
    // ACKs heard right behind a speed answer: switches the PC confirmed.
    int speedConfirmations() const { return static_cast<int>(confirmedLineBauds().size()); }
    // The line's speed (the program's side) when each of those ACKs came.
    QList<int> confirmedLineBauds() const;
    void setRefuseSpeed(bool refuse) { m_refuseSpeed = refuse; }
    // Second generation: reads of memory area `area` are heard but never answered (-1: none).
    void setSilentArea(int area) { m_silentArea = area; }
    // Called on the peer's thread before each page of a read goes out, with the number of pages
    // sent before it, so that a test can hold the read at a page until it has seen what the
    // program made of the pages before (nothing when empty).
    void setBeforePage(std::function<void(int pagesSent)> hook);
    // Called on the peer's thread before each answer that moves a transfer on: the ACK of a block
    // written, each page of a read, and the answer to the first header after a write or a read.
    // It is given how many blocks of that write, or pages of that read, the program has had
    // answered before it (all of them, at the header after), so that a test can hold the transfer
    // until it has seen the program show that count (nothing when empty).
    void setBeforeAnswer(std::function<void(int countBefore)> hook);

    // What a send left in the device for one slot.
    struct WrittenSlot {
        int doorNo = 0;
        int functionByte = 0;
        int headerFirst = 0; // first and last block named by the last header of the slot
        int headerLast = 0;
        std::map<int, QByteArray> blocks; // block number -> 128 data bytes (area 0)
        // Second generation: the blocks written into areas 1 and up (area -> block -> data) and
        // the first and last page named by each area's last write header.
        std::map<int, std::map<int, QByteArray>> areaBlocks;
        std::map<int, std::pair<int, int>> areaHeaders;
    };
    // Every slot written to, by (door, function number).
    std::map<std::pair<int, int>, WrittenSlot> writtenSlots() const;
    // The block of a written slot (of a memory area on the second generation); empty when never
    // written.
    QByteArray writtenBlock(int door, int function, int block, int area = 0) const;
    // Intact header blocks heard (the 128 data bytes of each block 0), in order, refused ones too.
    QList<QByteArray> headers() const;
    // Clock registers written (op 3): register number -> the parameter bytes after it.
    std::map<int, QByteArray> clockRegisters() const;
    int signOffCount() const;
    int readCount() const;

    // What the device collected at the door for a function once it has been to its lock: 8192
    // bytes, or on the second generation the area's pages (shorter data is padded with zeros to
    // what a family-3 slot uses of areas 1 and 2; nothing is cut short of an area's 255 pages). It
    // replaces the pages the PC wrote into that door's area.
    void setReadImage(int door, int function, const QByteArray& image, int area = 0);
    // The device has been to the lock at door: what it collected there, the lock's program for
    // function 1 and its log (as LockPeer::setEventLog put it) for function 3, in the form this
    // generation keeps for the lock's family, replaces what the PC wrote into the door's memory.
    void collectFrom(int door, const LockPeer& lock);
    // The collected image with the pages written since over it (empty when there is neither).
    QByteArray readImage(int door, int function, int area = 0) const;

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

    // Second generation, family 3. The program as the device collected it at the door: area 0
    // (255 pages) and area 1 (27 pages) holding the forty user groups (pages p, 400 + p and
    // 600 + p of the lock), the twenty schedule chunks (pages 832 on) and the feature page (1022),
    // and the slot header of area 2 with its 'VVV' mark.
    struct Family3Areas {
        QByteArray area0;
        QByteArray area1;
        QByteArray slotHeader;
    };
    static Family3Areas family3ProgramAreasOf(const LockPeer& lock);
    // The log: area 0 holds 117 chunks of 256 bytes, the first the log page with the newest
    // record (its position in the slot header, bytes 17 and 18), then the older pages, each chunk
    // a lead byte and 42 six-byte records; the slot header carries the lock's date.
    static Family3Areas family3LogAreasOf(const LockPeer& lock);
    // Puts a family-3 slot's areas where a read finds them.
    void setFamily3ReadAreas(int door, int function, const Family3Areas& areas);
    // Programs a family-3 lock from a second-generation Send Program slot (areas 0 and 1): the
    // user groups into pages p, 400 + p, 600 + p, the schedule into pages 832 on, the feature
    // page into 1022 (the lock keeping its identifying bytes). False when the slot holds no
    // program.
    bool programFamily3Lock(int door, LockPeer& lock) const;

    void inject(DeviceFault fault, int count = 1);
    void setSilent(bool silent);
    // Closes the line as a pulled cable does.
    void pullCable();
    // Closes the line once `pages` more pages of reads have gone out.
    void pullCableAfterPages(int pages);
    // Pages of reads sent so far (repeats included).
    int pagesSent() const { return m_pagesSent; }

    qint64 bytesSent() const { return m_bytesSent; } // echo included
    qint64 bytesReceived() const { return m_bytesReceived; }
    // The time what the device sent takes on the wire at the speed it went at (10 bits a byte).
    double wireSeconds() const { return double(m_wireMicros) / 1e6; }

private:
    using Clock = std::chrono::steady_clock;
    enum class Mode { Idle, WriteBlocks, ReadPages };

    void run();
    void onByte(char b);
    void onBlock(const QByteArray& block);
    void onHeader(const QByteArray& data);
    void onReadAnswer(char b);
    void onSpeedBlock(const QByteArray& block);
    void endConversation();
    bool lineAtOwnSpeed() const;
    bool heardAtOwnSpeed() const;
    bool isSpeedBlock(const QByteArray& block) const;
    void sendPage(int page);
    void beforeAnswer(int countBefore);
    void queue(const QByteArray& bytes, Clock::time_point notBefore = {});
    bool takeFault(DeviceFault f);
    // Puts the pages written into the door's memory area over image (m_mutex held).
    void overlayWrittenPages(QByteArray& image, int door, int area) const;
    // A memory area of a door that holds nothing collected: erased.
    QByteArray uncollectedArea() const;

    Options m_opt;
    std::unique_ptr<Pty> m_pty;
    std::thread m_thread;
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_pullCable{false};
    std::atomic<int> m_pagesSent{0};
    std::atomic<int> m_pullAtPages{0}; // pages sent at which the line closes; 0 never
    std::atomic<bool> m_silent{false};
    std::atomic<bool> m_refuseSpeed{false};
    std::atomic<int> m_silentArea{-1};
    std::atomic<int> m_deviceBaud{9600};
    std::atomic<int> m_hellos{0};
    std::atomic<qint64> m_bytesSent{0};
    std::atomic<qint64> m_bytesReceived{0};
    std::atomic<qint64> m_wireMicros{0};

    mutable std::mutex m_mutex; // guards the slots, images, records and faults
    std::map<std::pair<int, int>, WrittenSlot> m_written;
    std::map<std::tuple<int, int, int>, QByteArray> m_readImages; // (door, function, area)
    // Pages the PC wrote since the device last collected at the door: (door, area) -> page -> data.
    std::map<std::pair<int, int>, std::map<int, QByteArray>> m_memory;
    QList<int> m_speedCodes;
    QList<int> m_confirmedBauds;
    QList<QByteArray> m_headers;
    std::map<int, QByteArray> m_clock;
    std::map<DeviceFault, int> m_faults;
    int m_signOffs = 0;
    int m_reads = 0;
    std::function<void(int)> m_beforePage;
    std::function<void(int)> m_beforeAnswer;

    // Protocol state (peer thread only).
    Mode m_mode = Mode::Idle;
    bool m_greeting = true; // second generation: no conversation yet, hello on a quiet line
    int m_area = 0;
    bool m_readyNakDue = false;         // the ready NAK goes out once the echo before it has
    bool m_endAfterSend = false;        // the conversation ends once what is queued has gone out
    bool m_startSpeedAfterSend = false; // back to 9600 once what is queued has gone out
    bool m_speedAnswered = false;       // the last thing said was a speed answer
    Clock::time_point m_readyNakAt;
    QByteArray m_in;
    std::pair<int, int> m_slot{0, 0};
    int m_first = 0;
    int m_last = 0;
    int m_page = 0;
    int m_countDone = -1; // blocks or pages of the write or read just finished; -1 none
    bool m_repeatPending = false;
    QByteArray m_image;
    Clock::time_point m_lastByteAt;
    // The line's speed when it was last seen quiet (nothing waiting to be read): every byte read
    // since was written at that speed unless the line has changed speed since.
    std::atomic<int> m_quietBaud{0};
    Clock::time_point m_lastNakAt;
    Clock::time_point m_lastActivityAt; // last byte heard or sent at the device's own speed

    struct Chunk {
        Clock::time_point notBefore;
        QByteArray bytes;
    };
    std::deque<Chunk> m_out;
    Clock::time_point m_lineFreeAt;
};

} // namespace peers
