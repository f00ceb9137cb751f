#pragma once

#include "datastore/AccountDb.h"
#include "datastore/IndexDb.h"
#include "datastore/State.h"
#include "maintenance/BackupRestore.h"
#include "maintenance/MaintenanceFiles.h"
#include "platform/Database.h"
#include "platform/FileOps.h"
#include "platform/SiteClaim.h"
#include "shell/Passwords.h"
#include "shell/ShellState.h"
#include "support/CopyFiles.h"
#include "support/EnglishTexts.h"
#include "support/FolderSteps.h"
#include "support/ScriptedPrompt.h"
#include "support/TempFolders.h"
#include "texts/TextTable.h"

#include <QDir>
#include <QFile>
#include <QTest>

#include <memory>

// The English text table, so that prompts can be matched by their words.
inline void loadEnglishTexts()
{
    testsupport::loadEnglishTexts();
}

// Gives the index database at path what an index brought in from elsewhere (a backup index, an
// import index) must never hold: a trigger that takes the Password row away whenever it is
// written, or an Index that is a view over a table of its own.
inline void plantInIndex(const QString& path, const QString& what)
{
    platform::Database db = platform::Database::open(path);
    if (what == "trigger") {
        db.execute("CREATE TRIGGER Forget AFTER UPDATE ON [Password] BEGIN "
                   "DELETE FROM [Password]; END");
    } else {
        db.execute("ALTER TABLE [Index] RENAME TO Rows");
        db.execute("CREATE VIEW [Index] AS SELECT * FROM Rows");
    }
}

// What the commands ask of the window, answered from queues.
struct TestHost final : maintenance::Host {
    QStringList statuses;
    QStringList passwordAnswers; // askPassword; running out means Cancel
    QStringList importPasswords; // typed into the password window
    QStringList exportLocks;     // the lock chosen in the Open Lock dialog; empty text = Cancel
    int passwordQuestions = 0;
    int importPrompts = 0;

    void status(const QString& text) override { statuses.append(text); }
    std::optional<QString> askPassword(const QString&) override
    {
        ++passwordQuestions;
        if (passwordAnswers.isEmpty())
            return std::nullopt;
        return passwordAnswers.takeFirst();
    }
    bool askImportPassword() override
    {
        ++importPrompts;
        if (importPasswords.isEmpty())
            return false;
        return shell::PasswordCheck(importPasswords.takeFirst()) == shell::Verdict::Accepted;
    }
    bool chooseExportLock() override
    {
        if (exportLocks.isEmpty() || exportLocks.first().isEmpty()) {
            if (!exportLocks.isEmpty())
                exportLocks.removeFirst();
            return false;
        }
        datastore::current().LastLockDesc = exportLocks.takeFirst();
        return true;
    }
    bool chooseImportLock(bool) override { return false; }
};

// A program folder and data folder with an index database and a program password in force.
struct MaintenanceFixture {
    std::unique_ptr<testsupport::TempFolders> folders =
        std::make_unique<testsupport::TempFolders>();
    std::unique_ptr<testsupport::ScriptedPrompt> prompt =
        std::make_unique<testsupport::ScriptedPrompt>();
    TestHost host;

    // The index, the Backup, Export and Import folders and the account files are made once per
    // test program and copied for every case that makes the same ones (see FolderSteps).
    std::unique_ptr<testsupport::FolderSteps> steps;

    explicit MaintenanceFixture(const QString& password = QStringLiteral("pw1"))
    {
        datastore::reset();
        shell::resetState();
        texts::resetTextTable();
        loadEnglishTexts();
        auto& s = datastore::current();
        s.ProgramDir = folders->programDir();
        s.DataDir = folders->dataDir();
        steps = std::make_unique<testsupport::FolderSteps>(QStringList{s.ProgramDir, s.DataDir});
        steps->take(QStringLiteral("index, program password ") + password, [&] {
            datastore::CreateIndexDb(s.DataDir);
            for (const char* sub : {"Backup", "Export", "Import"})
                QDir(s.ProgramDir).mkdir(QString::fromLatin1(sub));
            setPassword(password);
            return password;
        });
        if (steps->copied()) {
            s.CurPassword = password;
            shell::state().StoredPassword = platform::Database::open(datastore::indexDbPath())
                                                .scalar("SELECT Password FROM [Password]")
                                                .toString();
            shell::state().PassSecureFlag = true;
        }
    }

    // Makes password the program password in force, stored as its digest in the Password row.
    void setPassword(const QString& password)
    {
        datastore::current().CurPassword = password;
        const QString digest = shell::HashPassword(password, 1000);
        platform::Database index = platform::Database::open(datastore::indexDbPath());
        index.execute("UPDATE [Password] SET Password = ?, PassSecure = ?", {digest, true});
        shell::state().StoredPassword = digest;
        shell::state().PassSecureFlag = true;
    }

    QString dataDir() const { return datastore::current().DataDir; }
    QString programDir() const { return datastore::current().ProgramDir; }

    // A new account with one lock ("Door") of slotCount user slots; returns its file name.
    QString addAccount(const QString& description, int slotCount = 5)
    {
        auto& s = datastore::current();
        const QString file =
            steps->take(QStringLiteral("account %1, %2 slots, password %3")
                            .arg(description, QString::number(slotCount), s.CurPassword),
                        [&] { return makeAccount(description, slotCount); });
        if (steps->copied()) {
            // What the program's New Account sets.
            s.CurAcctFile = file;
            s.CurAcctDesc = description;
        }
        return file;
    }

    QString makeAccount(const QString& description, int slotCount)
    {
        const QString file = datastore::NewAccountFile(description);
        if (file.isEmpty())
            return {};
        platform::Database db = account(file);
        db.execute("INSERT INTO Accounts (Description, File, Tz, LockID, Model, Version) "
                   "VALUES ('Door', 'User Data 1', 1, 1, 'VR2', ?)",
                   {datastore::ProgramVersion});
        db.execute(
            "CREATE TABLE [User Data 1] ([User Number] INTEGER PRIMARY KEY, Name TEXT, Code TEXT, "
            "RawCardData TEXT, ProxType TEXT, Status1 INTEGER, Group1 INTEGER, Group2 INTEGER, "
            "Group3 INTEGER, Group4 INTEGER, LockID INTEGER)");
        platform::Transaction tx(db);
        for (int slot = 1; slot <= slotCount; ++slot)
            db.execute("INSERT INTO [User Data 1] ([User Number], Name, Code) VALUES (?, ?, ?)",
                       {slot, QString("User %1").arg(slot), QString("%1").arg(1000 + slot)});
        tx.commit();
        return file;
    }

    // An account as addAccount makes it, but made from a copy of the account file like (an account
    // of this fixture keyed with the password in force): it shares that file's salt, so that a
    // process opening both derives their key once. It takes the lowest number that no file and no
    // index row holds, and its row in the index, as the program's New Account would.
    QString copyAccount(const QString& like, const QString& description, int slotCount = 5)
    {
        QString file;
        platform::Database index = platform::Database::open(datastore::indexDbPath());
        for (int n = 1; file.isEmpty() && n <= 100; ++n) {
            const QString candidate = QStringLiteral("Acct%1.mdb").arg(n);
            if (!QFileInfo::exists(dataDir() + candidate) &&
                index.scalar("SELECT count(*) FROM [Index] WHERE File = ?", {candidate}).toInt() ==
                    0)
                file = candidate;
        }
        if (file.isEmpty() || !testsupport::copyFile(dataDir() + like, dataDir() + file))
            return {};
        index.execute("INSERT INTO [Index] (Description, File) VALUES (?, ?)", {description, file});
        platform::Database db = account(file);
        platform::Transaction tx(db);
        db.execute("DELETE FROM [User Data 1] WHERE [User Number] > ?", {slotCount});
        for (int slot = 1; slot <= slotCount; ++slot)
            db.execute("INSERT OR IGNORE INTO [User Data 1] ([User Number], Name, Code) "
                       "VALUES (?, ?, ?)",
                       {slot, QString("User %1").arg(slot), QString("%1").arg(1000 + slot)});
        tx.commit();
        return file;
    }

    // A Full Backup of the site as it stands, answered as a user who goes on would, taken as a
    // step: a case that backs up the same site as an earlier one copies what that backup left.
    bool backUp()
    {
        return !steps
                    ->take(QStringLiteral("full backup"),
                           [&] {
                               prompt->expectMessage({}, platform::MsgAnswer::Yes)
                                   .expectMessage(texts::LangText(1624));
                               return maintenance::FullBackup(host) ? QStringLiteral("backed up")
                                                                    : QString();
                           })
                    .isEmpty();
    }

    platform::Database account(const QString& file, const QString& password = {}) const
    {
        return platform::Database::open(
            dataDir() + file, password.isNull() ? datastore::current().CurPassword : password);
    }

    int users(const QString& path, const QString& password) const
    {
        platform::Database db = platform::Database::open(path, password);
        return db.scalar("SELECT count(*) FROM [User Data 1]").toInt();
    }

    maintenance::Rows liveRows() const { return maintenance::indexRows(datastore::indexDbPath()); }

    // True when the account file opens with the password in force and passes the integrity check.
    bool sound(const QString& path) const
    {
        return platform::integrityProblem(path, datastore::current().CurPassword).isEmpty();
    }

    // The files of folder, but the lock file of a program's claim on it.
    QStringList filesIn(const QString& folder) const
    {
        QStringList files = QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name);
        files.removeAll(platform::siteLockFileName());
        return files;
    }
    QStringList foldersIn(const QString& folder) const
    {
        return QDir(folder).entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name);
    }
};
