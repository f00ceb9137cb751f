/*
 * Sorts user rows into the slots of a number range by user number and refuses the range when a
 * slot stays unfilled.
 */
#include "users/UserRow.h"

#include "platform/DbError.h"

#include <QHash>

namespace users {

QVector<UserRow> rowsOfRange(const QVector<UserRow>& rows, int first, int last)
{
    QVector<UserRow> out(last - first + 1);
    QVector<bool> seen(out.size(), false);
    for (const UserRow& row : rows) {
        if (row.userNumber < first || row.userNumber > last)
            continue;
        // With first 51, user 53 goes to slot 2; of two rows for one user the later wins.
        const int k = row.userNumber - first;
        out[k] = row;
        seen[k] = true;
    }
    if (seen.contains(false))
        throw platform::DbError(platform::DbErrorNo::NoCurrentRecord,
                                QStringLiteral("No current record."));
    return out;
}

} // namespace users
