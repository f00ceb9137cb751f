#pragma once

#include "upgrade/UpgradeContext.h"

#include <QStringList>

namespace upgrade {

// Gives every lock of every account of the index one door number, written into Accounts.DoorNo and
// the DoorNo of the lock's Feature row: the Feature row's number when it holds one, else the
// lock's LockID, else its lock number, so a second run never renumbers a door. One transaction per
// account. A failure shows the error box, rolls that account back and ends the repair with False.
// Doors outside 1 to 96 and doors used twice in one account are listed in problems.
bool FixDoorNum(const UpgradeContext& ctx, QStringList* problems = nullptr);

} // namespace upgrade
