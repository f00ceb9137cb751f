#pragma once

#include "maintenance/MaintenanceFiles.h"

namespace maintenance {

// Compacts every listed account database whose file exists, then the index database, each through a
// checked copy renamed over it. Stops at the first failure with the error box; false then.
bool CompactFiles(Host& host);

// Compact All: CompactFiles, then on success text 1273 and the offer of a full backup; a failure is
// reported and no backup is offered.
void CompactAll(Host& host);
// Compact Selected: the ticked accounts only. Stops at the first failure with the error box.
void CompactSelected(const Rows& ticked, Host& host);
// Repair All: repairs every listed account and the index database, reports what damaged files lost
// and where they were kept, then offers the compaction and, after it, the backup.
void RepairAll(Host& host);
// Repair Selected: the ticked accounts; then offers the compaction of every database.
void RepairSelected(const Rows& ticked, Host& host);

} // namespace maintenance
