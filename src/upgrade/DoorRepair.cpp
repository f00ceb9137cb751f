/*
 * Settles the door numbers of the accounts the index names, one account file after another. For
 * each lock, repairAccount derives the door, writes it to both tables and groups the descriptions
 * by door, from which it then builds the problem lines. A value that is no number, a missing
 * Feature table or an empty one is thrown as DbError to the single catch in FixDoorNum, so one bad
 * lock ends the run, while accounts committed earlier stay repaired.
 */
#include "upgrade/DoorRepair.h"

#include "accounts/LockTables.h"
#include "datastore/AccountDb.h"
#include "platform/Database.h"
#include "platform/Prompt.h"

#include <QFileInfo>
#include <QMap>

namespace upgrade {

using platform::Database;
using platform::DbError;

namespace {

QString q(const QString& identifier)
{
    return Database::quoteIdentifier(identifier);
}

[[noreturn]] void notANumber(const QString& what, const QVariant& value)
{
    throw DbError(
        13, QStringLiteral("Type mismatch: %1 \"%2\" is no number").arg(what, value.toString()));
}

int wholeNumber(const QString& what, const QVariant& value)
{
    bool ok = false;
    const int n = value.toString().trimmed().toInt(&ok);
    if (!ok)
        notANumber(what, value);
    return n;
}

// Empty text counts as no value, just like Null; wholeNumber would throw on either, so optional
// fields are tested here first.
bool hasValue(const QVariant& v)
{
    return !v.isNull() && !v.toString().isEmpty();
}

// One account: the doors worked out and written, the doors that need a look listed.
void repairAccount(Database& db, const QString& account, QStringList* problems)
{
    platform::Recordset locks = db.query(
        QStringLiteral("SELECT rowid, Tz, LockID, Description FROM Accounts ORDER BY rowid"));
    // Keyed by door, so locks that share a number end up in one list and the problems come out in
    // ascending door order.
    QMap<int, QStringList> byDoor;
    for (; !locks.isEOF(); locks.moveNext()) {
        const int lockNo = wholeNumber(QStringLiteral("Tz"), locks.value(1));
        const QString feature = accounts::featureTableName(lockNo);
        if (!db.tableExists(feature))
            throw DbError(platform::DbErrorNo::TableNotFound,
                          QStringLiteral("The table '%1' does not exist.").arg(feature));
        platform::Recordset row = db.query(
            QStringLiteral("SELECT rowid, DoorNo FROM %1 ORDER BY rowid LIMIT 1").arg(q(feature)));
        if (row.isEOF())
            throw DbError(platform::DbErrorNo::NoCurrentRecord,
                          QStringLiteral("The table '%1' has no row.").arg(feature));
        // With Tz 3, an empty DoorNo and LockID 12, the door is 12; the next run finds 12 in the
        // Feature row and keeps it. A stored 0 is a value too and is kept, then listed as out of
        // range.
        int door = lockNo;
        if (hasValue(row.value(1)))
            door = wholeNumber(feature + QStringLiteral(".DoorNo"), row.value(1));
        else if (hasValue(locks.value(2)))
            door = wholeNumber(QStringLiteral("LockID"), locks.value(2));
        db.execute(QStringLiteral("UPDATE Accounts SET DoorNo = ? WHERE rowid = ?"),
                   {door, locks.value(0)});
        db.execute(QStringLiteral("UPDATE %1 SET DoorNo = ? WHERE rowid = ?").arg(q(feature)),
                   {door, row.value(0)});
        byDoor[door].append(locks.text(QStringLiteral("Description")));
        platform::prompt().processEvents();
    }
    // The numbers are already written by now: a door listed below is reported, not changed.
    if (!problems)
        return;
    for (auto it = byDoor.cbegin(); it != byDoor.cend(); ++it) {
        if (it.key() < 1 || it.key() > accounts::kMaxLockNo)
            problems->append(QStringLiteral("%1: door %2 is outside 1 to 96 (%3)")
                                 .arg(account, QString::number(it.key()),
                                      it.value().join(QStringLiteral(", "))));
        // Tested separately from the range, so a door 0 shared by two locks gives two lines.
        if (it.value().size() > 1)
            problems->append(QStringLiteral("%1: door %2 is used by %3")
                                 .arg(account, QString::number(it.key()),
                                      it.value().join(QStringLiteral(", "))));
    }
}

} // namespace

bool FixDoorNum(const UpgradeContext& ctx, QStringList* problems)
{
    // Names the file the error box blames: the index until the loop reaches an account.
    QString source = ctx.indexFileName;
    try {
        QVector<QString> files;
        {
            // The names are copied out so that the index is closed again before the first account
            // file is opened.
            Database index = Database::open(ctx.indexPath());
            platform::Recordset rs =
                index.query(QStringLiteral("SELECT File FROM \"Index\" ORDER BY rowid"));
            for (; !rs.isEOF(); rs.moveNext())
                files.append(rs.text(QStringLiteral("File")));
        }
        for (const QString& file : files) {
            // Rows that name no account file, or one that is not on disk, are passed over without
            // a message.
            if (datastore::accountNumberOfIndexFile(file) == 0 ||
                !QFileInfo(ctx.pathOf(file)).isFile())
                continue;
            ctx.status(QStringLiteral("Fixing Door Numbers"));
            source = file;
            Database db = Database::open(ctx.pathOf(file), ctx.dbPassword);
            platform::Transaction trans(db);
            repairAccount(db, file, problems);
            trans.commit();
            platform::prompt().processEvents();
        }
    } catch (const DbError& e) {
        showErrorBox(QStringLiteral("FixDoorNum"), e, source);
        return false;
    }
    return true;
}

} // namespace upgrade
