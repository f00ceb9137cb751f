#pragma once

#include <QString>
#include <QVariant>
#include <QVector>

#include <cstdint>

namespace users {

// Process-wide values of the Lock Data window. The window also reads and writes values other
// subsystems own: users::current().DuplicatePins, shell::state().ClearEntryArmed and
// CurMaxLogLength, accounts::state().CloneMode.
struct LockDataState {
    bool ReloadLockView = false;  // True after a completed load, False after unload
    bool IdCheckflag = false;     // the LockID pass has run in this program run
    QVector<int16_t> ImportSlots; // slots of the last import (0 stands for slot 1)
    // Set by the Features window while its door-number change reloads this window; kept here
    // until that window declares it.
    bool DoorChangeReload = false;
};

LockDataState& lockData();
void resetLockData();

// Master and supervisor slots (1 to 11) are shown only when the "Hide Master Codes" level is
// exactly 0. Level 2 (set after a wrong supervisor password) hides them as level 1 does.
inline bool mastersHidden(int masterSecurityLevel)
{
    return masterSecurityLevel != 0;
}

// The Lock Data window holds the program's view of the open lock's user slots. Other windows
// (transfers, device window) commit and refresh it through these calls; they do nothing while
// the window is not loaded.
class OpenLockView {
public:
    virtual ~OpenLockView() = default;
    // Writes a pending change of the current row (the grid takes no typing, so usually none).
    virtual void commitRow() = 0;
    // Reads the slots again and stands on the first row.
    virtual void refreshData() = 0;
    // Shows the open lock afresh, as a new load of the window would (after a receive has replaced
    // its tables: slots, user count, group boxes and door number).
    virtual void reload() { refreshData(); }
};
void setOpenLockView(OpenLockView* view);
OpenLockView* openLockView();

} // namespace users
