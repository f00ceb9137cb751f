#pragma once

#include <QString>

namespace features {

class FeatureForm;

enum class DoorChange { Unchanged, Refused, Failed, Changed };

// The features window's door-number change: the lock's Feature row (with every other pending value
// of the window), its Accounts row and the account users' door bits move to the new number in one
// transaction on one connection, or nothing changes. A number CheckDoorNo refuses (text 1297) and
// a failure (its description, titled text 1303) are reported here, and the window's list goes back
// to the stored number. On success CurDoorNo holds the new number; the caller refreshes the tree
// and the user windows.
DoorChange ChangeDoorNumber(FeatureForm& form, const QString& doorText);

} // namespace features
