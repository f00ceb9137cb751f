#include "eventlog/LogTable.h"

#include "accounts/LockTables.h"
#include "datastore/AccountDb.h"

#include <algorithm>

namespace eventlog {

QString checkedUserTableName(const QString& userTable)
{
    const int lockNo = datastore::lockNumberOfUserTable(userTable);
    if (lockNo == 0)
        throw platform::DbError(platform::DbErrorNo::TableNotFound,
                                QStringLiteral("The database engine cannot find the input table or query '%1'. "
                                               "Make sure it exists and that its name is spelled correctly.")
                                    .arg(userTable));
    return accounts::userTableName(lockNo);
}

UserNames readUserNames(platform::Database& db, const QString& userTable)
{
    const QString table = platform::Database::quoteIdentifier(checkedUserTableName(userTable));
    platform::Recordset rs = db.query(QStringLiteral("SELECT [User Number], [Name] FROM %1").arg(table));
    UserNames names;
    names.reserve(rs.recordCount());
    for (; !rs.isEOF(); rs.moveNext()) {
        const QVariant number = rs.value(0);
        if (number.isNull())
            continue;
        const QVariant name = rs.value(1);
        names.insert(number.toInt(), name.isNull() ? std::nullopt : std::optional<QString>(name.toString()));
    }
    return names;
}

QVector<qint64> logRowNumbers(platform::Database& db, const QString& logTable)
{
    const QString table = platform::Database::quoteIdentifier(logTable);
    platform::Recordset rs = db.query(QStringLiteral("SELECT [LogNo] FROM %1 ORDER BY [LogNo]").arg(table));
    QVector<qint64> numbers;
    numbers.reserve(rs.recordCount());
    for (; !rs.isEOF(); rs.moveNext())
        numbers.append(rs.value(0).toLongLong());
    return numbers;
}

void replaceLogRows(platform::Database& db, const QString& logTable, const QVector<qint64>& rowNumbers,
                    const QVector<LogRow>& rows)
{
    const QString table = platform::Database::quoteIdentifier(logTable);
    platform::Transaction transaction(db);
    const QString empty = QStringLiteral("");
    db.execute(QStringLiteral("UPDATE %1 SET [Date] = ?, [Time] = ?, [UserID] = ?, [User] = ?, [Event] = ?")
                   .arg(table),
               {empty, empty, empty, empty, empty});
    const QString fill = QStringLiteral("UPDATE %1 SET [Date] = ?, [Time] = ?, [UserID] = ?, [User] = ?, "
                                        "[Event] = ? WHERE [LogNo] = ?")
                             .arg(table);
    const qsizetype count = std::min(rows.size(), rowNumbers.size());
    for (qsizetype k = 0; k < count; ++k) {
        const LogRow& row = rows[k];
        db.execute(fill, {row.Date, row.Time, row.UserID, row.User, row.Event, rowNumbers[k]});
    }
    transaction.commit();
}

} // namespace eventlog
