/*
 * Sets up the global program state and a site on disk for schedule tests, and gives them one
 * connection to its account database. The constructor clears the state, loads the texts, points
 * the state at temporary folders and then has an account and a lock made through FolderSteps. What
 * is current lives in datastore::current(), not in the fixture, so the table names and the
 * connection follow that state, and two fixtures cannot be used side by side. The connection is
 * closed around the lock step, and db() opens it again on the next use.
 */
#pragma once

#include "ScheduleTestSupport.h"

#include "accounts/LockProvisioning.h"
#include "accounts/LockTables.h"
#include "datastore/AccountDb.h"
#include "datastore/IndexDb.h"
#include "datastore/Models.h"
#include "datastore/State.h"
#include "link/LinkState.h"
#include "platform/Database.h"
#include "support/FolderSteps.h"
#include "support/QuickPauses.h"
#include "support/ScriptedPrompt.h"
#include "support/TempFolders.h"

#include <memory>

// An account "Site  " (trailing blanks as the tree stores some) with one lock made by
// CreateLockTables and current, the English texts of the schedule windows and a scripted prompt.
struct ScheduleLockFixture {
    // Members are destroyed in reverse order of declaration, so conn below goes before the folders
    // that hold its file.
    std::unique_ptr<testsupport::TempFolders> folders =
        std::make_unique<testsupport::TempFolders>();
    std::unique_ptr<testsupport::ScriptedPrompt> prompt =
        std::make_unique<testsupport::ScriptedPrompt>();
    platform::Database conn;

    explicit ScheduleLockFixture(const QString& model = QStringLiteral("VK2"), int lockNo = 3)
    {
        // The resets come first because this state is global and may hold what an earlier case
        // left; resetting later would lose the folders and account set below.
        datastore::reset();
        locklink::reset();
        testsupport::shortenDesignedPauses();
        scheduletest::setEnglishTexts();
        // An & marks the next letter as the shortcut key, as Qt menus read it, so a test comparing
        // 1013 must expect "E&xit". Some numbers share a text (1212 and 1392 are both "Schedule
        // View"), so finding a text on screen does not tell which number was used.
        const std::pair<int, const char*> texts[] = {{1011, "Print"},
                                                     {1012, "Close"},
                                                     {1073, "Schedule Entry"},
                                                     {1144, "Start"},
                                                     {1212, "Schedule View"},
                                                     {1225, "Time"},
                                                     {1228, "Event"},
                                                     {1230, "Description"},
                                                     {1250, "TimeZone"},
                                                     {1336, "Schedule Entries"},
                                                     {1343, "(Read Only)"},
                                                     {1344, "(Editable)"},
                                                     {1345, "Compile to Schedule View"},
                                                     {1383, "Version"},
                                                     {1392, "Schedule View"},
                                                     {1513, "Nothing to print"},
                                                     {1515, "Compile the schedule"},
                                                     {1516, "into the view?"},
                                                     {1518, "The view was not changed."},
                                                     {1519, "Delete this time zone?"},
                                                     {1520, "Its eight days go."},
                                                     {1550, "Printing cancelled"},
                                                     {1594, "No records"},
                                                     {1599, "No time zone shown"},
                                                     {1600, "Delete"},
                                                     {1646, "Clear the whole view?"},
                                                     {1647, "Groups are 1 to 4 or 301"},
                                                     {1681, "No file chosen"},
                                                     {1686, "All 99 time zones are used"},
                                                     {1693, "Clear every entry?"},
                                                     {1694, "The schedule could not be decoded"},
                                                     {1695, "The schedule is too short"},
                                                     {1696, "User 1 is the master code"},
                                                     {1697, "Groups are 1 to 4"},
                                                     {1701, "The last time zone stays"},
                                                     {1702, "A schedule entry uses this zone"},
                                                     {1705, "Start and stop are"},
                                                     {1706, "the same time"},
                                                     {1708, "A stop time equals that start"},
                                                     {2185, "No"},
                                                     {2186, "ID"},
                                                     {2187, "Zone"},
                                                     {2192, "Day"},
                                                     {2193, "Stop"},
                                                     {2194, "Month"},
                                                     {2195, "Day of Month"},
                                                     {2196, "Status"},
                                                     {2209, "User or Group"},
                                                     {2210, "Day of Week"},
                                                     {2222, "Select TimeZone"},
                                                     {2371, "TimeZones"},
                                                     {1131, "Clear &Entry"},
                                                     {1134, "Clear &All"},
                                                     {1142, "&Add"},
                                                     {1143, "&Delete"},
                                                     {1211, "TimeZone"},
                                                     {2301, "Print &Schedules"},
                                                     {2302, "&Print TimeZones"},
                                                     {1000, "&File"},
                                                     {1013, "E&xit"},
                                                     {1017, "&Options"},
                                                     {1030, "&Window"},
                                                     {1039, "Help"},
                                                     {1091, "New (Add) &Timezone"},
                                                     {1092, "D&elete Timezone"},
                                                     {1093, "&Print Displayed Timezone"},
                                                     {1094, "Print &All Timezones"},
                                                     {1095, "Enable All Week"},
                                                     {1096, "Enable Sat-Sun"},
                                                     {1097, "Enable M->F"},
                                                     {1098, "Enable M-W-F"},
                                                     {1099, "Enable T-TH"},
                                                     {1100, "Disable All"}};
        for (const auto& [n, t] : texts)
            texts::setLangText(n, QString::fromUtf8(t));
        // A reference to the global state, so the folders set here are in place for the datastore
        // calls in the step below.
        auto& s = datastore::current();
        s.ProgramDir = folders->programDir();
        s.DataDir = folders->dataDir();
        // The site is made by the first case and copied for the others (see FolderSteps).
        steps = std::make_unique<testsupport::FolderSteps>(QStringList{s.ProgramDir, s.DataDir});
        // The step yields what NewAccountFile returned, which becomes the current account file.
        const QString file =
            steps->take(QStringLiteral("index, account \"Site  \", password pw"), [&] {
                datastore::CreateIndexDb(s.DataDir);
                s.CurPassword = QStringLiteral("pw");
                return datastore::NewAccountFile(QStringLiteral("Site  "));
            });
        // Set again outside the step, because the step's own assignment does not run when the site
        // is copied. db() needs this password to open the account database.
        s.CurPassword = QStringLiteral("pw");
        s.CurAcctFile = file;
        s.CurAcctDesc = QStringLiteral("Site  ");
        // Has to come last: addLock uses steps, and its db() call opens the database with the
        // password set above.
        addLock(lockNo, model);
    }
    // Null until the constructor body makes it, since it needs both folder paths.
    std::unique_ptr<testsupport::FolderSteps> steps;

    // Opens on first use and after each close, with the path and password current at that moment.
    // Changing CurPassword or the account while conn is open has no effect until it is closed.
    platform::Database& db()
    {
        if (!conn.isOpen())
            conn = platform::Database::open(datastore::accountDbPath(),
                                            datastore::current().CurPassword);
        return conn;
    }

    // Makes lock n and leaves it current, so after a second call lockNo() and the table names mean
    // the newer lock. It closes conn, so finish any transaction on db() before calling it.
    void addLock(int n, const QString& model)
    {
        auto& s = datastore::current();
        s.CurModel = model;
        s.OpenLockModel = model;
        // Runs after both model fields are set and before the step reads ModelFamily. It stays
        // outside the step so that the flags also match the model when the lock is copied.
        datastore::SetModelFlags();
        conn.close(); // a copy replaces the file under it
        steps->take(QStringLiteral("lock %1, %2").arg(QString::number(n), model), [&] {
            // In one transaction, as New Lock makes them.
            platform::Transaction tx(db());
            accounts::CreateLockTables(db(), n, s.ModelFamily);
            tx.commit();
            // The step ends with the database closed, so no open connection holds the file when
            // FolderSteps goes on with it.
            conn.close();
            return QStringLiteral("made");
        });
        // Set on both paths, made or copied. Lock 3 gives "User Data 3"; the description is "Front
        // Door" whatever the number.
        s.CurLockNo = n;
        s.CurLockFile = QStringLiteral("User Data %1").arg(n);
        s.CurLockDesc = QStringLiteral("Front Door");
    }

    // Read from the global state on each call, so a test that changes CurLockNo moves the three
    // table names below with it.
    int lockNo() const { return datastore::current().CurLockNo; }
    QString zoneTable() const { return accounts::timeZoneTableName(lockNo()); }
    QString entryTable() const { return accounts::scheduleTableName(lockNo()); }
    QString viewTable() const { return accounts::scheduleViewTableName(lockNo()); }

    // Adds zone id with its default rows.
    void addZone(int id) { addZones({id}); }
    // Adds the zones with their default rows, in one transaction as the program adds a zone.
    void addZones(const QList<int>& ids)
    {
        platform::Transaction tx(db());
        for (int id : ids)
            accounts::AddTimeZoneRows(db(), lockNo(), id);
        // Reached only after the last id, so the zones are stored together; an empty list commits
        // nothing new.
        tx.commit();
    }

    // While on, the database refuses every write that empties an Event of table.
    void refuseEmptyingEvents(const QString& table, bool on)
    {
        // The trigger compares old and new values: "A" to "" is refused, while "A" to "B" or "" to
        // "" passes. ABORT undoes the failing statement but leaves earlier changes of the
        // transaction. The trigger is stored in the database and so outlasts a close of conn. Its
        // name is the same for every table, so switch it off before switching it on again, even
        // for another table.
        if (on)
            db().execute(QStringLiteral("CREATE TRIGGER refuseEmptying BEFORE UPDATE ON %1 WHEN "
                                        "OLD.Event <> '' AND NEW.Event = '' BEGIN SELECT "
                                        "RAISE(ABORT, 'refused'); END")
                             .arg(table));
        else
            db().execute(QStringLiteral("DROP TRIGGER refuseEmptying"));
    }

    // Uses the same connection as db(), so it also sees writes of a transaction not yet committed.
    // Values go in params; table names have to be put into the sql text.
    QVariant scalar(const QString& sql, const QVariantList& params = {})
    {
        return db().scalar(sql, params);
    }
};
