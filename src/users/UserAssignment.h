#pragma once

#include "platform/Database.h"
#include "users/HeldSlots.h"

#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>

#include <functional>
#include <optional>

// Putting global users into lock slots and taking them out again: the removal of a user from
// every lock, the bulk add of users into consecutive slots of one lock and the import of lock
// slots into the global users. Each operation is one transaction on the caller's connection,
// committed at its end whatever the answers given; a failure rolls it back whole and the DbError
// goes to the caller. Questions and messages go through platform::prompt(), the choice of a slot,
// door or user through the Chooser.
namespace users {

// Shows the chooser with its caption, prompt and entries; the chosen entry's index, or nothing
// when the user cancels.
using Chooser = std::function<std::optional<int>(const QString& caption, const QString& prompt,
                                                 const QStringList& entries)>;

// Empties a slot a user leaves: no name, code or card, disabled, no holder, no groups or levels,
// no credential kind.
void emptySlot(platform::Database& db, const QString& table, int slot);

// The credential kind of a slot from its card length and code: 0/1 without a card, 2/3 for a
// 26-bit card, 4/5 for any other card (the odd values with a code).
QString proxTypeOf(const QVariant& proxLength, const QString& code);

// ---- Removal from all locks -------------------------------------------------------------------

// Takes the user out of every lock whose door bit is set in UserInLock or UserEnabled: every slot
// the user holds there is emptied and both bits of every lock's door are cleared (but for a door
// where a slot still holds the user). A user holding
// the master slot of any such lock is refused before anything is written (the message names that
// door); returns false then.
bool removeFromAllLocks(platform::Database& db, int userId);

// Delete User's emptying of the user's Users row (names, address, code, card, groups, levels).
void emptyGlobalUser(platform::Database& db, int userId);

// Delete User: the removal from all locks and the emptying of the Users row, as one transaction.
// False when the removal was refused (nothing written); a failure anywhere leaves the user, their
// slots and their door sets as they were.
bool deleteGlobalUser(platform::Database& db, int userId);

// ---- Bulk add -----------------------------------------------------------------------------------

struct BulkAddOptions {
    bool supervisor = false;
    bool firstEmptySlot = false;
    bool mastersHidden = true; // slots 1 to 11 are never offered
};

// Places the users (UserIDs, taken in ascending order) into consecutive slots from a start slot of
// a lock, both chosen with the chooser. A user already in that lock, or without a six-digit PIN for
// slot 1, is skipped; a slot held by another user is taken after a question, the holder keeping
// the door while another slot there is theirs.
void bulkAddUsers(platform::Database& db, QVector<int> userIds, const BulkAddOptions& options,
                  const Chooser& chooser);

// The entries the slot chooser of a bulk add offers for a lock.
QVector<int> bulkCandidateSlots(platform::Database& db, const AssignLock& lock,
                                const BulkAddOptions& options);

// ---- Import -------------------------------------------------------------------------------------

// Imports the slots (slot 1 left out, ascending) of lock lockNo into global users: a slot whose
// code (or card, without a code) a global user has is linked to that user after a question, any
// other is copied into an empty global user chosen with the chooser (rows are appended, one per
// slot, when none is empty). Returns true when the last chooser answer was OK (the Global Users
// window opens then), false otherwise (the Lock Data window opens again).
bool importSlots(platform::Database& db, int lockNo, const QVector<int>& slotNumbers,
                 const Chooser& chooser);

} // namespace users
