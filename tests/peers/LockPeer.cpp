#include "LockPeer.h"

#include "Pty.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace peers {
namespace {

constexpr char SOH = 0x01;
constexpr char EOT = 0x04;
constexpr char ACK = 0x06;
constexpr char NAK = 0x15;
constexpr char LeadByte = 0x02;
constexpr int FeaturePage = 1022;
constexpr int ClockPage = 1021;
using namespace std::chrono_literals;

unsigned sum(const QByteArray& b, int from, int count)
{
    unsigned s = 0;
    for (int i = from; i < from + count && i < b.size(); ++i)
        s += static_cast<uint8_t>(b[i]);
    return s;
}

constexpr int RegisterBlock = 12;
constexpr int RegisterTailAt = 92; // data bytes 93 to 128 of block 12
constexpr int FirmwareAt = 93;     // data byte 94
// Where a lock keeps its schedule: family 1 in its memory image (the schedule image from position
// 6353 through block 62), families 2 and 3 in twenty pages of 250 schedule bytes from page 832.
constexpr int Family1ScheduleFrom = 6353;
constexpr int Family1ScheduleTo = 62 * 128;
constexpr int FirstSchedulePage = 832;
constexpr int SchedulePages = 20;

// The lock's firmware byte as the program reads it: its hex digits as a decimal number, up to the
// first digit A to F.
int firmwareNumber(uint8_t b)
{
    int n = 0;
    for (QChar c : QString::number(b, 16)) {
        if (!c.isDigit())
            break;
        n = n * 10 + c.digitValue();
    }
    return n;
}

const char* const kModels[] = {"VR5", "VQ1", "VK2", "VS2", "VK5", "VQ2", "VM2",
                               "VN2", "VR6", "VK6", "VR7", "VK7", "VR3", "VK4"};

} // namespace

LockPeer::LockPeer(const QString& model) : LockPeer(Options{model}) {}

LockPeer::LockPeer(Options options) : m_opt(std::move(options))
{
    const QString model = m_opt.model.toUpper();
    if (model == QLatin1String("VR1") || model == QLatin1String("VR2")) {
        m_family = 1;
        m_modelCode = 0;
    } else {
        m_family = 3;
        m_modelCode = 0;
        for (int i = 0; i < 14; ++i)
            if (model == QLatin1String(kModels[i]))
                m_modelCode = i + 1;
        if (m_modelCode == 1)
            m_family = 2;
    }
    // A recognisable image: every block and page differs from its neighbours.
    for (int n = 0; n < 256; ++n) {
        QByteArray b(128, '\0');
        for (int i = 0; i < 128; ++i)
            b[i] = static_cast<char>((n * 7 + i * 3 + 1) & 0xFF);
        m_blocks[n] = b;
    }
    m_blocks[12][93] = static_cast<char>(m_opt.firmware);
    m_blocks[12][108] = static_cast<char>(m_opt.doorNo);
    for (int p = 0; p < 1024; ++p) {
        QByteArray d(263, '\0');
        for (int i = 0; i < 263; ++i)
            d[i] = static_cast<char>((p * 5 + i * 11 + 3) & 0xFF);
        m_pages[p] = d;
    }
    clearSchedule();
    // The feature page as read: reply byte k + 1 is page byte k.
    m_pages[FeaturePage][3] = static_cast<char>(m_opt.doorNo);
    m_pages[FeaturePage][10] = static_cast<char>(m_opt.firmware);
    m_pages[FeaturePage][11] = static_cast<char>(((m_modelCode / 10) << 4) | (m_modelCode % 10));
    // A lock leaves the factory out of passage mode (options byte, bit 1).
    m_pages[FeaturePage][15] = static_cast<char>(m_pages[FeaturePage][15] & ~0x02);

    m_pty = std::make_unique<Pty>();
    m_masterFd = m_pty->master();
    ::fcntl(m_pty->master(), F_SETFL, ::fcntl(m_pty->master(), F_GETFL) | O_NONBLOCK);
    const auto now = Clock::now();
    m_plugInAt = now;
    m_lastByteAt = m_lastNakAt = m_lastResendAt = m_lineFreeAt = now;
    m_thread = std::thread([this] { run(); });
}

LockPeer::~LockPeer()
{
    m_stop = true;
    if (m_thread.joinable())
        m_thread.join();
}

QString LockPeer::devicePath() const
{
    return QString::fromStdString(m_pty->slavePath());
}

int LockPeer::lineBaud() const
{
    return m_pty->baud();
}

QByteArray LockPeer::block(int n) const
{
    std::lock_guard lock(m_mutex);
    const auto it = m_blocks.find(n);
    return it == m_blocks.end() ? QByteArray() : it->second;
}

void LockPeer::setBlock(int n, const QByteArray& data)
{
    std::lock_guard lock(m_mutex);
    m_blocks[n] = data.leftJustified(128, '\0', true);
}

QByteArray LockPeer::page(int n) const
{
    std::lock_guard lock(m_mutex);
    const auto it = m_pages.find(n);
    return it == m_pages.end() ? QByteArray() : it->second;
}

void LockPeer::setPage(int n, const QByteArray& data)
{
    std::lock_guard lock(m_mutex);
    m_pages[n] = data.leftJustified(263, static_cast<char>(0xFF), true);
}

void LockPeer::clearSchedule()
{
    std::lock_guard lock(m_mutex);
    if (m_family == 1) {
        // Image positions 6353 to 7936 (from 1): the schedule image and the rest of block 62.
        for (int pos = Family1ScheduleFrom; pos <= Family1ScheduleTo; ++pos)
            setImageByte(pos, 0);
        return;
    }
    QByteArray empty(250, '\0');
    empty.append(QByteArray(13, static_cast<char>(0xFF)));
    for (int p = FirstSchedulePage; p < FirstSchedulePage + SchedulePages; ++p)
        m_pages[p] = empty;
}

void LockPeer::setImageByte(int position, uint8_t value)
{
    m_blocks[(position - 1) / 128 + 1][(position - 1) % 128] = static_cast<char>(value);
}

void LockPeer::setEventLog(const QList<QByteArray>& records, uint8_t month, uint8_t day,
                           uint8_t year)
{
    std::lock_guard lock(m_mutex);
    if (m_family == 1) {
        constexpr int FirstArea = 1537, FirstAreaEnd = 6336, SecondArea = 8193,
                      SecondAreaEnd = 13040;
        constexpr int Slots = 1608, FirstAreaSlots = 800;
        for (int pos = FirstArea; pos <= FirstAreaEnd; ++pos)
            setImageByte(pos, 0);
        for (int pos = SecondArea; pos <= SecondAreaEnd; ++pos)
            setImageByte(pos, 0);
        const auto slotStart = [](int slot) {
            return slot < FirstAreaSlots ? FirstArea + 6 * slot
                                         : SecondArea + 6 * (slot - FirstAreaSlots);
        };
        int last = -1;
        for (int k = 0; k < records.size(); ++k) {
            last = k % Slots;
            for (int i = 0; i < 6; ++i)
                setImageByte(slotStart(last) + i, static_cast<uint8_t>(records[k].at(i)));
        }
        // The pointer names the newest record: in the first area its last byte (bit 14 marks the
        // area), in the second the byte before it, counted from the register block; bit 5 of
        // position 1514 says which area.
        int pointer = 0;
        uint8_t flag = static_cast<uint8_t>(m_blocks[12][(1514 - 1) % 128]);
        if (last >= 0 && last < FirstAreaSlots) {
            pointer = slotStart(last) + 5 + 0x4000;
            flag &= ~0x20;
        } else if (last >= FirstAreaSlots) {
            pointer = slotStart(last) - 1 - 8192 + 1504;
            flag |= 0x20;
        }
        setImageByte(1509, static_cast<uint8_t>(pointer >> 8));
        setImageByte(1510, static_cast<uint8_t>(pointer & 0xFF));
        setImageByte(1514, flag);
        setImageByte(1521, day);
        setImageByte(1522, month);
        setImageByte(1523, year);
        return;
    }
    constexpr int FirstLogPage = 1024, LastLogPage = 1973, PointerPage = 1975, PerPage = 42;
    for (int p = FirstLogPage; p <= LastLogPage; ++p)
        m_pages[p] = QByteArray(263, static_cast<char>(0xFF));
    const int count =
        std::min<int>(static_cast<int>(records.size()), PerPage * (LastLogPage - FirstLogPage + 1));
    for (int k = 0; k < count; ++k) {
        QByteArray& page = m_pages[FirstLogPage + k / PerPage];
        if (k % PerPage == 0)
            page.replace(0, 3, QByteArray("\x00\x00\x01", 3));
        page.replace(3 + 6 * (k % PerPage), 6, records[k].left(6));
    }
    // Pointer entries are 5 bytes (marker FF, page, offset) at reply positions 6, 11, ...: the
    // first is page byte 5. The offset is the newest record's position in its page, from 1.
    QByteArray pointerPage(263, '\0');
    if (count > 0) {
        const int newestPage = FirstLogPage + (count - 1) / PerPage;
        const int offset = 3 + 6 * ((count - 1) % PerPage) + 1;
        pointerPage[4] = static_cast<char>(0xFF);
        pointerPage[5] = static_cast<char>(newestPage >> 8);
        pointerPage[6] = static_cast<char>(newestPage & 0xFF);
        pointerPage[7] = static_cast<char>(offset >> 8);
        pointerPage[8] = static_cast<char>(offset & 0xFF);
    }
    m_pages[PointerPage] = pointerPage;
    QByteArray& clock = m_pages[ClockPage];
    clock[0] = static_cast<char>(month);
    clock[1] = static_cast<char>(day);
    clock[2] = static_cast<char>(year);
}

void LockPeer::inject(LockFault fault, int count)
{
    std::lock_guard lock(m_mutex);
    m_faults[fault] += count;
}

void LockPeer::setSilent(bool silent)
{
    m_silent = silent;
}

void LockPeer::pullCable()
{
    m_pullCable = true;
}

void LockPeer::pullCableAfterBytes(qint64 bytes)
{
    m_pullAfterBytes = bytes;
}

void LockPeer::pullCableAfterFrames(int frames)
{
    m_pullAfterFrames = frames;
}

void LockPeer::pullCableAtEndOfSession(bool on)
{
    m_pullAtEnd = on;
}

void LockPeer::answerEndOfSession(EndOfSession how)
{
    m_endAnswer = how;
}

void LockPeer::plugInAfter(int ms)
{
    std::lock_guard lock(m_mutex);
    m_plugInAt = Clock::now() + std::chrono::milliseconds(ms);
}

QList<QByteArray> LockPeer::commands() const
{
    std::lock_guard lock(m_mutex);
    return m_commands;
}

int LockPeer::endOfSessionCount() const
{
    std::lock_guard lock(m_mutex);
    return m_endCount;
}

int LockPeer::pageWriteCount() const
{
    std::lock_guard lock(m_mutex);
    return m_pageWrites;
}

int LockPeer::registerUpdateCount() const
{
    std::lock_guard lock(m_mutex);
    return m_registerUpdates;
}

int LockPeer::refusedUpdateCount() const
{
    std::lock_guard lock(m_mutex);
    return m_refusedUpdates;
}

int LockPeer::pageReadCount() const
{
    std::lock_guard lock(m_mutex);
    return m_pageReads;
}

bool LockPeer::takeFault(LockFault f)
{
    std::lock_guard lock(m_mutex);
    auto it = m_faults.find(f);
    if (it == m_faults.end() || it->second <= 0)
        return false;
    --it->second;
    return true;
}

bool LockPeer::owesAnswer() const
{
    if (m_cableOut)
        return false;
    // The line's queue first: bytes leave it only after m_owing has been set for them.
    int waiting = 0;
    if (::ioctl(m_masterFd, FIONREAD, &waiting) == 0 && waiting > 0)
        return true;
    return m_owing;
}

bool LockPeer::lineAtSpeed() const
{
    return m_pty->baud() == familyBaud();
}

void LockPeer::queue(const QByteArray& bytes, bool isReply)
{
    if (isReply && takeFault(LockFault::LateReply)) {
        m_out.push_back({Clock::now() + std::chrono::milliseconds(m_opt.lateReplyMs), bytes});
        return;
    }
    // The line is one stream: what follows goes out behind what is already waiting.
    if (!m_out.empty())
        m_out.back().bytes.append(bytes);
    else
        m_out.push_back({Clock::now(), bytes});
}

QByteArray LockPeer::applyFrameFaults(QByteArray frame)
{
    if (takeFault(LockFault::BadChecksum))
        frame[frame.size() - 1] = static_cast<char>(frame[frame.size() - 1] ^ 0x5A);
    if (takeFault(LockFault::DropByte))
        frame.remove(frame.size() / 2, 1);
    if (takeFault(LockFault::ExtraByte))
        frame.insert(frame.size() / 2, '\x55');
    return frame;
}

// ---- the line ----------------------------------------------------------------------------------

void LockPeer::run()
{
    const int fd = m_pty->master();
    while (!m_stop) {
        if ((m_pullAfterBytes > 0 && m_bytesReceived >= m_pullAfterBytes) ||
            (m_pullAfterFrames > 0 && m_frames >= m_pullAfterFrames))
            m_pullCable = true;
        if (m_pullCable) {
            // Out before the line goes: whoever sees the hang-up finds cablePulled() true.
            m_owing = false;
            m_cableOut = true;
            m_pty->hangUp();
            return;
        }
        const auto now = Clock::now();
        // Send what is due, at the line's pace when paced.
        while (!m_out.empty() && m_out.front().notBefore <= now) {
            // A line that has been idle starts afresh; a busy one keeps its own time, so that a
            // late wake-up is made up by the next chunk and the average rate stays the line's.
            if (m_opt.paced && m_lineFreeAt < now - 5ms)
                m_lineFreeAt = now;
            if (m_opt.paced && m_lineFreeAt > now)
                break;
            Chunk& c = m_out.front();
            const int n = m_opt.paced ? std::min<int>(8, static_cast<int>(c.bytes.size()))
                                      : static_cast<int>(c.bytes.size());
            const ssize_t w = ::write(fd, c.bytes.constData(), static_cast<size_t>(n));
            if (w <= 0)
                break;
            m_bytesSent += w;
            if (m_opt.paced) {
                const int baud = familyBaud();
                m_lineFreeAt += std::chrono::microseconds(w * 10 * 1000000LL / baud);
            }
            c.bytes.remove(0, w);
            if (c.bytes.isEmpty())
                m_out.pop_front();
        }
        // Owed: an answer due that has not all gone out (a late reply is not due before its time).
        m_owing = !m_out.empty() && m_out.front().notBefore <= now;

        pollfd p{fd, POLLIN, 0};
        timespec ts{0, 2'000'000};
        if (!m_out.empty())
            ts.tv_nsec = 200'000;
        const int r = ::ppoll(&p, 1, &ts, nullptr);
        if (r > 0 && (p.revents & POLLIN)) {
            // Set before the bytes leave the line's queue, so that owesAnswer() never misses them.
            m_owing = true;
            char buf[512];
            const ssize_t got = ::read(fd, buf, sizeof buf);
            if (got > 0) {
                for (ssize_t i = 0; i < got && !m_pullCable; ++i) {
                    ++m_bytesReceived;
                    if (m_pullAfterBytes > 0 && m_bytesReceived >= m_pullAfterBytes)
                        m_pullCable = true;
                    onByte(buf[i]);
                }
            }
        }
        idleTick();
    }
}

void LockPeer::onByte(char b)
{
    if (m_silent)
        return;
    m_lastByteAt = Clock::now();
    // The line echoes every byte, whatever the lock makes of it.
    queue(QByteArray(1, b), false);
    {
        std::lock_guard lock(m_mutex);
        if (Clock::now() < m_plugInAt)
            return;
    }
    if (!lineAtSpeed())
        return; // at the wrong speed the lock hears only noise
    if (m_family == 1)
        onBlockByte(b);
    else
        onPageByte(b);
}

void LockPeer::idleTick()
{
    if (m_silent || m_pullCable)
        return;
    const auto now = Clock::now();
    {
        std::lock_guard lock(m_mutex);
        if (now < m_plugInAt)
            return;
    }
    const auto interval = std::chrono::milliseconds(m_opt.nakIntervalMs);
    const bool quiet =
        now - m_lastByteAt >= interval && now - m_lastNakAt >= interval && m_out.empty();
    if (m_family == 1) {
        // A partial frame or a stalled exchange is given up after a second of silence.
        if (m_state != State::Idle && now - m_lastByteAt > 1500ms && m_out.empty()) {
            m_state = State::Idle;
            m_in.clear();
        }
        const bool waiting = m_state == State::Idle || (m_state == State::ReceiveBlocks);
        if (waiting && quiet && lineAtSpeed()) {
            m_in.clear();
            queue(QByteArray(1, NAK), false);
            m_lastNakAt = now;
        }
        return;
    }
    if (m_state == State::AwaitPageFrame && now - m_lastByteAt > 1000ms) {
        m_state = State::Idle;
        m_in.clear();
    }
    if (m_state == State::Idle && !m_in.isEmpty() && now - m_lastByteAt > 1000ms)
        m_in.clear();
    if (m_inSession && now - m_lastByteAt > 3000ms)
        m_inSession = false;
    // Older family-2 firmware asks for every command with NAK; the others only until a session
    // has begun.
    const bool asks = !m_inSession || (m_family == 2 && m_opt.firmware < 0x10);
    if (asks && m_state == State::Idle && m_in.isEmpty() && quiet && lineAtSpeed()) {
        queue(QByteArray(1, NAK), false);
        m_lastNakAt = now;
    }
}

// ---- family 1: the block protocol --------------------------------------------------------------

void LockPeer::sendBlock(int n)
{
    QByteArray data = block(n);
    QByteArray f;
    f.append(SOH);
    f.append(static_cast<char>(n & 0xFF));
    f.append(static_cast<char>((n & 0xFF) ^ 0xFF));
    f.append(data);
    f.append(static_cast<char>(sum(data, 0, 128) & 0xFF));
    ++m_frames;
    queue(applyFrameFaults(f));
    m_lastResendAt = Clock::now();
}

void LockPeer::onBlockByte(char b)
{
    switch (m_state) {
    case State::SendBlocks: {
        if (m_awaitingFirstNak) {
            if (b == NAK) {
                m_awaitingFirstNak = false;
                m_current = m_first;
                sendBlock(m_current);
            }
            return;
        }
        if (m_current > m_last) { // the closing EOTs
            if (b == ACK) {
                if (m_endEotsSent >= 2) {
                    m_state = State::Idle;
                    return;
                }
                ++m_endEotsSent;
                queue(QByteArray(1, EOT));
            } else if (b == NAK) {
                queue(QByteArray(1, EOT));
            }
            return;
        }
        if (b == ACK) {
            if (takeFault(LockFault::RepeatBlock)) {
                sendBlock(m_current); // as if the ACK had been lost
                return;
            }
            ++m_current;
            if (m_current > m_last) {
                m_endEotsSent = 1;
                queue(QByteArray(1, EOT));
            } else {
                sendBlock(m_current);
            }
        } else if (b == NAK) {
            // The program's second NAK for the same frame is not a new request.
            if (Clock::now() - m_lastResendAt < 100ms)
                return;
            sendBlock(m_current);
        }
        return;
    }
    case State::Idle:
    case State::AwaitEot:
    case State::ReceiveBlocks: {
        if (m_in.isEmpty() && b != SOH) {
            if (b == EOT) {
                queue(QByteArray(1, ACK));
                if (m_state == State::AwaitEot && ++m_eots == 2)
                    finishBlockCommand();
                else if (m_state == State::ReceiveBlocks && ++m_eots == 2)
                    m_state = State::Idle;
            }
            return;
        }
        m_in.append(b);
        if (m_in.size() < 132)
            return;
        const QByteArray f = m_in;
        m_in.clear();
        const int num = static_cast<uint8_t>(f[1]);
        const bool intact = static_cast<uint8_t>(f[2]) == (num ^ 0xFF) &&
                            (sum(f, 3, 128) & 0xFF) == static_cast<uint8_t>(f[131]);
        if (!intact || takeFault(LockFault::RefuseWrite)) {
            queue(QByteArray(1, NAK));
            return;
        }
        if (m_state == State::ReceiveBlocks) {
            if (takeFault(LockFault::NoAnswer))
                return; // as if the frame had been lost on the line; the lock asks again later
            if (num == (m_current & 0xFF) && m_current <= m_last) {
                {
                    std::lock_guard lock(m_mutex);
                    QByteArray data = f.mid(3, 128);
                    if (m_current == RegisterBlock) {
                        // The register tail is only taken into use by a register-update command:
                        // until then the lock keeps the registers it runs on.
                        m_pendingTail = data.mid(RegisterTailAt);
                        data.replace(RegisterTailAt, data.size() - RegisterTailAt,
                                     m_blocks[RegisterBlock].mid(RegisterTailAt));
                    }
                    m_blocks[m_current] = data;
                }
                ++m_current;
                ++m_frames;
                queue(QByteArray(1, ACK));
            } else if (num == ((m_current - 1) & 0xFF)) {
                queue(QByteArray(1, ACK)); // a repeat: already stored
            } else {
                queue(QByteArray(1, NAK));
            }
            return;
        }
        if (num != 0) {
            queue(QByteArray(1, NAK));
            return;
        }
        const QByteArray data = f.mid(3, 128);
        const int len = static_cast<uint8_t>(data[0]);
        m_command = data.mid(3, len);
        if (m_command.size() >= 2 && m_command[0] == '\x04' && m_command[1] == '\0') {
            if (m_pullAtEnd) {
                m_pullCable = true;
                return;
            }
            if (m_endAnswer == EndOfSession::Refused) {
                queue(QByteArray(1, NAK));
                return;
            }
            if (m_endAnswer == EndOfSession::Unanswered) {
                m_silent = true;
                return;
            }
        }
        m_eots = 0;
        m_state = State::AwaitEot;
        queue(QByteArray(1, ACK));
        return;
    }
    case State::AwaitPageFrame:
        return;
    }
}

void LockPeer::finishBlockCommand()
{
    {
        std::lock_guard lock(m_mutex);
        m_commands.append(m_command);
    }
    const int op = m_command.isEmpty() ? 0 : static_cast<uint8_t>(m_command[0]);
    m_state = State::Idle;
    if (op == 0x01 && m_command.size() >= 3) {
        m_first = static_cast<uint8_t>(m_command[1]);
        m_last = static_cast<uint8_t>(m_command[2]) - 1;
        m_awaitingFirstNak = true;
        m_state = State::SendBlocks;
    } else if (op == 0x02 && m_command.size() >= 3) {
        m_first = m_current = static_cast<uint8_t>(m_command[1]);
        m_last = static_cast<uint8_t>(m_command[2]);
        m_eots = 0;
        m_state = State::ReceiveBlocks;
        queue(QByteArray(1, NAK)); // ready for the data
        m_lastNakAt = Clock::now();
    } else if (op == 0x04 && m_command.size() >= 2 && m_command[1] == '\0') {
        std::lock_guard lock(m_mutex);
        ++m_endCount;
    } else if (op == 0x04) {
        applyRegisterUpdate();
    }
}

// The register-update command: 4, the sub-code for the lock's firmware (55 above 23, else 148),
// the three fixed bytes 17, 19, 51. Anything else leaves the registers as they are.
void LockPeer::applyRegisterUpdate()
{
    std::lock_guard lock(m_mutex);
    const int firmware = firmwareNumber(static_cast<uint8_t>(m_blocks[RegisterBlock][FirmwareAt]));
    const uint8_t expected = firmware > 23 ? 55 : 148;
    const bool right = m_command.size() >= 5 && static_cast<uint8_t>(m_command[1]) == expected &&
                       static_cast<uint8_t>(m_command[2]) == 17 &&
                       static_cast<uint8_t>(m_command[3]) == 19 &&
                       static_cast<uint8_t>(m_command[4]) == 51;
    if (!right) {
        ++m_refusedUpdates;
        return;
    }
    ++m_registerUpdates;
    if (!m_pendingTail.isEmpty())
        m_blocks[RegisterBlock].replace(RegisterTailAt, m_pendingTail.size(), m_pendingTail);
    m_pendingTail.clear();
}

// ---- families 2 and 3: the page protocol -------------------------------------------------------

void LockPeer::onPageByte(char b)
{
    m_in.append(b);
    if (m_state == State::AwaitPageFrame) {
        if (m_in.size() < 265)
            return;
        const QByteArray f = m_in;
        m_in.clear();
        m_state = State::Idle;
        const unsigned s = sum(f, 0, 263) & 0xFFFF;
        const bool intact =
            static_cast<uint8_t>(f[263]) == (s >> 8) && static_cast<uint8_t>(f[264]) == (s & 0xFF);
        if (!intact || takeFault(LockFault::RefuseWrite)) {
            queue(QByteArray(1, NAK));
            return;
        }
        {
            std::lock_guard lock(m_mutex);
            m_pages[m_pendingWritePage] = f.left(263);
            ++m_pageWrites;
        }
        ++m_frames;
        queue(QByteArray(1, ACK));
        return;
    }
    const uint8_t op = static_cast<uint8_t>(m_in[0]);
    if (op != 0x05 && op != 0x06 && op != 0x08) {
        m_in.clear(); // not a command start: wait for one
        return;
    }
    if (m_in.size() < 6)
        return;
    const QByteArray cmd = m_in;
    m_in.clear();
    if ((sum(cmd, 0, 5) & 0xFF) != static_cast<uint8_t>(cmd[5]))
        return;
    onPageCommand(cmd);
}

void LockPeer::onPageCommand(const QByteArray& cmd)
{
    {
        std::lock_guard lock(m_mutex);
        m_commands.append(cmd);
    }
    m_inSession = true;
    const int op = static_cast<uint8_t>(cmd[0]);
    const int page = (static_cast<uint8_t>(cmd[1]) << 8) | static_cast<uint8_t>(cmd[2]);
    if (op == 0x08 && m_pullAtEnd) {
        m_pullCable = true;
        return;
    }
    if (op == 0x08) {
        std::lock_guard lock(m_mutex);
        ++m_endCount;
        m_inSession = false;
        return;
    }
    if (op == 0x05) {
        m_pendingWritePage = page;
        m_state = State::AwaitPageFrame;
        return;
    }
    QByteArray reply;
    reply.append(LeadByte);
    {
        std::lock_guard lock(m_mutex);
        ++m_pageReads;
        ++m_frames;
        const auto it = m_pages.find(page);
        reply.append(it == m_pages.end() ? QByteArray(262, static_cast<char>(0xFF))
                                         : it->second.left(262));
    }
    const unsigned s = sum(reply, 0, 263) & 0xFFFF;
    reply.append(static_cast<char>(s >> 8));
    reply.append(static_cast<char>(s & 0xFF));
    queue(applyFrameFaults(reply));
}

} // namespace peers
