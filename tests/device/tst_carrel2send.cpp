// The second-generation send transfers through the real device window, against the simulated
// second-generation device on a pseudo-terminal.

#include "DeviceFixture.h"
#include "DevicePeer.h"
#include "DeviceWindowClicks.h"
#include "LockPeer.h"
#include "accounts/LockTables.h"
#include "datastore/Models.h"
#include "device/gen1/CarrelImages.h"
#include "device/gen1/CarrelSend.h"
#include "device/gen2/Carrel2Framing.h"
#include "device/gen2/Carrel2ProgramImage.h"
#include "device/gen2/Carrel2Send.h"
#include "device/ui/DeviceWindow.h"
#include "features/FeatureCodecs.h"
#include "link/Framing.h"
#include "link/Link.h"
#include "users/UserImageFamily1.h"
#include "users/UserImageFamily2.h"
#include "users/UserImageFamily3.h"

#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QPushButton>
#include <QTest>
#include <QTimer>

using namespace device;
using device::ui::DeviceWindow;
using peers::DeviceFault;
using peers::DevicePeer;

namespace {

// The blocks of one area of a written slot, joined in block order.
QByteArray joined(const std::map<int, QByteArray>& blocks)
{
    QByteArray out;
    for (const auto& [n, data] : blocks)
        out += data;
    return out;
}

} // namespace

class TestCarrel2Send : public QObject {
    Q_OBJECT
    std::unique_ptr<DeviceFixture> f;
    std::unique_ptr<DevicePeer> dev;

    void setFunction(int door, const QVariant& command)
    {
        f->db().execute(
            QStringLiteral("UPDATE Vorm SET Command = ? WHERE VormID = 1 AND DoorNo = ?"),
            {command, door});
    }
    // Lock n at door with all its tables, user 1 coded, user 299 ready for a send.
    void addFullLock(int n, const QString& name, const QString& model, int door)
    {
        platform::Database& d = f->db();
        accounts::CreateLockTables(d, n, datastore::familyOfModel(model), {});
        d.execute(QStringLiteral("INSERT INTO Accounts (Description, File, Tz, LockID, Version, "
                                 "Model, DoorNo) VALUES (?, ?, ?, ?, ?, ?, ?)"),
                  {name, accounts::userTableName(n), n, n, datastore::ProgramVersion, model, door});
        d.execute(QStringLiteral("UPDATE %1 SET DoorNo = ?")
                      .arg(platform::Database::quoteIdentifier(accounts::featureTableName(n))),
                  {door});
        f->setUser(n, 1, QStringLiteral("Code"), QStringLiteral("4711"));
        f->setUser(n, 2, QStringLiteral("Code"), QStringLiteral("2468"));
        f->setUser(n, 299, QStringLiteral("Code"), QStringLiteral("638"));
        f->setUser(n, 299, QStringLiteral("Status1"), true);
    }
    // Makes lock n current as the send does for its slot.
    void makeCurrent(int n, const QString& model)
    {
        SlotLock lock;
        lock.file = accounts::userTableName(n);
        lock.lockNo = n;
        lock.model = model;
        lock.family = datastore::familyOfModel(model);
        makeSlotLockCurrent(lock);
    }
    // What a Send Program slot of a family-2/3 lock n must carry, from the same builders' inputs.
    QByteArray expectedPageImage(int n, const QString& model)
    {
        const datastore::LockFamily openFamily = datastore::current().ModelFamily;
        makeCurrent(n, model);
        const bool family2 = datastore::current().ModelFamily == datastore::LockFamily::Two;
        const QVector<QByteArray> pages =
            family2 ? users::VR5::MakeAllPages() : users::MakeAllPagesVK();
        SendNotes notes;
        const QByteArray schedule = compileSchedule(0, notes);
        locklink::current().PacketLength = locklink::PageDataLength;
        QByteArray page(locklink::PageDataLength, char(0xFF));
        const QByteArray features = features::UpdateRegPack4(page, true).value_or(QByteArray());
        locklink::current().PacketLength = 128;
        datastore::current().CurLockFile.clear();
        datastore::current().ModelFamily = openFamily;
        const auto plan = family2 ? carrel2::family2ProgramImage(pages, schedule, features)
                                  : carrel2::family3ProgramImage(pages, schedule, features);
        return plan ? plan->image : QByteArray();
    }
    std::unique_ptr<DeviceWindow> window(int speedChoice = Baud57600)
    {
        datastore::current().CurAcctDesc = QStringLiteral("Site  ");
        datastore::current().Carrel2Mode = true;
        auto w = std::make_unique<DeviceWindow>();
        w->Comm1().setDevicePath(dev->devicePath());
        // The user's choices: the speed, and no clock unless a test ticks it.
        auto* speeds = w->findChild<QComboBox*>(QStringLiteral("cbBaud"));
        speeds->setCurrentIndex(speedChoice);
        emit speeds->activated(speedChoice);
        w->findChild<QCheckBox*>(QStringLiteral("Check1"))->setChecked(false);
        return w;
    }
    void newDevice(DevicePeer::Options o = {})
    {
        o.generation = 2;
        o.helloIntervalMs = 100;
        dev = std::make_unique<DevicePeer>(o);
    }
    // A send the user confirms; then the messages it is to show.
    void send(DeviceWindow& w, const char* button = "Command5", const QStringList& messages = {})
    {
        f->prompt->expectMessage(QString(), platform::MsgAnswer::Yes);
        for (const QString& m : messages)
            f->prompt->expectMessage(m);
        run(w, button);
    }

private slots:
    void init()
    {
        f = std::make_unique<DeviceFixture>();
        datastore::current().Carrel2Mode = true;
        auto& t = device::current().carrel2Timings;
        t.noticeMs = 50;
        // Limits far off, so that a slow or busy machine ends no exchange early; the cases that
        // wait for a time-out set their own.
        t.deviceReadyMs = 30000;
        t.blockLimitMs = 20000;
        t.speed.overallMs = 20000;
        newDevice();
        carrel2::registerSecondGenerationSends();
        f->addLock(1, QStringLiteral("Front"), 3, QStringLiteral("1050"));
        f->addLock(2, QStringLiteral("Side"), 17, QStringLiteral("123456"));
    }
    void cleanup()
    {
        QByteArray why;
        QVERIFY2(f->promptsAnswered(why), why.constData());
        registerTransferHalf(true, false, {});
        dev.reset();
        f.reset();
    }

    // Master-code slots and a family-3 program over two areas, then the clock and the sign-off;
    // Send Selected with every slot selected sends the same blocks.
    void sendCarriesEverySlot_data()
    {
        QTest::addColumn<QString>("button");
        QTest::newRow("Send All") << QStringLiteral("Command5");
        QTest::newRow("Send Selected") << QStringLiteral("Command6");
    }
    void sendCarriesEverySlot()
    {
        QFETCH(QString, button);
        addFullLock(3, QStringLiteral("Vault"), QStringLiteral("VK6"), 90);
        setFunction(3, QStringLiteral("1"));
        setFunction(17, QStringLiteral("Receive Log"));
        setFunction(90, QStringLiteral("Send Program to Lock"));
        f->db().execute(QStringLiteral("UPDATE Vorm SET Enabled = -1 WHERE Command <> ''"));
        const QByteArray expected = expectedPageImage(3, QStringLiteral("VK6"));
        QCOMPARE(expected.size(), carrel2::Family3ImageSize);
        auto w = window();
        w->findChild<QCheckBox*>(QStringLiteral("Check1"))->setChecked(true);
        send(*w, button.toLatin1().constData());
        QCOMPARE(w->panelText(1), texts::LangText(1461));

        const auto written = dev->writtenSlots();
        QCOMPARE(written.size(), size_t(3));
        QCOMPARE(written.at({3, 1}).functionByte, 0x11);
        QCOMPARE(written.at({17, 3}).functionByte, 0x13);
        QCOMPARE(dev->writtenBlock(3, 1, 1), MasterCodeImage(QStringLiteral("1050")).left(128));
        QCOMPARE(dev->writtenBlock(17, 3, 1), MasterCodeImage(QStringLiteral("123456")).left(128));
        QCOMPARE(written.at({3, 1}).blocks.size(), size_t(1));

        // The family-3 program: area 0's header with pages 1 to 255, then area 1's with 1 to 27.
        const DevicePeer::WrittenSlot& vault = written.at({90, 2});
        QCOMPARE(vault.functionByte, 0x16);
        QCOMPARE(vault.headerFirst, 1);
        QCOMPARE(vault.headerLast, 255);
        QCOMPARE(vault.areaHeaders.at(1), std::make_pair(1, 27));
        QCOMPARE(joined(vault.blocks), expected.left(255 * 128));
        QCOMPARE(joined(vault.areaBlocks.at(1)), expected.mid(255 * 128, 27 * 128));
        QStringList heard;
        for (const QByteArray& h : dev->headers())
            heard << QString::fromLatin1(h.left(8).toHex());
        const int area0 = static_cast<int>(heard.indexOf(QStringLiteral("0004000201ff5a16")));
        QVERIFY2(area0 >= 0, qPrintable(heard.join(QLatin1Char(' '))));
        QCOMPARE(heard.value(area0 + 1), QStringLiteral("00040102011b5a16"));

        // The clock after the last slot, with that slot's door and function; then the sign-off.
        QCOMPARE(dev->clockRegisters().size(), size_t(3));
        // The three register writes: door 90's function byte with the clock bit, built as for a
        // family-1 lock.
        const QStringList registers = heard.mid(heard.size() - 4, 3);
        QCOMPARE(registers.value(0).left(10), QStringLiteral("0004000339"));
        QCOMPARE(registers.value(1).left(10), QStringLiteral("0004000338"));
        QCOMPARE(registers.value(2).left(10), QStringLiteral("000400034b"));
        QCOMPARE(heard.last(), QStringLiteral("0004000400000100"));
        QTRY_COMPARE(dev->signOffCount(), 1);
        QVERIFY(!w->transferBusy());
        QVERIFY(!w->Comm1().portOpen());
        QCOMPARE(datastore::current().SlotDoorNo, QStringLiteral("1"));
        QVERIFY(!device::current().CarrelSpeedSet);
        QCOMPARE(locklink::current().LinkReady, 0);
    }
    // A Send Program slot of each family carries exactly what the builders make of the lock.
    void sendProgramOfEachFamily_data()
    {
        QTest::addColumn<QString>("model");
        QTest::addColumn<int>("functionByte");
        QTest::newRow("family 1") << QStringLiteral("VR2") << 0x02;
        QTest::newRow("family 2") << QStringLiteral("VR5") << 0x02;
        QTest::newRow("keypad-only family 3") << QStringLiteral("VQ1") << 0x06;
    }
    void sendProgramOfEachFamily()
    {
        QFETCH(QString, model);
        QFETCH(int, functionByte);
        addFullLock(3, QStringLiteral("Gate"), model, 40);
        setFunction(40, QStringLiteral("2"));
        QByteArray users, schedule, pageImage;
        if (model == QLatin1String("VR2")) {
            makeCurrent(3, model);
            users = users::VR2::Makedata();
            locklink::current().FirmwareVersion = 27;
            SendNotes notes;
            schedule = compileSchedule(27, notes);
            datastore::current().CurLockFile.clear();
        } else {
            pageImage = expectedPageImage(3, model);
        }
        auto w = window();
        send(*w);
        QCOMPARE(w->panelText(1), texts::LangText(1461));
        const DevicePeer::WrittenSlot slot = dev->writtenSlots().at({40, 2});
        QCOMPARE(slot.functionByte, functionByte);
        const QByteArray area0 = joined(slot.blocks);
        if (model == QLatin1String("VR2")) {
            // Pages 1 to 12 (the register tail of page 12 patched), then 50 to 62.
            QCOMPARE(slot.blocks.size(), size_t(25));
            QCOMPARE(area0.left(11 * 128), users.left(11 * 128));
            QCOMPARE(area0.mid(11 * 128, 92), users.mid(11 * 128, 92));
            const auto plan = carrel2::family1ScheduleImage(schedule);
            QVERIFY(plan);
            QCOMPARE(area0.mid(12 * 128), plan->image.mid(49 * 128, 13 * 128));
            QCOMPARE(slot.headerFirst, 50);
            QCOMPARE(slot.headerLast, 62);
        } else if (model == QLatin1String("VR5")) {
            QCOMPARE(slot.headerLast, 63);
            QCOMPARE(area0, pageImage.left(63 * 128));
        } else {
            QCOMPARE(area0, pageImage.left(255 * 128));
            QCOMPARE(joined(slot.areaBlocks.at(1)), pageImage.mid(255 * 128, 27 * 128));

            // The device programs the lock at the door; what it collects from that lock again
            // is what was sent, but for the bytes by which the lock names itself.
            peers::LockPeer::Options at40;
            at40.model = model;
            at40.doorNo = 40;
            peers::LockPeer lock(at40);
            QVERIFY(dev->programFamily3Lock(40, lock));
            const DevicePeer::Family3Areas back = DevicePeer::family3ProgramAreasOf(lock);
            QCOMPARE(back.area0, area0);
            QByteArray sent = pageImage.left(carrel2::Family3SentBytes);
            const QByteArray own = lock.page(1022);
            for (int i : {3, 10, 11})
                sent[35841 + i] = own.at(i);
            QCOMPARE(back.area0 + back.area1, sent);
            QCOMPARE(back.slotHeader.mid(32, 3), QByteArray("VVV"));
        }
        QVERIFY(!w->Comm1().portOpen());
    }

    // Every speed of the list: the device and the line move to it for the slots and again for
    // the sign-off; the device is back at 9600 afterwards.
    void sendAtEachSpeed_data()
    {
        QTest::addColumn<int>("choice");
        QTest::addColumn<int>("code");
        QTest::addColumn<int>("baud");
        QTest::newRow("9600") << int(Baud9600) << 0 << 9600;
        QTest::newRow("19200") << int(Baud19200) << 1 << 19200;
        QTest::newRow("28800") << int(Baud28800) << 2 << 28800;
        QTest::newRow("57600") << int(Baud57600) << 4 << 57600;
    }
    void sendAtEachSpeed()
    {
        QFETCH(int, choice);
        QFETCH(int, code);
        QFETCH(int, baud);
        setFunction(3, QStringLiteral("3"));
        auto w = window(choice);
        send(*w);
        QCOMPARE(w->panelText(1), texts::LangText(1461));
        QCOMPARE(dev->writtenBlock(3, 3, 1), MasterCodeImage(QStringLiteral("1050")).left(128));
        // The window's port was at the new speed when it confirmed each switch.
        QCOMPARE(dev->speedCodes(), (QList<int>{code, code}));
        QCOMPARE(dev->confirmedLineBauds(), (QList<int>{baud, baud}));
        QTRY_COMPARE(dev->deviceBaud(), 9600);
        QCOMPARE(dev->signOffCount(), 1);
    }

    // Faults of the device and the line: each send ends with its result, nothing hangs and the
    // window is idle again.
    void faults_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<bool>("completed");
        QTest::addColumn<int>("slotsWritten");
        // The send gives up at door 3 and says that it did not try door 90.
        QTest::addColumn<bool>("vaultUntried");
        QTest::newRow("silent device") << QStringLiteral("silent") << false << 0 << true;
        QTest::newRow("speed refused") << QStringLiteral("refuse") << false << 0 << true;
        QTest::newRow("garbled speed answer") << QStringLiteral("garbled") << true << 2 << false;
        QTest::newRow("stray hellos") << QStringLiteral("hello") << true << 2 << false;
        QTest::newRow("sign-off not acknowledged")
            << QStringLiteral("signoff") << true << 2 << false;
        QTest::newRow("pulled cable") << QStringLiteral("cable") << false << -1 << false;
        QTest::newRow("cancel") << QStringLiteral("cancel") << false << -1 << false;
    }
    void faults()
    {
        QFETCH(QString, fault);
        QFETCH(bool, completed);
        QFETCH(int, slotsWritten);
        QFETCH(bool, vaultUntried);
        addFullLock(3, QStringLiteral("Vault"), QStringLiteral("VK6"), 90);
        setFunction(3, QStringLiteral("1"));
        setFunction(90, QStringLiteral("2"));
        // The silent device and the refused speed end on time-outs.
        if (fault == QLatin1String("silent") || fault == QLatin1String("refuse")) {
            device::current().carrel2Timings.deviceReadyMs = 1500;
            device::current().carrel2Timings.speed.overallMs = 1500;
        }
        if (fault == QLatin1String("refuse")) {
            DevicePeer::Options o;
            o.refuseSpeed = true;
            newDevice(o);
        }
        auto w = window();
        if (fault == QLatin1String("silent"))
            dev->setSilent(true);
        else if (fault == QLatin1String("garbled"))
            dev->inject(DeviceFault::GarbledSpeedAnswer, 2);
        else if (fault == QLatin1String("hello"))
            dev->inject(DeviceFault::StrayHello, 3);
        else if (fault == QLatin1String("signoff"))
            dev->inject(DeviceFault::NoSignOffAck);
        // The cable is pulled, or the user cancels, while the family-3 program goes over.
        QTimer midProgram;
        connect(&midProgram, &QTimer::timeout, w.get(), [&] {
            if (dev->writtenBlock(90, 2, 20).isEmpty())
                return;
            midProgram.stop();
            if (fault == QLatin1String("cable"))
                dev->pullCable();
            else
                w->findChild<QPushButton*>(QStringLiteral("Command3"))->click();
        });
        if (fault == QLatin1String("cable") || fault == QLatin1String("cancel"))
            midProgram.start(2);
        // A pulled cable is named once, as the lost line.
        const bool cable = fault == QLatin1String("cable");
        texts::setLangText(locklink::LineLostText, QStringLiteral("The line was lost."));
        QStringList boxes;
        if (cable)
            boxes << QStringLiteral("The line was lost.");
        if (vaultUntried)
            boxes << texts::LangText(3815).arg(3) + QLatin1Char('\r') +
                         texts::LangText(3816).arg(90).arg(QStringLiteral("Vault"));
        send(*w, "Command5", boxes);
        QCOMPARE(w->panelText(1), texts::LangText(cable       ? locklink::LineLostText
                                                  : completed ? 1461
                                                              : 1462));
        if (slotsWritten >= 0)
            QCOMPARE(dev->writtenSlots().size(), size_t(slotsWritten));
        QCOMPARE(dev->signOffCount(), completed ? 1 : 0);
        QVERIFY(!w->transferBusy());
        QVERIFY(!w->Comm1().portOpen());
        QVERIFY(w->findChild<QPushButton*>(QStringLiteral("Command5"))->isEnabled());
        QCOMPARE(datastore::current().CurLockFile, QString());
        QCOMPARE(locklink::current().LinkReady, 0);
        QVERIFY(!device::current().CarrelSpeedSet);
    }

    // A slot that cannot be built ends the send with nothing of it sent and the device not signed
    // off; the next send, once the user has mended the slot, still reaches the device.
    void sendAfterAFailedSlot()
    {
        DevicePeer::Options o;
        o.conversationIdleMs = 800;
        newDevice(o);
        setFunction(3, QStringLiteral("3"));
        setFunction(17, QStringLiteral("3"));
        auto w = window(Baud28800);
        // A lock whose user table lost its rows: no master code to send.
        f->db().execute(QStringLiteral("DELETE FROM [User Data 2]"));
        send(*w, "Command5", {QString()});
        QCOMPARE(w->panelText(1), texts::LangText(1462));
        QCOMPARE(dev->writtenSlots().size(), size_t(1));
        QCOMPARE(dev->signOffCount(), 0);
        QVERIFY(!w->transferBusy());

        setFunction(17, QString());
        w->refreshSlots();
        send(*w);
        QCOMPARE(w->panelText(1), texts::LangText(1461));
        QCOMPARE(dev->signOffCount(), 1);
        QCOMPARE(dev->speedCodes(), (QList<int>{2, 2, 2}));
    }

    // The notice's pause lets Cancel work: the send ends before it reaches the device.
    void cancelDuringTheNotice_data()
    {
        QTest::addColumn<QString>("button");
        QTest::newRow("Send All") << QStringLiteral("Command5");
        QTest::newRow("Send Selected") << QStringLiteral("Command6");
    }
    void cancelDuringTheNotice()
    {
        QFETCH(QString, button);
        setFunction(3, QStringLiteral("1"));
        f->db().execute(QStringLiteral("UPDATE Vorm SET Enabled = -1 WHERE Command <> ''"));
        device::current().carrel2Timings.noticeMs = 60000;
        auto w = window();
        QTimer::singleShot(
            200, w.get(), [&] { w->findChild<QPushButton*>(QStringLiteral("Command3"))->click(); });
        QElapsedTimer took;
        took.start();
        send(*w, button.toLatin1().constData());
        QVERIFY(took.elapsed() < 30000); // not the whole pause
        QCOMPARE(w->panelText(1), texts::LangText(1462));
        QVERIFY(dev->headers().isEmpty());
        QVERIFY(!w->transferBusy());
        QVERIFY(!w->Comm1().portOpen());
    }

    // A slot naming a lock that is not in the account stops the send before that slot: no other
    // lock's program goes to its door.
    void sendStopsAtASlotWithoutALock()
    {
        setFunction(3, QStringLiteral("1"));
        auto w = window();
        f->db().execute(QStringLiteral(
            "UPDATE Vorm SET Description = 'Gone', Command = '2' WHERE VormID = 1 AND DoorNo = 5"));
        send(*w, "Command5", {QStringLiteral("5: Gone")});
        QCOMPARE(w->panelText(1), texts::LangText(1462));
        QCOMPARE(dev->writtenSlots().size(), size_t(1));
        QCOMPARE(dev->signOffCount(), 0);
    }
    // A family-2 slot carries the first 144 compiled records: the user is told which door lost
    // how many.
    void sendTellsWhatAFamily2ScheduleLoses()
    {
        addFullLock(3, QStringLiteral("Gate"), QStringLiteral("VR5"), 40);
        setFunction(40, QStringLiteral("2"));
        platform::Database& d = f->db();
        // 80 entries of two records each in the lock's time zone 1: 160 records.
        for (int i = 1; i <= 80; ++i)
            d.execute(
                QStringLiteral("INSERT INTO %1 (EventNo, Event, ID, Tzone) VALUES (?, ?, ?, 1)")
                    .arg(platform::Database::quoteIdentifier(accounts::scheduleTableName(3))),
                {100 + i, QStringLiteral("Enable User"), i});
        auto w = window();
        send(*w, "Command5", {texts::LangText(1151) + QStringLiteral(": 40: 16")});
        QCOMPARE(w->panelText(1), texts::LangText(1461));
        QCOMPARE(dev->writtenSlots().at({40, 2}).blocks.size(), size_t(63));
    }
};

QTEST_MAIN(TestCarrel2Send)
#include "tst_carrel2send.moc"
