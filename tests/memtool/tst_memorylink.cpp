// The memory tool's own link routines and its device modes, against the simulated lock, the
// simulated first-generation transfer device and plain pseudo-terminal lines.

#include "link/LinkFixture.h"

#include "DevicePeer.h"
#include "LinePeer.h"
#include "datastore/State.h"
#include "device/DeviceState.h"
#include "link/Framing.h"
#include "link/LinkState.h"
#include "memtool/MemoryCommands.h"
#include "memtool/MemoryLink.h"
#include "support/ActWhen.h"
#include "support/EnglishTexts.h"

#include <QTest>

using memtool::MemoryMode;

namespace {

// Shorter tool waits, so that the time-out paths run in a second or two.
void shortToolTimings()
{
    memtool::MemoryLinkTimings& t = memtool::linkTimings();
    t = memtool::MemoryLinkTimings{};
    t.startWaitMs = 1500;
    t.pageLimitMs = 3000;
    t.pageRetryPauseMs = 100;
    t.carrel.deviceReadyMs = 1500;
    t.carrel.blockLimitMs = 2000;
    t.carrel.answerWaitMs = 2000;
    t.carrel.retryPauseMs = 100;
    t.carrel.headerLimitMs = 1500;
    t.carrel.pageLimitMs = 1500;
}

QByteArray pattern(int n, int seed)
{
    QByteArray b(n, '\0');
    for (int i = 0; i < n; ++i)
        b[i] = static_cast<char>(seed * 31 + i * 7);
    return b;
}

// A lock session whose memory-tool messages read in English.
struct ToolSession : linktest::Session {
    explicit ToolSession(const QString& model) : linktest::Session(model)
    {
        testsupport::loadOwnEnglishTexts();
    }
};

// A first-generation device on a pseudo-terminal and a host whose port points at it.
struct DeviceSession {
    QObject watches;
    testsupport::ScriptedPrompt prompt;
    std::unique_ptr<peers::DevicePeer> dev;
    locklink::PortHost host;

    explicit DeviceSession(int generation = 1, bool paced = false, int echoLatencyMs = 0)
    {
        datastore::reset();
        locklink::reset();
        testsupport::shortenDesignedPauses();
        device::reset();
        linktest::shortTimings();
        shortToolTimings();
        texts::resetTextTable();
        linktest::numberTexts();
        testsupport::loadOwnEnglishTexts();
        platform::setPrompt(&prompt);
        auto& t2 = device::current().carrel2Timings;
        t2.deviceReadyMs = 2000;
        t2.blockLimitMs = 1500;
        t2.headerLimitMs = 1500;
        t2.pageLimitMs = 1500;
        t2.speed.overallMs = 1200;
        t2.speed.replyMs = 400;
        peers::DevicePeer::Options options;
        options.generation = generation;
        options.paced = paced;
        options.echoLatencyMs = echoLatencyMs;
        options.helloIntervalMs = 100;
        dev = std::make_unique<peers::DevicePeer>(options);
        host.Comm1().setDevicePath(dev->devicePath());
    }
    ~DeviceSession()
    {
        if (host.Comm1().portOpen())
            host.Comm1().setPortOpen(false);
        platform::setPrompt(nullptr);
    }
};

// A plain line (loopback, loopback adding a byte, silent) and a host on it.
struct LineSession {
    testsupport::ScriptedPrompt prompt;
    peers::LinePeer line;
    locklink::PortHost host;

    explicit LineSession(peers::LinePeer::Kind kind) : line(kind)
    {
        datastore::reset();
        locklink::reset();
        testsupport::shortenDesignedPauses();
        linktest::shortTimings();
        shortToolTimings();
        texts::resetTextTable();
        linktest::numberTexts();
        testsupport::loadOwnEnglishTexts();
        platform::setPrompt(&prompt);
        datastore::current().ModelFamily = datastore::LockFamily::One;
        host.Comm1().setDevicePath(line.devicePath());
    }
    ~LineSession()
    {
        if (host.Comm1().portOpen())
            host.Comm1().setPortOpen(false);
        platform::setPrompt(nullptr);
    }
    // The peer's opening NAK, sent through the loopback so that it comes back to the PC. The
    // routine opens the port, empties its input and then waits for the NAK, running no event loop
    // before that wait: the first turn of the loop with the port open is inside it.
    void nakSoon()
    {
        testsupport::actWhen(
            &context, [this] { return host.Comm1().portOpen(); },
            [this] { host.Comm1().output(QByteArray(1, locklink::NAK)); });
    }
    QObject context;
};

void putBlocks(int first, int last, int seed)
{
    for (int b = first; b <= last; ++b)
        locklink::current().PacketTable[b] = locklink::XmodemBlock(b, pattern(128, seed + b));
}

} // namespace

class TestMemoryLink : public QObject {
    Q_OBJECT

private slots:
    // Block writes of a family-1 lock through UpLdVR2000: the command, the blocks, the EOT phase.
    void upLdVR2000WritesBlocks()
    {
        ToolSession s(QStringLiteral("VR2"));
        shortToolTimings();
        locklink::current().PacketLength = 128;
        QByteArray command{"\x02\x05\x06", 3};
        datastore::current().SlotDoorNo = QStringLiteral("1");
        locklink::MakepacketZero(command);
        putBlocks(5, 6, 9);
        QVERIFY(memtool::UpLdVR2000(s.host, 0, 0));
        QVERIFY(!s.host.Comm1().portOpen()); // closed on the way out
        QVERIFY(memtool::UpLdVR2000(s.host, 5, 6));
        QCOMPARE(s.lock->block(5).toHex(), pattern(128, 14).toHex());
        QCOMPARE(s.lock->block(6).toHex(), pattern(128, 15).toHex());
        QVERIFY(s.host.panel1History().contains(QStringLiteral("Block received 1")));
        QCOMPARE(s.host.panel1(), QStringLiteral("Block received 2"));
    }

    // Silence counts twice, a refusal or an odd answer once, against max(last, 5).
    void upLdVR2000Retries_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("last");
        QTest::addColumn<QString>("finalText");
        QTest::addColumn<int>("sends"); // of the first packet
        QTest::newRow("silence, limit 5") << int(peers::LinePeer::Kind::Loopback) << 1
                                          << QStringLiteral(" No Response Timeout") << 3;
        QTest::newRow("silence, limit 12") << int(peers::LinePeer::Kind::Loopback) << 12
                                           << QStringLiteral(" No Response Timeout") << 6;
        QTest::newRow("odd answers, limit 5") << int(peers::LinePeer::Kind::LoopbackExtraByte) << 1
                                              << QStringLiteral(" No ACK Retry Timeout") << 5;
    }
    void upLdVR2000Retries()
    {
        QFETCH(int, kind);
        QFETCH(int, last);
        QFETCH(QString, finalText);
        QFETCH(int, sends);
        LineSession s(static_cast<peers::LinePeer::Kind>(kind));
        putBlocks(1, last, 3);
        s.nakSoon();
        QVERIFY(!memtool::UpLdVR2000(s.host, 1, last));
        QCOMPARE(s.host.panel1(), finalText);
        QCOMPARE(s.host.panel2(), QStringLiteral("1"));
        // The loopback returned every byte sent: the NAK and the packet's attempts.
        const qint64 expected = 1 + qint64(sends) * 132;
        QCOMPARE(qint64(s.line.received().size()), expected);
        QVERIFY(!s.host.Comm1().portOpen());
    }

    // No opening NAK: "Start Time out", port closed; a cancel before anything sends nothing.
    void upLdVR2000StartAndCancel()
    {
        LineSession s(peers::LinePeer::Kind::Silent);
        memtool::linkTimings().startWaitMs = 300; // nothing comes on a silent line
        putBlocks(1, 1, 3);
        QVERIFY(!memtool::UpLdVR2000(s.host, 1, 1));
        QCOMPARE(s.host.panel1(), QStringLiteral("Start Time out"));
        QVERIFY(!s.host.Comm1().portOpen());

        s.host.clearShown();
        locklink::current().CommCancel = -1;
        QVERIFY(!memtool::UpLdVR2000(s.host, 1, 1));
        QVERIFY(s.host.panel1().isEmpty());
        QVERIFY(!s.host.Comm1().portOpen());
    }

    // k failed attempts add k(k + 1), a success after them k more; the count stops at the limit.
    void pageRetryCounting_data()
    {
        QTest::addColumn<int>("badReplies");
        QTest::addColumn<int>("retryTotal");
        QTest::addColumn<bool>("read");
        QTest::newRow("first good") << 0 << 0 << true;
        QTest::newRow("third good") << 2 << 8 << true;
        QTest::newRow("five bad") << 5 << 30 << false;
    }
    void pageRetryCounting()
    {
        QFETCH(int, badReplies);
        QFETCH(int, retryTotal);
        QFETCH(bool, read);
        ToolSession s(QStringLiteral("VR5"));
        shortToolTimings();
        memtool::linkTimings().pageLimitMs = 20000;
        s.lock->setPage(0x3FE, pattern(263, 4));
        s.lock->inject(peers::LockFault::BadChecksum, badReplies);
        QVERIFY(s.open());
        datastore::current().ModelFamily = datastore::LockFamily::Two;
        const QByteArray reply = memtool::ReceivePage(s.host, 0x3FE);
        QCOMPARE(!reply.isEmpty(), read);
        if (read)
            QCOMPARE(reply.mid(1, 262).toHex(), pattern(263, 4).left(262).toHex());
        QCOMPARE(datastore::current().RetryTotal, retryTotal);
        QCOMPARE(locklink::current().PacketTable[0].toHex(), QByteArray("0603fe000007"));
        QCOMPARE(s.host.panel2(), QStringLiteral("03FE"));

        datastore::current().RetryTotal = 99;
        memtool::countRetries(5);
        QCOMPARE(datastore::current().RetryTotal, memtool::RetryLimit);
    }

    // The lock's ACK makes the write true, even when the retry limit stops the call after it.
    void sendPageTrueOnceAcknowledged()
    {
        ToolSession s(QStringLiteral("VR5"));
        shortToolTimings();
        QVERIFY(s.open());
        datastore::current().ModelFamily = datastore::LockFamily::Two;
        locklink::current().PacketLength = 263;
        QByteArray data = pattern(263, 8);
        locklink::MakePageRev10(data, 0x12);
        datastore::current().RetryTotal = memtool::RetryLimit;
        s.prompt.expectMessage(QStringLiteral("Maximun retry count reached"));
        QVERIFY(memtool::SendPage(s.host, 0x12));
        QCOMPARE(s.lock->page(0x12).toHex(), pattern(263, 8).toHex());
        QCOMPARE(locklink::current().PacketTable[0].toHex(), QByteArray("050012000017"));
        QVERIFY(s.prompt.allAnswered());

        // A lock that refuses every time: false after five attempts.
        datastore::current().RetryTotal = 0;
        s.lock->inject(peers::LockFault::RefuseWrite, 5);
        QVERIFY(!memtool::SendPage(s.host, 0x12));
        QCOMPARE(datastore::current().RetryTotal, 30);
    }

    // The end command of the direct cable, with its success text chosen by the caller.
    void endCommandCarrelA_data()
    {
        QTest::addColumn<int>("success"); // -1 not given
        QTest::addColumn<QString>("text");
        QTest::newRow("not given") << -1 << QStringLiteral("Block Received successfully");
        QTest::newRow("true") << 1 << QStringLiteral("Block Received successfully");
        QTest::newRow("false") << 0 << QStringLiteral("Transmission Failed");
    }
    void endCommandCarrelA()
    {
        QFETCH(int, success);
        QFETCH(QString, text);
        ToolSession s(QStringLiteral("VR2"));
        QVERIFY(s.open());
        const bool ok = success < 0 ? memtool::EndCommandCarrelA(s.host)
                                    : memtool::EndCommandCarrelA(s.host, success == 1);
        QVERIFY(ok);
        QCOMPARE(s.host.panel1(), text);
        QCOMPARE(locklink::current().PacketTable[0].mid(3, 6).toHex(), QByteArray("030000040000"));
        QCOMPARE(s.lock->commands().last().left(3).toHex(), QByteArray("040000"));
    }

    // The device modes read and write a slot end to end; the tool's texts, the device's pages.
    void deviceModesReadAndWrite_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<int>("signOffsPerCommand");
        QTest::newRow("Carrel revised") << int(MemoryMode::CarrelRevised) << 1;
    }
    void deviceModesReadAndWrite()
    {
        QFETCH(int, mode);
        QFETCH(int, signOffsPerCommand);
        const auto m = static_cast<MemoryMode>(mode);
        DeviceSession s;
        datastore::current().ModelFamily = datastore::LockFamily::Three;
        datastore::current().CurModel = QStringLiteral("VR9");
        const QByteArray image = pattern(peers::DevicePeer::SlotSize, 2);
        s.dev->setReadImage(7, 1, image);

        const auto r = memtool::readFromLock(s.host, m, {3, 5}, 7);
        QVERIFY2(r.ok, qPrintable(r.message));
        QCOMPARE(r.bytes.toHex(), image.mid(2 * 128, 3 * 128).toHex()); // pages 3 to 5
        QCOMPARE(s.dev->signOffCount(), signOffsPerCommand);
        QCOMPARE(datastore::current().ModelFamily, datastore::LockFamily::Three);
        QCOMPARE(datastore::current().CurModel, QStringLiteral("VR9"));
        QVERIFY(s.host.panel1History().contains(QStringLiteral("Waiting for response")));
        QCOMPARE(s.host.panel1(), QStringLiteral("Communications Finished"));
        QCOMPARE(s.host.panel2(), QStringLiteral("Status: 6")); // the page after the last

        QByteArray edited = r.bytes;
        edited[130] = '\x5A';
        const auto w = memtool::writeToLock(s.host, m, {3, 5}, edited, 7, 2);
        QVERIFY2(w.ok, qPrintable(w.message));
        for (int b = 3; b <= 5; ++b)
            QCOMPARE(s.dev->writtenBlock(7, 2, b).toHex(), edited.mid((b - 3) * 128, 128).toHex());
        QCOMPARE(s.dev->signOffCount(), 2 * signOffsPerCommand);
        const QByteArray header = s.dev->headers().value(s.dev->headers().size() - 2);
        QCOMPARE(header.left(8).toHex(), QByteArray("0500000203050702"));
        QCOMPARE(datastore::current().ModelFamily, datastore::LockFamily::Three);
        QVERIFY(!s.host.Comm1().portOpen());
    }

    // Device faults: each ends with its result and text, nothing hangs.
    void deviceFaults_data()
    {
        QTest::addColumn<int>("fault"); // -1 silent device, -2 cancel
        QTest::addColumn<bool>("read");
        QTest::addColumn<bool>("ok");
        QTest::newRow("bad sum once, read") << int(peers::DeviceFault::BadSum) << true << true;
        QTest::newRow("page repeated, read") << int(peers::DeviceFault::RepeatPage) << true << true;
        QTest::newRow("wrong page, read") << int(peers::DeviceFault::WrongPage) << true << true;
        QTest::newRow("late ACK, write") << int(peers::DeviceFault::LateAck) << false << true;
        QTest::newRow("silent, read") << -1 << true << false;
        QTest::newRow("silent, write") << -1 << false << false;
        QTest::newRow("cancel, read") << -2 << true << false;
    }
    void deviceFaults()
    {
        QFETCH(int, fault);
        QFETCH(bool, read);
        QFETCH(bool, ok);
        DeviceSession s;
        const QByteArray image = pattern(peers::DevicePeer::SlotSize, 5);
        s.dev->setReadImage(4, 1, image);
        if (fault == -1) {
            s.dev->setSilent(true);
            // Nothing comes from a silent device: its time-outs are waited out quickly.
            device::CarrelTimings& c = memtool::linkTimings().carrel;
            c.deviceReadyMs = c.blockLimitMs = c.answerWaitMs = 300;
        } else if (fault == -2)
            linktest::cancelWhen(&s.watches, [] { return true; }); // inside the first wait
        else
            s.dev->inject(static_cast<peers::DeviceFault>(fault));
        const auto r = read ? memtool::readFromLock(s.host, MemoryMode::CarrelRevised, {1, 8}, 4)
                            : memtool::writeToLock(s.host, MemoryMode::CarrelRevised, {1, 8},
                                                   image.left(8 * 128), 4, 1);
        QCOMPARE(r.ok, ok);
        if (ok && read)
            QCOMPARE(r.bytes.toHex(), image.left(8 * 128).toHex());
        if (!ok)
            QVERIFY(!r.message.isEmpty());
        QCOMPARE(locklink::current().CommCancel, 0); // the sign-off spends a cancel
    }

    // The "Carrel" flavour (direct block framing closed by EOTs) against the device, which speaks
    // only the revised link: the header is taken, then read and write fail in bounded time,
    // reported as failures, with nothing written into the slot.
    void carrelFlavourFailsAgainstDevice()
    {
        DeviceSession s;
        s.dev->setReadImage(7, 1, pattern(peers::DevicePeer::SlotSize, 2));
        const auto r = memtool::readFromLock(s.host, MemoryMode::Carrel, {3, 6}, 7);
        QVERIFY(!r.ok);
        QVERIFY(r.bytes.isEmpty());
        QVERIFY(s.host.panel1History().contains(QStringLiteral("End of Block no ACK")));
        const auto w =
            memtool::writeToLock(s.host, MemoryMode::Carrel, {3, 5}, QByteArray(384, 'x'), 7, 2);
        QVERIFY(!w.ok);
        QCOMPARE(s.host.panel1(), QStringLiteral("Start Time out"));
        QVERIFY(s.dev->writtenBlock(7, 2, 3).isEmpty());
    }

    // Carrel 2, every bank (memory area 0 to 4): pages read, edited and written back where they
    // came from; the header stands in entry 256 x bank, where the device routine reads it, and
    // the written pages keep their own numbers (a bank above 0 does not move them one on).
    void carrel2ReadAndWrite_data()
    {
        QTest::addColumn<int>("bank");
        for (int bank = 0; bank <= 4; ++bank)
            QTest::addRow("bank %d", bank) << bank;
    }
    void carrel2ReadAndWrite()
    {
        QFETCH(int, bank);
        DeviceSession s(2);
        datastore::current().ModelFamily = datastore::LockFamily::Two;
        datastore::current().CurModel = QStringLiteral("VR5");
        const QByteArray image = pattern(bank == 0 ? 64 * 128 : 27 * 128, 6 + bank);
        s.dev->setReadImage(9, 1, image, bank);

        const auto r = memtool::readFromLock(s.host, MemoryMode::Carrel2, {3, 5, bank}, 9);
        QVERIFY2(r.ok, qPrintable(r.message));
        QCOMPARE(r.bytes.toHex(), image.mid(2 * 128, 3 * 128).toHex());
        // The device heard the read header with the bank as sub-code; it stays in entry
        // 256 x bank for the download (entry 0 takes the sign-off after it).
        QByteArray read;
        for (const QByteArray& h : s.dev->headers())
            if (h.size() > 3 && h.at(3) == 1)
                read = h;
        QCOMPARE(read.mid(2, 6).toHex(),
                 (QByteArray(1, char(bank)) + QByteArray::fromHex("0103050901")).toHex());
        if (bank > 0)
            QCOMPARE(locklink::current().PacketTable[256 * bank].mid(3, 8), read.left(8));
        QCOMPARE(datastore::current().ModelFamily, datastore::LockFamily::Two);
        QCOMPARE(datastore::current().CurModel, QStringLiteral("VR5"));
        QVERIFY(s.dev->signOffCount() >= 1);
        QCOMPARE(s.host.panel1(), QStringLiteral("Communications Finished"));

        QByteArray edited = r.bytes;
        edited[5] = '\x77';
        const auto w =
            memtool::writeToLock(s.host, MemoryMode::Carrel2, {3, 5, bank}, edited, 9, 2);
        QVERIFY2(w.ok, qPrintable(w.message));
        for (int p = 3; p <= 5; ++p)
            QCOMPARE(s.dev->writtenBlock(9, 2, p, bank).toHex(),
                     edited.mid((p - 3) * 128, 128).toHex());
        QVERIFY(!s.host.Comm1().portOpen());
        QCOMPARE(datastore::current().ModelFamily, datastore::LockFamily::Two);
    }

    // Carrel 2, one page of each bank, on a line whose echo comes a little late: the echo of the
    // page's ACK is taken off the line before the read returns, so the sign-off's speed answer
    // comes in its place and the device takes the sign-off at once.
    void carrel2OnePageSignsOff_data()
    {
        QTest::addColumn<int>("bank");
        for (int bank = 0; bank <= 4; ++bank)
            QTest::addRow("bank %d", bank) << bank;
    }
    void carrel2OnePageSignsOff()
    {
        QFETCH(int, bank);
        DeviceSession s(2, false, 20);
        device::current().CarrelBaud[device::Baud57600] = true; // as the device window leaves it
        const QByteArray image = pattern(64 * 128, 3 + bank);
        s.dev->setReadImage(3, 1, image, bank);
        const auto r = memtool::readFromLock(s.host, MemoryMode::Carrel2, {1, 1, bank}, 3);
        QVERIFY2(r.ok, qPrintable(r.message));
        QCOMPARE(r.bytes.toHex(), image.left(128).toHex());
        QCOMPARE(s.dev->signOffCount(), 1);
        // The read's speed switch and the sign-off's, each taken at its first try: an echo left
        // in front of the sign-off's speed answer makes that answer look refused.
        QCOMPARE(s.dev->speedCodes(), (QList<int>{4, 4}));
        QCOMPARE(s.dev->speedConfirmations(), 2);
        QCOMPARE(s.host.panel1(), QStringLiteral("Communications Finished"));
        QVERIFY(!s.host.panel1History().contains(texts::LangText(1429)));
    }

    // A bank outside 0 to 4 is refused before anything is sent; a silent device ends in time.
    void carrel2Refusals()
    {
        DeviceSession s(2);
        const auto r = memtool::readFromLock(s.host, MemoryMode::Carrel2, {1, 2, 5}, 9);
        QVERIFY(!r.ok);
        QVERIFY(r.message.contains(QStringLiteral("Bank")));
        QVERIFY(s.dev->headers().isEmpty());
        QVERIFY(s.prompt.allAnswered());

        s.dev->setSilent(true);
        device::current().carrel2Timings.deviceReadyMs = 300; // nothing comes
        const auto silent = memtool::readFromLock(s.host, MemoryMode::Carrel2, {1, 2, 0}, 9);
        QVERIFY(!silent.ok);
        QVERIFY(silent.bytes.isEmpty());
        QCOMPARE(s.host.failures(), 1); // the link's time-out told the host
    }

    // Clearing a page: command, cleared frame; only the lock's ACK clears.
    void clearLockPage_data()
    {
        QTest::addColumn<int>("page");
        QTest::addColumn<int>("refusals");
        QTest::addColumn<QByteArray>("command");
        QTest::newRow("page 1022") << 0x3FE << 0 << QByteArray("0503fe000006");
        QTest::newRow("page 18, two refusals") << 0x12 << 2 << QByteArray("050012000017");
        QTest::newRow("page 0") << 0 << 0 << QByteArray("050000000005");
    }
    void clearLockPage()
    {
        QFETCH(int, page);
        QFETCH(int, refusals);
        QFETCH(QByteArray, command);
        ToolSession s(QStringLiteral("VR9"));
        s.lock->setPage(page, pattern(263, 1));
        s.lock->inject(peers::LockFault::RefuseWrite, refusals);
        datastore::current().ModelFamily = datastore::LockFamily::Three;
        const auto r = memtool::clearLockPage(s.host, page);
        QVERIFY2(r.ok, qPrintable(r.message));
        const QByteArray cleared = QByteArray(200, '\0') + QByteArray(63, '\xFF');
        QCOMPARE(s.lock->page(page).toHex(), cleared.toHex());
        int writeCommands = 0;
        for (const QByteArray& c : s.lock->commands())
            writeCommands += c.startsWith('\x05') ? 1 : 0;
        QCOMPARE(writeCommands, refusals + 1); // a refusal is answered by another attempt
        QCOMPARE(locklink::current().PacketTable[0].toHex(), command);
        QCOMPARE(locklink::current().PacketTable[1].size(), 265);
        QCOMPARE(locklink::current().PacketTable[1].right(2).toHex(), QByteArray("3ec1"));
        QCOMPARE(datastore::current().ModelFamily, datastore::LockFamily::Three);
    }

    // A refusing or silent lock never counts as cleared; Exit ends the command.
    void clearLockPageFailures()
    {
        ToolSession s(QStringLiteral("VR9"));
        s.lock->setPage(5, pattern(263, 1));
        s.lock->setSilent(true);
        linktest::cancelWhen(&s.watches, [] { return true; }); // inside the first wait
        const auto r = memtool::clearLockPage(s.host, 5);
        QVERIFY(!r.ok);
        QCOMPARE(s.host.panel1(), QStringLiteral("Communication Aborted"));
        QCOMPARE(locklink::current().CommCancel, 0);
        QCOMPARE(s.lock->page(5).toHex(), pattern(263, 1).toHex());
    }
};

QTEST_MAIN(TestMemoryLink)
#include "tst_memorylink.moc"
