/*
 * Holds the rules for one lock's schedule entry table: which entries are refused, which get
 * cleared and how many there should be. entryEventCode first reduces a stored event to a code;
 * decideEntryCheck judges that code together with the ID and zone without touching the database,
 * and checkScheduleEntry applies the verdict to the row. topUpScheduleEntries and
 * clearAllScheduleEntries work on the table as a whole.
 */
#include "schedules/ScheduleEntryEditing.h"

#include "accounts/LockTables.h"
#include "schedules/ScheduleRecord.h"

namespace schedules {

using datastore::LockFamily;

using platform::Database;

namespace {

QString tableOf(int lockNo)
{
    return Database::quoteIdentifier(accounts::scheduleTableName(lockNo));
}

// Null, text that is no number and zero all count as not filled in, so the NULLs left by
// clearAllScheduleEntries and the zeros left by checkScheduleEntry are treated alike.
bool noNumber(const QVariant& v)
{
    if (!v.isValid() || v.isNull())
        return true;
    bool ok = false;
    const double n = v.toString().trimmed().toDouble(&ok);
    return !ok || n == 0;
}

} // namespace

int entryEventCode(const QVariant& event)
{
    if (!event.isValid() || event.isNull())
        return 0;
    const QString text = event.toString().trimmed();
    if (text.isEmpty())
        return 0;
    bool ok = false;
    const int n = text.toInt(&ok);
    if (ok)
        return n >= 0 && n <= 9 ? n : -1;
    // "Lock" gives 2. eventFromText also knows the texts of codes 10 to 12, but those are no entry
    // events and give -1, as the number "10" does.
    const std::optional<int> code = eventFromText(text);
    return code && *code <= 9 ? *code : -1;
}

int entryRefusal(const QVariant& id, int eventCode)
{
    const QString idText = id.isValid() && !id.isNull() ? id.toString().trimmed() : QString();
    if (idText == QLatin1String("1") && (eventCode == 5 || eventCode == 6))
        return 1696;
    if (eventCode == 3 || eventCode == 4) {
        bool ok = false;
        const double n = idText.toDouble(&ok);
        if (ok && n > 4 && n < 2001)
            return 1697;
    }
    return 0;
}

int scheduleEntryLimit(LockFamily family)
{
    // MaxScheduleRecords would answer 494 for None, so that case is caught here.
    switch (family) {
    case LockFamily::None:
        return 0;
    case LockFamily::One:
    case LockFamily::Two:
    case LockFamily::Three:
        return MaxScheduleRecords(family);
    }
    return 0;
}

int topUpScheduleEntries(Database& db, int lockNo, LockFamily family)
{
    const int limit = scheduleEntryLimit(family);
    // New numbers start at count + 1, which needs the present ones to run from 1 without gaps: 140
    // entries of 144 get 141 to 144, and the result is 4.
    const int count =
        db.scalar(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE EventNo <= ?").arg(tableOf(lockNo)),
                  {limit})
            .toInt();
    if (count >= limit)
        return 0;
    platform::Transaction tx(db);
    platform::PreparedStatement insert = db.prepare(
        QStringLiteral("INSERT INTO %1 (LockID, Priority, EventNo, Event) VALUES (?, ?, ?, '')")
            .arg(tableOf(lockNo)));
    for (int n = count + 1; n <= limit; ++n)
        insert.execute({lockNo, false, n});
    tx.commit();
    return limit - count;
}

EntryCheck decideEntryCheck(const QVariant& event, const QVariant& id, const QVariant& tzone)
{
    const int code = entryEventCode(event);
    if (code < 0)
        return EntryCheck::Unchanged;
    const bool noZone = noNumber(tzone);
    // Codes 3 to 6 name a user or group. Event 5 with ID 12 but no zone is Cleared; event 2 with
    // ID 12 and zone 3 is IdCleared.
    if (code >= 3 && code <= 6)
        return noNumber(id) || noZone ? EntryCheck::Cleared : EntryCheck::Unchanged;
    return code == 0 || noZone ? EntryCheck::Cleared : EntryCheck::IdCleared;
}

EntryCheck checkScheduleEntry(Database& db, int lockNo, int eventNo)
{
    platform::Recordset rs =
        db.select(accounts::scheduleTableName(lockNo), QStringLiteral("EventNo = ?"), {eventNo},
                  QStringLiteral("rowid"));
    if (rs.isEOF())
        return EntryCheck::Missing;
    const EntryCheck check =
        decideEntryCheck(rs.value(QStringLiteral("Event")), rs.value(QStringLiteral("ID")),
                         rs.value(QStringLiteral("Tzone")));
    if (check == EntryCheck::Unchanged)
        return check;
    rs.edit();
    rs.setValue(QStringLiteral("ID"), 0);
    if (check == EntryCheck::Cleared) {
        rs.setValue(QStringLiteral("Event"), QStringLiteral(""));
        rs.setValue(QStringLiteral("Tzone"), 0);
        rs.setValue(QStringLiteral("Description"), QStringLiteral(""));
    }
    rs.update();
    return check;
}

void clearAllScheduleEntries(Database& db, int lockNo)
{
    db.execute(
        QStringLiteral("UPDATE %1 SET Description = '', Event = '', ID = NULL, Tzone = NULL, "
                       "Priority = ?")
            .arg(tableOf(lockNo)),
        {false});
}

} // namespace schedules
