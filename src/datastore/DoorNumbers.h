#pragma once

#include "platform/Database.h"

#include <QString>

#include <optional>

namespace datastore {

// "Good" when no lock of the open account carries the door number (not counting lock lockNo),
// "Bad" when one does or doorText is empty, "Error" when the account database cannot be opened.
QString CheckDoorNo(const QString& doorText, std::optional<int> lockNo = std::nullopt);
// The lowest free door number 1..96 of the open account; 0 when the database cannot be opened or
// every door is taken (the user has been told).
int NextDoorNo();
// The lowest door number 1..96 no Accounts row of db carries; 0 when all are taken. No messages,
// so it can run inside a caller's transaction on the caller's connection.
int LowestFreeDoorNo(platform::Database& db);
// True when no lock of the account acctFile has the description (any letter case).
bool LockNameFree(const QString& acctFile, const QString& description);
// Moves the door bits of the global users who hold a slot in the renumbered lock, in one
// transaction. Throws platform::DbError (or HexFormatError for a damaged bit set) with nothing
// changed.
void MoveUserLockBits(int newDoor, int oldDoor);
// The same on the caller's connection, inside the caller's transaction: the lock is the one whose
// Accounts row already holds newDoor. Throws as above; the caller rolls back.
void MoveUserLockBits(platform::Database& db, int newDoor, int oldDoor);
// "Good " when code is empty or no slot of the current lock has a code that begins with it; else
// ", 007, 012" style list of slot numbers; "Error" when the database cannot be opened or the
// current lock table (CurLockFile) is not a valid user table name.
QString CheckCodePrefix(const QString& code);

} // namespace datastore
