#include "DevicePeer.h"
#include "datastore/State.h"
#include "device/DeviceState.h"
#include "device/gen2/Carrel2Framing.h"
#include "device/gen2/Carrel2Speed.h"
#include "link/Framing.h"
#include "link/LinkState.h"
#include "platform/CommPort.h"

#include <QTest>

#include <memory>

using namespace device::carrel2;

namespace {

enum class Device { Accept, Silent, Nak, NoGs };

// The simulated second-generation device, greeting no one (the switch is tried on its own), with
// the behaviour a case asks for.
std::unique_ptr<peers::DevicePeer> simulatedDevice(Device behaviour)
{
    peers::DevicePeer::Options o;
    o.generation = 2;
    o.helloIntervalMs = 3600 * 1000;
    o.refuseSpeed = behaviour == Device::Silent;
    auto dev = std::make_unique<peers::DevicePeer>(o);
    if (behaviour == Device::Nak)
        dev->inject(peers::DeviceFault::SpeedNak, 100);
    else if (behaviour == Device::NoGs)
        dev->inject(peers::DeviceFault::GarbledSpeedAnswer, 100);
    return dev;
}

} // namespace

class TestCarrel2Speed : public QObject {
    Q_OBJECT
private slots:
    void init()
    {
        datastore::reset();
        locklink::reset();
        device::reset();
    }

    void switchSpeed_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<int>("code");
        QTest::addColumn<bool>("confirmed");
        QTest::addColumn<int>("lineBaud");  // the pty's speed afterwards
        QTest::addColumn<int>("minBlocks"); // blocks the device saw
        QTest::addColumn<int>("maxBlocks");
        QTest::addColumn<int>("overallMs");
        using M = Device;
        QTest::newRow("to 19200") << int(M::Accept) << 1 << true << 19200 << 1 << 1 << 1500;
        QTest::newRow("to 28800") << int(M::Accept) << 2 << true << 28800 << 1 << 1 << 1500;
        QTest::newRow("to 57600") << int(M::Accept) << 4 << true << 57600 << 1 << 1 << 1500;
        QTest::newRow("staying at 9600") << int(M::Accept) << 0 << true << 9600 << 1 << 1 << 1500;
        // A silent device: every try is sent again at once until the overall limit, the later
        // ones at the new speed, which the device (still at 9600) does not hear.
        QTest::newRow("silent device") << int(M::Silent) << 4 << false << 57600 << 1 << 1 << 1500;
        // No ACK: back to 9600 after each try, and the switch stops after six (the overall limit
        // far off, so that a slow machine ends it the same way).
        QTest::newRow("device refusing") << int(M::Nak) << 2 << false << 9600 << 6 << 6 << 60000;
        // ACK without the "G"s: tried again at the new speed until the overall limit.
        QTest::newRow("no confirmation") << int(M::NoGs) << 1 << false << 19200 << 2 << 100 << 1500;
    }
    void switchSpeed()
    {
        QFETCH(int, mode);
        QFETCH(int, code);
        QFETCH(bool, confirmed);
        QFETCH(int, lineBaud);
        QFETCH(int, minBlocks);
        QFETCH(int, maxBlocks);
        QFETCH(int, overallMs);
        const auto dev = simulatedDevice(Device(mode));
        platform::CommPort port;
        port.setDevicePath(dev->devicePath());
        port.setSettings(QStringLiteral("9600,N,8,1"));
        port.setPortOpen(true);
        QTRY_COMPARE(dev->quietLineBaud(), 9600);

        SpeedTimings timings;
        timings.overallMs = overallMs;
        timings.replyMs = 400;
        timings.settleMs = 50;
        // The port changes speed the moment the block is written, before the device can have read
        // it: the device must still hear the block at the speed it was written at.
        timings.switchPauseMs = 0;
        QCOMPARE(SetCarrelSpeed(port, code, timings), confirmed);
        QCOMPARE(device::current().CarrelSpeedSet, confirmed);
        QCOMPARE(port.baudRate(), lineBaud);
        QCOMPARE(dev->lineBaud(), lineBaud);
        const int blocks = static_cast<int>(dev->speedCodes().size());
        QVERIFY2(blocks >= minBlocks && blocks <= maxBlocks, qPrintable(QString::number(blocks)));
        QCOMPARE(dev->speedConfirmations(), confirmed ? 1 : 0);
        // The device answers only at its own speed: a confirmed switch left both there.
        if (confirmed)
            QCOMPARE(dev->deviceBaud(), lineBaud);
        QCOMPARE(port.inBufferCount(), 0);
    }

    // A cancelled transfer sends nothing.
    void cancelledSendsNothing()
    {
        const auto dev = simulatedDevice(Device::Accept);
        platform::CommPort port;
        port.setDevicePath(dev->devicePath());
        port.setPortOpen(true);
        locklink::current().CommCancel = -1;
        QVERIFY(!SetCarrelSpeed(port, 4));
        QVERIFY(!device::current().CarrelSpeedSet);
        QCOMPARE(port.baudRate(), 9600);
        QTest::qWait(100);
        QCOMPARE(dev->bytesReceived(), 0);
    }

    // The baud code of the flags: the fastest flagged speed decides, none flagged gives -1.
    void baudCodeOfTheFlags_data()
    {
        QTest::addColumn<QList<bool>>("flags");
        QTest::addColumn<int>("code");
        QTest::newRow("none") << QList<bool>{false, false, false, false} << -1;
        QTest::newRow("9600") << QList<bool>{true, false, false, false} << 0;
        QTest::newRow("19200") << QList<bool>{false, true, false, false} << 1;
        QTest::newRow("28800") << QList<bool>{false, false, true, false} << 2;
        QTest::newRow("57600") << QList<bool>{false, false, false, true} << 4;
        QTest::newRow("9600 and 57600") << QList<bool>{true, false, false, true} << 4;
        QTest::newRow("9600 and 28800") << QList<bool>{true, false, true, false} << 2;
        QTest::newRow("19200 and 28800") << QList<bool>{false, true, true, false} << 2;
    }
    void baudCodeOfTheFlags()
    {
        QFETCH(QList<bool>, flags);
        QFETCH(int, code);
        device::State s;
        for (int i = 0; i < 4; ++i)
            s.CarrelBaud[static_cast<size_t>(i)] = flags.at(i);
        QCOMPARE(device::baudCode(s), code);
    }
};

QTEST_GUILESS_MAIN(TestCarrel2Speed)
#include "tst_carrel2speed.moc"
