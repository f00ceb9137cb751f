/*
 * Adds the columns and indexes a lock's tables lack and hands the stored log length to the shell.
 * UpdateUserDb opens the account database and passes it to its overload, which calls
 * upgradeLockTables; that finds the lock's three tables by name and sends each to its own helper.
 * The helpers look before they add, so a second run adds nothing, though DayNo is worked out anew
 * every time. Default values are written only together with a new column, which leaves later
 * settings alone.
 */
#include "users/LockDataUpgrade.h"

#include "accounts/LockTables.h"
#include "datastore/AccountDb.h"
#include "datastore/State.h"
#include "shell/ShellState.h"
#include "texts/ErrorBox.h"
#include "users/LockDataState.h"

namespace users {

using platform::Database;
using platform::FieldDef;
using platform::FieldType;
using platform::IndexDef;

namespace {

// A name's position plus one is its day number, both in DayNo and in dayNumberOf, so reordering
// this list would change what stored numbers mean. Both loops count to 8 and must follow its
// length.
const char* const kDays[] = {"Sun", "Mon", "Tues", "Wed", "Thurs", "Fri", "Sat", "All"};

FieldDef field(const char* name, FieldType type, int size = 0)
{
    FieldDef f;
    f.name = QString::fromLatin1(name);
    f.type = type;
    f.size = size;
    return f;
}

QString q(const QString& identifier)
{
    return Database::quoteIdentifier(identifier);
}

void upgradeTimeZone(Database& db, const QString& table)
{
    if (!db.columnNames(table).contains(QStringLiteral("DayNo"), Qt::CaseInsensitive))
        db.addColumn(table, field("DayNo", FieldType::Integer));
    // The Day column compares without regard to case; the weekday names must match exactly.
    QString cases;
    QVariantList params;
    for (int i = 0; i < 8; ++i) {
        cases += QStringLiteral(" WHEN ? THEN %1").arg(i + 1);
        params.append(QString::fromLatin1(kDays[i]));
    }
    // The eight names are bound in the order of their WHEN branches, and with no WHERE every row
    // is rewritten: Wed becomes 4, wed becomes Null.
    db.execute(QStringLiteral("UPDATE %1 SET DayNo = CASE Day COLLATE BINARY%2 ELSE NULL END")
                   .arg(q(table), cases),
               params);
}

void upgradeFeature(Database& db, const QString& table)
{
    const QStringList have = db.columnNames(table);
    if (!have.contains(QStringLiteral("LockBit"), Qt::CaseInsensitive))
        db.addColumn(table, field("LockBit", FieldType::Boolean));
    if (!have.contains(QStringLiteral("MaxLogLength"), Qt::CaseInsensitive)) {
        // Existing rows get the text 50 here, once. On later runs the column exists and its values
        // are kept.
        db.addColumn(table, field("MaxLogLength", FieldType::Text, 6));
        db.execute(QStringLiteral("UPDATE %1 SET MaxLogLength = ?").arg(q(table)),
                   {QStringLiteral("50")});
    }
    for (int g = 1; g <= 4; ++g) {
        const QString name = QStringLiteral("GroupMaster%1").arg(g);
        if (!have.contains(name, Qt::CaseInsensitive)) {
            db.addColumn(table, FieldDef{name, FieldType::Boolean, 0, true, false});
            // Rows that predate the column start with the flag on, since -1 is nonzero.
            db.execute(QStringLiteral("UPDATE %1 SET %2 = ?").arg(q(table), q(name)), {-1});
        }
    }
}

void upgradeUserTable(Database& db, const QString& table)
{
    const QStringList have = db.columnNames(table);
    if (!have.contains(QStringLiteral("RecNo"), Qt::CaseInsensitive)) {
        db.addColumn(table, field("RecNo", FieldType::Integer));
        // Unique among the rows that have a number; any number of rows may have none.
        db.createIndex(
            table,
            IndexDef{QStringLiteral("NoIndex"), {QStringLiteral("RecNo")}, false, true, false});
    }
    if (!have.contains(QStringLiteral("ProxType"), Qt::CaseInsensitive))
        db.addColumn(table, field("ProxType", FieldType::Text, 25));
    const QStringList indexes = db.indexNames(table);
    if (!indexes.contains(QStringLiteral("Name"), Qt::CaseInsensitive))
        db.createIndex(
            table, IndexDef{QStringLiteral("Name"), {QStringLiteral("Name")}, false, false, true});
    if (!indexes.contains(QStringLiteral("User"), Qt::CaseInsensitive))
        db.createIndex(
            table,
            IndexDef{QStringLiteral("User"), {QStringLiteral("User Number")}, true, true, false});
    // This upgrade doesn't add GblUsNo, so the index is made only where the table already has the
    // column.
    if (have.contains(QStringLiteral("GblUsNo"), Qt::CaseInsensitive) &&
        !indexes.contains(QStringLiteral("GblUsNo"), Qt::CaseInsensitive))
        db.createIndex(
            table,
            IndexDef{QStringLiteral("GblUsNo"), {QStringLiteral("GblUsNo")}, false, false, false});
}

} // namespace

QVariant dayNumberOf(const QString& day)
{
    for (int i = 0; i < 8; ++i) {
        if (day == QLatin1String(kDays[i]))
            return i + 1;
    }
    return QVariant();
}

QVariant upgradeLockTables(Database& db, int lockNo)
{
    const QString timeZone = accounts::timeZoneTableName(lockNo);
    const QString feature = accounts::featureTableName(lockNo);
    const QString users = accounts::userTableName(lockNo);
    platform::Transaction trans(db);
    // Names compare whole and with their letter case, so lock 1 never touches "TimeZone10".
    for (const QString& name : db.tableNames()) {
        if (name == timeZone)
            upgradeTimeZone(db, name);
        else if (name == feature)
            upgradeFeature(db, name);
        else if (name == users)
            upgradeUserTable(db, name);
    }
    // Read before the commit, so that a failing query leaves by exception and the changes above
    // aren't kept.
    platform::Recordset rs = db.query(
        QStringLiteral("SELECT MaxLogLength FROM %1 ORDER BY rowid LIMIT 1").arg(q(feature)));
    trans.commit();
    if (rs.isEOF())
        return QVariant();
    const QVariant v = rs.value(0);
    // A Null comes back as a number, a stored length as text; UpdateUserDb turns either into an
    // integer through toString.
    return v.isNull() ? QVariant(50) : v;
}

bool UpdateUserDb()
{
    Database db;
    try {
        db = datastore::openAccountDb();
    } catch (const platform::DbError& e) {
        texts::ShowDbFailure(e);
        return false;
    }
    return UpdateUserDb(db);
}

bool UpdateUserDb(Database& db)
{
    try {
        const QVariant maxLog = upgradeLockTables(db, datastore::current().CurLockNo);
        bool number = false;
        const int length = maxLog.toString().trimmed().toInt(&number);
        // An invalid value turns into empty text, which is no number either. A stored 120 with
        // blanks around it passes, while 12a leaves the current length alone.
        if (maxLog.isValid() && number)
            shell::state().CurMaxLogLength = length;
    } catch (const platform::DbError& e) {
        texts::ShowErrorBox(e, QStringLiteral("UpdateUserDb"));
        return false;
    }
    return true;
}

} // namespace users
