#pragma once

#include "datastore/AccountDb.h"
#include "datastore/State.h"
#include "platform/Database.h"
#include "platform/Prompt.h"
#include "texts/ErrorBox.h"
#include "texts/TextTable.h"
#include "users/LockChanges.h"
#include "users/UserRow.h"

#include <QString>
#include <QVector>

#include <optional>

namespace users {

// The database side of the user images: reading the rows of a lock's user table into UserRow values
// and writing the columns a read-back decided back into it. Table names come only from a validated
// lock number; every value travels as a bound parameter.

// "User Data " and the lock number (1 to 96) of curLockFile; throws DbError 3078 for anything else.
QString userTableName(const QString& curLockFile);

// The rows of the table, every row or those of user numbers first to last, in User Number order.
QVector<UserRow> readUserRows(platform::Database& db, const QString& table);
QVector<UserRow> readUserRows(platform::Database& db, const QString& table, int first, int last);

// The builders' common frame: opens the account database, reads the current lock's user rows (those
// of user numbers range->first to range->second, or every row without a range), refuses an empty
// read with text 1572,
// and gives what build makes of the rows. A failure is reported with the standard error box named
// procName and gives an empty result, never a partial image.
template <typename Result, typename Build>
Result buildFromUserTable(const QString& procName, std::optional<std::pair<int, int>> range,
                          Build build)
{
    auto db = datastore::openAccountDbOrShow();
    if (!db)
        return {};
    try {
        const QString table = userTableName(datastore::current().CurLockFile);
        const QVector<UserRow> rows = range ? readUserRows(*db, table, range->first, range->second)
                                            : readUserRows(*db, table);
        if (rows.isEmpty()) {
            platform::tell(texts::LangText(1572), platform::MsgIcon::None, texts::ProgramTitle);
            return {};
        }
        return build(rows);
    } catch (const platform::DbError& e) {
        texts::ShowErrorBox(e, procName);
    } catch (const ImageError& e) {
        texts::ShowErrorBox(e.number(), procName, e.description());
    }
    return {};
}

// Which rows hold which code in the table.
CodeIndex readCodeIndex(platform::Database& db, const QString& table);

// The columns a read-back writes.
enum Column : unsigned {
    ColName = 1u << 0,
    ColCode = 1u << 1,
    ColStatus = 1u << 2,
    ColLevels = 1u << 3,
    ColGroups = 1u << 4,
    ColCard = 1u << 5, // ProxType, RawCardData, ProxLength, CardType, CardID
};

// Writes the chosen columns of each row into the row of the same User Number.
void writeUserRows(platform::Database& db, const QString& table, const QVector<UserRow>& rows,
                   unsigned columns);

} // namespace users
