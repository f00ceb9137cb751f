/*
 * Runs page reads, page writes and the end command against a simulated lock, checking the bytes
 * moved and the link state left behind. Each case opens its own Session and passes that session's
 * host to ReceivePage, SendPage or EndCommandRev10. The calls also work through the shared state
 * behind current(), so LinkReady and PacketLength carry over from one command to the next.
 */
#include "LinkFixture.h"

#include <QTest>

using namespace locklink;
using namespace linktest;
using peers::LockFault;

namespace {

// The page as a read hands it back: a lead byte, page bytes 1 to 262, the 16-bit sum.
QByteArray pageBytesOfReply(const QByteArray& reply)
{
    return reply.mid(1, 262);
}

} // namespace

class TestPageLink : public QObject {
    Q_OBJECT
private slots:
    void readsAndWritesPages_data()
    {
        QTest::addColumn<QString>("model");
        QTest::newRow("family 2") << "VR5";
        QTest::newRow("family 3") << "VK6";
    }
    void readsAndWritesPages()
    {
        QFETCH(QString, model);
        Session s(model);
        QVERIFY(s.open());
        // First command of the connection: waits for the lock's NAK.
        const LinkReply r = ReceivePage(s.host, 7);
        QVERIFY(r.isData());
        QCOMPARE(r.bytes.size(), 265);
        QCOMPARE(pageBytesOfReply(r.bytes), s.lock->page(7).left(262));
        QCOMPARE(current().LinkReady, -1);
        QCOMPARE(current().PacketLength, 263);
        QCOMPARE(s.host.panel2(), QStringLiteral("7"));

        // 250 bytes is less than a page. The later comparison with 262 bytes read back can hold
        // only because MakePageRev10 extends this array in place.
        QByteArray data(250, '\0');
        // 13 is odd, so the pattern repeats only after 256 bytes and no two of the 250 are equal:
        // i = 19 gives 247, i = 20 wraps from 260 to 4. A shifted page would therefore show.
        for (int i = 0; i < data.size(); ++i)
            data[i] = char(i * 13);
        QCOMPARE(MakePageRev10(data, 600), 601);
        QVERIFY(SendPage(s.host, 600));
        QCOMPARE(s.lock->page(600), data);
        QCOMPARE(s.host.panel2(), QStringLiteral("600"));

        // Read it back through the link.
        const LinkReply back = ReceivePage(s.host, 600);
        QVERIFY(back.isData());
        QCOMPARE(pageBytesOfReply(back.bytes), data.left(262));

        QVERIFY(EndCommandRev10(s.host));
        QCOMPARE(s.lock->endOfSessionCount(), 1);
        QCOMPARE(current().LinkReady, 0);
        QCOMPARE(current().PacketLength, 5);
        QCOMPARE(s.host.panel1(), T(1399));
        QCOMPARE(current().CommCancel, 0);
        QCOMPARE(datastore::current().RetryTotal, 0);
    }

    void endCommandSendsTheCommandAlone()
    {
        Session s(QStringLiteral("VR5"));
        QVERIFY(s.open());
        // A successful read leaves -1 here; setting it by hand lets the end command run without a
        // page command before it.
        current().LinkReady = -1;
        QVERIFY(EndCommandRev10(s.host));
        QCOMPARE(s.lock->commands().last(), QByteArray::fromHex("080000000008"));
        QCOMPARE(current().HeaderOnly, 0);
        // Also true when the echo never comes, once its second is over.
        s.lock->setSilent(true);
        current().LinkReady = -1;
        QVERIFY(EndCommandRev10(s.host));
        QCOMPARE(current().LinkReady, 0);
        current().CommCancel = -1;
        QVERIFY(!EndCommandRev10(s.host));
    }

    void olderFirmwareAsksForEachCommand()
    {
        peers::LockPeer::Options opt;
        opt.firmware = 0x09;
        Session s(QStringLiteral("VR5"), 0, opt);
        QVERIFY(s.open());
        for (int page : {0, 1, 2}) {
            const LinkReply r = ReceivePage(s.host, page);
            QVERIFY(r.isData());
            QCOMPARE(pageBytesOfReply(r.bytes), s.lock->page(page).left(262));
        }
        QByteArray data(263, 'o');
        current().PacketLength = 263;
        MakePageRev10(data, 9);
        QVERIFY(SendPage(s.host, 9));
        QCOMPARE(s.lock->page(9), data);
    }

    void doorNumberFromFeaturePage()
    {
        peers::LockPeer::Options opt;
        opt.doorNo = 7;
        Session s(QStringLiteral("VR5"), 0, opt);
        QVERIFY(s.open());
        QCOMPARE(GetLockDoorNo(s.host), 7);
        QCOMPARE(s.host.panel1History().first(), T(2283));

        s.lock->inject(LockFault::BadChecksum, 5);
        // Puts the page limit at its shipped 6 s for the failing read, whose result is door number
        // 0.
        current().timings.pageLimitMs = 6000;
        QCOMPARE(GetLockDoorNo(s.host), 0);
        QCOMPARE(s.host.panel1(), T(2279));
    }
};

QTEST_GUILESS_MAIN(TestPageLink)
#include "tst_pagelink.moc"
