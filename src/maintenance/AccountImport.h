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
// copies the file under a working name beside the next free file number, checks it, writes it
// re-keyed to the password in force into a staged name, and puts it in with a staged copy of the
// index holding its row through one committed site change. A failure removes every copy.
// True when an account was added.
bool ImportAccountFile(Host& host);

// Import from the Import folder's index: each ticked row's own file becomes a new account described
// as "<description> Imported", checked and re-keyed the same way, all of them going in through one
// committed site change; only then do their sources leave the Import folder. An entry that fails
// stops alone and keeps its files and row. Returns the rows imported.
int ImportFromIndex(const Rows& ticked, Host& host);

} // namespace maintenance
