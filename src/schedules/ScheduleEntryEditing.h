#pragma once

#include "datastore/LockFamily.h"
#include "platform/Database.h"

#include <QVariant>

// The rules of a lock's schedule entries (Schedule n) as the TimeZones window edits them: the
// event codes, the user and group refusals, the top-up to the family's number of entries, the check
// that completes or clears the entry last written, and Clear All.
namespace schedules {

// The event code of a stored Event: "1" to "9" (and "0"), or an older display text or English name
// of codes 1 to 9; Null and empty are 0. -1 for anything else.
int entryEventCode(const QVariant& event);

// The refusal of an entry's ID and event: 1696 when user 1 (the master code) would be disabled or
// enabled, 1697 when a group event names a number above 4 and below 2001; 0 when allowed.
int entryRefusal(const QVariant& id, int eventCode);

// Entries shown and edited: 144 for family 1, 494 for families 2 and 3, 0 without a family.
int scheduleEntryLimit(datastore::LockFamily family);

// Appends the entries missing up to the family's limit (EventNo count+1 on, empty event, Priority
// False), in one transaction. Returns how many were added.
int topUpScheduleEntries(platform::Database& db, int lockNo, datastore::LockFamily family);

enum class EntryCheck { Unchanged, Cleared, IdCleared, Missing };
// What the check does to an entry of these values: Cleared (ID 0, Event and Description empty,
// Tzone 0), IdCleared (ID 0) or Unchanged.
EntryCheck decideEntryCheck(const QVariant& event, const QVariant& id, const QVariant& tzone);
// Completes or clears the entry with this EventNo: an event that needs an ID without ID or zone,
// or any entry without event or zone, is cleared; an event that takes no ID gets ID 0. An Event
// that is no code nor event text is left as it is.
EntryCheck checkScheduleEntry(platform::Database& db, int lockNo, int eventNo);

// Empties every entry of the lock (also those above the limit) in one transaction.
void clearAllScheduleEntries(platform::Database& db, int lockNo);

} // namespace schedules
