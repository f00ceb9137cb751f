// The port dialog and the loopback test, driven through their windows against pseudo-terminals
// that behave as a loopback plug, a modem, or nothing at all.

#include "DevicePeer.h"
#include "LinePeer.h"
#include "LockPeer.h"

#include "datastore/Settings.h"
#include "datastore/State.h"
#include "memtool/PortTest.h"
#include "memtool/ui/CommPortDialog.h"
#include "memtool/ui/LoopbackTestWindow.h"
#include "platform/CommPort.h"
#include "platform/ProfileFile.h"
#include "shell/ui/MainWindow.h"
#include "support/PeerPacedClock.h"
#include "support/ScriptedPrompt.h"
#include "support/TempFolders.h"
#include "texts/TextTable.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <memory>
#include <vector>

using Kind = peers::LinePeer::Kind;
using Kinds = QList<int>; // a peer kind per port 1 to 4; -1: no device at that path

Q_DECLARE_METATYPE(Kinds)

namespace {

constexpr int NoDevice = -1;

// Report texts carry their own number, so a line names the outcome it reports.
void installTexts()
{
    texts::resetTextTable();
    for (int n : {1246, 1247, 1333, 1334, 1335, 1336, 1337, 1338, 1491, 1492, 1493, 1494, 1495,
                  1533, 1591, 2452, 1303, 1488, 1489})
        texts::setLangText(n, QStringLiteral("T%1").arg(n));
    texts::setLangText(3181, QStringLiteral("Port: Com%1, device %2"));
}

QString settingsFile()
{
    return datastore::current().ProgramDir + QStringLiteral("Brevik.ini");
}

QString storedDevice(int portNo)
{
    return platform::ProfileFile::read(settingsFile(), QStringLiteral("Ports"),
                                       QStringLiteral("Com%1").arg(portNo), QStringLiteral("none"));
}

QString storedPort()
{
    return platform::ProfileFile::read(settingsFile(), QStringLiteral("Comm"),
                                       QStringLiteral("Comm Port"), QStringLiteral("none"));
}

} // namespace

class TestPortDialogs : public QObject {
    Q_OBJECT

private slots:
    void init()
    {
        m_folders = std::make_unique<testsupport::TempFolders>();
        m_prompt = std::make_unique<testsupport::ScriptedPrompt>();
        platform::setPrompt(m_prompt.get());
        datastore::reset();
        datastore::current().ProgramDir = m_folders->programDir();
        installTexts();
        memtool::portTestTimings() = {60, 500, 500};
        m_peers.clear();
        // The checks' pauses and waits run on a clock that stands still while a device owes an
        // answer: a modem's OK or a loopback's echo always comes in time, however busy the
        // machine, and a silent line still waits its time out.
        m_clock = std::make_unique<testsupport::PeerPacedClock>([this] {
            return std::any_of(m_peers.cbegin(), m_peers.cend(),
                               [](const auto& peer) { return peer && peer->owesAnswer(); });
        });
        platform::setClock(m_clock.get());
    }
    void cleanup()
    {
        const bool heldTooLong = m_clock->heldTooLong();
        platform::setClock(nullptr);
        m_clock.reset();
        QVERIFY(!heldTooLong);
        QVERIFY2(m_prompt->allAnswered(),
                 qPrintable(m_prompt->unexpected().join(QLatin1Char('\n'))));
        platform::setPrompt(nullptr);
        m_peers.clear();
        memtool::portTestTimings() = {};
        datastore::reset();
        m_folders.reset();
    }

    void errorWording_data()
    {
        QTest::addColumn<int>("number");
        QTest::addColumn<QString>("text");
        QTest::newRow("8000") << 8000 << "Operation not valid while the port is opened";
        QTest::newRow("8002") << 8002 << "Invalid Port Number";
        QTest::newRow("8007") << 8007 << "The Device 's baud rate is unsupported";
        QTest::newRow("8017 has none") << 8017 << "";
        QTest::newRow("8020") << 8020 << "Error reading comm device";
        QTest::newRow("below") << 7999 << "";
        QTest::newRow("above") << 8021 << "";
    }
    void errorWording()
    {
        QFETCH(int, number);
        QFETCH(QString, text);
        QCOMPARE(memtool::CommErrorText(number), text);
    }

    void testAll_data()
    {
        QTest::addColumn<Kinds>("kinds");
        QTest::addColumn<QStringList>("reports");
        QTest::addColumn<int>("portAfter");
        QTest::addColumn<QString>("stored");
        const int S = int(Kind::Silent), L = int(Kind::Loopback), M = int(Kind::Modem),
                  X = int(Kind::LoopbackExtraByte), P = int(Kind::LoopbackPartial);
        QTest::newRow("loopback on 2")
            << Kinds{S, L, S, S} << QStringList{"T1493", "T1494: 2", "T1493", "T1493"} << 2 << "2";
        QTest::newRow("loopbacks on 2 and 4, the last one stays")
            << Kinds{S, L, S, L} << QStringList{"T1493", "T1494: 2", "T1493", "T1494: 4"} << 4
            << "4";
        QTest::newRow("modem and a byte too many")
            << Kinds{M, X, L, S} << QStringList{"T1491", "T1338", "T1494: 3", "T1493"} << 3 << "3";
        // Some letters came back before the echo wait ran out: judged as a wrong echo, not as
        // nothing back.
        QTest::newRow("partial echo on 1")
            << Kinds{P, S, L, S} << QStringList{"T1338", "T1493", "T1494: 3", "T1493"} << 3 << "3";
        QTest::newRow("no serial ports")
            << Kinds{NoDevice, NoDevice, NoDevice, NoDevice}
            << QStringList{"Unsupported Com Port", "Unsupported Com Port", "Unsupported Com Port",
                           "Unsupported Com Port"}
            << 3 << "none";
        QTest::newRow("nothing passes")
            << Kinds{S, M, S, S} << QStringList{"T1493", "T1491", "T1493", "T1493"} << 3 << "none";
    }
    void testAll()
    {
        QFETCH(Kinds, kinds);
        QFETCH(QStringList, reports);
        QFETCH(int, portAfter);
        QFETCH(QString, stored);
        mapPorts(kinds);
        datastore::current().CommPortNo = 3;
        memtool::ui::LoopbackTestWindow w;
        w.show();
        QVERIFY(option(w, 4)->isChecked());
        click(w, "Command1");
        for (int p = 1; p <= 4; ++p)
            QCOMPARE(report(w, p), reports.at(p - 1));
        QCOMPARE(datastore::current().CommPortNo, portAfter);
        QCOMPARE(storedPort(), stored);
        QVERIFY(w.findChild<QPushButton*>(QStringLiteral("Command1"))->isEnabled());
        for (const auto& peer : m_peers)
            if (peer && peer->kind() == Kind::Loopback)
                QVERIFY(peer->received().contains(memtool::TestLetters));
    }

    void singlePort_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("reportText");
        QTest::addColumn<int>("portAfter");
        QTest::addColumn<QString>("stored");
        QTest::newRow("loopback") << int(Kind::Loopback) << "T13362" << 2 << "2";
        QTest::newRow("modem") << int(Kind::Modem) << "T1333" << 4 << "none";
        QTest::newRow("silent") << int(Kind::Silent) << "T1335" << 4 << "none";
        QTest::newRow("a byte too many") << int(Kind::LoopbackExtraByte) << "T1338" << 4 << "none";
        // Fewer than the 26 letters within the echo wait: a single port reports the time-out.
        QTest::newRow("partial echo") << int(Kind::LoopbackPartial) << "T1335" << 4 << "none";
        QTest::newRow("no device") << NoDevice << "Unsupported Com Port" << 4 << "none";
    }
    void singlePort()
    {
        QFETCH(int, kind);
        QFETCH(QString, reportText);
        QFETCH(int, portAfter);
        QFETCH(QString, stored);
        mapPorts({int(Kind::Silent), kind, int(Kind::Silent), int(Kind::Silent)});
        datastore::current().CommPortNo = 4;
        memtool::ui::LoopbackTestWindow w;
        w.show();
        option(w, 1)->setChecked(true);
        click(w, "Command1");
        QCOMPARE(report(w, 1), QString());
        QCOMPARE(report(w, 2), reportText);
        QCOMPARE(report(w, 3), QString());
        QCOMPARE(datastore::current().CommPortNo, portAfter);
        QCOMPARE(storedPort(), stored);
    }

    // The settings file cannot be written: the port passes but is not kept.
    void singlePortWriteFails()
    {
        m_peers.push_back(std::make_unique<peers::LinePeer>(Kind::Loopback));
        const QString path = m_peers.back()->devicePath();
        platform::CommPort::setDevicePathResolver([path](int) { return path; });
        QVERIFY(QDir().mkpath(settingsFile())); // a folder where the file should be
        datastore::current().CommPortNo = 4;
        memtool::ui::LoopbackTestWindow w;
        option(w, 0)->setChecked(true);
        click(w, "Command1");
        platform::CommPort::setDevicePathResolver(
            [](int p) { return datastore::serialDevicePath(p).trimmed(); });
        QCOMPARE(report(w, 1), QStringLiteral("T1337"));
        QCOMPARE(datastore::current().CommPortNo, 4);
    }

    void loadCorrectsPort_data()
    {
        QTest::addColumn<int>("before");
        QTest::addColumn<int>("after");
        QTest::newRow("none stored") << 0 << 1;
        QTest::newRow("above 4") << 7 << 1;
        QTest::newRow("port 3") << 3 << 3;
    }
    void loadCorrectsPort()
    {
        QFETCH(int, before);
        QFETCH(int, after);
        datastore::current().CommPortNo = before;
        {
            memtool::ui::LoopbackTestWindow w;
            click(w, "Command2");
            QVERIFY(!w.isVisible());
        }
        QCOMPARE(datastore::current().CommPortNo, after);
    }

    // Exit during a run: the run stops at its next yield, the port closes and the window goes.
    void exitDuringRun()
    {
        mapPorts({int(Kind::Silent), int(Kind::Loopback), int(Kind::Silent), int(Kind::Silent)});
        datastore::current().CommPortNo = 3;
        memtool::ui::LoopbackTestWindow w;
        w.show();
        QTimer::singleShot(
            0, &w, [&w] { w.findChild<QPushButton*>(QStringLiteral("Command2"))->click(); });
        click(w, "Command1");
        QVERIFY(!w.running());
        QVERIFY(!w.isVisible());
        QCOMPARE(w.result(), int(QDialog::Rejected));
        QCOMPARE(report(w, 2), QString());
        QCOMPARE(datastore::current().CommPortNo, 3);
        QCOMPARE(storedPort(), QStringLiteral("none"));
        // The port was closed: another port object can open it at once.
        platform::CommPort again;
        again.setCommPort(1);
        again.setPortOpen(true);
        QVERIFY(again.portOpen());
    }

    void portDialogOk_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("message");
        QTest::addColumn<int>("portAfter");
        QTest::addColumn<QString>("stored");
        QTest::addColumn<bool>("closed");
        QTest::newRow("nothing attached passes") << int(Kind::Silent) << "" << 3 << "3" << true;
        QTest::newRow("loopback passes") << int(Kind::Loopback) << "" << 3 << "3" << true;
        QTest::newRow("modem refused") << int(Kind::Modem) << "T1333" << 2 << "none" << false;
        QTest::newRow("absent port") << NoDevice << "T1533" << 2 << "none" << false;
    }
    void portDialogOk()
    {
        QFETCH(int, kind);
        QFETCH(QString, message);
        QFETCH(int, portAfter);
        QFETCH(QString, stored);
        QFETCH(bool, closed);
        mapPorts({int(Kind::Silent), int(Kind::Silent), kind, int(Kind::Silent)});
        datastore::current().CommPortNo = 2;
        if (!message.isEmpty())
            m_prompt->expectMessage(message);
        memtool::ui::CommPortDialog d;
        d.show();
        QVERIFY(option(d, 1)->isChecked());
        option(d, 2)->click();
        QCOMPARE(datastore::current().CommPortNo, 3);
        click(d, "Command1");
        QCOMPARE(datastore::current().CommPortNo, portAfter);
        QCOMPARE(storedPort(), stored);
        QCOMPARE(!d.isVisible(), closed);
        if (!closed)
            QVERIFY(option(d, portAfter - 1)->isChecked());
        if (kind == int(Kind::Loopback))
            QVERIFY(m_peers.at(2)->received().contains(QByteArrayLiteral("ATV1\rATE0\r") +
                                                       memtool::TestLetters));
    }

    void portDialogCancel_data()
    {
        QTest::addColumn<int>("before");
        QTest::addColumn<int>("shown");
        QTest::newRow("port 3") << 3 << 3;
        QTest::newRow("none stored") << 0 << 1;
        QTest::newRow("above 4") << 7 << 1;
    }
    void portDialogCancel()
    {
        QFETCH(int, before);
        QFETCH(int, shown);
        datastore::current().CommPortNo = before;
        memtool::ui::CommPortDialog d;
        d.show();
        QVERIFY(option(d, shown - 1)->isChecked());
        QCOMPARE(datastore::current().CommPortNo, shown);
        option(d, 1)->click();
        QCOMPARE(datastore::current().CommPortNo, 2);
        option(d, 3)->click();
        QCOMPARE(datastore::current().CommPortNo, 4);
        click(d, "Command2");
        QVERIFY(!d.isVisible());
        QCOMPARE(datastore::current().CommPortNo, before);
        QCOMPARE(storedPort(), QStringLiteral("none"));
    }

    // Each port shows the device it maps to: its [Ports] entry, else the system's default.
    void portDialogShowsDevices()
    {
        QVERIFY(datastore::WriteSetting(QStringLiteral("Ports"), QStringLiteral("Com2"),
                                        QStringLiteral("/dev/ttyUSB7")));
        datastore::current().CommPortNo = 2;
        memtool::ui::CommPortDialog d;
        d.show();
        QCOMPARE(d.deviceShown(1), QStringLiteral("/dev/ttyS0"));
        QCOMPARE(device(d, 2)->currentText(), QStringLiteral("/dev/ttyUSB7"));
        QCOMPARE(d.deviceShown(4), QStringLiteral("/dev/ttyS3"));
        QVERIFY(device(d, 3)->isEditable());
        click(d, "Command2");
        QCOMPARE(storedDevice(1), QStringLiteral("none"));
        QCOMPARE(storedDevice(2), QStringLiteral("/dev/ttyUSB7"));
    }

    // A device path typed for a port chooses that port: OK checks it there and stores it as that
    // port's [Ports] entry; the port then reaches the simulated lock on that path. A failed check
    // names the port and the device tried; it and Cancel store no device.
    void portDialogMapsTypedDevice_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("ok") << "ok";
        QTest::newRow("cancel") << "cancel";
        QTest::newRow("absent device") << "absent";
    }
    void portDialogMapsTypedDevice()
    {
        QFETCH(QString, how);
        peers::LockPeer lock(QStringLiteral("VR5"));
        const QString path = how == QLatin1String("absent")
                                 ? m_folders->root() + QStringLiteral("/no-such-tty")
                                 : lock.devicePath();
        datastore::current().CommPortNo = 1;
        if (how == QLatin1String("absent"))
            m_prompt->expectMessage(QStringLiteral("T1533\r\n\r\nPort: Com2, device ") + path);
        memtool::ui::CommPortDialog d;
        d.show();
        QVERIFY(option(d, 0)->isChecked());
        QLineEdit* typed = device(d, 2)->lineEdit();
        QVERIFY(typed);
        typed->selectAll();
        QTest::keyClicks(typed, path);
        QCOMPARE(d.deviceShown(2), path);
        // Typing the device chose its port.
        QVERIFY(option(d, 1)->isChecked());
        QCOMPARE(datastore::current().CommPortNo, 2);
        click(d, how == QLatin1String("cancel") ? "Command2" : "Command1");
        if (how != QLatin1String("ok")) {
            QCOMPARE(storedDevice(2), QStringLiteral("none"));
            QCOMPARE(datastore::current().CommPortNo, 1);
            return;
        }
        QVERIFY(!d.isVisible());
        QCOMPARE(storedDevice(2), path);
        QCOMPARE(storedDevice(1), QStringLiteral("none")); // unchanged ports stay unwritten
        QCOMPARE(storedPort(), QStringLiteral("2"));
        // The chosen port number now leads to the lock: at its speed it hears the lock's NAK.
        platform::CommPort port;
        port.setCommPort(datastore::current().CommPortNo);
        QCOMPARE(port.devicePath(), path);
        port.setSettings(QStringLiteral("28800,N,8,1"));
        port.setPortOpen(true);
        port.setInBufferCount(0);
        QByteArray heard;
        QTRY_VERIFY_WITH_TIMEOUT(
            (port.waitForInput(50), heard += port.input(), heard.contains('\x15')), 20000);
    }

    // A failed check with a stored number outside 1 to 4 shows no port as chosen.
    void portDialogFailureBackToOddPort()
    {
        mapPorts({int(Kind::Modem), int(Kind::Silent), int(Kind::Silent), int(Kind::Silent)});
        datastore::current().CommPortNo = 0;
        m_prompt->expectMessage(QStringLiteral("T1333"));
        memtool::ui::CommPortDialog d;
        d.show();
        click(d, "Command1");
        QCOMPARE(datastore::current().CommPortNo, 0);
        for (int i = 0; i < 4; ++i)
            QVERIFY(!option(d, i)->isChecked());
        QVERIFY(d.isVisible());
    }

    // The main window's Comm Port item runs the dialog modally; the lock windows named for it run
    // it beside them, and a second opening brings the open one forward.
    void mainWindowModalAndModeless()
    {
        memtool::ui::registerPortDialogs();
        shell::MainWindow window;
        QCOMPARE(window.load(), shell::StartupOutcome::Ready);
        QVERIFY(window.findChild<QAction*>(QStringLiteral("MnuComm"))->isEnabled());
        QVERIFY(window.findChild<QAction*>(QStringLiteral("MnuComtest"))->isEnabled());
        datastore::current().CommPortNo = 2;

        bool sawModal = false;
        QTimer::singleShot(0, &window, [&sawModal] {
            QWidget* modal = QApplication::activeModalWidget();
            sawModal = modal && modal->objectName() == QStringLiteral("Form9");
            if (modal)
                modal->findChild<QPushButton*>(QStringLiteral("Command2"))->click();
        });
        window.findChild<QAction*>(QStringLiteral("MnuComm"))->trigger();
        QVERIFY(sawModal);
        QVERIFY(!window.findChild<QDialog*>(QStringLiteral("Form9"))); // gone after Cancel

        window.ShowCommPortDialog(shell::MainWindow::CommPortDialogMode::Modeless);
        auto* beside = window.findChild<QDialog*>(QStringLiteral("Form9"));
        QVERIFY(beside);
        QVERIFY(beside->isVisible());
        QVERIFY(!beside->isModal());
        option(*beside, 3)->click();
        QCOMPARE(datastore::current().CommPortNo, 4); // in force before OK
        window.ShowCommPortDialog(shell::MainWindow::CommPortDialogMode::Modal);
        QCOMPARE(window.findChildren<QDialog*>(QStringLiteral("Form9")).size(), 1);
        click(*beside, "Command2");
        QCOMPARE(datastore::current().CommPortNo, 2);
    }

    // A second-generation transfer device on Com4 and nothing on the other ports. At 9600 baud,
    // the speed of the test, the device's line gives back every byte it hears, the 26 letters
    // too: what was sent came back, and the port is called working. (Written at another speed,
    // such as a terminal's own 38400, the letters reach a device that hears nothing.)
    void testAllWithTheTransferDevice()
    {
        mapPorts({int(Kind::Silent), int(Kind::Silent), int(Kind::Silent), NoDevice});
        peers::DevicePeer::Options o;
        o.generation = 2;
        o.helloIntervalMs = 600000; // no hello while the test runs
        peers::DevicePeer dev(o);
        QVERIFY(datastore::WriteSetting(QStringLiteral("Ports"), QStringLiteral("Com4"),
                                        dev.devicePath()));
        memtool::ui::LoopbackTestWindow w;
        w.show();
        click(w, "Command1");
        QCOMPARE(report(w, 4), QStringLiteral("T1494: 4"));
        QCOMPARE(datastore::current().CommPortNo, 4);
        QCOMPARE(storedPort(), QStringLiteral("4"));
        // The modem probe's two commands and the letters, each heard and given back.
        QCOMPARE(dev.bytesReceived(), qint64(5 + 5 + memtool::TestLetters.size()));
        QCOMPARE(dev.bytesSent(), dev.bytesReceived());
    }

private:
    // Points [Ports] Com1 to Com4 at new peers of the given kinds (or at a path with no device).
    void mapPorts(const Kinds& kinds)
    {
        for (int p = 1; p <= 4; ++p) {
            QString path = m_folders->root() + QStringLiteral("/no-such-tty%1").arg(p);
            if (kinds.at(p - 1) != NoDevice) {
                m_peers.push_back(std::make_unique<peers::LinePeer>(Kind(kinds.at(p - 1))));
                path = m_peers.back()->devicePath();
            } else {
                m_peers.push_back(nullptr);
            }
            QVERIFY(datastore::WriteSetting(QStringLiteral("Ports"), QStringLiteral("Com%1").arg(p),
                                            path));
        }
    }
    static QRadioButton* option(QWidget& w, int i)
    {
        auto* b = w.findChild<QRadioButton*>(QStringLiteral("Option1_%1").arg(i));
        Q_ASSERT(b);
        return b;
    }
    static QString report(QWidget& w, int p)
    {
        return w.findChild<QLabel*>(QStringLiteral("Label1_%1").arg(p))->text();
    }
    static QComboBox* device(QWidget& w, int portNo)
    {
        auto* c = w.findChild<QComboBox*>(QStringLiteral("PortDevice%1").arg(portNo));
        Q_ASSERT(c);
        return c;
    }
    static void click(QWidget& w, const char* name)
    {
        auto* b = w.findChild<QPushButton*>(QString::fromLatin1(name));
        QVERIFY(b);
        b->click();
    }

    std::unique_ptr<testsupport::TempFolders> m_folders;
    std::unique_ptr<testsupport::ScriptedPrompt> m_prompt;
    std::vector<std::unique_ptr<peers::LinePeer>> m_peers;
    std::unique_ptr<testsupport::PeerPacedClock> m_clock;
};

QTEST_MAIN(TestPortDialogs)
#include "tst_portdialogs.moc"
