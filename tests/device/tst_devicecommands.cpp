/*
 * Runs the device commands against a database seeded by DeviceFixture and compares the rows left
 * in Vorm, plus any returned result, with the expected state. A test seeds locks or slots, calls
 * one command, then reads the columns back through SQL or the fixture. Commands on one slot
 * address it by rowid, while the bulk ones take a configuration number, mostly 1. Data-driven
 * tests pair a _data function with a test of the same name, and each data row starts from a new
 * fixture.
 */
#include "DeviceFixture.h"

#include "device/DeviceCommands.h"
#include "device/DeviceUpkeep.h"
#include "device/SlotFunction.h"

using namespace device;

namespace {

// The single-slot commands identify their row by rowid, so tests translate configuration and door
// first. A result that holds no number becomes 0 through toLongLong.
qint64 rowIdOf(platform::Database& db, int vormId, int door)
{
    return db
        .scalar(QStringLiteral("SELECT rowid FROM Vorm WHERE VormID = ? AND DoorNo = ?"),
                {vormId, door})
        .toLongLong();
}

} // namespace

// Qt Test runs the private slots as tests, with init and cleanup around each data row, so nothing
// in f carries over from one row to the next. The two helpers above the slots section are ordinary
// methods and are not run as tests.
class TestDeviceCommands : public QObject {
    Q_OBJECT
    std::unique_ptr<DeviceFixture> f;

    // Slots: door 3 lock and function, door 4 lock only, door 5 function only (no lock), door 60
    // lock and function, door 61 lock and function selected; every other slot empty.
    void standardSlots()
    {
        // Locks go in before the upkeep run. Nothing here writes a lock name or code into a slot
        // by hand, so doors 3, 4, 60 and 61 depend on these two steps for them.
        f->addLock(1, QStringLiteral("Front"), 3, QStringLiteral("111111"));
        f->addLock(2, QStringLiteral("Side"), 4, QStringLiteral("222222"));
        f->addLock(3, QStringLiteral("Far"), 60, QStringLiteral("333333"));
        f->addLock(4, QStringLiteral("Farther"), 61, QStringLiteral("444444"));
        runUpkeep(f->db(), 0, 96);
        // Functions are written directly with setSlot, which lets door 5 hold one without a lock,
        // a state setSlotFunction does not accept. Both stored forms appear, a number and a name,
        // and either must count as a function.
        f->setSlot(1, 3, QStringLiteral("Command"), QStringLiteral("1"));
        f->setSlot(1, 5, QStringLiteral("Command"), QStringLiteral("3"));
        f->setSlot(1, 60, QStringLiteral("Command"), QStringLiteral("Receive Log"));
        f->setSlot(1, 61, QStringLiteral("Command"), QStringLiteral("2"));
        f->setSlot(1, 61, QStringLiteral("Enabled"), true);
    }
    // Any nonzero Enabled counts as selected, since -1 is used for true as well as 1. No selected
    // rows gives an empty string.
    QString selectedDoors()
    {
        QStringList doors;
        platform::Recordset rs = f->db().query(QStringLiteral(
            "SELECT DoorNo FROM Vorm WHERE VormID = 1 AND Enabled <> 0 ORDER BY DoorNo"));
        for (; !rs.isEOF(); rs.moveNext())
            doors << rs.text(QStringLiteral("DoorNo"));
        return doors.join(QLatin1Char(','));
    }

private slots:
    void init() { f = std::make_unique<DeviceFixture>(); }
    void cleanup()
    {
        // The buffer has to outlive the check because the failure message points into it. QVERIFY2
        // returns on failure, so the fixture then stays alive until the next init replaces it.
        QByteArray why;
        QVERIFY2(f->promptsAnswered(why), why.constData());
        f.reset();
    }

    void selectionCommands_data()
    {
        // The enum travels as int and is cast back in the test, so it needs no metatype
        // registration.
        QTest::addColumn<int>("command");
        QTest::addColumn<QString>("selected");
        // Door 4 has no function and door 5 has no lock, so neither may be selected.
        QTest::newRow("select all")
            << int(SelectionCommand::SelectAll) << QStringLiteral("3,60,61");
        QTest::newRow("unselect all") << int(SelectionCommand::UnselectAll) << QString();
        // Door 61 starts selected and goes off, 3 and 60 come on, and 4 and 5 stay off because
        // they are not selectable.
        QTest::newRow("invert") << int(SelectionCommand::Invert) << QStringLiteral("3,60");
    }
    void selectionCommands()
    {
        QFETCH(int, command);
        QFETCH(QString, selected);
        standardSlots();
        applySelectionCommand(f->db(), 1, static_cast<SelectionCommand>(command));
        QCOMPARE(selectedDoors(), selected);
    }

    void unselectAllReachesEveryRow()
    {
        // This marks even the empty slots, which select all would skip. Unselecting must therefore
        // not be limited to slots with a lock and a function.
        f->db().execute(QStringLiteral("UPDATE Vorm SET Enabled = -1"));
        applySelectionCommand(f->db(), 1, SelectionCommand::UnselectAll);
        QCOMPARE(
            f->db().scalar(QStringLiteral("SELECT count(*) FROM Vorm WHERE Enabled <> 0")).toInt(),
            0);
    }

    void functionCommands_data()
    {
        QTest::addColumn<QString>("function");
        QTest::addColumn<bool>("onlySelected");
        QTest::addColumn<QString>("changedDoors");
        // Door 4 is listed although it had no function before: having a lock is enough to receive
        // one. Door 5 has no lock and is left out.
        QTest::newRow("all: log") << ReceiveLogName << false << QStringLiteral("3,4,60,61");
        QTest::newRow("all: receive program")
            << ReceiveProgramName << false << QStringLiteral("3,4,60,61");
        // Only door 61 is selected in the standard slots, so doors 3, 4 and 60 keep what they had.
        QTest::newRow("selected: send program") << SendProgramName << true << QStringLiteral("61");
    }
    void functionCommands()
    {
        QFETCH(QString, function);
        QFETCH(bool, onlySelected);
        QFETCH(QString, changedDoors);
        standardSlots();
        applyFunctionCommand(f->db(), 1, function, onlySelected);
        QStringList doors;
        // Matches on the function's name, so a command that stored the numeric form instead would
        // leave the list empty.
        platform::Recordset rs = f->db().query(
            QStringLiteral(
                "SELECT DoorNo FROM Vorm WHERE VormID = 1 AND Command = ? ORDER BY DoorNo"),
            {function});
        for (; !rs.isEOF(); rs.moveNext())
            doors << rs.text(QStringLiteral("DoorNo"));
        QCOMPARE(doors.join(QLatin1Char(',')), changedDoors);
        // The slot without a lock keeps its function.
        QCOMPARE(f->slot(1, 5, QStringLiteral("Command")).toString(), QStringLiteral("3"));
    }

    void onlySelectedWithNothingSelectedChangesNothing()
    {
        standardSlots();
        // Door 61 starts selected and must be cleared first. With nothing selected, the command
        // may not fall back to all doors, so door 3 keeps its "1".
        applySelectionCommand(f->db(), 1, SelectionCommand::UnselectAll);
        applyFunctionCommand(f->db(), 1, ReceiveLogName, true);
        QCOMPARE(f->slot(1, 3, QStringLiteral("Command")).toString(), QStringLiteral("1"));
    }

    void sendProgramListsDoorsWithUnusableUser299()
    {
        // The last two arguments are user 299's code and whether that user is enabled. Doors 3 and
        // 12 have a code but are disabled, door 7 is enabled without a code, and door 20 uses the
        // defaults and counts as ready.
        f->addLock(1, QStringLiteral("O'Brien's \"door\""), 3, QStringLiteral("111111"),
                   QStringLiteral("638"), false);
        f->addLock(2, QStringLiteral("Seven"), 7, QStringLiteral("222222"), QVariant(), true);
        f->addLock(3, QStringLiteral("Twelve"), 12, QStringLiteral("333333"), QStringLiteral("638"),
                   false);
        f->addLock(4, QStringLiteral("Fine"), 20);
        runUpkeep(f->db(), 0, 48);
        // A slot naming no lock of the account still gets the function and is not listed.
        f->setSlot(1, 30, QStringLiteral("Description"), QStringLiteral("Nobody"));
        // No lock added above has this code or name, so there is no user 299 to look up for door
        // 30.
        f->setSlot(1, 30, QStringLiteral("Code"), QStringLiteral("999999"));
        const QVector<User299Door> doors = applyFunctionCommand(f->db(), 1, SendProgramName, false);
        // The extra parentheses keep the commas inside the braces from splitting the macro's
        // arguments. Doors come in ascending order and quotes in names arrive unchanged.
        QCOMPARE(doors, (QVector<User299Door>{{3, QStringLiteral("O'Brien's \"door\"")},
                                              {7, QStringLiteral("Seven")},
                                              {12, QStringLiteral("Twelve")}}));
        QCOMPARE(f->slot(1, 30, QStringLiteral("Command")).toString(), SendProgramName);
        // Parts are separated by \r, with one line per door between the heading and the closing
        // sentences, and a blank line before the last one.
        QCOMPARE(sendProgramWarning(doors, 1596),
                 QStringLiteral("Warning: user 299 is not ready at these doors:\rDoor 3: O'Brien's "
                                "\"door\"\rDoor 7: Seven\rDoor 12: Twelve\rSending needs user 299 "
                                "to have a code.\r\rSending needs user 299 in each lock."));
        QVERIFY(sendProgramWarning({}, 1596).isEmpty());
    }

    void slotLockName_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("model");
        QTest::addColumn<int>("warning");
        QTest::newRow("apostrophe found")
            << QStringLiteral("O'Brien") << QString() << QStringLiteral("O'Brien")
            << QStringLiteral("111111") << QStringLiteral("VR2") << 0;
        // A blanked slot holds a single space in Model, not an empty string, while name and code
        // become empty.
        QTest::newRow("unknown name blanks the slot")
            << QStringLiteral("Nobody") << QStringLiteral("1") << QString() << QString()
            << QStringLiteral(" ") << 0;
        // The function is given as a number here and as a name in the next row, and both must
        // trigger the user 299 check. The warning does not block the edit: name, code and model
        // are still stored.
        QTest::newRow("send program: user 299 disabled")
            << QStringLiteral("Disabled") << QStringLiteral("2") << QStringLiteral("Disabled")
            << QStringLiteral("222222") << QStringLiteral("VR2") << 1556;
        QTest::newRow("send program: user 299 without code")
            << QStringLiteral("No code") << QStringLiteral("Send Program to Lock")
            << QStringLiteral("No code") << QStringLiteral("333333") << QStringLiteral("VR2")
            << 1554;
    }
    void slotLockName()
    {
        QFETCH(QString, typed);
        QFETCH(QString, command);
        QFETCH(QString, name);
        QFETCH(QString, code);
        QFETCH(QString, model);
        QFETCH(int, warning);
        // The locks sit at doors 70 to 72 while the edited slot is door 9, so the lock must be
        // found by the typed name and not by door number.
        f->addLock(1, QStringLiteral("O'Brien"), 70, QStringLiteral("111111"));
        f->addLock(2, QStringLiteral("Disabled"), 71, QStringLiteral("222222"),
                   QStringLiteral("638"), false);
        f->addLock(3, QStringLiteral("No code"), 72, QStringLiteral("333333"), QVariant(), true);
        f->setSlot(1, 9, QStringLiteral("Command"), command);
        // Starts selected in every row, so the last check can catch a selection that should have
        // been dropped: the first row lacks a function and the second loses its lock.
        f->setSlot(1, 9, QStringLiteral("Enabled"), true);
        const SlotEditResult r = setSlotLockName(f->db(), rowIdOf(f->db(), 1, 9), typed);
        QCOMPARE(r.blanked, name.isEmpty());
        QCOMPARE(r.warning, warning);
        QCOMPARE(f->slot(1, 9, QStringLiteral("Description")).toString(), name);
        QCOMPARE(f->slot(1, 9, QStringLiteral("Code")).toString(), code);
        QCOMPARE(f->slot(1, 9, QStringLiteral("Model")).toString(), model);
        // Selected only while it has a lock and a function.
        QCOMPARE(f->slot(1, 9, QStringLiteral("Enabled")).toInt() != 0,
                 !name.isEmpty() && !command.isEmpty());
    }

    void slotFunctionRules_data()
    {
        QTest::addColumn<QVariant>("name");
        QTest::addColumn<QVariant>("code");
        QTest::addColumn<QString>("chosen");
        QTest::addColumn<bool>("refused");
        QTest::addColumn<bool>("blanked");
        QTest::addColumn<QString>("stored");
        // The slot starts with function "1" and must end with none, so a refusal also clears the
        // stored function and the selection.
        QTest::newRow("no lock, no code: refused")
            << QVariant() << QVariant() << QStringLiteral("1") << true << false << QString();
        // A leftover code without a name takes the other path: the slot is blanked and the call
        // does not report a refusal.
        QTest::newRow("code without a lock: blanked")
            << QVariant() << QVariant(QStringLiteral("555555")) << QStringLiteral("1") << false
            << true << QString();
        QTest::newRow("lock: stored")
            << QVariant(QStringLiteral("Front")) << QVariant(QStringLiteral("111111"))
            << QStringLiteral("3") << false << false << QStringLiteral("3");
        // Clearing the function is a valid edit even with a lock present. It is neither refused
        // nor blanked, but the slot cannot stay selected.
        QTest::newRow("empty entry unselects")
            << QVariant(QStringLiteral("Front")) << QVariant(QStringLiteral("111111")) << QString()
            << false << false << QString();
    }
    void slotFunctionRules()
    {
        QFETCH(QVariant, name);
        QFETCH(QVariant, code);
        QFETCH(QString, chosen);
        QFETCH(bool, refused);
        QFETCH(bool, blanked);
        QFETCH(QString, stored);
        f->addLock(1, QStringLiteral("Front"), 70, QStringLiteral("111111"));
        f->setSlot(1, 9, QStringLiteral("Description"), name);
        f->setSlot(1, 9, QStringLiteral("Code"), code);
        // Seeds a function and a selection that differ from most expected results, so "3"
        // replacing "1", or both being cleared, proves the call wrote to the row.
        f->setSlot(1, 9, QStringLiteral("Command"), QStringLiteral("1"));
        f->setSlot(1, 9, QStringLiteral("Enabled"), true);
        const SlotEditResult r = setSlotFunction(f->db(), rowIdOf(f->db(), 1, 9), chosen);
        QCOMPARE(r.refused, refused);
        QCOMPARE(r.blanked, blanked);
        QCOMPARE(f->slot(1, 9, QStringLiteral("Command")).toString(), stored);
        QCOMPARE(f->slot(1, 9, QStringLiteral("Enabled")).toInt() != 0, !stored.isEmpty());
    }

    void selectingOneSlot_data()
    {
        QTest::addColumn<int>("door");
        QTest::addColumn<bool>("select");
        QTest::addColumn<bool>("selected");
        // Selecting is a request, not a guarantee: doors 4 and 5 ask for it and stay unselected
        // because one half is missing.
        QTest::newRow("lock and function") << 3 << true << true;
        QTest::newRow("lock without function") << 4 << true << false;
        QTest::newRow("function without lock") << 5 << true << false;
        QTest::newRow("unselect") << 61 << false << false;
    }
    void selectingOneSlot()
    {
        QFETCH(int, door);
        QFETCH(bool, select);
        QFETCH(bool, selected);
        standardSlots();
        const std::optional<SlotRow> row =
            setSlotSelected(f->db(), rowIdOf(f->db(), 1, door), select);
        // Stops the test before the optional is dereferenced. The returned row and the stored
        // column are then checked separately, so they must agree.
        QVERIFY(row);
        QCOMPARE(row->selected(), selected);
        QCOMPARE(f->slot(1, door, QStringLiteral("Enabled")).toInt() != 0, selected);
    }

    void clearBlanksAllDoors()
    {
        standardSlots();
        // Door 90 is otherwise empty, so this value shows that clearing reaches past the slots in
        // use and resets Extra to NULL.
        f->setSlot(1, 90, QStringLiteral("Extra"), 5);
        clearConfiguration(f->db(), 1);
        // The text columns must hold empty strings: a NULL fails the = '' comparison and would
        // lower the count below 96.
        QCOMPARE(f->db()
                     .scalar(QStringLiteral(
                         "SELECT count(*) FROM Vorm WHERE VormID = 1 AND Description = '' "
                         "AND Code = '' AND Command = '' AND Enabled = 0 AND SetTime = 0 "
                         "AND Model = ' ' AND Extra IS NULL"))
                     .toInt(),
                 96);
    }

    void deleteRefusals_data()
    {
        QTest::addColumn<QList<int>>("configurations");
        QTest::addColumn<int>("deleted");
        QTest::addColumn<int>("refusal");
        // Configuration 2 is added so that 1 is not the only one left, which makes its number the
        // reason for the refusal.
        QTest::newRow("configuration 1")
            << QList<int>{2} << 1 << int(DeleteRefusal::ConfigurationOne);
        QTest::newRow("no such configuration") << QList<int>{} << 3 << int(DeleteRefusal::NoRows);
        QTest::newRow("a later one") << QList<int>{2, 4} << 4 << int(DeleteRefusal::None);
    }
    void deleteRefusals()
    {
        QFETCH(QList<int>, configurations);
        QFETCH(int, deleted);
        QFETCH(int, refusal);
        for (int id : configurations)
            f->addConfiguration(id);
        QCOMPARE(int(deleteConfiguration(f->db(), deleted)), refusal);
        const int rows =
            f->db()
                .scalar(QStringLiteral("SELECT count(*) FROM Vorm WHERE VormID = ?"), {deleted})
                .toInt();
        // Zero rows is right both after a deletion and when the configuration never existed. A
        // refused configuration 1 keeps all 96.
        QCOMPARE(rows, refusal == int(DeleteRefusal::None) || refusal == int(DeleteRefusal::NoRows)
                           ? 0
                           : 96);
    }

    void deleteOfTheOnlyConfigurationIsRefused()
    {
        // An account whose configuration 1 is gone keeps its last configuration.
        f->addConfiguration(5);
        // Plain SQL is needed because deleteConfiguration refuses to remove configuration 1.
        // Configuration 5 is then the only one, and the count over the whole table shows its 96
        // rows survive.
        f->db().execute(QStringLiteral("DELETE FROM Vorm WHERE VormID = 1"));
        QCOMPARE(deleteConfiguration(f->db(), 5), DeleteRefusal::LastConfiguration);
        QCOMPARE(f->db().scalar(QStringLiteral("SELECT count(*) FROM Vorm")).toInt(), 96);
    }
};

// Builds a main without a GUI application, so the tests need no display. The moc output is
// included below because the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(TestDeviceCommands)
#include "tst_devicecommands.moc"
