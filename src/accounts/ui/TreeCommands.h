#pragma once

#include "accounts/LockCommands.h"

class QWidget;

// The account and lock commands of the main window's tree pop-up menu (treMnu). The shell's
// MainWindow calls these from its menu items with the selected node, after installing its
// MainWindowHost (accounts::setMainWindowHost).
namespace accounts::ui {

// Installs the New Lock dialog as the first-lock step of opening an account without locks.
void installAccountDialogs();

// treMnuNewAcct: closes the lock windows and Global Users, makes sure the index database exists
// (asking first), shows the New Account dialog and rebuilds the tree.
void treMnuNewAcct_Click(QWidget* parent);
// treMnuNewLck: a new lock in the selected node's account. Account and lock change together:
// when the dialog ends without a lock, the previous account and lock are current again.
void treMnuNewLck_Click(const TreeSelection& selection, QWidget* parent);
// treMnuClnLck: clones the current lock into a new lock of its account.
void treMnuClnLck_Click(QWidget* parent);
// treMnuDelLock: deletes the selected lock (accounts::TreeDeleteLock).
void treMnuDelLock_Click(const TreeSelection& selection);

} // namespace accounts::ui
