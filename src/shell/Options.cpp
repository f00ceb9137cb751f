/*
 * Carries out the choices of the Options window on three stores: the process-wide state, the
 * settings file and the Password row of the index database. Plain flags go through one mapping
 * from flag to section, key and variable. The supervisory writes need an entered supervisor
 * password and an existing row, and change memory after the database has taken the value. A change
 * of working folder is the one long operation: it switches the state to the new folder first, then
 * claims it and asks for its password, and puts everything back if a step fails.
 */
#include "shell/Options.h"

#include "datastore/IndexDb.h"
#include "datastore/Settings.h"
#include "datastore/State.h"
#include "platform/Database.h"
#include "platform/Paths.h"
#include "platform/ProfileFile.h"
#include "platform/Prompt.h"
#include "platform/SiteClaim.h"
#include "shell/Passwords.h"
#include "shell/ShellState.h"
#include "shell/SiteWatch.h"
#include "shell/Startup.h"
#include "texts/ErrorBox.h"
#include "texts/LanguageDb.h"
#include "texts/TextTable.h"

#include <QDir>
#include <QFileInfo>

namespace shell::options {

using platform::Database;
using platform::DbError;

namespace {

// One flag's place in the settings file and in State. The member pointer lets SetFlag assign any
// of these variables with the same line.
struct FlagKey {
    const char* section;
    const char* key;
    bool datastore::State::*variable;
};

FlagKey keyOf(Flag flag)
{
    using S = datastore::State;
    switch (flag) {
    case Flag::SendScheduleFromView:
        return {"Options", "SVCompile", &S::OptSVCompile};
    case Flag::LogAutoLoad:
        return {"Options", "LogAutoLoad", &S::OptLogAutoLoad};
    case Flag::TimeDatePrompt:
        return {"Options", "TimeDatePrompt", &S::OptTimeDatePrompt};
    case Flag::Carrel2:
        return {"Carrel", "Carrel2", &S::Carrel2Mode};
    case Flag::StartSchedule:
        return {"StartUp", "Schedule", &S::StartSchedule};
    case Flag::StartScheduleView:
        return {"StartUp", "ScheduleView", &S::StartScheduleView};
    case Flag::StartFeatures:
        return {"StartUp", "Features", &S::StartFeatures};
    case Flag::StartEventLog:
        return {"StartUp", "EventLog", &S::StartEventLog};
    }
    // Reached by a value outside the enumeration, which is then treated as SendScheduleFromView.
    return {"Options", "SVCompile", &S::OptSVCompile};
}

QString trueFalse(bool value)
{
    return value ? QStringLiteral("True") : QStringLiteral("False");
}

// Brings a chosen folder into the form DataDir is compared in: '/' as separator and one at the
// end. On Windows "C:\Data" becomes "C:/Data/", so both spellings count as the same folder.
QString withSeparator(QString folder)
{
    folder = QDir::fromNativeSeparators(folder);
    if (!folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    return folder;
}

// Supervisor mode has no flag of its own: it lasts while SuperEntered holds the password that
// SuperVPassword accepted. Clearing that text, as a folder change does, ends it.
bool supervisorMode()
{
    return !state().SuperEntered.isEmpty();
}

} // namespace

bool SetFlag(Flag flag, bool value)
{
    const FlagKey k = keyOf(flag);
    // With Flag::Carrel2 and true this sets Carrel2Mode, and the next statement writes
    // Carrel2=True in section Carrel.
    datastore::current().*k.variable = value;
    return datastore::WriteSetting(QString::fromLatin1(k.section), QString::fromLatin1(k.key),
                                   trueFalse(value));
}

Supervisory ReadSupervisory()
{
    Supervisory result;
    Database db = Database::open(datastore::indexDbPath());
    platform::Recordset rs = db.query(QStringLiteral(
        "SELECT \"OptionRO\", \"MasterSecurity\", \"SuperPassword\" FROM \"Password\" LIMIT 1"));
    if (rs.isEOF())
        return result;
    result.hasRow = true;
    result.optionRO = rs.flag(QStringLiteral("OptionRO"));
    // The level is stored as text; text that is no number reads as 0.
    result.masterSecurity = rs.text(QStringLiteral("MasterSecurity")).trimmed().toInt();
    // Tells the caller whether a supervisor password is set without handing out its hash.
    result.superPasswordSet = !rs.text(QStringLiteral("SuperPassword")).isEmpty();
    return result;
}

bool WriteReadOnly(bool readOnly)
{
    Database db = Database::open(datastore::indexDbPath());
    // Without a row the UPDATE would change nothing and raise no error, so the rows are counted
    // first; otherwise memory would claim a setting that was not stored.
    if (!supervisorMode() ||
        db.scalar(QStringLiteral("SELECT COUNT(*) FROM \"Password\"")).toInt() == 0)
        return false;
    // True is stored as -1, as in the default row that Passwords.cpp adds.
    db.execute(QStringLiteral("UPDATE \"Password\" SET \"OptionRO\" = ?"), {readOnly ? -1 : 0});
    datastore::State& s = datastore::current();
    // Reached when the UPDATE did not throw, so a database failure leaves the flags in memory as
    // they were.
    s.OptionROFlag = readOnly;
    s.OptSVCompile = readOnly;
    datastore::WriteSetting(QStringLiteral("Options"), QStringLiteral("SVReadOnly"),
                            trueFalse(readOnly));
    return true;
}

bool WriteMasterSecurity(int level)
{
    Database db = Database::open(datastore::indexDbPath());
    if (!supervisorMode() ||
        db.scalar(QStringLiteral("SELECT COUNT(*) FROM \"Password\"")).toInt() == 0)
        return false;
    // Written as text, the form ReadSupervisory parses back.
    db.execute(QStringLiteral("UPDATE \"Password\" SET \"MasterSecurity\" = ?"),
               {QString::number(level)});
    datastore::current().MasterSecurityLevel = level;
    return true;
}

QStringList LanguageChoices()
{
    const QString path = platform::programFolder() + QStringLiteral("Language.mdb");
    if (!QFileInfo::exists(path))
        return {};
    try {
        Database db = Database::open(path);
        return texts::LanguageDb::languages(db);
    } catch (const DbError&) {
        // An unreadable language file gives the same empty list as a missing one, so the caller
        // has one case to handle.
        return {};
    }
}

int StoredLanguageIndex()
{
    return datastore::ReadSetting(QStringLiteral("Settings"), QStringLiteral("Index"),
                                  QStringLiteral("0"), 4)
        .toInt();
}

bool ChooseLanguage(const QString& name, int index, bool forceNotice)
{
    datastore::WriteSetting(QStringLiteral("Settings"), QStringLiteral("Language"), name);
    datastore::WriteSetting(QStringLiteral("Settings"), QStringLiteral("Index"),
                            QString::number(index));
    // LanguageName is left as it is, so it still names the language of this run: choosing another
    // one asks for the notice, choosing the same one does not unless forceNotice is set.
    return forceNotice || name != datastore::current().LanguageName;
}

// Runs in two parts. The first, skipped when the folder is the one in use, moves the state over
// and returns early on any failure after undoing it. The second stores the folder and offers a
// missing index, and runs for Changed and Unchanged alike.
FolderChange ChangeWorkingFolder(const QString& folder, const std::function<bool()>& askPassword)
{
    datastore::State& ds = datastore::current();
    ShellState& ss = state();
    const QString oldDir = ds.DataDir;
    const QString newDir = withSeparator(folder);
    FolderChange outcome = FolderChange::Unchanged;

    // The folder in use stays claimed until the new one is in use: going back never has to take
    // it again (another program may have it to itself by then, and this one would go on in a folder
    // it does not hold, where another program could change the whole site under it unseen).
    std::optional<platform::FolderSwitch> claimSwitch;
    if (newDir != oldDir) {
        claimSwitch.emplace();
        // Everything the password step changes, so that a refused password leaves the old folder
        // in force exactly as it was.
        const QString oldPassword = ds.CurPassword;
        // The whole struct is copied because PasswordNeeded and the prompt change several of its
        // members: the stored hashes, PasswordMode, PasswordRecheck and SuperEntered.
        const ShellState oldShell = ss;
        const int oldLevel = ds.MasterSecurityLevel;
        const bool oldOptionRO = ds.OptionROFlag;
        // The old folder's claim comes back when claimSwitch ends unkept.
        auto restore = [&]() {
            ds.DataDir = oldDir;
            ds.CurPassword = oldPassword;
            ds.MasterSecurityLevel = oldLevel;
            ds.OptionROFlag = oldOptionRO;
            ss = oldShell;
        };

        // Switched before the claim because ReachNewFolder is given just the old folder, and the
        // paths asked for below must be those of the new one.
        ds.DataDir = newDir;
        // Nothing entered for the old folder may count in the new one: this drops its password and
        // supervisor mode. PasswordRecheck then stays set until a password is accepted or
        // PasswordNeeded finds that none is set.
        ds.CurPassword.clear();
        ss.SuperEntered.clear();
        ss.PasswordRecheck = true;
        // Claimed (and a change cut short there finished) before anything of it is read or made,
        // its index too.
        switch (ReachNewFolder(oldDir)) {
        case FolderReach::Opened:
            break;
        case FolderReach::Cancelled:
            restore();
            return FolderChange::Cancelled;
        case FolderReach::Refused:
            restore();
            return FolderChange::Failed;
        }
        // A folder without an index has no Password row, so there is nothing to ask for.
        if (datastore::FileExists(datastore::indexDbPath())) {
            bool needed = false;
            try {
                needed = PasswordNeeded();
            } catch (const DbError& e) {
                // Undone before the message, so the old folder is in force again while the user
                // reads it.
                restore();
                texts::ShowDbFailure(e);
                return FolderChange::Failed;
            }
            if (needed) {
                ss.PasswordMode = 0;
                // PasswordNeeded has just loaded the new folder's stored password into the shell
                // state, which is what the typed one is checked against.
                if (!askPassword()) {
                    restore();
                    return FolderChange::Cancelled;
                }
            }
        }
        // The point of no return: the early returns above leave the switch unkept, which brings
        // the old claim back.
        claimSwitch->keep();
        outcome = FolderChange::Changed;
    }

    if (datastore::FileExists(datastore::settingsPath()))
        datastore::WriteSetting(QStringLiteral("StartUp"), QStringLiteral("Directory"), ds.DataDir);
    QDir::setCurrent(ds.DataDir);
    // Win.ini is updated where it exists and is not created here.
    const QString winIni = ds.ProgramDir + QStringLiteral("Win.ini");
    if (QFileInfo::exists(winIni)) {
        platform::ProfileFile::write(winIni, QStringLiteral("Quillon"), QStringLiteral("Path"),
                                     ds.DataDir);
        platform::ProfileFile::write(winIni, QStringLiteral("Quillon"), QStringLiteral("Version"),
                                     datastore::ProgramVersion);
    }
    // Declining leaves the folder in use without an index; the answer does not alter the outcome
    // returned.
    if (!datastore::FileExists(datastore::indexDbPath())) {
        const QString text = texts::LangText(1496) + QStringLiteral(" \r\n") +
                             texts::LangText(1497) + QStringLiteral(" \r\n ") +
                             texts::LangText(1498);
        if (platform::prompt().message(text, platform::MsgButtons::OkCancel,
                                       platform::MsgIcon::Question,
                                       texts::LangText(1396)) == platform::MsgAnswer::Ok)
            datastore::CreateIndexDb(ds.DataDir);
    }
    // The new folder's site, under its password, is this session's from now on.
    if (outcome == FolderChange::Changed)
        watchSiteForChanges();
    return outcome;
}

} // namespace shell::options
