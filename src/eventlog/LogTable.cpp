#include "eventlog/LogTable.h"

#include "accounts/LockTables.h"
#include "datastore/AccountDb.h"

#include <algorithm>

namespace eventlog {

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
    platform::PreparedStatement query =
        db.prepare(QStringLiteral("SELECT rowid, [LogNo] FROM %1 ORDER BY [LogNo], rowid").arg(table));
    query.bind({});
    QVector<LogTableRow> rows;
    while (query.next())
        rows.append({query.value(0).toLongLong(), query.value(1).toLongLong()});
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
        // One statement for all rows: a full family-3 log is 40000 writes.
        platform::PreparedStatement fill =
            db.prepare(QStringLiteral("UPDATE %1 SET [Date] = ?, [Time] = ?, [UserID] = ?, [User] = ?, "
                                      "[Event] = ? WHERE rowid = ?")
                           .arg(table));
        for (qsizetype k = 0; k < count; ++k) {
            const LogRow& row = rows[k];
            const auto text = [&row](const QString& t, int field) {
                if (row.nullFields & (1u << field))
                    return QVariant();
                return QVariant(t.isNull() ? QStringLiteral("") : t);
            };
            fill.execute({text(row.Date, 0), text(row.Time, 1), text(row.UserID, 2),
                          text(row.User, 3), text(row.Event, 4), tableRows[k].rowId});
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
