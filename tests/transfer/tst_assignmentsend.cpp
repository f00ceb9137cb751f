// Users placed through the door grid and the bulk add reach the lock with the next send: the
// simulated lock's user pages after a send are the pages built from the lock's user table, and
// that table holds the placed users.
#include "TransferFixture.h"

#include "users/DoorGrid.h"
#include "users/UserAssignment.h"
#include "users/UserImageFamily3.h"

using namespace transfertest;
using transfer::Direction;
using transfer::ui::CommunicationsWindow;

class TestAssignmentSend : public QObject {
    Q_OBJECT
private slots:
    void placedUsersReachTheLock()
    {
        Fixture f(QStringLiteral("VK2"));
        const int door = datastore::current().CurDoorNo;
        {
            platform::Database d = f.db();
            d.execute(QStringLiteral("UPDATE Users SET User = 'User ' || UserID, "
                                     "Code = CAST(200000 + UserID * 11 AS TEXT) "
                                     "WHERE UserID BETWEEN 1 AND 9"));
            users::DoorGridUser u;
            u.userId = 1;
            u.name = QStringLiteral("User 1");
            u.pin = QStringLiteral("200011");
            users::DoorGridOptions o;
            o.firstEmptySlot = true;
            users::addToDoors(d, u, door, o, {});
            // Users 2 to 4 from slot 30 (the slot chooser lists every slot from 12).
            int call = 0;
            users::bulkAddUsers(d, {2, 3, 4}, users::BulkAddOptions{},
                                [&call](const QString&, const QString&, const QStringList&) {
                                    return std::optional<int>(call++ == 0 ? 0 : 30 - 12);
                                });
            // Through the door grid: user 3 disabled, user 2 taken out again.
            users::disableInDoors(d, 3, door, false);
            users::removeFromDoors(d, 2, door, false);
            const QString table = platform::Database::quoteIdentifier(
                accounts::userTableName(datastore::current().CurLockNo));
            QCOMPARE(d.scalar("SELECT GblUsNo FROM " + table + " WHERE [User Number] = 12").toInt(),
                     1);
            QCOMPARE(d.scalar("SELECT Code FROM " + table + " WHERE [User Number] = 31").toString(),
                     QString("200033"));
            QCOMPARE(d.scalar("SELECT Status1 FROM " + table + " WHERE [User Number] = 31").toInt(),
                     0);
            QCOMPARE(d.scalar("SELECT Code FROM " + table + " WHERE [User Number] = 30").toString(),
                     QString());
        }
        {
            CommunicationsWindow w(Direction::Send);
            choose(w, {1});
            QVERIFY(runTransfer(w));
            QVERIFY(w.lastResult());
        }
        const QByteArray expected = users::MakePageVK(0);
        QCOMPARE(expected.size(), users::UserPageVKSize);
        const QByteArray sent =
            f.lock->page(0).left(250) + f.lock->page(400).left(250) + f.lock->page(600).left(250);
        QCOMPARE(sent.toHex(), expected.toHex());
    }
};

QTEST_MAIN(TestAssignmentSend)
#include "tst_assignmentsend.moc"
