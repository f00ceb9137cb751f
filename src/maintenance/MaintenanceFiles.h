#pragma once

#include "datastore/ProgramFolders.h"
#include "platform/DbError.h"
#include "platform/FileOps.h"

#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QVector>

#include <memory>
#include <optional>

namespace platform {
class SiteChange;
}

// The files and folders the database maintenance window works on, the rows its lists show, and what
// its commands need of the window.
namespace maintenance {

// A progress window with a Cancel button, standing while the object lives.
class Progress {
public:
    virtual ~Progress() = default;
    // Shows that done of total is done; true once the user has asked to stop.
    virtual bool step(qint64 done, qint64 total) = 0;
};

// What a command needs of the window: the status line, password questions, the account and lock
// dialogs and a progress window for long work.
class Host {
public:
    virtual ~Host() = default;
    virtual void status(const QString& text) = 0;
    // Asks for a password without showing it; nothing when the user cancels.
    virtual std::optional<QString> askPassword(const QString& text) = 0;
    // Shows the password window for an import (PasswordMode and ImportHash are set); true when the
    // typed password matched ImportHash, which leaves it in ImportPassword.
    virtual bool askImportPassword() = 0;
    // The Open Lock dialog on CurAcctFile while TextExportMode is set; true when a lock was chosen
    // (LastLockDesc names it).
    virtual bool chooseExportLock() = 0;
    // The account and lock dialogs while TextImportMode is set: the New Account dialog (newAccount)
    // or the Open Account dialog, each going on to a new or existing lock. True when a lock was
    // chosen or made (LastAcctFile and LastLockDesc name it).
    virtual bool chooseImportLock(bool newAccount) = 0;
    // Shows text in a progress window with Cancel until the object goes; nothing where the host
    // shows no windows.
    virtual std::unique_ptr<Progress> startProgress(const QString& text)
    {
        Q_UNUSED(text);
        return nullptr;
    }
};

// One item of a list: the Description it shows and the File of the row it stands for.
struct ListRow {
    QString description;
    QString file;
    bool operator==(const ListRow&) const = default;
};
using Rows = QVector<ListRow>;

// The program folder's Backup, Export and Import folders (each ending in '/'), kept in datastore
// because start-up's site recovery needs the backup folder too.
using datastore::backupFolder;
using datastore::exportFolder;
using datastore::importFolder;
// The file of that name in folder, matched without regard to case; folder + name when none is
// there.
QString fileInFolder(const QString& folder, const QString& name);
QString backupIndexPath(); // Backup/Brevik.bak
QString importIndexPath(); // Import/Brevik.mdb

// "Acct7.mdb" -> "Acct7.Bak" and back; the index database's names likewise.
QString backupNameOf(const QString& dataFileName);
QString restoredNameOf(const QString& backupFileName);

// Creates the folder and every missing folder above it; true only when it created path.
bool CreateDir(const QString& path);
// Writes Counter = 0 of section Database when the settings file exists, and clears AcctOpenCount.
void ResetIni();
// Writes the StartUp folder keys that are missing or empty.
void WriteFolderKeys();

// The live index's rows whose account file exists in the data folder, in table order. Rows whose
// File is not a valid account file name are left out. Throws platform::DbError.
Rows accountRows();
// Every row of the backup index, in table order. Throws platform::DbError.
Rows backupRows();
// The import index's rows whose account file exists in the Import folder. Throws platform::DbError.
Rows importRows();
// The rows of an index database at path, in table order.
Rows indexRows(const QString& path);

// Whether password opens the database at path: false for a wrong password or a file that cannot be
// opened at all; any other failure is thrown.
bool opensWith(const QString& path, const QString& password);

// Why a database is unfit, in plain words that are never empty (a text the language database
// lacks is given in the program's own English); nothing when it is fit. A command refuses on
// whether there is a problem, never on its words.
using Problem = std::optional<QString>;

// Account databases brought in from elsewhere (backups, imports) are checked before they are used:
// opened with its key, the integrity check passed, an Accounts table present and no trigger or view
// in the schema.
Problem accountProblem(const QString& path, const QString& password);
// An index database brought back or in from elsewhere (the backup index, an import index) is
// checked the same way before it is read or written: opened without a key, the integrity check
// passed, its Index and Password tables present as tables and no trigger or view in the schema.
Problem indexProblem(const QString& path);
// The same checks in two halves, for files checked side by side: the check (platform's
// checkDatabase), which may run on any thread, and its words, read from the text table on the
// user-interface thread.
platform::DatabaseCheck indexCheck(const QString& path);
// opensWith and the check of accountProblem on one opening: nothing when password does not open
// the file (as opensWith says false), else the check; throws as opensWith does.
std::optional<platform::DatabaseCheck> accountCheckIfItOpens(const QString& path,
                                                             const QString& password);
// The checks of indexCheck and of accountCheckIfItOpens on a database already open as they open
// it: the index without a key, an account with the password given them.
platform::DatabaseCheck indexCheckOfOpen(platform::Database& db);
platform::DatabaseCheck accountCheckOfOpen(platform::Database& db);
Problem accountProblemText(const platform::DatabaseCheck& check);
Problem indexProblemText(const platform::DatabaseCheck& check);

// Makes a copy of an account database (a temporary file) open with CurPassword: tries CurPassword,
// then each of knownPasswords, then asks through host with question, checking every answer by
// opening the copy; a password that opens it is added to knownPasswords. Then checks it as
// accountProblem does and re-keys it to CurPassword. False when the user gave up asking. Throws
// platform::DbError when the copy is no sound account database.
bool rekeyAccountCopy(const QString& copyPath, QStringList& knownPasswords, Host& host,
                      const QString& question);

// Brings a checked copy of an account database (a working copy, which it removes) into a staged
// name of a site change as rekeyAccountCopy does, without re-keying in place: the copy is opened
// with the password found and written keyed with CurPassword into staged, which is then checked.
// False when the user gave up asking. Throws platform::DbError; staged is then not there.
bool writeRekeyedAccount(const QString& checkedCopy, const QString& staged,
                         QStringList& knownPasswords, Host& host, const QString& question);

// An index database taking part in a site change: the index is held against other writers while a
// copy of it is staged beside it; rows go into the staged copy, which the commit swaps in together
// with the files its rows name.
class StagedIndex {
public:
    // Throws platform::DbError when the index cannot be held or copied.
    StagedIndex(platform::SiteChange& change, const QString& indexPath);
    ~StagedIndex();
    StagedIndex(const StagedIndex&) = delete;
    StagedIndex& operator=(const StagedIndex&) = delete;
    const QString& path() const { return m_staged; }
    void addRow(const QString& description, const QString& file, const QVariant& version = {});
    // Lets other writers at the index again (after the commit or when giving up).
    void release();

private:
    struct Hold;
    std::unique_ptr<Hold> m_hold;
    QString m_staged;
};

// The lowest n from 1 to 300 for which no row of the index at indexPath has File "Acct<n>.mdb" and
// no file named fileNameFor(n) lies in folder; 0 when all are taken.
int freeFileNumber(const QString& indexPath, const QString& folder, bool backupNames);

// A description not yet held by the index at indexPath (compared without regard to case): wanted
// cut to maxLength, or with " (2)", " (3)" ... within maxLength. A keptEnd follows wanted whole:
// wanted (with its number) is shortened to leave room for it.
QString uniqueDescription(const QString& indexPath, const QString& wanted, int maxLength,
                          const QString& keptEnd = {});
bool descriptionTaken(const QString& indexPath, const QString& description,
                      const QString& exceptFile = {});

// The five values of an index database's Password row, to carry it from one index to another.
struct PasswordRowValues {
    bool present = false;
    QVariantList values;
};
// Nothing present when the index cannot be read or has no row.
PasswordRowValues readPasswordRow(const QString& indexPath);
// Replaces the Password row of the index at indexPath. Throws platform::DbError.
void writePasswordRow(const QString& indexPath, const PasswordRowValues& row);

// The Version of an account database's first Accounts row, "1.0.0" when there is none. Throws
// platform::DbError.
QString GetAcctVersion(const QString& path, const QString& password);

// Joins a message with a list of names for the closing message of a command.
QString withList(const QString& text, const QString& heading, const QStringList& items);

} // namespace maintenance
