/*
 * Finds the slots a user holds, writes the user's fields into them, and keeps the user's door bits
 * in step when slots are left. The walk starts at the UserInLock bits of the Users row: they pick
 * the doors, Accounts gives the locks of those doors, and each lock's user table is searched for
 * rows whose GblUsNo is the user. Taking a user out therefore has an order: empty the slots, then
 * let DoorRelease clear the doors where no slot names the user. Nothing here opens a transaction,
 * so steps that must hold together need the caller's.
 */
#include "users/HeldSlots.h"

#include "accounts/LockTables.h"
#include "datastore/AccountDb.h"
#include "datastore/Binary.h"

#include <QSet>

#include <algorithm>

namespace users {

using platform::Database;
using platform::DbError;

namespace {

QString textOf(const platform::PreparedStatement& st, int column)
{
    return st.isNull(column) ? QString() : st.value(column).toString();
}

// The account's locks, doors ascending (Accounts order within a door), for doors 1 to 96; their
// user tables are not looked for.
QVector<AssignLock> lockRows(Database& db)
{
    QVector<AssignLock> locks;
    platform::PreparedStatement st = db.prepare(
        QStringLiteral("SELECT DoorNo, File, Description, Model FROM Accounts ORDER BY rowid"));
    st.bind({});
    while (st.next()) {
        if (st.isNull(0) || st.isNull(1))
            continue;
        const qint64 door = st.value(0).toLongLong();
        const int lockNo = datastore::lockNumberOfUserTable(st.value(1).toString());
        if (door < 1 || door > 96 || lockNo == 0)
            continue;
        locks.append({static_cast<int>(door), lockNo, accounts::userTableName(lockNo),
                      textOf(st, 2), textOf(st, 3).trimmed().toUpper()});
    }
    // The sort must be stable so that locks sharing a door keep their Accounts order: doors 3, 1,
    // 3 come out as 1, 3, 3 with both locks of door 3 in table order.
    std::stable_sort(locks.begin(), locks.end(),
                     [](const AssignLock& a, const AssignLock& b) { return a.door < b.door; });
    return locks;
}

// Accepts a whole number from 0 to 5, blanks around it allowed: " 3 " gives 3, while "6", "-1" and
// "x" give nothing. An unset value must not turn into 0, or the two proxType functions would give
// it a credential kind.
std::optional<int> storedNumber(const QVariant& stored)
{
    if (stored.isNull() || !stored.isValid())
        return std::nullopt;
    bool ok = false;
    const int n = stored.toString().trimmed().toInt(&ok);
    if (!ok || n < 0 || n > 5)
        return std::nullopt;
    return n;
}

// A set that is not hex text holds no door, as the door grid shows it (which reports it).
QByteArray doorsOf(const QVariant& userInLock)
{
    try {
        return datastore::H2A(userInLock.toString());
    } catch (const datastore::HexFormatError&) {
        return {};
    }
}

// Names go in as lower case, so each look-up has to lower its name too.
QSet<QString> tablesOf(Database& db)
{
    QSet<QString> tables;
    for (const QString& t : db.tableNames())
        tables.insert(t.toLower());
    return tables;
}

void requireTable(const QSet<QString>& tables, const QString& table, int door)
{
    if (!tables.contains(table.toLower()))
        throw DbError(platform::DbErrorNo::TableNotFound,
                      QStringLiteral("The user table '%1' of the lock in door %2 is missing.")
                          .arg(table)
                          .arg(door));
}

} // namespace

// ---- Lock lists --------------------------------------------------------------------------------

QVector<AssignLock> accountLocks(Database& db)
{
    const QVector<AssignLock> locks = lockRows(db);
    const QSet<QString> tables = tablesOf(db);
    // One missing table fails the whole list, even for a lock the caller would not use; heldLocks
    // checks just the locks whose door bit is set.
    for (const AssignLock& lock : locks)
        requireTable(tables, lock.table, lock.door);
    return locks;
}

// ---- Door bits ---------------------------------------------------------------------------------

std::optional<DoorSets> findDoorSets(Database& db, int userId)
{
    // The rowid goes out with the sets so that storeDoorSets writes to the very row read, even
    // when several share the UserID.
    platform::PreparedStatement read =
        db.prepare(QStringLiteral("SELECT rowid, UserInLock, UserEnabled FROM Users WHERE UserID = "
                                  "? ORDER BY rowid LIMIT 1"));
    read.bind({userId});
    if (!read.next())
        return std::nullopt;
    return DoorSets{read.value(0).toLongLong(), read.isNull(1) ? QVariant() : read.value(1),
                    read.isNull(2) ? QVariant() : read.value(2)};
}

DoorSets readDoorSets(Database& db, int userId)
{
    std::optional<DoorSets> sets = findDoorSets(db, userId);
    if (!sets)
        throw noGlobalUser(userId);
    return *sets;
}

DbError noGlobalUser(int userId)
{
    return DbError(platform::DbErrorNo::NoCurrentRecord,
                   QStringLiteral("No global user has the number %1.").arg(userId));
}

DbError doorSetNotHex(const datastore::HexFormatError& e, int userId)
{
    return DbError(e.number(),
                   QStringLiteral("The door set of global user %1 is not hex text.").arg(userId));
}

void storeDoorSets(Database& db, qint64 rowid, const QVariant& inLock, const QVariant& enabled)
{
    db.execute(QStringLiteral("UPDATE Users SET UserInLock = ?, UserEnabled = ? WHERE rowid = ?"),
               {inLock, enabled, rowid});
}

// Works out both new sets before storing either, so a set that is not hex text throws with the row
// untouched.
void setUserDoor(Database& db, int userId, int door, bool inLock, bool enabled)
{
    const DoorSets sets = readDoorSets(db, userId);
    QString newInLock;
    QString newEnabled;
    try {
        newInLock = datastore::withDoor(sets.inLock, door, inLock);
        // Taking the user out of a door clears the enabled bit too, whatever enabled says.
        newEnabled = datastore::withDoor(sets.enabled, door, inLock && enabled);
    } catch (const datastore::HexFormatError& e) {
        throw doorSetNotHex(e, userId);
    }
    storeDoorSets(db, sets.rowid, newInLock, newEnabled);
}

// Folds the doors one by one into both sets and stores once at the end, so a bad set throws before
// anything is written.
bool clearUserDoors(Database& db, int userId, const QVector<int>& doors)
{
    const std::optional<DoorSets> sets = findDoorSets(db, userId);
    if (!sets)
        return false;
    QVariant inLock = sets->inLock;
    QVariant enabled = sets->enabled;
    try {
        for (const int door : doors) {
            inLock = datastore::withDoor(inLock, door, false);
            enabled = datastore::withDoor(enabled, door, false);
        }
    } catch (const datastore::HexFormatError& e) {
        throw DbError(e.number(), e.description());
    }
    storeDoorSets(db, sets->rowid, inLock, enabled);
    return true;
}

// ---- Held slots --------------------------------------------------------------------------------

QVector<SlotOfUser> slotsOfUser(Database& db, const QString& table, int userId)
{
    QVector<SlotOfUser> found;
    platform::PreparedStatement st =
        db.prepare(QStringLiteral("SELECT [User Number], ProxType FROM %1 WHERE GblUsNo = ? "
                                  "ORDER BY [User Number]")
                       .arg(Database::quoteIdentifier(table)));
    st.bind({userId});
    while (st.next())
        found.append({st.value(0).toInt(), st.isNull(1) ? QVariant() : st.value(1)});
    return found;
}

// Locks and table names are read once, so this finder does not see ones added later. A missing
// table is no error yet, since find may never need it.
HeldSlotFinder::HeldSlotFinder(Database& db) : m_db(db), m_tables(tablesOf(db))
{
    for (const AssignLock& lock : lockRows(db))
        m_locks.append({lock.door, lock.lockNo});
}

QVector<HeldSlot> HeldSlotFinder::find(int userId, const QVariant& userInLock)
{
    QVector<HeldSlot> held;
    if (userInLock.isNull() || !userInLock.isValid())
        return held;
    const QByteArray doors = doorsOf(userInLock);
    for (const auto& [door, lockNo] : std::as_const(m_locks)) {
        if (!datastore::GetBit(doors, door - 1))
            continue;
        const QString table = accounts::userTableName(lockNo);
        // The cache is keyed by lock number, so two doors naming one lock share a read. It keeps
        // the table as first read: slots given out or emptied later in the run do not change what
        // find returns.
        auto slotsOfLock = m_slotsOfLock.find(lockNo);
        if (slotsOfLock == m_slotsOfLock.end()) {
            requireTable(m_tables, table, door);
            QHash<int, QVector<SlotOfUser>> byHolder;
            // GblUsNo 0 means no holder, and the SQL test drops Null as well. The ordering makes
            // each holder's list come out by User Number.
            platform::PreparedStatement st = m_db.prepare(
                QStringLiteral("SELECT GblUsNo, [User Number], ProxType FROM %1 WHERE GblUsNo <> 0 "
                               "ORDER BY [User Number]")
                    .arg(Database::quoteIdentifier(table)));
            st.bind({});
            while (st.next())
                byHolder[st.value(0).toInt()].append(
                    {st.value(1).toInt(), st.isNull(2) ? QVariant() : st.value(2)});
            slotsOfLock = m_slotsOfLock.insert(lockNo, byHolder);
        }
        for (const SlotOfUser& s : slotsOfLock->value(userId))
            held.append({door, lockNo, table, s.userNumber, s.proxType});
    }
    return held;
}

QVector<HeldSlot> heldSlots(Database& db, int userId)
{
    const QVariant inLock = db.scalar(
        QStringLiteral("SELECT UserInLock FROM Users WHERE UserID = ? ORDER BY rowid LIMIT 1"),
        {userId});
    return heldSlots(db, userId, inLock);
}

QVector<HeldLock> heldLocks(Database& db, const QVariant& userInLock)
{
    QVector<HeldLock> held;
    if (userInLock.isNull() || !userInLock.isValid())
        return held;
    const QByteArray doors = doorsOf(userInLock);
    const QVector<AssignLock> locks = lockRows(db);
    const QSet<QString> tables = tablesOf(db);
    for (const AssignLock& lock : locks) {
        if (!datastore::GetBit(doors, lock.door - 1))
            continue;
        requireTable(tables, lock.table, lock.door);
        held.append({lock.door, lock.lockNo, lock.table});
    }
    return held;
}

// Runs one query per held lock, so it sees the tables as they are now; HeldSlotFinder answers from
// its cached read instead.
QVector<HeldSlot> heldSlots(Database& db, int userId, const QVariant& userInLock)
{
    QVector<HeldSlot> held;
    for (const HeldLock& lock : heldLocks(db, userInLock))
        for (const SlotOfUser& s : slotsOfUser(db, lock.table, userId))
            held.append({lock.door, lock.lockNo, lock.table, s.userNumber, s.proxType});
    return held;
}

// The kinds pair up as 0/1, 2/3 and 4/5, the odd one having the PIN. A stored 2 fails the first
// test, meets n <= 3 and gives 3; a stored 3 gives 3 again, so repeating the call changes nothing.
std::optional<int> proxTypeWithPin(const QVariant& stored)
{
    const std::optional<int> n = storedNumber(stored);
    if (!n)
        return std::nullopt;
    return *n <= 1 ? 1 : *n <= 3 ? 3 : 5;
}

std::optional<int> proxTypeWithoutPin(const QVariant& stored)
{
    const std::optional<int> n = storedNumber(stored);
    if (!n)
        return std::nullopt;
    return *n <= 1 ? 0 : *n <= 3 ? 2 : 4;
}

// The SET list and its values grow together, so a column and its value must be added in the same
// branch, with userId last for the WHERE. No chosen field returns early, since an UPDATE that sets
// no column is not valid SQL.
void writeSlotFields(Database& db, int userId, unsigned fields, const SlotFieldValues& values)
{
    if (fields == 0)
        return;
    QStringList sets;
    QVariantList params;
    if (fields & SlotName) {
        sets << QStringLiteral("Name = ?");
        params << values.name.left(35);
    }
    if (fields & SlotCardId) {
        sets << QStringLiteral("CardID = ?");
        params << values.cardId.left(11);
    }
    for (int g = 0; g < 4; ++g) {
        // For g = 2 the group test is bit 2 + 2 = 4 and the level test bit 6 + 2 = 8, which choose
        // Group3 and Level3.
        if (fields & (SlotGroup1 << g)) {
            sets << QStringLiteral("Group%1 = ?").arg(g + 1);
            params << values.groups[g];
        }
        if (fields & (SlotLevel1 << g)) {
            sets << QStringLiteral("Level%1 = ?").arg(g + 1);
            params << values.levels[g];
        }
    }
    params << userId;
    const QVariant inLock = db.scalar(
        QStringLiteral("SELECT UserInLock FROM Users WHERE UserID = ? ORDER BY rowid LIMIT 1"),
        {userId});
    // Every slot of the lock that the user holds, a second one included.
    for (const HeldLock& lock : heldLocks(db, inLock))
        db.execute(QStringLiteral("UPDATE %1 SET %2 WHERE GblUsNo = ?")
                       .arg(Database::quoteIdentifier(lock.table), sets.join(QStringLiteral(", "))),
                   params);
}

// The slot is found by its number alone, so the HeldSlot must still describe the table. Setting
// GblUsNo to 0 is what lets DoorRelease see that the user has left.
void blankSlot(Database& db, const HeldSlot& slot)
{
    db.execute(QStringLiteral("UPDATE %1 SET Name = '', Code = '', Status1 = 0, GblUsNo = 0, "
                              "Group1 = 0, Group2 = 0, Group3 = 0, Group4 = 0, Level1 = 0, "
                              "Level2 = 0, Level3 = 0, Level4 = 0 WHERE [User Number] = ?")
                   .arg(Database::quoteIdentifier(slot.table)),
               {slot.userNumber});
}

struct DoorRelease::Lock {
    int door;
    std::optional<platform::PreparedStatement> holds; // none when the user table is missing
};

// One statement is prepared per lock and bound again for each user. A missing table leaves holds
// empty instead of throwing, so a user can still leave that door.
DoorRelease::DoorRelease(Database& db) : m_db(db)
{
    const QSet<QString> tables = tablesOf(db);
    for (const AssignLock& lock : lockRows(db)) {
        Lock l{lock.door, std::nullopt};
        if (tables.contains(lock.table.toLower()))
            l.holds.emplace(
                db.prepare(QStringLiteral("SELECT EXISTS (SELECT 1 FROM %1 WHERE GblUsNo = ?)")
                               .arg(Database::quoteIdentifier(lock.table))));
        m_locks.push_back(std::move(l));
    }
}

// Defined here because destroying the vector needs the complete Lock, which the header only
// declares.
DoorRelease::~DoorRelease() = default;

QVector<int> DoorRelease::stillHeld(int userId, const QVector<int>& doors)
{
    QVector<int> held;
    for (Lock& lock : m_locks) {
        // Once one lock of a door holds the user, the door's other locks are not asked, which also
        // keeps the door from being listed twice.
        if (!lock.holds || !doors.contains(lock.door) || held.contains(lock.door))
            continue;
        lock.holds->bind({userId});
        const bool holds = lock.holds->next() && lock.holds->value(0).toInt() != 0;
        lock.holds->next(); // runs the statement to its end: nothing stays open on the table
        if (holds)
            held.append(lock.door);
    }
    return held; // ascending: the locks come doors ascending
}

// Call it after the slots are emptied, or the look-up still finds the user and the bits stay. With
// doors 7, 3, 7 and 120 and a slot still held on door 3, just door 7 is cleared and returned: the
// repeat, the kept door and the number out of range drop out.
QVector<int> DoorRelease::leave(int userId, const QVector<int>& doors)
{
    if (doors.isEmpty())
        return {};
    const QVector<int> kept = stillHeld(userId, doors);
    QVector<int> left;
    for (const int door : doors)
        if (door >= 1 && door <= 96 && !kept.contains(door) && !left.contains(door))
            left.append(door);
    std::sort(left.begin(), left.end());
    if (left.isEmpty() || !clearUserDoors(m_db, userId, left))
        return {};
    return left;
}

QVector<int> doorsStillHeld(Database& db, int userId, const QVector<int>& doors)
{
    if (doors.isEmpty())
        return {};
    return DoorRelease(db).stillHeld(userId, doors);
}

QVector<int> leaveDoorsNoLongerHeld(Database& db, int userId, const QVector<int>& doors)
{
    // Returns before building a DoorRelease, which would read Accounts and prepare a look-up for
    // each lock.
    if (doors.isEmpty())
        return {};
    return DoorRelease(db).leave(userId, doors);
}

} // namespace users
