// The second-generation receive against a simulated device that falls silent in one memory area
// of a family-3 slot: the text of the failed reply, nothing filed, and the next receive reaching
// the device again.

#include "Carrel2ReceiveBench.h"

using namespace carrel2bench;

class TestCarrel2ReceiveSilence : public Carrel2ReceiveBench {
    Q_OBJECT
private slots:
    void init() { setUp(); }
    void cleanup() { tearDown(); }

    // Silence in one area of a family-3 fetch: the text of the first failed reply in the checking
    // order (program: area 1, area 2, area 0; log: the slot header, then area 0), nothing filed.
    void silenceInAFamily3Area_data()
    {
        QTest::addColumn<int>("command");
        QTest::addColumn<int>("area");
        QTest::addColumn<int>("text");
        QTest::newRow("program, area 0") << 1 << 0 << 1433; // areas 1 and 2 then refused
        QTest::newRow("program, area 1") << 1 << 1 << 1432;
        QTest::newRow("program, area 2") << 1 << 2 << 1432;
        QTest::newRow("log, area 0") << 3 << 0 << 1432; // the header then refused
        QTest::newRow("log, area 2") << 3 << 2 << 1433;
    }
    void silenceInAFamily3Area()
    {
        QFETCH(int, command);
        QFETCH(int, area);
        QFETCH(int, text);
        f->addFullLock(3, LockName, QStringLiteral("VK6"), Door);
        LockPeer lock(lockAtDoor(QStringLiteral("VK6")));
        lock.setEventLog(logRecords(3, 20));
        dev->setFamily3ReadAreas(Door, 1, DevicePeer::family3ProgramAreasOf(lock));
        dev->setFamily3ReadAreas(Door, 3, DevicePeer::family3LogAreasOf(lock));
        dev->setSilentArea(area);
        auto w = window();
        const auto before = f->tableRows();
        QVERIFY(carrel::preparePort(*w));
        SlotLock slotLock;
        slotLock.file = accounts::userTableName(3);
        slotLock.lockNo = 3;
        slotLock.model = QStringLiteral("VK6");
        slotLock.family = datastore::LockFamily::Three;
        makeSlotLockCurrent(slotLock);
        datastore::current().SlotDoorNo = QString::number(Door);
        locklink::current().SlotFunction = command;
        QCOMPARE(carrel2::Carrel2Execute(*w, command, Door, LockName), ReceiveOutcome::Failed);
        QCOMPARE(w->panelText(1), texts::LangText(text));
        QCOMPARE(w->panelText(2), QString());
        QCOMPARE(changedRows(before, f->tableRows()), QStringList());
        QVERIFY(listed.isEmpty());
        carrel::closePort(*w);
    }

    // Through the window, a time-out ends the receive (the device is lost to the conversation):
    // the slot is listed as failed and nothing is filed; the next receive reaches the device again
    // and files the slot.
    void receiveAfterASilentAreaReachesTheDevice()
    {
        std::unique_ptr<DeviceWindow> w;
        failingReceive(w, [this] { dev->setSilentArea(1); });
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(dev->signOffCount(), 0);

        dev->setSilentArea(-1);
        receiveAll(*w);
        QCOMPARE(w->panelText(1), texts::LangText(1461));
        // Filed: the lock's users (a lock fresh from the factory) are listed against the table.
        QCOMPARE(listed.size(), 1);
        QVERIFY(listed[0].startsWith(QStringLiteral("9 Back: ")));
        QTRY_COMPARE(dev->signOffCount(), 1);
    }
};

QTEST_MAIN(TestCarrel2ReceiveSilence)
#include "tst_carrel2receivesilence.moc"
