/*
 * Checks how door numbers are handed out, moved and displayed within an account, along with code
 * prefixes and device configurations. Most tests build locks through the fixture, adjust rows by
 * SQL, call one function and compare its answer or the stored rows. A user's doors are kept as hex
 * door sets, so 04 means door 3 and 10 means door 5. A recurring rule is that a check which could
 * not be carried out must not answer that a door, name or code is free.
 */
#include "AccountFixture.h"

#include "datastore/AccountTree.h"
#include "datastore/Binary.h"
#include "datastore/DeviceConfig.h"
#include "datastore/DoorNumbers.h"
#include "texts/TextTable.h"

using namespace datastore;

class TestDoorNumbers : public QObject {
    Q_OBJECT
    std::unique_ptr<AccountFixture> fx;

    // Stores both door sets of one user. An invalid QVariant is written as Null, which the move
    // has to handle differently from an empty set.
    void setUser(int id, const QVariant& inLock, const QVariant& enabled)
    {
        fx->db().execute("UPDATE Users SET UserInLock = ?, UserEnabled = ? WHERE UserID = ?",
                         {inLock, enabled, id});
    }
    QString userSets(int id)
    {
        // In SQL, joining text with Null gives Null, so ifnull keeps the other set readable when
        // one is missing.
        return fx->db()
            .scalar("SELECT ifnull(UserInLock, 'null') || '/' || ifnull(UserEnabled, 'null') FROM "
                    "Users "
                    "WHERE UserID = ?",
                    {id})
            .toString();
    }

private slots:
    void initTestCase()
    {
        texts::setLangText(1684, "This account is full.");
        texts::setLangText(1685, "All 40 configurations are in use.");
        texts::setLangText(2447, "Door numbers used twice:");
        texts::setLangText(2448, "(door : lock)");
        texts::setLangText(2449, "Give each lock");
        texts::setLangText(2450, "its own door.");
    }
    void init()
    {
        fx = std::make_unique<AccountFixture>();
        fx->newSite("Site");
    }
    void cleanup()
    {
        QVERIFY2(fx->prompt->allAnswered(), qPrintable(fx->prompt->shown().join('\n')));
    }

    void checkDoorNo()
    {
        fx->addLock(3, "Three", 4, 4);
        QCOMPARE(CheckDoorNo(""), QString("Bad"));
        QCOMPARE(CheckDoorNo("4"), QString("Bad"));
        // The second argument names the lock being edited, whose own door does not count as taken.
        QCOMPARE(CheckDoorNo("4", 3), QString("Good"));
        // Only the leading number is used, so 7a is door 7, which is free, and 4a is door 4, which
        // is not.
        QCOMPARE(CheckDoorNo("7a"), QString("Good"));
        QCOMPARE(CheckDoorNo("4a"), QString("Bad"));
        current().CurPassword = "wrong";
        fx->prompt->expectMessage("Not a valid password.");
        QCOMPARE(CheckDoorNo("4"), QString("Error"));
    }

    void nextDoorNo()
    {
        QCOMPARE(NextDoorNo(), 1);
        fx->addLock(1, "A", 1, 1);
        fx->addLock(2, "B", 2, 2);
        fx->addLock(3, "C", 4, 4);
        // The lowest gap is returned, not the number after the highest: 1, 2 and 4 are taken,
        // which gives 3.
        QCOMPARE(NextDoorNo(), 3);
    }

    void nextDoorNoWithEveryDoorTakenFails()
    {
        platform::Database d = fx->db();
        // The transaction groups the 96 inserts. The rows alone are enough here, since no lock
        // tables are created for them.
        platform::Transaction tx(d);
        for (int door = 1; door <= 96; ++door)
            d.execute("INSERT INTO Accounts (Description, File, Tz, DoorNo, Version, Password) "
                      "VALUES (?, ?, ?, ?, '3.0.4', 'x')",
                      {QString("L%1").arg(door), QString("User Data %1").arg(door), door, door});
        tx.commit();
        fx->prompt->expectMessage("This account is full.");
        // 0 means that no door is free, so callers must not store it as a door number.
        QCOMPARE(NextDoorNo(), 0);
    }

    void lockNameFree()
    {
        fx->addLock(1, "Front", 1, 1);
        QVERIFY(!LockNameFree("Acct1.mdb", "FRONT"));
        QVERIFY(LockNameFree("Acct1.mdb", "Back"));
        fx->prompt->expectMessage("Could not find file");
        // An account that cannot be opened yields false, the same answer as for a name in use.
        QVERIFY(!LockNameFree("Acct9.mdb", "Back"));
    }

    void moveUserLockBits_data()
    {
        QTest::addColumn<bool>("shared");
        QTest::addColumn<QVariant>("enabled");
        QTest::addColumn<QString>("expected");
        // The bit moves from door 3 to door 5, so 04 becomes 10 in both sets.
        QTest::newRow("alone") << false << QVariant("04") << "10/10";
        // With a second lock on door 5, UserInLock keeps door 3 and gains door 5, 04 + 10 = 14,
        // while UserEnabled is still moved outright.
        QTest::newRow("shared door") << true << QVariant("04") << "14/10";
        QTest::newRow("enabled null") << false << QVariant() << "10/10";
    }
    void moveUserLockBits()
    {
        QFETCH(bool, shared);
        QFETCH(QVariant, enabled);
        QFETCH(QString, expected);
        fx->addLock(1, "Moved", 5, 5);
        if (shared)
            fx->addLock(2, "Other", 5, 5);
        // GblUsNo links a slot in the lock's table to a row in Users, and this link decides whose
        // door sets are moved.
        fx->db().execute("UPDATE [User Data 1] SET GblUsNo = 17 WHERE [User Number] = 2");
        setUser(17, "04", enabled);
        // The new door comes first and the old one second. The lock row already carries door 5 at
        // this point.
        MoveUserLockBits(5, 3);
        // A Null set did not enable door 3, so door 5 is not enabled either, and the result is an
        // empty set: 10/10 becomes 10/00.
        if (enabled.isNull())
            QCOMPARE(userSets(17), QString(expected).replace("/10", "/00"));
        else
            QCOMPARE(userSets(17), expected);
    }

    void moveUserLockBitsSkipsVr1HighSlots()
    {
        fx->addLock(1, "Vr1", 5, 5, "VR1", 300);
        fx->db().execute("UPDATE [User Data 1] SET GblUsNo = 30 WHERE [User Number] = 250");
        fx->db().execute("UPDATE [User Data 1] SET GblUsNo = 31 WHERE [User Number] = 299");
        setUser(30, "04", "04");
        setUser(31, "04", "04");
        // Set by hand because no lock is opened here. The slot exception depends on the current
        // model.
        current().ModelIsVR1 = true;
        MoveUserLockBits(5, 3);
        QCOMPARE(userSets(30), QString("04/04"));
        QCOMPARE(userSets(31), QString("10/10"));
    }

    // The VR1's slots 201 to 298 are left out of the move; the slots either side move.
    void moveUserLockBitsVr1SlotBoundaries_data()
    {
        QTest::addColumn<int>("slot");
        QTest::addColumn<QString>("expected");
        QTest::newRow("200") << 200 << "10/10";
        QTest::newRow("201") << 201 << "04/04";
        QTest::newRow("297") << 297 << "04/04";
        QTest::newRow("298") << 298 << "04/04";
        QTest::newRow("299") << 299 << "10/10";
        QTest::newRow("300") << 300 << "10/10";
    }
    void moveUserLockBitsVr1SlotBoundaries()
    {
        QFETCH(int, slot);
        QFETCH(QString, expected);
        fx->addLock(1, "Vr1", 5, 5, "VR1", 300);
        fx->db().execute("UPDATE [User Data 1] SET GblUsNo = 30 WHERE [User Number] = ?", {slot});
        setUser(30, "04", "04");
        // User 30 is linked to one slot only, so the result depends on that slot's number alone.
        current().ModelIsVR1 = true;
        MoveUserLockBits(5, 3);
        QCOMPARE(userSets(30), expected);
    }

    void moveUserLockBitsIsAllOrNothing()
    {
        fx->addLock(1, "Moved", 5, 5);
        fx->db().execute("UPDATE [User Data 1] SET GblUsNo = 17 WHERE [User Number] = 1");
        fx->db().execute("UPDATE [User Data 1] SET GblUsNo = 18 WHERE [User Number] = 2");
        setUser(17, "04", "04");
        // User 17 in slot 1 is valid and user 18 in slot 2 is not, so the final comparison shows
        // that the valid user's change was not kept either.
        setUser(18, "0G", "04"); // damaged text: the move stops here
        QVERIFY_THROWS_EXCEPTION(HexFormatError, MoveUserLockBits(5, 3));
        QCOMPARE(userSets(17), QString("04/04"));
    }

    void checkCodePrefix()
    {
        fx->addLock(1, "Front", 1, 1, "VR2", 12);
        current().CurLockFile = "User Data 1";
        platform::Database d = fx->db();
        d.execute("UPDATE [User Data 1] SET Code = '1234' WHERE [User Number] = 7");
        d.execute("UPDATE [User Data 1] SET Code = '12' WHERE [User Number] = 12");
        d.execute("UPDATE [User Data 1] SET Code = '9%_''1' WHERE [User Number] = 3");
        d.execute("UPDATE [User Data 1] SET Code = '9123' WHERE [User Number] = 4");
        // Matching slots come back as three digits, each after a comma. Slot 4 holds 9123, which
        // contains 12 but does not start with it.
        QCOMPARE(CheckCodePrefix("12"), QString(", 007, 012"));
        QCOMPARE(CheckCodePrefix(""), QString("Good "));
        QCOMPARE(CheckCodePrefix("55"), QString("Good "));
        // The percent sign is taken literally. As a wildcard it would also match 9123 in slot 4.
        QCOMPARE(CheckCodePrefix("9%"), QString(", 003"));
        QCOMPARE(CheckCodePrefix("9%_'"), QString(", 003"));
    }

    // A code is never reported free when the current lock table cannot be checked.
    void checkCodePrefixWithoutValidLockTable_data()
    {
        QTest::addColumn<QString>("lockFile");
        QTest::newRow("no current lock") << "";
        QTest::newRow("lock number 0") << "User Data 0";
        QTest::newRow("lock number past 96") << "User Data 97";
        QTest::newRow("another table") << "Feature1";
        QTest::newRow("name with sql") << "User Data 1; DROP TABLE Accounts";
    }
    void checkCodePrefixWithoutValidLockTable()
    {
        QFETCH(QString, lockFile);
        fx->addLock(1, "Front", 1, 1, "VR2", 12);
        current().CurLockFile = lockFile;
        QCOMPARE(CheckCodePrefix("55"), QString("Error"));
        // An empty prefix is answered before the lock table matters, so even an unusable table
        // name gives Good here.
        QCOMPARE(CheckCodePrefix(""), QString("Good "));
        QVERIFY(fx->db().tableExists("Accounts"));
    }

    void treeContent()
    {
        fx->addLock(1, "Gate", 3, 3);
        fx->addLock(2, "Hall", 1, 1);
        fx->addLock(3, "Yard", 2, 2);
        fx->newAccount("Empty Site");
        const TreeContent tree = ReadAccountTree();
        QVERIFY(!tree.noAccounts);
        QCOMPARE(tree.accounts.size(), 2);
        QCOMPARE(tree.accounts[0].key, QString("A1"));
        QCOMPARE(tree.accounts[0].text, QString("Site"));
        // Sorted by door number, not by the order in which the locks were added.
        QCOMPARE(tree.accounts[0].locks, (QStringList{"1 : Hall", "2 : Yard", "3 : Gate"}));
        QVERIFY(tree.accounts[0].duplicateWarning.isEmpty());
        QCOMPARE(tree.accounts[1].key, QString("A2"));
        QVERIFY(tree.accounts[1].locks.isEmpty());
    }

    void treeDuplicateDoors()
    {
        fx->addLock(1, "Door", 4, 4);
        fx->addLock(2, "Front Door", 4, 4);
        fx->addLock(3, "Back", 4, 4);
        fx->addLock(4, "Lone", 0, 0);
        const TreeAccount a = ReadAccountTree().accounts.first();
        // A lock without a door keeps the separator with nothing before it, sorts first and takes
        // no part in the duplicate warning.
        QCOMPARE(a.locks.first(), QString(" : Lone"));
        // Every lock sharing the door is listed once, even a name inside another name.
        QCOMPARE(
            a.duplicateWarning,
            QString(
                "Door numbers used twice:\r\n(door : lock)\r\n\r\n"
                "4 : Front Door\r\n4 : Back\r\n4 : Door\r\n\r\nGive each lock\r\nits own door."));
    }

    void treeWithoutAccountsAndWithABrokenOne()
    {
        platform::Database index = platform::Database::open(indexDbPath());
        index.execute("DELETE FROM [Index]");
        // Only the index rows are gone. The account file itself remains and is listed again by the
        // insert below.
        QVERIFY(ReadAccountTree().noAccounts);
        index.execute("INSERT INTO [Index] (Description, File) VALUES ('Site', 'Acct1.mdb'), "
                      "('Lost', 'Acct9.mdb')");
        fx->addLock(1, "Front", 1, 1);
        const TreeContent tree = ReadAccountTree();
        QCOMPARE(tree.accounts.size(), 2);
        QCOMPARE(tree.accounts[0].locks.size(), 1);
        // The failure is recorded on its own tree entry, so the account that can be read still
        // shows its lock.
        QVERIFY(tree.accounts[1].error.contains("Could not find file"));
    }

    void deviceConfigurations()
    {
        platform::Database d = fx->db();
        d.execute("INSERT INTO Vorm (VormID, DoorNo) VALUES (2, 1), (4, 5)");
        // Configuration 1 already exists in the account, so with 2 and 4 added the lowest free
        // number is 3. Asking does not reserve it, and AddCarrelConfig gets 3 as well.
        QCOMPARE(NextVormId(), 3);
        QCOMPARE(AddCarrelConfig(), 3);
        // A new configuration gets one row for each of the 96 doors, with Enabled and SetTime left
        // Null.
        QCOMPARE(fx->db().scalar("SELECT count(*) FROM Vorm WHERE VormID = 3").toInt(), 96);
        QCOMPARE(fx->db()
                     .scalar("SELECT count(*) FROM Vorm WHERE VormID = 3 AND Enabled IS NULL AND "
                             "SetTime IS NULL")
                     .toInt(),
                 96);
        QCOMPARE(NextVormId(), 5);
        {
            platform::Transaction tx(d);
            for (int id = 5; id <= 40; ++id)
                d.execute("INSERT INTO Vorm (VormID, DoorNo) VALUES (?, 1)", {id});
            tx.commit();
        }
        fx->prompt->expectMessage("All 40 configurations");
        // With 1 to 40 in use, 0 is returned and nothing is inserted, as the unchanged count
        // shows.
        QCOMPARE(AddCarrelConfig(), 0);
        QCOMPARE(fx->db().scalar("SELECT count(DISTINCT VormID) FROM Vorm").toInt(), 40);
    }
};

QTEST_GUILESS_MAIN(TestDoorNumbers)
#include "tst_doornumbers.moc"
