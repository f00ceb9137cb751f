/*
 * Turns user rows into the flat byte image sent to a lock, and a received image back into a
 * decision for each row. Reading back runs in two stages: readBackFamily1 decides every slot in
 * memory, then SaveReceivedImage hands the result to saveReadBack. UnMakeData puts both inside a
 * transaction and calls publishReadBack only after the commit, so an exception on the way leaves
 * nothing published. Slots are decided in user order because the code index changes as they go.
 */
#include "users/UserImageFamily1.h"

#include "datastore/AccountDb.h"
#include "datastore/State.h"
#include "platform/Prompt.h"
#include "texts/ErrorBox.h"
#include "texts/TextTable.h"
#include "users/KeypadCode.h"
#include "users/UserTable.h"

namespace users {

QByteArray buildFamily1Image(const QVector<UserRow>& rows)
{
    const QVector<UserRow> slotRows = rowsOfRange(rows, 1, Family1Slots);
    QByteArray image;
    image.reserve(Family1ImageSize);
    for (int r = 0; r < Family1Slots; ++r) {
        const UserRow& row = slotRows[r];
        image += row.code ? PackCode(row.code->left(6)) : QByteArray(3, '\0');
        int status = row.code ? 0x01 : 0;
        // Level bits run down from 0x80 while the group bits below run up from 0x10. A row with a
        // code and levels 1 and 3 gives 0x01 | 0x80 | 0x20 = 0xA1.
        for (int k = 0; k < 4; ++k) {
            if (isTrue(row.level[k]))
                status |= 0x80 >> k;
        }
        if (r == 0)
            status |= 0xF0; // the master slot always holds every level
        int group = isTrue(row.status1) ? 0x01 : 0;
        for (int k = 0; k < 4; ++k) {
            if (isTrue(row.group[k]))
                group |= 0x10 << k;
        }
        image += static_cast<char>(status);
        image += static_cast<char>(group);
    }
    return image;
}

ReadBack readBackFamily1(const QByteArray& image, const QVector<UserRow>& slotRows,
                         CodeIndex& codes, const QString& duplicatePins, const ReadBackTexts& texts)
{
    // byteAt does no range check of its own; the highest index it reads is 5 * 299 + 4 = 1499.
    // Extra bytes in a longer image are ignored.
    if (image.size() < Family1ImageSize)
        throw ImageError(9, QStringLiteral("Subscript out of range"));
    if (slotRows.size() != Family1Slots)
        throw platform::DbError(platform::DbErrorNo::NoCurrentRecord,
                                QStringLiteral("No current record."));
    ReadBack out;
    out.duplicatePins = duplicatePins;
    out.entries.reserve(Family1Slots);
    for (int r = 0; r < Family1Slots; ++r) {
        const UserRow& before = slotRows[r];
        const int j = 5 * r;
        const auto byteAt = [&](int i) { return static_cast<uchar>(image.at(j + i)); };
        SlotReadBack slot;
        slot.row = before;
        UserRow& row = slot.row;
        LockChangeRecord& change = slot.change;
        const QString userNo = QString::number(before.userNumber);

        // An empty result marks the slot as holding no code, and everything below depends on that.
        // The family-2 and family-3 read-backs pass NibbleF::Skipped instead.
        const QString lockCode = UnpackCode(image.mid(j, 3), NibbleF::AddsFifteen);
        const bool held = !lockCode.isEmpty();
        const bool newLockUser = held && isBlank(before.code) && isBlank(before.name);

        if (before.code && !before.code->isEmpty()) {
            const int first = codes.firstHolder(*before.code);
            if (first != 0 && first != before.userNumber)
                out.duplicatePins = duplicatePair(first, before.userNumber) + out.duplicatePins;
        }

        // Flag bits count only when the slot holds a code. With one held, a group byte of 0x21
        // means group 2 and lockStatus 1.
        bool lockLevel[4];
        bool lockGroup[4];
        for (int k = 0; k < 4; ++k) {
            lockLevel[k] = held && (byteAt(3) & (0x80 >> k));
            lockGroup[k] = held && (byteAt(4) & (0x10 << k));
        }
        const int lockStatus = byteAt(4) & 0x0F;

        // Users 1 to 11 are not treated as removed; a code missing from their slot goes through
        // the comparisons below. The early continue leaves the row and its entry in the code index
        // as they were.
        const bool removedAtLock =
            !held && !isBlank(before.name) && before.code && before.userNumber > 11;
        if (removedAtLock) {
            change.Removed = -1;
            change.UserNo = userNo;
            slot.message = NoMessage;
            out.entries.append(slot);
            continue;
        }

        const auto record = [&] {
            change.Changed = -1;
            change.UserNo = userNo;
        };

        QString working = lockCode;
        // On a mismatch the row keeps its own code and both values go into the change record: row
        // 1234 against lock 5678 gives PcCode 1234 and LockCode 5678. Otherwise the row takes the
        // lock's code.
        if (!newLockUser && before.code && before.code->trimmed() != lockCode) {
            record();
            change.LockCode = held ? lockCode : ChangeRemoved;
            change.PcCode = *before.code;
            if (!held)
                working = ChangeRemoved;
        } else {
            row.code = lockCode;
        }

        if (!newLockUser && row.code && !row.code->isEmpty() && before.status1 &&
            lockStatus != (*before.status1 ? 1 : 0)) {
            record();
            change.UserStatus = *before.status1 ? ChangeDisabled : ChangeEnabled;
        } else {
            row.status1 = lockStatus != 0;
        }

        // One rule for all eight flags: a known row flag that differs is recorded and the row
        // keeps it, otherwise the row takes the lock's bit. A level set in the row but clear in
        // the lock is recorded as ChangeRemoved.
        const auto compare = [&](const std::optional<bool>& was, bool lockBit,
                                 std::optional<bool>& into, QString& field) {
            if (!newLockUser && !working.isEmpty() && was && *was != lockBit) {
                record();
                field = lockBit ? ChangeAdded : ChangeRemoved;
            } else {
                into = lockBit;
            }
        };
        for (int k = 0; k < 4; ++k)
            compare(before.level[k], lockLevel[k], row.level[k], change.Level[k]);
        for (int k = 0; k < 4; ++k)
            compare(before.group[k], lockGroup[k], row.group[k], change.Group[k]);

        if (!working.isEmpty() && newLockUser) {
            row.name = texts.newLockUser;
            slot.message = userNo;
        } else {
            slot.message = NoMessage;
        }

        if (row.code != before.code) {
            if (before.code)
                codes.remove(*before.code, before.userNumber);
            if (row.code)
                codes.add(*row.code, before.userNumber);
        }
        out.entries.append(slot);
    }
    return out;
}

namespace VR2 {

QByteArray Makedata()
{
    return buildFromUserTable<QByteArray>(QStringLiteral("Makedata"), std::nullopt,
                                          buildFamily1Image);
}

} // namespace VR2

ReadBack SaveReceivedImage(platform::Database& db, const QByteArray& image, const QString& table)
{
    const QString name = userTableName(table);
    const QVector<UserRow> rows = readUserRows(db, name);
    const QVector<UserRow> slotRows = rowsOfRange(rows, 1, Family1Slots);
    // The index covers the whole table, so a code shared with a user above 300 is found too.
    CodeIndex codes = codeIndexOf(rows);
    const ReadBack rb = readBackFamily1(image, slotRows, codes, current().DuplicatePins,
                                        ReadBackTexts::fromTextTable());
    saveReadBack(db, name, slotRows, rb, ColName | ColCode | ColStatus | ColLevels | ColGroups);
    return rb;
}

bool UnMakeData(const QByteArray& image, const QString& table)
{
    dimLockChanges(6);
    auto db = datastore::openAccountDbOrShow();
    if (!db)
        return false;
    // Declared outside the block so that it outlives the transaction, which must end before
    // publishing.
    ReadBack rb;
    {
        platform::Transaction tx(*db);
        rb = SaveReceivedImage(*db, image, table);
        tx.commit();
    }
    publishReadBack(rb);
    return true;
}

} // namespace users
