#pragma once

#include "upgrade/UpgradeContext.h"

namespace platform {
class Database;
}

// The schema upgrade: the index database's own columns and every account database of the index
// brought to the tables the main program creates.
namespace upgrade {

// Runs the upgrade. The index (its pruned rows, its columns and the Password row) is written in
// one transaction, each account in one of its own; Index.Version of an account is written after
// its account committed. Stops at the first failure after the error box (the failing database is
// rolled back, those before it stay upgraded). False too when no account is left
// ("No Accounts to modify!").
bool UpDateDatabase(UpgradeContext& ctx);

// One account database, inside the caller's transaction: every table handed to its section by
// name (letter case counting). Throws platform::DbError.
void upgradeAccountTables(platform::Database& db);

} // namespace upgrade
