// A receive from the transfer device for doors it has not been to since the send, through the real
// device window against the simulated device of each generation: nothing stored changes, the door
// is not counted as received, and the user is told which doors and locks the device has still to
// go to. A door it has been to is received in the same run as before, and a lock whose log was
// empty is handled as it always was.

#include "DeviceFixture.h"
#include "DevicePeer.h"
#include "DeviceWindowClicks.h"
#include "LockPeer.h"
#include "device/TransferSteps.h"
#include "device/gen1/CarrelReceive.h"
#include "device/gen1/CarrelSend.h"
#include "device/gen2/Carrel2Receive.h"
#include "device/gen2/Carrel2Send.h"
#include "device/ui/DeviceWindow.h"
#include "link/Framing.h"
#include "support/EnglishTexts.h"

#include <QCheckBox>
#include <QComboBox>
#include <QTest>

using namespace device;
using device::ui::DeviceWindow;
using peers::DevicePeer;
using peers::LockPeer;
using texts::LangText;

class TestDeviceNotVisited : public QObject {
    Q_OBJECT
    std::unique_ptr<DeviceFixture> f;
    std::unique_ptr<DevicePeer> dev;
    bool second = false;

    void useGeneration(bool secondGeneration)
    {
        second = secondGeneration;
        dev = deviceOfGeneration(second);
    }
    std::unique_ptr<DeviceWindow> window() { return deviceWindowOn(dev->devicePath(), second); }
    void setFunction(int door, const QString& command)
    {
        f->setSlot(1, door, QStringLiteral("Command"), command);
    }
    // Lock n of model at door, with twenty events in its log, as a receive once brought them.
    void addLockWithLog(int n, const QString& name, const QString& model, int door)
    {
        f->step(
            QStringList{QStringLiteral("lock with a log"), QString::number(n), name, model,
                        QString::number(door)}
                .join(QLatin1Char('|')),
            [&] {
                f->makeFullLock(n, name, model, door);
                f->db().execute(
                    QStringLiteral("UPDATE %1 SET Date = '06/14/24', Time = printf('10:%02d:00', "
                                   "LogNo), UserID = '2', [User] = 'Ann', Event = 'Valid "
                                   "code' WHERE LogNo <= 20")
                        .arg(platform::Database::quoteIdentifier(accounts::logTableName(n))));
            });
    }
    int events(int lock, const QString& date)
    {
        return f->db()
            .scalar(QStringLiteral("SELECT count(*) FROM %1 WHERE Date = ?")
                        .arg(platform::Database::quoteIdentifier(accounts::logTableName(lock))),
                    {date})
            .toInt();
    }
    // Send All through the window: the device then holds each receive slot's master code.
    void sendAll(DeviceWindow& w)
    {
        f->prompt->expectMessage(LangText(1540), platform::MsgAnswer::Yes);
        run(w, "Command5");
        QCOMPARE(w.panelText(1), LangText(1461));
    }
    // What the device collects from the lock at door when it has been there: its log.
    void collectLog(int door, const LockPeer& lock)
    {
        if (lock.family() == 3 && second)
            dev->setFamily3ReadAreas(door, 3, DevicePeer::family3LogAreasOf(lock));
        else if (lock.family() == 1)
            dev->setReadImage(door, 3, DevicePeer::logImageOf(lock));
        else
            dev->setReadImage(door, 3, DevicePeer::pageLogImageOf(lock));
    }
    // No box said that a door failed or that programs were received.
    void noFailureOrProgramBox()
    {
        for (const QString& shown : f->prompt->shown()) {
            QVERIFY2(!shown.contains(LangText(1538)), qPrintable(shown));
            QVERIFY2(!shown.contains(LangText(1541)), qPrintable(shown));
        }
    }

private slots:
    void init()
    {
        f = std::make_unique<DeviceFixture>();
        testsupport::loadEnglishTexts();
        prepareTransfersOfBothGenerations();
    }
    void cleanup()
    {
        QByteArray why;
        const bool answered = f->promptsAnswered(why);
        registerTransfer(false, {});
        registerTransfer(true, {});
        setCarrelReceiveHooks({});
        dev.reset();
        f.reset();
        QVERIFY2(answered, why.constData());
    }

    // Server Room is set to a receive and sent; the device has not been to door 3 when the receive
    // comes. Its log, users, features and schedule stay as they were, the door is not received
    // (nor failed), and one box names the door and the lock.
    void unvisitedDoorKeepsWhatIsStored_data()
    {
        QTest::addColumn<bool>("secondGeneration");
        QTest::addColumn<QString>("model");
        QTest::addColumn<QString>("function");
        for (bool g : {false, true})
            for (const char* model : {"VR2", "VR5", "VK6"})
                for (const char* function : {"Receive Log", "Receive Program from Lock"})
                    QTest::addRow("generation %d, %s, %s", g ? 2 : 1, model, function)
                        << g << QString::fromLatin1(model) << QString::fromLatin1(function);
    }
    void unvisitedDoorKeepsWhatIsStored()
    {
        QFETCH(bool, secondGeneration);
        QFETCH(QString, model);
        QFETCH(QString, function);
        useGeneration(secondGeneration);
        addLockWithLog(3, QStringLiteral("Server Room"), model, 3);
        setFunction(3, function);
        auto w = window();
        sendAll(*w);
        if (QTest::currentTestFailed())
            return;
        const auto before = f->tableRows();

        f->prompt->expectMessage(carrel::doorLine(3, QStringLiteral("Server Room")) +
                                 QLatin1Char('\r') + LangText(3372));
        run(*w, "Command2");
        QCOMPARE(w->panelText(1), LangText(1461));
        QCOMPARE(changedRows(before, f->tableRows()), QStringList());
        QCOMPARE(events(3, QStringLiteral("06/14/24")), 20);
        QCOMPARE(resultOf(*w, 3), LangText(3370));
        QCOMPARE(w->panelText(2), LangText(3370) + QStringLiteral(": 1"));
        noFailureOrProgramBox();
        QVERIFY(dev->readCount() >= 1);
        QTRY_COMPARE(dev->signOffCount(), 2);
        QVERIFY(!w->transferBusy());
    }

    // A device that marks a slot before it has been to the lock, so that the slot reads as its
    // format mark and zeros: no date or log pointer with a log, no door number with a program.
    // Filed, its log would replace the lock's twenty events by thousands of empty ones; it is
    // taken for what it is, a door the device has not been to.
    void markedSlotHoldingNothingCollected_data() { unvisitedDoorKeepsWhatIsStored_data(); }
    void markedSlotHoldingNothingCollected()
    {
        QFETCH(bool, secondGeneration);
        QFETCH(QString, model);
        QFETCH(QString, function);
        useGeneration(secondGeneration);
        addLockWithLog(3, QStringLiteral("Server Room"), model, 3);
        setFunction(3, function);
        const int fn = function == QLatin1String("Receive Log") ? 3 : 1;
        if (second && model == QLatin1String("VK6")) {
            DevicePeer::Family3Areas areas;
            areas.area0 = QByteArray(DevicePeer::PagesPerArea * DevicePeer::PageSize, '\0');
            areas.area1 = QByteArray(DevicePeer::AreaPages[1] * DevicePeer::PageSize, '\0');
            areas.slotHeader = QByteArray(32, '\0') + "VVV" + QByteArray(93, '\0');
            dev->setFamily3ReadAreas(3, fn, areas);
        } else {
            QByteArray marked(DevicePeer::SlotSize, '\0');
            marked[8181] = 'v';
            dev->setReadImage(3, fn, marked);
        }
        auto w = window();
        const auto before = f->tableRows();

        f->prompt->expectMessage(carrel::doorLine(3, QStringLiteral("Server Room")) +
                                 QLatin1Char('\r') + LangText(3372));
        run(*w, "Command2");
        QCOMPARE(w->panelText(1), LangText(1461));
        QCOMPARE(changedRows(before, f->tableRows()), QStringList());
        QCOMPARE(resultOf(*w, 3), LangText(3370));
        noFailureOrProgramBox();
    }

    // One receive over three log doors: the device has been to door 9 and not yet to doors 3 and
    // 17. Door 9's log replaces what was stored as before; the other two keep theirs, and one box
    // names both of them.
    void visitedDoorReceivedBesideUnvisitedOnes_data()
    {
        QTest::addColumn<bool>("secondGeneration");
        QTest::addColumn<QString>("model");
        for (bool g : {false, true})
            for (const char* model : {"VR2", "VR5", "VK6"})
                QTest::addRow("generation %d, %s", g ? 2 : 1, model)
                    << g << QString::fromLatin1(model);
    }
    void visitedDoorReceivedBesideUnvisitedOnes()
    {
        QFETCH(bool, secondGeneration);
        QFETCH(QString, model);
        useGeneration(secondGeneration);
        addLockWithLog(3, QStringLiteral("Server Room"), model, 3);
        addLockWithLog(4, QStringLiteral("Back"), model, 9);
        addLockWithLog(5, QStringLiteral("Store"), model, 17);
        for (int door : {3, 9, 17})
            setFunction(door, QStringLiteral("Receive Log"));
        auto w = window();
        sendAll(*w);
        if (QTest::currentTestFailed())
            return;
        LockPeer lock(model);
        lock.setEventLog(logRecords(lock.family(), 5), 0x06, 0x15, 0x24);
        collectLog(9, lock);
        const auto before = f->tableRows();

        f->prompt->expectMessage(LangText(3373) + QStringLiteral("\r\r") +
                                 carrel::doorLine(3, QStringLiteral("Server Room")) +
                                 QLatin1Char('\r') + carrel::doorLine(17, QStringLiteral("Store")));
        run(*w, "Command2");
        QCOMPARE(w->panelText(1), LangText(1461));
        QCOMPARE(resultOf(*w, 9), LangText(3024));
        QCOMPARE(resultOf(*w, 3), LangText(3370));
        QCOMPARE(resultOf(*w, 17), LangText(3370));
        QCOMPARE(w->panelText(2),
                 LangText(3024) + QStringLiteral(": 1; ") + LangText(3370) + QStringLiteral(": 2"));
        QCOMPARE(events(4, QStringLiteral("06/15/24")), lock.family() == 1 ? 6 : 5);
        QCOMPARE(events(4, QStringLiteral("06/14/24")), 0);
        const QString log3 = accounts::logTableName(3), log5 = accounts::logTableName(5);
        const auto after = f->tableRows();
        QCOMPARE(after.value(log3), before.value(log3));
        QCOMPARE(after.value(log5), before.value(log5));
        noFailureOrProgramBox();
    }

    // The device has been to the lock, whose log was empty: that log is handled as it always was,
    // not taken for a door the device has not been to. A family-1 lock hands over no log pointer
    // and a family-2 (or, on the first generation, family-3) lock an erased newest page, which the
    // decoders refuse with their own message; the second generation's family-3 slot is filed as
    // an empty log.
    void emptyLogOfAVisitedLock_data()
    {
        QTest::addColumn<bool>("secondGeneration");
        QTest::addColumn<QString>("model");
        QTest::addColumn<int>("decoderText"); // 0: the empty log is filed
        for (bool g : {false, true}) {
            QTest::addRow("generation %d, VR2", g ? 2 : 1) << g << QStringLiteral("VR2") << 1571;
            QTest::addRow("generation %d, VR5", g ? 2 : 1) << g << QStringLiteral("VR5") << 2408;
            QTest::addRow("generation %d, VK6", g ? 2 : 1)
                << g << QStringLiteral("VK6") << (g ? 0 : 2408);
        }
    }
    void emptyLogOfAVisitedLock()
    {
        QFETCH(bool, secondGeneration);
        QFETCH(QString, model);
        QFETCH(int, decoderText);
        useGeneration(secondGeneration);
        addLockWithLog(3, QStringLiteral("Server Room"), model, 3);
        setFunction(3, QStringLiteral("Receive Log"));
        auto w = window();
        sendAll(*w);
        if (QTest::currentTestFailed())
            return;
        LockPeer lock(model);
        lock.setEventLog({}, 0x06, 0x15, 0x24);
        collectLog(3, lock);
        const auto before = f->tableRows();

        if (decoderText != 0) {
            f->prompt->expectMessage(carrel::doorLine(3, QStringLiteral("Server Room")) +
                                     QLatin1Char('\r') + LangText(decoderText));
            f->prompt->expectMessage(LangText(1545) + QStringLiteral(" \r03,"));
        }
        run(*w, "Command2");
        QCOMPARE(w->panelText(1), LangText(1461));
        if (decoderText != 0) {
            QCOMPARE(resultOf(*w, 3), LangText(3025));
            QCOMPARE(changedRows(before, f->tableRows()), QStringList());
        } else {
            QCOMPARE(resultOf(*w, 3), LangText(3024));
            QCOMPARE(events(3, QStringLiteral("06/14/24")), 0);
            QCOMPARE(f->db()
                         .scalar(QStringLiteral("SELECT count(*) FROM %1 WHERE Event <> ''")
                                     .arg(accounts::logTableName(3)))
                         .toInt(),
                     0);
        }
        for (const QString& shown : f->prompt->shown())
            QVERIFY2(!shown.contains(LangText(3372)), qPrintable(shown));
    }
};

QTEST_MAIN(TestDeviceNotVisited)
#include "tst_devicenotvisited.moc"
