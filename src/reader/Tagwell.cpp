#include "reader/Tagwell.h"

#include "common/HexConvert.h"
#include "reader/ReaderClock.h"
#include "reader/ReaderFrame.h"
#include "reader/ReaderPort.h"

#include <QBoxLayout>
#include <QCoreApplication>
#include <QLabel>
#include <QPainter>
#include <QPointer>

namespace {

constexpr int LedCell = 16;     // pixels a side of one cell of the LED strip
constexpr int BatteryCell = 20; // pixels a side of one cell of the battery strip

std::function<QString(int)>& pathMapping()
{
    static std::function<QString(int)> mapping;
    return mapping;
}

// Dark, green (off) and red (on) LEDs, side by side in the order of LEDState.
QPixmap ledStrip()
{
    QPixmap strip(3 * LedCell, LedCell);
    strip.fill(Qt::transparent);
    QPainter p(&strip);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor colours[] = {QColor(40, 40, 40), QColor(0, 170, 0), QColor(230, 0, 0)};
    for (int cell = 0; cell < 3; ++cell) {
        p.setPen(QPen(QColor(20, 20, 20), 1));
        p.setBrush(colours[cell]);
        p.drawEllipse(QRectF(cell * LedCell + 2.5, 2.5, LedCell - 5, LedCell - 5));
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(255, 255, 255, 110));
        p.drawEllipse(QRectF(cell * LedCell + 5, 4.5, 3.5, 3));
    }
    return strip;
}

// Grey (unknown), green (good) and red (low) batteries, side by side in the order of
// BatteryState. Each stands upright in the left of its cell, so that the battery box, narrower
// than a cell, shows it whole.
QPixmap batteryStrip()
{
    QPixmap strip(3 * BatteryCell, BatteryCell);
    strip.fill(Qt::transparent);
    QPainter p(&strip);
    const QColor colours[] = {QColor(160, 160, 160), QColor(0, 170, 0), QColor(220, 0, 0)};
    for (int cell = 0; cell < 3; ++cell) {
        const int x = cell * BatteryCell;
        p.setPen(QPen(QColor(30, 30, 30), 1));
        p.setBrush(Qt::white);
        p.drawRect(x + 6, 2, 4, 2);
        p.drawRect(x + 3, 4, 10, 14);
        p.setPen(Qt::NoPen);
        p.setBrush(colours[cell]);
        // A low battery shows a short column of charge, the others a full one.
        const int top = cell == Tagwell::StateBad ? 13 : 6;
        p.drawRect(x + 5, top, 7, 17 - top);
    }
    return strip;
}

QLabel* pictureBox(QWidget* parent, const char* name, QSize size)
{
    auto* box = new QLabel(parent);
    box->setObjectName(QLatin1String(name));
    box->setFixedSize(size);
    box->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    return box;
}

} // namespace

Tagwell::Tagwell(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("Tagwell"));

    m_ledStrip = pictureBox(this, "pbLeds", QSize(48, 16));
    m_ledStrip->setPixmap(ledStrip());
    m_ledStrip->move(63, 28);
    m_ledStrip->hide();
    m_batteryStrip = pictureBox(this, "pBattImages", QSize(57, 25));
    m_batteryStrip->setPixmap(batteryStrip());
    m_batteryStrip->move(-1, 28);
    m_batteryStrip->hide();

    m_batteryBox = pictureBox(this, "pbBatt", QSize(17, 25));
    // The starting picture: the grey battery, without a tooltip until a frame reports a state.
    m_batteryBox->setPixmap(m_batteryStrip->pixmap().copy(0, 0, BatteryCell, BatteryCell));
    m_statusLabel = new QLabel(this);
    m_statusLabel->setObjectName(QStringLiteral("Label1"));
    m_statusLabel->setMinimumSize(87, 17);
    m_receiveLed = pictureBox(this, "pbRx", QSize(17, 17));
    ShowLed(m_receiveLed, LedBlack);

    // One row along the top: battery, status, LED; the rest of the control stays empty.
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    auto* row = new QHBoxLayout;
    row->setSpacing(3);
    row->addWidget(m_batteryBox);
    row->addWidget(m_statusLabel);
    row->addWidget(m_receiveLed);
    row->addStretch(1);
    column->addLayout(row);
    column->addStretch(1);
    resize(209, 86);

    setPort(std::make_unique<reader::SerialReaderPort>());
}

Tagwell::~Tagwell()
{
    m_threshold = 0;
    if (m_port && m_port->isOpen())
        m_port->close();
    // Destroyed by a CardRead handler: the port is still delivering the receive event that
    // started the cycle, so it goes once that has returned.
    if (m_inCycle)
        m_port.release()->deleteLater();
}

QSize Tagwell::sizeHint() const
{
    return layout()->sizeHint();
}

void Tagwell::setDevicePathMapping(std::function<QString(int)> mapping)
{
    pathMapping() = std::move(mapping);
}

QString Tagwell::devicePath(int portNo)
{
    if (pathMapping())
        return pathMapping()(portNo);
    return QStringLiteral("/dev/ttyS%1").arg(portNo - 1);
}

void Tagwell::setPort(std::unique_ptr<reader::ReaderPort> port)
{
    if (!port || (m_port && m_port->isOpen()))
        return;
    m_port = std::move(port);
    connect(m_port.get(), &reader::ReaderPort::readyRead, this, &Tagwell::onReceive);
    connect(m_port.get(), &reader::ReaderPort::lost, this, &Tagwell::onPortLost);
}

void Tagwell::setClock(reader::ReaderClock* clock)
{
    m_clock = clock;
}

reader::ReaderClock& Tagwell::clock() const
{
    return m_clock ? *m_clock : reader::systemReaderClock();
}

bool Tagwell::isPortOpen() const
{
    return m_port->isOpen();
}

QString Tagwell::HexToBin(QString& hHex)
{
    hHex = hexconvert::hexToBits(hHex);
    return hHex;
}

QString Tagwell::BinToHex(QString& bBin)
{
    while (bBin.size() < 4)
        bBin.prepend(QLatin1Char('0'));
    if (const auto digit = hexconvert::bitGroupDigit(bBin))
        bBin = QString(*digit);
    return bBin;
}

double Tagwell::A2N(const QByteArray& Ascii)
{
    return hexconvert::bytesToNumber(Ascii);
}

QString Tagwell::AscToHex(const QByteArray& AscString, bool Pad)
{
    for (qsizetype i = 0; i < AscString.size(); ++i)
        QCoreApplication::processEvents();
    return hexconvert::bytesToHex(AscString, Pad);
}

QByteArray Tagwell::H2A(QString& HexString, int start, int Length)
{
    hexconvert::normaliseHex(HexString);
    auto bytes = hexconvert::hexToBytes(HexString, start, Length);
    if (!bytes)
        throw hexconvert::HexFormatError();
    return *std::move(bytes);
}

void Tagwell::OpenPort(int ComPort, int InputLen, int RThreshold)
{
    if (m_port->isOpen())
        m_port->close();
    m_threshold = 0;
    if (ComPort < 1 || ComPort > 255 || InputLen < 0 || RThreshold < 0)
        return;
    m_inputLen = InputLen;
    m_port->setRts(false);
    if (m_port->open(devicePath(ComPort)))
        m_threshold = RThreshold;
}

void Tagwell::ClosePort()
{
    m_threshold = 0;
    m_port->clearInput();
    m_port->setRts(true);
    if (m_port->isOpen())
        m_port->close();
    Pause(250);
}

void Tagwell::Waggle()
{
    const bool was = m_port->rts();
    for (int pulse = 0; pulse < 3; ++pulse) {
        m_port->setRts(true);
        Pause(50);
        m_port->setRts(false);
        Pause(50);
    }
    m_port->setRts(was);
}

void Tagwell::Pause(int msecs)
{
    reader::ReaderClock& c = clock();
    const qint64 start = c.nowMs();
    if (msecs <= 0)
        return;
    for (qint64 passed = 0; passed < msecs; passed = c.nowMs() - start)
        c.sleepMs(msecs - passed);
}

void Tagwell::ShowLed(QLabel* box, int cell)
{
    box->setPixmap(m_ledStrip->pixmap().copy(cell * LedCell, 0, LedCell, LedCell));
}

void Tagwell::ShowBattery(int cell)
{
    static const char* const tips[] = {"Battery Unknow", "Battery Good", "Battery Low"};
    m_batteryBox->setPixmap(
        m_batteryStrip->pixmap().copy(cell * BatteryCell, 0, BatteryCell, BatteryCell));
    m_batteryBox->setToolTip(QLatin1String(tips[cell]));
}

bool Tagwell::yieldAndCheck()
{
    QPointer<Tagwell> alive(this);
    QCoreApplication::processEvents();
    return !alive.isNull();
}

void Tagwell::onPortLost()
{
    m_threshold = 0;
}

// The receive handler: one handling cycle per batch of bytes. A receive event during a cycle
// starts none of its own: before the cycle has read, its bytes belong to the cycle; after, they
// are dropped.
void Tagwell::onReceive()
{
    if (m_threshold <= 0)
        return;
    if (m_inCycle) {
        if (m_cycleHasRead)
            m_port->clearInput();
        return;
    }
    QPointer<Tagwell> alive(this);
    m_inCycle = true;
    m_cycleHasRead = false;
    if (yieldAndCheck()) {
        runProcessData();
        if (alive) {
            m_port->clearInput();
        }
    }
    if (alive)
        m_inCycle = false;
}

void Tagwell::ProcessData()
{
    if (m_inCycle)
        return;
    QPointer<Tagwell> alive(this);
    m_inCycle = true;
    m_cycleHasRead = false;
    runProcessData();
    if (alive)
        m_inCycle = false;
}

void Tagwell::runProcessData()
{
    // Ten bytes take about 10 ms at 9600 baud: wait for the rest of the frame.
    Pause(100);
    if (!yieldAndCheck())
        return;
    if (m_port->bytesAvailable() < reader::FrameBytes)
        return;
    const QByteArray received = m_port->read(m_inputLen);
    m_port->clearInput();
    m_cycleHasRead = true;
    if (!yieldAndCheck())
        return;
    // The window system runs once per byte, as while the bytes are turned into hex text.
    for (qsizetype i = 0; i < received.size(); ++i)
        if (!yieldAndCheck())
            return;
    const std::optional<reader::FrameReading> reading = reader::decodeReceived(received);
    if (!reading)
        return;

    QString rawCardData;
    QString cardType;
    QString validRead;
    ShowLed(m_receiveLed, ledon);
    if (reading->valid) {
        if (!yieldAndCheck())
            return;
        validRead = QStringLiteral("True");
        m_statusLabel->setText(QStringLiteral("Valid Read"));
        Pause(250);
        ShowLed(m_receiveLed, ledoff);
        cardType = reading->cardType;
        if (reading->batteryCell >= 0)
            ShowBattery(reading->batteryCell);
        rawCardData = reading->rawCardData;
        m_port->clearInput();
        Pause(100);
    } else {
        validRead = QStringLiteral("False");
        m_statusLabel->setText(QStringLiteral("Invalid Read"));
        Pause(250);
        ShowLed(m_receiveLed, ledoff);
    }
    Pause(250);
    m_port->clearInput();
    emit CardRead(rawCardData, cardType, validRead);
}
