#pragma once

#include "maintenance/MaintenanceFiles.h"

namespace maintenance {

// The account file chosen for the account file import; kept while the program runs, also across the
// window's closing, until that import ends.
struct ImportState {
    QString ImportFolder; // ends in '/'
    QString ImportPath;
};
ImportState& importState();

// Import ACCTx.Mdb: asks for the file (unless one is remembered), makes sure its password is known
// (the password window checks it against the source index's digest), asks the description, then
// copies the file to the next free file number under a temporary name, checks it, re-keys it to the
// password in force, renames it in and adds the index row last. A failure removes the copy.
// True when an account was added.
bool ImportAccountFile(Host& host);

// Import from the Import folder's index: each ticked row's own file becomes a new account described
// as "<description> Imported", checked and re-keyed the same way; an entry that fails stops alone
// and keeps its files and row. Returns the rows imported.
int ImportFromIndex(const Rows& ticked, Host& host);

} // namespace maintenance
