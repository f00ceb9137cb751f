#include "Pty.h"
#include "datastore/State.h"
#include "device/Carrel2Framing.h"
#include "device/Carrel2Speed.h"
#include "device/DeviceState.h"
#include "link/Framing.h"
#include "link/LinkState.h"
#include "platform/CommPort.h"

#include <QTest>

#include <atomic>
#include <thread>

#include <poll.h>
#include <unistd.h>

using namespace device::carrel2;

namespace {

// The device's side of the speed switch on a pseudo-terminal: it echoes what the PC sends (as the
// device's line does), answers a speed block with ACK and the ten "G"s once the PC's side of the
// line runs at the new speed, and echoes the final ACK.
class SpeedResponder {
public:
    enum class Mode { Accept, Silent, Nak, NoGs };

    SpeedResponder(peers::Pty& pty, Mode mode) : m_pty(pty), m_mode(mode)
    {
        m_thread = std::thread([this] { run(); });
    }
    ~SpeedResponder()
    {
        m_stop = true;
        m_thread.join();
    }
    int blocksSeen() const { return m_blocks; }
    int acksSeen() const { return m_acks; }
    int baudAtAnswer() const { return m_answerBaud; }

private:
    void run()
    {
        QByteArray in;
        while (!m_stop) {
            pollfd p{m_pty.master(), POLLIN, 0};
            if (::poll(&p, 1, 20) <= 0)
                continue;
            char buf[512];
            const ssize_t got = ::read(m_pty.master(), buf, sizeof buf);
            if (got <= 0)
                continue;
            in.append(buf, static_cast<int>(got));
            while (!in.isEmpty()) {
                if (in[0] == locklink::ACK) {
                    in.remove(0, 1);
                    ++m_acks;
                    send(QByteArray(1, locklink::ACK));
                } else if (in.size() >= 132) {
                    const QByteArray block = in.left(132);
                    in.remove(0, 132);
                    ++m_blocks;
                    answer(block);
                } else {
                    break;
                }
            }
        }
    }
    void answer(const QByteArray& block)
    {
        if (m_mode == Mode::Silent)
            return;
        // The PC moves its side 10 ms after the block has left; the answer comes at the new speed.
        ::usleep(60 * 1000);
        m_answerBaud = peers::terminalBaud(m_pty.master());
        QByteArray reply = block;
        reply.append(m_mode == Mode::Nak ? locklink::NAK : locklink::ACK);
        QByteArray answerBlock(132, '\0');
        if (m_mode != Mode::NoGs)
            answerBlock.replace(66, 10, QByteArray(10, 'G'));
        reply.append(answerBlock);
        send(reply);
    }
    void send(const QByteArray& bytes)
    {
        (void)!::write(m_pty.master(), bytes.constData(), bytes.size());
    }

    peers::Pty& m_pty;
    Mode m_mode;
    std::thread m_thread;
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_blocks{0};
    std::atomic<int> m_acks{0};
    std::atomic<int> m_answerBaud{0};
};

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
        using M = SpeedResponder::Mode;
        QTest::newRow("to 19200") << int(M::Accept) << 1 << true << 19200 << 1 << 1 << 1500;
        QTest::newRow("to 28800") << int(M::Accept) << 2 << true << 28800 << 1 << 1 << 1500;
        QTest::newRow("to 57600") << int(M::Accept) << 4 << true << 57600 << 1 << 1 << 1500;
        QTest::newRow("staying at 9600") << int(M::Accept) << 0 << true << 9600 << 1 << 1 << 1500;
        // A silent device: every try is sent again at once until the overall limit.
        QTest::newRow("silent device") << int(M::Silent) << 4 << false << 57600 << 2 << 100 << 1500;
        // No ACK: back to 9600 after each try, and the switch stops after six.
        QTest::newRow("device refusing") << int(M::Nak) << 2 << false << 9600 << 6 << 6 << 6000;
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
        peers::Pty pty;
        SpeedResponder device(pty, SpeedResponder::Mode(mode));
        platform::CommPort port;
        port.setDevicePath(QString::fromStdString(pty.slavePath()));
        port.setSettings(QStringLiteral("9600,N,8,1"));
        port.setPortOpen(true);

        SpeedTimings timings;
        timings.overallMs = overallMs;
        timings.replyMs = 400;
        QCOMPARE(SetCarrelSpeed(port, code, timings), confirmed);
        QCOMPARE(device::current().CarrelSpeedSet, confirmed);
        QCOMPARE(port.baudRate(), lineBaud);
        QCOMPARE(pty.baud(), lineBaud);
        QVERIFY2(device.blocksSeen() >= minBlocks && device.blocksSeen() <= maxBlocks,
                 qPrintable(QString::number(device.blocksSeen())));
        QCOMPARE(device.acksSeen(), confirmed ? 1 : 0);
        if (confirmed)
            QCOMPARE(device.baudAtAnswer(), lineBaud);
        QCOMPARE(port.inBufferCount(), 0);
    }

    // A cancelled transfer sends nothing.
    void cancelledSendsNothing()
    {
        peers::Pty pty;
        SpeedResponder device(pty, SpeedResponder::Mode::Accept);
        platform::CommPort port;
        port.setDevicePath(QString::fromStdString(pty.slavePath()));
        port.setPortOpen(true);
        locklink::current().CommCancel = -1;
        QVERIFY(!SetCarrelSpeed(port, 4));
        QVERIFY(!device::current().CarrelSpeedSet);
        QCOMPARE(port.baudRate(), 9600);
        QTest::qWait(100);
        QCOMPARE(device.blocksSeen(), 0);
    }
};

QTEST_GUILESS_MAIN(TestCarrel2Speed)
#include "tst_carrel2speed.moc"
