#pragma once

#include "maintenance/MaintenanceFiles.h"

namespace maintenance {

// Full Backup: after the user's Yes, stages a checked copy of each database of the data folder (the
// index, the account files and the scratch database TempFile.mdb, read through the engine when it
// keeps a write-ahead log) beside its backup name in the Backup folder and a checked copy of the
// backup set there (its backup-set files, see SiteFiles) in a hidden staging folder; one committed
// site change then swaps the new set in, removes the old set's other backup files and names the
// staging folder "Replaced <date time>" (finished or dropped at the next start when the program is
// cut short). Nothing else in the Backup folder is moved or removed. Then the sets earlier backups
// kept there (the program's own only) are removed, so that one older set stays. Other databases of
// the data folder are named as not backed up, and so is each database whose backup would not
// restore (damaged: the user is told to run Repair). True when a new backup is in force (the
// window then enables Backup Selected).
bool FullBackup(Host& host);

// Full Restore: after the user's Yes, copies every live file it will replace, each under a working
// name until whole, into a hidden staging folder of the Backup folder, then stages a checked copy
// of each file of the backup set (the backup index, checked first, and the backups its rows name)
// beside its live file, account databases re-keyed to the password in force and the index keeping
// the live password row, and swaps them all in through one committed site change that also names
// the staging folder "Before restore <date time>" (finished or dropped at the next start when the
// program is cut short). When any file fails nothing is restored and the failures are named; other
// backup files are named as not restored. After a restore only the newest "Before restore" set of
// the program's stays.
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
