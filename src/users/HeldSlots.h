#pragma once

#include "datastore/Binary.h"
#include "datastore/Models.h"
#include "platform/Database.h"

#include <QHash>
#include <QSet>
#include <QString>
#include <QVariant>
#include <QVector>

#include <array>
#include <memory>
#include <optional>
#include <vector>

// The account's lock list and a user's door bits, the slots a user holds and the rule for leaving
// them: every path that puts users into slots or takes them out reads and writes them here.
namespace users {

// ---- Lock lists --------------------------------------------------------------------------------

// A lock of the account.
struct AssignLock {
    int door = 0;
    int lockNo = 0;
    QString table; // "User Data " and the lock number
    QString description;
    QString model; // upper case
    bool isVR1() const
    {
        const datastore::ModelInfo* m = datastore::findModel(model);
        return m && m->vr1;
    }
    bool isVS2() const
    {
        const datastore::ModelInfo* m = datastore::findModel(model);
        return m && m->vs2;
    }
};

// The account's locks, doors ascending (Accounts order within a door). A row whose File is not
// the user table of its Tz, or whose door is not 1 to 96, is passed over; a lock whose user table
// is missing throws DbError 3078 naming the door.
QVector<AssignLock> accountLocks(platform::Database& db);

// ---- Door bits ---------------------------------------------------------------------------------

// A user's Users row and door sets as stored (Null stays Null).
struct DoorSets {
    qint64 rowid = 0;
    QVariant inLock;
    QVariant enabled;
};

// The door sets of the first Users row with that UserID; nothing when there is none.
std::optional<DoorSets> findDoorSets(platform::Database& db, int userId);
// The same; throws noGlobalUser when there is none.
DoorSets readDoorSets(platform::Database& db, int userId);
// Stores both door sets into the Users row rowid.
void storeDoorSets(platform::Database& db, qint64 rowid, const QVariant& inLock,
                   const QVariant& enabled);
// DbError 3021: no Users row has that UserID.
platform::DbError noGlobalUser(int userId);
// DbError 13: a door set of the user is not hex text.
platform::DbError doorSetNotHex(const datastore::HexFormatError& e, int userId);

// Sets (or clears) door's bits in the user's UserInLock and UserEnabled; enabled decides
// UserEnabled's bit when setting. Throws DbError 3021 when no Users row has that UserID and
// DbError 13 when a set is not hex text.
void setUserDoor(platform::Database& db, int userId, int door, bool inLock, bool enabled);

// Clears the doors' bits in the user's UserInLock and UserEnabled; false when no Users row has
// that UserID. Throws DbError 13 when a set is not hex text.
bool clearUserDoors(platform::Database& db, int userId, const QVector<int>& doors);

// ---- Held slots --------------------------------------------------------------------------------

// A slot of a lock's user table that a user holds (GblUsNo), with its credential kind as stored
// (Null when unset).
struct SlotOfUser {
    int userNumber = 0;
    QVariant proxType;
};

// The slots of table whose GblUsNo is userId, in User Number order.
QVector<SlotOfUser> slotsOfUser(platform::Database& db, const QString& table, int userId);

// The slots a global user holds in the account's locks: rows of a lock's user table whose GblUsNo
// is the user, in a lock whose door number's bit is set in the user's UserInLock. The walk visits
// the doors in ascending order, every lock of a door in Accounts table order, and every slot of
// the user in such a lock in User Number order.
struct HeldSlot {
    int door = 0;       // 1 to 96
    int lockNo = 0;     // the lock's number (its tables' suffix)
    QString table;      // "User Data " and the lock number
    int userNumber = 0; // the slot; 1 is the master slot
    QVariant proxType;  // the slot's credential kind as stored (Null when unset)
};

// The user's held slots, read from UserInLock as stored. An Accounts row whose File is not a
// lock's user table name is passed over; a lock whose user table is missing throws DbError 3078.
// A UserInLock that is not hex text holds no door.
QVector<HeldSlot> heldSlots(platform::Database& db, int userId);

// The same for a UserInLock value already read.
QVector<HeldSlot> heldSlots(platform::Database& db, int userId, const QVariant& userInLock);

// The walk for many users in one run: each lock's table is read once, when a user is first found
// in it, so a run over every user costs one scan per lock. Slots the run writes keep their place:
// the run visits each user once.
class HeldSlotFinder {
public:
    explicit HeldSlotFinder(platform::Database& db);
    QVector<HeldSlot> find(int userId, const QVariant& userInLock);

private:
    platform::Database& m_db;
    QVector<QPair<int, int>> m_locks; // door and lock number, doors ascending
    QSet<QString> m_tables;           // table names, lower case
    QHash<int, QHash<int, QVector<SlotOfUser>>> m_slotsOfLock; // lock -> GblUsNo -> slots
};

// The credential kind after a PIN is given (0 and 1 become 1, 2 and 3 become 3, 4 and 5 become 5)
// or taken away (0 and 1 become 0, 2 and 3 become 2, 4 and 5 become 4). Any other stored value,
// an empty or unset one included, stays: nothing is given then.
std::optional<int> proxTypeWithPin(const QVariant& stored);
std::optional<int> proxTypeWithoutPin(const QVariant& stored);

// The slot columns a field of the record form is written through to.
enum SlotField : unsigned {
    SlotName = 1u << 0,
    SlotCardId = 1u << 1,
    SlotGroup1 = 1u << 2, // SlotGroup1 << (g - 1) for group g
    SlotLevel1 = 1u << 6, // SlotLevel1 << (l - 1) for level l
    AllSlotFields = (1u << 10) - 1,
};

// The values those columns get.
struct SlotFieldValues {
    QString name;
    QString cardId;
    std::array<bool, 4> groups{};
    std::array<bool, 4> levels{};
};

// The locks whose door bit is set in the user's UserInLock, doors ascending (failures as
// heldSlots).
struct HeldLock {
    int door = 0;
    int lockNo = 0;
    QString table;
};
QVector<HeldLock> heldLocks(platform::Database& db, const QVariant& userInLock);

// Writes the chosen columns into every slot the user holds. The caller holds the transaction.
void writeSlotFields(platform::Database& db, int userId, unsigned fields,
                     const SlotFieldValues& values);

// Empties a slot the user leaves: no name, code or credential, disabled, no holder, no groups
// or levels. Its card data stays.
void blankSlot(platform::Database& db, const HeldSlot& slot);

// The one rule for a user leaving slots: after the slots have been emptied, each door the user
// left loses its bits in the user's UserInLock and UserEnabled unless a slot of some lock with that
// door number (a second slot, or another lock on the same door number) still holds the user.
// Every path that takes a user out of a slot ends with it, so a user is never left in a lock that
// the door bits, where every later walk starts, no longer show. One DoorRelease serves a whole run
// over many users: the account's locks are read and each lock's look-up prepared once.
class DoorRelease {
public:
    explicit DoorRelease(platform::Database& db);
    ~DoorRelease();
    DoorRelease(const DoorRelease&) = delete;
    DoorRelease& operator=(const DoorRelease&) = delete;

    // Of the doors given, those where a slot still holds the user, ascending. A lock whose user
    // table is missing holds nobody.
    QVector<int> stillHeld(int userId, const QVector<int>& doors);
    // Clears the bits of the doors given that no slot holds any more; returns those doors,
    // ascending (nothing when no Users row has that UserID).
    QVector<int> leave(int userId, const QVector<int>& doors);

private:
    struct Lock;
    platform::Database& m_db;
    std::vector<Lock> m_locks; // doors ascending
};

// The rule for one user (a DoorRelease of its own).
QVector<int> doorsStillHeld(platform::Database& db, int userId, const QVector<int>& doors);
QVector<int> leaveDoorsNoLongerHeld(platform::Database& db, int userId, const QVector<int>& doors);

} // namespace users
