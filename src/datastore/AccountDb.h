#pragma once

#include "platform/Database.h"
#include "platform/TableDef.h"

#include <QString>

#include <optional>

namespace datastore {

// The open account's database (DataDir + CurAcctFile), opened with the password in force. Every
// failure throws DbError, as Database::open does; the caller handles it as its procedure must.
platform::Database openAccountDb();
// Another account of the data folder (DataDir + acctFile), with the password in force.
platform::Database openAccountDb(const QString& acctFile, platform::OpenOptions options = {});

// The same, but a failure shows the engine's description in the database failure box
// (texts::ShowDbFailure) and gives nothing.
std::optional<platform::Database> openAccountDbOrShow();
std::optional<platform::Database> openAccountDbOrShow(const QString& acctFile);

// Creates a new account: chooses the lowest file number that neither the index nor a file of the
// data folder holds (in any letter case, also a hidden working copy of a change that stages it),
// creates the database file exclusively (a number another program took a moment ago is passed
// over) keyed with CurPassword and its Accounts, Users and Vorm tables with their first rows, and
// only then adds the Index row. Returns the file name ("Acct<n>.mdb") with CurAcctFile and
// CurAcctDesc set, or an empty text after telling the user why (text 1682: name taken; 1683: all
// 100 in use; or the failure box). A failure leaves neither an Index row nor a file behind.
QString NewAccountFile(const QString& description);

// Why the name rule refuses a description for a new account (text 1348 when it is empty), or an
// empty text when it may be used. NewAccountFile shows it; the New Account dialog shows it first,
// so that the typed name stays in the dialog to be corrected.
QString newAccountNameRefusal(const QString& description);

// Kept for callers that create the tables separately: creates Accounts, Users and Vorm in the
// database DataDir + CurAcctFile when they are missing. NewAccountFile already does this.
bool CreateAccountTables();

// Validates Accounts.File as read from a database: "User Data " followed by 1 to 96. Returns the
// lock number or 0.
int lockNumberOfUserTable(const QString& fileField);

// Validates Index.File as read from a database: "Acct" followed by 1 to 300 and ".mdb", letter case
// ignored (restores and imports may bring numbers above the 100 that New Account chooses from).
// Returns the account number or 0.
int accountNumberOfIndexFile(const QString& fileField);

// The three tables of a new account as the program creates them (the upgrade of older accounts
// adds their missing columns from these definitions).
platform::TableDef accountsTable();
platform::TableDef usersTable();
platform::TableDef vormTable();

} // namespace datastore
