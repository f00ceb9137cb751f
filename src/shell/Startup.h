#pragma once

#include <QString>

namespace shell {

// What the start-up needs from the main window: the windows it shows on the way.
class StartupHost {
public:
    virtual ~StartupHost() = default;
    // Comm Port, Password Setup and Memory Download enabled (true) or disabled (false); Options
    // stays enabled either way.
    virtual void setProtectedMenus(bool enabled) = 0;
    // The modal program password prompt; true once the right password was typed.
    virtual bool askProgramPassword() = 0;
    // Both mouse buttons held down right now.
    virtual bool maintenanceRequested() = 0;
    // The database maintenance window, modal; false when it is not available.
    virtual bool showMaintenance() = 0;
    // Asks for the PC's time and then its date; false when the program cannot change them.
    virtual bool canChangeTimeAndDate() = 0;
    virtual void changeTimeAndDate() = 0;
};

// The main window's initialisation: language name and text table, start values.
void InitialiseMainState();

enum class StartupOutcome {
    Ready,           // index database found or made, password accepted
    NoIndexDatabase, // neither the data folder nor the program folder could hold it
    PasswordRefused, // the password prompt was left without the right password
    SiteNotReady,    // the data folder must not be opened now (a change another program is to
                     // finish, a change that could not be finished, an index missing beside account
                     // files); the user was told what to do, and the program ends. Also when the
                     // user gave up waiting for a folder another program had to itself.
};
// The main window's load from the settings file on: data folder, index database (with one retry
// in the program folder), settings fix-ups, index column upgrade, the password row and prompt, the
// maintenance shortcut, the time and date question and Win.ini. Once the password is settled the
// site is watched for changes by other programs (SiteWatch).
StartupOutcome RunStartup(StartupHost& host);

// Finishes a committed change over the whole site (program password, restore) that was cut
// short, or drops one never committed, and removes the program's hidden working copies from the
// data and Backup folders; nothing when another running instance uses the data folder. What it did
// goes to the start-up log (StartupLog). Runs before any database of the data folder is opened and
// needs no password. While another program has the folder to itself it waits, showing what for,
// with Cancel (SiteHold's startWait). False when the site must not be opened now (the user was told
// why, or cancelled the wait); nothing is done again for a folder already claimed.
bool RecoverSite();

// The claim and recovery of the data folder the Options window moves to (DataDir; folderInUse is
// the one in force until then), before anything of it is read, index or not. While another
// program has it to itself the change waits, and Cancel keeps folderInUse (SiteHold's
// folderChangeWait). Run inside a platform::FolderSwitch, so that folderInUse stays claimed until
// the change is kept. Refused (the user was told why, and that folderInUse stays) when the folder
// does not exist, its lock file cannot serve as a claim, or its site must not be opened now;
// Cancelled (told) when the user gave up the wait.
enum class FolderReach { Opened, Refused, Cancelled };
FolderReach ReachNewFolder(const QString& folderInUse);

// The settings keys that older releases stored as "0"/"1" and that now read "False" when a single
// character long.
void NormaliseSettings();

// The window title: text 1269, a blank and the program version.
QString MainWindowTitle();

} // namespace shell
