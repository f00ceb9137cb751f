#pragma once

#include <QByteArray>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>

class QLabel;

namespace reader {
class ReaderClock;
class ReaderPort;
} // namespace reader

// The desk card-reader control. While its host keeps the port open it listens for the reader's
// 10-byte card frames, checks each one, flashes its receive LED, shows "Valid Read" or "Invalid
// Read" and the battery state the reader reports, and announces the card with CardRead. It sends
// nothing to the reader; its only output is the port's RTS line.
class Q_DECL_EXPORT Tagwell : public QWidget {
    Q_OBJECT
public:
    // Cells of the battery strip.
    enum BatteryState { StateUnknown = 0, stategood = 1, StateBad = 2 };
    Q_ENUM(BatteryState)
    // Cells of the LED strip.
    enum LEDState { LedBlack = 0, ledoff = 1, ledon = 2 };
    Q_ENUM(LEDState)

    explicit Tagwell(QWidget* parent = nullptr);
    // Closes a port still open.
    ~Tagwell() override;

    // Hex text to bit text, four "0"/"1" per hex digit (other characters stay, upper-cased);
    // hHex holds the result afterwards.
    QString HexToBin(QString& hHex);
    // A group of up to four bits to its hex digit, after padding it on the left with "0" to four
    // characters; any other text comes back padded but unchanged. bBin holds the result.
    QString BinToHex(QString& bBin);
    // The bytes read as a base-256 number, first byte most significant.
    double A2N(const QByteArray& Ascii);
    // Stops listening, clears what was received, raises RTS, closes the port and waits 250 ms.
    void ClosePort();
    // Two upper-case hex digits per byte, a blank between pairs when Pad is set; lets the window
    // system run once per byte.
    QString AscToHex(const QByteArray& AscString, bool Pad = false);
    // Hex text to bytes: Length bytes (negative: to the end) from byte start. HexString is made
    // upper case and given a leading "0" when its length is odd. Text that is not hex throws
    // hexconvert::HexFormatError (-1, "H2A", "Not Hex Format").
    QByteArray H2A(QString& HexString, int start = 1, int Length = -1);
    // (Re)opens the port: port number ComPort (mapped to a device path), read size InputLen (0:
    // everything received), receive threshold RThreshold (0: no receive events), RTS off. A port
    // that cannot be opened leaves the control closed and silent.
    void OpenPort(int ComPort, int InputLen, int RThreshold);
    // Blocks the thread for msecs milliseconds, never less.
    void Pause(int msecs);
    // Reads and handles what the port holds: at most one frame and one CardRead.
    void ProcessData();
    // Three 50 ms pulses on RTS, then RTS as it was.
    void Waggle();

    // How a port number becomes a device path, set once by the host program; without a mapping
    // port n is /dev/ttyS(n-1).
    static void setDevicePathMapping(std::function<QString(int)> mapping);
    static QString devicePath(int portNo);

    // Seams for tests: the port (only while closed; the control owns it) and the clock (not
    // owned; nullptr for the system clock).
    void setPort(std::unique_ptr<reader::ReaderPort> port);
    void setClock(reader::ReaderClock* clock);
    bool isPortOpen() const;

    QSize sizeHint() const override;

signals:
    // Once per frame found, with the raw card data, the card type and "True" or "False". Emitted
    // directly: connected handlers run before the frame's handling ends.
    void CardRead(const QString& iRawCardData, const QString& CardType, const QString& ValidRead);

private:
    void onReceive();
    void onPortLost();
    void runProcessData();
    void ShowLed(QLabel* box, int cell);
    void ShowBattery(int cell);
    bool yieldAndCheck();
    reader::ReaderClock& clock() const;

    QLabel* m_batteryBox = nullptr;             // pbBatt
    QLabel* m_statusLabel = nullptr;            // Label1
    QLabel* m_receiveLed = nullptr;             // pbRx
    QLabel* m_ledStrip = nullptr;               // pbLeds
    QLabel* m_batteryStrip = nullptr;           // pBattImages
    std::unique_ptr<reader::ReaderPort> m_port; // MSComm1
    reader::ReaderClock* m_clock = nullptr;
    int m_inputLen = 0;
    int m_threshold = 0;
    // A handling cycle is running; bytes arriving during it are dropped once it has read its own.
    bool m_inCycle = false;
    bool m_cycleHasRead = false;
};
