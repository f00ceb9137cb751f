/*
 * Sets up the surroundings for tests of the account and lock commands: temporary folders, reset
 * shared state, short numbered texts and an open account. A test makes one LockFixture, calls
 * newLock or a dialog, and reads the outcome through db(), the prompt or host.calls. The state
 * behind it is global, so two fixtures alive at once would disturb each other.
 */
#pragma once

#include "accounts/LockCommands.h"
#include "datastore/AccountDb.h"
#include "datastore/IndexDb.h"
#include "datastore/Models.h"
#include "datastore/State.h"
#include "platform/Database.h"
#include "support/FolderSteps.h"
#include "support/ScriptedPrompt.h"
#include "support/TempFolders.h"
#include "texts/TextTable.h"

#include <QStringList>

#include <memory>

// Records what the commands ask of the main window.
struct RecordingHost final : accounts::MainWindowHost {
    QStringList calls;
    void closeLockWindows(bool gbl) override
    {
        // Flags are written as digits, so true gives closeLockWindows(1), the form a test compares
        // with.
        calls << QStringLiteral("closeLockWindows(%1)").arg(gbl);
    }
    void closeWindowsForNewLock() override { calls << "closeWindowsForNewLock"; }
    void showLockData() override { calls << "showLockData"; }
    void refreshDeviceGrid() override { calls << "refreshDeviceGrid"; }
    void setFileMenuEnabled(bool on) override { calls << QStringLiteral("fileMenu(%1)").arg(on); }
    void setLockButtonsEnabled(bool on, bool all) override
    {
        calls << QStringLiteral("lockButtons(%1,%2)").arg(on).arg(all);
    }
    void loadAccountTree(bool keep) override
    {
        calls << QStringLiteral("loadAccountTree(%1)").arg(keep);
    }
    void clearTreeName() override { calls << "clearTreeName"; }
    void commitLockDataEdit() override { calls << "commitLockDataEdit"; }
    void promptPassword() override { calls << "promptPassword"; }
    void disableWorkingDirectoryChoice() override { calls << "disableWorkingDirectoryChoice"; }
};

// A data folder with an index database and one account "Site" open, the texts the commands show,
// and a scripted prompt.
struct LockFixture {
    std::unique_ptr<testsupport::TempFolders> folders =
        std::make_unique<testsupport::TempFolders>();
    std::unique_ptr<testsupport::ScriptedPrompt> prompt =
        std::make_unique<testsupport::ScriptedPrompt>();
    RecordingHost host;

    LockFixture()
    {
        // State and texts are global and outlive a fixture, so they are reset before anything is
        // set.
        datastore::reset();
        accounts::resetState();
        texts::resetTextTable();
        // Text 1586 becomes "T1586", so a test can name the message it expects without knowing its
        // wording.
        for (int n : {1269, 1314, 1348, 1609, 1610, 1303, 1586, 1587, 1588, 1573, 1590,
                      1611, 1612, 1677, 1682, 1684, 1686, 2254, 2256, 2343, 2376, 2454,
                      2455, 2456, 2502, 2501, 2503, 2253, 2257, 2258, 2259})
            texts::setLangText(n, QStringLiteral("T%1").arg(n));
        auto& s = datastore::current();
        s.ProgramDir = folders->programDir();
        s.DataDir = folders->dataDir();
        // The site is made by the first case and copied for the others (see FolderSteps).
        steps = std::make_unique<testsupport::FolderSteps>(QStringList{s.ProgramDir, s.DataDir});
        // The index database comes first, as the new account is entered in it. The function's
        // result, the account's file name, ends up in CurAcctFile.
        s.CurAcctFile = steps->take(QStringLiteral("index, account \"Site\""), [&] {
            datastore::CreateIndexDb(s.DataDir);
            return datastore::NewAccountFile(QStringLiteral("Site"));
        });
        s.CurAcctDesc = QStringLiteral("Site");
        accounts::setMainWindowHost(&host);
    }
    // Declared after folders and so destroyed before them, while the directories it works on still
    // exist.
    std::unique_ptr<testsupport::FolderSteps> steps;
    // The commands hold a bare pointer to the host member, which must not outlast the fixture.
    ~LockFixture() { accounts::setMainWindowHost(nullptr); }

    platform::Database db() const
    {
        // Opened at each call with the path and password then in force, so it follows a switch of
        // account.
        return platform::Database::open(datastore::accountDbPath(),
                                        datastore::current().CurPassword);
    }

    accounts::NewLockOutcome newLock(const QString& desc, const QString& model, bool clone = false)
    {
        accounts::NewLockRequest r;
        r.description = desc;
        r.model = model;
        r.clone = clone;
        return accounts::CreateNewLock(r);
    }
};
