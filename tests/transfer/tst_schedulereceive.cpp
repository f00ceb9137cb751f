#include "TransferFixture.h"

#include "schedules/ui/ScheduleViewWindow.h"

using namespace transfertest;
using transfer::Direction;
using transfer::ui::CommunicationsWindow;

// A schedule received from the simulated lock lands in the schedule view, and an open Schedule View
// shows it without being reopened.
class TestScheduleReceive : public QObject {
    Q_OBJECT
private slots:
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
