/*
 * Carries out the account and lock commands of the tree menu. The commands that create or clone
 * have the main window close or commit what is open, run a dialog and then reload the tree, so the
 * tree is rebuilt from the state the dialog left behind. The host pointer may be null, so each
 * step on the main window is guarded and the rest still runs. The account and lock held in
 * datastore::current() decide what a command may do and whether the lock buttons are enabled.
 */
#include "accounts/ui/TreeCommands.h"

#include "accounts/ui/NewAccountDialog.h"
#include "accounts/ui/NewLockDialog.h"
#include "datastore/CurrentLock.h"
#include "datastore/IndexDb.h"
#include "datastore/State.h"
#include "platform/Prompt.h"
#include "texts/TextTable.h"

#include <QApplication>

namespace accounts::ui {

namespace {

// The hook passes no parent widget, so the dialog takes the active window as its parent.
void firstLock()
{
    NewLockDialog::run(false, false, QApplication::activeWindow());
}

bool lockIsCurrent()
{
    return !datastore::current().CurLockFile.isEmpty() && datastore::current().CurLockNo != 0;
}

} // namespace

void installAccountDialogs()
{
    datastore::setNewLockHook(&firstLock);
}

void treMnuNewAcct_Click(QWidget* parent)
{
    MainWindowHost* host = mainWindowHost();
    if (host)
        host->closeLockWindows(true);
    const datastore::State& s = datastore::current();
    bool go = true;
    if (!datastore::FileExists(datastore::indexDbPath())) {
        const QString text = texts::LangText(1505) + QStringLiteral("\r\n") +
                             texts::LangText(1504) + QStringLiteral("\r\n") + texts::LangText(1503);
        go = platform::prompt().message(text, platform::MsgButtons::YesNo,
                                        platform::MsgIcon::Question,
                                        texts::LangText(1396)) == platform::MsgAnswer::Yes;
        if (go) {
            datastore::CreateIndexDb(s.DataDir);
            platform::prompt().processEvents();
        }
    }
    // Answering No skips the dialog through the short circuit, yet the tree and the buttons below
    // are still refreshed.
    const bool created = go && NewAccountDialog::run(parent) == NewAccountDialog::Result::Created;
    if (host) {
        host->loadAccountTree(false);
        // s is a reference, so LastAcctDesc is read as it stands after the dialog. The expansion
        // has to follow the reload above.
        if (created)
            host->expandAccount(s.LastAcctDesc);
        host->setLockButtonsEnabled(lockIsCurrent(), true);
    }
}

void treMnuNewLck_Click(const TreeSelection& selection, QWidget* parent)
{
    MainWindowHost* host = mainWindowHost();
    datastore::State& s = datastore::current();
    state().CloneMode = false;
    if (host) {
        host->closeLockWindows(false);
        host->setLockButtonsEnabled(false, true);
    }
    // A full copy, taken before SelectAccount can change the account and lock. A reference would
    // follow those changes and leave nothing to restore.
    const datastore::State before = s;
    const QString account = accountOfNode(selection);
    // An empty account name falls back to the account already open; with neither, no dialog is
    // shown.
    const bool chosen = account.isEmpty() ? !s.CurAcctFile.isEmpty() : SelectAccount(account);
    if (chosen) {
        if (host)
            host->clearTreeName();
        if (NewLockDialog::run(false, false, parent) != NewLockDialog::Result::Created) {
            // No lock: the account and lock that were current are current again.
            s.CurAcctFile = before.CurAcctFile;
            s.CurAcctDesc = before.CurAcctDesc;
            s.CurLockFile = before.CurLockFile;
            s.CurLockNo = before.CurLockNo;
            s.CurLockDesc = before.CurLockDesc;
        }
    }
    if (host) {
        host->loadAccountTree(false);
        host->setLockButtonsEnabled(lockIsCurrent(), true);
    }
}

void treMnuClnLck_Click(QWidget* parent)
{
    MainWindowHost* host = mainWindowHost();
    if (!lockIsCurrent())
        return;
    if (host)
        host->commitLockDataEdit();
    NewLockDialog::run(true, false, parent);
    if (host)
        host->loadAccountTree(false);
}

void treMnuDelLock_Click(const TreeSelection& selection)
{
    TreeDeleteLock(selection);
}

} // namespace accounts::ui
