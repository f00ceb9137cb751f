/*
 * Writes the new number to the database in one transaction and touches the form's stored row and
 * the shared current-lock state only after the commit.
 */
#include "features/DoorNumberChange.h"

#include "datastore/AccountDb.h"
#include "datastore/Binary.h"
#include "datastore/DoorNumbers.h"
#include "datastore/State.h"
#include "features/FeatureForm.h"
#include "platform/Database.h"
#include "platform/Prompt.h"
#include "texts/ErrorBox.h"
#include "texts/TextTable.h"

namespace features {

DoorChange ChangeDoorNumber(FeatureForm& form, const QString& doorText)
{
    datastore::State& s = datastore::current();
    // The comparison is by text: with 7 stored, " 7 " is unchanged but "07" goes on as a change.
    const QVariant stored = columnValue(form.stored().row, QStringLiteral("DoorNo"));
    if (stored.isValid() && stored.toString() == doorText.trimmed())
        return DoorChange::Unchanged;
    bool ok = false;
    const int newDoor = doorText.trimmed().toInt(&ok);
    // The cheap tests run first, so CheckDoorNo is asked only about a whole number from 1 to 96.
    if (!ok || newDoor < 1 || newDoor > 96 ||
        datastore::CheckDoorNo(doorText, s.CurLockNo) != QLatin1String("Good")) {
        platform::tell(texts::LangText(1297), platform::MsgIcon::None, QString());
        form.restoreDoorNumber();
        return DoorChange::Refused;
    }
    platform::BusyPointer busy;
    FeatureRow row = form.currentRow();
    row.DoorNo = newDoor;
    // The row's DoorNo was set directly, so the column is added unless the form already counts it
    // as pending.
    QStringList columns = form.pendingColumns();
    if (!columns.contains(QStringLiteral("DoorNo"), Qt::CaseInsensitive))
        columns.append(QStringLiteral("DoorNo"));
    try {
        platform::Database db = datastore::openAccountDb();
        platform::Transaction tx(db);
        storeFeatureColumns(db, s.CurLockNo, row, columns);
        // The old number must be read before the update overwrites it, because the user bits move
        // from it.
        const QVariant oldDoor = db.scalar(
            QStringLiteral("SELECT DoorNo FROM Accounts WHERE LockID = ?"), {s.CurLockNo});
        // Any count but one throws before commit() is reached.
        if (db.execute(QStringLiteral("UPDATE Accounts SET DoorNo = ? WHERE LockID = ?"),
                       {newDoor, s.CurLockNo}) != 1)
            throw platform::DbError(platform::DbErrorNo::NoCurrentRecord,
                                    QStringLiteral("The lock has no single row in Accounts."));
        datastore::MoveUserLockBits(db, newDoor, oldDoor.toInt());
        tx.commit();
    } catch (const platform::DbError& e) {
        texts::ShowDbFailure(e);
        form.restoreDoorNumber();
        return DoorChange::Failed;
    } catch (const datastore::HexFormatError& e) {
        texts::ShowErrorBox(e.number(), QStringLiteral("Feature Door"), e.description());
        form.restoreDoorNumber();
        return DoorChange::Failed;
    }
    // The pending columns were all in the update, so every dirty flag may be cleared.
    form.markWritten(row);
    s.CurDoorNo = newDoor;
    return DoorChange::Changed;
}

} // namespace features
