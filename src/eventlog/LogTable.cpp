#include "eventlog/LogTable.h"

#include "accounts/LockTables.h"
#include "datastore/AccountDb.h"

#include <QHash>

#include <algorithm>
#include <limits>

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

int logRowCount(platform::Database& db, const QString& logTable)
{
    if (!db.tableExists(logTable))
        throw platform::DbError(
            platform::DbErrorNo::TableNotFound,
            QStringLiteral("The database engine cannot find the input table or query '%1'. "
                           "Make sure it exists and that its name is spelled correctly.")
                .arg(logTable));
    return db
        .scalar(QStringLiteral("SELECT COUNT(*) FROM %1")
                    .arg(platform::Database::quoteIdentifier(logTable)))
        .toInt();
}

namespace {

constexpr int TextColumns = 5;

// A decoded field as the table stores it: Null where the record has no value, else the text
// (an empty one for a null QString).
QVariant storedField(const LogRow& row, int field)
{
    if (row.nullFields & (1u << field))
        return QVariant();
    const QString* texts[TextColumns] = {&row.Date, &row.Time, &row.UserID, &row.User, &row.Event};
    const QString& text = *texts[field];
    return QVariant(text.isNull() ? QStringLiteral("") : text);
}

struct Change {
    qint64 rowId;
    qsizetype record; // -1: empty texts
};

// Notes a change when the current row of read (rowid, LogNo, then the five texts) does not hold
// what record (or, for -1, empty texts) would write.
void checkRow(const platform::PreparedStatement& read, const QVector<LogRow>& rows,
              qsizetype record, QVector<Change>& changes)
{
    const qint64 rowId = read.int64(0);
    if (record < 0) {
        for (int field = 0; field < TextColumns; ++field) {
            const QUtf8StringView stored = read.text(2 + field);
            if (stored.isNull() || !stored.isEmpty()) {
                changes.append({rowId, -1});
                return;
            }
        }
        return;
    }
    const LogRow& row = rows[record];
    const QString* texts[TextColumns] = {&row.Date, &row.Time, &row.UserID, &row.User, &row.Event};
    for (int field = 0; field < TextColumns; ++field) {
        const QUtf8StringView stored = read.text(2 + field);
        const bool same = (row.nullFields & (1u << field))
                              ? stored.isNull()
                              : !stored.isNull() && QAnyStringView::equal(stored, *texts[field]);
        if (!same) {
            changes.append({rowId, record});
            return;
        }
    }
}

// The rows whose texts must change: the k-th row in LogNo order takes record k, every row after
// the last record empty texts.
QVector<Change> changedRows(platform::Database& db, const QString& table,
                            const QVector<LogRow>& rows)
{
    const QString readSql =
        QStringLiteral("SELECT rowid, [LogNo], [Date], [Time], [UserID], [User], [Event] FROM %1")
            .arg(table);
    QVector<Change> changes;
    {
        // The rows in rowid order, which is LogNo order in every table the program makes: the
        // first ones take the records, the rest are only checked for empty texts, in SQL.
        platform::PreparedStatement read =
            db.prepare(readSql + QStringLiteral(" ORDER BY rowid LIMIT ?"));
        read.bind({static_cast<qint64>(rows.size())});
        bool inOrder = true;
        qint64 previous = std::numeric_limits<qint64>::min();
        qint64 lastRowId = std::numeric_limits<qint64>::min();
        for (qsizetype k = 0; inOrder && read.next(); ++k) {
            const qint64 logNo = read.int64(1);
            inOrder = logNo >= previous;
            previous = logNo;
            lastRowId = read.int64(0);
            if (inOrder)
                checkRow(read, rows, k, changes);
        }
        if (inOrder) {
            platform::PreparedStatement tail = db.prepare(
                QStringLiteral("SELECT rowid, [LogNo], ([Date] IS '' AND [Time] IS '' AND "
                               "[UserID] IS '' AND [User] IS '' AND [Event] IS '') FROM %1 "
                               "WHERE rowid > ? ORDER BY rowid")
                    .arg(table));
            tail.bind({lastRowId});
            while (inOrder && tail.next()) {
                const qint64 logNo = tail.int64(1);
                inOrder = logNo >= previous;
                previous = logNo;
                if (inOrder && tail.int64(2) == 0)
                    changes.append({tail.int64(0), -1});
            }
        }
        if (inOrder)
            return changes;
    }
    // Rows out of LogNo order: find each row's record first.
    changes.clear();
    QHash<qint64, qsizetype> recordOfRow;
    recordOfRow.reserve(rows.size());
    if (!rows.isEmpty()) {
        platform::PreparedStatement order = db.prepare(
            QStringLiteral("SELECT rowid FROM %1 ORDER BY [LogNo], rowid LIMIT ?").arg(table));
        order.bind({static_cast<qint64>(rows.size())});
        for (qsizetype k = 0; order.next(); ++k)
            recordOfRow.insert(order.int64(0), k);
    }
    platform::PreparedStatement read = db.prepare(readSql);
    read.bind({});
    while (read.next())
        checkRow(read, rows, recordOfRow.value(read.int64(0), -1), changes);
    return changes;
}

} // namespace

void replaceLogRows(platform::Database& db, const QString& logTable, const QVector<LogRow>& rows)
{
    const QString table = platform::Database::quoteIdentifier(logTable);
    // A receive brings back much of what the table holds already, and a full family-3 log is
    // 40000 rows: the table is read once and only the rows whose texts differ are written, so the
    // cost follows what changed rather than the table's size.
    db.execute(QStringLiteral("PRAGMA cache_size = -32768"));
    platform::Transaction transaction(db);
    const QVector<Change> changes = changedRows(db, table, rows);
    platform::PreparedStatement write =
        db.prepare(QStringLiteral("UPDATE %1 SET [Date] = ?, [Time] = ?, [UserID] = ?, [User] = ?, "
                                  "[Event] = ? WHERE rowid = ?")
                       .arg(table));
    const QString empty = QStringLiteral("");
    for (const Change& change : changes) {
        if (change.record < 0) {
            write.execute({empty, empty, empty, empty, empty, change.rowId});
        } else {
            const LogRow& row = rows[change.record];
            write.execute({storedField(row, 0), storedField(row, 1), storedField(row, 2),
                           storedField(row, 3), storedField(row, 4), change.rowId});
        }
    }
    transaction.commit();
}

} // namespace eventlog
