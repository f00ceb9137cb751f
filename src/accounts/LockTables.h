#pragma once

#include "datastore/LockFamily.h"
#include "platform/Database.h"

#include <QString>
#include <QStringList>

#include <functional>

// The six tables every lock n of an account owns ("User Data n", "TimeZone"n, "Schedule"n,
// "Feature"n, "Scheduleb"n, "Log"n), their creation with the default rows of the lock's model
// family, and their removal. Table names are built only from a validated lock number (1 to 96).
namespace accounts {

constexpr int kMaxLockNo = 96;

// Bits of the table mask, in the order the tables are created.
enum LockTableBit : int {
    UserTableBit = 1,
    TimeZoneTableBit = 2,
    ScheduleTableBit = 4,
    FeatureTableBit = 8,
    ScheduleViewTableBit = 16,
    LogTableBit = 32,
    AllLockTables = 63,
};

bool validLockNo(int lockNo);
// Throws platform::DbError (number 3000) when lockNo is not 1 to 96.
void requireValidLockNo(int lockNo);

// Names of lock n's tables; each throws for an invalid lock number.
QString userTableName(int lockNo);         // "User Data " + n (with the blank)
QString timeZoneTableName(int lockNo);     // "TimeZone" + n
QString scheduleTableName(int lockNo);     // "Schedule" + n
QString featureTableName(int lockNo);      // "Feature" + n
QString scheduleViewTableName(int lockNo); // "Scheduleb" + n
QString logTableName(int lockNo);          // "Log" + n
// All six, in creation order.
QStringList lockTableNames(int lockNo);
// Those of the six that exist in db.
QStringList existingLockTables(const platform::Database& db, int lockNo);

// Fields and indexes of lock n's user, time zone and feature tables as a new lock gets them (the
// upgrade of older accounts adds their missing columns from these definitions).
platform::TableDef userTableDef(int lockNo);
platform::TableDef timeZoneTableDef(int lockNo);
platform::TableDef featureTableDef(int lockNo);

// Row counts of a new lock by model family (datastore::familyFigures; a lock of no known family
// gets those of family 1).
int userSlotCount(datastore::LockFamily modelFamily);      // 2000 or 300
int scheduleEntryCount(datastore::LockFamily modelFamily); // 500 or 255
int scheduleViewCount(datastore::LockFamily modelFamily);  // 494 or 144
int logRowCount(datastore::LockFamily modelFamily);        // 40000 or 1608

// The codes a new lock starts with. Sites can change them in the settings file, section
// [Settings]; a missing or malformed value gives the locks' factory value.
struct LockCodes {
    QString masterCode = QStringLiteral("407182"); // slot 1, key MasterCode
    QString slot297Code = QStringLiteral("614");   // key SlotCode297
    QString slot298Code = QStringLiteral("625");   // key SlotCode298
    QString slot299Code = QStringLiteral("638");   // key SlotCode299
    QString slot300Code = QStringLiteral("647");   // key SlotCode300
    QString duressPrefix = QStringLiteral("73");   // Feature.Ambush, key DuressPrefix
};
// Reads the codes from the settings file of the program folder (datastore::settingsPath()).
LockCodes lockCodesFromSettings();
inline const QString LockCodesSection = QStringLiteral("Settings");

// Reports the progress bar's value (0 to 100) while the tables are built: 35 after the user table,
// 100 after the time zone table.
using LockTablesProgress = std::function<void(int value)>;

struct LockTablesOptions {
    bool modelIsVS2 = false; // the card-only model: slot 1 gets a name only, slots 2 to 11 nothing
    int tableMask = AllLockTables;
    LockCodes codes = lockCodesFromSettings();
    LockTablesProgress progress;
};

// Creates the tables of lock lockNo chosen by the mask, with their fields, indexes and default
// rows, in db (an open account database). Whole or nothing: on any failure no table of the lock
// made here remains, and the DbError goes to the caller. Runs inside the caller's transaction when
// one is open (as a savepoint of it), else in one of its own. A table of the lock that already
// exists is a failure (TableExists).
void CreateLockTables(platform::Database& db, int lockNo, datastore::LockFamily modelFamily,
                      const LockTablesOptions& options);
inline void CreateLockTables(platform::Database& db, int lockNo, datastore::LockFamily modelFamily)
{
    CreateLockTables(db, lockNo, modelFamily, LockTablesOptions{});
}

// Drops whichever of lock lockNo's six tables exist, whole or nothing, inside the caller's
// transaction when one is open. Returns the number of tables dropped.
int DropLockTables(platform::Database& db, int lockNo);

// Runs work inside a savepoint of db: released on success, rolled back (and the error rethrown) on
// failure. Works with or without an enclosing transaction.
void inSavepoint(platform::Database& db, const char* name, const std::function<void()>& work);

} // namespace accounts
