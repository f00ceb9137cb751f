/*
 * Moves global users into and out of lock slots while keeping three records in step: the lock's
 * slot rows, the Users rows and each user's door sets. Removal empties the slots first and then
 * clears the door bits. Bulk add copies Users rows into consecutive slots of one lock, and import
 * goes the other way, linking a slot to a matching user or copying it into an empty Users row.
 * Each operation opens a transaction and commits at its end, so an exception on the way leaves no
 * half-moved user.
 */
#include "users/UserAssignment.h"

#include "accounts/LockTables.h"
#include "datastore/AccountDb.h"
#include "datastore/Binary.h"
#include "platform/Prompt.h"
#include "texts/TextTable.h"
#include "users/FixedTexts.h"
#include "users/GlobalUsers.h"
#include "users/HeldSlots.h"

#include <QHash>
#include <QSet>

#include <algorithm>

namespace users {

using platform::Database;
using platform::DbError;
using platform::PreparedStatement;
using texts::LangText;

namespace {

// A table name cannot be bound as a statement parameter, so it is quoted as an identifier before
// it is put into the SQL text.
QString quoted(const QString& table)
{
    return Database::quoteIdentifier(table);
}

// Folds Null into an empty string, so that one isEmpty test covers both forms of a blank column.
QString textOf(const PreparedStatement& st, int column)
{
    return st.isNull(column) ? QString() : st.value(column).toString();
}

// Keeps Null apart from an empty text, for values that are written on to another table.
QVariant valueOf(const PreparedStatement& st, int column)
{
    return st.isNull(column) ? QVariant() : st.value(column);
}

// A text cut to its column's width; Null stays Null.
QVariant cut(const QVariant& v, int width)
{
    // Without this test a Null would pass through toString and be stored as an empty text.
    if (v.isNull() || !v.isValid())
        return QVariant();
    return v.toString().left(width);
}

// What a slot holds once its user has left it.
const QString EmptiedSlot = QStringLiteral(
    "Name = '', Code = '', Status1 = 0, GblUsNo = 0, Group1 = 0, Group2 = 0, Group3 = 0, "
    "Group4 = 0, Level1 = 0, Level2 = 0, Level3 = 0, Level4 = 0, RawCardData = '', CardType = '', "
    "CardID = '', Facility = '', ProxType = '0', ProxLength = '0', CardCode = ''");

} // namespace

// Touches the slot row only. The holder's door sets are left to the caller, as bulkAddUsers does
// with leaveDoorsNoLongerHeld right after this call.
void emptySlot(Database& db, const QString& table, int slot)
{
    db.execute(
        QStringLiteral("UPDATE %1 SET %2 WHERE [User Number] = ?").arg(quoted(table), EmptiedSlot),
        {slot});
}

QString proxTypeOf(const QVariant& proxLength, const QString& code)
{
    // Text that is not a number converts to 0 and so counts as no card. Length 26 with a code
    // gives 2 + 1 = 3, length 34 without a code gives 4, and a Null length with a code gives 1.
    const int length = proxLength.isNull() ? 0 : proxLength.toString().trimmed().toInt();
    const int base = length == 0 ? 0 : length == 26 ? 2 : 4;
    return QString::number(base + (code.isEmpty() ? 0 : 1));
}

// ---- Removal from all locks -------------------------------------------------------------------

bool removeFromAllLocks(Database& db, int userId)
{
    platform::Transaction tx(db);
    const DoorSets sets = readDoorSets(db, userId);
    QByteArray inLock;
    QByteArray enabled;
    try {
        // A Null set is an empty one here: a set that never held a door stays without one.
        inLock = sets.inLock.isNull() ? QByteArray() : datastore::H2A(sets.inLock.toString());
        // Both sets are decoded before any write; text that is not hex is reported as an error for
        // this user.
        enabled = sets.enabled.isNull() ? QByteArray() : datastore::H2A(sets.enabled.toString());
    } catch (const datastore::HexFormatError& e) {
        throw doorSetNotHex(e, userId);
    }
    const QVector<AssignLock> locks = accountLocks(db);

    // Every visited lock is tested for a held master slot before anything is written, so a
    // refusal leaves every lock and the door sets as they were. The slots are found through the
    // holder index, one look-up per lock.
    QVector<const AssignLock*> visits;
    // Runs parallel to visits, holding the door numbers that are checked again after the emptying.
    // The pointers in visits refer into locks, so that vector must not change while they are in
    // use.
    QVector<int> doors;
    for (const AssignLock& lock : locks) {
        // Doors count from 1 and bits from 0, so door 1 is bit 0. Either bit is enough for the
        // lock to be looked at.
        if (!datastore::GetBit(inLock, lock.door - 1) && !datastore::GetBit(enabled, lock.door - 1))
            continue;
        const QVector<SlotOfUser> held = slotsOfUser(db, lock.table, userId);
        if (held.isEmpty())
            continue;
        // Only the first slot found is compared, so this relies on slotsOfUser listing slot 1
        // ahead of the others.
        if (held.first().userNumber == 1) {
            platform::prompt().message(
                LangText(2384) + QLatin1Char(' ') + QString::number(lock.door) + QLatin1Char('\n') +
                    LangText(2385) + QStringLiteral(" \n") + LangText(2386),
                platform::MsgButtons::Ok, platform::MsgIcon::Exclamation, {});
            return false;
        }
        visits.append(&lock);
        doors.append(lock.door);
    }
    for (const AssignLock* lock : std::as_const(visits))
        db.execute(QStringLiteral("UPDATE %1 SET %2 WHERE GblUsNo = ?")
                       .arg(quoted(lock->table), EmptiedSlot),
                   {userId});
    // Every door loses its bits, but for one where a slot still holds the user.
    const QVector<int> kept = doorsStillHeld(db, userId, doors);
    // Runs over the account's locks and not just the visited ones, so a bit left set for a door
    // where the user holds no slot is cleared too. The kept doors must be worked out after the
    // slots are emptied, or every visited door would still look held.
    for (const AssignLock& lock : locks) {
        if (kept.contains(lock.door))
            continue;
        datastore::SetBit(false, inLock, lock.door - 1);
        datastore::SetBit(false, enabled, lock.door - 1);
    }
    storeDoorSets(db, sets.rowid, datastore::BytesToHex(inLock), datastore::BytesToHex(enabled));
    tx.commit();
    return true;
}

void emptyGlobalUser(Database& db, int userId)
{
    // The UserID stays in the row. With User, Code and RawCardData blank, emptyGlobalUsers finds
    // the row again and an import can offer it for a new user. Should several rows share the
    // UserID, only the one with the lowest rowid is emptied, the same row the reads by UserID
    // pick.
    const int changed = db.execute(
        QStringLiteral("UPDATE Users SET FirstName = '', LastName = '', User = '', Address = '', "
                       "City = '', State = '', Zip = '', Social = '', Phone = '', Comments = '', "
                       "Code = '', G1 = 0, G2 = 0, G3 = 0, G4 = 0, L1 = 0, L2 = 0, L3 = 0, L4 = 0, "
                       "CardType = '', Facility = '', CardCode = '', RawCardData = '', "
                       "CardID = '' WHERE rowid = (SELECT rowid FROM Users WHERE UserID = ? "
                       "ORDER BY rowid LIMIT 1)"),
        {userId});
    // No row changed means the user does not exist. Throwing here keeps deleteGlobalUser from
    // committing the slot removal on its own.
    if (changed == 0)
        throw noGlobalUser(userId);
}

bool deleteGlobalUser(Database& db, int userId)
{
    // This outer transaction spans both steps, so slots emptied by removeFromAllLocks do not stay
    // emptied if emptyGlobalUser throws. A refusal returns before either step has written
    // anything.
    platform::Transaction tx(db);
    if (!removeFromAllLocks(db, userId))
        return false;
    emptyGlobalUser(db, userId);
    tx.commit();
    return true;
}

// ---- Bulk add -----------------------------------------------------------------------------------

namespace {

struct SlotRow {
    int number = 0;
    QString name;
    // 0 stands for a slot nobody holds; a Null GblUsNo is read as 0 as well.
    int holder = 0;
};

// The lock's slots in slot order, with name and holder.
QVector<SlotRow> readSlotRows(Database& db, const QString& table)
{
    QVector<SlotRow> rows;
    PreparedStatement st =
        db.prepare(QStringLiteral("SELECT [User Number], Name, GblUsNo, Code, RawCardData FROM %1 "
                                  "WHERE [User Number] IS NOT NULL ORDER BY [User Number]")
                       .arg(quoted(table)));
    st.bind({});
    while (st.next())
        rows.append({st.value(0).toInt(), textOf(st, 1), st.isNull(2) ? 0 : st.value(2).toInt()});
    return rows;
}

bool inVr1Gap(int slot)
{
    return slot >= 201 && slot <= 298;
}

} // namespace

// Filters start slots only. The slots that follow the chosen one in a bulk add are not tested
// here, which is why bulkAddUsers checks that they exist and asks about their holders itself.
QVector<int> bulkCandidateSlots(Database& db, const AssignLock& lock, const BulkAddOptions& options)
{
    QVector<int> slotNos;
    PreparedStatement st =
        db.prepare(QStringLiteral("SELECT [User Number], Code, RawCardData FROM %1 "
                                  "WHERE [User Number] IS NOT NULL ORDER BY [User Number]")
                       .arg(quoted(lock.table)));
    st.bind({});
    while (st.next()) {
        const int slot = st.value(0).toInt();
        // This comes before the supervisor case below, so a supervisor add gets candidates only
        // when mastersHidden is off.
        if (slot < 1 || (options.mastersHidden && slot <= 11))
            continue;
        // A VR1 has no slots 201 to 298: no list offers them.
        if (lock.isVR1() && inVr1Gap(slot))
            continue;
        // The three modes exclude each other, and supervisor wins over firstEmptySlot. In the
        // first-empty mode slot 150 is offered only without code and card, while slots 297 to 300
        // are offered even when filled; on a VR1 the gap test has already taken out 297 and 298.
        bool take = false;
        if (options.supervisor)
            take = slot <= 11;
        else if (options.firstEmptySlot)
            take = slot > 11 && ((textOf(st, 1).isEmpty() && textOf(st, 2).isEmpty()) ||
                                 (slot >= 297 && slot <= 300));
        else
            take = slot > 11;
        if (take)
            slotNos.append(slot);
    }
    return slotNos;
}

void bulkAddUsers(Database& db, QVector<int> userIds, const BulkAddOptions& options,
                  const Chooser& chooser)
{
    // std::unique drops only neighbouring duplicates, so the sort must come first: 7, 3, 7 becomes
    // 3, 7. The order also makes first and last the lowest and highest UserID in the prompt below.
    std::sort(userIds.begin(), userIds.end());
    userIds.erase(std::unique(userIds.begin(), userIds.end()), userIds.end());
    if (userIds.isEmpty())
        return;
    platform::Transaction tx(db);
    const QVector<AssignLock> locks = accountLocks(db);
    if (locks.isEmpty()) {
        platform::tell(LangText(3002), platform::MsgIcon::Exclamation);
        return;
    }
    QStringList doors;
    for (const AssignLock& lock : locks)
        doors << QString::number(lock.door) + QStringLiteral(" : ") + lock.description;
    const std::optional<int> doorChoice =
        chooser(fixed::SelectDoorCaption,
                fixed::AddSelectedUsersPrompt.arg(userIds.first()).arg(userIds.last()), doors);
    // A cancelled chooser and an index outside the list both end the add, with nothing written so
    // far.
    if (!doorChoice || *doorChoice < 0 || *doorChoice >= locks.size())
        return;
    const AssignLock& lock = locks[*doorChoice];

    const QVector<int> candidates = bulkCandidateSlots(db, lock, options);
    if (candidates.isEmpty()) {
        platform::tell(LangText(1151) + QLatin1Char(' ') + QString::number(lock.door) +
                           QLatin1Char(' ') + LangText(2473),
                       platform::MsgIcon::Exclamation);
        return;
    }
    QVector<SlotRow> rows = readSlotRows(db, lock.table);
    // Maps a slot number to its index in rows, because slot numbers may have gaps and need not
    // match positions.
    QHash<int, int> indexOfSlot;
    for (int i = 0; i < rows.size(); ++i)
        indexOfSlot.insert(rows[i].number, i);
    QStringList entries;
    // The candidates come from the same table under the same Null filter, so each has an entry in
    // indexOfSlot; a missing one would silently read index 0.
    for (const int slot : candidates)
        entries << QString::number(slot) + QStringLiteral(" : ") +
                       rows[indexOfSlot.value(slot)].name.trimmed();
    const std::optional<int> slotChoice =
        chooser(fixed::AddUserCaption,
                LangText(2388) + QStringLiteral(" \n") + LangText(2389) + QLatin1Char(' ') +
                    lock.description + QStringLiteral("\n ") + LangText(2390) + QLatin1Char(' ') +
                    QString::number(lock.door) + QStringLiteral("\n ") + LangText(2391),
                entries);
    if (!slotChoice || *slotChoice < 0 || *slotChoice >= candidates.size())
        return;
    const int s0 = candidates[*slotChoice];

    // On a VR1 a run must not go past slot 200 into the gap. Five users from slot 198 would end at
    // 202, so 202 - 200 = 2 are dropped and slots 198 to 200 are filled. A start above 200 keeps a
    // single user. Because the IDs are sorted, the highest ones are dropped.
    if (lock.isVR1() && s0 + userIds.size() - 1 >= 200) {
        const int dropped = static_cast<int>(s0 + userIds.size() - 1 - qMax(s0, 200));
        userIds.resize(userIds.size() - dropped);
        platform::tell(LangText(2474) + QLatin1Char(' ') + QString::number(dropped) +
                           QLatin1Char(' ') + LangText(2475) + QLatin1Char('\n') + LangText(2476),
                       platform::MsgIcon::Information);
    }
    // The whole run is checked before the first write, so a run that meets a missing slot number
    // places nobody instead of stopping halfway.
    for (int k = 0; k < userIds.size(); ++k) {
        if (!indexOfSlot.contains(s0 + k)) {
            platform::tell(LangText(2458) + QLatin1Char('\n') + LangText(2459),
                           platform::MsgIcon::Exclamation);
            return;
        }
    }

    // Where each global user is in this lock, kept up to date as slots change hands.
    QHash<int, QVector<int>> slotsOfHolder;
    // Rows are in slot order, so the first entry of each list is the user's lowest slot, the one
    // named in the message below.
    for (const SlotRow& r : std::as_const(rows))
        if (r.holder > 0)
            slotsOfHolder[r.holder].append(r.number);

    // Prepared once and bound again for each user. The code below reads the columns by position: 0
    // to 7 are the name, code and card fields, 8 to 11 the groups and 12 to 15 the levels.
    PreparedStatement readUser = db.prepare(QStringLiteral(
        "SELECT User, Code, RawCardData, ProxLength, CardType, Facility, CardCode, CardID, G1, G2, "
        "G3, G4, L1, L2, L3, L4 FROM Users WHERE UserID = ? ORDER BY rowid LIMIT 1"));
    PreparedStatement place = db.prepare(
        QStringLiteral("UPDATE %1 SET RawCardData = ?, Name = ?, Code = ?, Status1 = -1, "
                       "GblUsNo = ?, Group1 = ?, Group2 = ?, Group3 = ?, Group4 = ?, Level1 = ?, "
                       "Level2 = ?, Level3 = ?, Level4 = ?, CardType = ?, Facility = ?, "
                       "CardCode = ?, CardID = ?, ProxLength = ?, ProxType = ? "
                       "WHERE [User Number] = ?")
            .arg(quoted(lock.table)));
    // Each user has a fixed slot, s0 + k, and a skipped user leaves theirs as it was. With users
    // 3, 5 and 9 from slot 20, if 5 is skipped then 9 still goes to slot 22.
    for (int k = 0; k < userIds.size(); ++k) {
        const int userId = userIds[k];
        const int s = s0 + k;
        // A reference into rows, so setting the holder further down updates the list itself.
        SlotRow& slot = rows[indexOfSlot.value(s)];
        const QVector<int> own = slotsOfHolder.value(userId);
        if (!own.isEmpty()) {
            platform::tell(LangText(2392) + QLatin1Char(' ') + QString::number(own.first()) +
                               QLatin1Char(' ') + LangText(2393),
                           platform::MsgIcon::Information);
            continue;
        }
        readUser.bind({userId});
        if (!readUser.next())
            throw noGlobalUser(userId);
        const QString code = textOf(readUser, 1);
        if (s == 1 && code.trimmed().size() != 6) {
            // The lock's master code must stay a six-digit code.
            platform::tell(LangText(2419) + QLatin1Char('\n') + LangText(2460),
                           platform::MsgIcon::Exclamation);
            continue;
        }
        // The holder is someone else here, since a user already in this lock was skipped above.
        // Answering no skips this user and goes on with the next.
        if (slot.holder > 0) {
            if (!platform::askYesNo(LangText(2409) + QLatin1Char(' ') + QString::number(s) +
                                        QLatin1Char(' ') + LangText(2410) +
                                        QString::number(slot.holder) + QLatin1Char('\n') +
                                        LangText(2411),
                                    platform::MsgIcon::None))
                continue;
            // Taking the slot off the old holder's list lets that holder be placed again if their
            // UserID comes later in this same run.
            slotsOfHolder[slot.holder].removeAll(s);
            // The slot must be emptied before the doors are checked, or it would still count as
            // held by the old holder.
            emptySlot(db, lock.table, s);
            // The holder leaves the door only when no other slot there is still theirs.
            leaveDoorsNoLongerHeld(db, slot.holder, {lock.door});
        }
        // The order must follow the placeholders of the place statement, with the slot number
        // last. The widths are those of the lock table, which differ from the Users widths that
        // importSlots writes.
        QVariantList params;
        params << cut(valueOf(readUser, 2), 48) << cut(valueOf(readUser, 0), 35)
               << cut(valueOf(readUser, 1), 6) << userId;
        // Columns 8 to 15 run G1 to G4 and then L1 to L4, matching Group1 to Level4 in the
        // statement. Null becomes false.
        for (int i = 8; i < 16; ++i)
            params << (readUser.isNull(i) ? false : readUser.value(i).toBool());
        params << cut(valueOf(readUser, 4), 20) << cut(valueOf(readUser, 5), 6)
               << cut(valueOf(readUser, 6), 12) << cut(valueOf(readUser, 7), 11)
               << cut(valueOf(readUser, 3), 20) << proxTypeOf(valueOf(readUser, 3), code) << s;
        place.execute(params);
        // The row list and the holder map follow the write, so later passes see who is now in the
        // lock.
        slot.holder = userId;
        slotsOfHolder[userId].append(s);
        // The last flag is true to match the Status1 = -1 just written; importSlots passes the
        // slot's own status instead.
        setUserDoor(db, userId, lock.door, true, true);
    }
    tx.commit();
}

// ---- Import -------------------------------------------------------------------------------------

namespace {

// One slot row as read, before anything is changed. Code and card data are plain strings because
// they are tested for being empty, while the name and the other card fields stay variants so that
// Null can be carried over to the Users row.
struct ImportedSlot {
    int number = 0;
    QVariant name;
    QString code;
    QString rawCardData;
    QVariant facility, cardType, cardCode, cardId, proxLength;
    bool status = false;
    std::array<bool, 4> groups{};
    std::array<bool, 4> levels{};
};

// A row counts as empty by User, Code and RawCardData alone; leftovers in other columns do not
// keep it from being offered and overwritten.
QVector<int> emptyGlobalUsers(Database& db)
{
    QVector<int> ids;
    PreparedStatement st = db.prepare(QStringLiteral(
        "SELECT UserID FROM Users WHERE IFNULL(User, '') = '' AND IFNULL(Code, '') = '' AND "
        "IFNULL(RawCardData, '') = '' AND UserID IS NOT NULL ORDER BY UserID"));
    st.bind({});
    while (st.next())
        ids.append(st.value(0).toInt());
    return ids;
}

} // namespace

bool importSlots(Database& db, int lockNo, const QVector<int>& slotNos, const Chooser& chooser)
{
    accounts::requireValidLockNo(lockNo);
    const QString table = accounts::userTableName(lockNo);
    platform::Transaction tx(db);
    QVector<int> wanted;
    // Leaves out slot 1 and any number below it, and drops repeats, so 5, 1, 3, 5 becomes 3, 5
    // after the sort.
    for (const int s : slotNos)
        if (s > 1 && !wanted.contains(s))
            wanted.append(s);
    std::sort(wanted.begin(), wanted.end());

    if (!db.tableExists(table))
        throw DbError(
            platform::DbErrorNo::TableNotFound,
            QStringLiteral("The user table '%1' of the open lock is missing.").arg(table));
    // The door number comes from the first row of the lock's feature table. A missing value turns
    // into 0 and is refused by the range check, before any slot is handled.
    const QVariant doorValue = db.scalar(QStringLiteral("SELECT DoorNo FROM %1 LIMIT 1")
                                             .arg(quoted(accounts::featureTableName(lockNo))));
    const int door = doorValue.isNull() ? 0 : doorValue.toInt();
    if (door < 1 || door > 96)
        throw DbError(platform::DbErrorNo::Generic,
                      QStringLiteral("The open lock has no door number from 1 to 96."));

    PreparedStatement readSlot = db.prepare(
        QStringLiteral("SELECT Name, Code, RawCardData, Facility, CardType, CardCode, CardID, "
                       "ProxLength, Status1, Group1, Group2, Group3, Group4, Level1, Level2, "
                       "Level3, Level4 FROM %1 WHERE [User Number] = ? ORDER BY rowid LIMIT 1")
            .arg(quoted(table)));
    // Changes only when the user chooser is shown. It stays false when each slot was linked,
    // skipped or declined, and a link after an accepted choice leaves it true.
    bool lastOk = false;
    const QString unnamed = LangText(2383).trimmed();
    for (const int number : std::as_const(wanted)) {
        readSlot.bind({number});
        if (!readSlot.next())
            continue; // a selected slot the table no longer has
        ImportedSlot slot;
        slot.number = number;
        slot.name = valueOf(readSlot, 0);
        slot.code = textOf(readSlot, 1);
        slot.rawCardData = textOf(readSlot, 2);
        slot.facility = valueOf(readSlot, 3);
        slot.cardType = valueOf(readSlot, 4);
        slot.cardCode = valueOf(readSlot, 5);
        slot.cardId = valueOf(readSlot, 6);
        slot.proxLength = valueOf(readSlot, 7);
        slot.status = !readSlot.isNull(8) && readSlot.value(8).toBool();
        // Columns 9 to 12 are the groups and 13 to 16 the levels.
        for (int i = 0; i < 4; ++i) {
            slot.groups[i] = !readSlot.isNull(9 + i) && readSlot.value(9 + i).toBool();
            slot.levels[i] = !readSlot.isNull(13 + i) && readSlot.value(13 + i).toBool();
        }
        // With neither code nor card there is nothing to match a global user by, so the slot is
        // reported and passed over.
        if (slot.code.isEmpty() && slot.rawCardData.isEmpty()) {
            platform::prompt().message(LangText(2457) + QLatin1Char(' ') + QString::number(number),
                                       platform::MsgButtons::Ok, platform::MsgIcon::Exclamation,
                                       {});
            continue;
        }
        // The code decides when there is one, and the card is compared only for a slot without a
        // code. If several users match, the lowest UserID is taken.
        const QVariant matched =
            slot.code.isEmpty()
                ? db.scalar(QStringLiteral("SELECT UserID FROM Users WHERE RawCardData = ? "
                                           "ORDER BY UserID LIMIT 1"),
                            {slot.rawCardData})
                : db.scalar(QStringLiteral("SELECT UserID FROM Users WHERE Code = ? ORDER BY "
                                           "UserID LIMIT 1"),
                            {slot.code});
        if (!matched.isNull() && matched.isValid()) {
            const int userId = matched.toInt();
            // Answering no leaves this slot as it is and goes on with the next, unlike a cancelled
            // chooser below, which ends the loop.
            if (!platform::askYesNo(LangText(2415) + QLatin1Char(' ') + QString::number(userId) +
                                        QLatin1Char('\n') + LangText(2416),
                                    platform::MsgIcon::None))
                continue;
            PreparedStatement u = db.prepare(QStringLiteral(
                "SELECT User, Code, RawCardData, Facility, CardType, CardCode, CardID, ProxLength, "
                "G1, G2, G3, G4, L1, L2, L3, L4 FROM Users WHERE UserID = ? ORDER BY rowid "
                "LIMIT 1"));
            u.bind({userId});
            if (!u.next())
                throw noGlobalUser(userId);
            const QString userCode = textOf(u, 1);
            // Starts as the slot's card length and is replaced when the user's own card goes into
            // the slot, so that the credential kind is worked out from the card really stored.
            QVariant proxLength = slot.proxLength;
            QVariantList cardParams;
            if (textOf(u, 2).isEmpty()) {
                // The user has no card: the slot's card becomes the user's, the slot keeps it.
                db.execute(QStringLiteral("UPDATE Users SET RawCardData = ?, Facility = ?, "
                                          "CardType = ?, CardCode = ?, CardID = ?, ProxLength = ? "
                                          "WHERE UserID = ?"),
                           {cut(slot.rawCardData, 48), cut(slot.facility, 10),
                            cut(slot.cardType, 15), cut(slot.cardCode, 20), cut(slot.cardId, 20),
                            cut(slot.proxLength, 20), userId});
                // The same card again, cut to the lock table's widths: the facility keeps 10
                // characters in Users but 6 in the slot, and the card ID 20 against 11.
                cardParams << slot.rawCardData.left(48) << cut(slot.facility, 6)
                           << cut(slot.cardType, 20) << cut(slot.cardCode, 12)
                           << cut(slot.cardId, 11) << cut(slot.proxLength, 20);
            } else {
                // The user already has a card, which replaces whatever card the slot held.
                proxLength = valueOf(u, 7);
                cardParams << cut(valueOf(u, 2), 48) << cut(valueOf(u, 3), 6)
                           << cut(valueOf(u, 4), 20) << cut(valueOf(u, 5), 12)
                           << cut(valueOf(u, 6), 11) << cut(valueOf(u, 7), 20);
            }
            QVariantList params;
            // Name and code come from the user even when the match was made by card, so a slot
            // without a code takes over the user's code.
            params << cut(valueOf(u, 0), 35) << cut(valueOf(u, 1), 6) << cardParams;
            for (int i = 8; i < 16; ++i)
                params << (!u.isNull(i) && u.value(i).toBool());
            // The credential kind follows what the slot now holds.
            params << userId << proxTypeOf(proxLength, userCode.left(6)) << number;
            // Status1 is not among the columns set, so linking does not enable or disable the
            // slot; the door sets below get the status that was read.
            db.execute(QStringLiteral("UPDATE %1 SET Name = ?, Code = ?, RawCardData = ?, "
                                      "Facility = ?, CardType = ?, CardCode = ?, CardID = ?, "
                                      "ProxLength = ?, Group1 = ?, Group2 = ?, Group3 = ?, "
                                      "Group4 = ?, Level1 = ?, Level2 = ?, Level3 = ?, "
                                      "Level4 = ?, GblUsNo = ?, ProxType = ? "
                                      "WHERE [User Number] = ?")
                           .arg(quoted(table)),
                       params);
            setUserDoor(db, userId, door, true, slot.status);
            continue;
        }

        // Read again for each slot, because the row filled for the previous slot now has a code or
        // a card and must not be offered twice.
        QVector<int> empty = emptyGlobalUsers(db);
        if (empty.isEmpty()) {
            // Adds up to one row per selected slot in one go, so five slots ask for five rows. A
            // failed append ends the loop early, and the import goes on if the second look finds
            // at least one empty row.
            for (int i = 0; i < wanted.size(); ++i)
                if (appendUserRow(db) == 0)
                    break;
            empty = emptyGlobalUsers(db);
            if (empty.isEmpty())
                throw DbError(platform::DbErrorNo::Generic,
                              QStringLiteral("No global user can be added to the account."));
        }
        QStringList entries;
        // Entries stand in the same order as empty, so the chosen index leads straight back to the
        // UserID.
        for (const int id : std::as_const(empty))
            entries << QString::number(id);
        const std::optional<int> choice =
            chooser(LangText(2380),
                    LangText(2381) + QLatin1Char(' ') + QString::number(number) + QLatin1Char(' ') +
                        LangText(2382),
                    entries);
        // A cancel or an index out of range ends the import here, but the commit below still keeps
        // the slots already handled.
        lastOk = choice && *choice >= 0 && *choice < empty.size();
        if (!lastOk)
            break;
        const int userId = empty[*choice];

        // The names.
        QVariant user;
        QVariant firstName;
        // Stays unset when no last name is derived, which leaves the LastName column out of the
        // update. The user and first name are written regardless, as Null for a slot whose name is
        // Null.
        std::optional<QVariant> lastName;
        // A slot that still bears the standard text gets a name that tells it apart. For slot 57
        // the suffix is " - Slot 57": the user name is the shortened text plus suffix, the last
        // name is the suffix alone, and the slot row is renamed to match.
        if (!slot.name.isNull() && slot.name.toString().trimmed() == unnamed) {
            const QString t = slot.name.toString().left(8).trimmed();
            const QString suffix = QStringLiteral(" - Slot ") + QString::number(number);
            user = t + suffix;
            firstName = t;
            lastName = suffix;
            db.execute(
                QStringLiteral("UPDATE %1 SET Name = ? WHERE [User Number] = ?").arg(quoted(table)),
                {(t + suffix).left(35), number});
        } else if (!slot.name.isNull()) {
            const QString whole = slot.name.toString().trimmed();
            user = whole;
            // Splits at the first blank only: "Front Desk Two" gives the first name "Front" and
            // the last name "Desk Two". A single word becomes the first name.
            const int blank = whole.indexOf(QLatin1Char(' '));
            if (blank < 0) {
                firstName = whole;
            } else {
                firstName = whole.left(blank).trimmed();
                lastName = whole.mid(blank + 1).trimmed();
            }
        }
        QVariantList params;
        params << cut(user, 30) << cut(firstName, 20) << slot.code.left(6)
               << slot.rawCardData.left(48) << cut(slot.cardType, 15) << cut(slot.facility, 10)
               << cut(slot.cardId, 20) << cut(slot.proxLength, 20);
        // Levels go before groups here because the statement below lists L1 to L4 ahead of G1 to
        // G4; the place statement of the bulk add has them the other way round.
        for (int i = 0; i < 4; ++i)
            params << slot.levels[i];
        for (int i = 0; i < 4; ++i)
            params << slot.groups[i];
        QString lastNameSet;
        // The placeholder is inserted after G4 and before the WHERE clause, so its value must be
        // appended after the groups and before the UserID.
        if (lastName) {
            lastNameSet = QStringLiteral(", LastName = ?");
            params << cut(*lastName, 20);
        }
        params << userId;
        db.execute(QStringLiteral("UPDATE Users SET User = ?, FirstName = ?, Code = ?, "
                                  "RawCardData = ?, CardType = ?, Facility = ?, CardID = ?, "
                                  "ProxLength = ?, L1 = ?, L2 = ?, L3 = ?, L4 = ?, G1 = ?, G2 = ?, "
                                  "G3 = ?, G4 = ?%1 WHERE UserID = ?")
                       .arg(lastNameSet),
                   params);
        // Records the new user as the slot's holder. The slot's code and card stay as they are,
        // since the user was copied from them.
        db.execute(
            QStringLiteral("UPDATE %1 SET GblUsNo = ? WHERE [User Number] = ?").arg(quoted(table)),
            {userId, number});
        setUserDoor(db, userId, door, true, slot.status);
    }
    // Reached after a cancelled chooser too, so the links and copies made up to then are kept;
    // only an exception skips it.
    tx.commit();
    return lastOk;
}

} // namespace users
