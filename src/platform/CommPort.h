#pragma once

#include <QByteArray>
#include <QSerialPort>
#include <QString>

#include <functional>
#include <stdexcept>

class QObject;

namespace platform {

// An error of the serial port control, with its number: 8002 invalid port number, 8005 port
// already open, 8006 port unsupported or absent, 8010 port busy or not permitted, 380 invalid
// property value.
class CommError : public std::runtime_error {
public:
    CommError(int number, const QString& description)
        : std::runtime_error(description.toStdString()), m_number(number),
          m_description(description)
    {
    }
    int number() const { return m_number; }
    QString description() const { return m_description; }

private:
    int m_number;
    QString m_description;
};

// The serial port control the lock link drives. Every count and read pulls what the system holds at
// that moment; waits sleep until bytes arrive (waitForInput, or onActivity from a local event
// loop). A device that goes away while open (the cable's far end closed, an adapter unplugged) is a
// lost line: the port closes itself and lineLost() tells so until it is opened again. Port number n
// stands for a device path given by the installed resolver (the data store maps it through the
// settings file), else /dev/ttyS<n-1>; setDevicePath overrides that path.
class CommPort {
public:
    using DevicePathResolver = std::function<QString(int portNo)>;
    // How every port turns its number into a device path (empty: the system's default).
    static void setDevicePathResolver(DevicePathResolver resolver);
    // /dev/ttyS<n-1>.
    static QString systemDevicePath(int portNo);

    CommPort();
    ~CommPort();
    CommPort(const CommPort&) = delete;
    CommPort& operator=(const CommPort&) = delete;

    int commPort() const { return m_portNo; }
    // Throws 8002 for a number below 1, 8005 while the port is open.
    void setCommPort(int portNo);
    // The device path in use: the one set with setDevicePath, else the path of the port number.
    QString devicePath() const;
    // Use this device path whatever the port number (empty: back to the port number's path).
    void setDevicePath(const QString& path);

    // "28800,n,8,1": speed, parity letter in lower case, data bits, stop bits.
    QString settings() const;
    // Accepts "speed,parity,data,stop" (parity N, E, O, M or S in either case); throws 380
    // otherwise. Applied at once to an open port.
    void setSettings(const QString& text);
    int baudRate() const { return m_baud; }

    bool portOpen() const { return m_port.isOpen(); }
    // Opening throws 8006 when the device is absent or unsupported, 8010 when it is busy or not
    // permitted; 8005 when already open. Closing a closed port does nothing.
    void setPortOpen(bool open);

    bool rtsEnable() const { return m_rts; }
    void setRTSEnable(bool on);
    int rThreshold() const { return m_rThreshold; }
    void setRThreshold(int n) { m_rThreshold = n; }
    int inputLen() const { return m_inputLen; }
    void setInputLen(int n) { m_inputLen = n < 0 ? 0 : n; }

    // Bytes received and not yet read.
    int inBufferCount();
    // Only 0 is accepted: it discards everything received so far.
    void setInBufferCount(int n);
    // Bytes written and not yet on the line.
    int outBufferCount();
    // InputLen bytes (everything when InputLen is 0) of what has been received.
    QByteArray input();
    // Throws CommError 8018 when the port is closed.
    void output(const QByteArray& bytes);

    // Blocks the thread (without spinning) until input arrives, the line is lost or ms milliseconds
    // have passed.
    void waitForInput(int ms);
    // The device went away while the port was open (read error or hang-up); cleared on opening.
    bool lineLost() const { return m_lineLost; }
    // Calls wake whenever bytes arrive or the line fails, for as long as context lives: a local
    // event loop waiting on the port wakes on it.
    void onActivity(QObject* context, const std::function<void()>& wake);
    // Blocks (without spinning) until written bytes have left or ms milliseconds have passed.
    void waitForOutput(int ms);

private:
    void pull();
    void applySettings();
    void noteError(QSerialPort::SerialPortError error);
    // Closes a port whose line was lost (never from inside the port's own signal).
    void dropLostLine();

    QSerialPort m_port;
    int m_portNo = 1;
    QString m_pathOverride;
    int m_baud = 9600;
    QSerialPort::Parity m_parity = QSerialPort::NoParity;
    int m_dataBits = 8;
    int m_stopBits = 1;
    bool m_rts = false;
    int m_rThreshold = 0;
    int m_inputLen = 0;
    QByteArray m_buffer;
    bool m_lineLost = false;
};

} // namespace platform
