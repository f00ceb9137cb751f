#pragma once

#include "maintenance/MaintenanceFiles.h"

namespace maintenance {

// Export Accounts: asks for a folder, refuses the data and program folders and the Backup, Export
// and Import folders, replaces an earlier export there on the user's Yes (only its index and the
// files its rows name), and writes the ticked accounts with their index rows and the Password row.
void ExportAccounts(const Rows& ticked, Host& host);

// Writes the export into folder (ending in '/'): a new Brevik.mdb (owner-only) with the ticked
// accounts' Index rows and the live Password row, and a checked copy of each account database. True
// when all was written; false after telling the user.
bool ExportAcct(const QString& folder, const Rows& ticked, Host& host);

// Removes the working copies an export cut short left in folder (hidden names only, never a
// visible file); returns the names removed.
QStringList removeUnfinishedExport(const QString& folder);
// The same, telling the user when there were any.
void clearUnfinishedExport(const QString& folder);

} // namespace maintenance
