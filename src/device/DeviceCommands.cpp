/*
 * Changes the rows of Vorm for edits of one slot, for commands over a whole configuration, and for
 * clearing or deleting one. A slot edit reads the row, looks its lock up with findLock, writes the
 * outcome and then drops a selection the slot no longer qualifies for. The bulk commands read the
 * rows first and then run one prepared update over them. Functions that open a transaction commit
 * it once their writes are done; returns without a commit have written nothing. The user-299
 * results feed the two text builders near the end.
 */
#include "device/DeviceCommands.h"

#include "device/SlotFunction.h"
#include "texts/TextTable.h"

namespace device {
namespace {

// The row itself stays, with its VormID, DoorNo and SetTime. SetTime has to survive because the
// Set Lock Clock choice is kept in the first row of the table, which may be this slot.
void blankSlot(platform::Database& db, qint64 rowId)
{
    db.execute(QStringLiteral("UPDATE Vorm SET Description = '', Code = '', Command = '', "
                              "Enabled = 0, Model = ' ' WHERE rowid = ?"),
               {rowId});
}

// Unselects a slot that lost its name or function.
void dropSelectionIfUnfit(platform::Database& db, const SlotRow& row)
{
    // The test runs on the row in memory, so callers must put the new name or function into it
    // before calling.
    if (row.selected() && !row.canBeSelected())
        db.execute(QStringLiteral("UPDATE Vorm SET Enabled = 0 WHERE rowid = ?"), {row.rowId});
}

} // namespace

SlotEditResult setSlotLockName(platform::Database& db, qint64 rowId, const QString& name)
{
    SlotEditResult result;
    platform::Transaction tx(db);
    std::optional<SlotRow> row = readSlot(db, rowId);
    // A row that no longer exists gives the default result: neither refused nor blanked, no
    // warning.
    if (!row)
        return result;
    // An empty name counts as no lock without a query, so erasing the name in the grid empties the
    // whole slot.
    const std::optional<LockInfo> lock = name.isEmpty() ? std::nullopt : findLock(db, name);
    if (!lock) {
        blankSlot(db, rowId);
        result.blanked = true;
        tx.commit();
        return result;
    }
    row->description = name;
    if (lock->hasUser1) {
        // A Null master code is stored as empty text.
        row->code = lock->masterCode.isNull() ? QVariant(QString()) : lock->masterCode;
        row->model = storedModel(lock->model);
    } else {
        row->code = QString();
    }
    // The model may still be the one read from the row, so it goes through storedModel here too:
    // Null or empty becomes one blank, and a value already converted stays as it is.
    db.execute(
        QStringLiteral("UPDATE Vorm SET Description = ?, Code = ?, Model = ? WHERE rowid = ?"),
        {row->description, row->code, storedModel(row->model), rowId});
    // Naming a lock leaves the function alone, so the warning depends on the function already
    // stored in the slot.
    if (slotFunction(row->command) == SendProgram)
        result.warning = lock->user299Warning();
    dropSelectionIfUnfit(db, *row);
    tx.commit();
    return result;
}

SlotEditResult setSlotFunction(platform::Database& db, qint64 rowId, const QString& command)
{
    SlotEditResult result;
    platform::Transaction tx(db);
    std::optional<SlotRow> row = readSlot(db, rowId);
    if (!row)
        return result;
    // A refusal still writes: a function stored earlier is cleared and the selection goes with it,
    // hence the commit.
    if (!row->hasLockName() && !row->hasCode()) {
        db.execute(QStringLiteral("UPDATE Vorm SET Command = '', Enabled = 0 WHERE rowid = ?"),
                   {rowId});
        result.refused = true;
        tx.commit();
        return result;
    }
    // A slot with a master code but no lock name passes the check above, finds no lock here and is
    // blanked.
    const std::optional<LockInfo> lock =
        row->hasLockName() ? findLock(db, row->lockName()) : std::nullopt;
    if (!lock) {
        blankSlot(db, rowId);
        result.blanked = true;
        tx.commit();
        return result;
    }
    row->command = command;
    db.execute(QStringLiteral("UPDATE Vorm SET Command = ? WHERE rowid = ?"), {command, rowId});
    if (slotFunction(command) == SendProgram)
        result.warning = lock->user299Warning();
    dropSelectionIfUnfit(db, *row);
    tx.commit();
    return result;
}

std::optional<SlotRow> setSlotSelected(platform::Database& db, qint64 rowId, bool selected)
{
    std::optional<SlotRow> row = readSlot(db, rowId);
    if (!row)
        return row;
    const bool value = selected && row->canBeSelected();
    // A Null flag is written even when nothing seems to change: unselecting a slot whose Enabled
    // is Null compares false with false, yet stores 0.
    if (value != row->selected() || row->enabled.isNull()) {
        db.execute(QStringLiteral("UPDATE Vorm SET Enabled = ? WHERE rowid = ?"), {value, rowId});
        // Keeps the returned row in step with the update; selected() takes any non-zero value as
        // set.
        row->enabled = value ? -1 : 0;
    }
    return row;
}

void applySelectionCommand(platform::Database& db, int vormId, SelectionCommand command)
{
    platform::Transaction tx(db);
    platform::PreparedStatement set =
        db.prepare(QStringLiteral("UPDATE Vorm SET Enabled = ? WHERE rowid = ?"));
    // The limit 0 takes in every row, also doors 49 to 96 while a first-generation device shows
    // only 48. The list is complete before the first update runs.
    for (const SlotRow& row : readSlots(db, vormId, 0)) {
        switch (command) {
        case SelectionCommand::SelectAll:
            // Rows that don't qualify are skipped, not unselected.
            if (row.canBeSelected())
                set.execute({true, row.rowId});
            break;
        case SelectionCommand::UnselectAll:
            set.execute({false, row.rowId});
            break;
        case SelectionCommand::Invert:
            // A selected row is cleared even if it lacks a name or function; an unselected one is
            // set only if it qualifies, so inverting twice need not restore the start.
            if (row.selected())
                set.execute({false, row.rowId});
            else if (row.canBeSelected())
                set.execute({true, row.rowId});
            break;
        }
    }
    tx.commit();
}

QVector<User299Door> applyFunctionCommand(platform::Database& db, int vormId,
                                          const QString& functionName, bool onlySelected)
{
    QVector<User299Door> doors;
    const bool sendProgram = slotFunction(functionName) == SendProgram;
    platform::Transaction tx(db);
    platform::PreparedStatement set =
        db.prepare(QStringLiteral("UPDATE Vorm SET Command = ? WHERE rowid = ?"));
    for (const SlotRow& row : readSlots(db, vormId, 0)) {
        // The function is given only where a lock name and a code are present, so a row left out
        // keeps the function it had.
        if (!row.hasLockName() || !row.hasCode() || (onlySelected && !row.selected()))
            continue;
        if (sendProgram) {
            const std::optional<LockInfo> lock = findLock(db, row.lockName());
            // A name that belongs to no lock raises no warning, and the row still gets the
            // function below.
            if (lock && lock->user299Warning() != 0)
                doors.append({row.doorNo, row.lockName()});
        }
        set.execute({functionName, row.rowId});
    }
    tx.commit();
    return doors;
}

namespace {

// Texts 1553 and 1554 (or 1556) are one sentence: they go on one line, which the box wraps at its
// own width, instead of breaking where the first text ends.
QString needsUser299(int warning)
{
    return texts::LangText(1553) + QLatin1Char(' ') + texts::LangText(warning);
}

} // namespace

// Entries equal in both door and lock name appear once: door 4 with the same lock in three
// configurations gives one line, but two locks at door 4 give two. User299Door doesn't say whether
// the code is missing or the user disabled, so text 1554 serves for both.
QString sendProgramWarning(const QVector<User299Door>& doors, int closingText)
{
    if (doors.isEmpty())
        return QString();
    const QString cr = QStringLiteral("\r");
    QString text = texts::LangText(1595) + cr;
    QVector<User299Door> listed;
    for (const User299Door& d : doors) {
        // A lock in the same door of several configurations is one line.
        if (listed.contains(d))
            continue;
        listed.append(d);
        text += texts::LangText(3479).arg(d.doorNo).arg(d.lockName) + cr;
    }
    return text + needsUser299(1554) + cr + cr + texts::LangText(closingText);
}

QString user299Warning(int warning)
{
    const QString cr = QStringLiteral("\r");
    return texts::LangText(1552) + cr + needsUser299(warning) + cr + cr + texts::LangText(1555);
}

void clearConfiguration(platform::Database& db, int vormId)
{
    // SetTime is reset too, so clearing the configuration that holds the table's first row also
    // turns the Set Lock Clock choice off.
    db.execute(
        QStringLiteral("UPDATE Vorm SET Description = '', Code = '', Command = '', Enabled = 0, "
                       "SetTime = 0, Model = ' ', Extra = NULL WHERE VormID = ?"),
        {vormId});
}

DeleteRefusal deleteConfiguration(platform::Database& db, int vormId)
{
    if (vormId == 1)
        return DeleteRefusal::ConfigurationOne;
    platform::Transaction tx(db);
    // Tested before the count, so that an unknown configuration is reported as NoRows even when
    // only one configuration is left.
    if (db.scalar(QStringLiteral("SELECT count(*) FROM Vorm WHERE VormID = ?"), {vormId}).toInt() ==
        0)
        return DeleteRefusal::NoRows;
    if (configurationCount(db) <= 1)
        return DeleteRefusal::LastConfiguration;
    db.execute(QStringLiteral("DELETE FROM Vorm WHERE VormID = ?"), {vormId});
    tx.commit();
    return DeleteRefusal::None;
}

} // namespace device
