/*
 * Carries changes of global users into the Users table and the lock slots those users hold, both
 * in one commit. The PIN edit and the two code runs share one slot writer, which asks a passed
 * function for each slot's code and credential kind, blanks the slots whose kind becomes 0 and
 * then hands their doors to the door release. The PIN check stands apart: it is not repeated when
 * the PIN is written, so the caller has to run it first. Progress callbacks run inside the open
 * transaction.
 */
#include "users/GlobalUserWrites.h"

#include "texts/TextTable.h"

namespace users {

using platform::Database;
using texts::LangText;

namespace {

// What one slot gets: its code and its new credential kind (nothing: the kind stays).
struct SlotCode {
    QString code;
    std::optional<int> proxType;
};

// Writes each slot's code and credential kind; a slot whose kind becomes 0 is blanked, and its
// door loses its bits in the user's sets unless another slot there still holds the user. Returns
// the doors left.
QVector<int> writeSlotCodes(Database& db, DoorRelease& release, int userId,
                            const QVector<HeldSlot>& held,
                            const std::function<SlotCode(const HeldSlot&)>& decide)
{
    QVector<int> doorsLeft;
    for (const HeldSlot& slot : held) {
        const SlotCode next = decide(slot);
        // A table name cannot be bound as a parameter, so it goes quoted into the SQL text while
        // the values are bound.
        if (next.proxType)
            db.execute(
                QStringLiteral("UPDATE %1 SET Code = ?, ProxType = ? WHERE [User Number] = ?")
                    .arg(Database::quoteIdentifier(slot.table)),
                {next.code, QString::number(*next.proxType), slot.userNumber});
        else
            db.execute(QStringLiteral("UPDATE %1 SET Code = ? WHERE [User Number] = ?")
                           .arg(Database::quoteIdentifier(slot.table)),
                       {next.code, slot.userNumber});
        // An empty optional does not compare equal to 0, so a slot whose kind stays is not
        // blanked.
        if (next.proxType == 0) {
            blankSlot(db, slot);
            doorsLeft.append(slot.door);
        }
    }
    // Called once after the loop, so a user with two blanked slots at one door is judged when both
    // are gone.
    return release.leave(userId, doorsLeft);
}

// A Users row as it stood before the run wrote anything. The rowid addresses the row itself, so
// rows sharing a UserID are still updated one by one.
struct RunUser {
    qint64 rowid;
    int userId;
    QString code;
    // UserInLock as read, an invalid QVariant for NULL; it goes to HeldSlotFinder together with
    // the user ID.
    QVariant inLock;
};

// Reads the whole list into memory, so the run's updates of Users do not disturb a query still
// being stepped through.
QVector<RunUser> usersOfRun(Database& db, const UserRange& range)
{
    QString sql = QStringLiteral("SELECT rowid, UserID, Code, UserInLock FROM Users");
    QVariantList params;
    if (range) {
        // The bounds may come in either order: 20 and 10 select the same users as 10 and 20.
        sql += QStringLiteral(" WHERE UserID BETWEEN ? AND ?");
        params = {qMin(range->first, range->second), qMax(range->first, range->second)};
    }
    sql += QStringLiteral(" ORDER BY UserID, rowid");
    platform::PreparedStatement st = db.prepare(sql);
    st.bind(params);
    QVector<RunUser> users;
    while (st.next())
        users.append({st.value(0).toLongLong(), st.value(1).toInt(),
                      st.isNull(2) ? QString() : st.value(2).toString(),
                      st.isNull(3) ? QVariant() : st.value(3)});
    return users;
}

// Pads with zeros on the left, 42 becoming 000042. A longer number is not cut, so a source must
// stay within 0 to 999999 for the code to have six digits.
QString sixDigits(int n)
{
    return QStringLiteral("%1").arg(n, 6, 10, QLatin1Char('0'));
}

} // namespace

void writeThroughFields(Database& db, int userId, const GlobalUserRecord& record, bool save,
                        bool includeCode, unsigned slotFields)
{
    platform::Transaction tx(db);
    if (save)
        saveGlobalUser(db, userId, record, includeCode);
    // The values are all filled in whatever is asked for; slotFields picks which of them reach the
    // slots.
    SlotFieldValues values;
    values.name = joinedUserName(record.firstName, record.lastName);
    values.cardId = record.cardId;
    values.groups = record.groups;
    values.levels = record.levels;
    writeSlotFields(db, userId, slotFields, values);
    tx.commit();
}

PinVerdict checkPin(Database& db, int userId, const QString& pin, const QString& masterCode)
{
    PinVerdict v;
    if (pin.size() == 1 || pin.size() == 2) {
        v.kind = PinVerdict::TooShort;
        return v;
    }
    if (!pin.isEmpty() && pin != masterCode) {
        const QString answer = CodeChecker(db).check(pin, userId);
        if (answer != kCodeGood) {
            v.kind = PinVerdict::CodeRule;
            v.verdict = answer;
            return v;
        }
    }
    // The empty PIN and the master code skip the code rules but not this check, so a user holding
    // slot 1 at some door cannot have the PIN emptied. The first such slot found supplies the
    // door.
    if (pin.size() != 6) {
        for (const HeldSlot& slot : heldSlots(db, userId)) {
            if (slot.userNumber == 1) {
                v.kind = PinVerdict::MasterSlot;
                v.door = slot.door;
                return v;
            }
        }
    }
    return v;
}

QVector<int> writePin(Database& db, int userId, const GlobalUserRecord& record, const QString& pin,
                      bool changed)
{
    platform::Transaction tx(db);
    QVector<int> left;
    // With an unchanged PIN the slots and their credential kinds are left alone and the returned
    // list is empty; the record is saved either way.
    if (changed) {
        DoorRelease release(db);
        left = writeSlotCodes(
            db, release, userId, heldSlots(db, userId), [&pin](const HeldSlot& slot) {
                return SlotCode{pin, pin.isEmpty() ? proxTypeWithoutPin(slot.proxType)
                                                   : proxTypeWithPin(slot.proxType)};
            });
    }
    // The PIN passed in overrides whatever code the caller's record carries, so Users and the
    // slots agree.
    GlobalUserRecord withPin = record;
    withPin.code = pin;
    saveGlobalUser(db, userId, withPin, true);
    tx.commit();
    return left;
}

CodeRunResult generateCodes(Database& db, UserRange range, const CodeSource& source,
                            const CodeRunProgress& progress, int maxDraws)
{
    platform::Transaction tx(db);
    CodeChecker checker(db);
    HeldSlotFinder finder(db);
    DoorRelease release(db);
    const QVector<RunUser> users = usersOfRun(db, range);
    platform::PreparedStatement setCode =
        db.prepare(QStringLiteral("UPDATE Users SET Code = ? WHERE rowid = ?"));
    CodeRunResult result;
    int done = 0;
    for (const RunUser& user : users) {
        QString code;
        for (int draw = 0;; ++draw) {
            // Tested before drawing, so a maxDraws of 3 allows three draws and throws on the
            // fourth pass. The throw leaves tx uncommitted, which also undoes the users already
            // done.
            if (draw == maxDraws)
                throw CodeRunStopped(user.userId);
            code = sixDigits(source());
            if (checker.check(code) == kCodeGood)
                break;
        }
        setCode.execute({code, user.rowid});
        // Tells the checker of the new code, so the draws for later users are checked against it
        // too.
        checker.setCode(user.userId, code);
        const QVector<HeldSlot> held = finder.find(user.userId, user.inLock);
        for (const HeldSlot& slot : held) {
            // user.code still holds the code from before the run, although the Users row has just
            // been changed, so the line can name the old code and the new one.
            if (slot.userNumber == 1)
                result.report += LangText(2463) + QLatin1Char(' ') + QString::number(user.userId) +
                                 QLatin1Char(' ') + LangText(2464) + QLatin1Char(' ') +
                                 QString::number(slot.door) + QLatin1Char(' ') + LangText(2466) +
                                 QLatin1Char(' ') + user.code + QLatin1Char(' ') + LangText(2468) +
                                 QLatin1Char(' ') + code + QStringLiteral("\r\n");
        }
        writeSlotCodes(db, release, user.userId, held, [&code](const HeldSlot& slot) {
            return SlotCode{code, proxTypeWithPin(slot.proxType)};
        });
        result.codes.append({user.userId, code});
        // Called before the commit: a count that has reached the total does not yet mean the codes
        // are stored.
        if (progress)
            progress(++done, static_cast<int>(users.size()));
    }
    tx.commit();
    return result;
}

CodeRunResult deleteCodes(Database& db, UserRange range, const QString& masterCode,
                          const CodeRunProgress& progress)
{
    platform::Transaction tx(db);
    HeldSlotFinder finder(db);
    DoorRelease release(db);
    const QVector<RunUser> users = usersOfRun(db, range);
    platform::PreparedStatement setCode =
        db.prepare(QStringLiteral("UPDATE Users SET Code = ? WHERE rowid = ?"));
    CodeRunResult result;
    int done = 0;
    for (const RunUser& user : users) {
        // Looked up before the Users row is written, because a master slot among them decides
        // which code that row gets.
        const QVector<HeldSlot> held = finder.find(user.userId, user.inLock);
        // Stays empty, and is stored so, unless a master slot turns up below.
        QString code;
        for (const HeldSlot& slot : held) {
            if (slot.userNumber == 1) {
                code = masterCode;
                result.report += LangText(2470) + QLatin1Char(' ') + QString::number(slot.door) +
                                 QStringLiteral("\r\n");
            }
        }
        setCode.execute({code, user.rowid});
        // Decided slot by slot: a user in slot 1 of one door and slot 15 of another keeps
        // masterCode in the first and in Users, while the second loses its code. The master slot's
        // kind becomes 1 whatever it was, and as that is not 0 the slot is never blanked here.
        writeSlotCodes(db, release, user.userId, held, [&masterCode](const HeldSlot& slot) {
            if (slot.userNumber == 1)
                return SlotCode{masterCode, 1};
            return SlotCode{QString(), proxTypeWithoutPin(slot.proxType)};
        });
        result.codes.append({user.userId, code});
        if (progress)
            progress(++done, static_cast<int>(users.size()));
    }
    // Until this point an exception, one thrown by the progress callback included, undoes the
    // whole run.
    tx.commit();
    return result;
}

} // namespace users
