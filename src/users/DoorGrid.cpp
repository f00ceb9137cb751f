/*
 * Puts a global user into the slots of one door's locks or of all locks, disables them there or
 * takes them out, and supplies the slot lists, labels and popup text that go with it. doorLockSet
 * picks the locks, and each lock has its own table, where GblUsNo ties a slot to its user. The
 * three changing functions each run in one transaction, write the slots first and then bring the
 * user's door settings into line through the HeldSlots helpers. Disabling and removing check for a
 * master slot before they write.
 */
#include "users/DoorGrid.h"

#include "platform/Prompt.h"
#include "texts/TextTable.h"
#include "users/FixedTexts.h"
#include "users/HeldSlots.h"

namespace users {

using platform::Database;
using platform::DbError;
using platform::PreparedStatement;
using texts::LangText;

namespace {

QString quoted(const QString& table)
{
    return Database::quoteIdentifier(table);
}

void warn(const QString& text, const QString& title = {})
{
    platform::prompt().message(text, platform::MsgButtons::Ok, platform::MsgIcon::Exclamation,
                               title);
}

// The user's slot numbers in a lock, in slot order.
QVector<int> slotNumbersOfUser(Database& db, const QString& table, int userId)
{
    QVector<int> slotNos;
    for (const SlotOfUser& s : slotsOfUser(db, table, userId))
        slotNos.append(s.userNumber);
    return slotNos;
}

// A held master slot in any lock of the set refuses disable and remove: the message names its
// door.
bool refuseMasterSlot(Database& db, const QVector<AssignLock>& locks, int userId)
{
    // The whole set is searched before the caller writes, so a master slot in the last lock also
    // protects the earlier ones. The search ends at the first hit, which means one message however
    // many master slots are held.
    for (const AssignLock& lock : locks) {
        if (slotNumbersOfUser(db, lock.table, userId).contains(1)) {
            warn(LangText(2425) + QLatin1Char(' ') + QString::number(lock.door) +
                 QLatin1Char('\n') + LangText(2426) + QLatin1Char('\n') + LangText(2427));
            return true;
        }
    }
    return false;
}

} // namespace

// Either one is enough, and the lengths are taken without trimming: a PIN "123" passes alone,
// while "12" needs at least 12 characters of raw card data beside it.
bool hasCredential(const DoorGridUser& user)
{
    return user.pin.size() >= 3 || user.rawCardData.size() >= 12;
}

// With allLocks the door is not looked at; otherwise the set is empty when no lock has that door,
// and the loops over it do nothing.
QVector<AssignLock> doorLockSet(Database& db, int door, bool allLocks)
{
    QVector<AssignLock> set;
    for (const AssignLock& lock : accountLocks(db))
        if (allLocks || lock.door == door)
            set.append(lock);
    return set;
}

QVector<int> doorCandidateSlots(Database& db, const AssignLock& lock,
                                const DoorGridOptions& options, bool firstOnly)
{
    // Every list leaves out a VR1's missing slots 201 to 298, and slots 1 to 11 while they are
    // hidden; the conditions run in the query, over the table's slot-number index.
    int lowest = 12;
    // A supervisor list runs from 1 to 11, a VS2's full list starts at 2, and the rest start at
    // 12. The search for the first empty slot starts at 12 on a VS2 too.
    if (options.supervisor)
        lowest = 1;
    else if (!options.firstEmptySlot && lock.isVS2())
        lowest = 2;
    // Together with the supervisor's upper limit of 11 this would leave no slot at all, which is
    // why addToDoors drops the supervisor option when the masters are hidden.
    if (options.mastersHidden)
        lowest = qMax(lowest, 12);
    QString condition = QStringLiteral("[User Number] >= ?");
    QVariantList params{lowest};
    // Supervisor slots are listed whether held or not, and addToDoors asks before one is taken
    // over. Empty means neither code nor card, null or blank; a name left in the slot does not
    // count.
    if (options.supervisor)
        condition += QStringLiteral(" AND [User Number] <= 11");
    else if (options.firstEmptySlot)
        condition += QStringLiteral(" AND IFNULL(Code, '') = '' AND IFNULL(RawCardData, '') = ''");
    if (lock.isVR1())
        condition += QStringLiteral(" AND [User Number] NOT BETWEEN 201 AND 298");
    QVector<int> found;
    // Sorting by number makes the single row of firstOnly the lowest match, and lets addToDoors
    // use the first and last entries as the bounds of the list.
    PreparedStatement st =
        db.prepare(QStringLiteral("SELECT [User Number] FROM %1 WHERE %2 ORDER BY [User Number]%3")
                       .arg(quoted(lock.table), condition,
                            firstOnly ? QStringLiteral(" LIMIT 1") : QString()));
    st.bind(params);
    while (st.next())
        found.append(st.value(0).toInt());
    return found;
}

QString slotLabel(int slot, const QString& name, bool vs2)
{
    const QString trimmed = name.trimmed();
    if (!trimmed.isEmpty() || vs2)
        return trimmed;
    if (slot == 1)
        return LangText(2254);
    if (slot == 2 || slot == 3)
        return LangText(2502) + QString::number(slot - 1);
    if (slot >= 4 && slot <= 6)
        return LangText(2343) + QString::number(slot - 1);
    if (slot >= 7 && slot <= 9)
        return LangText(2256) + QString::number(slot - 6);
    if (slot == 10 || slot == 11)
        return LangText(2501) + QString::number(slot - 1);
    return {};
}

// Uses the same scale as proxTypeAfterCard: an "HID26bit" card gives 2, or 3 with a PIN, and
// another type gives 4 or 5. Without a card the result is 1 even if the PIN is blank.
QString addedProxType(const QString& rawCardData, const QString& cardType, const QString& pin)
{
    if (rawCardData.trimmed().isEmpty())
        return QStringLiteral("1");
    const bool hid26 = cardType.trimmed() == QStringLiteral("HID26bit");
    const bool code = !pin.trimmed().isEmpty();
    return QString::number((hid26 ? 2 : 4) + (code ? 1 : 0));
}

// Goes lock by lock, and the way a step leaves the loop matters. A continue passes over one lock,
// a break ends the run but still reaches the commit, so the locks already done are kept, and a
// DbError leaves before the commit.
DoorGridOutcome addToDoors(Database& db, const DoorGridUser& user, int door,
                           const DoorGridOptions& options, const Chooser& chooser)
{
    DoorGridOutcome out;
    platform::Transaction tx(db);
    const QVariant proxLength = db.scalar(
        QStringLiteral("SELECT ProxLength FROM Users WHERE UserID = ? ORDER BY rowid LIMIT 1"),
        {user.userId});
    // A null ProxLength cannot tell a missing user from one without a stored length, so the rows
    // are counted separately.
    if (db.scalar(QStringLiteral("SELECT COUNT(*) FROM Users WHERE UserID = ?"), {user.userId})
            .toInt() == 0)
        throw DbError(platform::DbErrorNo::NoCurrentRecord,
                      QStringLiteral("No global user has the number %1.").arg(user.userId));
    // Belongs to the whole run, not to one lock: a VS2 below can switch it off for the locks that
    // follow.
    bool supervisor = options.supervisor && !options.mastersHidden;
    const bool hasCard = !user.rawCardData.trimmed().isEmpty();
    const QVector<AssignLock> locks = doorLockSet(db, door, options.allLocks);
    for (const AssignLock& lock : locks) {
        // A VS2 reads cards only: a user without one is passed over there.
        if (lock.isVS2() && !hasCard) {
            warn(fixed::VS2NeedsProxCard, fixed::VS2LockTitle);
            continue;
        }
        // Clearing the flag means the warning comes once at most, and this lock and the later ones
        // are treated as ordinary.
        if (lock.isVS2() && supervisor) {
            warn(fixed::VS2NoSupervisorLevels, fixed::VS2LockTitle);
            supervisor = false;
        }
        // One sentence over four centred lines: no blank at a line's start or before the stop.
        const QString prompt = fixed::DoorGridPromptStart + lock.description +
                               fixed::DoorGridPromptDoor + QString::number(lock.door) +
                               fixed::DoorGridPromptEnd;

        // A slot's name and holder, looked up by its number.
        auto slotInfo = [&db, &lock](int number) {
            PreparedStatement st = db.prepare(
                QStringLiteral("SELECT Name, GblUsNo FROM %1 WHERE [User Number] = ? LIMIT 1")
                    .arg(quoted(lock.table)));
            st.bind({number});
            if (!st.next())
                return std::optional<QPair<QString, int>>();
            return std::optional(
                QPair<QString, int>(st.isNull(0) ? QString() : st.value(0).toString(),
                                    st.isNull(1) ? 0 : st.value(1).toInt()));
        };

        int slot = 0;
        int displaced = 0; // a holder whose slot is taken over
        // The slot just emptied in this same lock is taken again without asking, provided its row
        // exists. A supervisor run goes through the list instead.
        if (options.lastRemovedSlot != 0 && options.lastRemovedLockNo == lock.lockNo &&
            !supervisor && slotInfo(options.lastRemovedSlot)) {
            slot = options.lastRemovedSlot;
        } else {
            // The copy carries the current supervisor flag, which may have been cleared since the
            // caller set the options.
            DoorGridOptions o = options;
            o.supervisor = supervisor;
            const bool chooseFirst = options.firstEmptySlot && !supervisor;
            const QVector<int> candidates = doorCandidateSlots(db, lock, o, chooseFirst);
            // Only this lock is given up; the run goes on with the next one.
            if (candidates.isEmpty()) {
                warn(LangText(1151) + QLatin1Char(' ') + QString::number(lock.door) +
                     QLatin1Char(' ') + LangText(2473));
                continue;
            }
            int chosen = 0;
            if (!chooseFirst) {
                // The labels of the offered slots, read in one pass.
                QHash<int, QString> names;
                PreparedStatement st =
                    db.prepare(QStringLiteral("SELECT [User Number], Name FROM %1 WHERE "
                                              "[User Number] BETWEEN ? AND ?")
                                   .arg(quoted(lock.table)));
                // The range may also read slots that are not offered; they do no harm, since
                // labels are looked up by candidate number.
                st.bind({candidates.first(), candidates.last()});
                while (st.next())
                    names.insert(st.value(0).toInt(),
                                 st.isNull(1) ? QString() : st.value(1).toString());
                QStringList entries;
                for (const int s : candidates)
                    entries << QString::number(s) + QStringLiteral(" : ") +
                                   slotLabel(s, names.value(s), lock.isVS2());
                // The answer is an index into entries, which has the same order as candidates, so
                // it also picks the slot. No answer or one out of range ends the run.
                const std::optional<int> c = chooser(fixed::AddUserCaption, prompt, entries);
                if (!c || *c < 0 || *c >= candidates.size())
                    break;
                chosen = *c;
            }
            slot = candidates[chosen];
            // Slot 1 takes no shorter PIN than six characters; a refusal ends the run and does not
            // move on to the next lock.
            if (slot == 1 && user.pin.size() < 6) {
                warn(LangText(2419) + QLatin1Char('\n') + LangText(2460));
                break;
            }
            // A slot without a holder, or one that is not found, gives 0 here and raises no
            // question.
            const int holder = slotInfo(slot).value_or(QPair<QString, int>()).second;
            if (supervisor && holder != 0) {
                if (!platform::askYesNo(LangText(2430) + QLatin1Char(' ') +
                                            QString::number(holder) + QLatin1Char(' ') +
                                            LangText(2431),
                                        platform::MsgIcon::None))
                    break;
                displaced = holder;
            }
        }

        // In one pass over the lock: the user's own first slot, and the first slot holding the
        // same credential (a code alone, a card alone, or both).
        const QString pin = user.pin.trimmed();
        const QString card = user.rawCardData.trimmed();
        // With neither code nor card the condition stays NULL, which no row meets, so blank slots
        // are not reported as having the same credential.
        QString sameCredential = QStringLiteral("NULL");
        // The user number comes first because its place stands first in the statement; the
        // credential values are added in the order of theirs.
        QVariantList scanParams{user.userId};
        if (card.isEmpty() && !pin.isEmpty()) {
            sameCredential = QStringLiteral("Code = ?");
            scanParams << pin;
        } else if (pin.isEmpty() && !card.isEmpty()) {
            sameCredential = QStringLiteral("RawCardData = ?");
            scanParams << card;
        } else if (!pin.isEmpty()) {
            // The first two branches took the cases with one part missing, so a PIN here means a
            // card is present too.
            sameCredential = QStringLiteral("Code = ? AND RawCardData = ?");
            scanParams << pin << card;
        }
        QVariant duplicate;
        {
            PreparedStatement st = db.prepare(
                QStringLiteral("SELECT MIN(CASE WHEN GblUsNo = ? THEN [User Number] END), "
                               "MIN(CASE WHEN %2 THEN [User Number] END) FROM %1")
                    .arg(quoted(lock.table), sameCredential));
            st.bind(scanParams);
            // An aggregate without grouping yields one row even when nothing matches; each MIN is
            // then null, so both columns are tested.
            if (st.next()) {
                if (!st.isNull(0))
                    slot = st.value(0).toInt(); // a user already in the lock keeps that slot
                if (!st.isNull(1))
                    duplicate = st.value(1);
            }
        }
        if (!duplicate.isNull() && duplicate.isValid()) {
            const int d = duplicate.toInt();
            // A match in slots 297 to 300 raises no question: one in slot 150 asks, one in 298
            // goes straight on.
            if ((d < 297 || d > 300) &&
                !platform::askYesNo(LangText(2422) + QLatin1Char(' ') + QString::number(d) +
                                        QLatin1Char('\n') + LangText(2423) + QLatin1Char('\n') +
                                        LangText(2424),
                                    platform::MsgIcon::None))
                break;
        }

        // Read afresh because the scan above may have moved the choice to the user's own slot,
        // whose name and holder the next question needs.
        const std::optional<QPair<QString, int>> found = slotInfo(slot);
        if (!found)
            throw DbError(
                platform::DbErrorNo::NoCurrentRecord,
                QStringLiteral("The lock in door %1 has no slot %2.").arg(lock.door).arg(slot));
        const QPair<QString, int> info = *found;
        // Asked as well when the user already has the slot, since its contents are about to be
        // overwritten. Only a different holder counts as displaced.
        if (info.second != 0) {
            if (!platform::askYesNo(LangText(2428) + LangText(2429) + info.first +
                                        QStringLiteral(", ") + QString::number(info.second),
                                    platform::MsgIcon::None))
                break;
            if (info.second != user.userId)
                displaced = info.second;
        }

        QVariantList params;
        // The values must follow the order of the places in the UPDATE below: name, code, user
        // number, four groups, four levels, seven card values and last the slot number.
        params << user.name.left(35) << user.pin.left(6) << user.userId;
        for (int i = 0; i < 4; ++i)
            params << user.groups[i];
        for (int i = 0; i < 4; ++i)
            params << user.levels[i];
        // A supervisor's slot 1 is written as PIN only: blank card fields, length "0" and kind
        // "1". Both branches add seven values, and a change to one must keep that count.
        if (supervisor && slot == 1)
            params << QString() << QString() << QString() << QString() << QString()
                   << QStringLiteral("0") << QStringLiteral("1");
        else
            params << user.rawCardData.left(48) << user.cardType.trimmed().left(15)
                   << user.facility.trimmed().left(6) << user.cardCode.trimmed().left(12)
                   << user.cardId.trimmed().left(11)
                   << (proxLength.isNull() ? QVariant() : QVariant(proxLength.toString().left(20)))
                   << addedProxType(user.rawCardData, user.cardType, user.pin);
        params << slot;
        const int written = db.execute(
            QStringLiteral("UPDATE %1 SET Name = ?, Code = ?, Status1 = -1, GblUsNo = ?, "
                           "Group1 = ?, Group2 = ?, Group3 = ?, Group4 = ?, Level1 = ?, "
                           "Level2 = ?, Level3 = ?, Level4 = ?, RawCardData = ?, CardType = ?, "
                           "Facility = ?, CardCode = ?, CardID = ?, ProxLength = ?, ProxType = ? "
                           "WHERE [User Number] = ?")
                .arg(quoted(lock.table)),
            params);
        // An update that matches no row raises no error by itself, so the count is what shows that
        // the slot was not written.
        if (written == 0)
            throw DbError(
                platform::DbErrorNo::NoCurrentRecord,
                QStringLiteral("The lock in door %1 has no slot %2.").arg(lock.door).arg(slot));
        setUserDoor(db, user.userId, lock.door, true, true);
        // The displaced holder keeps the door only while another slot there is still theirs.
        if (displaced != 0 && displaced != user.userId)
            leaveDoorsNoLongerHeld(db, displaced, {lock.door});
        // Set only after a lock has been written, so it names the last door really added, even
        // when a later lock is skipped or ends the run.
        out.lastAddedDoor = lock.door;
    }
    tx.commit();
    return out;
}

DoorGridOutcome disableInDoors(Database& db, int userId, int door, bool allLocks)
{
    DoorGridOutcome out;
    platform::Transaction tx(db);
    const QVector<AssignLock> locks = doorLockSet(db, door, allLocks);
    // Comes before the first update, so a refusal leaves nothing half done.
    if (refuseMasterSlot(db, locks, userId)) {
        out.refused = true;
        return out;
    }
    for (const AssignLock& lock : locks) {
        // Only the status changes. The user number, code and card stay in the slot, so it still
        // counts as held by the user.
        const int changed = db.execute(
            QStringLiteral("UPDATE %1 SET Status1 = 0 WHERE GblUsNo = ?").arg(quoted(lock.table)),
            {userId});
        // With all locks, a door's setting changes only where the user really had a slot. The
        // selected door is set after the loop in either case.
        if (changed > 0 && allLocks)
            setUserDoor(db, userId, lock.door, true, false);
    }
    setUserDoor(db, userId, door, true, false);
    tx.commit();
    return out;
}

DoorGridOutcome removeFromDoors(Database& db, int userId, int door, bool allLocks)
{
    DoorGridOutcome out;
    platform::Transaction tx(db);
    const QVector<AssignLock> locks = doorLockSet(db, door, allLocks);
    if (refuseMasterSlot(db, locks, userId)) {
        out.refused = true;
        return out;
    }
    // The selected door is in the list from the start, so it is checked at the end even if the
    // user held no slot there.
    QVector<int> doorsLeft{door};
    for (const AssignLock& lock : locks) {
        const QVector<int> held = slotNumbersOfUser(db, lock.table, userId);
        if (held.isEmpty())
            continue;
        // The list was read before the slots are emptied, and its lowest number is kept: with
        // slots 14 and 20 held, 14 is reported. When several locks are cleared, the last one with
        // a held slot decides both values.
        out.lastRemovedSlot = held.first();
        out.lastRemovedLockNo = lock.lockNo;
        for (const int s : held)
            emptySlot(db, lock.table, s);
        // Without allLocks the locks all belong to the selected door, which is already in the
        // list.
        if (allLocks)
            doorsLeft.append(lock.door);
    }
    // Must follow the emptying, because a door is left only when no slot there holds the user any
    // more.
    leaveDoorsNoLongerHeld(db, userId, doorsLeft);
    tx.commit();
    return out;
}

// For model "X" and lowest held slot 14 the text is "X , 14"; with no slot held it ends after the
// comma and blank, and a white cell shows the model alone. The first lock of the door in which the
// user has a slot decides.
QString doorPopupText(Database& db, int userId, int door, const QString& model, bool white)
{
    if (white)
        return model;
    for (const AssignLock& lock : doorLockSet(db, door, false)) {
        const QVector<int> held = slotNumbersOfUser(db, lock.table, userId);
        if (!held.isEmpty())
            return model + QStringLiteral(" , ") + QString::number(held.first());
    }
    return model + QStringLiteral(" , ");
}

} // namespace users
