#include "eventlog/LogTable.h"

#include "accounts/LockTables.h"
#include "datastore/AccountDb.h"

#include <sqlcipher/sqlite3.h>

#include <algorithm>

namespace eventlog {
namespace {

// One statement prepared once and run for many rows: a full family-3 log is 40000 row writes, and
// preparing each of them again would cost more than the writes themselves.
class RowStatement {
public:
    RowStatement(platform::Database& db, const QString& sql) : m_db(db.handle())
    {
        const QByteArray utf8 = sql.toUtf8();
        if (!m_db)
            throw platform::DbError(platform::DbErrorNo::ObjectClosed,
                                    QStringLiteral("Object invalid or no longer set."));
        check(sqlite3_prepare_v2(m_db, utf8.constData(), static_cast<int>(utf8.size()), &m_stmt,
                                 nullptr));
    }
    ~RowStatement() { sqlite3_finalize(m_stmt); }
    RowStatement(const RowStatement&) = delete;
    RowStatement& operator=(const RowStatement&) = delete;

    // The text must live until run(): it is bound without a copy. A null text binds as empty.
    void bindText(int index, const QString& text)
    {
        static const char16_t none = 0;
        const void* data = text.isNull() ? static_cast<const void*>(&none)
                                         : static_cast<const void*>(text.utf16());
        check(sqlite3_bind_text16(m_stmt, index, data, static_cast<int>(text.size() * 2),
                                  SQLITE_STATIC));
    }
    void bindNumber(int index, qint64 number) { check(sqlite3_bind_int64(m_stmt, index, number)); }
    // Runs a statement that returns no rows, ready to run again.
    void run()
    {
        const int rc = sqlite3_step(m_stmt);
        sqlite3_reset(m_stmt);
        if (rc != SQLITE_DONE && rc != SQLITE_ROW)
            fail(rc);
    }
    // Steps a query: true while a row is there.
    bool next()
    {
        const int rc = sqlite3_step(m_stmt);
        if (rc == SQLITE_ROW)
            return true;
        if (rc != SQLITE_DONE)
            fail(rc);
        return false;
    }
    qint64 number(int column) const { return sqlite3_column_int64(m_stmt, column); }

private:
    void check(int rc)
    {
        if (rc != SQLITE_OK)
            fail(rc);
    }
    [[noreturn]] void fail(int rc)
    {
        const int primary = rc & 0xFF;
        const QString message = QString::fromUtf8(sqlite3_errmsg(m_db));
        if (primary == SQLITE_BUSY || primary == SQLITE_LOCKED)
            throw platform::DbError(platform::DbErrorNo::FileInUse, message);
        if (primary == SQLITE_READONLY)
            throw platform::DbError(
                platform::DbErrorNo::ReadOnly,
                QStringLiteral("Cannot update. Database or object is read-only."));
        throw platform::DbError(platform::DbErrorNo::Generic, message);
    }

    sqlite3* m_db;
    sqlite3_stmt* m_stmt = nullptr;
};

} // namespace

QString checkedUserTableName(const QString& userTable)
{
    const int lockNo = datastore::lockNumberOfUserTable(userTable);
    if (lockNo == 0)
        throw platform::DbError(
            platform::DbErrorNo::TableNotFound,
            QStringLiteral("The database engine cannot find the input table or query '%1'. "
                           "Make sure it exists and that its name is spelled correctly.")
                .arg(userTable));
    return accounts::userTableName(lockNo);
}

UserNames readUserNames(platform::Database& db, const QString& userTable)
{
    const QString table = platform::Database::quoteIdentifier(checkedUserTableName(userTable));
    // Read once: a log of 40000 rows would otherwise seek the user table for nearly every row.
    platform::Recordset rs =
        db.query(QStringLiteral("SELECT [User Number], [Name] FROM %1").arg(table));
    UserNames names;
    names.reserve(rs.recordCount());
    for (; !rs.isEOF(); rs.moveNext()) {
        const QVariant number = rs.value(0);
        if (number.isNull())
            continue;
        const QVariant name = rs.value(1);
        names.insert(number.toInt(),
                     name.isNull() ? std::nullopt : std::optional<QString>(name.toString()));
    }
    return names;
}

QVector<LogTableRow> logTableRows(platform::Database& db, const QString& logTable)
{
    const QString table = platform::Database::quoteIdentifier(logTable);
    if (!db.tableExists(logTable))
        throw platform::DbError(
            platform::DbErrorNo::TableNotFound,
            QStringLiteral("The database engine cannot find the input table or query '%1'. "
                           "Make sure it exists and that its name is spelled correctly.")
                .arg(logTable));
    RowStatement query(
        db, QStringLiteral("SELECT rowid, [LogNo] FROM %1 ORDER BY [LogNo], rowid").arg(table));
    QVector<LogTableRow> rows;
    while (query.next())
        rows.append({query.number(0), query.number(1)});
    return rows;
}

void replaceLogRows(platform::Database& db, const QString& logTable,
                    const QVector<LogTableRow>& tableRows, const QVector<LogRow>& rows)
{
    const QString table = platform::Database::quoteIdentifier(logTable);
    // The whole table is rewritten at once; a larger page cache keeps it from spilling to disk
    // before the commit.
    db.execute(QStringLiteral("PRAGMA cache_size = -32768"));
    platform::Transaction transaction(db);
    const qsizetype count = std::min(rows.size(), tableRows.size());
    {
        RowStatement fill(
            db, QStringLiteral("UPDATE %1 SET [Date] = ?, [Time] = ?, [UserID] = ?, [User] = ?, "
                               "[Event] = ? WHERE rowid = ?")
                    .arg(table));
        for (qsizetype k = 0; k < count; ++k) {
            const LogRow& row = rows[k];
            fill.bindText(1, row.Date);
            fill.bindText(2, row.Time);
            fill.bindText(3, row.UserID);
            fill.bindText(4, row.User);
            fill.bindText(5, row.Event);
            fill.bindNumber(6, tableRows[k].rowId);
            fill.run();
        }
    }
    // Every row after the last decoded one gets empty texts (all rows when nothing was decoded).
    const QString empty = QStringLiteral("");
    const QString blank =
        QStringLiteral(
            "UPDATE %1 SET [Date] = ?, [Time] = ?, [UserID] = ?, [User] = ?, [Event] = ?")
            .arg(table);
    if (count == 0) {
        db.execute(blank, {empty, empty, empty, empty, empty});
    } else {
        const LogTableRow& last = tableRows[count - 1];
        db.execute(blank + QStringLiteral(" WHERE [LogNo] > ? OR ([LogNo] = ? AND rowid > ?)"),
                   {empty, empty, empty, empty, empty, last.logNo, last.logNo, last.rowId});
    }
    transaction.commit();
}

} // namespace eventlog
