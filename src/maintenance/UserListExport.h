#pragma once

#include "datastore/LockFamily.h"
#include "maintenance/MaintenanceFiles.h"

#include <QVariant>

namespace maintenance {

// One named user slot as the user-list text file holds it.
struct UserSlot {
    int userNumber = 0;
    QVariant name;
    QVariant code;
    QVariant cardData;
    QVariant proxType;
    bool status = false;
    bool groups[4] = {false, false, false, false};
};

// Whether a slot is one of the special slots of a lock of that model family: 297 to 300 in
// families 2 and 3, only 299 in family 1 (its 297, 298 and 300 are ordinary slots).
bool isSpecialSlot(int userNumber, datastore::LockFamily family);

// The slot's line of the user-list text file for a lock of that model family: nine comma-joined
// fields (name, or the slot number for a special slot, code and card data in double quotes; the
// credential kind as a whole number; status and the four groups as #TRUE# or #FALSE#), without the
// line end. proxTypeValid is set false when the credential kind does not read as a number (it is
// then written as 0).
QString userListLine(const UserSlot& slot, datastore::LockFamily family,
                     bool* proxTypeValid = nullptr);

// The export file's name for a lock description: every character a file name cannot hold becomes
// '_'.
QString exportFileNameFor(const QString& lockDescription);

// Export to Text File: the first ticked account, a lock chosen in the Open Lock dialog, its named
// slots (from slot 2, or 12 while master codes are hidden) written owner-only to the Export folder.
// True when a file was written; the window then unticks the account.
bool ExportUserList(const Rows& ticked, Host& host);

} // namespace maintenance
