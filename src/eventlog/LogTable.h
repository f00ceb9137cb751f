#pragma once

#include "eventlog/EventLogRecord.h"
#include "platform/Database.h"

#include <QString>
#include <QVector>

// The database side of the log decoders: the lock's user names and the replacement of its Log
// table's texts. Table names come only from validated lock numbers.
namespace eventlog {

// The user table's name rebuilt from its lock number when it is "User Data " followed by a valid
// lock number; throws DbError TableNotFound otherwise.
QString checkedUserTableName(const QString& userTable);

// Every user's name by user number (a Null Name has no value). userTable is checked as above.
UserNames readUserNames(platform::Database& db, const QString& userTable);

// The number of rows of the Log table: a decoded log fills at most that many.
int logRowCount(platform::Database& db, const QString& logTable);

// In one transaction: the k-th row of the table in LogNo order receives decoded row k, and every
// later row empty texts. Rows are never added or deleted; decoded rows beyond the table are
// dropped. A failure rolls everything back and leaves the previous log as it was.
void replaceLogRows(platform::Database& db, const QString& logTable, const QVector<LogRow>& rows);

} // namespace eventlog
