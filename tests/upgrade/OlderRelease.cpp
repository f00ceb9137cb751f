/*
 * Builds database fixtures laid out as an older release stored them, and reads databases back for
 * comparison. One function writes the index database that lists account files; another writes a
 * single keyed account database, with shared tables first and then a group of tables for each
 * lock, tied to it by a number at the end of their names. The two readers work on any database:
 * one fetches a single row as a map, the other flattens every listed table into text, so two
 * states can be compared as strings.
 */
#include "OlderRelease.h"

#include "support/KeyedCopies.h"

using platform::Database;
using platform::FieldType;
using platform::TableDef;

namespace olderrelease {

// The password goes into its table exactly as passed, so the caller must supply it in the form the
// old release would have stored. Unlike the account databases, this one is created without a key.
void createIndex(const QString& dataDir, const QStringList& accountFiles,
                 const QString& storedPassword)
{
    Database db = Database::create(dataDir + QStringLiteral("Brevik.mdb"));
    TableDef index;
    // INDEX is an SQL keyword, which is why the insert below has to put this table name in double
    // quotes.
    index.name = QStringLiteral("Index");
    index.text(QStringLiteral("File"), 15).text(QStringLiteral("Description"), 30);
    index.index(QStringLiteral("Descript"), {QStringLiteral("Description")}, true);
    db.createTable(index);
    TableDef password;
    password.name = QStringLiteral("Password");
    password.text(QStringLiteral("Password"), 128);
    db.createTable(password);
    // Incremented before use, so descriptions follow list order from 1: two files become "Site 1"
    // and "Site 2".
    int n = 0;
    for (const QString& file : accountFiles)
        db.execute(QStringLiteral("INSERT INTO \"Index\" (File, Description) VALUES (?, ?)"),
                   {file, QStringLiteral("Site %1").arg(++n)});
    db.execute(QStringLiteral("INSERT INTO \"Password\" (\"Password\") VALUES (?)"),
               {storedPassword});
}

// Each lock needs its own lockNo, because the number is part of its table names and a repeat would
// create the same table twice. Everything is written inside one transaction, committed only after
// the last lock.
void createAccount(const QString& path, const QString& password, const QVector<Lock>& locks,
                   int users)
{
    Database db = testsupport::createKeyedDatabase(path, password);
    platform::Transaction trans(db);
    TableDef accounts;
    accounts.name = QStringLiteral("Accounts");
    accounts.text(QStringLiteral("Description"), 30)
        .text(QStringLiteral("File"), 15)
        .add(QStringLiteral("Tz"), FieldType::Integer)
        .add(QStringLiteral("LockID"), FieldType::Integer)
        .text(QStringLiteral("Model"), 20);
    db.createTable(accounts);
    TableDef usersDef;
    usersDef.name = QStringLiteral("Users");
    usersDef.add(QStringLiteral("UserID"), FieldType::Integer)
        .add(QStringLiteral("LockID"), FieldType::Integer);
    db.createTable(usersDef);
    // IDs run from 1 to users, and LockID is left unset. A count of zero leaves the table empty.
    for (int i = 1; i <= users; ++i)
        db.execute(QStringLiteral("INSERT INTO Users (UserID) VALUES (?)"), {i});
    TableDef vorm;
    vorm.name = QStringLiteral("Vorm");
    vorm.add(QStringLiteral("VormID"), FieldType::Integer).text(QStringLiteral("Description"), 30);
    db.createTable(vorm);

    for (const Lock& lock : locks) {
        // Suffix shared by this lock's tables: lockNo 3 gives "User Data 3", "TimeZone3",
        // "Schedule3", "Scheduleb3", "Feature3" and "Log3". Only the first has a space before the
        // number.
        const QString n = QString::number(lock.lockNo);
        // LockID takes lockId here, while the LockID column of the slot and feature tables below
        // takes lockNo. Keep the two apart when lockNo and lockId differ.
        db.execute(QStringLiteral("INSERT INTO Accounts (Description, File, Tz, LockID, Model) "
                                  "VALUES (?, ?, ?, ?, ?)"),
                   {lock.description, QStringLiteral("User Data ") + n, lock.lockNo, lock.lockId,
                    QStringLiteral("VK Series")});
        TableDef slotTable;
        slotTable.name = QStringLiteral("User Data ") + n;
        slotTable.add(QStringLiteral("LockID"), FieldType::Integer)
            .text(QStringLiteral("Name"), 35)
            .add(QStringLiteral("User Number"), FieldType::Integer)
            .text(QStringLiteral("Code"), 6);
        for (int i = 1; i <= 4; ++i)
            slotTable.add(QStringLiteral("Level%1").arg(i), FieldType::Boolean);
        for (int i = 1; i <= 4; ++i)
            slotTable.add(QStringLiteral("Group%1").arg(i), FieldType::Boolean);
        slotTable.add(QStringLiteral("Status1"), FieldType::Boolean)
            .add(QStringLiteral("Tz1"), FieldType::Integer)
            .text(QStringLiteral("TzT"), 2)
            .add(QStringLiteral("ProxFormat"), FieldType::Integer)
            .text(QStringLiteral("ProxCode"), 20)
            .text(QStringLiteral("Facility"), 10);
        db.createTable(slotTable);
        // A table name cannot be a bound parameter, so it is spliced in, quoted because it
        // contains a space. The statement is prepared once per lock and reused for its slots.
        platform::PreparedStatement insert = db.prepare(
            QStringLiteral(
                "INSERT INTO %1 (LockID, Name, \"User Number\", Code, Level1, Group1, Status1, "
                "ProxFormat, ProxCode, Facility) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)")
                .arg(Database::quoteIdentifier(slotTable.name)));
        // A null name is stored as SQL NULL, while an empty one stays an empty string. True is
        // written as -1, and columns missing from the insert, such as Level2 or Tz1, are not set.
        for (const Slot& s : lock.slots_)
            insert.execute({lock.lockNo, s.name.isNull() ? QVariant() : QVariant(s.name), s.number,
                            s.code, -1, 0, s.status ? -1 : 0, s.proxFormat, s.proxCode,
                            s.facility});

        TableDef tz;
        tz.name = QStringLiteral("TimeZone") + n;
        tz.add(QStringLiteral("ZoneID"), FieldType::Byte).text(QStringLiteral("Day"), 12);
        db.createTable(tz);
        db.execute(QStringLiteral("INSERT INTO %1 (ZoneID, Day) VALUES (1, 'Mon')")
                       .arg(Database::quoteIdentifier(tz.name)));

        // Both schedule tables receive the same events, each numbered afresh from 1.
        for (const QString& name :
             {QStringLiteral("Schedule") + n, QStringLiteral("Scheduleb") + n}) {
            TableDef sched;
            sched.name = name;
            sched.add(QStringLiteral("EventNo"), FieldType::Integer)
                .text(QStringLiteral("Event"), 40);
            db.createTable(sched);
            int e = 0;
            // A null event still uses up a number: "A", null, "B" gives rows 1, 2 and 3, with NULL
            // in row 2.
            for (const QString& event : lock.events)
                db.execute(QStringLiteral("INSERT INTO %1 (EventNo, Event) VALUES (?, ?)")
                               .arg(Database::quoteIdentifier(name)),
                           {++e, event.isNull() ? QVariant() : QVariant(event)});
        }

        TableDef feature;
        feature.name = QStringLiteral("Feature") + n;
        feature.add(QStringLiteral("LockID"), FieldType::Integer)
            .add(QStringLiteral("Feature1"), FieldType::Boolean);
        // An invalid featureDoor produces a table with no DoorNo column at all, not one holding
        // NULL. The insert below repeats this test because it may name DoorNo only when the column
        // exists.
        if (lock.featureDoor.isValid())
            feature.add(QStringLiteral("DoorNo"), FieldType::Byte);
        db.createTable(feature);
        if (lock.featureDoor.isValid())
            db.execute(QStringLiteral("INSERT INTO %1 (LockID, Feature1, DoorNo) VALUES (?, 0, ?)")
                           .arg(Database::quoteIdentifier(feature.name)),
                       {lock.lockNo, lock.featureDoor});
        else
            db.execute(QStringLiteral("INSERT INTO %1 (LockID, Feature1) VALUES (?, 0)")
                           .arg(Database::quoteIdentifier(feature.name)),
                       {lock.lockNo});

        TableDef log;
        log.name = QStringLiteral("Log") + n;
        log.add(QStringLiteral("LogNo"), FieldType::Integer).text(QStringLiteral("Event"), 40);
        db.createTable(log);
    }
    trans.commit();
}

// Returns the matching row with the lowest rowid, or an empty map if none matches. The where text
// is a bare condition without the keyword, and params fill its placeholders: "LockID = ?" with
// {3}. An empty where selects from the whole table.
QVariantMap row(Database& db, const QString& table, const QString& where,
                const QVariantList& params)
{
    // Both strings go through one arg() call, so a %1 or %2 inside the table name or condition is
    // not substituted again.
    platform::Recordset rs =
        db.query(QStringLiteral("SELECT * FROM %1 %2 ORDER BY rowid LIMIT 1")
                     .arg(Database::quoteIdentifier(table),
                          where.isEmpty() ? QString() : QStringLiteral("WHERE ") + where),
                 params);
    QVariantMap m;
    if (rs.isEOF())
        return m;
    for (const QString& f : rs.fieldNames())
        m.insert(f, rs.value(f));
    return m;
}

// Writes a "table:col,col" line for each table, even an empty one, then a line per row with "|"
// after every value. Rowid order keeps rows in a stable sequence. NULL and an empty string look
// the same here: a row of 1 and NULL prints as "1||".
QString dump(const QString& path, const QString& key)
{
    platform::Database db = platform::Database::open(path, key);
    QString out;
    for (const QString& t : db.tableNames()) {
        platform::Recordset rs = db.query(QStringLiteral("SELECT * FROM %1 ORDER BY rowid")
                                              .arg(platform::Database::quoteIdentifier(t)));
        out += t + QLatin1Char(':') + rs.fieldNames().join(QLatin1Char(',')) + QLatin1Char('\n');
        for (; !rs.isEOF(); rs.moveNext()) {
            for (const QString& f : rs.fieldNames())
                out += rs.value(f).toString() + QLatin1Char('|');
            out += QLatin1Char('\n');
        }
    }
    return out;
}

} // namespace olderrelease
