/*
 * Puts faults into the simulated lock's answers and checks how page reads and writes recover or
 * give up. ReceivePage ends in data, in data that is empty after five bad replies, or in
 * CommFailed; SendPage gives only true or false, so CommCancel is checked to tell the causes
 * apart. A write needs PacketLength and MakePageRev10 before SendPage, which takes the page number
 * and not the entry index. RetryTotal grows over the attempts, and its exact value shows which
 * steps ran.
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
    // A stored page has 263 bytes, but the reply carries only the first 262 behind its lead byte,
    // so callers compare with left(262).
    return reply.mid(1, 262);
}

} // namespace

class TestPageFaults : public QObject {
    Q_OBJECT
private slots:
    void badRepliesAreRetried_data()
    {
        QTest::addColumn<int>("fault");
        QTest::newRow("bad checksum") << int(LockFault::BadChecksum);
        QTest::newRow("dropped byte") << int(LockFault::DropByte);
        QTest::newRow("extra byte") << int(LockFault::ExtraByte);
        QTest::newRow("late reply") << int(LockFault::LateReply);
    }
    void badRepliesAreRetried()
    {
        QFETCH(int, fault);
        Session s(QStringLiteral("VK5"));
        QVERIFY(s.open());
        // The fault hits one reply only; the second attempt gets a good page.
        s.lock->inject(LockFault(fault));
        const LinkReply r = ReceivePage(s.host, 3);
        QVERIFY(r.isData());
        QVERIFY(CheckPageRev10(r.bytes));
        QCOMPARE(pageBytesOfReply(r.bytes), s.lock->page(3).left(262));
        // One bad attempt: 1 before the label, 1 at the limit test, 1 when the page is accepted.
        QCOMPARE(datastore::current().RetryTotal, 3);
        QCOMPARE(s.host.label(LinkLabel::Retries), T(1340) + QStringLiteral(" 1"));
        QVERIFY(s.host.labelVisible(LinkLabel::Retries));
        QCOMPARE(current().CommCancel, 0);
    }

    void fiveBadRepliesGiveEmptyText()
    {
        Session s(QStringLiteral("VR5"));
        // The time limit is raised so that the fifth bad reply ends the page, not the clock.
        current().timings.pageLimitMs = 6000;
        QVERIFY(s.open());
        s.lock->inject(LockFault::BadChecksum, 5);
        const LinkReply r = ReceivePage(s.host, 1);
        QVERIFY(r.isData());
        // The kind is still data, so a caller that tests isData() alone would take the empty
        // result for a page.
        QVERIFY(r.bytes.isEmpty());
        QCOMPARE(current().CommCancel, 0);
        // Bad attempt n adds n twice, once before the label and once at the limit test: 2 * 15 =
        // 30. No page is accepted, so the final addition is missing.
        QCOMPARE(datastore::current().RetryTotal, 2 * (1 + 2 + 3 + 4 + 5));
    }

    void retryLimitStopsThePage()
    {
        Session s(QStringLiteral("VR5"));
        QVERIFY(s.open());
        // From 94 the first bad reply adds 1 + 1 and gives 96. The second adds 2, which the label
        // shows as 98, then 2 more, which reaches 100 and stops the page with the message.
        datastore::current().RetryTotal = 94;
        s.lock->inject(LockFault::BadChecksum, 2);
        s.prompt.expectMessage(T(1341));
        const LinkReply r = ReceivePage(s.host, 1);
        QCOMPARE(r.kind, LinkReply::Kind::CommFailed);
        QCOMPARE(datastore::current().RetryTotal, 100);
        QCOMPARE(s.host.label(LinkLabel::Retries), T(1340) + QStringLiteral(" 98"));
        QCOMPARE(current().CommCancel, 0);
        QVERIFY(s.prompt.allAnswered());
    }

    void refusedWriteIsRetried()
    {
        Session s(QStringLiteral("VQ1"));
        QVERIFY(s.open());
        s.lock->inject(LockFault::RefuseWrite, 2);
        QByteArray data(263, 'w');
        current().PacketLength = 263;
        MakePageRev10(data, 5);
        const bool sent = SendPage(s.host, 5);
        QVERIFY(sent);
        QCOMPARE(s.lock->page(5), data);
        // Two refusals add 1 + 1 and 2 + 2; the accepted third attempt adds the count of failed
        // ones, 2, once more: 8 in all.
        QCOMPARE(datastore::current().RetryTotal, 1 + 1 + 2 + 2 + 2);
    }

    void writeRefusedFiveTimesIsFalse()
    {
        Session s(QStringLiteral("VQ1"));
        current().timings.pageLimitMs = 6000;
        QVERIFY(s.open());
        s.lock->inject(LockFault::RefuseWrite, 5);
        QByteArray data(263, 'w');
        current().PacketLength = 263;
        MakePageRev10(data, 5);
        QVERIFY(!SendPage(s.host, 5));
        // Running out of attempts fails this page only; the link is not marked as cancelled.
        QCOMPARE(current().CommCancel, 0);
        QVERIFY(s.lock->page(5) != data);
    }

    // A lock that falls silent in the middle: the page gives up after its time limit.
    void silentLockEndsThePage()
    {
        Session s(QStringLiteral("VR5"));
        QVERIFY(s.open());
        // One good page first, so that the silence falls into a running transfer and not into the
        // wait for the first NAK.
        QVERIFY(ReceivePage(s.host, 0).isData());
        s.lock->setSilent(true);
        const LinkReply r = ReceivePage(s.host, 1);
        QCOMPARE(r.kind, LinkReply::Kind::CommFailed);
        QCOMPARE(current().CommCancel, -1);
        QVERIFY(s.host.panel1History().contains(T(1323)));
        QCOMPARE(s.host.panel1(), T(1347));
        QCOMPARE(s.host.failures(), 1);

        // The failed read has left the cancel mark set. It is cleared so that the write runs into
        // its own time limit; unlike the read, the write then leaves CommCancel at 0.
        current().CommCancel = 0;
        QByteArray data(263, 'q');
        current().PacketLength = 263;
        MakePageRev10(data, 2);
        QVERIFY(!SendPage(s.host, 2));
        QVERIFY(s.host.panel1History().contains(T(1323)));
        QCOMPARE(current().CommCancel, 0);
    }

    // The wait for the lock's first NAK is bounded; the status says the lock is overdue.
    void missingNakIsBounded()
    {
        Session s(QStringLiteral("VR5"));
        s.lock->setSilent(true);
        QVERIFY(s.open());
        const LinkReply r = GetDataRev10(s.host);
        QCOMPARE(r.kind, LinkReply::Kind::CommFailed);
        QCOMPARE(current().CommCancel, -1);
        // LinkReady stays clear because no NAK ever came.
        QCOMPARE(current().LinkReady, 0);
        QVERIFY(s.host.panel1History().contains(T(1398)));
    }

    void cancelEndsEachExchange_data()
    {
        QTest::addColumn<QString>("what");
        QTest::newRow("NAK wait of a read") << "read";
        QTest::newRow("NAK wait of a write") << "write";
    }
    void cancelEndsEachExchange()
    {
        QFETCH(QString, what);
        Session s(QStringLiteral("VR5"));
        // With a NAK wait of 30 seconds, only the cancel can end the exchange quickly.
        current().timings.pageNakWaitMs = 30000;
        s.lock->setSilent(true);
        QVERIFY(s.open());
        // The first turn of the event loop comes inside the exchange's wait for the lock.
        cancelWhen(&s.watches, [] { return true; });
        if (what == QLatin1String("read")) {
            QCOMPARE(ReceivePage(s.host, 1).kind, LinkReply::Kind::CommFailed);
            QCOMPARE(s.host.panel1(), T(1347));
        } else {
            QByteArray data(263, 'c');
            current().PacketLength = 263;
            MakePageRev10(data, 1);
            QVERIFY(!SendPage(s.host, 1));
            // A cancelled write ends with another status text than a cancelled read, 1342 instead
            // of 1347.
            QCOMPARE(s.host.panel1(), T(1342));
        }
        QCOMPARE(s.host.failures(), 1);
        QCOMPARE(current().CommCancel, -1);
        // Nothing more is sent once cancelled.
        QVERIFY(!EndCommandRev10(s.host));
        // Zero covers the exchange too: a page command goes out only after the lock's NAK, which
        // never came.
        QCOMPARE(s.lock->bytesReceived(), 0);
    }

    // A cable pulled in the middle of a transfer: the link ends with its failure result.
    void pulledCableEndsTheTransfer()
    {
        Session s(QStringLiteral("VK2"));
        QVERIFY(s.open());
        QVERIFY(ReceivePage(s.host, 0).isData());
        s.lock->pullCable();
        // The pull takes effect a little later, so the test waits until the lock's side reports no
        // line speed.
        QTRY_VERIFY(s.lock->lineBaud() < 0);
        const LinkReply r = ReceivePage(s.host, 1);
        // Either failure form is accepted here, a failed kind or empty data.
        QVERIFY(!r.isData() || r.bytes.isEmpty());
        QByteArray data(263, 'c');
        current().PacketLength = 263;
        MakePageRev10(data, 1);
        // The read may have set the cancel mark; with it cleared, the write has to fail because of
        // the cable itself.
        current().CommCancel = 0;
        QVERIFY(!SendPage(s.host, 1));
    }
};

QTEST_GUILESS_MAIN(TestPageFaults)
#include "tst_pagefaults.moc"
