#pragma once

#include "platform/Database.h"

#include <QString>

namespace datastore {

// Opens an account of the index database as the open account (sets CurAcctFile, CurAcctDesc, ...).
// False after telling the user why. When the account has no lock, asks text 2379 and on Yes calls
// the New Lock hook (setNewLockHook).
bool OpenAccount(const QString& description);

enum class LockOpenOutcome { Opened, TextExport, NoSuchLock, OtherVersion, NotFound, Failed };

// Makes the lock described by description (of the open account) the current lock. db is the open
// account database; it is closed before returning. Shows no message except for Failed (a database
// error after the checks; the standard error box has been shown and nothing was half-opened).
LockOpenOutcome SetCurrentLock(platform::Database& db, const QString& description);

// The lock windows that ShowLockWindows opens, and what the window layer does for them.
enum class LockWindow { LockData, Features, ScheduleView, EventLog, TimeZones };

class LockWindowHost {
public:
    virtual ~LockWindowHost() = default;
    virtual bool isLoaded(LockWindow w) const = 0;
    // False for a window this build does not have yet; such a window is passed over, not reported.
    virtual bool isAvailable(LockWindow) const { return true; }
    // Makes the window visible, loading it when needed, and places it. False when its load failed.
    virtual bool show(LockWindow w) = 0;
    virtual void bringToFront(LockWindow w) = 0;
    // Unloads every window but the main window, the device window and the Global Users window.
    virtual void closeLockForms() = 0;
    virtual bool globalUsersLoaded() const = 0;
    virtual void unloadGlobalUsers() = 0;
};
void setLockWindowHost(LockWindowHost* host);
LockWindowHost* lockWindowHost();

// Called by OpenAccount when the user asks for a first lock; the accounts window layer installs it.
using NewLockHook = void (*)();
void setNewLockHook(NewLockHook hook);

// The tree's way to open a lock: takes the description from the selected node's text, opens it
// with SetCurrentLock and shows the lock windows. description receives the description on every
// path.
bool OpenTreeLock(QString& description, const QString& selectedNodeText);

// Opens the Lock Data window and the lock windows the settings choose; each wait for a window's
// load is bounded, and a window whose load fails is reported. Returns false when any failed.
bool ShowLockWindows();

// Closes the lock windows and forgets the current lock.
void CloseLockForms();

} // namespace datastore
