#pragma once

#include "platform/Database.h"
#include "users/UserAssignment.h"

#include <QString>
#include <QVector>

#include <array>

// The door grid's steps for the global user shown: add (into one lock, or every lock in door
// order), disable and remove. Each step is one transaction on the caller's connection, committed
// at its end whatever the answers; a failure rolls it back whole and the DbError goes to the
// caller, which repaints the grid from the database afterwards.
namespace users {

// What the record form holds of the user the grid adds.
struct DoorGridUser {
    int userId = 0;
    QString name;        // the names list's name cell
    QString pin;         // as typed
    QString rawCardData; // as typed
    QString cardType;
    QString facility;
    QString cardCode;
    QString cardId;
    std::array<bool, 4> groups{};
    std::array<bool, 4> levels{};
};

struct DoorGridOptions {
    bool allLocks = false;
    bool firstEmptySlot = false;
    bool supervisor = false;
    bool mastersHidden = true; // slots 1 to 11 are never offered
    // The slot of the last remove and its lock; reused, unasked, only in that lock.
    int lastRemovedSlot = 0;
    int lastRemovedLockNo = 0;
};

struct DoorGridOutcome {
    int lastRemovedSlot = 0; // remove: the first slot taken away (0 for none)
    int lastRemovedLockNo = 0;
    int lastAddedDoor = 0; // add: the door of the last lock the user went into
    bool refused = false;  // disable or remove met a held master slot
};

// The credential check: a PIN of at least 3 characters or card data of at least 12.
bool hasCredential(const DoorGridUser& user);

// The locks of a step: those of the door, or with allLocks every lock in door order.
QVector<AssignLock> doorLockSet(platform::Database& db, int door, bool allLocks);

// The slots the add offers in a lock, in slot order (a VS2 takes no supervisor list: pass
// supervisor false for one); with firstOnly only the first of them.
QVector<int> doorCandidateSlots(platform::Database& db, const AssignLock& lock,
                                const DoorGridOptions& options, bool firstOnly = false);

// A slot's chooser label: its trimmed name, else (not on a VS2) the default name of slots 1 to 11.
QString slotLabel(int slot, const QString& name, bool vs2);

// The credential kind the add writes: 1 without a card; 2/3 for a "HID26bit" card, 4/5 for any
// other, the odd values with a PIN.
QString addedProxType(const QString& rawCardData, const QString& cardType, const QString& pin);

// The white-cell step: puts the user into a slot of each lock of the set.
DoorGridOutcome addToDoors(platform::Database& db, const DoorGridUser& user, int door,
                           const DoorGridOptions& options, const Chooser& chooser);

// The green-cell step: every slot of the user in the locks of the set is disabled and the doors'
// enabled bits cleared. A held master slot refuses the step before anything changes.
DoorGridOutcome disableInDoors(platform::Database& db, int userId, int door, bool allLocks);

// The red-cell step: every slot of the user in the locks of the set is emptied and the doors'
// bits cleared. A held master slot refuses the step before anything changes.
DoorGridOutcome removeFromDoors(platform::Database& db, int userId, int door, bool allLocks);

// The right-click pop-up's text for a door: the model, and unless the cell is white ", " and the
// user's slot there.
QString doorPopupText(platform::Database& db, int userId, int door, const QString& model,
                      bool white);

} // namespace users
