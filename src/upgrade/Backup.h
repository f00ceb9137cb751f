#pragma once

#include "upgrade/UpgradeContext.h"

namespace upgrade {

// Asks the user, then copies every database of the data folder (but Language.mdb) into a backup
// folder of the data folder: "Original Files" when it holds no file, else a new
// "Original Files <yyyy-MM-dd hh.mm.ss>", so an earlier backup is never overwritten. Each copy is
// taken from a consistent state under a temporary name, checked by size and SHA-256 and renamed.
// Sets ctx.backupDone only when every copy succeeded; a failure has shown its box.
enum class BackupOutcome { Done, Declined, Failed };
BackupOutcome BackupDatabases(UpgradeContext& ctx);

// The folder the next backup goes to (not created).
QString backupFolderFor(const QString& dataDir);

} // namespace upgrade
