/*
 * Builds the user pages of a lock that stores its slots as byte planes, and compares received
 * pages with the user table. Outgoing rows pass through buildFamily2Page, either for one page or
 * for the full set from a single table read. Incoming replies lose their lead byte in pageOfReply,
 * then readBackFamily2 settles each slot and the save step writes the outcome. When several pages
 * arrive together, the code index and the duplicate text are carried from page to page, and
 * publishing waits for the common commit.
 */
#include "users/UserImageFamily2.h"

#include "datastore/AccountDb.h"
#include "datastore/State.h"
#include "platform/Prompt.h"
#include "texts/ErrorBox.h"
#include "texts/TextTable.h"
#include "users/KeypadCode.h"
#include "users/UserTable.h"

#include <stdexcept>

namespace users {

QByteArray buildFamily2Page(const QVector<UserRow>& rows, int page)
{
    // Page 2, for example, covers users 101 to 150.
    const int first = page * 50 + 1;
    const QVector<UserRow> slotRows = rowsOfRange(rows, first, first + 49);
    // The planes fill offsets 0 to 249; the bytes after them keep their FF from this prefill.
    QByteArray out(UserPageSize, '\xFF');
    for (int j = 0; j < 50; ++j) {
        const UserRow& row = slotRows[j];
        const QByteArray code = row.code ? PackCode(row.code->left(6)) : QByteArray(3, '\0');
        // The enabled state has a plane of its own, so 0x01 here does not depend on the row.
        // Groups 1 and 3 give 0x01 | 0x10 | 0x40 = 0x51.
        int group = 0x01;
        for (int k = 0; k < 4; ++k) {
            if (isTrue(row.group[k]))
                group |= 0x10 << k;
        }
        // The five bytes of a slot lie 50 apart: slot 3 uses offsets 3, 53, 103, 153 and 203.
        out[j] = code[0];
        out[j + 50] = code[1];
        out[j + 100] = code[2];
        out[j + 150] = static_cast<char>(group);
        out[j + 200] = static_cast<char>(isTrue(row.status1) ? 0x01 : 0x00);
    }
    return out;
}

ReadBack readBackFamily2(const QByteArray& page, int pageNo, const QVector<UserRow>& slotRows,
                         CodeIndex& codes, const QString& duplicatePins, const ReadBackTexts& texts)
{
    if (slotRows.size() != 50)
        throw platform::DbError(platform::DbErrorNo::NoCurrentRecord,
                                QStringLiteral("No current record."));
    // A short page is not refused: a status byte beyond its end reads as disabled, and a group
    // byte as no groups.
    const auto byteAt = [&](int i) {
        return i < page.size() ? static_cast<uchar>(page.at(i)) : uchar(0);
    };
    ReadBack out;
    // pageNo is only passed on in the result. The users compared are those in slotRows, so the
    // caller must supply the rows of the same page.
    out.firstPage = pageNo;
    out.duplicatePins = duplicatePins;
    out.entries.reserve(50);
    for (int s = 0; s < 50; ++s) {
        const UserRow& before = slotRows[s];
        SlotReadBack slot;
        slot.row = before;
        UserRow& row = slot.row;
        LockChangeRecord& change = slot.change;
        const QString userNo = QString::number(before.userNumber);

        QByteArray codeBytes;
        codeBytes += static_cast<char>(byteAt(s));
        codeBytes += static_cast<char>(byteAt(50 + s));
        codeBytes += static_cast<char>(byteAt(100 + s));
        const int groupByte = byteAt(150 + s);
        const int lockStatus = byteAt(200 + s);

        const QString lockCode = UnpackCode(codeBytes, NibbleF::Skipped);
        const bool held = !lockCode.isEmpty();
        // The comparisons below test emptyRow, not newLockUser, so a blank row takes the lock's
        // values without a change record even when the slot is empty too.
        const bool emptyRow = isBlank(before.code) && isBlank(before.name);
        const bool newLockUser = emptyRow && held;

        // The lookup uses the lock's code, whether or not the row goes on to take it. The newest
        // pair goes in front of the earlier text.
        if (held) {
            const int first = codes.firstHolder(lockCode);
            if (first != 0 && first != before.userNumber)
                out.duplicatePins = duplicatePair(first, before.userNumber) + out.duplicatePins;
        }

        bool lockGroup[4];
        for (int k = 0; k < 4; ++k)
            lockGroup[k] = held && (groupByte & (0x10 << k));

        // A removed slot leaves its row untouched, so the index update at the end of the loop
        // finds no difference and does nothing. Users 1 to 11 are compared as usual instead.
        const bool removedAtLock =
            !held && !isBlank(before.name) && before.code && before.userNumber > 11;
        if (removedAtLock) {
            change.Removed = -1;
            change.UserNo = userNo;
        } else {
            const auto record = [&] {
                change.Changed = -1;
                change.UserNo = userNo;
            };
            // A differing code is recorded and the row keeps its own. A row without a code, or one
            // that matches apart from surrounding spaces, takes the lock's text.
            if (!emptyRow && before.code && before.code->trimmed() != lockCode) {
                record();
                change.LockCode = held ? lockCode : ChangeRemoved;
                change.PcCode = *before.code;
            } else {
                row.code = lockCode;
            }
            // This tests row.code after the step above, so a row that has just received its code
            // from the lock also has its status compared. An unknown status is taken from the
            // lock.
            if (!emptyRow && row.code && !row.code->isEmpty() && before.status1 &&
                lockStatus != (*before.status1 ? 1 : 0)) {
                record();
                change.UserStatus = *before.status1 ? ChangeDisabled : ChangeEnabled;
            } else {
                row.status1 = lockStatus != 0;
            }
            for (int k = 0; k < 4; ++k) {
                if (!emptyRow && before.group[k] && *before.group[k] != lockGroup[k]) {
                    record();
                    change.Group[k] = lockGroup[k] ? ChangeAdded : ChangeRemoved;
                } else {
                    row.group[k] = lockGroup[k];
                }
            }
        }

        if (newLockUser) {
            row.name = texts.newLockUser;
            slot.message = userNo;
        } else {
            slot.message = NoMessage;
        }

        // row.code differs only when the lock's code was taken. The old code leaves the index
        // before the new one enters, so later slots look up the codes as they will be saved.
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

QByteArray pageOfReply(const QByteArray& reply)
{
    return reply.mid(1);
}

namespace VR5 {

QByteArray Makedata(int page)
{
    if (page > 5) {
        platform::tell(texts::LangText(1662), platform::MsgIcon::None, texts::ProgramTitle);
        return {};
    }
    const int first = page * 50 + 1;
    return buildFromUserTable<QByteArray>(
        QStringLiteral("Makedata"), std::make_pair(first, first + 49),
        [page](const QVector<UserRow>& rows) { return buildFamily2Page(rows, page); });
}

QVector<QByteArray> MakeAllPages()
{
    return buildFromUserTable<QVector<QByteArray>>(QStringLiteral("Makedata"), std::nullopt,
                                                   [](const QVector<UserRow>& rows) {
                                                       QVector<QByteArray> pages;
                                                       for (int p = 0; p < Family2Pages; ++p)
                                                           pages.append(buildFamily2Page(rows, p));
                                                       return pages;
                                                   });
}

} // namespace VR5

bool UnMakeData4(const QByteArray& reply, int page, const QString& table)
{
    if (page > 5) {
        platform::tell(texts::LangText(1562), platform::MsgIcon::None, texts::ProgramTitle);
        return false;
    }
    auto db = datastore::openAccountDbOrShow();
    if (!db)
        return false;
    const QString name = userTableName(table);
    const int first = page * 50 + 1;
    const QVector<UserRow> slotRows =
        rowsOfRange(readUserRows(*db, name, first, first + 49), first, first + 49);
    // The rows above are limited to this page, but the index is read without a range so that
    // duplicates on other pages can be found.
    CodeIndex codes = readCodeIndex(*db, name);
    const ReadBack rb = readBackFamily2(pageOfReply(reply), page, slotRows, codes,
                                        current().DuplicatePins, ReadBackTexts::fromTextTable());
    commitReadBack(*db, name, slotRows, rb, ColName | ColCode | ColStatus | ColGroups);
    return true;
}

QVector<ReadBack> SaveReceivedPages4(platform::Database& db, const QVector<QByteArray>& replies,
                                     const QString& table)
{
    // UnMakePages4 makes the same check first and shows a message; a direct caller gets this
    // exception instead.
    if (replies.size() > Family2Pages)
        throw std::runtime_error("more user pages than a family-2 lock holds");
    const QString name = userTableName(table);
    // One read serves every page. Pages cover separate users, so saving one does not make the rows
    // of a later one stale.
    const QVector<UserRow> all = readUserRows(db, name);
    CodeIndex codes = codeIndexOf(all);
    const ReadBackTexts texts = ReadBackTexts::fromTextTable();
    QVector<ReadBack> decided;
    QString duplicatePins = current().DuplicatePins;
    platform::Transaction tx(db);
    for (int p = 0; p < replies.size(); ++p) {
        // The index still counts a skipped page: the reply at index 2 belongs to users 101 to 150
        // even when the one at index 1 is empty.
        if (replies[p].isEmpty())
            continue;
        const int first = p * 50 + 1;
        const QVector<UserRow> slotRows = rowsOfRange(all, first, first + 49);
        decided.append(
            readBackFamily2(pageOfReply(replies[p]), p, slotRows, codes, duplicatePins, texts));
        // The local copy carries the text forward; the shared DuplicatePins is not written in this
        // loop.
        duplicatePins = decided.last().duplicatePins;
        saveReadBack(db, name, slotRows, decided.last(), ColName | ColCode | ColStatus | ColGroups);
    }
    tx.commit();
    return decided;
}

bool UnMakePages4(const QVector<QByteArray>& replies, const QString& table)
{
    if (replies.size() > Family2Pages) {
        platform::tell(texts::LangText(1562), platform::MsgIcon::None, texts::ProgramTitle);
        return false;
    }
    auto db = datastore::openAccountDbOrShow();
    if (!db)
        return false;
    // The commit has happened by the time this returns, and an exception from it skips the
    // publishing below.
    const QVector<ReadBack> decided = SaveReceivedPages4(*db, replies, table);
    for (const ReadBack& rb : decided)
        publishReadBack(rb);
    return true;
}

} // namespace users
