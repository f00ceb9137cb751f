/*
 * Checks the upkeep that keeps the device's door slots in step with the locks in the database. It
 * makes the door number agree between a lock's Accounts row and its feature table, fills empty
 * slots from the locks, and refreshes filled slots by lock name or empties them when that lock is
 * gone. What it finds is gathered in an UpkeepReport, from which the message functions build the
 * text for the user. Some tests call a single step and others the whole run; each starts from a
 * new fixture, since several of them damage or rebuild its tables.
 */
#include "DeviceFixture.h"

#include "device/DeviceUpkeep.h"

using namespace device;

class TestDeviceUpkeep : public QObject {
    Q_OBJECT
    std::unique_ptr<DeviceFixture> f;

private slots:
    void init() { f = std::make_unique<DeviceFixture>(); }
    void cleanup()
    {
        // The prompts belong to the fixture, so they are checked before it is released.
        QByteArray why;
        QVERIFY2(f->promptsAnswered(why), why.constData());
        f.reset();
    }

    // The lock under test has number 4. A door in its feature table wins; without one the lock
    // gets its own number as door, or the lowest free door if that number is already in use.
    void doorRepair_data()
    {
        QTest::addColumn<QVariant>("accountDoor");
        QTest::addColumn<QVariant>("featureDoor");
        QTest::addColumn<bool>("otherLockAtFour");
        QTest::addColumn<int>("expected");
        const QVariant null;
        QTest::newRow("both null: the lock number") << null << null << false << 4;
        QTest::newRow("feature 0: the lock number") << QVariant(0) << QVariant(0) << false << 4;
        QTest::newRow("lock number taken: lowest free") << null << null << true << 1;
        // The lock's own Accounts row counts as a use of door 4, so the repair moves the lock to
        // door 1 rather than keeping 4.
        QTest::newRow("own row carries the number: lowest free")
            << QVariant(4) << null << false << 1;
        QTest::newRow("feature wins over accounts") << QVariant(5) << QVariant(7) << false << 7;
        QTest::newRow("accounts null takes the feature door") << null << QVariant(7) << false << 7;
    }
    void doorRepair()
    {
        QFETCH(QVariant, accountDoor);
        QFETCH(QVariant, featureDoor);
        QFETCH(bool, otherLockAtFour);
        QFETCH(int, expected);
        if (otherLockAtFour)
            f->addLock(2, QStringLiteral("Other"), 4);
        // A null feature door goes in as 0 here and is set to NULL in the table by the statement
        // after it, so that 0 and NULL are tested as separate cases.
        f->addLock(4, QStringLiteral("Front"), accountDoor, QStringLiteral("123456"),
                   QStringLiteral("638"), true, featureDoor.isValid() ? featureDoor : QVariant(0));
        if (!featureDoor.isValid())
            f->db().execute(QStringLiteral("UPDATE Feature4 SET DoorNo = NULL"));
        UpkeepReport report;
        repairDoorNumbers(f->db(), report);
        QVERIFY(report.problems.isEmpty());
        // Both tables must end with the same door. A column left NULL would read as 0, which is
        // not among the expected values.
        QCOMPARE(f->db().scalar(QStringLiteral("SELECT DoorNo FROM Accounts WHERE Tz = 4")).toInt(),
                 expected);
        QCOMPARE(f->db().scalar(QStringLiteral("SELECT DoorNo FROM Feature4")).toInt(), expected);
    }

    // Door 50 lies above the slots of a first-generation device and within those of a
    // second-generation one. In the first case the lock is named in the warning and its slot stays
    // empty; in the second the slot is filled and there is no warning.
    void fillByGeneration_data()
    {
        QTest::addColumn<bool>("second");
        QTest::addColumn<bool>("door50Filled");
        QTest::addColumn<QString>("doorWarning");
        QTest::newRow("first generation")
            << false << false << QStringLiteral("[Door No. 50, Door Descriptoin Back]\r\n");
        QTest::newRow("second generation") << true << true << QString();
    }
    void fillByGeneration()
    {
        QFETCH(bool, second);
        QFETCH(bool, door50Filled);
        QFETCH(QString, doorWarning);
        f->addLock(1, QStringLiteral("Front"), 3, QStringLiteral("111111"));
        f->addLock(2, QStringLiteral("Back"), 50, QStringLiteral("222222"));
        const UpkeepReport report = runUpkeep(f->db(), 0, slotCount(second));
        QCOMPARE(report.doorWarning, doorWarning);
        QCOMPARE(f->slot(1, 3, QStringLiteral("Description")).toString(), QStringLiteral("Front"));
        QCOMPARE(f->slot(1, 3, QStringLiteral("Code")).toString(), QStringLiteral("111111"));
        QCOMPARE(f->slot(1, 3, QStringLiteral("Model")).toString(), QStringLiteral("VR2"));
        QCOMPARE(f->slot(1, 50, QStringLiteral("Description")).toString(),
                 door50Filled ? QStringLiteral("Back") : QString());
        // The message puts a heading before the collected door lines and the advice after them,
        // and leaves the lines themselves unchanged.
        if (!doorWarning.isEmpty())
            QCOMPARE(doorWarningMessage(report),
                     QStringLiteral("Doors above the device's slots:\r\n\r\n") + doorWarning +
                         QStringLiteral("\r\nChange their door numbers."));
    }

    void fillExaminesEveryLock()
    {
        // Two locks without a door come first in door order; a limit of two slots still reaches
        // the lock at door 2.
        f->addLock(1, QStringLiteral("No door A"), QVariant());
        f->addLock(2, QStringLiteral("No door B"), QVariant());
        f->addLock(3, QStringLiteral("Second door"), 2);
        UpkeepReport report;
        // If the limit counted locks instead of slots, the two locks without a door would use it
        // up and slot 2 would stay empty.
        fillEmptySlots(f->db(), 1, 2, report);
        QCOMPARE(f->slot(1, 2, QStringLiteral("Description")).toString(),
                 QStringLiteral("Second door"));
    }

    // Null, blanks and a zero with blanks around it all count as empty. A slot that names another
    // lock is kept, even though the lock called Front is the one at that door.
    void fillOverwritesOnlyEmptySlots_data()
    {
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<QString>("after");
        QTest::newRow("null") << QVariant() << QStringLiteral("Front");
        QTest::newRow("blank") << QVariant(QStringLiteral("  ")) << QStringLiteral("Front");
        QTest::newRow("zero with blanks")
            << QVariant(QStringLiteral(" 0 ")) << QStringLiteral("Front");
        QTest::newRow("another lock's name")
            << QVariant(QStringLiteral("Back")) << QStringLiteral("Back");
    }
    void fillOverwritesOnlyEmptySlots()
    {
        QFETCH(QVariant, stored);
        QFETCH(QString, after);
        f->addLock(1, QStringLiteral("Front"), 3);
        f->addLock(2, QStringLiteral("Back"), 4);
        f->setSlot(1, 3, QStringLiteral("Description"), stored);
        UpkeepReport report;
        // Calls the filling step alone, so the result does not depend on the refresh that looks up
        // slots by name.
        fillEmptySlots(f->db(), 1, 48, report);
        QCOMPARE(f->slot(1, 3, QStringLiteral("Description")).toString(), after);
    }

    void lockWithoutUserOneIsReportedAndSkipped()
    {
        f->addLock(1, QStringLiteral("Broken"), 2);
        f->addLock(2, QStringLiteral("Fine"), 3, QStringLiteral("333333"));
        // User 1's code is the lock's master code. Without that row there is nothing to copy into
        // the slot, so the lock is reported once and its slot stays empty, while the lock after it
        // is still handled.
        f->db().execute(QStringLiteral("DELETE FROM [User Data 1] WHERE [User Number] = 1"));
        const UpkeepReport report = runUpkeep(f->db(), 0, 48);
        QCOMPARE(report.problems.size(), 1);
        QVERIFY(report.problems.first().contains(QStringLiteral("\"Broken\"")));
        QVERIFY(f->slot(1, 2, QStringLiteral("Description")).toString().isEmpty());
        QCOMPARE(f->slot(1, 3, QStringLiteral("Code")).toString(), QStringLiteral("333333"));
    }

    // Each row damages lock 1 in one way. The slot stays empty when the user table cannot be
    // reached, by its name or because it is gone, since the master code comes from there.
    void unusableLocksAreNamedAndSkipped_data()
    {
        QTest::addColumn<QString>("damage");
        QTest::addColumn<QString>("problemPart");
        QTest::addColumn<bool>("slotFilled");
        QTest::newRow("malformed file")
            << QStringLiteral("UPDATE Accounts SET File = 'User Data 1; x' WHERE Tz = 1")
            << QStringLiteral("unusable table name") << false;
        // Its door number cannot be checked; the slot follows the Accounts row.
        QTest::newRow("no feature table")
            << QStringLiteral("DROP TABLE Feature1") << QStringLiteral("no feature table") << true;
        QTest::newRow("no user table") << QStringLiteral("DROP TABLE [User Data 1]")
                                       << QStringLiteral("no user table") << false;
    }
    void unusableLocksAreNamedAndSkipped()
    {
        QFETCH(QString, damage);
        QFETCH(QString, problemPart);
        QFETCH(bool, slotFilled);
        f->addLock(1, QStringLiteral("Damaged"), 5);
        f->addLock(2, QStringLiteral("Fine"), 6, QStringLiteral("666666"));
        f->db().execute(damage);
        const UpkeepReport report = runUpkeep(f->db(), 0, 48);
        QVERIFY(!report.problems.isEmpty());
        QVERIFY(report.problems.first().contains(QStringLiteral("\"Damaged\"")));
        // The expected wording is looked for in all problems joined together, so it may stand in a
        // later one than the first, which has to name the lock.
        QVERIFY(report.problems.join(QLatin1Char(' ')).contains(problemPart));
        QCOMPARE(f->slot(1, 5, QStringLiteral("Description")).toString().isEmpty(), !slotFilled);
        QCOMPARE(f->slot(1, 6, QStringLiteral("Code")).toString(), QStringLiteral("666666"));
    }

    // Slots are tied to locks by name. A renamed lock therefore counts as gone from its old slot,
    // although its Accounts row and door are still there.
    void goneLocksEmptyTheirSlots_data()
    {
        QTest::addColumn<QString>("change");
        QTest::newRow("renamed") << QStringLiteral(
            "UPDATE Accounts SET Description = 'New' WHERE Tz = 1");
        QTest::newRow("deleted") << QStringLiteral("DELETE FROM Accounts WHERE Tz = 1");
    }
    void goneLocksEmptyTheirSlots()
    {
        QFETCH(QString, change);
        f->addLock(1, QStringLiteral("Old"), 60);
        f->addConfiguration(2);
        for (int config : {1, 2}) {
            f->setSlot(config, 60, QStringLiteral("Description"), QStringLiteral("Old"));
            f->setSlot(config, 60, QStringLiteral("Command"), QStringLiteral("3"));
            f->setSlot(config, 60, QStringLiteral("Enabled"), true);
            f->setSlot(config, 60, QStringLiteral("Model"), QStringLiteral("VR2"));
        }
        f->db().execute(change);
        UpkeepReport report;
        // Takes no slot limit, and door 60 has to be emptied in both configurations.
        refreshAllSlots(f->db(), report);
        for (int config : {1, 2}) {
            QCOMPARE(f->slot(config, 60, QStringLiteral("Description")).toString(), QString());
            QCOMPARE(f->slot(config, 60, QStringLiteral("Code")).toString(), QString());
            QCOMPARE(f->slot(config, 60, QStringLiteral("Command")).toString(), QString());
            // An Enabled value of NULL would also read as 0 here, so the check accepts either as
            // not selected.
            QCOMPARE(f->slot(config, 60, QStringLiteral("Enabled")).toInt(), 0);
            // The model is the one value that outlives the emptying of the slot.
            QCOMPARE(f->slot(config, 60, QStringLiteral("Model")).toString(),
                     QStringLiteral("VR2"));
        }
    }

    void newMasterCodeReachesEverySlot()
    {
        f->addLock(1, QStringLiteral("Front"), 3, QStringLiteral("111111"));
        f->addConfiguration(2);
        runUpkeep(f->db(), 0, 48);
        // This slot is in another configuration, at a door that is not the lock's and above the
        // limit of 48, and it holds the name in lower case. It can get the new code only if slots
        // are matched by name without regard to case.
        f->setSlot(2, 70, QStringLiteral("Description"), QStringLiteral("front"));
        f->setUser(1, 1, QStringLiteral("Code"), QStringLiteral("987654"));
        runUpkeep(f->db(), 0, 48);
        QCOMPARE(f->slot(1, 3, QStringLiteral("Code")).toString(), QStringLiteral("987654"));
        QCOMPARE(f->slot(2, 70, QStringLiteral("Code")).toString(), QStringLiteral("987654"));
    }

    void sendWarning()
    {
        // Changes the current wording of the send function, so that the three doors below hold it
        // as this text, as the digit 2 and as the English text. All three forms have to be
        // recognised as a send.
        texts::setLangText(1437, QStringLiteral("Programm senden"));
        // User 299 is not ready in two ways: here there is a code but the user is disabled, and at
        // door 5 the user is enabled but has no code. Door 7 has both and must not appear in the
        // warning.
        f->addLock(1, QStringLiteral("Disabled 299"), 3, QStringLiteral("111111"),
                   QStringLiteral("638"), false);
        f->addLock(2, QStringLiteral("No code 299"), 5, QStringLiteral("222222"), QVariant(), true);
        f->addLock(3, QStringLiteral("Good 299"), 7);
        runUpkeep(f->db(), 0, 48);
        f->setSlot(1, 3, QStringLiteral("Command"), QStringLiteral("Programm senden"));
        f->setSlot(1, 5, QStringLiteral("Command"), QStringLiteral("2"));
        f->setSlot(1, 7, QStringLiteral("Command"), QStringLiteral("Send Program to Lock"));
        // The first run filled the slots before any function was set; this second one sees the
        // send functions and collects the warning.
        const UpkeepReport report = runUpkeep(f->db(), 0, 48);
        QCOMPARE(report.sendWarning, (QVector<User299Door>{{3, QStringLiteral("Disabled 299")},
                                                           {5, QStringLiteral("No code 299")}}));
        QCOMPARE(sendWarningMessage(report),
                 QStringLiteral("Warning: user 299 is not ready at these doors:\rDoor 3: Disabled "
                                "299\rDoor 5: No code 299\rSending needs user 299 to have a "
                                "code.\r\rPlease set user 299."));
    }

    void schemaUpkeepAddsMissingColumns()
    {
        // An older account: Vorm without Model and Accounts without DoorNo.
        platform::Database& d = f->db();
        // A table created from a SELECT gets the listed columns but none of the indexes. The
        // DoorNo index checked at the end must therefore come from ensureDeviceSchema.
        d.execute(
            QStringLiteral("CREATE TABLE VormOld AS SELECT VormID, DoorNo, Description, Code, "
                           "Command, Enabled, SetTime, Extra FROM Vorm"));
        // The old table has to go first, because the rename needs its name to be free.
        d.dropTable(QStringLiteral("Vorm"));
        d.execute(QStringLiteral("ALTER TABLE VormOld RENAME TO Vorm"));
        d.execute(
            QStringLiteral("CREATE TABLE AccountsOld AS SELECT Description, File, Tz, LockID, "
                           "Model, Version FROM Accounts"));
        d.dropTable(QStringLiteral("Accounts"));
        d.execute(QStringLiteral("ALTER TABLE AccountsOld RENAME TO Accounts"));
        ensureDeviceSchema(d);
        QVERIFY(d.hasColumn(QStringLiteral("Vorm"), QStringLiteral("Model")));
        QVERIFY(d.hasColumn(QStringLiteral("Accounts"), QStringLiteral("DoorNo")));
        QVERIFY(d.indexNames(QStringLiteral("Accounts")).contains(QStringLiteral("DoorNo")));
    }
};

// Runs without a GUI application, so a test that opens a window cannot be added here as it stands.
QTEST_GUILESS_MAIN(TestDeviceUpkeep)
#include "tst_deviceupkeep.moc"
