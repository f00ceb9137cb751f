#pragma once

#include "platform/SiteClaim.h"
#include "upgrade/UpgradeContext.h"

#include <QStringList>

#include <functional>
#include <optional>

// The upgrade program's commands: start-up, Open, Update and Import, with the status texts and
// message boxes between the steps. The window calls these and shows what the progress signals say.
namespace upgrade {

// Asks for the database password; nothing when the user cancels.
using PasswordSource = std::function<std::optional<QString>()>;

// The Password row of an index database, read without writing anything.
struct StoredPassword {
    QString password;
    bool passSecure = false; // the stored value is a digest (MD5 or salted hash)
};
// Throws platform::DbError when the index cannot be read.
StoredPassword readStoredPassword(const QString& indexPath);

class UpgradeRun {
public:
    UpgradeRun(UpgradeContext& ctx, PasswordSource askPassword);

    // The data folder from the settings file (section StartUp, key Directory) when it holds the
    // index database, else the program folder; then the password, when one is set. The folder is
    // claimed and a change of the site cut short is finished first, as the main program does at its
    // start; while another program has the folder to itself this start waits, showing what for,
    // with Cancel. False (after telling why, or when the wait was cancelled) when another program
    // uses the folder or a change there could not be finished: the program then ends. Writes
    // nothing else.
    bool startUp();
    // Takes the chosen index database's folder as the data folder and asks for its password.
    // An empty path (cancelled dialog) keeps the data folder and asks again.
    void open(const QString& chosenFile);
    void update();
    void importUsers();

    // The password is checked against the index's Password row; false when the user cancelled.
    bool passwordSettled() const { return m_passwordSettled; }
    // A change of the site was committed but not wholly put in place: the program must end (the
    // user was told), the next start finishes it.
    bool mustEnd() const { return m_mustEnd; }
    // Doors the last door repair listed (outside 1 to 96, used twice).
    const QStringList& doorProblems() const { return m_doorProblems; }
    // Stored descriptions the main program's name rule would refuse, as "file: description"
    // lines with what the rule refuses made visible; converted all the same.
    const QStringList& storedNames() const { return m_storedNames; }
    // Lock users whose names the last user import did not copy into Global Users, and why.
    const QStringList& skippedUserNames() const { return m_skippedUserNames; }

private:
    // Reads the row of the current index and asks until the typed password matches or the user
    // cancels. Shows the failure when the index cannot be read.
    void settlePassword();
    // The checks before anything is written: the index is there, every database is of our format,
    // the password was given. False after telling the user. Notes the stored descriptions that
    // the name rule would refuse (never a reason to stop).
    bool readyToRun(bool warnMissingIndex);
    // Index and lock descriptions that break the dialogs' rule, as "file: description" lines.
    QStringList refusedDescriptions() const;
    // Lists them, made visible, after an update that converted them.
    void tellStoredNames() const;
    // The backup and the schema upgrade (and then afterUpgrade, in the same change); true when
    // all succeeded (ctx.backupDone tells a declined or failed backup from a failed upgrade).
    bool backupAndUpgrade(const std::function<void()>& afterUpgrade = {});
    // Claims the data folder and finishes what a change cut short left there; false after telling
    // why the folder cannot be used.
    bool claimSite();
    // The folder to itself for a run that rewrites the site (activity: the command, as a waiting
    // program is told), held while hold lives; false after telling why not.
    bool siteToItself(std::optional<platform::FolderToItself>& hold, const QString& activity);
    // Runs step on staged copies of the index and of every account file it lists, then puts them
    // in place as one change of the site (platform::SiteChange): after a kill the site is wholly as
    // before or wholly as after. False when step failed (nothing changed) or the change could not
    // be made (told).
    bool inOneChange(const std::function<bool()>& step);

    UpgradeContext& m_ctx;
    PasswordSource m_askPassword;
    bool m_passwordSettled = false;
    bool m_mustEnd = false;
    QStringList m_doorProblems;
    QStringList m_storedNames;
    QStringList m_skippedUserNames;
};

} // namespace upgrade
