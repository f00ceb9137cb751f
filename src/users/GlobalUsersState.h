#pragma once

#include "users/GlobalUsers.h"

#include <QString>

#include <cstdint>

namespace users {

// The state the Global Users window's procedures share, and the process-wide values that other
// windows (the slot chooser, the card enrolment window) read or write. GblUsersOpen lives with the
// other window-open flags in datastore::State.
struct GlobalUsersState {
    bool GblUsersLoading = false; // the window is being filled: nothing saves or searches
    ListMode listMode = ListMode::Full;
    bool SavingRecord = false;
    bool CodesBusy = false; // a code run is changing codes
    bool SeqAddOn = false;  // the card enrolment's "Sequential Add" box is ticked
    int DoorSlotNo = 0;     // the slot the door grid keeps for its current cell
    bool FirstEmptySlotOn = false;
    bool SupervisorOn = false;
    bool RemovalRefused = false; // a removal from the locks met a held master slot
    bool DeletingUser = false;
    int16_t AddUserResult = 0; // the slot chooser's answer: -1 OK, 0 Cancel
    QString AddUserCaption;
    QString AddUserPrompt;
};

GlobalUsersState& globalUsers();
// Back to the start values; tests call it between cases.
void resetGlobalUsers();

} // namespace users
