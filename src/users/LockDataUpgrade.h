#pragma once

#include "platform/Database.h"

#include <QVariant>

namespace users {

// The weekday number of a time zone's Day text ("Sun" 1 ... "Sat" 7, "All" 8); exact match,
// letter case included. Anything else gives a Null.
QVariant dayNumberOf(const QString& day);

// Brings lock lockNo's TimeZone, Feature and user tables, as older releases left them, up to the
// columns and indexes the program reads, renumbers every time zone row's DayNo, and returns the
// Feature row's MaxLogLength (the text as stored, the number 50 when it is Null, an invalid
// QVariant when the table has no row). Only that lock's tables are touched. The whole upgrade is
// one transaction: a failure leaves the tables as they were, so the next open tries it all again.
// Throws platform::DbError.
QVariant upgradeLockTables(platform::Database& db, int lockNo);

// The Lock Data window's upgrade step for the open lock (CurLockNo of the open account): opens
// the account database, upgrades and sets the log length in force (shell::state().CurMaxLogLength)
// from the Feature row. False after telling the user what failed; the log length then keeps its
// value, as it does when the row is missing or holds no number.
bool UpdateUserDb();
// The same on a connection the caller has open (the window's load shares its own, which saves a
// second key derivation on a keyed account database).
bool UpdateUserDb(platform::Database& db);

} // namespace users
