#pragma once

#include "maintenance/MaintenanceFiles.h"

namespace maintenance {

// Full Backup: after the user's Yes, copies every database of the data folder ("*.mdb" but
// Language.mdb) into a staging folder, each copy checked, and only when all are there swaps them
// into the Backup folder, moving the files they replace into "Backup/Replaced <date time>". True
// when a new backup is in place (the window then enables Backup Selected).
bool FullBackup(Host& host);

// Full Restore: after the user's Yes, copies every live file it will replace into
// "Backup/Before restore <date time>", then puts each backup file ("*.bak") in its live file's
// place by a checked copy and a rename, account databases re-keyed to the password in force and the
// index keeping the live password row. A file that fails keeps its live copy and is named at the
// end.
void FullRestore(Host& host);

// Backup Selected: a compacted, checked copy of each ticked account as the next free "Acct<n>.Bak",
// listed in the backup index under its description and the date (made unique). False when nothing
// was ticked or nothing could be backed up.
bool BackupSelected(const Rows& ticked, Host& host);

// Restore Selected: each ticked backup becomes a new account under the next free file number,
// re-keyed to the password in force and checked; the index row is added before the backup is
// removed. Returns true when the backup index is gone afterwards (no backups left).
struct RestoreOutcome {
    bool indexRemoved = false;
    int restored = 0;
};
RestoreOutcome RestoreSelected(const Rows& ticked, Host& host);

} // namespace maintenance
