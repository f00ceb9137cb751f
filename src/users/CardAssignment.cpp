/*
 * Moves card data between an enrolled list, the Users table and the slot tables of the locks, and
 * words the question asked before a removal. assignCards pairs the list with user rows, checks the
 * whole run, and then writes the users and their slots together. removeCard goes the other way and
 * gives up slots that end without a credential. Both work out a slot's new kind through the
 * proxTypeAfter functions, which read the stored kind and fall back on the slot's code when it is
 * blank. Slots are found through the HeldSlots helpers.
 */
#include "users/CardAssignment.h"

#include "texts/TextTable.h"
#include "users/HeldSlots.h"

#include <map>

namespace users {

using cards::EnrolledCard;
using platform::Database;

namespace {

// Compared exactly: another case or a stray blank makes the card count as another type.
const QString Hid26 = QStringLiteral("HID26bit");

// The stored kind 0 to 5; -1 for an empty value; nothing for anything else.
std::optional<int> storedKind(const QVariant& stored)
{
    // This test comes before the number is parsed, because a blank would fail to parse and be
    // taken for a foreign value. The two results differ for the callers: -1 means work the kind
    // out from the code, nothing means leave the stored value alone.
    if (!stored.isValid() || stored.isNull() || stored.toString().trimmed().isEmpty())
        return -1;
    bool ok = false;
    const int n = stored.toString().trimmed().toInt(&ok);
    if (!ok || n < 0 || n > 5)
        return std::nullopt;
    return n;
}

// The odd kinds have the PIN part: 1 is a PIN alone, 3 and 5 are a PIN with a card.
bool hasPin(int kind)
{
    return kind == 1 || kind == 3 || kind == 5;
}

QString slotCode(Database& db, const HeldSlot& slot)
{
    return db
        .scalar(QStringLiteral("SELECT Code FROM %1 WHERE [User Number] = ?")
                    .arg(Database::quoteIdentifier(slot.table)),
                {slot.userNumber})
        .toString();
}

} // namespace

// The old card part is dropped and only the PIN part survives. A stored 4 with an "HID26bit" card
// becomes 2, a stored 1 becomes 3, and an empty kind with code "1234" and another card type
// becomes 5.
std::optional<int> proxTypeAfterCard(const QVariant& stored, const QString& code,
                                     const QString& typeName)
{
    const std::optional<int> kind = storedKind(stored);
    if (!kind)
        return std::nullopt;
    const bool pin = *kind < 0 ? !code.trimmed().isEmpty() : hasPin(*kind);
    const bool hid = typeName == Hid26;
    return hid ? (pin ? 3 : 2) : (pin ? 5 : 4);
}

// A result of 0 makes removeCard give the slot up, so a foreign value must come back as nothing
// and not as 0.
std::optional<int> proxTypeAfterRemoval(const QVariant& stored, const QString& code)
{
    const std::optional<int> kind = storedKind(stored);
    if (!kind)
        return std::nullopt;
    const bool pin = *kind < 0 ? !code.trimmed().isEmpty() : hasPin(*kind);
    return pin ? 1 : 0;
}

AssignOutcome assignCards(Database& db, int firstUserId, QVector<EnrolledCard>& cards,
                          bool cancelled)
{
    AssignOutcome out;
    if (cancelled)
        return {AssignOutcome::Cancelled};
    // Only the first card's length is tested here; the later cards are covered by the holder check
    // alone.
    if (cards.isEmpty() || cards[0].rawCardData.size() < 12)
        return {AssignOutcome::NoCard};
    const EnrolledCard& first = cards[0];
    // An "Unknown" card may come without facility and card number, since its raw data is enough to
    // store it.
    if (first.typeName != QLatin1String("Unknown") &&
        (first.typeName.isEmpty() || first.facility.isEmpty() || first.cardNumber.isEmpty() ||
         first.rawCardData.isEmpty()))
        return {AssignOutcome::Incomplete};

    // The receiving users, in ascending UserID from the selected one.
    struct Receiver {
        // The row is written back by rowid, so each update reaches exactly the row that was read
        // here.
        qint64 rowid;
        int userId;
        QVariant userInLock;
    };
    QVector<Receiver> receivers;
    {
        platform::PreparedStatement st =
            db.prepare(QStringLiteral("SELECT rowid, UserID, UserInLock FROM Users WHERE UserID >= "
                                      "? ORDER BY UserID LIMIT ?"));
        st.bind({firstUserId, static_cast<int>(cards.size())});
        while (st.next())
            receivers.append({st.value(0).toLongLong(), st.value(1).toInt(),
                              st.isNull(2) ? QVariant() : st.value(2)});
    }
    // The empty test stands before first(), which must not be called on an empty list. With five
    // cards and three users left, available is 3; when the selected user does not exist it is 0.
    if (receivers.size() < cards.size() || receivers.isEmpty() ||
        receivers.first().userId != firstUserId) {
        out.kind = AssignOutcome::PastLastUser;
        out.available = receivers.isEmpty() || receivers.first().userId != firstUserId
                            ? 0
                            : static_cast<int>(receivers.size());
        return out;
    }

    // Every card of the run, not only the first, must be free or already the receiver's.
    {
        platform::PreparedStatement st =
            db.prepare(QStringLiteral("SELECT UserID FROM Users WHERE RawCardData = ? AND UserID "
                                      "<> ? ORDER BY rowid LIMIT 1"));
        for (qsizetype k = 0; k < cards.size(); ++k) {
            // An empty value would match users whose card field is blank, such as those removeCard
            // has cleared.
            if (cards[k].rawCardData.isEmpty())
                continue;
            // Leaving out the receiver lets a user be enrolled again with the card they already
            // have. Indexing receivers by k is sound because the count was checked above.
            st.bind({cards[k].rawCardData, receivers[k].userId});
            if (st.next())
                return {AssignOutcome::HeldByOther, st.value(0).toInt()};
        }
    }

    // A receiving user in a master slot stops the run before anything is written.
    HeldSlotFinder finder(db);
    // Runs parallel to receivers and cards: entry k holds the slots of receiver k, and the write
    // loop below uses it without searching again.
    QVector<QVector<HeldSlot>> slotsOf;
    for (const Receiver& r : receivers) {
        slotsOf.append(finder.find(r.userId, r.userInLock));
        for (const HeldSlot& s : slotsOf.last())
            if (s.userNumber == 1)
                return {AssignOutcome::MasterSlot};
    }

    platform::Transaction tx(db);
    platform::PreparedStatement writeUser = db.prepare(QStringLiteral(
        "UPDATE Users SET CardType = ?, Facility = ?, CardCode = ?, RawCardData = ?, "
        "ProxLength = ? WHERE rowid = ?"));
    // Each lock's statements are prepared once for the whole run.
    struct SlotStatements {
        platform::PreparedStatement readCode;
        platform::PreparedStatement write;
    };
    // A std::map keeps its elements in place when others are added, so the reference statementsOf
    // returns stays valid as more locks turn up.
    std::map<QString, SlotStatements> statements;
    auto statementsOf = [&](const QString& table) -> SlotStatements& {
        auto it = statements.find(table);
        if (it == statements.end()) {
            const QString t = Database::quoteIdentifier(table);
            it =
                statements
                    .emplace(
                        table,
                        SlotStatements{
                            db.prepare(QStringLiteral("SELECT Code FROM %1 WHERE [User Number] = ?")
                                           .arg(t)),
                            db.prepare(
                                QStringLiteral("UPDATE %1 SET CardType = ?, Facility = ?, "
                                               "RawCardData = ?, CardCode = ?, ProxLength = ?, "
                                               "ProxType = ? WHERE [User Number] = ?")
                                    .arg(t))})
                    .first;
        }
        return it->second;
    };
    for (qsizetype k = 0; k < cards.size(); ++k) {
        EnrolledCard& card = cards[k];
        // The Users row takes the values at full length; the slot tables below get them cut to
        // fixed lengths.
        writeUser.execute({card.typeName, card.facility, card.cardNumber, card.rawCardData,
                           card.bitLength, receivers[k].rowid});
        card.userNumber = QString::number(receivers[k].userId);
        for (const HeldSlot& s : std::as_const(slotsOf[k])) {
            SlotStatements& st = statementsOf(s.table);
            // The code counts only when the slot's stored kind is blank; a null code is read as no
            // PIN.
            st.readCode.bind({s.userNumber});
            const QString code = st.readCode.next() && !st.readCode.isNull(0)
                                     ? st.readCode.value(0).toString()
                                     : QString();
            const std::optional<int> kind = proxTypeAfterCard(s.proxType, code, card.typeName);
            // The order follows the slot statement, where RawCardData comes before CardCode, the
            // reverse of the Users statement. When no kind is returned, the slot's own value is
            // written back unchanged.
            st.write.execute({card.typeName.left(20), card.facility.left(6),
                              card.rawCardData.left(48), card.cardNumber.left(12),
                              card.bitLength.left(20),
                              kind ? QVariant(QString::number(*kind)) : s.proxType, s.userNumber});
        }
    }
    tx.commit();
    // Blanking waits until after the commit, so a write that throws leaves the card data in the
    // list.
    for (EnrolledCard& card : cards) {
        const QString userNumber = card.userNumber;
        const QString bits = card.bitLength;
        card = EnrolledCard();
        card.userNumber = userNumber;
        card.bitLength = bits;
    }
    return out;
}

void removeCard(Database& db, int userId, bool withSlots)
{
    platform::Transaction tx(db);
    if (withSlots) {
        QVector<int> doorsLeft;
        // The new kind is worked out before the update, while the slot's code and old kind can
        // still be read.
        for (const HeldSlot& s : heldSlots(db, userId)) {
            const std::optional<int> kind = proxTypeAfterRemoval(s.proxType, slotCode(db, s));
            db.execute(QStringLiteral("UPDATE %1 SET CardID = '', CardType = '', Facility = '', "
                                      "RawCardData = '', CardCode = '', ProxLength = '0', "
                                      "ProxType = ? WHERE [User Number] = ?")
                           .arg(Database::quoteIdentifier(s.table)),
                       {kind ? QVariant(QString::number(*kind)) : s.proxType, s.userNumber});
            // A slot with kind 1 still opens by PIN and stays with the user, and so does one with
            // a foreign kind.
            if (kind && *kind == 0) {
                blankSlot(db, s);
                doorsLeft.append(s.door);
            }
        }
        // A door where another slot still holds the user (with a PIN) keeps its bits.
        leaveDoorsNoLongerHeld(db, userId, doorsLeft);
    }
    // Runs with or without the slots, so the user's own row loses the card in both cases.
    db.execute(QStringLiteral("UPDATE Users SET CardType = '', Facility = '', CardCode = '', "
                              "RawCardData = '', CardID = '' WHERE UserID = ?"),
               {userId});
    tx.commit();
}

std::optional<CardHolder> findUserByCard(Database& db, const QString& rawCardData)
{
    // Sorting by rowid makes the answer the same each time when several rows have the card. A null
    // name or code is returned as an empty string.
    platform::PreparedStatement st = db.prepare(QStringLiteral(
        "SELECT UserID, User, Code FROM Users WHERE RawCardData = ? ORDER BY rowid LIMIT 1"));
    st.bind({rawCardData});
    if (!st.next())
        return std::nullopt;
    return CardHolder{st.value(0).toInt(), st.isNull(1) ? QString() : st.value(1).toString(),
                      st.isNull(2) ? QString() : st.value(2).toString()};
}

QString removeCardQuestion(int userId, const QString& userName, const ShownCard& card)
{
    const QString name = userName.trimmed();
    const QString user = name.isEmpty() ? texts::LangText(3915).arg(userId)
                                        : texts::LangText(3914).arg(name, QString::number(userId));
    QString shown;
    // The order of the cases matters: raw data alone leads to text 3917, while a facility or a
    // card number, even without the other, leads to 3916.
    if (card.rawCardData.trimmed().isEmpty() && card.cardNumber.trimmed().isEmpty())
        shown = texts::LangText(3918);
    else if (card.facility.trimmed().isEmpty() && card.cardNumber.trimmed().isEmpty())
        shown = texts::LangText(3917).arg(card.typeName.trimmed(), card.rawCardData.trimmed());
    else
        shown = texts::LangText(3916).arg(card.typeName.trimmed(), card.facility.trimmed(),
                                          card.cardNumber.trimmed());
    QString question = texts::LangText(2445);
    // Both places must be there before arg is used. The two-string form fills them in one pass, so
    // a "%2" inside a user's name is not taken for a place.
    if (question.contains(QLatin1String("%1")) && question.contains(QLatin1String("%2")))
        question = question.arg(user, shown);
    else
        question += QLatin1Char(' ') + user + QStringLiteral(": ") + shown;
    return question + QStringLiteral("\r\n") + QString(31, QLatin1Char(' ')) +
           texts::LangText(2443);
}

} // namespace users
