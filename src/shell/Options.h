#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

// The work behind the Options window: each choice sets its process-wide variable and writes its
// settings key (or the Password row) at once. No window code here; the window calls these.
namespace shell::options {

// The option boxes that store a plain flag in the settings file.
enum class Flag {
    SendScheduleFromView, // Options / SVCompile, OptSVCompile
    LogAutoLoad,          // Options / LogAutoLoad, OptLogAutoLoad
    TimeDatePrompt,       // Options / TimeDatePrompt, OptTimeDatePrompt
    Carrel2,              // Carrel / Carrel2, Carrel2Mode
    StartSchedule,        // StartUp / Schedule
    StartScheduleView,    // StartUp / ScheduleView
    StartFeatures,        // StartUp / Features
    StartEventLog,        // StartUp / EventLog
};
// Sets the variable and its key ("True" / "False"). False when the settings file could not be
// written (the variable is set all the same: it holds for this run).
bool SetFlag(Flag flag, bool value);

// The supervisory values of the Password row. Every function throws platform::DbError when the
// index database or its Password table cannot be read or written.
struct Supervisory {
    bool hasRow = false;
    bool optionRO = false;
    int masterSecurity = 0;
    bool superPasswordSet = false;
};
Supervisory ReadSupervisory();
// The read-only pair (disable schedule editing / send from the schedule view) in supervisor mode:
// writes OptionRO, sets OptionROFlag and OptSVCompile and key Options / SVReadOnly. Nothing without
// a row or outside supervisor mode; returns whether the row was written.
bool WriteReadOnly(bool readOnly);
// Hides (level 1) or shows (0) the master codes in supervisor mode: writes MasterSecurity and sets
// MasterSecurityLevel. Nothing without a row or outside supervisor mode.
bool WriteMasterSecurity(int level);

// The language list: the language columns of the program folder's Language.mdb (empty when it is
// missing or unreadable) and the stored list position (key Settings / Index).
QStringList LanguageChoices();
int StoredLanguageIndex();
// Stores a chosen entry (keys Settings / Language and Settings / Index). True when the user must be
// told (text 1459) that the change takes effect at the next start.
bool ChooseLanguage(const QString& name, int index, bool forceNotice);

// ---- Working folder change ----
enum class FolderChange {
    Changed,   // the new folder is in use (and stored in the settings file)
    Unchanged, // the folder already in use: settings key, Win.ini and windows only
    Cancelled, // the folder's program password was not given, or the user gave up waiting for the
               // folder: the previous folder is in use again (and still claimed)
    Failed,    // it cannot be claimed or opened now, or its index database could not be read (the
               // user was told): the previous folder is in use again (and still claimed)
};
// Makes folder the data folder. The folder is claimed first (shell::ReachNewFolder), index or not,
// while the folder in use stays claimed until the change is made. askPassword shows the modal
// program password prompt and returns true once the right password was typed. The folder is stored
// in the settings file only after its password was accepted; a folder without an index database is
// offered one (texts 1496 to 1498).
FolderChange ChangeWorkingFolder(const QString& folder, const std::function<bool()>& askPassword);

} // namespace shell::options
