#pragma once

#include "accounts/LockTables.h"
#include "datastore/AccountDb.h"
#include "datastore/IndexDb.h"
#include "datastore/Models.h"
#include "datastore/State.h"
#include "device/DeviceState.h"
#include "link/LinkState.h"
#include "platform/Database.h"
#include "support/FolderSteps.h"
#include "support/QuickPauses.h"
#include "support/ScriptedPrompt.h"
#include "support/TempFolders.h"
#include "texts/TextTable.h"
#include "users/LockChanges.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QStringList>
#include <QTest>

#include <algorithm>
#include <memory>

// An account ("Site  ") whose locks have a user table and a feature row, the device texts, and a
// scripted prompt. Locks are added with the door number in both their Accounts and Feature rows
// unless a test says otherwise.
struct DeviceFixture {
    std::unique_ptr<testsupport::TempFolders> folders =
        std::make_unique<testsupport::TempFolders>();
    std::unique_ptr<testsupport::ScriptedPrompt> prompt =
        std::make_unique<testsupport::ScriptedPrompt>();
    platform::Database m_conn;
    std::unique_ptr<testsupport::FolderSteps> steps;

    DeviceFixture()
    {
        platform::setPrompt(prompt.get());
        datastore::reset();
        device::reset();
        device::current().carrelTimings.startNoticeMs = 0; // the notice's pause, not waited here
        locklink::reset();
        testsupport::shortenDesignedPauses();
        users::reset();
        texts::resetTextTable();
        const QVector<QPair<int, const char*>> texts = {
            {1011, "&Print"},
            {1012, "Clo&se"},
            {1151, "Door Number"},
            {1215, "Carrel Support"},
            {1218, "Configuration"},
            {1219, "None"},
            {1220, "1 Day"},
            {1221, "7 Days"},
            {1222, "40 Days"},
            {1223, "Configuration"},
            {1248, "Cancel"},
            {1249, "Configuration"},
            {1303, "Error"},
            {1372, "Transfer Device"},
            {1373, "Transfer Device 2"},
            {1374, "Configuration"},
            {1387, "Printed configuration"},
            {1428, "Device refused"},
            {1429, "Transfer failed"},
            {1437, "Send Program to Lock"},
            {1440, "Receive Program from Lock"},
            {1441, "Receive Log"},
            {1461, "Transfer completed."},
            {1462, "Transfer failed."},
            {1550, "Printing was cancelled."},
            {1552, "User 299 has no code."},
            {1553, "Sending needs user 299"},
            {1554, "to have a code."},
            {1555, "Please set user 299."},
            {1556, "to be active."},
            {1557, "Configuration 1 cannot be deleted."},
            {1558, "The configuration will be deleted."},
            {1559, "Continue?"},
            {1560, "Doors above the device's slots:"},
            {1561, "Change their door numbers."},
            {1592, "Put the device into PC mode."},
            {1593, "Please wait..."},
            {1594, "There is nothing to print."},
            {1595, "Warning: user 299 is not ready at these doors:"},
            {1596, "Sending needs user 299 in each lock."},
            {3479, "Door %1: %2"},
            {3813, "These doors were not sent:"},
            {3814, "Its program could not be built."},
            {3815, "The send stopped at door %1. Not tried:"},
            {3816, "Door %1 (%2)"},
            {1598, "Please choose a function first."},
            {1599, "Nothing to delete."},
            {1600, "Delete"},
            {1601, "The only configuration cannot be removed."},
            {1604, "Selected: put the device into PC mode."},
            {1681, "No file name was chosen."},
            {1685, "All 40 configurations are in use."},
            {2211, "Lock Name"},
            {2212, "Master Code"},
            {2213, "Function"},
            {2214, "Status"},
            {2297, "Some users were changed."},
            {2298, "Open each lock to see the changes."}};
        for (const auto& [n, t] : texts)
            texts::setLangText(n, QString::fromUtf8(t));
        auto& s = datastore::current();
        s.ProgramDir = folders->programDir();
        s.DataDir = folders->dataDir();
        steps = std::make_unique<testsupport::FolderSteps>(QStringList{s.ProgramDir, s.DataDir});
        const QString file =
            steps->take(QStringLiteral("index, account \"Site  \", password pw"), [&] {
                datastore::CreateIndexDb(s.DataDir);
                s.CurPassword = QStringLiteral("pw");
                return datastore::NewAccountFile(QStringLiteral("Site  "));
            });
        s.CurPassword = QStringLiteral("pw");
        if (steps->copied()) {
            // What the program's New Account sets.
            s.CurAcctFile = file;
            s.CurAcctDesc = QStringLiteral("Site  ");
        }
    }

    ~DeviceFixture() { platform::setPrompt(nullptr); }

    // Every expected prompt came and nothing else did.
    bool promptsAnswered(QByteArray& why) const
    {
        why = prompt->unexpected().join(QLatin1Char('\n')).toUtf8();
        return prompt->allAnswered();
    }

    platform::Database& db()
    {
        if (!m_conn.isOpen())
            m_conn = platform::Database::open(datastore::accountDbPath(),
                                              datastore::current().CurPassword);
        return m_conn;
    }

    // Takes one step of the site (made by the first case that takes it, copied for the others;
    // see FolderSteps). The connection is closed first: a copy replaces the file under it.
    void step(const QString& what, const std::function<void()>& make)
    {
        m_conn.close();
        steps->take(what, [&] {
            make();
            m_conn.close();
            return QTest::currentTestFailed() ? QString() : QStringLiteral("made");
        });
    }

    // How a step names a value: an unset value, a Null and a value apart.
    static QString named(const QVariant& v)
    {
        if (!v.isValid())
            return QStringLiteral("unset");
        return QString::fromLatin1(v.typeName()) +
               (v.isNull() ? QStringLiteral(" null") : QLatin1Char(' ') + v.toString());
    }

    // Lock n (family 1 tables: users and feature row only) named name at door (Null when door is
    // invalid), its master code masterCode, user 299 with code299 (Null when empty) and enabled.
    void addLock(int n, const QString& name, const QVariant& door,
                 const QString& masterCode = QStringLiteral("123456"),
                 const QVariant& code299 = QStringLiteral("638"), bool enabled299 = true,
                 const QVariant& featureDoor = QVariant(QMetaType(QMetaType::UnknownType)),
                 const QString& model = QStringLiteral("VR2"))
    {
        step(QStringList{QStringLiteral("lock"), QString::number(n), name, named(door), masterCode,
                         named(code299), QString::number(enabled299), named(featureDoor), model}
                 .join(QLatin1Char('|')),
             [&] { makeLock(n, name, door, masterCode, code299, enabled299, featureDoor, model); });
    }
    void makeLock(int n, const QString& name, const QVariant& door, const QString& masterCode,
                  const QVariant& code299, bool enabled299, const QVariant& featureDoor,
                  const QString& model)
    {
        platform::Database& d = db();
        accounts::LockTablesOptions options;
        options.tableMask = accounts::UserTableBit | accounts::FeatureTableBit;
        accounts::CreateLockTables(d, n, datastore::LockFamily::One, options);
        d.execute(QStringLiteral("INSERT INTO Accounts (Description, File, Tz, LockID, Version, "
                                 "Model, DoorNo) VALUES (?, ?, ?, ?, ?, ?, ?)"),
                  {name, accounts::userTableName(n), n, n, datastore::ProgramVersion, model, door});
        d.execute(QStringLiteral("UPDATE %1 SET DoorNo = ?")
                      .arg(platform::Database::quoteIdentifier(accounts::featureTableName(n))),
                  {featureDoor.isValid() ? featureDoor : door});
        setUser(n, 1, QStringLiteral("Code"), masterCode);
        setUser(n, 299, QStringLiteral("Code"), code299);
        setUser(n, 299, QStringLiteral("Status1"), enabled299);
    }

    // Lock n of model at door with all its tables (users, features, time zones, schedules, log),
    // user 1 coded 4711, user 2 a keypad user coded 2468, and user 299 ready for a send.
    void addFullLock(int n, const QString& name, const QString& model, int door)
    {
        step(QStringList{QStringLiteral("full lock"), QString::number(n), name, model,
                         QString::number(door)}
                 .join(QLatin1Char('|')),
             [&] { makeFullLock(n, name, model, door); });
    }
    void makeFullLock(int n, const QString& name, const QString& model, int door)
    {
        platform::Database& d = db();
        accounts::CreateLockTables(d, n, datastore::familyOfModel(model), {});
        d.execute(QStringLiteral("INSERT INTO Accounts (Description, File, Tz, LockID, Version, "
                                 "Model, DoorNo) VALUES (?, ?, ?, ?, ?, ?, ?)"),
                  {name, accounts::userTableName(n), n, n, datastore::ProgramVersion, model, door});
        d.execute(QStringLiteral("UPDATE %1 SET DoorNo = ?")
                      .arg(platform::Database::quoteIdentifier(accounts::featureTableName(n))),
                  {door});
        setUser(n, 1, QStringLiteral("Code"), QStringLiteral("4711"));
        setUser(n, 2, QStringLiteral("Code"), QStringLiteral("2468"));
        setUser(n, 2, QStringLiteral("ProxType"), QStringLiteral("1"));
        setUser(n, 299, QStringLiteral("Code"), QStringLiteral("638"));
        setUser(n, 299, QStringLiteral("Status1"), true);
    }

    void setUser(int lock, int user, const QString& column, const QVariant& value)
    {
        db().execute(QStringLiteral("UPDATE %1 SET %2 = ? WHERE [User Number] = ?")
                         .arg(platform::Database::quoteIdentifier(accounts::userTableName(lock)),
                              platform::Database::quoteIdentifier(column)),
                     {value, user});
    }

    void setSlot(int vormId, int door, const QString& column, const QVariant& value)
    {
        db().execute(QStringLiteral("UPDATE Vorm SET %1 = ? WHERE VormID = ? AND DoorNo = ?")
                         .arg(platform::Database::quoteIdentifier(column)),
                     {value, vormId, door});
    }

    QVariant slot(int vormId, int door, const QString& column)
    {
        return db().scalar(QStringLiteral("SELECT %1 FROM Vorm WHERE VormID = ? AND DoorNo = ?")
                               .arg(platform::Database::quoteIdentifier(column)),
                           {vormId, door});
    }

    // Every row of every table of the account database, by table: compared before and after a
    // failed filing, the whole database.
    QMap<QString, QStringList> tableRows()
    {
        QMap<QString, QStringList> tables;
        for (const QString& table : db().tableNames()) {
            // Read through a prepared statement: a log table holds 40000 rows.
            platform::PreparedStatement st =
                db().prepare(QStringLiteral("SELECT * FROM %1 ORDER BY rowid")
                                 .arg(platform::Database::quoteIdentifier(table)));
            QStringList rows;
            QStringList cells;
            while (st.next()) {
                cells.clear();
                for (int c = 0; c < st.columnCount(); ++c)
                    cells << st.value(c).toString();
                rows << cells.join(QLatin1Char('|'));
            }
            tables.insert(table, rows);
        }
        return tables;
    }

    // Appends the 96 rows of configuration id (as AddCarrelConfig does).
    void addConfiguration(int id)
    {
        db().execute(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM "
                                    "n WHERE i < 96) INSERT INTO Vorm (VormID, DoorNo) SELECT ?, "
                                    "i FROM n"),
                     {id});
    }
};

// The rows that differ between two looks at the whole database, "table: before -> after".
inline QStringList changedRows(const QMap<QString, QStringList>& before,
                               const QMap<QString, QStringList>& after)
{
    QStringList out;
    for (auto it = after.cbegin(); it != after.cend(); ++it) {
        const QStringList old = before.value(it.key());
        for (qsizetype r = 0; r < std::max(old.size(), it.value().size()); ++r) {
            if (old.value(r) != it.value().value(r))
                out << it.key() + QStringLiteral(": ") + old.value(r) + QStringLiteral(" -> ") +
                           it.value().value(r);
        }
    }
    return out;
}

// A lock's log as the device collects it: family 1 a date record and openings at 08:10 by users 1
// to n; families 2 and 3 openings by users 1 to n, one a second from 00:00:01.
inline QList<QByteArray> logRecords(int family, int n)
{
    QList<QByteArray> log;
    if (family == 1) {
        log << QByteArray::fromHex("061524460000");
        for (int k = 1; k <= n; ++k)
            log << QByteArray::fromHex("0810000100") + char(k);
        return log;
    }
    const auto bcd = [](int v) { return static_cast<char>(((v / 10) << 4) | (v % 10)); };
    for (int k = 1; k <= n; ++k)
        log << (QByteArray(1, bcd(k / 3600)) + bcd(k / 60 % 60) + bcd(k % 60) + char(1) +
                char(k >> 8) + char(k & 0xFF));
    return log;
}
