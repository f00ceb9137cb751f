// Sends through the transfer device after a receive of the locks' programs, against the simulated
// device of each generation and simulated locks the device has been to. A lock that was never given
// a schedule hands back none, so the received schedule view is empty and every later send carries
// it. A schedule view that cannot be sent (a lock brought a record whose time is no time of day)
// stops its own door only: nothing of that door goes to the device, the other doors are sent, and
// one box at the end names the door, its lock, the row and the way out. A device that stops
// answering names the doors it left untried.

#include "DeviceFixture.h"
#include "DevicePeer.h"
#include "DeviceWindowClicks.h"
#include "LockPeer.h"
#include "datastore/CurrentLock.h"
#include "device/TransferSteps.h"
#include "device/gen1/CarrelReceive.h"
#include "device/gen1/CarrelSend.h"
#include "device/gen2/Carrel2Receive.h"
#include "device/gen2/Carrel2Send.h"
#include "device/ui/DeviceWindow.h"
#include "schedules/CompileToView.h"
#include "support/ActWhen.h"
#include "support/EnglishTexts.h"

#include <QTest>

using namespace device;
using device::ui::DeviceWindow;
using peers::DevicePeer;
using peers::LockPeer;
using texts::LangText;

namespace {

constexpr int FrontDoor = 2, BackDoor = 3, SideDoor = 4;

// A lock as the device finds it at its door: the simulated lock's own memory, at firmware 25, with
// an empty event log.
std::unique_ptr<LockPeer> lockAt(const QString& model, int door)
{
    LockPeer::Options o;
    o.model = model;
    o.doorNo = door;
    o.firmware = 0x25;
    auto lock = std::make_unique<LockPeer>(o);
    lock->setEventLog({});
    return lock;
}

// The record a lock holds as its first schedule record (after the six fixed ones): every day at
// hour 25, minute 70, unlock. Decoded, its time is no time of day.
const QByteArray NoTimeRecord = QByteArray::fromHex("0AFA257004"
                                                    "0000000000");

void putFirstScheduleRecord(LockPeer& lock, const QByteArray& record)
{
    if (lock.family() == 1) {
        // Image position 6413 (from 1): block 51, byte 13.
        QByteArray block = lock.block(51);
        block.replace(12, 10, record);
        lock.setBlock(51, block);
    } else {
        QByteArray page = lock.page(832);
        page.replace(60, 10, record);
        lock.setPage(832, page);
    }
}

} // namespace

class TestDeviceReceivedSchedule : public QObject {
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
    // Rows of lock n's schedule view that hold anything.
    QStringList viewRows(int n)
    {
        QStringList rows;
        platform::Recordset rs = f->db().query(
            QStringLiteral("SELECT SchedNo, DayofMonth, Month, DayofWeek, Time, Event, UserorGroup "
                           "FROM %1 WHERE coalesce(DayofMonth, '') <> '' OR coalesce(Time, '') "
                           "<> '' OR coalesce(Event, '') <> '' ORDER BY SchedNo")
                .arg(platform::Database::quoteIdentifier(accounts::scheduleViewTableName(n))));
        for (; !rs.isEOF(); rs.moveNext()) {
            QStringList cells;
            for (int c = 0; c < 7; ++c)
                cells << rs.value(c).toString();
            rows << cells.join(QLatin1Char('|'));
        }
        return rows;
    }
    // Send All, answering its question; then the boxes it shows, in order.
    void sendAll(DeviceWindow& w, const QStringList& boxes = {})
    {
        f->prompt->expectMessage(LangText(1540), platform::MsgAnswer::Yes);
        for (const QString& box : boxes)
            f->prompt->expectMessage(box);
        run(w, "Command5");
    }
    // Receive Program at each door, the device having been to each lock.
    void receivePrograms(DeviceWindow& w, const std::map<int, LockPeer*>& locks)
    {
        for (const auto& [door, lock] : locks)
            setFunction(door, QStringLiteral("1"));
        w.refreshGrid();
        sendAll(w);
        QCOMPARE(w.panelText(1), LangText(1461));
        for (const auto& [door, lock] : locks)
            dev->collectFrom(door, *lock);
        f->prompt->expectMessage(LangText(1541));
        run(w, "Command2");
        QCOMPARE(w.panelText(1), LangText(1461));
        for (const auto& [door, lock] : locks)
            QCOMPARE(resultOf(w, door), LangText(3024));
        for (const auto& [door, lock] : locks)
            setFunction(door, QStringLiteral("2"));
        w.refreshGrid();
    }

private slots:
    void init()
    {
        f = std::make_unique<DeviceFixture>();
        testsupport::loadEnglishTexts();
        prepareTransfersOfBothGenerations();
        // The site sends the schedule from the schedule view, which is read-only.
        datastore::current().OptSVCompile = true;
        datastore::current().OptionROFlag = true;
        f->addFullLock(1, QStringLiteral("Front"), QStringLiteral("VR5"), FrontDoor);
        f->addFullLock(2, QStringLiteral("Back"), QStringLiteral("VK6"), BackDoor);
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

    // The device has been to a VR5 at door 2 and a VK6 at door 3 that were never given a schedule:
    // their schedule views stay empty, and Send All then carries both programs, each with the
    // empty schedule.
    void lockWithoutScheduleIsSentAgain_data()
    {
        QTest::addColumn<bool>("secondGeneration");
        QTest::newRow("first generation") << false;
        QTest::newRow("second generation") << true;
    }
    void lockWithoutScheduleIsSentAgain()
    {
        QFETCH(bool, secondGeneration);
        useGeneration(secondGeneration);
        auto front = lockAt(QStringLiteral("VR5"), FrontDoor);
        auto back = lockAt(QStringLiteral("VK6"), BackDoor);
        auto w = window();
        receivePrograms(*w, {{FrontDoor, front.get()}, {BackDoor, back.get()}});
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(viewRows(1), QStringList());
        QCOMPARE(viewRows(2), QStringList());

        sendAll(*w);
        QCOMPARE(w->panelText(1), LangText(1461));
        QCOMPARE(resultOf(*w, FrontDoor), LangText(3023));
        QCOMPARE(resultOf(*w, BackDoor), LangText(3023));
        // The device programs the VR5 at its door: its schedule is the six fixed records and
        // nothing after them.
        LockPeer programmed(QStringLiteral("VR5"));
        QVERIFY(dev->programPageLock(FrontDoor, programmed, {0, 1, 2, 3, 4, 5},
                                     {832, 833, 834, 835, 836, 837}, 1022));
        const QByteArray schedule = programmed.page(832).left(70);
        QCOMPARE(schedule.left(10).toHex(), QByteArray("0afa0000460000000000"));
        QCOMPARE(schedule.mid(60, 10), QByteArray(10, '\0'));
    }

    // The lock at door 2 brought a schedule record whose time is no time of day. Send All sends
    // door 3 and nothing of door 2, and tells why door 2 was not sent and what to do, as the
    // view is read-only or editable. Compile to Schedule View, the way it names, mends the view:
    // the next Send All carries both doors.
    void unsendableViewStopsOnlyItsDoor_data()
    {
        QTest::addColumn<bool>("secondGeneration");
        QTest::addColumn<QString>("model");
        QTest::addColumn<bool>("readOnly");
        for (bool g : {false, true})
            for (const char* model : {"VR2", "VR5", "VK6"})
                QTest::addRow("generation %d, %s", g ? 2 : 1, model)
                    << g << QString::fromLatin1(model) << true;
        QTest::newRow("generation 1, VR5, editable view")
            << false << QStringLiteral("VR5") << false;
    }
    void unsendableViewStopsOnlyItsDoor()
    {
        QFETCH(bool, secondGeneration);
        QFETCH(QString, model);
        QFETCH(bool, readOnly);
        useGeneration(secondGeneration);
        datastore::current().OptionROFlag = readOnly;
        f->addFullLock(3, QStringLiteral("Side"), model, SideDoor);
        auto side = lockAt(model, SideDoor);
        putFirstScheduleRecord(*side, NoTimeRecord);
        auto back = lockAt(QStringLiteral("VK6"), BackDoor);
        auto w = window();
        receivePrograms(*w, {{SideDoor, side.get()}, {BackDoor, back.get()}});
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(viewRows(3).size(), 1);
        QVERIFY2(viewRows(3).first().contains(QStringLiteral("|?|") + LangText(2261)),
                 qPrintable(viewRows(3).first()));

        const auto writtenBefore = dev->writtenSlots();
        sendAll(*w, {LangText(3813) + QStringLiteral("\r\r") +
                     LangText(3816).arg(SideDoor).arg(QStringLiteral("Side")) +
                     QStringLiteral(": Schedule view row 1: \"?\" is no time of day.\r\r") +
                     LangText(readOnly ? 3812 : 3811)});
        QCOMPARE(w->panelText(1), LangText(1462));
        QCOMPARE(resultOf(*w, BackDoor), LangText(3023));
        QCOMPARE(resultOf(*w, SideDoor), LangText(3025));
        // Nothing of door 4's program went to the device; door 3's did.
        QCOMPARE(dev->writtenSlots().count({SideDoor, 2}), size_t(0));
        QCOMPARE(dev->writtenSlots().count({BackDoor, 2}), size_t(1));
        QCOMPARE(writtenBefore.count({BackDoor, 2}), size_t(0));
        QTRY_COMPARE(dev->signOffCount(), 3);

        // The way out the box names: Compile to Schedule View for the lock.
        QCOMPARE(datastore::SetCurrentLock(f->db(), QStringLiteral("Side")),
                 datastore::LockOpenOutcome::Opened);
        schedules::CollectingMessageSink said;
        QCOMPARE(schedules::compileToScheduleView(said), schedules::CompileToViewOutcome::Written);
        sendAll(*w);
        QCOMPARE(w->panelText(1), LangText(1461));
        QCOMPARE(resultOf(*w, SideDoor), LangText(3023));
        QCOMPARE(dev->writtenSlots().count({SideDoor, 2}), size_t(1));
    }

    // The device stops taking what is sent at door 2: the send stops there and names the door it
    // did not try, door 3.
    void stoppedSendNamesTheDoorsNotTried_data()
    {
        QTest::addColumn<bool>("secondGeneration");
        QTest::newRow("first generation") << false;
        QTest::newRow("second generation") << true;
    }
    void stoppedSendNamesTheDoorsNotTried()
    {
        QFETCH(bool, secondGeneration);
        useGeneration(secondGeneration);
        setFunction(FrontDoor, QStringLiteral("2"));
        setFunction(BackDoor, QStringLiteral("2"));
        device::current().carrel2Timings.deviceReadyMs = 1500;
        device::current().carrelTimings.deviceReadyMs = 1500;
        device::current().carrel2Timings.blockLimitMs = 1500;
        device::current().carrel2Timings.headerLimitMs = 1500;
        device::current().carrelTimings.headerLimitMs = 1500;
        device::current().carrelTimings.pageLimitMs = 1500;
        auto w = window();
        testsupport::actWhen(
            w.get(), [] { return datastore::current().SlotDoorNo == QString::number(FrontDoor); },
            [this] { dev->setSilent(true); });
        sendAll(*w, {LangText(3815).arg(FrontDoor) + QLatin1Char('\r') +
                     LangText(3816).arg(BackDoor).arg(QStringLiteral("Back"))});
        QCOMPARE(w->panelText(1), LangText(1462));
        QCOMPARE(resultOf(*w, FrontDoor), LangText(3025));
        QCOMPARE(resultOf(*w, BackDoor), QString());
        QVERIFY(!w->transferBusy());
    }
};

QTEST_MAIN(TestDeviceReceivedSchedule)
#include "tst_devicereceivedschedule.moc"
