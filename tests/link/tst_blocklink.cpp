/*
 * Runs the family-1 block exchanges against a simulated lock and compares what crossed the link
 * with the lock's own memory. Two helpers build a command payload, frame it with MakepacketZero
 * and send it with UpLdVR2; a read then collects blocks with DnLdVR2, while a write frames the
 * image and uploads it. The tests inject faults, silence the lock or set a cancel, then check the
 * reply, the status text and the shared state behind current(). That state outlives a single call,
 * so the Session at the top of each test resets it before anything is sent.
 */
#include "LinkFixture.h"
#include "link/PcClock.h"

#include <QTest>

using namespace locklink;
using namespace linktest;
using peers::LockFault;

namespace {

// A family-1 read as its callers make it: the read command alone, then the blocks.
LinkReply readBlocks(PortHost& host, int first, int last)
{
    // The end of a read is exclusive: blocks 1 to 3 go out as 01 01 04, and the whole image, 1 to
    // 103, as 01 01 68.
    QByteArray payload;
    payload.append(char(0x01));
    payload.append(char(first));
    payload.append(char(last + 1));
    current().PacketLength = 128;
    MakepacketZero(payload);
    // A command that fails to go out gives the same error kind as a failed download, so callers
    // need to test for one failure only.
    if (!UpLdVR2(host, 0, 0))
        return LinkReply::error();
    return DnLdVR2(host, first);
}

// A family-1 write: the write command, then the data blocks that Makepacket3 framed.
bool writeBlocks(PortHost& host, int first, int last, QByteArray image)
{
    // Unlike a read, a write names its last block itself: blocks 50 to 52 go out as 02 32 34.
    QByteArray payload;
    payload.append(char(0x02));
    payload.append(char(first));
    payload.append(char(last));
    current().PacketLength = 128;
    MakepacketZero(payload);
    if (!UpLdVR2(host, 0, 0))
        return false;
    // UpLdVR2 takes block numbers but no data, so the image must be framed before the call that
    // sends it. The command went out as block 0.
    Makepacket3(image, first, last);
    return UpLdVR2(host, first, last);
}

QByteArray lockBlocks(const peers::LockPeer& lock, int first, int last)
{
    // Ascending order matters: the result is compared byte for byte with a reply or an image that
    // runs from first to last.
    QByteArray all;
    for (int n = first; n <= last; ++n)
        all.append(lock.block(n));
    return all;
}

} // namespace

class TestBlockLink : public QObject {
    Q_OBJECT
private slots:
    void readsBlocks_data()
    {
        QTest::addColumn<int>("first");
        QTest::addColumn<int>("last");
        QTest::newRow("blocks 1 to 3") << 1 << 3;
        QTest::newRow("the whole image") << 1 << 103;
        QTest::newRow("register block") << 12 << 12;
    }
    void readsBlocks()
    {
        QFETCH(int, first);
        QFETCH(int, last);
        Session s(QStringLiteral("VR2"));
        QVERIFY(s.open());
        const LinkReply r = readBlocks(s.host, first, last);
        QVERIFY(r.isData());
        // Both ends count and a block holds 128 bytes: 384 bytes for blocks 1 to 3, 13184 for the
        // whole image.
        QCOMPARE(r.bytes.size(), (last - first + 1) * 128);
        QCOMPARE(r.bytes, lockBlocks(*s.lock, first, last));
        // A finished download must leave no cancel behind, since a set CommCancel makes the next
        // exchange fail.
        QCOMPARE(current().CommCancel, 0);
        QCOMPARE(current().LinkReady, 0);
        QCOMPARE(s.host.panel1(), T(1346));
    }

    void registerBlockShowsModelAndFirmware_data()
    {
        QTest::addColumn<int>("firmware");
        QTest::addColumn<QString>("model");
        QTest::addColumn<QString>("shown");
        // The firmware byte is shown as hex digits without a leading zero, so 0x05 gives "5" and
        // 0x2B gives "2B". Among these rows 0x33 alone is a VR1; the even 0x32 next to it stays a
        // VR2.
        QTest::newRow("27") << 0x27 << "VR2"
                            << "27";
        QTest::newRow("33") << 0x33 << "VR1"
                            << "33";
        QTest::newRow("32 even") << 0x32 << "VR2"
                                 << "32";
        QTest::newRow("5") << 0x05 << "VR2"
                           << "5";
        QTest::newRow("2B") << 0x2B << "VR2"
                            << "2B";
    }
    void registerBlockShowsModelAndFirmware()
    {
        QFETCH(int, firmware);
        QFETCH(QString, model);
        QFETCH(QString, shown);
        peers::LockPeer::Options opt;
        opt.firmware = firmware;
        opt.doorNo = 42;
        Session s(QStringLiteral("VR2"), 1, opt);
        QVERIFY(s.open());
        QCOMPARE(GetLockDoorNo(s.host), 42);
        QCOMPARE(s.host.label(LinkLabel::Model), T(1320) + QLatin1Char(' ') + model);
        QCOMPARE(s.host.label(LinkLabel::Firmware), T(1321) + QLatin1Char(' ') + shown);
        QVERIFY(s.host.labelVisible(LinkLabel::Firmware));
    }

    void writesBlocks()
    {
        Session s(QStringLiteral("VR2"));
        QVERIFY(s.open());
        // Makepacket3 counts the image from block 1, so 49 blank blocks (6272 bytes) put the data
        // at block 50.
        QByteArray image = QByteArray(49 * 128, '\0');
        QByteArray data(3 * 128, '\0');
        // The values fall from 255 to 5 and start again after 251 bytes, out of step with the
        // 128-byte blocks. The three blocks begin with 255, 127 and 250, so a swapped or repeated
        // block fails the comparison.
        for (int i = 0; i < data.size(); ++i)
            data[i] = char(255 - i % 251);
        image.append(data);
        QVERIFY(writeBlocks(s.host, 50, 52, image));
        QCOMPARE(lockBlocks(*s.lock, 50, 52), data);
        // Read back over the link.
        const LinkReply r = readBlocks(s.host, 50, 52);
        QVERIFY(r.isData());
        QCOMPARE(r.bytes, data);
        // One write and one read command; the data blocks are not counted as commands.
        QCOMPARE(s.lock->commands().size(), 2);
    }

    void downloadFaultsAreRecovered_data()
    {
        QTest::addColumn<int>("fault");
        QTest::addColumn<int>("count");
        QTest::newRow("bad checksum") << int(LockFault::BadChecksum) << 1;
        QTest::newRow("two bad checksums") << int(LockFault::BadChecksum) << 2;
        QTest::newRow("dropped byte") << int(LockFault::DropByte) << 1;
        QTest::newRow("extra byte") << int(LockFault::ExtraByte) << 1;
        // The lock missed an ACK and sends the block again: acknowledged and dropped.
        QTest::newRow("repeated block") << int(LockFault::RepeatBlock) << 1;
    }
    void downloadFaultsAreRecovered()
    {
        QFETCH(int, fault);
        QFETCH(int, count);
        Session s(QStringLiteral("VR2"));
        QVERIFY(s.open());
        // The fault is set before the read command goes out, and the result must still equal the
        // lock's memory with nothing missing, doubled or shifted.
        s.lock->inject(LockFault(fault), count);
        const LinkReply r = readBlocks(s.host, 1, 6);
        QVERIFY(r.isData());
        QCOMPARE(r.bytes, lockBlocks(*s.lock, 1, 6));
    }

    // A download that stops before the last block is a failure, not a short result.
    void downloadEndingEarlyIsAnError()
    {
        Session s(QStringLiteral("VR2"));
        QVERIFY(s.open());
        // One or two bad checksums are recovered in the test above; 1000 keep the download from
        // ever completing.
        s.lock->inject(LockFault::BadChecksum, 1000);
        const LinkReply r = readBlocks(s.host, 1, 4);
        QCOMPARE(r.kind, LinkReply::Kind::Error);
    }

    void silentLockFailsTheDownload()
    {
        Session s(QStringLiteral("VR2"));
        QVERIFY(s.open());
        QByteArray payload = QByteArray::fromHex("010104");
        MakepacketZero(payload);
        QVERIFY(UpLdVR2(s.host, 0, 0));
        // The lock falls silent only after it has taken the command, so the failure belongs to the
        // download and not to the upload before it.
        s.lock->setSilent(true);
        QCOMPARE(DnLdVR2(s.host, 1).kind, LinkReply::Kind::Error);
    }

    void refusedFrameIsSentAgain()
    {
        Session s(QStringLiteral("VR2"));
        QVERIFY(s.open());
        s.lock->inject(LockFault::RefuseWrite, 3);
        // Blocks 1 and 2 start the image, so no blank blocks are needed in front.
        QByteArray image(2 * 128, 'z');
        QVERIFY(writeBlocks(s.host, 1, 2, image));
        QCOMPARE(lockBlocks(*s.lock, 1, 2), QByteArray(256, 'z'));
    }

    // A frame the lock never answered is sent again, never counted as sent.
    void unansweredFrameIsSentAgain()
    {
        Session s(QStringLiteral("VR2"));
        QVERIFY(s.open());
        s.lock->inject(LockFault::NoAnswer);
        QByteArray image;
        // Each block is filled with its own number, so a block skipped after the missing answer
        // would show up in the lock's memory.
        for (int b = 1; b <= 3; ++b)
            image.append(QByteArray(128, char(b)));
        QVERIFY(writeBlocks(s.host, 1, 3, image));
        QCOMPARE(lockBlocks(*s.lock, 1, 3), image);
        QCOMPARE(current().CommCancel, 0);
        // Three frames and the resent one, each with its echo and the lock's answer.
        QVERIFY(s.lock->bytesReceived() >= 132 * 5);
    }

    void silentLockFailsTheUpload()
    {
        Session s(QStringLiteral("VR2"));
        // Opening the port needs no answer from the lock, so open() still succeeds and the upload
        // is the first thing to fail.
        s.lock->setSilent(true);
        QVERIFY(s.open());
        QByteArray payload = QByteArray::fromHex("040000");
        MakepacketZero(payload);
        QVERIFY(!UpLdVR2(s.host, 0, 0));
        QCOMPARE(s.host.panel1(), T(1398));
        // The time-out itself sets CommCancel, and that is what stops the two calls below.
        QCOMPARE(current().CommCancel, -1);
        // Nothing more goes out once cancelled.
        QVERIFY(!UpLdVR2(s.host, 0, 0));
        QCOMPARE(DnLdVR2(s.host, 1).kind, LinkReply::Kind::Error);
    }

    void cancelEndsTheBlockExchanges_data()
    {
        QTest::addColumn<QString>("what");
        QTest::newRow("upload opening wait") << "upload";
        QTest::newRow("download") << "download";
    }
    void cancelEndsTheBlockExchanges()
    {
        QFETCH(QString, what);
        Session s(QStringLiteral("VR2"));
        // These waits must be set after the Session, whose constructor puts in the short ones. At
        // 20 seconds the cancel comes long before a time-out could.
        current().timings.blockOpeningWaitMs = 20000;
        current().timings.blockDownloadMs = 20000;
        s.lock->setSilent(true);
        QVERIFY(s.open());
        // The first turn of the event loop comes inside the exchange's wait for the lock.
        cancelWhen(&s.watches, [] { return true; });
        if (what == QLatin1String("upload")) {
            QByteArray payload = QByteArray::fromHex("040000");
            MakepacketZero(payload);
            QVERIFY(!UpLdVR2(s.host, 0, 0));
            // Text 1398 is what a silent lock gives in the time-out test; its absence from the
            // whole history shows that the cancel ended the wait.
            QVERIFY(!s.host.panel1History().contains(T(1398)));
        } else {
            // No read command goes out in this case, so the last block to wait for is set by hand.
            current().LastBlock = 3;
            QCOMPARE(DnLdVR2(s.host, 1).kind, LinkReply::Kind::Error);
        }
        QCOMPARE(current().CommCancel, -1);
    }

    void endOfSession()
    {
        Session s(QStringLiteral("VR2"));
        QVERIFY(s.open());
        QVERIFY(EndCommand(s.host));
        QCOMPARE(s.host.panel1(), T(1422));
        QVERIFY(EndCommand(s.host, false));
        QCOMPARE(s.host.panel1(), T(1423));
        QCOMPARE(s.lock->endOfSessionCount(), 2);
        // Ending the session clears the last block to -1 but leaves the open lock's family as it
        // was.
        QCOMPARE(int(current().LastBlock), -1);
        QCOMPARE(datastore::current().ModelFamily, datastore::LockFamily::One);
        // After a cancel the end command is refused before it reaches the lock, so the lock's
        // count stays at 2.
        current().CommCancel = -1;
        QVERIFY(!EndCommand(s.host));
        QCOMPARE(s.lock->endOfSessionCount(), 2);
    }

    // One reading of the PC clock builds all three commands.
    void clockCommands()
    {
        Session s(QStringLiteral("VR2"));
        QVERIFY(s.open());
        // A Monday, 9:05:30. The time command carries 09 05 and leaves out the 30 seconds, the day
        // command carries 20 for Monday, and the date command starts with month 03 and day 07.
        const QDateTime now(QDate(2005, 3, 7), QTime(9, 5, 30));
        QVERIFY(UpdateTimeKey(s.host, now));
        QCOMPARE(s.host.panel1(), T(1405));
        QVERIFY(UpdateDayKey(s.host, now));
        QCOMPARE(s.host.panel1(), T(1413));
        QVERIFY(UpDateDateKey(s.host, now));
        QCOMPARE(s.host.panel1(), T(1415));
        const QList<QByteArray> cmds = s.lock->commands();
        QCOMPARE(cmds.size(), 3);
        QCOMPARE(cmds[0], QByteArray::fromHex("043909050000"));
        QCOMPARE(cmds[1], QByteArray::fromHex("044B2000000000"));
        QCOMPARE(cmds[2], QByteArray::fromHex("04380307B500"));

        // A silent lock turns the same call into false with text 1406 in place of 1405.
        s.lock->setSilent(true);
        QVERIFY(!UpdateTimeKey(s.host, now));
        QCOMPARE(s.host.panel1(), T(1406));
    }

    void commandPacketTexts()
    {
        Session s(QStringLiteral("VR2"));
        QVERIFY(s.open());
        QVERIFY(SendCommandPacket(s.host, QByteArray::fromHex("043700"), QStringLiteral("done")));
        QCOMPARE(s.host.panel1(), QStringLiteral("done"));
        QCOMPARE(s.lock->commands().last(), QByteArray::fromHex("043700"));
        // On failure the caller's own text stays in front and text 1401 is added after a blank.
        s.lock->setSilent(true);
        QVERIFY(!SendCommandPacket(s.host, QByteArray::fromHex("043700"), QStringLiteral("done")));
        QCOMPARE(s.host.panel1(), QStringLiteral("done ") + T(1401));
    }
};

// The main function sets up an application object without a window system; its event loop is what
// lets timers such as the cancel watch run. A slot named with _data fills the rows for the test of
// the same name.
QTEST_GUILESS_MAIN(TestBlockLink)
#include "tst_blocklink.moc"
