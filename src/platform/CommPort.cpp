/*
 * Wraps a QSerialPort in a polled serial port with numbered errors. Received bytes move from the
 * system through pull or waitForInput into m_buffer, from which input hands them out. A device
 * that disappears sets m_lineLost, and the port is closed either from the event loop or at the end
 * of the next port operation, whichever comes first. Bytes already in m_buffer outlive that loss
 * and are dropped only by input, by emptying the buffer or by opening or closing the port.
 */
#include "platform/CommPort.h"

#include "platform/Clock.h"

#include <QFileInfo>

#include <sys/ioctl.h>

namespace platform {
namespace {

// A static inside a function is built at first use, so a resolver can be set even while other
// globals are still being initialised.
CommPort::DevicePathResolver& resolver()
{
    static CommPort::DevicePathResolver r;
    return r;
}

QString portDevicePath(int portNo)
{
    if (const CommPort::DevicePathResolver& r = resolver())
        return r(portNo);
    return CommPort::systemDevicePath(portNo);
}

QSerialPort::Parity parityFromLetter(QChar c)
{
    switch (c.toUpper().unicode()) {
    case 'N':
        return QSerialPort::NoParity;
    case 'E':
        return QSerialPort::EvenParity;
    case 'O':
        return QSerialPort::OddParity;
    case 'M':
        return QSerialPort::MarkParity;
    case 'S':
        return QSerialPort::SpaceParity;
    default:
        throw CommError(380, QStringLiteral("Invalid property value"));
    }
}

QChar letterFromParity(QSerialPort::Parity p)
{
    switch (p) {
    case QSerialPort::EvenParity:
        return QLatin1Char('e');
    case QSerialPort::OddParity:
        return QLatin1Char('o');
    case QSerialPort::MarkParity:
        return QLatin1Char('m');
    case QSerialPort::SpaceParity:
        return QLatin1Char('s');
    default:
        return QLatin1Char('n');
    }
}

} // namespace

// Port numbers start at 1, device names at 0: port 1 is /dev/ttyS0.
QString CommPort::systemDevicePath(int portNo)
{
    return QStringLiteral("/dev/ttyS%1").arg(portNo - 1);
}

void CommPort::setDevicePathResolver(DevicePathResolver r)
{
    resolver() = std::move(r);
}

CommPort::CommPort()
{
    // In Qt a size of 0 means no limit, so no bytes are held back between two polls.
    m_port.setReadBufferSize(0);
    QObject::connect(&m_port, &QSerialPort::errorOccurred, &m_port,
                     [this](QSerialPort::SerialPortError e) { noteError(e); });
}

void CommPort::noteError(QSerialPort::SerialPortError error)
{
    // A read or write that fails on an open port means the device has gone: a hung-up line keeps
    // reporting itself readable, so it is closed as soon as the port's signal has returned.
    if (error != QSerialPort::ReadError && error != QSerialPort::ResourceError &&
        error != QSerialPort::WriteError)
        return;
    if (!m_port.isOpen() || m_lineLost)
        return;
    // The flag lets a burst of errors queue only one close. If a port operation closes the line
    // first, the queued call finds it closed and does nothing.
    m_lineLost = true;
    QMetaObject::invokeMethod(
        &m_port, [this] { dropLostLine(); }, Qt::QueuedConnection);
}

void CommPort::dropLostLine()
{
    if (m_lineLost && m_port.isOpen())
        m_port.close();
}

// Qt drops both connections when context is destroyed. Errors wake the waiter too, so it need not
// sit out its time on a dead line.
void CommPort::onActivity(QObject* context, const std::function<void()>& wake)
{
    QObject::connect(&m_port, &QSerialPort::readyRead, context, wake);
    QObject::connect(&m_port, &QSerialPort::errorOccurred, context, wake);
}

CommPort::~CommPort()
{
    if (m_port.isOpen())
        m_port.close();
}

void CommPort::setCommPort(int portNo)
{
    if (portNo < 1 || portNo > 255)
        throw CommError(8002, QStringLiteral("Invalid Port Number"));
    if (m_port.isOpen())
        throw CommError(8005, QStringLiteral("Port already open"));
    m_portNo = portNo;
}

// A path set by hand wins over the port number until it is set back to empty.
QString CommPort::devicePath() const
{
    return m_pathOverride.isEmpty() ? portDevicePath(m_portNo) : m_pathOverride;
}

void CommPort::setDevicePath(const QString& path)
{
    if (m_port.isOpen())
        throw CommError(8005, QStringLiteral("Port already open"));
    m_pathOverride = path;
}

QString CommPort::settings() const
{
    return QStringLiteral("%1,%2,%3,%4")
        .arg(m_baud)
        .arg(letterFromParity(m_parity))
        .arg(m_dataBits)
        .arg(m_stopBits);
}

// Takes text such as 28800,n,8,1. All four parts are checked before a member changes, so malformed
// text leaves the old settings in place.
void CommPort::setSettings(const QString& text)
{
    const QStringList parts = text.split(QLatin1Char(','));
    const auto invalid = [] { return CommError(380, QStringLiteral("Invalid property value")); };
    if (parts.size() != 4 || parts[1].trimmed().size() != 1)
        throw invalid();
    bool ok1 = false, ok2 = false, ok3 = false;
    const int baud = parts[0].trimmed().toInt(&ok1);
    const int data = parts[2].trimmed().toInt(&ok2);
    const int stop = parts[3].trimmed().toInt(&ok3);
    if (!ok1 || !ok2 || !ok3 || baud < 50 || baud > 4000000 || data < 5 || data > 8 ||
        (stop != 1 && stop != 2))
        throw invalid();
    // Parity comes first because its letter can still be refused by an exception.
    m_parity = parityFromLetter(parts[1].trimmed().at(0));
    m_baud = baud;
    m_dataBits = data;
    m_stopBits = stop;
    if (m_port.isOpen())
        applySettings();
}

void CommPort::applySettings()
{
    // 28800 is no standard POSIX rate; QSerialPort sets any other rate as a custom one.
    if (!m_port.setBaudRate(m_baud) || !m_port.setParity(m_parity) ||
        !m_port.setDataBits(static_cast<QSerialPort::DataBits>(m_dataBits)) ||
        !m_port.setStopBits(m_stopBits == 2 ? QSerialPort::TwoStop : QSerialPort::OneStop) ||
        !m_port.setFlowControl(QSerialPort::NoFlowControl))
        throw CommError(380, QStringLiteral("Invalid property value"));
}

void CommPort::setPortOpen(bool open)
{
    if (!open) {
        if (m_port.isOpen()) {
            m_port.setRequestToSend(false);
            m_port.close();
        }
        m_buffer.clear();
        return;
    }
    if (m_port.isOpen())
        throw CommError(8005, QStringLiteral("Port already open"));
    // Clearing the flag also disarms a close still queued from an earlier loss, which would
    // otherwise shut the newly opened line.
    m_lineLost = false;
    const QString path = devicePath();
    m_port.setPortName(QFileInfo(path).absoluteFilePath());
    if (!m_port.open(QIODevice::ReadWrite)) {
        const auto err = m_port.error();
        // A missing path counts as an unknown device whatever Qt reports; the other failures count
        // as a port in use.
        if (err == QSerialPort::DeviceNotFoundError || !QFileInfo::exists(path))
            throw CommError(8006,
                            QStringLiteral("The device identifier is invalid or unsupported"));
        throw CommError(
            8010, QStringLiteral("The hardware is not available (locked by another device): %1")
                      .arg(m_port.errorString()));
    }
    try {
        // If the driver refuses a setting, the port is closed again before the error goes on, so a
        // failed open never leaves it open.
        applySettings();
    } catch (...) {
        m_port.close();
        throw;
    }
    // An RTS state chosen while the port was closed takes effect here. Then old bytes are cleared
    // from the driver and from m_buffer, so the first input belongs to this session.
    m_port.setRequestToSend(m_rts);
    m_port.clear(QSerialPort::AllDirections);
    m_buffer.clear();
}

void CommPort::setRTSEnable(bool on)
{
    m_rts = on;
    if (m_port.isOpen())
        m_port.setRequestToSend(on);
}

void CommPort::pull()
{
    if (!m_port.isOpen())
        return;
    // A zero wait reads whatever the system holds without blocking.
    m_port.waitForReadyRead(0);
    // Bytes are taken over before a lost line is closed, since closing discards what QSerialPort
    // still holds.
    if (m_port.bytesAvailable() > 0)
        m_buffer.append(m_port.readAll());
    dropLostLine();
}

int CommPort::inBufferCount()
{
    pull();
    return static_cast<int>(m_buffer.size());
}

// Only 0 is accepted. The pull comes first so that bytes still waiting in the system are thrown
// away too.
void CommPort::setInBufferCount(int n)
{
    if (n != 0)
        throw CommError(380, QStringLiteral("Invalid property value"));
    pull();
    m_buffer.clear();
}

// Adds Qt's own unsent bytes to those in the driver's queue: 10 and 4 give 14. If the driver can't
// be asked, its share counts as 0.
int CommPort::outBufferCount()
{
    if (!m_port.isOpen())
        return 0;
    if (m_port.bytesToWrite() > 0)
        m_port.waitForBytesWritten(0);
    int queued = 0;
    if (::ioctl(static_cast<int>(m_port.handle()), TIOCOUTQ, &queued) != 0)
        queued = 0;
    return static_cast<int>(m_port.bytesToWrite()) + queued;
}

QByteArray CommPort::input()
{
    pull();
    // A length of 0 means everything. With a length of 5, 12 waiting bytes give 5 and leave 7,
    // while 3 waiting bytes are returned at once.
    if (m_inputLen == 0 || m_inputLen >= m_buffer.size())
        return std::exchange(m_buffer, QByteArray());
    QByteArray head = m_buffer.left(m_inputLen);
    m_buffer.remove(0, m_inputLen);
    return head;
}

void CommPort::output(const QByteArray& bytes)
{
    if (!m_port.isOpen())
        throw CommError(8018, QStringLiteral("Operation valid only when the port is open"));
    m_port.write(bytes);
    m_port.flush();
    dropLostLine();
}

void CommPort::waitForInput(int ms)
{
    if (!m_port.isOpen())
        return;
    // A negative time would make Qt wait without end, so it becomes 0.
    if (m_port.bytesAvailable() > 0 || m_port.waitForReadyRead(ms > 0 ? ms : 0))
        m_buffer.append(m_port.readAll());
    dropLostLine();
}

void CommPort::waitForOutput(int ms)
{
    if (!m_port.isOpen())
        return;
    // Returns after some bytes have gone or the time is up, so outBufferCount must tell whether
    // all are out.
    if (m_port.bytesToWrite() > 0) {
        m_port.waitForBytesWritten(ms);
        dropLostLine();
        return;
    }
    // The bytes are in the driver's queue, which gives no signal when it empties: sleep for them.
    clock().sleepMs(ms);
}

} // namespace platform
