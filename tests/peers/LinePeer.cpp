#include "LinePeer.h"

#include "Pty.h"

#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace peers {

namespace {

void writeAll(int fd, const QByteArray& bytes)
{
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n =
            ::write(fd, bytes.constData() + done, static_cast<size_t>(bytes.size() - done));
        if (n <= 0)
            return;
        done += n;
    }
}

} // namespace

LinePeer::LinePeer(Kind kind)
    : m_kind(kind), m_pty(std::make_unique<Pty>()), m_masterFd(m_pty->master())
{
    if (m_kind != Kind::Silent)
        m_thread = std::thread([this] { run(); });
}

LinePeer::~LinePeer()
{
    m_stop = true;
    if (m_thread.joinable())
        m_thread.join();
}

QString LinePeer::devicePath() const
{
    return QString::fromStdString(m_pty->slavePath());
}

QByteArray LinePeer::received() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_received;
}

bool LinePeer::owesAnswer() const
{
    // A silent line answers nothing, and a line hung up has nothing more to say.
    if (m_kind == Kind::Silent || m_hungUp)
        return false;
    // The line's queue first: bytes leave it only after m_owing has been set for them.
    int waiting = 0;
    if (::ioctl(m_masterFd, FIONREAD, &waiting) == 0 && waiting > 0)
        return true;
    return m_owing;
}

void LinePeer::hangUp()
{
    m_hungUp = true;
    m_stop = true;
    if (m_thread.joinable())
        m_thread.join();
    m_pty->hangUp();
}

void LinePeer::run()
{
    QByteArray line;
    qint64 heard = 0; // bytes heard so far, for the partial loopback
    while (!m_stop) {
        m_owing = false;
        pollfd p{m_pty->master(), POLLIN, 0};
        if (::poll(&p, 1, 20) <= 0 || !(p.revents & POLLIN))
            continue;
        // Set before the bytes leave the line's queue, so that owesAnswer() never misses them;
        // cleared once the answer to them has been written.
        m_owing = true;
        char buf[512];
        const ssize_t n = ::read(m_pty->master(), buf, sizeof buf);
        if (n <= 0)
            continue;
        const QByteArray got(buf, static_cast<qsizetype>(n));
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_received += got;
        }
        switch (m_kind) {
        case Kind::Loopback:
            writeAll(m_pty->master(), got);
            break;
        case Kind::LoopbackExtraByte:
            writeAll(m_pty->master(), got + '!');
            break;
        case Kind::LoopbackPartial: {
            QByteArray back;
            for (char c : got)
                if (heard++ % 2 == 0)
                    back += c;
            writeAll(m_pty->master(), back);
            break;
        }
        case Kind::Modem:
            for (char c : got) {
                if (c != '\r') {
                    line += c;
                    continue;
                }
                if (line.toUpper().startsWith("AT"))
                    writeAll(m_pty->master(), QByteArrayLiteral("\r\nOK\r\n"));
                line.clear();
            }
            break;
        case Kind::Silent:
            break;
        }
    }
}

} // namespace peers
