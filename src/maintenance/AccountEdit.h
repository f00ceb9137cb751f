#pragma once

#include "maintenance/MaintenanceFiles.h"

namespace maintenance {

// The two File menu commands act on the ticked items of the tab in front: tab 0 the live accounts
// (index database and data folder), tab 2 the backups (backup index and Backup folder).
constexpr int AccountsTab = 0;
constexpr int BackupsTab = 2;

struct DeleteOutcome {
    bool asked = false;              // the user confirmed
    bool backupIndexRemoved = false; // tab 2: the last backup went and the backup index with it
};
// Delete Selected Accounts: after the question, deletes each ticked item's file and then its row; a
// failure is named at the end and the item kept. Clears the current account and lock.
DeleteOutcome DeleteSelected(int tab, const Rows& ticked, Host& host);

// Rename Selected Account: asks a new description for each ticked item in turn; an empty or
// unchanged answer ends the command, a description another row holds is refused with a message.
// True when any row was renamed.
bool RenameSelected(int tab, const Rows& ticked);

} // namespace maintenance
