#pragma once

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

// The slot's line of the user-list text file: nine comma-joined fields (name, or the slot number
// for slots 297 to 300, code and card data in double quotes; the credential kind as a whole number;
// status and the four groups as #TRUE# or #FALSE#), without the line end. proxTypeValid is set
// false when the credential kind does not read as a number (it is then written as 0).
QString userListLine(const UserSlot& slot, bool* proxTypeValid = nullptr);

// The export file's name for a lock description: every character a file name cannot hold becomes
// '_'.
QString exportFileNameFor(const QString& lockDescription);

// Export to Text File: the first ticked account, a lock chosen in the Open Lock dialog, its named
// slots (from slot 2, or 12 while master codes are hidden) written owner-only to the Export folder.
// True when a file was written; the window then unticks the account.
bool ExportUserList(const Rows& ticked, Host& host);

} // namespace maintenance
