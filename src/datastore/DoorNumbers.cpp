/*
 * Checks and hands out door numbers, carries users' door bits along when a lock is renumbered, and
 * looks up codes by prefix. The checks read Accounts or the current lock's user table and answer
 * with short strings or numbers, after a failed open as well. MoveUserLockBits instead lets
 * database errors reach its caller, and it needs the Accounts row to hold the new number before it
 * runs.
 */
#include "datastore/DoorNumbers.h"

#include "datastore/AccountDb.h"
#include "datastore/Binary.h"
#include "datastore/State.h"
#include "platform/Database.h"
#include "platform/Prompt.h"
#include "texts/ErrorBox.h"
#include "texts/TextTable.h"

#include <optional>

namespace datastore {
namespace {

// Reads an optional sign and the digits after it, ignoring the rest: " 12a" gives 12. Text without
// leading digits, a lone sign or a number too large for int gives 0.
int leadingInteger(const QString& text)
{
    const QString t = text.trimmed();
    qsizetype i = 0;
    if (i < t.size() && (t[i] == QLatin1Char('-') || t[i] == QLatin1Char('+')))
        ++i;
    while (i < t.size() && t[i].isDigit())
        ++i;
    return t.left(i).toInt();
}

} // namespace

QString CheckDoorNo(const QString& doorText, std::optional<int> lockNo)
{
    if (doorText.isEmpty())
        return QStringLiteral("Bad");
    auto db = openAccountDbOrShow();
    if (!db)
        return QStringLiteral("Error");
    const int door = leadingInteger(doorText);
    int taken = 0;
    // The lock's own row is left out, so keeping its present number is "Good". Rows with a NULL Tz
    // need the extra test: in SQL, NULL <> 5 is not true, and such a row would go uncounted.
    if (lockNo)
        taken =
            db->scalar(
                  QStringLiteral(
                      "SELECT count(*) FROM Accounts WHERE DoorNo = ? AND (Tz IS NULL OR Tz <> ?)"),
                  {door, *lockNo})
                .toInt();
    else
        taken = db->scalar(QStringLiteral("SELECT count(*) FROM Accounts WHERE DoorNo = ?"), {door})
                    .toInt();
    return taken == 0 ? QStringLiteral("Good") : QStringLiteral("Bad");
}

int LowestFreeDoorNo(platform::Database& db)
{
    platform::Recordset used = db.query(
        QStringLiteral("SELECT DISTINCT DoorNo FROM Accounts WHERE DoorNo BETWEEN 1 AND 96"));
    // 97 entries let the door number be the index, with entry 0 unused. The BETWEEN in the query
    // keeps each index within range.
    QVector<bool> taken(97, false);
    for (; !used.isEOF(); used.moveNext())
        taken[static_cast<int>(used.number(QStringLiteral("DoorNo")))] = true;
    for (int door = 1; door <= 96; ++door) {
        if (!taken[door])
            return door;
    }
    return 0;
}

int NextDoorNo()
{
    auto db = openAccountDbOrShow();
    if (!db)
        return 0;
    if (const int door = LowestFreeDoorNo(*db))
        return door;
    // Every door is in use only when the account holds 96 locks: it is full.
    platform::tell(texts::LangText(1684), platform::MsgIcon::Exclamation, texts::ProgramTitle);
    return 0;
}

// False also covers an account that could not be opened, so a caller cannot take false alone as
// proof of a duplicate.
bool LockNameFree(const QString& acctFile, const QString& description)
{
    auto db = openAccountDbOrShow(acctFile);
    if (!db)
        return false;
    return db->scalar(QStringLiteral("SELECT count(*) FROM Accounts WHERE Description = ?"),
                      {description})
               .toInt() == 0;
}

void MoveUserLockBits(int newDoor, int oldDoor)
{
    platform::BusyPointer busy;
    platform::Database db = openAccountDb();
    platform::Transaction tx(db);
    MoveUserLockBits(db, newDoor, oldDoor);
    tx.commit();
}

// Finds the lock's user table through newDoor, then walks its slots and rewrites the two door sets
// of each global user found there.
void MoveUserLockBits(platform::Database& db, int newDoor, int oldDoor)
{
    const bool shared =
        db.scalar(QStringLiteral("SELECT count(*) FROM Accounts WHERE DoorNo = ?"), {newDoor})
            .toInt() > 1;
    const QString file =
        db.scalar(
              QStringLiteral("SELECT File FROM Accounts WHERE DoorNo = ? ORDER BY rowid LIMIT 1"),
              {newDoor})
            .toString();
    // The table name is put into the SQL text below, so a File value that is not a valid user
    // table name ends the move with no user changed.
    const int lockNo = lockNumberOfUserTable(file);
    if (lockNo == 0)
        return;
    // Rowid order matters because the loop takes a slot's position from its row count.
    platform::Recordset slotRows = db.query(QStringLiteral("SELECT GblUsNo FROM %1 ORDER BY rowid")
                                                .arg(platform::Database::quoteIdentifier(file)));
    const bool skipVr1Slots = current().ModelIsVR1;
    platform::PreparedStatement readUser =
        db.prepare(QStringLiteral("SELECT UserInLock, UserEnabled FROM Users WHERE UserID = ?"));
    platform::PreparedStatement writeUser = db.prepare(
        QStringLiteral("UPDATE Users SET UserInLock = ?, UserEnabled = ? WHERE UserID = ?"));
    int row = 0;
    for (; !slotRows.isEOF(); slotRows.moveNext()) {
        // Counted before any skip, so the position stays right: for a VR1 model rows 200 and 299
        // are handled, 201 to 298 are not.
        ++row;
        if (skipVr1Slots && row >= 201 && row <= 298)
            continue;
        const qint64 gbl = slotRows.number(QStringLiteral("GblUsNo"));
        if (gbl == 0)
            continue;
        readUser.bind({gbl});
        // A slot may name a global user with no Users row; there is nothing to update then.
        if (!readUser.next())
            continue;
        const QVariant inLock = readUser.isNull(0) ? QVariant() : readUser.value(0);
        const QVariant enabled = readUser.isNull(1) ? QVariant() : readUser.value(1);
        // Read from the set as stored, before the old door's bit is cleared below. For a move from
        // 5 to 9, an enabled set of 2 and 5 becomes 2 and 9, while a user not enabled at 5 is not
        // enabled at 9.
        const bool wasEnabled = doorInSet(enabled, oldDoor);
        QString newInLock = withDoor(inLock, newDoor, true);
        newInLock = withDoor(newInLock, oldDoor, shared);
        QString newEnabled = withDoor(enabled, newDoor, wasEnabled);
        newEnabled = withDoor(newEnabled, oldDoor, false);
        writeUser.execute({newInLock, newEnabled, gbl});
    }
}

QString CheckCodePrefix(const QString& code)
{
    auto db = openAccountDbOrShow();
    if (!db)
        return QStringLiteral("Error");
    if (code.isEmpty())
        return QStringLiteral("Good ");
    // Without a valid lock table no code can be checked, so none may pass as free.
    if (lockNumberOfUserTable(current().CurLockFile) == 0)
        return QStringLiteral("Error");
    // Comparing with substr rather than LIKE keeps % and _ in a code as plain characters. Code
    // "12" finds "12" and "1234", but not "312" or "1".
    platform::Recordset rs = db->query(
        QStringLiteral(
            "SELECT [User Number] FROM %1 WHERE substr(Code, 1, length(?)) = ? ORDER BY rowid")
            .arg(platform::Database::quoteIdentifier(current().CurLockFile)),
        {code, code});
    if (rs.isEOF())
        return QStringLiteral("Good ");
    QString list;
    // Each number brings its own separator, so the list starts with a comma; slot 7 is added as ",
    // 007".
    for (; !rs.isEOF(); rs.moveNext())
        list += QStringLiteral(", %1").arg(rs.number(QStringLiteral("User Number")), 3, 10,
                                           QLatin1Char('0'));
    return list;
}

} // namespace datastore
