/*
 * Plays the reader's side of a serial line from a worker thread. Calls from other threads queue
 * bursts or change state under m_mutex, and run() alone writes to and reads from the master. A
 * presented or held card passes through queueCard, which frames it and spends the waiting faults,
 * into m_out; run() then moves one burst at a time into a local buffer and writes it out, paced or
 * at once. A closed line stays closed: run() returns and nothing starts it again.
 */
#include "ReaderPeer.h"

#include "Pty.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace peers {
namespace {

using namespace std::chrono_literals;

// One byte at 9600 baud, 8N1: a start bit, eight data bits and a stop bit.
constexpr auto ByteTime = std::chrono::microseconds(10 * 1000000 / 9600);

int parityOf(uint32_t bits)
{
    return __builtin_popcount(bits) & 1;
}

} // namespace

ReaderCard ReaderCard::wiegand26(int facility, int number, uint8_t battery)
{
    // Wider values are cut to their fields, so facility 256 becomes 0. Facility 1, number 1 gives
    // body 0x010001: its upper half 0x010 has one set bit, so even is 1; its lower half 0x001 is
    // already odd, so odd is 0, and data becomes 0x2020002.
    const uint32_t body = (static_cast<uint32_t>(facility & 0xFF) << 16) | (number & 0xFFFF);
    const uint32_t even = parityOf(body >> 12);      // makes the first 13 bits even
    const uint32_t odd = 1 - parityOf(body & 0xFFF); // makes the last 13 bits odd
    ReaderCard card;
    card.data = (uint64_t{even} << 25) | (uint64_t{body} << 1) | odd;
    card.bitCount = 26;
    card.battery = battery;
    return card;
}

QByteArray ReaderPeer::frame(const ReaderCard& card)
{
    QByteArray f;
    f += static_cast<char>(0xA5);
    for (int shift = 40; shift >= 0; shift -= 8)
        f += static_cast<char>((card.data >> shift) & 0xFF);
    f += static_cast<char>(card.bitCount);
    f += static_cast<char>(card.battery);
    unsigned sum = 0;
    // The sum skips the A5 at index 0. Data 0x2020002 with bit count 26 and battery 0x13 adds up
    // to 0x33. The cast keeps bytes of 0x80 and up from counting as negative where char is signed.
    for (int i = 1; i < 9; ++i)
        sum += static_cast<uint8_t>(f[i]);
    f += static_cast<char>(sum & 0xFF);
    return f;
}

ReaderPeer::ReaderPeer() : ReaderPeer(Options{}) {}

ReaderPeer::ReaderPeer(Options options) : m_opt(options), m_pty(std::make_unique<Pty>())
{
    ::fcntl(m_pty->master(), F_SETFL, ::fcntl(m_pty->master(), F_GETFL) | O_NONBLOCK);
    // Started in the body, not the initializer list: m_thread is declared before the atomics,
    // mutex and queue that run() uses, so these must exist first.
    m_thread = std::thread([this] { run(); });
}

ReaderPeer::~ReaderPeer()
{
    // run() looks at the flag once a pass, so the join is short; a burst still going out may be
    // cut off. The join has to come before the members are destroyed.
    m_stop = true;
    if (m_thread.joinable())
        m_thread.join();
}

QString ReaderPeer::devicePath() const
{
    return QString::fromStdString(m_pty->slavePath());
}

int ReaderPeer::lineBaud() const
{
    // The peer's own slave descriptor outlives the hang-up and could still report a speed, hence
    // the check.
    return m_closed ? -1 : m_pty->baud();
}

bool ReaderPeer::takeFault(ReaderFault f)
{
    const auto it = m_faults.find(f);
    if (it == m_faults.end())
        return false;
    // Erasing through the iterator removes a single entry, so a fault injected twice hits two
    // cards; erasing by value would drop both.
    m_faults.erase(it);
    return true;
}

void ReaderPeer::queueCard(const ReaderCard& card)
{
    QByteArray f = frame(card);
    // The order matters: index 9 is the check byte only until noise is put in front. Faults also
    // combine, so Noise with CloseLine sends 3A 5F A5 and two data bytes before the line closes.
    if (takeFault(ReaderFault::BadCheck))
        f[9] = static_cast<char>(f[9] + 1);
    if (takeFault(ReaderFault::Noise))
        f.prepend("\x3A\x5F");
    if (takeFault(ReaderFault::Partial))
        f.chop(1);
    if (takeFault(ReaderFault::TwoFrames))
        f += f;
    Burst b{f};
    if (takeFault(ReaderFault::CloseLine)) {
        b.bytes = f.left(5);
        b.closeAfter = true;
    }
    m_out.push_back(b);
}

void ReaderPeer::present(const ReaderCard& card)
{
    std::lock_guard lock(m_mutex);
    if (!m_silent)
        queueCard(card);
}

void ReaderPeer::hold(const ReaderCard& card, int everyMs)
{
    std::lock_guard lock(m_mutex);
    m_holding = true;
    m_held = card;
    // At least 1 ms, as an interval of 0 would queue the card on each pass of run().
    m_holdEveryMs = std::max(everyMs, 1);
    m_nextHoldAt = Clock::now();
}

void ReaderPeer::release()
{
    std::lock_guard lock(m_mutex);
    // Frames already queued still go out.
    m_holding = false;
}

void ReaderPeer::send(const QByteArray& bytes)
{
    std::lock_guard lock(m_mutex);
    if (!m_silent)
        m_out.push_back(Burst{bytes});
}

void ReaderPeer::inject(ReaderFault fault)
{
    std::lock_guard lock(m_mutex);
    m_faults.insert(fault);
}

void ReaderPeer::setSilent(bool silent)
{
    std::lock_guard lock(m_mutex);
    m_silent = silent;
    // Drops what is waiting, but a burst run() has already taken is sent to its end. A hold stays
    // set and resumes once silence ends.
    if (silent)
        m_out.clear();
}

void ReaderPeer::closeLine()
{
    std::lock_guard lock(m_mutex);
    // Just a request: run() does the closing, so the descriptor is not closed under its poll or
    // write. The unsent rest of a burst is lost.
    m_closeRequested = true;
}

ReaderPeer::Clock::time_point ReaderPeer::lastByteAt() const
{
    std::lock_guard lock(m_mutex);
    return m_lastByteAt;
}

void ReaderPeer::run()
{
    QByteArray sending; // the burst on the line
    bool closeAfter = false;
    Clock::time_point nextByteAt = Clock::now();
    while (!m_stop && !m_closed) {
        const auto now = Clock::now();
        {
            std::lock_guard lock(m_mutex);
            if (m_closeRequested) {
                m_pty->hangUp();
                m_closed = true;
                return;
            }
            if (m_holding && !m_silent && now >= m_nextHoldAt) {
                queueCard(m_held);
                m_nextHoldAt = now + std::chrono::milliseconds(m_holdEveryMs);
            }
            if (sending.isEmpty() && !m_out.empty()) {
                sending = m_out.front().bytes;
                closeAfter = m_out.front().closeAfter;
                m_out.pop_front();
                // Idle time earns no credit: without this, a burst after a long pause would find
                // its bytes overdue and leave all at once.
                nextByteAt = std::max(nextByteAt, now);
            }
        }
        const int fd = m_pty->master();
        // Send what is due: all at once, or byte by byte at the line's pace.
        while (!sending.isEmpty() && (!m_opt.paced || Clock::now() >= nextByteAt)) {
            const qsizetype n = m_opt.paced ? 1 : sending.size();
            const ssize_t w = ::write(fd, sending.constData(), static_cast<size_t>(n));
            // Nothing was taken, for instance because the non-blocking line is full; the bytes
            // stay in sending for the next pass.
            if (w <= 0)
                break;
            m_bytesSent += w;
            sending.remove(0, w);
            // Counted from the previous due time rather than from now, so a late wake-up is caught
            // up and the average stays near 1041 microseconds a byte.
            nextByteAt += ByteTime * w;
            if (sending.isEmpty()) {
                std::lock_guard lock(m_mutex);
                m_lastByteAt = Clock::now();
                ++m_bursts;
                if (closeAfter) {
                    m_pty->hangUp();
                    m_closed = true;
                    return;
                }
            }
        }
        pollfd p{fd, POLLIN, 0};
        // This wait is also the loop's sleep: 2 ms when idle, 0.1 ms during a burst, well below
        // one byte time.
        timespec ts{0, sending.isEmpty() ? 2'000'000 : 100'000};
        if (::ppoll(&p, 1, &ts, nullptr) > 0 && (p.revents & POLLIN)) {
            char buf[256];
            const ssize_t got = ::read(fd, buf, sizeof buf);
            if (got > 0)
                m_bytesReceived += got;
        }
    }
}

} // namespace peers
