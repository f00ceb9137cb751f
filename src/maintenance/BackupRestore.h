#pragma once

#include "maintenance/MaintenanceFiles.h"

namespace maintenance {

// Full Backup: after the user's Yes, stages a checked copy of every database of the data folder
// ("*.mdb" but Language.mdb) beside its backup name in the Backup folder and a checked copy of the
// backup set there in a hidden staging folder; one committed site change then swaps the new set in,
// removes the old set's other backup files and names the staging folder "Replaced <date time>"
// (finished or dropped at the next start when the program is cut short). Other files of the Backup
// folder then join the set kept, and only then are the sets earlier backups kept there removed, so
// that one older set stays. True when a new backup is in force (the window then enables Backup
// Selected).
bool FullBackup(Host& host);

// Full Restore: after the user's Yes, copies every live file it will replace into
// "Backup/Before restore <date time>", then stages a checked copy of each backup file ("*.bak")
// beside its live file, account databases re-keyed to the password in force and the index keeping
// the live password row, and swaps them all in through one committed site change (finished or
// dropped at the next start when the program is cut short). When any file fails nothing is
// restored and the failures are named. After a restore only the newest "Before restore" set stays.
void FullRestore(Host& host);

// Backup Selected: a compacted, checked copy of each ticked account as the next free "Acct<n>.Bak",
// listed in the backup index under its description and the date (made unique); the files and a
// staged copy of the backup index holding their rows go in through one committed site change. False
// when nothing was ticked or nothing could be backed up.
bool BackupSelected(const Rows& ticked, Host& host);

// Restore Selected: each ticked backup becomes a new account under the next free file number,
// re-keyed to the password in force and checked. The new accounts, the live index with their rows,
// the backup index without them and the removal of their backups go in together through one
// committed site change; a row that fails is left out of it and named. indexRemoved tells whether
// the backup index is gone afterwards (no backups left).
struct RestoreOutcome {
    bool indexRemoved = false;
    int restored = 0;
};
RestoreOutcome RestoreSelected(const Rows& ticked, Host& host);

} // namespace maintenance
