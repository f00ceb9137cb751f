// Finding the event log of a page-protocol lock: the pointer page, the page budget, the ring walk
// and the used part of the newest page.

#include "transfer/EventLogPages.h"
#include "transfer/Selection.h"

#include <QtTest>

using namespace transfer;

class TestTransferLogPages : public QObject {
    Q_OBJECT
private slots:
    void scanPointer_data();
    void scanPointer();
    void budget_data();
    void budget();
    void ringWalk();
    void newestPagePart_data();
    void newestPagePart();
    void selections();
};

namespace {
QByteArray pointerReply(int entry, int page, int offset)
{
    QByteArray r(265, '\0');
    r[entry * 5] = char(0xFF);
    r[entry * 5 + 1] = char(page >> 8);
    r[entry * 5 + 2] = char(page & 0xFF);
    r[entry * 5 + 3] = char(offset >> 8);
    r[entry * 5 + 4] = char(offset & 0xFF);
    return r;
}
} // namespace

void TestTransferLogPages::scanPointer_data()
{
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<bool>("found");
    QTest::addColumn<int>("page");
    QTest::addColumn<int>("offset");
    QByteArray two = pointerReply(2, 1500, 100);
    two[30] = char(0xFF); // a later marked entry is not looked at
    two[31] = char(0x07);
    QTest::newRow("third entry") << two << true << 1500 << 100;
    QTest::newRow("moved on") << pointerReply(0, 1600, 251) << true << 1601 << 251;
    QTest::newRow("moved on past the end") << pointerReply(0, 1973, 251) << true << 1024 << 251;
    QTest::newRow("outside the ring") << pointerReply(1, 2000, 10) << false << 2000 << 10;
    QTest::newRow("no marker") << QByteArray(265, '\0') << false << 0 << 0;
    QTest::newRow("short reply") << QByteArray(3, char(0xFF)) << false << 0 << 0;
}

void TestTransferLogPages::scanPointer()
{
    QFETCH(QByteArray, reply);
    QFETCH(bool, found);
    QFETCH(int, page);
    QFETCH(int, offset);
    const LogPointer p = ScanLogPointer(reply);
    QCOMPARE(p.found, found);
    QCOMPARE(p.page, page);
    QCOMPARE(p.offset, offset);
}

void TestTransferLogPages::budget_data()
{
    QTest::addColumn<QString>("length");
    QTest::addColumn<int>("pages");
    QTest::newRow("250") << "250" << 8;
    QTest::newRow("50") << "50" << 3;
    QTest::newRow("40000") << "40000" << 932;
    QTest::newRow("not a number") << "abc" << 3;
}

void TestTransferLogPages::budget()
{
    QFETCH(QString, length);
    QFETCH(int, pages);
    QCOMPARE(LogPageBudget(length), pages);
}

void TestTransferLogPages::ringWalk()
{
    QCOMPARE(LogPagesToRead(1030, 8), (QList<int>{1030, 1029, 1028, 1027, 1026, 1025, 1024, 1973}));
    const QList<int> all = LogPagesToRead(1500, 5000);
    QCOMPARE(all.size(), 950);
    QCOMPARE(QSet<int>(all.begin(), all.end()).size(), 950);
    QCOMPARE(all.last(), 1501);
    QVERIFY(LogPagesToRead(2000, 5).isEmpty());
}

void TestTransferLogPages::newestPagePart_data()
{
    QTest::addColumn<int>("offset");
    QTest::addColumn<int>("length");
    QTest::newRow("one record") << 0 << 6;
    QTest::newRow("offset 100") << 100 << 106;
    // A full page keeps every record on it: none of the newest events is dropped.
    QTest::newRow("offset 245") << 245 << 251;
    QTest::newRow("offset 250") << 250 << 256;
}

void TestTransferLogPages::newestPagePart()
{
    QFETCH(int, offset);
    QFETCH(int, length);
    QByteArray reply(265, '\0');
    for (int i = 0; i < reply.size(); ++i)
        reply[i] = char(i);
    const QByteArray part = NewestLogPagePart(reply, offset);
    QCOMPARE(part.size(), length);
    QCOMPARE(part, reply.mid(1, length));
}

void TestTransferLogPages::selections()
{
    Boxes b;
    b.ticked[6] = true;
    const SendSelection groupOnly = SendSelection::fromBoxes(b, datastore::LockFamily::Three);
    QVERIFY(groupOnly.groupOnly && !groupOnly.features && !groupOnly.users);
    QVERIFY(!SendSelection::fromBoxes(b, datastore::LockFamily::One).groupOnly);
    b.ticked[1] = true;
    const SendSelection all = SendSelection::fromBoxes(b, datastore::LockFamily::Two);
    QVERIFY(all.users && all.schedule && all.features && all.groupInFeatures && !all.groupOnly &&
            !all.clock);
    const ReceiveSelection r1 = ReceiveSelection::fromBoxes(b, datastore::LockFamily::One);
    QVERIFY(r1.wholeImage && r1.users && !r1.groupStatus);
    Boxes logOnly;
    logOnly.ticked[4] = true;
    logOnly.saveAsNewLock = true; // no users: no new lock
    const ReceiveSelection r = ReceiveSelection::fromBoxes(logOnly, datastore::LockFamily::Three);
    QVERIFY(r.eventLog && !r.users && !r.saveAsNewLock && !r.readFeaturePage);
}

QTEST_MAIN(TestTransferLogPages)
#include "tst_transferlogpages.moc"
