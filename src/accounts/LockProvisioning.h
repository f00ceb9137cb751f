#pragma once

#include "datastore/LockFamily.h"
#include "platform/Database.h"

#include <QString>

// Building blocks of a new lock inside an open account database: its lock number and Accounts row,
// its door number, and the copies that make it a clone of another lock of the same account. Each
// works on the caller's connection and throws platform::DbError, so the caller can run them all in
// one transaction.
namespace accounts {

// The lowest lock number 1..96 that no Accounts row names in File; 0 when all 96 are in use.
int NextLockNumber(platform::Database& db);
// The door a new lock numbered lockNo gets: its own number when no other lock holds that door,
// else the lowest free one. Never 0 while the account has a free door.
int SettleDoorNumber(platform::Database& db, int lockNo);

// Adds the new lock's Accounts row (DoorNo stays Null). Model is written only where the table
// has that column.
void AddLockRecord(platform::Database& db, const QString& description, int lockNo,
                   const QString& model);
// Writes the door number into the lock's Feature row and its Accounts row.
void WriteDoorNumber(platform::Database& db, int lockNo, int door);

// Clone copies from lock sourceNo into the freshly created lock newNo.
// The Feature row, with the clone defaults for Null values; the door becomes newDoor.
void CopyLockFeatures(platform::Database& db, int newNo, int sourceNo,
                      datastore::LockFamily modelFamily, int newDoor);
// The user slots, and the door bits of the account's global users for newDoor (in use: the slot
// is theirs; enabled: the new slot's Status1). Slots 201-298 of a VR1 leave the bits alone.
void CopyLockUsers(platform::Database& db, int newNo, int sourceNo, int newDoor, bool modelIsVR1);
void CopyLockTimeZones(platform::Database& db, int newNo, int sourceNo);
void CopyLockSchedule(platform::Database& db, int newNo, int sourceNo);
void CopyLockScheduleB(platform::Database& db, int newNo, int sourceNo);

// The lowest zone number 1..99 that no row of lock lockNo's TimeZone table has; 0 when all are
// used.
int NextTimeZoneId(platform::Database& db, int lockNo);
// Appends the eight default rows of zone zoneId to lock lockNo's TimeZone table.
void AddTimeZoneRows(platform::Database& db, int lockNo, int zoneId);

} // namespace accounts
