/*
 * Reads the slots of Vorm and the locks they name, and keeps the Set Lock Clock choice. Slot
 * queries share one column list and one row reader. A lock is built in two steps: its row in
 * Accounts gives the name, model, door and table number, then its own user table gives the master
 * code and the state of user 299. A lock that can't be used is still returned, with the reason in
 * its problem text, so callers must look at that as well as at whether a lock was found.
 */
#include "device/DeviceSlots.h"

#include "accounts/LockTables.h"
#include "datastore/AccountDb.h"
#include "device/SlotFunction.h"

namespace device {
namespace {

// rowOf reads these columns by position, so a change of order here needs the same change there.
const QString kColumns =
    QStringLiteral("rowid, VormID, DoorNo, Description, Code, Command, Enabled, Model");

SlotRow rowOf(platform::PreparedStatement& st)
{
    SlotRow r;
    r.rowId = st.value(0).toLongLong();
    r.vormId = st.value(1).toInt();
    r.doorNo = st.value(2).toInt();
    r.description = st.value(3);
    r.code = st.value(4);
    r.command = st.value(5);
    r.enabled = st.value(6);
    r.model = st.value(7);
    return r;
}

QVariant normalised(const QVariant& v)
{
    return v.isValid() ? v : QVariant();
}

// Reads users 1 and 299 of a lock's user table into info; records the problem when the table is
// missing.
void readUserSlots(platform::Database& db, LockInfo& info)
{
    const QString table = accounts::userTableName(info.lockNo);
    // Checked first because the SELECT names the table directly and would fail on a missing one.
    if (!db.tableExists(table)) {
        info.problem = QStringLiteral("The lock \"%1\" has no user table.").arg(info.name);
        return;
    }
    // A table name can't be a bound parameter, so it is quoted into the statement.
    platform::PreparedStatement st = db.prepare(
        QStringLiteral(
            "SELECT [User Number], Code, Status1 FROM %1 WHERE [User Number] IN (1, 299)")
            .arg(platform::Database::quoteIdentifier(table)));
    st.bind({});
    while (st.next()) {
        const int user = st.value(0).toInt();
        // The first row of each user number wins; later duplicates are ignored.
        if (user == 1 && !info.hasUser1) {
            info.hasUser1 = true;
            info.masterCode = normalised(st.value(1));
        } else if (user == 299 && !info.hasUser299) {
            info.hasUser299 = true;
            info.user299Code = normalised(st.value(1));
            info.user299Enabled = !st.isNull(2) && st.value(2).toLongLong() != 0;
        }
    }
    // Only a missing user 1 is a problem. A lock without user 299 stays usable and gives no
    // warning.
    if (!info.hasUser1)
        info.problem =
            QStringLiteral("The lock \"%1\" has no user 1 (master code).").arg(info.name);
}

LockInfo lockOf(platform::Database& db, const QVariant& name, const QVariant& file,
                const QVariant& model, const QVariant& door)
{
    LockInfo info;
    info.name = name.toString();
    info.model = normalised(model);
    info.doorNo = normalised(door);
    info.lockNo = datastore::lockNumberOfUserTable(file.toString());
    // Without a table number there are no users to read, so both user flags stay false.
    if (info.lockNo == 0) {
        info.problem = QStringLiteral("The lock \"%1\" has an unusable table name \"%2\".")
                           .arg(info.name, file.toString());
        return info;
    }
    readUserSlots(db, info);
    return info;
}

} // namespace

// Stricter than hasLockName: a name of "0" or of blanks counts as a lock name there but as an
// empty slot here.
bool SlotRow::isEmptySlot() const
{
    if (description.isNull())
        return true;
    const QString t = description.toString().trimmed();
    return t.isEmpty() || t == QStringLiteral("0");
}

bool SlotRow::canBeSelected() const
{
    return hasLockName() && hasFunction(command);
}

SlotRows readSlots(platform::Database& db, int vormId, int maxDoor)
{
    // A row whose DoorNo is Null fails the comparison with the limit and is left out; without a
    // limit it is read, as door 0. The order differs too: by door with a limit, by rowid without.
    platform::PreparedStatement st = db.prepare(
        maxDoor > 0
            ? QStringLiteral("SELECT %1 FROM Vorm WHERE VormID = ? AND DoorNo <= ? "
                             "ORDER BY DoorNo, rowid")
                  .arg(kColumns)
            : QStringLiteral("SELECT %1 FROM Vorm WHERE VormID = ? ORDER BY rowid").arg(kColumns));
    st.bind(maxDoor > 0 ? QVariantList{vormId, maxDoor} : QVariantList{vormId});
    SlotRows rows;
    while (st.next())
        rows.append(rowOf(st));
    return rows;
}

std::optional<SlotRow> readSlot(platform::Database& db, qint64 rowId)
{
    platform::PreparedStatement st =
        db.prepare(QStringLiteral("SELECT %1 FROM Vorm WHERE rowid = ?").arg(kColumns));
    st.bind({rowId});
    if (!st.next())
        return std::nullopt;
    return rowOf(st);
}

QVector<int> configurationIds(platform::Database& db, int* ignoredRows)
{
    QVector<int> ids;
    // A configuration is recognised by its door-1 row, so one that has lost that row isn't listed
    // even if its other doors remain.
    platform::Recordset rs = db.query(
        QStringLiteral("SELECT DISTINCT VormID FROM Vorm WHERE DoorNo = 1 AND VormID BETWEEN 1 AND "
                       "? ORDER BY VormID"),
        {MaxConfigurations});
    for (; !rs.isEOF(); rs.moveNext())
        ids.append(static_cast<int>(rs.number(QStringLiteral("VormID"))));
    // Null needs its own test, since NOT BETWEEN on a Null VormID isn't true and the row would go
    // uncounted.
    if (ignoredRows)
        *ignoredRows = db.scalar(QStringLiteral("SELECT count(*) FROM Vorm WHERE VormID IS NULL OR "
                                                "VormID NOT BETWEEN 1 AND ?"),
                                 {MaxConfigurations})
                           .toInt();
    return ids;
}

int configurationCount(platform::Database& db)
{
    // Counts the rows as they stand, without the DISTINCT and the 1 to 40 range of
    // configurationIds, so the two can differ.
    return db.scalar(QStringLiteral("SELECT count(*) FROM Vorm WHERE DoorNo = 1")).toInt();
}

bool readSetTime(platform::Database& db)
{
    const QVariant v = db.scalar(QStringLiteral("SELECT SetTime FROM Vorm ORDER BY rowid LIMIT 1"));
    return !v.isNull() && v.toLongLong() != 0;
}

bool writeSetTime(platform::Database& db, bool on)
{
    // Picks the same row readSetTime reads. In an empty table min(rowid) is Null and matches
    // nothing, so no row changes and the result is false.
    return db.execute(QStringLiteral("UPDATE Vorm SET SetTime = ? WHERE rowid = (SELECT min(rowid) "
                                     "FROM Vorm)"),
                      {on}) > 0;
}

int LockInfo::user299Warning() const
{
    if (!hasUser299)
        return 0;
    // The missing code is tested first, so a user 299 that is both without a code and disabled
    // gives 1554.
    if (user299Code.isNull() || user299Code.toString().isEmpty())
        return 1554;
    if (!user299Enabled)
        return 1556;
    return 0;
}

std::optional<LockInfo> findLock(platform::Database& db, const QString& name)
{
    // When several locks bear the name, just one of them is used.
    platform::PreparedStatement st = db.prepare(QStringLiteral(
        "SELECT Description, File, Model, DoorNo FROM Accounts WHERE Description = ? LIMIT 1"));
    st.bind({name});
    if (!st.next())
        return std::nullopt;
    const QVariant desc = st.value(0), file = st.value(1), model = st.value(2), door = st.value(3);
    return lockOf(db, desc, file, model, door);
}

QVector<LockInfo> readLocks(platform::Database& db)
{
    struct Raw {
        QVariant desc, file, model, door;
    };
    QVector<Raw> raw;
    {
        // The inner block ends this statement before lockOf runs its own queries for each lock.
        platform::PreparedStatement st = db.prepare(QStringLiteral(
            "SELECT Description, File, Model, DoorNo FROM Accounts ORDER BY DoorNo, rowid"));
        st.bind({});
        while (st.next())
            raw.append({st.value(0), st.value(1), st.value(2), st.value(3)});
    }
    QVector<LockInfo> locks;
    locks.reserve(raw.size());
    for (const Raw& r : raw)
        locks.append(lockOf(db, r.desc, r.file, r.model, r.door));
    return locks;
}

QVariant storedModel(const QVariant& model)
{
    // Converting twice is harmless: the single blank isn't empty, so it comes back unchanged.
    if (model.isNull() || model.toString().isEmpty())
        return QStringLiteral(" ");
    return model.toString();
}

} // namespace device
