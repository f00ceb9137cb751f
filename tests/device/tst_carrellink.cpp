// The first-generation device link against the simulated device on a pseudo-terminal.

#include "DevicePeer.h"
#include "datastore/State.h"
#include "device/DeviceState.h"
#include "device/gen1/CarrelLink.h"
#include "link/Link.h"
#include "support/ActWhen.h"
#include "support/QuickPauses.h"
#include "support/ScriptedPrompt.h"
#include "texts/TextTable.h"

#include <QRegularExpression>
#include <QTest>

#include <memory>

using namespace device;
using peers::DeviceFault;
using peers::DevicePeer;

namespace {

// Stands in for the real message of number n, so the panel checks depend on message numbers and
// not on wording or language.
QString T(int n)
{
    return QStringLiteral("T%1").arg(n);
}

QByteArray hex(const char* text)
{
    return QByteArray::fromHex(text);
}

// A test pattern for a whole slot: every page differs from its neighbours.
QByteArray pattern(int seed)
{
    // From one 128-byte page to the next the values rise by 129 modulo 256 (7 * 128 + 1), so no
    // two of the 64 pages are equal. With seed 3, page 1 starts with 3 and page 2 with 132.
    QByteArray b(DevicePeer::SlotSize, '\0');
    for (int i = 0; i < b.size(); ++i)
        b[i] = static_cast<char>((i * 7 + seed + i / 128) & 0xFF);
    return b;
}

// One open connection to a fresh simulated device, on top of the global states that the link code
// reads. Members are destroyed in reverse order, so the host goes before the device whose terminal
// it uses, and the prompt goes last.
struct Session {
    testsupport::ScriptedPrompt prompt;
    std::unique_ptr<DevicePeer> dev;
    locklink::PortHost host;

    // The resets must come first, because the family, the timings and the link settings made below
    // live in the global states. A test that wants other values sets them after constructing its
    // Session.
    Session()
    {
        datastore::reset();
        locklink::reset();
        device::reset();
        testsupport::shortenDesignedPauses();
        texts::resetTextTable();
        for (int n = 1000; n <= 3000; ++n)
            texts::setLangText(n, T(n));
        // The platform is handed a plain pointer to a member, which the destructor has to withdraw
        // before that member dies.
        platform::setPrompt(&prompt);
        // Short versions of the long waits, so the time-out paths run in a second or two.
        auto& t = device::current().carrelTimings;
        t.deviceReadyMs = 1500;
        t.blockLimitMs = 1500;
        t.headerLimitMs = 1500;
        t.pageLimitMs = 1500;
        // This wait belongs to the link's own timings, not to the device timings shortened above.
        locklink::current().timings.pageNakWaitMs = 1500;
        dev = std::make_unique<DevicePeer>();
        datastore::current().ModelFamily = datastore::LockFamily::One;
        host.Comm1().setDevicePath(dev->devicePath());
        host.Comm1().setSettings(QStringLiteral("9600,N,8,1"));
        host.Comm1().setPortOpen(true);
    }
    ~Session()
    {
        // A failed exchange may have closed the port already, as it does with a silent device.
        if (host.Comm1().portOpen())
            host.Comm1().setPortOpen(false);
        platform::setPrompt(nullptr);
    }
    // Door and function are not passed to the link calls but left in global state, the door as
    // text and the function as a number. This must happen before CarrelHeader, which puts both
    // into the block.
    void slot(int door, int function)
    {
        datastore::current().SlotDoorNo = QString::number(door);
        locklink::current().SlotFunction = function;
    }
    // Asks for pages 1 to 64, the whole slot of 8192 bytes. The block that CarrelHeader returns is
    // dropped here, since DownLoadCarrel works from what that call left in the shared link state;
    // the order of the three calls matters.
    locklink::LinkReply read(int door, int function)
    {
        slot(door, function);
        CarrelHeader(CarrelReadPayload(1, 64));
        return DownLoadCarrel(host);
    }
    // Runs a complete upload: name the slot, build the header, frame the image, then send. The
    // block numbers are 1-based and inclusive, and the header announces just this range even where
    // one more block gets framed.
    bool write(int door, int function, QByteArray image, int first, int last)
    {
        slot(door, function);
        CarrelHeader(CarrelWritePayload(first, last));
        // Has to be set before Makepacket3 cuts the image into blocks.
        locklink::current().PacketLength = 128;
        // A single block is framed with the one after it: framing one block alone takes the
        // whole image.
        locklink::Makepacket3(image, first, first == last ? last + 1 : last);
        // Sending stops at last, so the extra block framed for a single-block write stays unsent:
        // write(…, 1, 1) frames blocks 1 and 2 and uploads block 1.
        return Up_loadCarrel(host, 0, last);
    }
};

} // namespace

// Tests that need a connection build their own Session, so a cancel flag, closed port or injected
// fault does not carry over to the next. The header and clock payload tests check bytes alone and
// do without a device.
class TestCarrelLink : public QObject {
    Q_OBJECT
private slots:
    void headers_data()
    {
        QTest::addColumn<QByteArray>("payload");
        QTest::addColumn<int>("door");
        QTest::addColumn<int>("function");
        QTest::addColumn<QByteArray>("start"); // the block's first bytes
        QTest::addColumn<int>("sum");
        // A write carries 02 and a read 01, followed by the first and last block, the door and the
        // function: 02 01 01 05 13 here, and 01 01 40 05 11 for a read of blocks 1 to 64.
        QTest::newRow("receive log, door 5, clock")
            << CarrelWritePayload(1, 1) << 5 << 0x13 << hex("0100FF0500000201010513") << 0x21;
        QTest::newRow("read pages 1 to 64")
            << CarrelReadPayload(1, 64) << 5 << 0x11 << hex("0100FF0500000101400511") << 0x5D;
        // The sign-off has neither door nor function in it, although both are set; a 09 or 42
        // would show up in the zero fill and in the sum.
        QTest::newRow("sign-off") << CarrelSignOffPayload() << 9 << 0x42 << hex("0100FF03000004")
                                  << 0x07;
    }
    void headers()
    {
        QFETCH(QByteArray, payload);
        QFETCH(int, door);
        QFETCH(int, function);
        QFETCH(QByteArray, start);
        QFETCH(int, sum);
        // No Session is built here, so the global states that CarrelHeader reads are reset by
        // hand.
        datastore::reset();
        locklink::reset();
        datastore::current().ModelFamily =
            datastore::LockFamily::Three; // the header is framed for family 1 whatever it is
        datastore::current().SlotDoorNo = QString::number(door);
        locklink::current().SlotFunction = function;
        const QByteArray block = CarrelHeader(payload);
        QCOMPARE(block.size(), 132);
        QCOMPARE(block.left(start.size()), start);
        // Zeros fill the block up to the sum in its last byte, index 131.
        QCOMPARE(block.mid(start.size(), 131 - start.size()), QByteArray(131 - start.size(), '\0'));
        // The sum is the low byte of the bytes added up. For the first row 05 + 02 + 01 + 01 + 05
        // + 13 gives 21 in hex; the leading 01 and FF add 100 hex and so leave the low byte
        // unchanged.
        QCOMPARE(static_cast<uint8_t>(block.at(131)), static_cast<uint8_t>(sum));
        // The caller's family must come back after the header has been framed for another one.
        QCOMPARE(datastore::current().ModelFamily, datastore::LockFamily::Three);
    }

    void clockPayloads_data()
    {
        QTest::addColumn<QDateTime>("when");
        QTest::addColumn<QByteArray>("time");
        QTest::addColumn<QByteArray>("date");
        QTest::addColumn<QByteArray>("weekday");
        // Digits are packed two to a byte. In the date a zero digit of the year becomes B, while
        // zeros in month and day stay: 2000 gives BB, 2010 gives 1B and 2005 gives B5, but month
        // 01 remains 01. Hours and minutes keep their zeros too.
        QTest::newRow("1 Jan 2000 00:00, Saturday")
            << QDateTime(QDate(2000, 1, 1), QTime(0, 0)) << hex("033900000000")
            << hex("03380101BB00") << hex("034B7000000000");
        QTest::newRow("10 Oct 2010 09:05, Sunday")
            << QDateTime(QDate(2010, 10, 10), QTime(9, 5)) << hex("033909050000")
            << hex("033810101B00") << hex("034B1000000000");
        QTest::newRow("20 Oct 2005 23:59, Thursday")
            << QDateTime(QDate(2005, 10, 20), QTime(23, 59)) << hex("033923590000")
            << hex("03381020B500") << hex("034B5000000000");
    }
    void clockPayloads()
    {
        QFETCH(QDateTime, when);
        QFETCH(QByteArray, time);
        QFETCH(QByteArray, date);
        QFETCH(QByteArray, weekday);
        QCOMPARE(CarrelTimePayload(when), time);
        QCOMPARE(CarrelDatePayload(when), date);
        QCOMPARE(CarrelWeekdayPayload(when), weekday);
    }

    void uploadKeepsBlocksWithTheSlot()
    {
        Session s;
        const QByteArray image = pattern(3);
        QVERIFY(s.write(17, 0x52, image, 1, 12));
        // Flags of the link state use -1 for true and 0 for false.
        QCOMPARE(locklink::current().LinkReady, -1);
        const auto written = s.dev->writtenSlots();
        QCOMPARE(written.size(), size_t(1));
        // The device files a slot under the door and the low four bits of the function, so 52 hex
        // is found under 2, while functionByte keeps the full value. The size check before it
        // matters, as at() throws on a missing key.
        const auto& slot = written.at({17, 2});
        QCOMPARE(slot.doorNo, 17);
        QCOMPARE(slot.functionByte, 0x52);
        QCOMPARE(slot.headerFirst, 1);
        QCOMPARE(slot.headerLast, 12);
        QCOMPARE(slot.blocks.size(), size_t(12));
        for (int n = 1; n <= 12; ++n)
            QCOMPARE(slot.blocks.at(n), image.mid((n - 1) * 128, 128));
        QCOMPARE(s.host.panel1(), T(1346));
        // The second panel line ends with the number of the last block sent.
        QCOMPARE(s.host.panel2(), T(1427) + QStringLiteral(" 12"));
    }

    void uploadRetriesARefusedHeader()
    {
        Session s;
        s.dev->inject(DeviceFault::NakHeader);
        QVERIFY(s.write(2, 1, pattern(1), 1, 1));
        // The device heard the header twice, once refused and once accepted, and the refusal
        // leaves no trace in the data or in the cancel flag.
        QCOMPARE(s.dev->headers().size(), 2);
        QCOMPARE(s.dev->writtenBlock(2, 1, 1), pattern(1).left(128));
        QCOMPARE(locklink::current().CommCancel, 0);
    }

    void uploadGivesUpOnALateAck()
    {
        Session s;
        // Ten late answers are enough to outlast the retries, so the upload ends by itself. It
        // sets the cancel flag and shows the same two messages as a cancel made during a download.
        s.dev->inject(DeviceFault::LateAck, 10);
        QVERIFY(!s.write(2, 1, pattern(1), 1, 1));
        QCOMPARE(locklink::current().CommCancel, -1);
        QCOMPARE(s.host.panel1(), T(1429));
        QCOMPARE(s.host.panel2(), T(1428));
    }

    void silentDeviceEndsWithNoDevice_data()
    {
        QTest::addColumn<bool>("download");
        QTest::newRow("upload") << false;
        QTest::newRow("download") << true;
    }
    void silentDeviceEndsWithNoDevice()
    {
        QFETCH(bool, download);
        Session s;
        s.dev->setSilent(true);
        if (download)
            QCOMPARE(s.read(5, 3).kind, locklink::LinkReply::Kind::Error);
        else
            QVERIFY(!s.write(5, 3, pattern(1), 1, 1));
        // The history is searched because a later message may have replaced this one on the panel.
        QCOMPARE(s.host.panel1History().contains(T(1398)), true);
        QCOMPARE(locklink::current().CommCancel, -1);
        QCOMPARE(locklink::current().LinkReady, 0);
        // Giving up closes the port and counts as a single failure, for an upload as for a
        // download.
        QVERIFY(!s.host.Comm1().portOpen());
        QCOMPARE(s.host.failures(), 1);
    }

    void downloadGivesTheSlot()
    {
        Session s;
        const QByteArray image = pattern(9);
        // Stored under function 3 but requested as 13 hex: the device picks the slot by the low
        // four bits here too.
        s.dev->setReadImage(5, 3, image);
        const locklink::LinkReply r = s.read(5, 0x13);
        QVERIFY(r.isData());
        QCOMPARE(r.bytes.size(), 8192);
        QCOMPARE(r.bytes, image);
        // One request delivers all 64 pages; a second one would mean that the download had started
        // over.
        QCOMPARE(s.dev->readCount(), 1);
        QCOMPARE(locklink::current().CommCancel, 0);
    }

    void downloadRidesOutLineFaults_data()
    {
        QTest::addColumn<int>("fault");
        QTest::addColumn<int>("count");
        // The counts stay below the number of failures on one page that ends a download, so in
        // each row the image must arrive complete, with no page doubled, missing or out of place.
        QTest::newRow("bad sum on the first page") << int(DeviceFault::BadSum) << 1;
        QTest::newRow("four bad sums") << int(DeviceFault::BadSum) << 4;
        QTest::newRow("a repeated page") << int(DeviceFault::RepeatPage) << 3;
        QTest::newRow("a wrong page") << int(DeviceFault::WrongPage) << 2;
        QTest::newRow("a short reply") << int(DeviceFault::ShortReply) << 2;
        QTest::newRow("a refused header") << int(DeviceFault::NakHeader) << 1;
    }
    void downloadRidesOutLineFaults()
    {
        QFETCH(int, fault);
        QFETCH(int, count);
        Session s;
        const QByteArray image = pattern(4);
        s.dev->setReadImage(9, 1, image);
        s.dev->inject(static_cast<DeviceFault>(fault), count);
        const locklink::LinkReply r = s.read(9, 1);
        QVERIFY(r.isData());
        QCOMPARE(r.bytes, image);
        QCOMPARE(locklink::current().CommCancel, 0);
    }

    void downloadFailures_data()
    {
        QTest::addColumn<int>("fault");
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("kind");
        // The first page's failure is not counted; five more on that page end the download.
        QTest::newRow("five bad sums on one page")
            << int(DeviceFault::BadSum) << 6 << int(locklink::LinkReply::Kind::Error);
        QTest::newRow("five wrong pages")
            << int(DeviceFault::WrongPage) << 6 << int(locklink::LinkReply::Kind::Error);
        QTest::newRow("four bad sums, then the page")
            << int(DeviceFault::BadSum) << 5 << int(locklink::LinkReply::Kind::Data);
    }
    void downloadFailures()
    {
        QFETCH(int, fault);
        QFETCH(int, count);
        QFETCH(int, kind);
        Session s;
        s.dev->setReadImage(9, 1, pattern(4));
        s.dev->inject(static_cast<DeviceFault>(fault), count);
        const locklink::LinkReply r = s.read(9, 1);
        QCOMPARE(int(r.kind), kind);
        // The cancel flag goes with the result: clear when data came back, set when the download
        // was given up.
        QCOMPARE(locklink::current().CommCancel, r.isData() ? 0 : -1);
    }

    void downloadTimesOutWhenTheDeviceFallsSilent()
    {
        Session s;
        s.dev->setReadImage(9, 1, pattern(4));
        s.dev->inject(DeviceFault::FallSilent, 1);
        const locklink::LinkReply r = s.read(9, 1);
        // Silence after the transfer has begun is reported as TimeOut, unlike a device that never
        // answers, which gives Error.
        QCOMPARE(r.kind, locklink::LinkReply::Kind::TimeOut);
        QCOMPARE(locklink::current().CommCancel, -1);
    }

    void downloadEndsOnAPulledCable()
    {
        Session s;
        s.dev->setReadImage(9, 1, pattern(4));
        s.dev->pullCableAfterPages(2);
        const locklink::LinkReply r = s.read(9, 1);
        // Two of 64 pages arrive before the line goes dead. What matters is that no partial image
        // is passed off as data; whether the end is an Error or a TimeOut is left open.
        QVERIFY(!r.isData());
        QCOMPARE(locklink::current().CommCancel, -1);
    }

    void downloadStopsOnCancel()
    {
        Session s;
        s.dev->setReadImage(9, 1, pattern(4));
        // The device stops after the first page; the wait for the next outlasts any delay before
        // the cancel.
        s.dev->inject(DeviceFault::FallSilent);
        // Replaces the 1500 ms set by Session, so it has to follow the construction of s. An Error
        // within this minute can then come from the cancel and not from the time limit.
        device::current().carrelTimings.pageLimitMs = 60000;
        // Declared after s and therefore destroyed before it, while the device that the condition
        // below reads through its reference still exists.
        QObject guard;
        // The read blocks this function until it ends, so the cancel has to be arranged before it
        // starts.
        testsupport::actWhen(
            &guard, [&] { return s.dev->pagesSent() >= 1; },
            [] { locklink::current().CommCancel = -1; });
        const locklink::LinkReply r = s.read(9, 1);
        QCOMPARE(r.kind, locklink::LinkReply::Kind::Error);
        QCOMPARE(s.host.panel1(), T(1429));
        QCOMPARE(s.host.panel2(), T(1428));
    }

    void clockWritesTheRegistersOfOneReading()
    {
        Session s;
        const QDateTime when(QDate(2000, 1, 1), QTime(0, 0));
        QVERIFY(UpdateDateCarrel(s.host, when));
        const auto regs = s.dev->clockRegisters();
        // The registers hold the payloads without their first two bytes, the second of which is
        // the register number: 39 hex is 57 for the time, 38 is 56 for the date and 4B is 75 for
        // the weekday.
        QCOMPARE(regs.at(57), hex("00000000"));
        QCOMPARE(regs.at(56), hex("0101BB00"));
        QCOMPARE(regs.at(75), hex("7000000000"));
        // The filter keeps three messages and their order, and ignores whatever else the link
        // wrote to the panel in between.
        QCOMPARE(
            s.host.panel1History().filter(QRegularExpression(QStringLiteral("^T14(05|15|13)$"))),
            (QStringList{T(1405), T(1415), T(1413)}));
    }

    void clockStopsAtTheFirstRefusedWrite()
    {
        Session s;
        s.dev->setSilent(true);
        QVERIFY(!UpdateDateCarrel(s.host, QDateTime(QDate(2000, 1, 1), QTime(0, 0))));
        QCOMPARE(s.host.panel1(), T(1406));
        // With the first write failing, none of the three registers may have been set.
        QVERIFY(s.dev->clockRegisters().empty());
    }

    void signOff()
    {
        Session s;
        // Starts from another family so that the check below proves that signing off leaves family
        // One behind; Session's own value would hide a missing change.
        datastore::current().ModelFamily = datastore::LockFamily::Two;
        QVERIFY(SignOffCarrel(s.host));
        // Polled, because the device may read the sign-off after the call has already returned.
        QTRY_COMPARE(s.dev->signOffCount(), 1);
        QCOMPARE(s.host.panel1(), T(1445));
        QCOMPARE(datastore::current().ModelFamily, datastore::LockFamily::One);
        QCOMPARE(locklink::current().LinkReady, 0);
        QCOMPARE(locklink::current().HeaderOnly, 0);
    }

    void signOffAfterACancelSendsNothing()
    {
        Session s;
        locklink::current().CommCancel = -1;
        QVERIFY(!SignOffCarrel(s.host));
        // The refused sign-off uses up the cancel: it clears the flag, and so the write below can
        // run.
        QCOMPARE(locklink::current().CommCancel, 0);
        QCOMPARE(s.host.panel1(), T(1435));
        // The next exchange's header is the first the device hears.
        QVERIFY(s.write(3, 1, pattern(2), 1, 1));
        // A real exchange shows this without a fixed wait: bytes sent earlier would reach the
        // device first and make this header the second.
        QCOMPARE(s.dev->headers().size(), 1);
        QCOMPARE(s.dev->signOffCount(), 0);
    }
};

// Runs with a QCoreApplication, so the test has an event loop for its timers and the port but
// needs no display.
QTEST_GUILESS_MAIN(TestCarrelLink)
#include "tst_carrellink.moc"
