#include "TransferFixture.h"

#include "schedules/ui/ScheduleViewWindow.h"

using namespace transfertest;
using transfer::Direction;
using transfer::ui::CommunicationsWindow;

namespace {

// The lock's first schedule record after the six fixed ones: every day at hour 25, minute 70,
// unlock. Decoded, its time is no time of day.
const QByteArray NoTimeRecord = QByteArray::fromHex("0AFA257004"
                                                    "0000000000");

void putFirstScheduleRecord(peers::LockPeer& lock, const QByteArray& record)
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

// Receives the lock's schedule alone, then sends it alone, expecting the send's boxes: the send's
// result.
bool receiveThenSend(Fixture& f, const QStringList& sendBoxes = {})
{
    f.prompt.expectMessage(T(1509));
    {
        CommunicationsWindow w(Direction::Receive);
        choose(w, {3});
        if (!runTransfer(w) || !w.lastResult())
            return false;
    }
    for (const QString& box : sendBoxes)
        f.prompt.expectMessage(box);
    CommunicationsWindow w(Direction::Send);
    choose(w, {3});
    return runTransfer(w) && w.lastResult();
}

} // namespace

// A schedule received from the simulated lock lands in the schedule view, and an open Schedule View
// shows it without being reopened. Sent from the schedule view, what a lock brought goes back to
// it, or the send names the lock and the way out.
class TestScheduleReceive : public QObject {
    Q_OBJECT
private slots:
    // A lock that was never given a schedule brings none: the view stays empty and the send from
    // the view that follows goes through.
    void lockWithoutScheduleIsSentAgain_data()
    {
        QTest::addColumn<QString>("model");
        QTest::newRow("family 1") << "VR2";
        QTest::newRow("family 2") << "VR5";
        QTest::newRow("family 3") << "VK6";
    }
    void lockWithoutScheduleIsSentAgain()
    {
        QFETCH(QString, model);
        Fixture f(model);
        datastore::current().OptSVCompile = true;
        datastore::current().OptionROFlag = true;
        QVERIFY(receiveThenSend(f));
        QVERIFY(f.scheduleView().filter(QStringLiteral("|?|")).isEmpty());
        QCOMPARE(f.scheduleView().filter(T(2261)), QStringList());
        QVERIFY(f.prompt.allAnswered());
    }

    // A lock brought a record whose time is no time of day: the send from the view stops at the
    // schedule and says which lock and row, and what to do while the view is read-only or not.
    void unsendableViewNamesTheLock_data()
    {
        QTest::addColumn<QString>("model");
        QTest::addColumn<bool>("readOnly");
        for (const char* model : {"VR2", "VR5", "VK6"}) {
            QTest::addRow("%s, read-only view", model) << QString::fromLatin1(model) << true;
            QTest::addRow("%s, editable view", model) << QString::fromLatin1(model) << false;
        }
    }
    void unsendableViewNamesTheLock()
    {
        QFETCH(QString, model);
        QFETCH(bool, readOnly);
        Fixture f(model);
        for (int n : {3810, 3811, 3812})
            texts::setLangText(n, n == 3810 ? QStringLiteral("Lock %1 at door %2:") : T(n));
        auto& s = datastore::current();
        s.OptSVCompile = true;
        s.OptionROFlag = readOnly;
        putFirstScheduleRecord(*f.lock, NoTimeRecord);
        QVERIFY(!receiveThenSend(
            f, {QStringLiteral("Lock Front at door %1:\r").arg(s.CurDoorNo) +
                QStringLiteral("Schedule view row 1: \"?\" is no time of day.\r\r") +
                T(readOnly ? 3812 : 3811)}));
        QCOMPARE(f.scheduleView().filter(QStringLiteral("|?|") + T(2261)).size(), 1);
        QVERIFY(f.prompt.allAnswered());
    }

    void receiveRefreshesOpenScheduleView_data()
    {
        QTest::addColumn<QString>("model");
        QTest::newRow("family 1") << "VR2";
        QTest::newRow("family 3") << "VK6";
    }
    void receiveRefreshesOpenScheduleView()
    {
        QFETCH(QString, model);
        Fixture f(model);
        const QString entries = platform::Database::quoteIdentifier(
            accounts::scheduleTableName(datastore::current().CurLockNo));
        const QString view = platform::Database::quoteIdentifier(
            accounts::scheduleViewTableName(datastore::current().CurLockNo));
        f.db().execute(
            QStringLiteral("UPDATE %1 SET Event = '1', Tzone = 1 WHERE EventNo = 1").arg(entries));
        {
            CommunicationsWindow w(Direction::Send);
            choose(w, {3}); // the schedule alone
            QVERIFY(runTransfer(w));
            QVERIFY(w.lastResult());
        }
        schedules::ui::ScheduleViewWindow viewWindow;
        QVERIFY(viewWindow.load());
        QCOMPARE(viewWindow.model()->index(0, 5).data().toString(), QString());

        f.prompt.expectMessage(T(1509));
        {
            CommunicationsWindow w(Direction::Receive);
            choose(w, {3});
            QVERIFY(runTransfer(w));
            QVERIFY(w.lastResult());
        }
        platform::Database d = f.db();
        QCOMPARE(
            d.scalar(QStringLiteral("SELECT Event FROM %1 WHERE SchedNo = 1").arg(view)).toString(),
            T(2261));
        QCOMPARE(viewWindow.model()->index(0, 5).data().toString(), T(2261));
        QCOMPARE(viewWindow.model()->index(1, 5).data().toString(), T(2260));
        QVERIFY(f.prompt.allAnswered());
    }
};

QTEST_MAIN(TestScheduleReceive)
#include "tst_schedulereceive.moc"
