// The second-generation receive transfers through the real device window, against the simulated
// second-generation device on a pseudo-terminal: programs and logs of each family, failed doors, a
// pulled cable, a cancel, an unacknowledged sign-off.

#include "Carrel2ReceiveBench.h"
#include "support/ActWhen.h"

using namespace carrel2bench;

class TestCarrel2Receive : public Carrel2ReceiveBench {
    Q_OBJECT
private slots:
    // No case here waits for a time-out: every limit is far off, so that a slow or busy machine
    // ends no exchange early.
    void init()
    {
        setUp();
        auto& t = device::current().carrel2Timings;
        t.deviceReadyMs = 30000;
        t.blockLimitMs = 20000;
        t.headerLimitMs = 20000;
        t.pageLimitMs = 20000;
        t.speed.overallMs = 20000;
        newDevice(8000);
    }
    void cleanup() { tearDown(); }

    // Send a lock's program, let the device program the simulated lock, receive it back: no lock
    // change is listed. Once the tables hold what the lock keeps (a first round trip: users
    // without a credential and the lock's own daylight bit), a second round trip leaves every
    // table as it was. A code changed since the send shows as the lock's change, for the user to
    // decide on.
    void programRoundTrip_data()
    {
        QTest::addColumn<QString>("model");
        QTest::newRow("family 1") << QStringLiteral("VR2");
        QTest::newRow("family 2") << QStringLiteral("VR5");
        QTest::newRow("family 3") << QStringLiteral("VK6");
        QTest::newRow("keypad-only family 3") << QStringLiteral("VR6");
    }
    void programRoundTrip()
    {
        QFETCH(QString, model);
        f->addFullLock(3, LockName, model, Door);
        const QString codesBefore = codes(3);
        LockPeer lock(lockAtDoor(model));
        QMap<QString, QStringList> before;
        for (int round = 1; round <= 2; ++round) {
            sendAndCollect(lock);
            if (QTest::currentTestFailed())
                return;
            setFunction(Door, QStringLiteral("1"));
            before = f->tableRows();
            listed.clear();
            auto w = window();
            receiveAll(*w);
            QCOMPARE(w->panelText(1), texts::LangText(1461));
            QCOMPARE(listed, QStringList{QStringLiteral("9 Back: 0")});
            QCOMPARE(codes(3), codesBefore);
            QTRY_COMPARE(dev->signOffCount(), 2 * round);
            QVERIFY(!w->Comm1().portOpen());
            QVERIFY(!device::current().CarrelSpeedSet);
        }
        QCOMPARE(changedRows(before, f->tableRows()), QStringList());

        // User 2's code is changed in the table after the send: the lock still has the old one.
        f->setUser(3, 2, QStringLiteral("Code"), QStringLiteral("1357"));
        listed.clear();
        auto w = window();
        receiveAll(*w);
        QCOMPARE(w->panelText(1), texts::LangText(1461));
        QCOMPARE(listed, QStringList{QStringLiteral("9 Back: 1")});
        QVERIFY(codes(3).contains(QStringLiteral("2:1357")));
    }

    // Logs of each family; a family-3 log from area 0 and the slot header, its newest page full or
    // its oldest records in the last of the 117 chunks.
    void logOfEachFamily_data()
    {
        QTest::addColumn<QString>("model");
        QTest::addColumn<int>("records");
        QTest::newRow("family 1") << QStringLiteral("VR2") << 5;
        QTest::newRow("family 2") << QStringLiteral("VR5") << 50;
        QTest::newRow("family 3") << QStringLiteral("VK6") << 50;
        QTest::newRow("family 3, newest page full") << QStringLiteral("VK6") << 84;
        QTest::newRow("family 3, all 117 chunks") << QStringLiteral("VK6") << 116 * 42 + 5;
    }
    void logOfEachFamily()
    {
        QFETCH(QString, model);
        QFETCH(int, records);
        f->addFullLock(3, LockName, model, Door);
        setFunction(Door, QStringLiteral("Receive Log"));
        LockPeer lock(model);
        lock.setEventLog(logRecords(lock.family(), records), 0x06, 0x15, 0x24);
        if (lock.family() == 1)
            dev->setReadImage(Door, 3, DevicePeer::logImageOf(lock));
        else if (lock.family() == 2)
            dev->setReadImage(Door, 3, DevicePeer::pageLogImageOf(lock));
        else
            dev->setFamily3ReadAreas(Door, 3, DevicePeer::family3LogAreasOf(lock));
        auto w = window();
        w->findChild<QCheckBox*>(QStringLiteral("Check1"))->setChecked(false);
        receiveAll(*w, false);
        QCOMPARE(w->panelText(1), texts::LangText(1461));
        QCOMPARE(logRows(3, lock.family() == 1 ? QStringLiteral("08:10") : QString()), records);
        QCOMPARE(eventlog::state().CarrelLogFix, false);
        // The family-3 log was read from area 0 (234 pages) and area 2 (the slot header), with
        // the slot's door and the log function (with the family-3 bit) in each header.
        if (lock.family() == 3) {
            QStringList reads;
            for (const QByteArray& h : dev->headers())
                if (h.at(3) == 1 && static_cast<uint8_t>(h.at(6)) == Door)
                    reads << QString::fromLatin1(h.left(8).toHex());
            reads.removeDuplicates(); // the header that answered the device's hello too
            QCOMPARE(reads, (QStringList{QStringLiteral("0004000101ea0907"),
                                         QStringLiteral("0004020101010907")}));
        }
    }

    // Door 3's program was collected at another door, door 17's has no format mark, door 5 names
    // a lock that is gone, door 9's family-3 slot header lacks 'VVV': all four are listed, nothing
    // of them is filed, no notice says that programs were received, and the receive still
    // completes.
    void failedDoorsAreListedAndNothingFiled()
    {
        f->addFullLock(3, LockName, QStringLiteral("VK6"), Door);
        for (int door : {3, 17, Door})
            setFunction(door, QStringLiteral("1"));
        QByteArray otherDoor(DevicePeer::SlotSize, '\0');
        otherDoor[8181] = 0x76;
        otherDoor[1408 + 108] = 4;
        dev->setReadImage(3, 1, otherDoor);
        QByteArray unmarked(DevicePeer::SlotSize, '\0');
        unmarked[1408 + 108] = 17;
        dev->setReadImage(17, 1, unmarked);
        LockPeer lock(lockAtDoor(QStringLiteral("VK6")));
        DevicePeer::Family3Areas areas = DevicePeer::family3ProgramAreasOf(lock);
        areas.slotHeader.replace(32, 3, "VVW");
        dev->setFamily3ReadAreas(Door, 1, areas);
        auto w = window();
        w->findChild<QCheckBox*>(QStringLiteral("Check1"))->setChecked(true);
        f->db().execute(QStringLiteral(
            "UPDATE Vorm SET Description = 'Gone', Command = '3' WHERE VormID = 1 AND DoorNo = 5"));
        const auto before = f->tableRows();
        f->prompt->expectMessage(texts::LangText(1538) + QLatin1Char('\r') + texts::LangText(1545) +
                                 QStringLiteral(" \r03,05,09,17,"));
        run(*w, "Command2");
        QCOMPARE(w->panelText(1), texts::LangText(1461));
        QCOMPARE(changedRows(before, f->tableRows()), QStringList());
        QVERIFY(listed.isEmpty());
        // The clock follows the last slot, then the sign-off.
        QCOMPARE(dev->clockRegisters().size(), size_t(3));
        QTRY_COMPARE(dev->signOffCount(), 1);
        QVERIFY(!w->transferBusy());
        QVERIFY(!w->Comm1().portOpen());
        QCOMPARE(f->prompt->busyDepth(), 0); // the hourglass is down again
        QCOMPARE(datastore::current().SlotDoorNo, QStringLiteral("0"));

        // The next receive starts with an empty list: door 17 alone fails now.
        f->db().execute(QStringLiteral("UPDATE Vorm SET Command = '' WHERE DoorNo <> 17"));
        f->prompt->expectMessage(QStringLiteral(" \r17,"));
        run(*w, "Command2");
        QCOMPARE(w->panelText(1), texts::LangText(1461));
    }

    // A pulled cable in the middle of a fetch: the receive ends, nothing is filed, nothing hangs.
    void pulledCable()
    {
        std::unique_ptr<DeviceWindow> w;
        failingReceive(
            w, [this] { dev->pullCableAfterPages(3); }, true);
    }

    // Close while the device is silent: no sign-off, the port closed, False.
    void cancelDuringAReceive()
    {
        setFunction(3, QStringLiteral("3"));
        setFunction(17, QStringLiteral("3"));
        dev->setSilent(true);
        // Close once door 3's slot is taken up; the wait for the device outlasts any delay before
        // the click.
        device::current().carrel2Timings.deviceReadyMs = 60000;
        auto w = window();
        testsupport::actWhen(
            w.get(), [] { return datastore::current().SlotDoorNo == QLatin1String("3"); },
            [&] { w->findChild<QPushButton*>(QStringLiteral("Command3"))->click(); });
        f->prompt->expectMessage(QStringLiteral(" \r03,"));
        run(*w, "Command2");
        QCOMPARE(w->panelText(1), texts::LangText(1462));
        QCOMPARE(dev->readCount(), 0);
        QCOMPARE(dev->signOffCount(), 0);
        QVERIFY(!w->transferBusy());
        QVERIFY(!w->Comm1().portOpen());
    }

    // An unacknowledged sign-off fails the receive, yet the failed doors are listed and the open
    // lock's windows refreshed, its program having been filed.
    void unacknowledgedSignOff()
    {
        f->addFullLock(3, LockName, QStringLiteral("VR2"), Door);
        LockPeer lock(lockAtDoor(QStringLiteral("VR2")));
        sendAndCollect(lock);
        setFunction(Door, QStringLiteral("1"));
        setFunction(17, QStringLiteral("1"));
        // What the device holds for door 17 is no image of its own.
        QByteArray damaged(DevicePeer::SlotSize, '\0');
        damaged[8181] = 0x57;
        dev->setReadImage(17, 1, damaged);
        auto& ds = datastore::current();
        ds.CurLockFile = accounts::userTableName(3);
        ds.CurLockNo = 3;
        ds.ModelFamily = datastore::LockFamily::One;
        int refreshed = 0;
        CarrelReceiveHooks hooks = carrelReceiveHooks();
        hooks.programChanged = [&refreshed] { ++refreshed; };
        setCarrelReceiveHooks(hooks);
        dev->inject(DeviceFault::NoSignOffAck);
        auto w = window();
        f->prompt->expectMessage(QStringLiteral(" \r17,"));
        run(*w, "Command2");
        QCOMPARE(w->panelText(1), texts::LangText(1462));
        QCOMPARE(refreshed, 1);
        QCOMPARE(dev->signOffCount(), 2);
        QCOMPARE(ds.CurLockFile, accounts::userTableName(3));
        QCOMPARE(ds.SlotDoorNo, QStringLiteral("1"));
        QVERIFY(!w->transferBusy());
    }

    // Receive Selected takes up only the selected slots and keeps its English notice.
    void receiveSelectedTakesOnlySelectedSlots()
    {
        f->addFullLock(3, LockName, QStringLiteral("VR2"), Door);
        setFunction(3, QStringLiteral("3"));
        setFunction(Door, QStringLiteral("3"));
        f->setSlot(1, Door, QStringLiteral("Enabled"), true);
        LockPeer lock(QStringLiteral("VR2"));
        lock.setEventLog(logRecords(1, 3), 0x06, 0x15, 0x24);
        dev->setReadImage(Door, 3, DevicePeer::logImageOf(lock));
        auto w = window();
        // The notices shown while the transfer runs.
        QStringList notices;
        QTimer watch;
        QObject::connect(&watch, &QTimer::timeout, [&notices] {
            for (QWidget* top : QApplication::topLevelWidgets()) {
                auto* notice = qobject_cast<shell::TimedNotice*>(top);
                if (notice && notice->isVisible() &&
                    !notices.contains(notice->m_messageLabel->text()))
                    notices << notice->m_messageLabel->text();
            }
        });
        watch.start(10);
        run(*w, "Command1");
        watch.stop();
        QCOMPARE(w->panelText(1), texts::LangText(1461));
        QCOMPARE(dev->readCount(), 1);
        QCOMPARE(logRows(3, QStringLiteral("08:10")), 3);
        QCOMPARE(notices, QStringList{QStringLiteral(
                              "Please Press Carrel Green Button\n     to Enter PC COMM mode!")});
    }
};

QTEST_MAIN(TestCarrel2Receive)
#include "tst_carrel2receive.moc"
