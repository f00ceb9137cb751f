#include "users/DoorGrid.h"

#include "platform/Prompt.h"
#include "texts/TextTable.h"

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

bool yes(const QString& text)
{
    return platform::prompt().message(text, platform::MsgButtons::YesNo, platform::MsgIcon::None,
                                      {}) == platform::MsgAnswer::Yes;
}

void warn(const QString& text, const QString& title = {})
{
    platform::prompt().message(text, platform::MsgButtons::Ok, platform::MsgIcon::Exclamation,
                               title);
}

// The user's slots in a lock, in slot order.
QVector<int> slotsOfUser(Database& db, const QString& table, int userId)
{
    QVector<int> slotNos;
    PreparedStatement st = db.prepare(
        QStringLiteral("SELECT [User Number] FROM %1 WHERE GblUsNo = ? ORDER BY [User Number]")
            .arg(quoted(table)));
    st.bind({userId});
    while (st.next())
        slotNos.append(st.value(0).toInt());
    return slotNos;
}

// Takes the door away from a displaced holder, unless another slot of the lock is still theirs.
void displaceHolder(Database& db, const AssignLock& lock, int holder, int slot)
{
    const QVector<int> held = slotsOfUser(db, lock.table, holder);
    for (const int s : held)
        if (s != slot)
            return;
    setUserDoor(db, holder, lock.door, false, false);
}

// A held master slot in any lock of the set refuses disable and remove: the message names its
// door.
bool refuseMasterSlot(Database& db, const QVector<AssignLock>& locks, int userId)
{
    for (const AssignLock& lock : locks) {
        if (slotsOfUser(db, lock.table, userId).contains(1)) {
            warn(LangText(2425) + QLatin1Char(' ') + QString::number(lock.door) +
                 QLatin1Char('\n') + LangText(2426) + QLatin1Char('\n') + LangText(2427));
            return true;
        }
    }
    return false;
}

} // namespace

bool hasCredential(const DoorGridUser& user)
{
    return user.pin.size() >= 3 || user.rawCardData.size() >= 12;
}

QVector<AssignLock> doorLockSet(Database& db, int door, bool allLocks)
{
    QVector<AssignLock> set;
    for (const AssignLock& lock : accountLocks(db))
        if (allLocks || lock.door == door)
            set.append(lock);
    return set;
}

QVector<int> doorCandidateSlots(Database& db, const AssignLock& lock,
                                const DoorGridOptions& options)
{
    QVector<int> slotNos;
    PreparedStatement st = db.prepare(
        QStringLiteral("SELECT [User Number], Code, RawCardData FROM %1 "
                       "WHERE [User Number] IS NOT NULL ORDER BY [User Number]")
            .arg(quoted(lock.table)));
    st.bind({});
    while (st.next()) {
        const int slot = st.value(0).toInt();
        if (slot < 1 || (options.mastersHidden && slot <= 11))
            continue;
        // A VR1 has no slots 201 to 298: no list offers them.
        if (lock.isVR1() && slot >= 201 && slot <= 298)
            continue;
        bool take = false;
        if (options.supervisor)
            take = slot <= 11;
        else if (options.firstEmptySlot)
            take = slot > 11 && (st.isNull(1) || st.value(1).toString().isEmpty()) &&
                   (st.isNull(2) || st.value(2).toString().isEmpty());
        else if (lock.isVS2())
            take = slot > 1;
        else
            take = slot > 11;
        if (take)
            slotNos.append(slot);
    }
    return slotNos;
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

QString addedProxType(const QString& rawCardData, const QString& cardType, const QString& pin)
{
    if (rawCardData.trimmed().isEmpty())
        return QStringLiteral("1");
    const bool hid26 = cardType.trimmed() == QStringLiteral("HID26bit");
    const bool code = !pin.trimmed().isEmpty();
    return QString::number((hid26 ? 2 : 4) + (code ? 1 : 0));
}

DoorGridOutcome addToDoors(Database& db, const DoorGridUser& user, int door,
                           const DoorGridOptions& options, const Chooser& chooser)
{
    DoorGridOutcome out;
    platform::Transaction tx(db);
    const QVariant proxLength = db.scalar(
        QStringLiteral("SELECT ProxLength FROM Users WHERE UserID = ? ORDER BY rowid LIMIT 1"),
        {user.userId});
    if (db.scalar(QStringLiteral("SELECT COUNT(*) FROM Users WHERE UserID = ?"), {user.userId})
            .toInt() == 0)
        throw DbError(platform::DbErrorNo::NoCurrentRecord,
                      QStringLiteral("No global user has the number %1.").arg(user.userId));
    bool supervisor = options.supervisor && !options.mastersHidden;
    const bool hasCard = !user.rawCardData.trimmed().isEmpty();
    const QVector<AssignLock> locks = doorLockSet(db, door, options.allLocks);
    for (const AssignLock& lock : locks) {
        // A VS2 reads cards only: a user without one is passed over there.
        if (lock.isVS2() && !hasCard) {
            warn(QStringLiteral("This User must have a PROX Card to be added to the VS2 Lock."),
                 QStringLiteral("VS2 Lock"));
            continue;
        }
        if (lock.isVS2() && supervisor) {
            warn(QStringLiteral("The VS2 Lock does not support supervisor levels."),
                 QStringLiteral("VS2 Lock"));
            supervisor = false;
        }
        const QString prompt = QStringLiteral("Select the user number in \nLock: ") +
                               lock.description + QStringLiteral("\n Door Number: ") +
                               QString::number(lock.door) +
                               QStringLiteral("\n that this user will be added to .");

        // The slot names and holders of the lock.
        QHash<int, QPair<QString, int>> slotInfo;
        {
            PreparedStatement st = db.prepare(
                QStringLiteral("SELECT [User Number], Name, GblUsNo FROM %1 "
                               "WHERE [User Number] IS NOT NULL")
                    .arg(quoted(lock.table)));
            st.bind({});
            while (st.next())
                slotInfo.insert(st.value(0).toInt(),
                                {st.isNull(1) ? QString() : st.value(1).toString(),
                                 st.isNull(2) ? 0 : st.value(2).toInt()});
        }

        int slot = 0;
        if (options.lastRemovedSlot != 0 && options.lastRemovedLockNo == lock.lockNo &&
            !supervisor && slotInfo.contains(options.lastRemovedSlot)) {
            slot = options.lastRemovedSlot;
        } else {
            DoorGridOptions o = options;
            o.supervisor = supervisor;
            const QVector<int> candidates = doorCandidateSlots(db, lock, o);
            if (candidates.isEmpty()) {
                warn(LangText(1151) + QLatin1Char(' ') + QString::number(lock.door) +
                     QLatin1Char(' ') + LangText(2473));
                continue;
            }
            int chosen = 0;
            if (options.firstEmptySlot && !supervisor) {
                chosen = 0;
            } else {
                QStringList entries;
                for (const int s : candidates)
                    entries << QString::number(s) + QStringLiteral(" : ") +
                                   slotLabel(s, slotInfo.value(s).first, lock.isVS2());
                const std::optional<int> c =
                    chooser(QStringLiteral("Add User"), prompt, entries);
                if (!c || *c < 0 || *c >= candidates.size())
                    break;
                chosen = *c;
            }
            slot = candidates[chosen];
            if (slot == 1 && user.pin.size() < 6) {
                warn(LangText(2419) + QLatin1Char('\n') + LangText(2460));
                break;
            }
            if (supervisor && slotInfo.value(slot).second != 0) {
                const int holder = slotInfo.value(slot).second;
                if (!yes(LangText(2430) + QLatin1Char(' ') + QString::number(holder) +
                         QLatin1Char(' ') + LangText(2431)))
                    break;
                displaceHolder(db, lock, holder, slot);
            }
        }

        // A user already in the lock keeps the slot they have.
        const QVector<int> own = slotsOfUser(db, lock.table, user.userId);
        if (!own.isEmpty())
            slot = own.first();

        // The same credential in another slot of the lock.
        const QString pin = user.pin.trimmed();
        const QString card = user.rawCardData.trimmed();
        QVariant duplicate;
        if (card.isEmpty() && !pin.isEmpty())
            duplicate = db.scalar(QStringLiteral("SELECT MIN([User Number]) FROM %1 WHERE Code = ?")
                                      .arg(quoted(lock.table)),
                                  {pin});
        else if (pin.isEmpty() && !card.isEmpty())
            duplicate =
                db.scalar(QStringLiteral("SELECT MIN([User Number]) FROM %1 WHERE RawCardData = ?")
                              .arg(quoted(lock.table)),
                          {card});
        else if (!pin.isEmpty())
            duplicate = db.scalar(QStringLiteral("SELECT MIN([User Number]) FROM %1 WHERE Code = ? "
                                                 "AND RawCardData = ?")
                                      .arg(quoted(lock.table)),
                                  {pin, card});
        if (!duplicate.isNull() && duplicate.isValid()) {
            const int d = duplicate.toInt();
            if ((d < 297 || d > 300) &&
                !yes(LangText(2422) + QLatin1Char(' ') + QString::number(d) + QLatin1Char('\n') +
                     LangText(2423) + QLatin1Char('\n') + LangText(2424)))
                break;
        }

        const QPair<QString, int> info = slotInfo.value(slot);
        if (info.second != 0) {
            if (!yes(LangText(2428) + LangText(2429) + info.first + QStringLiteral(", ") +
                     QString::number(info.second)))
                break;
            if (info.second != user.userId)
                displaceHolder(db, lock, info.second, slot);
        }

        QVariantList params;
        params << user.name.left(35) << user.pin.left(6) << user.userId;
        for (int i = 0; i < 4; ++i)
            params << user.groups[i];
        for (int i = 0; i < 4; ++i)
            params << user.levels[i];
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
        if (written == 0)
            throw DbError(platform::DbErrorNo::NoCurrentRecord,
                          QStringLiteral("The lock in door %1 has no slot %2.")
                              .arg(lock.door)
                              .arg(slot));
        setUserDoor(db, user.userId, lock.door, true, true);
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
    if (refuseMasterSlot(db, locks, userId)) {
        out.refused = true;
        return out;
    }
    for (const AssignLock& lock : locks) {
        const int changed =
            db.execute(QStringLiteral("UPDATE %1 SET Status1 = 0 WHERE GblUsNo = ?")
                           .arg(quoted(lock.table)),
                       {userId});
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
    setUserDoor(db, userId, door, false, false);
    for (const AssignLock& lock : locks) {
        const QVector<int> held = slotsOfUser(db, lock.table, userId);
        if (held.isEmpty())
            continue;
        out.lastRemovedSlot = held.first();
        out.lastRemovedLockNo = lock.lockNo;
        for (const int s : held)
            emptySlot(db, lock.table, s);
        if (allLocks)
            setUserDoor(db, userId, lock.door, false, false);
    }
    tx.commit();
    return out;
}

QString doorPopupText(Database& db, int userId, int door, const QString& model, bool white)
{
    if (white)
        return model;
    for (const AssignLock& lock : doorLockSet(db, door, false)) {
        const QVector<int> held = slotsOfUser(db, lock.table, userId);
        if (!held.isEmpty())
            return model + QStringLiteral(" , ") + QString::number(held.first());
    }
    return model + QStringLiteral(" , ");
}

} // namespace users
