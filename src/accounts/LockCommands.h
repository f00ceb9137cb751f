#pragma once

#include "accounts/LockTables.h"

#include <QString>

// The account and lock commands behind the New Account, New Lock, Clone Lock and Delete Lock
// commands of the tree and their dialogs. Core code: it asks and tells through platform::prompt()
// and reaches the main window through MainWindowHost.
namespace accounts {

// The dialogs' modes and results, for the parts that read them as variables. The dialogs take their
// mode as a parameter and return their result; they set these while open and clear them on close.
struct AccountsState {
    bool CloneMode = false;
    bool NewLockFromReceive = false;
    bool NewLockFailed = false;
    bool DlgCancelled = false;
    QString SavedModel;
    datastore::LockFamily SavedFamily = datastore::LockFamily::None;
};
AccountsState& state();
void resetState();

// What the commands need of the main window. The shell's MainWindow implements it and installs it
// with setMainWindowHost; without a host the commands do their data work only.
class MainWindowHost {
public:
    virtual ~MainWindowHost() = default;
    // Closes Form21, SchedTime, Form18, Form19, Form20 and LockDataWindow, and GblUsers when asked.
    virtual void closeLockWindows(bool includeGlobalUsers) = 0;
    // Closes every window but the main window, the New Lock dialog, CommunicationsWindow and DBMant
    // (a new lock is about to become current).
    virtual void closeWindowsForNewLock() = 0;
    // Loads the Lock Data window on the current lock and enables its print menu item.
    virtual void showLockData() = 0;
    // Refreshes the device window's grid when that window is open.
    virtual void refreshDeviceGrid() = 0;
    virtual void setFileMenuEnabled(bool enabled) = 0;
    // Toolbar buttons 4, 6 to 11, and with alsoDeviceAndUsers 13 and 14.
    virtual void setLockButtonsEnabled(bool enabled, bool alsoDeviceAndUsers) = 0;
    virtual void loadAccountTree(bool keepSelection) = 0;
    virtual void clearTreeName() = 0;
    // Commits a pending edit of the Lock Data window's grid.
    virtual void commitLockDataEdit() = 0;
    // Asks for the program password of a changed working directory (PromptPassword).
    virtual void promptPassword() = 0;
    // Keeps the Options window's working-directory choice disabled until it is closed.
    virtual void disableWorkingDirectoryChoice() = 0;
    // Opens the account's branch in the tree and selects it, so that its locks show.
    virtual void expandAccount(const QString& /*description*/) {}
};
void setMainWindowHost(MainWindowHost* host);
MainWindowHost* mainWindowHost();

// ---- New Lock ----

// Trims the description and cuts it to 30 characters, at the end of a whole character (in place).
// False after telling the user why it cannot be used (empty: text 1586; taken in the open account:
// texts 1587 and 1588).
bool CheckNewLockDescription(QString& description);

enum class NewLockOutcome { Created, Refused, Failed };
struct NewLockRequest {
    QString description; // trimmed, cut and checked again here
    QString model;       // the model box's text; ignored when fromReceive
    bool clone = false;  // copy the current lock into the new one
    bool fromReceive = false;
    LockTablesProgress progress;
};
// Creates the lock in the open account, whole or nothing: Accounts row, six tables, door number and
// for a clone the copies of the current lock, in one transaction. On success the new lock is
// current (CurLockNo, CurLockFile, CurLockDesc, CurModel and flags, CurDoorNo, DoorNoText ...) and
// the main window shows it; on refusal or failure the user has been told, the previous lock with
// its model stays current and nothing of the new lock remains.
NewLockOutcome CreateNewLock(const NewLockRequest& request);

// Models offered by the New Lock dialog: all sixteen, or for a clone those of the current family.
QStringList newLockModels(bool clone, datastore::LockFamily family);

// ---- Time zones ----
// Adds a time zone with the default rows to the current lock under the lowest free zone number and
// returns that number; 0 after telling the user (text 1686: all 99 used; or the failure box).
int AddTimeZone();

// ---- Default mode of a new VRX lock ----
enum class VrxMode { Res, Prv, PrvPass, Man };
VrxMode defaultVrxMode(const QString& model);
// Writes the mode's EntPass, ExtPass, PrvEnbl and PRVDur into the current lock's Feature row.
// Throws platform::DbError.
void WriteVrxMode(VrxMode mode);

// ---- New Account ----
// Trims description in place and creates the account (index row stamped with the program version,
// database with its tables), which becomes the open account with no current lock. False after
// NewAccountFile has told the user why.
bool NewAcct(QString& description);

// ---- Tree ----
struct TreeSelection {
    bool hasSelection = false;
    QString text;       // the selected node's text
    QString parentText; // empty for a root node
    int children = 0;
};
// The account a tree node stands for: a lock node's parent, or an account node itself.
QString accountOfNode(const TreeSelection& selection);
// Makes the named account the open account. When it is another account than the open one the
// current lock is forgotten with it. False (and nothing changed) when the index has no such account
// or cannot be read; the user has been told.
bool SelectAccount(const QString& accountDescription);

enum class DeleteLockOutcome { Deleted, Declined, OnlyLock, NoLocks, NothingToDelete, Failed };
// Deletes the lock of a selected lock node ("door : description") from the node's account: the door
// bits of its global users, its Accounts row and its six tables, in one transaction.
DeleteLockOutcome DeleteLock(const QString& accountDescription, const QString& lockDescription);
// The whole Delete Lock command of the tree's pop-up menu.
DeleteLockOutcome TreeDeleteLock(const TreeSelection& selection);
// The lock description of a lock node's text: what follows the first ": ".
QString lockDescriptionOfNode(const QString& nodeText);

} // namespace accounts
