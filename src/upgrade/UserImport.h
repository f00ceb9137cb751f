#pragma once

#include "upgrade/UpgradeContext.h"

namespace upgrade {

// Splits a lock slot's name into the global user's first and last name: up to the first blank
// (cut to 14 characters) and after it (cut to 15); without a blank the first 14 characters and no
// last name.
struct NameParts {
    QString first;
    std::optional<QString> last; // not written when the name has no blank
};
NameParts splitName(const QString& name);

// Imports every lock's users into its account's global users: cards of the previous release
// converted, each slot with a code or card linked to the global user with the same code and/or
// card or copied into the first free row (a row is appended when none is free), and the lock's door
// added to the user's door bit sets. A slot's name that the name rule refuses (or that a cut to a
// name part would leave empty) is not copied: the global user is named "No Name", the slot keeps
// its name, and skippedNames gets a line with the file, lock, slot, the name made visible and why.
// One transaction per account; a failure shows the error box, rolls that account back and ends
// the import with False.
bool ImportUser(const UpgradeContext& ctx, QStringList* skippedNames = nullptr);

} // namespace upgrade
