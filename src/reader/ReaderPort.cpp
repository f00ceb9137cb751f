#include "reader/ReaderPort.h"

#include <QFileInfo>

namespace reader {

SerialReaderPort::SerialReaderPort(QObject* parent) : ReaderPort(parent)
{
    m_port.setReadBufferSize(BufferLimit);
    connect(&m_port, &QSerialPort::readyRead, this, &ReaderPort::readyRead);
    connect(&m_port, &QSerialPort::errorOccurred, this, [this](QSerialPort::SerialPortError e) {
        // A line that has gone keeps reporting itself readable and failing the read: close
        // rather than spin on it. (Failures of RTS on lines without it are no reason to.)
        if ((e == QSerialPort::ResourceError || e == QSerialPort::ReadError) && m_port.isOpen()) {
            m_port.close();
            emit lost();
        }
    });
}

SerialReaderPort::~SerialReaderPort()
{
    close();
}

bool SerialReaderPort::open(const QString& devicePath)
{
    if (m_port.isOpen() || devicePath.isEmpty())
        return false;
    m_port.setPortName(QFileInfo(devicePath).absoluteFilePath());
    if (!m_port.open(QIODevice::ReadOnly))
        return false;
    if (!m_port.setBaudRate(QSerialPort::Baud9600) || !m_port.setDataBits(QSerialPort::Data8) ||
        !m_port.setParity(QSerialPort::NoParity) || !m_port.setStopBits(QSerialPort::OneStop) ||
        !m_port.setFlowControl(QSerialPort::NoFlowControl)) {
        m_port.close();
        return false;
    }
    m_port.setRequestToSend(m_rts);
    return true;
}

void SerialReaderPort::close()
{
    if (m_port.isOpen())
        m_port.close();
}

bool SerialReaderPort::isOpen() const
{
    return m_port.isOpen();
}

void SerialReaderPort::setRts(bool on)
{
    m_rts = on;
    if (m_port.isOpen())
        m_port.setRequestToSend(on);
}

qint64 SerialReaderPort::bytesAvailable()
{
    return m_port.isOpen() ? m_port.bytesAvailable() : 0;
}

QByteArray SerialReaderPort::read(qint64 maxBytes)
{
    if (!m_port.isOpen())
        return {};
    return maxBytes > 0 ? m_port.read(maxBytes) : m_port.readAll();
}

void SerialReaderPort::clearInput()
{
    if (!m_port.isOpen())
        return;
    m_port.clear(QSerialPort::Input);
    // A full buffer stops the port taking in more, and only a read starts it again; clearing
    // alone would leave the port deaf after a flood. (Clearing a line that has gone closes it.)
    if (m_port.isOpen())
        m_port.read(1);
}

} // namespace reader
