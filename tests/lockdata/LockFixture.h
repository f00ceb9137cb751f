/*
 * Prepares the databases and the global state that lock data tests run on. The constructor resets
 * the state, loads the texts, points datastore at temporary folders and makes an account; addLock
 * then creates the tables of a lock, and useLock makes a lock the current one. The slot helpers
 * act on whichever lock datastore::current() names at the time of the call. Since a folder step
 * may be satisfied by a copy instead of running its lambda, any state a case relies on is set
 * outside the lambdas too.
 */
#pragma once

#include "accounts/LockCommands.h"
#include "accounts/LockTables.h"
#include "datastore/AccountDb.h"
#include "datastore/IndexDb.h"
#include "datastore/Models.h"
#include "datastore/State.h"
#include "platform/Database.h"
#include "shell/ShellState.h"
#include "support/FolderSteps.h"
#include "support/ScriptedPrompt.h"
#include "support/TempFolders.h"
#include "texts/TextTable.h"
#include "users/LockChanges.h"
#include "users/LockDataState.h"

#include <QTest>

#include <memory>

// An account ("Site  ", with trailing blanks as the tree stores some) with real lock tables made
// by CreateLockTables, and the current-lock state pointing at one of its locks.
struct LockFixture {
    // Members are destroyed in reverse order of declaration, so the folders, declared first, go
    // last. The connection in m_conn is gone before the folder that holds its file.
    std::unique_ptr<testsupport::TempFolders> folders =
        std::make_unique<testsupport::TempFolders>();
    std::unique_ptr<testsupport::ScriptedPrompt> prompt =
        std::make_unique<testsupport::ScriptedPrompt>();

    LockFixture()
    {
        // The state modules are global to the process, so whatever an earlier case left must go
        // first. The resets have to stay ahead of the texts and folder paths set below, or they
        // would wipe them.
        datastore::reset();
        users::resetLockData();
        users::reset();
        shell::resetState();
        accounts::resetState();
        texts::resetTextTable();
        const QVector<QPair<int, QString>> texts = {{1382, "Lock Data"},
                                                    {1383, "Version"},
                                                    {1384, "Door Number :"},
                                                    {1389, "Users Data"},
                                                    {1550, "Printing cancelled"},
                                                    {1578, "No users in this lock"},
                                                    {1594, "Nothing to print"},
                                                    {1681, "No file chosen"},
                                                    {2160, "Type part of a name"},
                                                    {1379, "Search by name"},
                                                    {2169, "Name"},
                                                    {2170, "User"},
                                                    {2171, "Code"},
                                                    {2172, "L1"},
                                                    {2173, "L2"},
                                                    {2174, "L3"},
                                                    {2175, "L4"},
                                                    {2176, "G1"},
                                                    {2177, "G2"},
                                                    {2178, "G3"},
                                                    {2179, "G4"},
                                                    {2180, "Enabled"},
                                                    {2274, "Grp"},
                                                    {2276, "Users"},
                                                    {2277, "Slots of the open lock"},
                                                    {2278, "Duplicate codes:"},
                                                    {2413, "This slot belongs to global user"},
                                                    {2414, "and cannot be imported."},
                                                    {1303, "Error"},
                                                    {1488, "Error # "},
                                                    {1489, " in "},
                                                    {2254, "Master"},
                                                    {2502, "Supervisor A"},
                                                    {2343, "Supervisor B"},
                                                    {2256, "Supervisor C"},
                                                    {2501, "Supervisor D"},
                                                    {2503, "Card Master"}};
        for (const auto& [n, t] : texts)
            texts::setLangText(n, t);
        auto& s = datastore::current();
        s.ProgramDir = folders->programDir();
        s.DataDir = folders->dataDir();
        // The site is made by the first case and copied for the others (see FolderSteps).
        steps = std::make_unique<testsupport::FolderSteps>(QStringList{s.ProgramDir, s.DataDir});
        const QString file =
            steps->take(QStringLiteral("index, account \"Site  \", password pw"), [&] {
                // The index database comes before the account. The password goes into the state
                // first because NewAccountFile takes only the description, while the account
                // database is keyed with the password.
                datastore::CreateIndexDb(s.DataDir);
                s.CurPassword = QStringLiteral("pw");
                return datastore::NewAccountFile(QStringLiteral("Site  "));
            });
        // Repeated outside the step, because the lambda that sets it does not run when the site is
        // copied.
        s.CurPassword = QStringLiteral("pw"); // the account database is keyed with it
        s.CurAcctFile = file;
        s.CurAcctDesc = QStringLiteral("Site  ");
    }
    std::unique_ptr<testsupport::FolderSteps> steps;

    // Opens a new connection on each call and hands it to the caller. Path and password are taken
    // from the state at that moment, so the account must already be current.
    platform::Database db() const
    {
        return platform::Database::open(datastore::accountDbPath(),
                                        datastore::current().CurPassword);
    }

    // Creates lock n of the model with its default rows and makes it the current lock.
    void addLock(int n, const QString& model,
                 const QString& description = QStringLiteral("Front Door"))
    {
        // The model and its flags must be in place before the step, whose lambda reads ModelIsVS2
        // and ModelFamily to decide what tables to create.
        datastore::current().CurModel = model;
        datastore::SetModelFlags();
        m_conn.close(); // a copy replaces the file under it
        // The step name holds the number and the model, the two arguments the tables depend on.
        // The description is left out because it goes only into the state, through useLock.
        steps->take(QStringLiteral("lock %1, %2").arg(QString::number(n), model), [&] {
            platform::Database d = db();
            accounts::LockTablesOptions options;
            options.modelIsVS2 = datastore::current().ModelIsVS2;
            accounts::CreateLockTables(d, n, datastore::current().ModelFamily, options);
            return QStringLiteral("made");
        });
        useLock(n, model, description);
    }

    // Changes the state only and creates no tables. That is enough for a case that needs just the
    // model flags; the slot helpers need a lock made by addLock.
    void useLock(int n, const QString& model,
                 const QString& description = QStringLiteral("Front Door"))
    {
        auto& s = datastore::current();
        s.CurModel = model;
        s.OpenLockModel = model;
        datastore::SetModelFlags();
        s.CurLockNo = n;
        s.CurLockFile = QStringLiteral("User Data %1").arg(n);
        s.CurLockDesc = description;
        // The door number follows the lock number, so lock 2 is door 2. A case that wants them to
        // differ has to say so itself.
        s.CurDoorNo = static_cast<int16_t>(n);
    }

    // One connection kept open for the slot helpers: opening a keyed file costs a key derivation.
    platform::Database& conn()
    {
        // Opens on first use, and again after addLock has closed the connection.
        if (!m_conn.isOpen())
            m_conn = db();
        return m_conn;
    }
    // Use it through conn(), since it is closed before the first slot helper call and after each
    // addLock.
    platform::Database m_conn;

    QString table() const { return accounts::userTableName(datastore::current().CurLockNo); }

    // Names of tables and columns cannot be bound as SQL parameters, so they are quoted into the
    // text, while value and slot are bound. A slot number without a row changes nothing and raises
    // no error, so a mistyped slot shows up only in later checks.
    void setSlot(int slot, const QString& column, const QVariant& value)
    {
        platform::Database& d = conn();
        d.execute(QStringLiteral("UPDATE %1 SET %2 = ? WHERE \"User Number\" = ?")
                      .arg(platform::Database::quoteIdentifier(table()),
                           platform::Database::quoteIdentifier(column)),
                  {value, slot});
    }

    // The numbered places are filled by number and not by position: %1 is the table and %2 the
    // column, though %2 stands first in the text.
    QVariant slotValue(int slot, const QString& column)
    {
        platform::Database& d = conn();
        return d.scalar(QStringLiteral("SELECT %2 FROM %1 WHERE \"User Number\" = ?")
                            .arg(platform::Database::quoteIdentifier(table()),
                                 platform::Database::quoteIdentifier(column)),
                        {slot});
    }

    // Empties every slot's code, so a test starts from a lock without duplicates.
    void clearCodes()
    {
        platform::Database& d = conn();
        // Writes NULL and not an empty text; a case that needs an empty text sets it itself.
        d.execute(QStringLiteral("UPDATE %1 SET Code = NULL")
                      .arg(platform::Database::quoteIdentifier(table())));
    }
};
