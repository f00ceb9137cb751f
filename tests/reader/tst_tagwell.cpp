// The reader control end to end against the simulated desk reader on a pseudo-terminal: frames,
// display, port handling, RTS and waits.
#include "ReaderPeer.h"
#include "reader/ReaderClock.h"
#include "reader/ReaderPort.h"
#include "reader/Tagwell.h"

#include <QElapsedTimer>
#include <QLabel>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>

#include <algorithm>
#include <functional>
#include <thread>

namespace {

using peers::ReaderCard;
using peers::ReaderFault;
using peers::ReaderPeer;

// Time that passes only in the control's waits. Each wait is really slept, so the line keeps its
// pace, but for at most RealSleepCapMs: the control's wait for the rest of a frame (100 ms) is
// slept whole, its longer pauses (250 ms), which only hold its display, are cut. Every wait is
// logged whole, with what a probe reads at its start.
class TestClock : public reader::ReaderClock {
public:
    static constexpr qint64 RealSleepCapMs = 100;
    explicit TestClock(QStringList* log = nullptr) : m_log(log) {}
    qint64 nowMs() override { return m_now; }
    void sleepMs(qint64 ms) override
    {
        m_pauses << ms;
        if (m_log)
            m_log->append(QStringLiteral("pause %1").arg(ms));
        if (probe)
            m_probed << probe();
        std::this_thread::sleep_for(
            std::chrono::milliseconds(std::min<qint64>(ms, RealSleepCapMs)));
        m_now += ms;
    }
    QList<qint64> pauses() const { return m_pauses; }
    void forget()
    {
        m_pauses.clear();
        m_probed.clear();
    }
    QList<int> probed() const { return m_probed; }
    std::function<int()> probe;

private:
    QStringList* m_log;
    qint64 m_now = 1000;
    QList<qint64> m_pauses;
    QList<int> m_probed;
};

// The serial port with its RTS changes, opens and closes logged: RTS cannot cross a
// pseudo-terminal, so the test watches it here.
class LoggingPort : public reader::SerialReaderPort {
public:
    explicit LoggingPort(QStringList* log) : m_log(log) {}
    bool open(const QString& path) override
    {
        const bool ok = SerialReaderPort::open(path);
        m_log->append(ok ? QStringLiteral("open") : QStringLiteral("open failed"));
        return ok;
    }
    void close() override
    {
        if (isOpen())
            m_log->append(QStringLiteral("close"));
        SerialReaderPort::close();
    }
    void setRts(bool on) override
    {
        m_log->append(on ? QStringLiteral("rts on") : QStringLiteral("rts off"));
        SerialReaderPort::setRts(on);
    }

private:
    QStringList* m_log;
};

QByteArray hex(const char* text)
{
    return QByteArray::fromHex(text);
}

// The cell of a strip (cells of side pixels, side by side) that a picture box shows, -1 for none.
int shownCell(const Tagwell& control, const char* box, const char* strip, int side)
{
    const QImage shown = control.findChild<QLabel*>(QLatin1String(box))->pixmap().toImage();
    const QPixmap cells = control.findChild<QLabel*>(QLatin1String(strip))->pixmap();
    for (int cell = 0; cell < 3; ++cell)
        if (cells.copy(cell * side, 0, side, side).toImage() == shown)
            return cell;
    return -1;
}

int ledCell(const Tagwell& control)
{
    return shownCell(control, "pbRx", "pbLeds", 16);
}

int batteryCell(const Tagwell& control)
{
    return shownCell(control, "pbBatt", "pBattImages", 20);
}

QString label(const Tagwell& control)
{
    return control.findChild<QLabel*>(QStringLiteral("Label1"))->text();
}

QString batteryTip(const Tagwell& control)
{
    return control.findChild<QLabel*>(QStringLiteral("pbBatt"))->toolTip();
}

// A reader on port 1 and a control listening to it, as the hosts open it.
struct Bench {
    ReaderPeer peer;
    QStringList log;
    TestClock clock{&log};
    Tagwell control;
    LoggingPort* port = nullptr; // owned by the control
    QList<QStringList> reads;

    explicit Bench(ReaderPeer::Options options = {}) : peer(options)
    {
        const QString path = peer.devicePath();
        Tagwell::setDevicePathMapping([path](int portNo) {
            return portNo == 1 ? path : QStringLiteral("/nonexistent/ttyQ%1").arg(portNo);
        });
        auto logging = std::make_unique<LoggingPort>(&log);
        port = logging.get();
        control.setPort(std::move(logging));
        control.setClock(&clock);
        QObject::connect(&control, &Tagwell::CardRead, &control,
                         [this](const QString& raw, const QString& type, const QString& valid) {
                             reads.append({raw, type, valid});
                         });
    }
    void open()
    {
        control.ClosePort();
        control.OpenPort(1, 0, 1);
        control.Waggle();
        log.clear();
        clock.forget();
    }
    // Waits until the control has handled a batch (its first wait is over; the whole cycle runs
    // within one event, so it has ended when the test runs again).
    bool handled(int cycles = 1)
    {
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < 5000) {
            if (clock.pauses().count(100) >= cycles)
                return true;
            QTest::qWait(5);
        }
        return false;
    }
};

const QStringList Pulses = {
    QStringLiteral("rts on"),   QStringLiteral("pause 50"), QStringLiteral("rts off"),
    QStringLiteral("pause 50"), QStringLiteral("rts on"),   QStringLiteral("pause 50"),
    QStringLiteral("rts off"),  QStringLiteral("pause 50"), QStringLiteral("rts on"),
    QStringLiteral("pause 50"), QStringLiteral("rts off"),  QStringLiteral("pause 50")};

} // namespace

Q_DECLARE_METATYPE(peers::ReaderCard)

class TestTagwell : public QObject {
    Q_OBJECT
private slots:
    // The simulated reader's frames, against frames worked out by hand from the layout.
    void simulatedFrames_data()
    {
        QTest::addColumn<ReaderCard>("card");
        QTest::addColumn<QByteArray>("frame");
        QTest::newRow("34 bits") << ReaderCard{0x010203040506ull, 0x22, 0x13}
                                 << hex("A501020304050622134A");
        QTest::newRow("26 bits, low battery")
            << ReaderCard{0x00025AAB55ull, 0x1A, 0x55} << hex("A50000025AAB551A55CB");
        QTest::newRow("26-bit card 12:345, parity bits 0 and 0")
            << ReaderCard::wiegand26(12, 345) << hex("A50000001802B21A13F9");
        QTest::newRow("26-bit card 0:0, odd parity bit set")
            << ReaderCard::wiegand26(0, 0) << hex("A50000000000011A132E");
        QTest::newRow("26-bit card 1:0, both parity bits set")
            << ReaderCard::wiegand26(1, 0) << hex("A50000020200011A1332");
        QTest::newRow("26-bit card 255:65535, low battery")
            << ReaderCard::wiegand26(255, 65535, 0x55) << hex("A5000001FFFFFF1A556D");
    }
    void simulatedFrames()
    {
        QFETCH(ReaderCard, card);
        QFETCH(QByteArray, frame);
        QCOMPARE(ReaderPeer::frame(card), frame);
    }

    void frames_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QStringList>("read"); // empty: no CardRead
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("tip");
        QTest::addColumn<QList<qint64>>("pauses");
        const QList<qint64> passing{100, 250, 100, 250};
        const QList<qint64> failing{100, 250, 250};
        const QList<qint64> none{100};
        const QStringList invalid{QString(), QString(), QStringLiteral("False")};

        QTest::newRow("34 bits, battery good")
            << hex("A501020304050622134A") << QStringList{"010203040506", "34", "True"}
            << "Valid Read"
            << "Battery Good" << passing;
        QTest::newRow("26 bits, battery low")
            << hex("A50000025AAB551A55CB") << QStringList{"0000002D55AA", "26", "True"}
            << "Valid Read"
            << "Battery Low" << passing;
        QTest::newRow("26 bits, another card")
            << hex("A50000001802B21A13F9") << QStringList{"0000000C0159", "26", "True"}
            << "Valid Read"
            << "Battery Good" << passing;
        QTest::newRow("check byte 4B") << hex("A501020304050622134B") << invalid << "Invalid Read"
                                       << "" << failing;
        QTest::newRow("nine bytes") << hex("A50102030405062213") << QStringList() << ""
                                    << "" << none;
        QTest::newRow("two frames in one burst")
            << hex("A501020304050622134AA50000025AAB551A55CB")
            << QStringList{"010203040506", "34", "True"} << "Valid Read"
            << "Battery Good" << passing;
        QTest::newRow("battery byte 1A")
            << hex("A5010203040506221A51") << QStringList{"010203040506", "34", "True"}
            << "Valid Read"
            << "" << passing;
        QTest::newRow("zero data, check 00")
            << hex("A5000000000000000000") << invalid << "Invalid Read"
            << "" << failing;
        QTest::newRow("noise 3A 5F before a frame")
            << hex("3A5FA501020304050622134A") << QStringList{"010203040506", "34", "True"}
            << "Valid Read"
            << "Battery Good" << passing;
        QTest::newRow("A5 only across bytes") << hex("00000000000000000A5B") << QStringList() << ""
                                              << "" << none;
        QTest::newRow("garbage without a start byte")
            << QByteArray(60, '\x5A') << QStringList() << ""
            << "" << none;
    }
    void frames()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QStringList, read);
        QFETCH(QString, status);
        QFETCH(QString, tip);
        QFETCH(QList<qint64>, pauses);
        Bench b;
        b.open();
        b.peer.send(bytes);
        QVERIFY(b.handled());
        QCOMPARE(b.reads.size(), read.isEmpty() ? 0 : 1);
        if (!read.isEmpty())
            QCOMPARE(b.reads.first(), read);
        QCOMPARE(b.clock.pauses(), pauses);
        QCOMPARE(label(b.control), status);
        QCOMPARE(batteryTip(b.control), tip);
        QCOMPARE(ledCell(b.control),
                 read.isEmpty() ? int(Tagwell::LedBlack) : int(Tagwell::ledoff));

        // Nothing of the batch is left over: the next card reads on its own.
        b.peer.present(ReaderCard{0x0000000C0159ull << 1, 26, 0x55});
        QTRY_COMPARE_WITH_TIMEOUT(b.reads.size(), read.isEmpty() ? 1 : 2, 5000);
        QCOMPARE(b.reads.last(), (QStringList{"0000000C0159", "26", "True"}));
    }

    // The simulated reader's faults, as a person would meet them with a real reader.
    void readerFaults_data()
    {
        QTest::addColumn<ReaderFault>("fault");
        QTest::addColumn<QString>("valid"); // empty: no CardRead
        QTest::addColumn<bool>("lineStaysOpen");
        QTest::newRow("bad check") << ReaderFault::BadCheck << "False" << true;
        QTest::newRow("noise") << ReaderFault::Noise << "True" << true;
        QTest::newRow("partial") << ReaderFault::Partial << "" << true;
        QTest::newRow("two frames") << ReaderFault::TwoFrames << "True" << true;
        QTest::newRow("line closed mid-frame") << ReaderFault::CloseLine << "" << false;
    }
    void readerFaults()
    {
        QFETCH(ReaderFault, fault);
        QFETCH(QString, valid);
        QFETCH(bool, lineStaysOpen);
        Bench b;
        b.open();
        b.peer.inject(fault);
        b.peer.present(ReaderCard::wiegand26(12, 345));
        if (lineStaysOpen) {
            QVERIFY(b.handled());
        } else {
            // The port may take the bytes and notice the closed line in one go, before any
            // handling cycle: either way it closes itself and stays quiet, not spinning on the
            // dead line.
            QTRY_VERIFY(!b.control.isPortOpen());
        }
        QCOMPARE(b.reads.size(), valid.isEmpty() ? 0 : 1);
        if (!valid.isEmpty())
            QCOMPARE(b.reads.first().last(), valid);
        if (valid == QLatin1String("True"))
            QCOMPARE(b.reads.first().first(), QStringLiteral("000000%1")
                                                  .arg((12 << 16) | 345, 6, 16, QLatin1Char('0'))
                                                  .toUpper());
        QCOMPARE(b.peer.lineOpen(), lineStaysOpen);
        QCOMPARE(b.control.isPortOpen(), lineStaysOpen);
    }

    void display()
    {
        Bench b;
        // Before the first frame: dark LED, no status, the grey battery without a tooltip.
        QCOMPARE(ledCell(b.control), int(Tagwell::LedBlack));
        QCOMPARE(label(b.control), QString());
        QCOMPARE(batteryCell(b.control), int(Tagwell::StateUnknown));
        QCOMPARE(batteryTip(b.control), QString());
        QCOMPARE(b.control.size(), QSize(209, 86));
        QVERIFY(b.control.findChild<QLabel*>(QStringLiteral("pbLeds"))->isHidden());
        QVERIFY(b.control.findChild<QLabel*>(QStringLiteral("pBattImages"))->isHidden());
        b.clock.probe = [&b] { return ledCell(b.control); };
        b.open();

        b.peer.present(ReaderCard{0x0102030405ull, 34, 0x55});
        QTRY_COMPARE_WITH_TIMEOUT(b.reads.size(), 1, 5000);
        // The LED is lit during the first 250 ms wait only.
        QCOMPARE(b.clock.probed(), (QList<int>{0, 2, 1, 1}));
        QCOMPARE(ledCell(b.control), int(Tagwell::ledoff));
        QCOMPARE(label(b.control), QStringLiteral("Valid Read"));
        QCOMPARE(batteryCell(b.control), int(Tagwell::StateBad));
        QCOMPARE(batteryTip(b.control), QStringLiteral("Battery Low"));

        // A failing frame flashes the LED too and leaves the battery as it was.
        b.peer.inject(ReaderFault::BadCheck);
        b.peer.present(ReaderCard{0x0102030405ull, 34, 0x13});
        QTRY_COMPARE_WITH_TIMEOUT(b.reads.size(), 2, 5000);
        QCOMPARE(b.clock.probed().mid(4), (QList<int>{1, 2, 1}));
        QCOMPARE(label(b.control), QStringLiteral("Invalid Read"));
        QCOMPARE(batteryTip(b.control), QStringLiteral("Battery Low"));
        QCOMPARE(batteryCell(b.control), int(Tagwell::StateBad));

        b.peer.present(ReaderCard{0x0102030405ull, 34, 0x13});
        QTRY_COMPARE_WITH_TIMEOUT(b.reads.size(), 3, 5000);
        QCOMPARE(label(b.control), QStringLiteral("Valid Read"));
        QCOMPARE(batteryCell(b.control), int(Tagwell::stategood));
        QCOMPARE(batteryTip(b.control), QStringLiteral("Battery Good"));
    }

    // A card held on the reader repeats its frame; each handling cycle gives one read and drops
    // what arrives meanwhile.
    void heldCardReadsOncePerCycle()
    {
        Bench b;
        b.open();
        b.peer.hold(ReaderCard::wiegand26(1, 1), 10);
        QTRY_VERIFY_WITH_TIMEOUT(b.reads.size() >= 3, 10000);
        b.peer.release();
        // Between two events no cycle is under way: every pair of 250 ms waits was a read.
        const int bursts = b.peer.burstsSent();
        for (const QStringList& r : b.reads)
            QCOMPARE(r, (QStringList{"000000010001", "26", "True"}));
        // Every read came from its own cycle, far fewer than the frames sent.
        QCOMPARE(b.clock.pauses().count(250), 2 * int(b.reads.size()));
        QVERIFY2(
            b.reads.size() * 5 < bursts,
            qPrintable(QStringLiteral("%1 reads of %2 frames").arg(b.reads.size()).arg(bursts)));
    }

    // A flood of bytes is read and dropped in bounded pieces; the next card still reads.
    void floodIsDropped()
    {
        Bench b(ReaderPeer::Options{.paced = false});
        b.open();
        b.peer.send(QByteArray(100000, '\x00'));
        QTRY_COMPARE_WITH_TIMEOUT(b.peer.burstsSent(), 1, 30000);
        QVERIFY(b.port->bytesAvailable() <= reader::SerialReaderPort::BufferLimit);
        b.peer.present(ReaderCard::wiegand26(2, 2));
        QTRY_VERIFY_WITH_TIMEOUT(!b.reads.isEmpty(), 10000);
        QCOMPARE(b.reads.last(), (QStringList{"000000020002", "26", "True"}));
        QCOMPARE(b.reads.size(), 1);
    }

    void portSequence()
    {
        Bench b;
        // ClosePort on a port never opened: RTS on, nothing to close, the 250 ms wait.
        b.control.ClosePort();
        QCOMPARE(b.log, (QStringList{"rts on", "pause 250"}));
        b.log.clear();
        b.control.OpenPort(1, 0, 1);
        QCOMPARE(b.log, (QStringList{"rts off", "open"}));
        QVERIFY(b.control.isPortOpen());
        QCOMPARE(b.peer.lineBaud(), 9600);
        b.log.clear();
        // Three pulses, RTS left as found (off).
        b.control.Waggle();
        QCOMPARE(b.log, Pulses + QStringList{"rts off"});
        b.log.clear();
        // OpenPort on an open port closes it and opens it again.
        b.control.OpenPort(1, 0, 1);
        QCOMPARE(b.log, (QStringList{"close", "rts off", "open"}));
        QVERIFY(b.control.isPortOpen());
        b.log.clear();
        b.control.ClosePort();
        QCOMPARE(b.log, (QStringList{"rts on", "close", "pause 250"}));
        QVERIFY(!b.control.isPortOpen());
        b.log.clear();
        // On a closed port with RTS on: the same pulses, RTS on again afterwards.
        b.control.Waggle();
        QCOMPARE(b.log, Pulses + QStringList{"rts on"});
        // The reader sends nothing to the control, and the control nothing to the reader.
        QCOMPARE(b.peer.bytesReceived(), 0);
    }

    void openPortRefusals_data()
    {
        QTest::addColumn<int>("port");
        QTest::addColumn<int>("inputLen");
        QTest::addColumn<int>("threshold");
        QTest::newRow("port 0") << 0 << 0 << 1;
        QTest::newRow("port -1") << -1 << 0 << 1;
        QTest::newRow("port 256") << 256 << 0 << 1;
        QTest::newRow("port without a device") << 2 << 0 << 1;
        QTest::newRow("negative read size") << 1 << -1 << 1;
        QTest::newRow("negative threshold") << 1 << 0 << -1;
    }
    void openPortRefusals()
    {
        QFETCH(int, port);
        QFETCH(int, inputLen);
        QFETCH(int, threshold);
        Bench b;
        b.control.OpenPort(1, 0, 1);
        b.control.OpenPort(port, inputLen, threshold);
        QVERIFY(!b.control.isPortOpen());
        QVERIFY(b.clock.pauses().isEmpty());
    }

    // Each instance has its own port; a second one on a port already held stays closed.
    void secondInstanceOnTheSamePort()
    {
        Bench b;
        b.open();
        Tagwell second;
        QSignalSpy secondReads(&second, &Tagwell::CardRead);
        TestClock clock;
        second.setClock(&clock);
        second.OpenPort(1, 0, 1);
        QVERIFY(!second.isPortOpen());
        QVERIFY(b.control.isPortOpen());
        b.peer.present(ReaderCard::wiegand26(3, 3));
        QTRY_COMPARE_WITH_TIMEOUT(b.reads.size(), 1, 5000);
        QCOMPARE(secondReads.size(), 0);
        // Once the first lets go, the second can take the port.
        b.control.ClosePort();
        second.OpenPort(1, 0, 1);
        QVERIFY(second.isPortOpen());
    }

    // Destroying a control frees its port, also from inside the host's CardRead handler.
    void destroyingClosesThePort()
    {
        ReaderPeer peer;
        const QString path = peer.devicePath();
        Tagwell::setDevicePathMapping([path](int) { return path; });
        TestClock clock;
        auto* control = new Tagwell;
        control->setClock(&clock);
        control->OpenPort(1, 0, 1);
        QVERIFY(control->isPortOpen());
        QPointer<Tagwell> watched(control);
        connect(control, &Tagwell::CardRead, control, [control] { delete control; });
        peer.present(ReaderCard::wiegand26(4, 4));
        QTRY_VERIFY_WITH_TIMEOUT(watched.isNull(), 5000);
        Tagwell next;
        next.setClock(&clock);
        next.OpenPort(1, 0, 1);
        QVERIFY(next.isPortOpen());
    }

    // With threshold 0 the control raises no receive events; a host may still call ProcessData.
    void processDataByTheHost()
    {
        Bench b;
        b.control.OpenPort(1, 0, 0);
        QVERIFY(b.control.isPortOpen());
        b.peer.present(ReaderCard{0x0102030405ull, 34, 0x13});
        // The port has taken the frame in without a handling cycle.
        QTRY_COMPARE(b.port->bytesAvailable(), 10);
        QCOMPARE(b.reads.size(), 0);
        QVERIFY(b.clock.pauses().isEmpty());
        b.control.ProcessData();
        QCOMPARE(b.reads.size(), 1);
        QCOMPARE(b.reads.first(), (QStringList{"000102030405", "34", "True"}));
        // A read size below a frame never holds one.
        b.control.OpenPort(1, 5, 0);
        b.peer.present(ReaderCard{0x0102030405ull, 34, 0x13});
        QTRY_COMPARE(b.port->bytesAvailable(), 10);
        b.control.ProcessData();
        QCOMPARE(b.reads.size(), 1);
    }

    void pauseNeverReturnsEarly_data()
    {
        QTest::addColumn<int>("ms");
        QTest::newRow("0") << 0;
        QTest::newRow("-5") << -5;
        QTest::newRow("1") << 1;
        QTest::newRow("250") << 250;
    }
    void pauseNeverReturnsEarly()
    {
        QFETCH(int, ms);
        Tagwell control;
        QElapsedTimer t;
        t.start();
        control.Pause(ms);
        QVERIFY(t.elapsed() >= std::max(ms, 0));
        TestClock clock;
        control.setClock(&clock);
        control.Pause(ms);
        QCOMPARE(clock.pauses(), ms > 0 ? QList<qint64>{ms} : QList<qint64>{});
    }

    // The real waits of ClosePort and Waggle, as lower bounds.
    void waitsTakeTheirTime()
    {
        Tagwell control;
        QElapsedTimer t;
        t.start();
        control.ClosePort();
        QVERIFY(t.elapsed() >= 250);
        t.restart();
        control.Waggle();
        QVERIFY(t.elapsed() >= 300);
    }
};

QTEST_MAIN(TestTagwell)
#include "tst_tagwell.moc"
