#pragma once

#include <QByteArray>
#include <QObject>
#include <QSerialPort>
#include <QString>

// The reader control's serial port: the few operations it needs, behind an interface so that a
// test can watch the RTS line, which a pseudo-terminal cannot carry.
namespace reader {

class Q_DECL_EXPORT ReaderPort : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // Opens the device at 9600 baud, 8 data bits, no parity, 1 stop bit, no flow control, and
    // applies the RTS state set before. False when the device cannot be opened or set up.
    virtual bool open(const QString& devicePath) = 0;
    virtual void close() = 0;
    virtual bool isOpen() const = 0;
    // The RTS line: kept while the port is closed and applied when it opens. Failures of the line
    // itself are ignored.
    virtual void setRts(bool on) = 0;
    virtual bool rts() const = 0;
    virtual qint64 bytesAvailable() = 0;
    // Up to maxBytes received bytes (0: all of them).
    virtual QByteArray read(qint64 maxBytes) = 0;
    virtual void clearInput() = 0;

signals:
    void readyRead();
    // The device went away (a pulled cable or a closed line); the port has closed itself.
    void lost();
};

// The port over QSerialPort.
class Q_DECL_EXPORT SerialReaderPort : public ReaderPort {
    Q_OBJECT
public:
    // What the port keeps of received bytes between two reads; the line can flood it otherwise.
    static constexpr qint64 BufferLimit = 4096;

    explicit SerialReaderPort(QObject* parent = nullptr);
    ~SerialReaderPort() override;

    bool open(const QString& devicePath) override;
    void close() override;
    bool isOpen() const override;
    void setRts(bool on) override;
    bool rts() const override { return m_rts; }
    qint64 bytesAvailable() override;
    QByteArray read(qint64 maxBytes) override;
    void clearInput() override;

private:
    QSerialPort m_port;
    bool m_rts = false;
};

} // namespace reader
