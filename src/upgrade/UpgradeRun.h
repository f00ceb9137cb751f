#pragma once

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
    // index database, else the program folder; then the password, when one is set. Start-up writes
    // nothing.
    void startUp();
    // Takes the chosen index database's folder as the data folder and asks for its password.
    // An empty path (cancelled dialog) keeps the data folder and asks again.
    void open(const QString& chosenFile);
    void update();
    void importUsers();

    // The password is checked against the index's Password row; false when the user cancelled.
    bool passwordSettled() const { return m_passwordSettled; }
    // Doors the last door repair listed (outside 1 to 96, used twice).
    const QStringList& doorProblems() const { return m_doorProblems; }

private:
    // Reads the row of the current index and asks until the typed password matches or the user
    // cancels. Shows the failure when the index cannot be read.
    void settlePassword();
    // The checks before anything is written: the index is there, every database is of our format,
    // the password was given. False after telling the user.
    bool readyToRun(bool warnMissingIndex);
    // Index and lock descriptions that break the dialogs' rule, as "file: description" lines.
    QStringList refusedDescriptions() const;
    // The backup and the schema upgrade; true when both succeeded (ctx.backupDone tells a
    // declined or failed backup from a failed upgrade).
    bool backupAndUpgrade();

    UpgradeContext& m_ctx;
    PasswordSource m_askPassword;
    bool m_passwordSettled = false;
    QStringList m_doorProblems;
};

} // namespace upgrade
