/*
 * Packs rows that carry a keypad code, a card or both into groups of 50 users, and compares
 * received groups with the user table. Each row yields three five-byte records whose content
 * depends on credentialKind, and toPlanes spreads each set of 50 so that like bytes lie together,
 * 750 bytes in all. readBackFamily3 gathers code and card from those planes again and settles,
 * slot by slot, whether the row takes the lock's value or a change is recorded. The single-group
 * and multi-group readers share decideGroup; the second carries the code index and duplicate text
 * across groups within one transaction.
 */
#include "users/UserImageFamily3.h"

#include "datastore/AccountDb.h"
#include "datastore/Binary.h"
#include "datastore/State.h"
#include "platform/Prompt.h"
#include "texts/ErrorBox.h"
#include "texts/TextTable.h"
#include "users/KeypadCode.h"
#include "users/UserTable.h"

#include <algorithm>

namespace users {
namespace {

// Filler for a record the row's kind does not use; it keeps the later records at their offsets.
const QByteArray kFiveFF(5, '\xFF');
// The text that six FF card bytes produce on read-back, in upper case like the text it is compared
// with.
const QString kNoCard = QStringLiteral("FFFFFFFFFFFF");

// Takes the last twelve hex digits, so 00A1B2C3D4E5F6 gives the bytes A1 B2 C3 D4 E5 F6. Fewer
// than twelve characters throw, and a hex format error is turned into ImageError so that callers
// meet one error type for bad card data.
QByteArray cardBytesOf(const QString& raw)
{
    if (raw.size() < 12)
        throw ImageError(5, QStringLiteral("Invalid procedure call or argument"));
    try {
        const QByteArray bytes = datastore::H2A(raw.right(12));
        if (bytes.size() != 6)
            throw ImageError(13, QStringLiteral("Type mismatch"));
        return bytes;
    } catch (const datastore::HexFormatError&) {
        throw ImageError(13, QStringLiteral("Type mismatch"));
    }
}

// A null or blank length gives 0 and "26" gives 26. Text that is not a whole number throws a type
// mismatch; -1 or 256 throws an overflow, as the value must fit one byte.
int lengthByteOf(const std::optional<QString>& proxLength)
{
    const QString t = proxLength.value_or(QString()).trimmed();
    if (t.isEmpty())
        return 0;
    bool ok = false;
    const int n = t.toInt(&ok);
    if (!ok)
        throw ImageError(13, QStringLiteral("Type mismatch"));
    if (n < 0 || n > 255)
        throw ImageError(6, QStringLiteral("Overflow"));
    return n;
}

// Spreads 50 records of 5 bytes into five planes of 50.
QByteArray toPlanes(const QByteArray& records)
{
    QByteArray block(250, '\xFF');
    for (int j = 0; j < 50; ++j) {
        // Byte m of record j moves from 5 * j + m to m * 50 + j: byte 3 of record 2 goes from 13
        // to 152. The input must hold all 250 bytes.
        for (int m = 0; m < 5; ++m)
            block[m * 50 + j] = records.at(5 * j + m);
    }
    return block;
}

} // namespace

// User 1 counts as kind 1 whatever the row says. For others a null type gives 0, and so does text
// that is not a number, because toInt returns 0 on failure.
int credentialKind(const UserRow& row)
{
    if (row.userNumber == 1)
        return 1;
    if (!row.proxType)
        return 0;
    return row.proxType->trimmed().toInt();
}

QByteArray buildFamily3Group(const QVector<UserRow>& rows, int page)
{
    const int first = page * 50 + 1;
    const QVector<UserRow> slotRows = rowsOfRange(rows, first, first + 49);
    QByteArray rec1, rec2, rec3;
    rec1.reserve(250);
    rec2.reserve(250);
    rec3.reserve(250);
    for (const UserRow& row : slotRows) {
        const int kind = credentialKind(row);
        // Kinds 1, 3 and 5 send a code and kinds 2 to 5 send a card, so 3 and 5 send both.
        const bool pin = kind == 1 || kind == 3 || kind == 5;
        const bool card = kind >= 2 && kind <= 5;
        // An absent code is sent as FF bytes here, where the other two families send zeros.
        const QByteArray code =
            pin && !isNullOrEmpty(row.code) ? PackCode(*row.code) : QByteArray(3, '\xFF');
        QByteArray cardBytes(6, '\xFF');
        char length = '\xFF';
        // A card kind without card data keeps FF in the card bytes and the length; the read-back
        // takes that as no card.
        if (card && !isNullOrEmpty(row.rawCardData)) {
            cardBytes = cardBytesOf(*row.rawCardData);
            length = static_cast<char>(lengthByteOf(row.proxLength));
        }
        int group = kind & 0x0F; // the kind lives in the low nibble only
        // Kind 3 in group 2 gives 0x03 | 0x20 = 0x23.
        for (int k = 0; k < 4; ++k) {
            if (isTrue(row.group[k]))
                group |= 0x10 << k;
        }
        const char status = isTrue(row.status1) ? 0x01 : 0x00;

        rec1 += code;
        rec1 += static_cast<char>(group);
        rec1 += status;
        // The card is split with its last half in the second record: A1B2C3D4E5F6 puts D4 E5 F6
        // here. The first half, A1 B2 C3, goes into the third record for kinds 4 and 5 only; kinds
        // 2 and 3 send FF there but still send the length.
        if (card) {
            rec2 += cardBytes.mid(3, 3);
            rec2 += static_cast<char>(group);
            rec2 += status;
        } else {
            rec2 += kFiveFF;
        }
        if (kind == 2 || kind == 3) {
            rec3 += QByteArray(3, '\xFF');
            rec3 += length;
            rec3 += '\xFF';
        } else if (kind == 4 || kind == 5) {
            rec3 += cardBytes.left(3);
            rec3 += length;
            rec3 += status;
        } else {
            rec3 += kFiveFF;
        }
    }
    return toPlanes(rec1) + toPlanes(rec2) + toPlanes(rec3);
}

ReadBack readBackFamily3(const QByteArray& group, int page, const QVector<UserRow>& slotRows,
                         CodeIndex& codes, const QString& duplicatePins, const ReadBackTexts& texts)
{
    if (slotRows.size() != 50)
        throw platform::DbError(platform::DbErrorNo::NoCurrentRecord,
                                QStringLiteral("No current record."));
    // Byte m (1 to 5) of slot k's record in block b (1 to 3); bytes beyond a short block read FF.
    const auto at = [&](int b, int m, int k) {
        // Block 3, byte 4, slot 7 lies at 500 + 150 + 7 = 657.
        const int i = (b - 1) * 250 + (m - 1) * 50 + k;
        return i < group.size() ? static_cast<uchar>(group.at(i)) : uchar(0xFF);
    };
    ReadBack out;
    out.firstPage = page;
    out.duplicatePins = duplicatePins;
    out.entries.reserve(50);
    for (int k = 0; k < 50; ++k) {
        const UserRow& before = slotRows[k];
        SlotReadBack slot;
        slot.row = before;
        UserRow& row = slot.row;
        LockChangeRecord& change = slot.change;
        const QString userNo = QString::number(before.userNumber);

        QByteArray codeBytes;
        for (int m = 1; m <= 3; ++m)
            codeBytes += static_cast<char>(at(1, m, k));
        const QString lockCode = UnpackCode(codeBytes, NibbleF::Skipped);
        const bool held = !lockCode.isEmpty();
        const int groupByte = at(1, 4, k);
        const int kind = groupByte & 0x0F;
        // FF stands for an unfilled status byte and is read as disabled.
        const int lockStatus = at(1, 5, k) == 0xFF ? 0 : at(1, 5, k);
        // Block 3 holds the first half of the card and block 2 the last, so they are read in that
        // order. For a slot sent as kind 2 or 3 the first six digits therefore come back as
        // FFFFFF.
        QString cardText;
        for (int m = 1; m <= 3; ++m)
            cardText += QStringLiteral("%1").arg(at(3, m, k), 2, 16, QLatin1Char('0')).toUpper();
        for (int m = 1; m <= 3; ++m)
            cardText += QStringLiteral("%1").arg(at(2, m, k), 2, 16, QLatin1Char('0')).toUpper();
        const int length = at(3, 4, k);
        // Either an FF length or all-FF digits means no card. A length of 0 still counts as a
        // card.
        const bool hasCard = length != 0xFF && cardText != kNoCard;
        if (!hasCard)
            cardText.clear();

        const bool emptyRow =
            isBlank(before.rawCardData) && isBlank(before.code) && isBlank(before.name);
        // Removal needs both the code and the card to be gone from the lock, and a row in which
        // neither field is null. Losing just one of them is handled as a change below.
        const bool removedAtLock = !held && !hasCard && !isBlank(before.name) && before.code &&
                                   before.rawCardData && before.userNumber > 11;

        if (held) {
            const int first = codes.firstHolder(lockCode);
            if (first != 0 && first != before.userNumber)
                out.duplicatePins = duplicatePair(first, before.userNumber) + out.duplicatePins;
        }

        // The values the lock gives the row.
        const bool rowHasCardType = !isNullOrEmpty(before.cardType);
        // The default texts are used only when the row has neither a card type nor a facility;
        // otherwise a value that cannot be kept is left blank.
        const bool noCardSource = isNullOrEmpty(before.cardType) && isNullOrEmpty(before.facility);
        QString proxLength, cardType, cardId;
        if (hasCard) {
            proxLength = QString::number(length);
            if (rowHasCardType && length != 0)
                cardType = *before.cardType;
            else if (noCardSource)
                cardType = texts.lockCardType;
            // The row's own ID survives only with a nonzero length. With no card source, a missing
            // ID or one equal to texts.noCardId is replaced by the substitute text.
            if (!isNullOrEmpty(before.cardId) && length != 0)
                cardId = *before.cardId;
            else if (noCardSource &&
                     (isNullOrEmpty(before.cardId) || *before.cardId == texts.noCardId))
                cardId = texts.cardIdInstead;
        } else {
            proxLength = page == 0 && k == 0 ? QStringLiteral("1") : QStringLiteral("0");
        }
        // Without a card the received kind nibble is ignored: a held code means kind 1, an empty
        // slot kind 0.
        const int lockKind = hasCard ? kind : (held ? 1 : 0);
        // A card alone is enough for the group bits to count, unlike in the other families, where
        // a code must be held.
        bool lockGroup[4];
        for (int g = 0; g < 4; ++g)
            lockGroup[g] = (held || hasCard) && (groupByte & (0x10 << g));

        if (removedAtLock) {
            change.Removed = -1;
            change.UserNo = userNo;
        } else {
            const auto record = [&] {
                change.Changed = -1;
                change.UserNo = userNo;
            };
            // A card-only slot (kinds 2 and 4) is sent without its code, so the lock has none to
            // compare: the row keeps the code it has.
            const bool codeSent = !(hasCard && (kind == 2 || kind == 4));
            if (!codeSent && !emptyRow && before.code) {
                // nothing to compare or write
            } else if (!emptyRow && before.code && before.code->trimmed() != lockCode) {
                record();
                change.LockCode = held ? lockCode : ChangeRemoved;
                change.PcCode = *before.code;
            } else {
                row.code = lockCode;
            }

            // Status is compared even when the row has no code, since a user may hold just a card.
            if (!emptyRow && before.status1 && (*before.status1 ? 1 : 0) != lockStatus) {
                record();
                change.UserStatus = *before.status1 ? ChangeDisabled : ChangeEnabled;
            } else {
                row.status1 = lockStatus != 0;
            }

            // The lock keeps only the last six digits of a 26-bit card (kinds 2 and 3) and the last
            // twelve of any other; the row's card is compared on those digits alone.
            bool cardSame = true;
            // cardSame starts true so that a row with null card data takes the lock's card instead
            // of recording a mismatch. keepRowCard is set only when a partial comparison matched.
            bool keepRowCard = false;
            if (before.rawCardData) {
                const QString rowCard = before.rawCardData->trimmed().toUpper();
                if (!hasCard) {
                    cardSame = rowCard.isEmpty();
                } else if (kind == 2 || kind == 3) {
                    // A row card 0001A1B2C3 matches a received FFFFFFA1B2C3 on A1B2C3. Writing the
                    // received text back would lose the leading digits, hence keepRowCard.
                    cardSame = rowCard.size() >= 6 && rowCard.right(6) == cardText.right(6);
                    keepRowCard = cardSame;
                } else if (kind == 4 || kind == 5) {
                    cardSame = rowCard.size() >= 12 && rowCard.right(12) == cardText;
                    keepRowCard = cardSame;
                } else {
                    cardSame = rowCard == cardText;
                }
            }
            // On a mismatch none of the row's card fields is touched, so its data, length, type
            // and ID stay consistent with each other.
            if (!emptyRow && !cardSame) {
                record();
                change.ProxCard = cardText.isEmpty() ? CardRemoved : CardMismatch;
            } else {
                // A row whose card matches keeps its own card data: it may hold more digits than
                // the lock stores.
                if (!keepRowCard)
                    row.rawCardData = cardText;
                row.proxLength = proxLength;
                row.cardType = cardType;
                row.cardId = cardId;
            }

            // The position matters: a code, status or card change recorded above keeps the row's
            // type as it was, while a group change recorded below does not.
            if (change.Changed == 0)
                row.proxType = QString::number(lockKind);

            for (int g = 0; g < 4; ++g) {
                if (!emptyRow && before.group[g] && *before.group[g] != lockGroup[g]) {
                    record();
                    change.Group[g] = lockGroup[g] ? ChangeAdded : ChangeRemoved;
                } else {
                    row.group[g] = lockGroup[g];
                }
            }
        }

        // A card without a code is also enough to make a blank row a new lock user.
        if (emptyRow && (held || hasCard)) {
            row.name = texts.newLockUser;
            slot.message = userNo;
        } else {
            slot.message = NoMessage;
        }

        // Keeps the index in step with the codes the rows will be saved with, for the lookups of
        // later slots and groups.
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

QByteArray MakePageVK(int page)
{
    const int first = page * 50 + 1;
    return buildFromUserTable<QByteArray>(
        QStringLiteral("MakePageVK"), std::make_pair(first, first + 49),
        [page](const QVector<UserRow>& rows) { return buildFamily3Group(rows, page); });
}

QVector<QByteArray> MakeAllPagesVK()
{
    return buildFromUserTable<QVector<QByteArray>>(
        QStringLiteral("MakePageVK"), std::nullopt,
        [](const QVector<UserRow>& rows) -> QVector<QByteArray> {
            QVector<QByteArray> groups;
            for (int p = 0; p < Family3Groups; ++p) {
                const int first = p * 50 + 1;
                // A group with no rows at all ends the whole build with a message, and the groups
                // already built are dropped. One with only some rows missing goes on to
                // buildFamily3Group.
                const bool any = std::any_of(rows.begin(), rows.end(), [&](const UserRow& r) {
                    return r.userNumber >= first && r.userNumber <= first + 49;
                });
                if (!any) {
                    platform::tell(texts::LangText(1572), platform::MsgIcon::None,
                                   texts::ProgramTitle);
                    return {};
                }
                groups.append(buildFamily3Group(rows, p));
            }
            return groups;
        });
}

namespace {

constexpr unsigned kFamily3Columns = ColName | ColCode | ColStatus | ColGroups | ColCard;

// slotRows is handed back because the save needs the same unmodified rows that the decisions were
// made against.
ReadBack decideGroup(const QVector<UserRow>& all, const QByteArray& group, int page,
                     CodeIndex& codes, const QString& duplicatePins, const ReadBackTexts& texts,
                     QVector<UserRow>& slotRows)
{
    const int first = page * 50 + 1;
    slotRows = rowsOfRange(all, first, first + 49);
    return readBackFamily3(group, page, slotRows, codes, duplicatePins, texts);
}

} // namespace

bool UnMakePageVK(const QByteArray& group, int page, const QString& table)
{
    auto db = datastore::openAccountDbOrShow();
    if (!db)
        return false;
    const QString name = userTableName(table);
    const int first = page * 50 + 1;
    // Read without a range, so a code held by a user outside this group still counts as a
    // duplicate.
    CodeIndex codes = readCodeIndex(*db, name);
    QVector<UserRow> slotRows;
    const ReadBack rb =
        decideGroup(readUserRows(*db, name, first, first + 49), group, page, codes,
                    current().DuplicatePins, ReadBackTexts::fromTextTable(), slotRows);
    commitReadBack(*db, name, slotRows, rb, kFamily3Columns);
    return true;
}

QVector<ReadBack> SaveReceivedPagesVK(platform::Database& db, const QVector<QByteArray>& groups,
                                      const QString& table)
{
    const QString name = userTableName(table);
    // Read once for all groups: no two groups share a user, so an earlier save leaves the later
    // rows valid.
    const QVector<UserRow> all = readUserRows(db, name);
    CodeIndex codes = codeIndexOf(all);
    const ReadBackTexts texts = ReadBackTexts::fromTextTable();
    QVector<ReadBack> decided;
    QString duplicatePins = current().DuplicatePins;
    platform::Transaction tx(db);
    for (int p = 0; p < groups.size(); ++p) {
        // An empty entry is skipped but keeps its place, so p still gives the right users for the
        // entries after it.
        if (groups[p].isEmpty())
            continue;
        QVector<UserRow> slotRows;
        decided.append(decideGroup(all, groups[p], p, codes, duplicatePins, texts, slotRows));
        duplicatePins = decided.last().duplicatePins;
        saveReadBack(db, name, slotRows, decided.last(), kFamily3Columns);
    }
    // An exception in any group leaves the function before this commit, so no read-back reaches
    // the caller for publishing.
    tx.commit();
    return decided;
}

bool UnMakePagesVK(const QVector<QByteArray>& groups, const QString& table)
{
    auto db = datastore::openAccountDbOrShow();
    if (!db)
        return false;
    const QVector<ReadBack> decided = SaveReceivedPagesVK(*db, groups, table);
    for (const ReadBack& rb : decided)
        publishReadBack(rb);
    return true;
}

} // namespace users
