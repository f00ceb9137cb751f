#pragma once

#include "device/DeviceSlots.h"

#include <QString>
#include <QVector>

// The changes a user makes to a configuration's slots: one slot from the grid, many from the
// pop-up commands, a whole configuration cleared or deleted. Each row is stored when it changes.
namespace device {

// What became of a slot edited in the grid.
struct SlotEditResult {
    bool refused = false; // a function for a slot without lock and code: nothing stored
    bool blanked = false; // the name belongs to no lock: the whole slot was emptied
    int warning = 0;      // user-299 warning of a Send Program slot: text 1554 or 1556, 0 none
};

// A lock name typed into a slot: the slot takes the lock's name, master code and model, or is
// emptied when no lock bears the name. The selection goes when name or function is missing.
SlotEditResult setSlotLockName(platform::Database& db, qint64 rowId, const QString& name);
// A function chosen for a slot (the stored value: "1", "2", "3" or empty). Refused for a slot with
// neither a lock name nor a master code; a slot whose name belongs to no lock is emptied.
SlotEditResult setSlotFunction(platform::Database& db, qint64 rowId, const QString& command);
// Selects or unselects one slot; only a slot with a lock name and a function is selected. Returns
// the stored row afterwards.
std::optional<SlotRow> setSlotSelected(platform::Database& db, qint64 rowId, bool selected);

enum class SelectionCommand { SelectAll, UnselectAll, Invert };
// The selection commands on every row of configuration vormId (all 96 doors).
void applySelectionCommand(platform::Database& db, int vormId, SelectionCommand command);
// Gives functionName (one of the English names) to every row of configuration vormId that has a
// lock name and a master code (and is selected, with onlySelected). For Send Program, returns the
// slots whose lock's user 299 has no code or is disabled, in row order.
QVector<User299Door> applyFunctionCommand(platform::Database& db, int vormId,
                                          const QString& functionName, bool onlySelected);
// The warning about Send Program slots whose lock's user 299 is not usable, one line a slot
// ("Door 4: Store Room", text 3479), the same whether the window's load or a Send Program command
// found them; closingText is 1555 (load, selected rows) or 1596 (all rows). Empty for no slot.
QString sendProgramWarning(const QVector<User299Door>& doors, int closingText);
// The warning shown when a lock is named in a Send Program slot: warning is 1554 or 1556.
QString user299Warning(int warning);

// Blanks every row of configuration vormId: no lock, code, function, selection or SetTime.
void clearConfiguration(platform::Database& db, int vormId);

enum class DeleteRefusal { None, ConfigurationOne, LastConfiguration, NoRows };
// Deletes every row of configuration vormId (all 96 doors) unless it is configuration 1, the last
// configuration or has no rows; says why when it refuses.
DeleteRefusal deleteConfiguration(platform::Database& db, int vormId);

} // namespace device
