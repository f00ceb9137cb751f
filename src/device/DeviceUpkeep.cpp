/*
 * Brings the door numbers of the locks and the slots of the Vorm table into line with the locks'
 * own data. runUpkeep runs four steps in one transaction, and their order matters: the columns
 * must exist before door numbers are read, the numbers must be settled before locks are placed in
 * slots by door, and the last pass then renews or empties every slot that carries a name. The
 * steps share one UpkeepReport, which gathers problems and warnings instead of stopping the run;
 * the two message functions turn the warnings into text afterwards.
 */
#include "device/DeviceUpkeep.h"

#include "accounts/LockTables.h"
#include "datastore/AccountDb.h"
#include "datastore/DoorNumbers.h"
#include "device/DeviceCommands.h"
#include "device/SlotFunction.h"
#include "texts/TextTable.h"

#include <QHash>

namespace device {
namespace {

// The account database compares names without regard to the letter case of A to Z.
QString nameKey(const QString& name)
{
    // Folding stops at the 26 ASCII capitals, so "Écluse" and "écluse" stay two different keys, as
    // they are two names to the database. QString::toLower would merge them.
    QString key = name;
    for (QChar& c : key) {
        if (c >= QLatin1Char('A') && c <= QLatin1Char('Z'))
            c = QChar(c.unicode() + 32);
    }
    return key;
}

// A value that cannot be read as a number converts to 0 and so also counts as having no door
// number.
bool isZeroOrNull(const QVariant& v)
{
    return v.isNull() || v.toLongLong() == 0;
}

// An empty but non-null name is returned unchanged; the placeholder stands for null alone.
QString lockLabel(const QVariant& name)
{
    return name.isNull() ? QStringLiteral("(unnamed)") : name.toString();
}

} // namespace

void UpkeepReport::addProblem(const QString& text)
{
    if (!problems.contains(text))
        problems.append(text);
}

void ensureDeviceSchema(platform::Database& db)
{
    if (!db.hasColumn(QStringLiteral("Vorm"), QStringLiteral("Model")))
        db.addColumn(QStringLiteral("Vorm"),
                     platform::FieldDef{QStringLiteral("Model"), platform::FieldType::Text, 25});
    // The index is created together with the column, so a table that already has DoorNo is left
    // untouched.
    if (!db.hasColumn(QStringLiteral("Accounts"), QStringLiteral("DoorNo"))) {
        db.addColumn(QStringLiteral("Accounts"),
                     platform::FieldDef{QStringLiteral("DoorNo"), platform::FieldType::Integer});
        db.createIndex(QStringLiteral("Accounts"),
                       platform::IndexDef{QStringLiteral("DoorNo"), {QStringLiteral("DoorNo")}});
    }
}

void repairDoorNumbers(platform::Database& db, UpkeepReport& report)
{
    struct Row {
        qint64 rowId;
        QVariant name, file, door;
    };
    // All rows are collected first and the inner scope ends the statement, because the loop below
    // updates Accounts, the table this query walks.
    QVector<Row> rows;
    {
        platform::PreparedStatement st = db.prepare(
            QStringLiteral("SELECT rowid, Description, File, DoorNo FROM Accounts ORDER BY rowid"));
        st.bind({});
        while (st.next())
            rows.append({st.value(0).toLongLong(), st.value(1), st.value(2), st.value(3)});
    }
    for (const Row& row : rows) {
        const int lockNo = datastore::lockNumberOfUserTable(row.file.toString());
        // Zero means that the table name gave no lock number, and without one the feature table
        // cannot be named.
        if (lockNo == 0) {
            report.addProblem(QStringLiteral("The lock \"%1\" has an unusable table name \"%2\".")
                                  .arg(lockLabel(row.name), row.file.toString()));
            continue;
        }
        const QString feature = accounts::featureTableName(lockNo);
        if (!db.tableExists(feature)) {
            report.addProblem(
                QStringLiteral("The lock \"%1\" has no feature table.").arg(lockLabel(row.name)));
            continue;
        }
        const QString quoted = platform::Database::quoteIdentifier(feature);
        // The lowest rowid picks the row to work on. min() over an empty table yields null, which
        // is how a feature table without rows is recognised.
        const QVariant featureRow =
            db.scalar(QStringLiteral("SELECT min(rowid) FROM %1").arg(quoted));
        if (featureRow.isNull()) {
            report.addProblem(
                QStringLiteral("The lock \"%1\" has no feature row.").arg(lockLabel(row.name)));
            continue;
        }
        QVariant featureDoor = db.scalar(
            QStringLiteral("SELECT DoorNo FROM %1 WHERE rowid = ?").arg(quoted), {featureRow});
        QVariant accountDoor = row.door;
        if (isZeroOrNull(featureDoor)) {
            // Numbers given to earlier locks in this loop are already in Accounts and are counted
            // here. For example, lock 7 without a door gets door 7 when no Accounts row holds 7;
            // otherwise LowestFreeDoorNo chooses.
            const int taken =
                db.scalar(QStringLiteral("SELECT count(*) FROM Accounts WHERE DoorNo = ?"),
                          {lockNo})
                    .toInt();
            const int chosen = taken == 0 ? lockNo : datastore::LowestFreeDoorNo(db);
            featureDoor = chosen;
            db.execute(QStringLiteral("UPDATE %1 SET DoorNo = ? WHERE rowid = ?").arg(quoted),
                       {chosen, featureRow});
            db.execute(QStringLiteral("UPDATE Accounts SET DoorNo = ? WHERE rowid = ?"),
                       {chosen, row.rowId});
            // Keeps the comparison below from writing the same number to Accounts a second time.
            accountDoor = chosen;
        }
        // With door 5 in the feature row and 9 in Accounts, Accounts becomes 5. When both already
        // agree nothing is written.
        if (isZeroOrNull(accountDoor) || accountDoor.toLongLong() != featureDoor.toLongLong())
            db.execute(QStringLiteral("UPDATE Accounts SET DoorNo = ? WHERE rowid = ?"),
                       {featureDoor, row.rowId});
    }
}

void fillEmptySlots(platform::Database& db, int vormId, int slotLimit, UpkeepReport& report)
{
    const QVector<LockInfo> locks = readLocks(db);
    SlotRows rows = readSlots(db, vormId, slotLimit);
    QHash<int, int> rowOfDoor;
    for (int i = 0; i < rows.size(); ++i) {
        // When several rows carry the same door, the first one in the list is the one that can be
        // filled.
        if (!rowOfDoor.contains(rows[i].doorNo))
            rowOfDoor.insert(rows[i].doorNo, i);
    }
    platform::PreparedStatement fill = db.prepare(
        QStringLiteral("UPDATE Vorm SET Description = ?, Model = ?, Code = ? WHERE rowid = ?"));
    for (const LockInfo& lock : locks) {
        if (lock.doorNo.isNull() || lock.doorNo.toLongLong() <= 0)
            continue;
        const int door = lock.doorNo.toInt();
        // Tested before the slot lookup, so a lock beyond the limit is warned about even though no
        // slot could match it. With a slotLimit of 30, door 30 goes on and door 31 ends up in the
        // warning.
        if (door > slotLimit) {
            report.doorWarning += QStringLiteral("[Door No. ") + QString::number(door) +
                                  QStringLiteral(", Door Descriptoin ") + lock.name +
                                  QStringLiteral("]\r\n");
            continue;
        }
        const auto at = rowOfDoor.constFind(door);
        if (at == rowOfDoor.cend() || !rows[*at].isEmptySlot())
            continue;
        // A lock's problem is reported here when its slot is there and empty; a lock whose slot is
        // already filled is passed over silently above.
        if (!lock.problem.isEmpty()) {
            report.addProblem(lock.problem);
            continue;
        }
        // The row in memory is changed along with the table, because the emptiness test for a
        // later lock with the same door looks at this row and not at the database.
        SlotRow& slot = rows[*at];
        slot.description = lock.name;
        slot.model = storedModel(lock.model);
        slot.code = lock.masterCode;
        fill.execute({slot.description, slot.model, slot.code, slot.rowId});
    }
}

void refreshAllSlots(platform::Database& db, UpkeepReport& report)
{
    QHash<QString, LockInfo> byName;
    for (LockInfo& lock : readLocks(db)) {
        const QString key = nameKey(lock.name);
        // Of several locks whose names differ at most in ASCII case, the first one read supplies
        // the code and model. The key is computed before the lock is moved from.
        if (!byName.contains(key))
            byName.insert(key, std::move(lock));
    }
    struct Slot {
        qint64 rowId;
        int vormId;
        int doorNo;
        QVariant description, code, command, model;
    };
    // The slots are read completely before the loop, which updates the same Vorm rows.
    QVector<Slot> slotList;
    {
        platform::PreparedStatement st = db.prepare(QStringLiteral(
            "SELECT rowid, VormID, DoorNo, Description, Code, Command, Model FROM Vorm "
            "WHERE Description IS NOT NULL AND Description <> '' ORDER BY rowid"));
        st.bind({});
        while (st.next())
            slotList.append({st.value(0).toLongLong(), st.value(1).toInt(), st.value(2).toInt(),
                             st.value(3), st.value(4), st.value(5), st.value(6)});
    }
    platform::PreparedStatement renew =
        db.prepare(QStringLiteral("UPDATE Vorm SET Code = ?, Model = ? WHERE rowid = ?"));
    platform::PreparedStatement empty = db.prepare(QStringLiteral(
        "UPDATE Vorm SET Code = '', Description = '', Command = '', Enabled = 0 WHERE rowid = ?"));
    for (const Slot& slot : slotList) {
        const auto it = byName.constFind(nameKey(slot.description.toString()));
        if (it == byName.cend() || !it->hasUser1) {
            empty.execute({slot.rowId});
            continue;
        }
        const QVariant model = storedModel(it->model);
        // Rows that are already up to date are not written again. Models are compared as text, so
        // a null model and an empty one count as equal.
        if (slot.code != it->masterCode || slot.model.toString() != model.toString())
            renew.execute({it->masterCode, model, slot.rowId});
        // Slots emptied above never get here, so the warning names just slots that still refer to
        // a lock.
        if (slotFunction(slot.command) == SendProgram && it->user299Warning() != 0)
            report.sendWarning.append({slot.doorNo, slot.description.toString()});
    }
}

UpkeepReport runUpkeep(platform::Database& db, int fillVormId, int slotLimit)
{
    UpkeepReport report;
    // The steps take effect together: an exception in one of them leaves the function before
    // commit is reached.
    platform::Transaction tx(db);
    ensureDeviceSchema(db);
    repairDoorNumbers(db, report);
    fillEmptySlots(db, fillVormId == 0 ? 1 : fillVormId, slotLimit, report);
    refreshAllSlots(db, report);
    tx.commit();
    return report;
}

QString doorWarningMessage(const UpkeepReport& report)
{
    if (report.doorWarning.isEmpty())
        return QString();
    // Each entry already ends in CR LF, so the extra one puts a blank line before the closing
    // text.
    return texts::LangText(1560) + QStringLiteral("\r\n\r\n") + report.doorWarning +
           QStringLiteral("\r\n") + texts::LangText(1561);
}

QString sendWarningMessage(const UpkeepReport& report)
{
    return sendProgramWarning(report.sendWarning, 1555);
}

} // namespace device
