// The second-generation device link against the simulated device on a pseudo-terminal.

#include "DevicePeer.h"
#include "LockPeer.h"
#include "datastore/State.h"
#include "device/DeviceState.h"
#include "device/gen2/Carrel2Framing.h"
#include "device/gen2/Carrel2Link.h"
#include "link/Link.h"
#include "support/ActWhen.h"
#include "support/QuickPauses.h"
#include "support/ScriptedPrompt.h"
#include "texts/TextTable.h"

#include <QTest>

#include <memory>

using namespace device;
using namespace device::carrel2;
using peers::DeviceFault;
using peers::DevicePeer;

namespace {

QString T(int n)
{
    return QStringLiteral("T%1").arg(n);
}

QByteArray hex(const char* text)
{
    return QByteArray::fromHex(text);
}

// A test pattern of n pages: every page differs from its neighbours.
QByteArray pattern(int pages, int seed)
{
    QByteArray b(pages * 128, '\0');
    for (int i = 0; i < b.size(); ++i)
        b[i] = static_cast<char>((i * 7 + seed + i / 128) & 0xFF);
    return b;
}

int baudOfChoice(int choice)
{
    static constexpr int bauds[] = {9600, 19200, 28800, 57600};
    return choice < 0 ? 9600 : bauds[choice];
}

struct Session {
    testsupport::ScriptedPrompt prompt;
    std::unique_ptr<DevicePeer> dev;
    locklink::PortHost host;

    explicit Session(int speedChoice = Baud57600, DevicePeer::Options options = {})
    {
        datastore::reset();
        locklink::reset();
        device::reset();
        testsupport::shortenDesignedPauses();
        texts::resetTextTable();
        for (int n = 1000; n <= 3000; ++n)
            texts::setLangText(n, T(n));
        platform::setPrompt(&prompt);
        if (speedChoice >= 0)
            device::current().CarrelBaud[static_cast<size_t>(speedChoice)] = true;
        // Limits far off, so that a slow or busy machine ends no exchange early; the cases that
        // wait for a time-out shorten them (shortLimits).
        auto& t = device::current().carrel2Timings;
        t.deviceReadyMs = 30000;
        t.blockLimitMs = 20000;
        t.headerLimitMs = 20000;
        t.pageLimitMs = 20000;
        t.speed.overallMs = 20000;
        t.speed.replyMs = 5000;
        options.generation = 2;
        options.helloIntervalMs = 100;
        dev = std::make_unique<DevicePeer>(options);
        datastore::current().ModelFamily = datastore::LockFamily::One;
        locklink::current().PacketLength = 128;
        host.Comm1().setDevicePath(dev->devicePath());
        host.Comm1().setSettings(QStringLiteral("9600,N,8,1"));
        host.Comm1().setPortOpen(true);
    }
    // Short versions of the long waits, so the time-out paths run in a second or two.
    static void shortLimits()
    {
        auto& t = device::current().carrel2Timings;
        t.deviceReadyMs = 2000;
        t.blockLimitMs = 1500;
        t.headerLimitMs = 1500;
        t.pageLimitMs = 1500;
        t.speed.overallMs = 1200;
        t.speed.replyMs = 400;
    }
    ~Session()
    {
        if (host.Comm1().portOpen())
            host.Comm1().setPortOpen(false);
        platform::setPrompt(nullptr);
    }
    void slot(int door, int function, int family = 1)
    {
        datastore::current().SlotDoorNo = QString::number(door);
        locklink::current().SlotFunction = function;
        datastore::current().ModelFamily = datastore::familyOfNumber(family);
    }
    void header(const QByteArray& payload, int area)
    {
        QByteArray p = payload;
        QVERIFY(MakePacketZeroCarrel2(p, area));
        if (area != 0)
            locklink::current().PacketTable[SecondAreaHeaderSlot * area] =
                locklink::current().PacketTable[0];
    }
    locklink::LinkReply read(int door, int function, int area, int last)
    {
        slot(door, function);
        header(CarrelReadPayload(1, last), area);
        return DownLoadCarrel2(host, area);
    }
    bool write(int door, int function, QByteArray image, int pages)
    {
        slot(door, function);
        Makepacket3(image, 1, pages);
        header(CarrelWritePayload(1, pages), 0);
        return Up_loadCarrel2(host, 0, pages);
    }
};

} // namespace

class TestCarrel2Link : public QObject {
    Q_OBJECT
private slots:
    // The device greets with its hello: the header goes out in answer, and again as block 0
    // once the device's NAK has come.
    void helloIsAnsweredWithTheHeader()
    {
        Session s;
        QVERIFY(s.write(7, 2, pattern(3, 1), 3));
        QVERIFY(s.dev->helloCount() >= 1);
        const QList<QByteArray> headers = s.dev->headers();
        QCOMPARE(headers.size(), 2);
        QCOMPARE(headers[0], headers[1]);
        QCOMPARE(headers[0].left(8), hex("0004000201030702"));
        QCOMPARE(locklink::current().LinkReady, -1);
        for (int b = 1; b <= 3; ++b)
            QCOMPARE(s.dev->writtenBlock(7, 2, b), pattern(3, 1).mid((b - 1) * 128, 128));
        QCOMPARE(s.host.panel1(), T(1346));
        QCOMPARE(s.host.panel2(), T(1427) + QStringLiteral(" 3"));
    }

    // The first exchange switches both sides to the chosen speed; later ones do not again.
    void switchesSpeedOnce_data()
    {
        QTest::addColumn<int>("choice");
        QTest::addColumn<int>("code");
        QTest::newRow("9600") << int(Baud9600) << 0;
        QTest::newRow("19200") << int(Baud19200) << 1;
        QTest::newRow("28800") << int(Baud28800) << 2;
        QTest::newRow("57600") << int(Baud57600) << 4;
        QTest::newRow("no speed chosen") << -1 << 0;
    }
    void switchesSpeedOnce()
    {
        QFETCH(int, choice);
        QFETCH(int, code);
        Session s(choice);
        s.dev->setReadImage(4, 3, pattern(64, 2));
        // The write goes to another door: door 4's memory would give the written page back.
        QVERIFY(s.write(5, 1, pattern(1, 3), 1));
        const locklink::LinkReply r = s.read(4, 3, 0, 64);
        QVERIFY(r.isData());
        QCOMPARE(r.bytes, pattern(64, 2));
        QCOMPARE(s.dev->speedCodes(), QList<int>{code});
        QVERIFY(device::current().CarrelSpeedSet);
        QCOMPARE(s.host.Comm1().baudRate(), baudOfChoice(choice));
        QCOMPARE(s.dev->lineBaud(), baudOfChoice(choice));
        QCOMPARE(s.dev->deviceBaud(), baudOfChoice(choice));
    }

    // A device that hears the speed block and never answers: at a new speed the sides are left
    // at different speeds and the exchange fails within its limits; at 9600 they still meet.
    void refusedSpeed_data()
    {
        QTest::addColumn<int>("choice");
        QTest::addColumn<int>("code");
        QTest::addColumn<bool>("written");
        QTest::newRow("19200") << int(Baud19200) << 1 << false;
        QTest::newRow("28800") << int(Baud28800) << 2 << false;
        QTest::newRow("57600") << int(Baud57600) << 4 << false;
        QTest::newRow("9600") << int(Baud9600) << 0 << true;
    }
    void refusedSpeed()
    {
        QFETCH(int, choice);
        QFETCH(int, code);
        QFETCH(bool, written);
        DevicePeer::Options o;
        o.refuseSpeed = true;
        Session s(choice, o);
        Session::shortLimits();
        const bool ok = s.write(3, 1, pattern(1, 4), 1);
        QCOMPARE(ok, written);
        QVERIFY(!device::current().CarrelSpeedSet);
        QCOMPARE(s.dev->speedCodes().value(0), code);
        QCOMPARE(s.dev->speedConfirmations(), 0);
        QCOMPARE(s.dev->deviceBaud(), 9600);
        QCOMPARE(s.dev->writtenBlock(3, 1, 1), written ? pattern(1, 4) : QByteArray());
        QCOMPARE(locklink::current().CommCancel, written ? 0 : -1);
        if (!written) {
            QCOMPARE(s.host.panel1(), T(1429));
            QCOMPARE(s.host.panel2(), T(1428));
        }
    }

    // Faults of the line that the exchanges get over.
    void recoversFrom_data()
    {
        QTest::addColumn<int>("fault");
        QTest::addColumn<int>("speedBlocks");
        QTest::newRow("speed answer without the G's") << int(DeviceFault::GarbledSpeedAnswer) << 2;
        QTest::newRow("hello in place of an ACK") << int(DeviceFault::StrayHello) << 1;
    }
    void recoversFrom()
    {
        QFETCH(int, fault);
        QFETCH(int, speedBlocks);
        Session s;
        Session::shortLimits();
        s.dev->inject(DeviceFault(fault));
        QVERIFY(s.write(9, 2, pattern(4, 5), 4));
        for (int b = 1; b <= 4; ++b)
            QCOMPARE(s.dev->writtenBlock(9, 2, b), pattern(4, 5).mid((b - 1) * 128, 128));
        QCOMPARE(s.dev->speedCodes().size(), speedBlocks);
        QCOMPARE(s.dev->lineBaud(), 57600);
    }

    // A family-3 program goes over two areas: area 1's header is kept in entry 256.
    void writesTwoAreas()
    {
        Session s;
        s.slot(12, 2, 3);
        QByteArray image = pattern(282, 6);
        QCOMPARE(Makepacket3(image, 1, 255), 282);
        QCOMPARE(Makepacket3(image, 257, 283), 282);
        s.header(CarrelWritePayload(1, 27), 1);
        s.header(CarrelWritePayload(1, 255), 0);
        QVERIFY(Up_loadCarrel2(s.host, 0, 255));
        QVERIFY(Up_loadCarrel2(s.host, 256, 283));
        const auto written = s.dev->writtenSlots();
        const DevicePeer::WrittenSlot& w = written.at({12, 2});
        QCOMPARE(w.functionByte, 6);
        QCOMPARE(w.headerLast, 255);
        QCOMPARE(w.blocks.size(), size_t(255));
        QCOMPARE(w.areaHeaders.at(1), std::make_pair(1, 27));
        QCOMPARE(w.areaBlocks.at(1).size(), size_t(27));
        QCOMPARE(s.dev->writtenBlock(12, 2, 255), image.mid(254 * 128, 128));
        QCOMPARE(s.dev->writtenBlock(12, 2, 1, 1), image.mid(255 * 128, 128));
        QCOMPARE(s.dev->writtenBlock(12, 2, 27, 1), image.mid(281 * 128, 128));
    }

    // Read ranges include both ends, in the area the header names.
    void readsAnArea_data()
    {
        QTest::addColumn<int>("area");
        QTest::addColumn<int>("last");
        QTest::addColumn<int>("bytes");
        QTest::newRow("64 pages of area 0") << 0 << 64 << 8192;
        QTest::newRow("255 pages of area 0") << 0 << 255 << 32640;
        QTest::newRow("area 1") << 1 << 27 << 3456;
        QTest::newRow("slot header") << 2 << 1 << 128;
    }
    void readsAnArea()
    {
        QFETCH(int, area);
        QFETCH(int, last);
        QFETCH(int, bytes);
        Session s;
        const QByteArray image = pattern(DevicePeer::AreaPages[area], 10 + area);
        s.dev->setReadImage(20, 1, image, area);
        const locklink::LinkReply r = s.read(20, 1, area, last);
        QVERIFY(r.isData());
        QCOMPARE(r.bytes.size(), bytes);
        QCOMPARE(r.bytes, image.left(bytes));
        QCOMPARE(s.dev->headers().constLast().at(2), char(area));
    }

    // Faults of a read that the download gets over or reports.
    void readFaults_data()
    {
        QTest::addColumn<int>("fault");
        QTest::addColumn<bool>("data");
        QTest::newRow("bad sum") << int(DeviceFault::BadSum) << true;
        QTest::newRow("page repeated") << int(DeviceFault::RepeatPage) << true;
        QTest::newRow("wrong page number") << int(DeviceFault::WrongPage) << true;
        QTest::newRow("short page") << int(DeviceFault::ShortReply) << true;
        QTest::newRow("hello in place of the header's ACK") << int(DeviceFault::StrayHello) << true;
        QTest::newRow("falls silent") << int(DeviceFault::FallSilent) << false;
    }
    void readFaults()
    {
        QFETCH(int, fault);
        QFETCH(bool, data);
        Session s;
        Session::shortLimits();
        s.dev->setReadImage(5, 3, pattern(64, 7));
        s.dev->inject(DeviceFault(fault));
        const locklink::LinkReply r = s.read(5, 3, 0, 64);
        QCOMPARE(r.isData(), data);
        if (data)
            QCOMPARE(r.bytes, pattern(64, 7));
        else
            QCOMPARE(r.kind, locklink::LinkReply::Kind::TimeOut);
        QCOMPARE(locklink::current().CommCancel, data ? 0 : -1);
    }

    // An area beyond the packet table is refused before anything goes out.
    void refusesAnAreaOutsideTheTable_data()
    {
        QTest::addColumn<int>("area");
        QTest::newRow("5") << 5;
        QTest::newRow("-1") << -1;
    }
    void refusesAnAreaOutsideTheTable()
    {
        QFETCH(int, area);
        Session s;
        s.prompt.expectMessage(QStringLiteral("DownLoadCarrel2"));
        const locklink::LinkReply r = DownLoadCarrel2(s.host, area);
        QCOMPARE(r.kind, locklink::LinkReply::Kind::Error);
        QVERIFY(s.prompt.allAnswered());
        QCOMPARE(locklink::current().CommCancel, -1);
        QCOMPARE(s.dev->bytesReceived(), 0);
    }

    // A silent device: the ready wait ends, the port is given up and the host told.
    void silentDeviceEndsTheReadyWait()
    {
        Session s;
        Session::shortLimits();
        s.dev->setSilent(true);
        QVERIFY(!s.write(2, 1, pattern(1, 8), 1));
        QCOMPARE(s.host.panel1(), T(1398));
        QVERIFY(!s.host.Comm1().portOpen());
        QCOMPARE(s.host.failures(), 1);
        QCOMPARE(locklink::current().CommCancel, -1);
        QCOMPARE(locklink::current().LinkReady, 0);
    }

    void cancelOnEntrySendsNothing()
    {
        Session s;
        locklink::current().CommCancel = -1;
        QVERIFY(!s.write(2, 1, pattern(1, 8), 1));
        QCOMPARE(s.host.panel1(), T(1429));
        QCOMPARE(s.host.panel2(), T(1428));
        s.dev->setReadImage(2, 3, pattern(64, 1));
        QCOMPARE(s.read(2, 3, 0, 64).kind, locklink::LinkReply::Kind::Error);
        QCOMPARE(s.dev->bytesReceived(), 0);
    }

    void pulledCableEndsARead()
    {
        Session s;
        s.dev->setReadImage(9, 1, pattern(255, 4), 0);
        s.dev->pullCableAfterPages(10);
        const locklink::LinkReply r = s.read(9, 1, 0, 255);
        QVERIFY(!r.isData());
        QCOMPARE(locklink::current().CommCancel, -1);
        QVERIFY(s.prompt.allAnswered());
    }

    void cancelDuringAReadStopsIt()
    {
        Session s;
        s.dev->setReadImage(9, 1, pattern(255, 4), 0);
        // The device stops after the first page; the wait for the next outlasts any delay before
        // the cancel.
        s.dev->inject(DeviceFault::FallSilent);
        device::current().carrel2Timings.pageLimitMs = 60000;
        QObject guard;
        testsupport::actWhen(
            &guard, [&] { return s.dev->pagesSent() >= 1; },
            [] { locklink::current().CommCancel = -1; });
        const locklink::LinkReply r = s.read(9, 1, 0, 255);
        QCOMPARE(r.kind, locklink::LinkReply::Kind::Error);
        QCOMPARE(s.host.panel1(), T(1429));
    }

    // The clock registers from one reading, the headers built as for a family-1 lock.
    void clockWritesTheRegistersOfOneReading()
    {
        Session s;
        s.slot(6, 18, 3);
        const QDateTime when(QDate(2010, 10, 5), QTime(9, 7, 59));
        QVERIFY(UpdateDateCarrel2(s.host, when));
        const auto regs = s.dev->clockRegisters();
        QCOMPARE(regs.at(57), hex("09070000"));
        QCOMPARE(regs.at(56), hex("10051B00"));
        QCOMPARE(regs.at(75), hex("3000000000"));
        const QList<QByteArray> headers = s.dev->headers();
        // The weekday register for door 6, function 0x12 without the family-3 mark.
        QCOMPARE(headers.constLast().left(12), hex("000400034B30000000000612"));
        QCOMPARE(datastore::current().ModelFamily, datastore::LockFamily::Three);
        QCOMPARE(s.host.panel1(), T(1413));
    }

    // The sign-off switches the speed again and gives true only after the device's ACK.
    void signOff_data()
    {
        QTest::addColumn<bool>("acknowledged");
        QTest::newRow("acknowledged") << true;
        QTest::newRow("not acknowledged") << false;
    }
    void signOff()
    {
        QFETCH(bool, acknowledged);
        Session s;
        Session::shortLimits();
        QVERIFY(s.write(1, 1, pattern(1, 2), 1));
        if (!acknowledged)
            s.dev->inject(DeviceFault::NoSignOffAck);
        QCOMPARE(SignOffCarrel2(s.host), acknowledged);
        QCOMPARE(s.dev->signOffCount(), 1);
        QCOMPARE(s.dev->speedCodes().size(), 2);
        QCOMPARE(locklink::current().LinkReady, 0);
        QCOMPARE(locklink::current().CommCancel, 0);
        QCOMPARE(datastore::current().ModelFamily, datastore::LockFamily::One);
        QCOMPARE(s.host.panel1(), acknowledged ? T(1445) : T(1429));
        QVERIFY(!device::current().CarrelSpeedSet);
        // The device has ended the conversation (heard, answered or not): back at 9600, greeting.
        QTRY_COMPARE(s.dev->deviceBaud(), 9600);
    }

    // A conversation that was never signed off: the device gives up on it and greets again at
    // 9600, so the next one reaches it.
    void nextConversationAfterAnAbandonedOne()
    {
        DevicePeer::Options o;
        o.conversationIdleMs = 500;
        Session s(Baud19200, o);
        QVERIFY(s.write(1, 1, pattern(1, 2), 1));
        QCOMPARE(s.dev->deviceBaud(), 19200);
        // A new transfer starts over at 9600.
        locklink::current().LinkReady = 0;
        device::current().CarrelSpeedSet = false;
        s.host.Comm1().setSettings(QStringLiteral("9600,N,8,1"));
        QVERIFY(s.write(2, 1, pattern(1, 3), 1));
        QCOMPARE(s.dev->writtenBlock(2, 1, 1), pattern(1, 3));
        QCOMPARE(s.dev->speedCodes().size(), 2);
    }
    // A family-3 log as the device collected it at the door, read back in its two areas: 234
    // pages of log chunks (the newest page first) and the slot header with the log position,
    // the lock's date and the 'VVV' mark.
    void readsAFamily3Log()
    {
        Session s;
        peers::LockPeer lock(QStringLiteral("VK6"));
        QList<QByteArray> records;
        for (int k = 0; k < 100; ++k)
            records << QByteArray::fromHex("0810000100") + char(k);
        lock.setEventLog(records, 0x10, 0x05, 0x10);
        const DevicePeer::Family3Areas areas = DevicePeer::family3LogAreasOf(lock);
        QCOMPARE(areas.area0.size(), 117 * 256);
        // 100 records: pages 1024 and 1025 full (42 each), the newest on page 1026 at 3 + 6 * 15.
        QCOMPARE(areas.area0.mid(1, 255), lock.page(1026).left(255));
        QCOMPARE(areas.area0.mid(257, 255), lock.page(1025).left(255));
        QCOMPARE(areas.slotHeader.mid(16, 5), hex("005E100510"));
        s.dev->setFamily3ReadAreas(30, 3, areas);
        const locklink::LinkReply log = s.read(30, 3, 0, 234);
        QVERIFY(log.isData());
        QCOMPARE(log.bytes, areas.area0.left(234 * 128));
        const locklink::LinkReply header = s.read(30, 3, 2, 1);
        QVERIFY(header.isData());
        QCOMPARE(header.bytes, areas.slotHeader);
        QCOMPARE(header.bytes.mid(32, 3), QByteArray("VVV"));
    }
};

QTEST_GUILESS_MAIN(TestCarrel2Link)
#include "tst_carrel2link.moc"
