/*
 * Copies the users held in each lock's table into the Users table of the same account and links
 * each slot to its global user by number. ImportUser lists the accounts from the index and gives
 * each one a transaction and an AccountImport, which goes through the locks in order and through
 * the slots of each lock. A slot's old-form card is converted first; then the slot is matched to a
 * user already there or copied into a free row. GlobalUsers holds the Users rows in memory, so
 * code that writes a row must also update that copy, or later slots are compared with old values.
 */
#include "upgrade/UserImport.h"

#include "accounts/LockTables.h"
#include "datastore/AccountDb.h"
#include "datastore/Binary.h"
#include "datastore/Descriptions.h"
#include "platform/Database.h"
#include "platform/Prompt.h"
#include "upgrade/CardConvert.h"

#include <QFileInfo>
#include <QHash>

#include <set>

namespace upgrade {

using platform::Database;
using platform::DbError;

namespace {

// The G and L columns of Users get -1 for a set flag and 0 for a cleared one.
constexpr int kTrue = -1;
constexpr int kFalse = 0;
// takeName passes these lengths on to the refusal text too, so the number the user reads is the
// one the cut used.
constexpr int kFirstNameLength = 14;
constexpr int kLastNameLength = 15;
// Goes through splitName like any other name, so such a user gets the first name "No" and the last
// name "Name".
const QString kNoName = QStringLiteral("No Name");

// Table names come from the File column of Accounts and cannot be bound as SQL parameters, so they
// are quoted into the statement text.
QString q(const QString& identifier)
{
    return Database::quoteIdentifier(identifier);
}

// One row of Users as the import sees it.
struct GlobalUser {
    // Addresses the row in every UPDATE of Users here; slots refer to the user by userId instead,
    // through GblUsNo.
    qint64 rowid = 0;
    int userId = 0;
    QString code;
    QString raw;
    // Door sets as stored, in hex text: the doors that know the user, and those of them where the
    // user is enabled.
    QVariant inLock;
    QVariant enabled;
    QVariant lastName;
    // True while the row waits in m_free; such a row is in neither look-up.
    bool free = false;
};

// The global users of one account with their look-ups by code and by card.
class GlobalUsers {
public:
    // Reads the whole table once, in rowid order, so that matching needs no query for each slot.
    explicit GlobalUsers(Database& db) : m_db(db)
    {
        platform::Recordset rs = db.query(QStringLiteral(
            "SELECT rowid, UserID, \"User\", Code, RawCardData, UserInLock, UserEnabled, LastName "
            "FROM Users ORDER BY rowid"));
        for (; !rs.isEOF(); rs.moveNext()) {
            GlobalUser u;
            u.rowid = rs.value(0).toLongLong();
            u.userId = rs.value(1).toInt();
            u.code = rs.value(3).toString();
            u.raw = rs.value(4).toString();
            u.inLock = rs.value(5);
            u.enabled = rs.value(6);
            u.lastName = rs.value(7);
            // Only name, code and card decide whether a row is free. Its door sets do not count,
            // and importSlot builds on whatever they hold.
            u.free = rs.value(2).toString().isEmpty() && u.code.isEmpty() && u.raw.isEmpty();
            m_highest = qMax(m_highest, u.userId);
            append(u);
        }
    }

    // The first user (in table order) with the slot's code and/or card; -1 when none.
    int match(const QString& code, const QString& raw) const
    {
        // With a code the look-up goes by code, and the card must then agree if the slot has one.
        // A slot with code 1234 and no card matches the first user with code 1234, whatever that
        // user's card; a slot with code 1234 and a card passes over a user with code 1234 and no
        // card. With no code, the card alone decides.
        const QVector<int>& candidates = code.isEmpty() ? m_byRaw.value(raw) : m_byCode.value(code);
        for (int i : candidates) {
            if (code.isEmpty() || raw.isEmpty() || m_users[i].raw == raw)
                return i;
        }
        return -1;
    }

    // The free row with the lowest UserID; a new row after the highest number when none is free.
    int takeFree()
    {
        // No row has a UserID above m_highest, so appendRow is sure to insert here and m_free is
        // not empty on the next line.
        if (m_free.empty())
            appendRow(m_highest + 1);
        // The set is ordered by UserID and then by position, so its first entry has the lowest
        // number.
        const int i = m_free.begin()->second;
        m_free.erase(m_free.begin());
        // The row is now in neither m_free nor the look-ups. The caller must fill in its code and
        // card and then call indexKeys, or later slots cannot find it.
        m_users[i].free = false;
        return i;
    }

    // Adds an empty, free row with this number; does nothing when the number is taken. It may grow
    // m_users, so a GlobalUser reference obtained earlier must not be used after the call.
    void appendRow(int userId)
    {
        for (const GlobalUser& u : m_users) {
            if (u.userId == userId)
                return;
        }
        m_db.execute(QStringLiteral("INSERT INTO Users (UserID) VALUES (?)"), {userId});
        GlobalUser u;
        // The new rowid must be asked for right after the INSERT, before another insert on this
        // connection replaces it.
        u.rowid = m_db.scalar(QStringLiteral("SELECT last_insert_rowid()")).toLongLong();
        u.userId = userId;
        u.free = true;
        m_highest = qMax(m_highest, userId);
        append(u);
    }

    // Call it once for a row, after its code and card are set: it appends without looking for an
    // earlier entry. An empty key is left out, so users without a card are not found as sharing
    // one.
    void indexKeys(int i)
    {
        if (!m_users[i].code.isEmpty())
            m_byCode[m_users[i].code].append(i);
        if (!m_users[i].raw.isEmpty())
            m_byRaw[m_users[i].raw].append(i);
    }

    GlobalUser& operator[](int i) { return m_users[i]; }

private:
    // Puts the row in exactly one place: the free set, or the look-ups by code and card.
    void append(const GlobalUser& u)
    {
        m_users.append(u);
        const int i = int(m_users.size()) - 1;
        if (u.free)
            m_free.insert({u.userId, i});
        else
            indexKeys(i);
    }

    Database& m_db;
    QVector<GlobalUser> m_users;
    QHash<QString, QVector<int>> m_byCode;
    QHash<QString, QVector<int>> m_byRaw;
    // Pairs of UserID and position in m_users. Positions stay valid because rows are only ever
    // appended.
    std::set<std::pair<int, int>> m_free;
    // Highest UserID seen, and at least 0, so the first row added to an empty table gets number 1.
    int m_highest = 0;
};

// Turns a stored hex door set into bytes. Bad hex is thrown on as a DbError with the stored text
// added, because ImportUser catches only that type to show the error box and end the import.
QByteArray doorSet(const QVariant& stored)
{
    try {
        return datastore::H2A(stored.toString());
    } catch (const hexconvert::HexFormatError& e) {
        throw DbError(e.number(), e.description() + QStringLiteral(" (H2A): ") + stored.toString());
    }
}

// Door d is bit d-1; a door outside 1 to 96 sets no bit.
void setDoor(QByteArray& set, int door, bool value)
{
    // Door 1 is bit 0 and door 10 is bit 9. With value false the bit is cleared, which importSlot
    // uses for a user disabled at this door.
    if (door >= 1 && door <= accounts::kMaxLockNo)
        datastore::SetBit(value, set, door - 1);
}

// Why the name rule keeps a lock user's name out of Global Users, in the program's own English.
QString refusalReason(datastore::DescriptionFault fault, int most)
{
    using datastore::DescriptionFault;
    // An empty result means the name is not refused. TooLong belongs there because a long name is
    // cut, and Empty because importSlot has already put "No Name" in place of an empty name.
    switch (fault) {
    case DescriptionFault::HiddenCharacter:
        return QStringLiteral("it holds a control or invisible format character, a line or "
                              "paragraph separator, a mark that changes the direction of text, or "
                              "half of a character");
    case DescriptionFault::MisplacedCharacter:
        return QStringLiteral("it holds a joiner, a tag, a variation selector or a number sign "
                              "where no writing needs one");
    case DescriptionFault::NeedlessNonJoiner:
        return QStringLiteral("it holds a zero-width non-joiner after a letter that never joins "
                              "the next one, so it reads the same as the name without it");
    case DescriptionFault::NothingVisible:
        return QStringLiteral("nothing of it can be seen");
    case DescriptionFault::CutToNothing:
        return QStringLiteral("its first character alone is longer than the %1 characters a "
                              "global user's first or last name holds, so a cut would leave "
                              "nothing of it")
            .arg(most);
    case DescriptionFault::StackedMarks:
        return QStringLiteral("a character of it carries more than four combining marks, or the "
                              "same mark twice in a row");
    case DescriptionFault::None:
    case DescriptionFault::Empty:
    case DescriptionFault::TooLong:
        break;
    }
    return {};
}

// The global user's name parts for a lock user's name, or (in reason) why the name cannot be
// taken: the rule of every name, and a cut to a part's length that would leave nothing. A name
// longer than the parts hold is cut, as the parts always were.
NameParts takeName(const QString& name, QString& reason)
{
    // The cuts are checked before the name rule, so a name that fails both is listed with the
    // reason about the cut. The parts come back even when reason is set; the caller must then drop
    // them.
    const NameParts parts = splitName(name);
    const int blank = static_cast<int>(name.indexOf(QLatin1Char(' ')));
    const QString first = blank < 0 ? name : name.left(blank);
    // Compares the part before and after the cut: only a part that had text and lost all of it is
    // refused. "Anna " has an empty last name to begin with and passes this check.
    if (!first.isEmpty() && parts.first.isEmpty()) {
        reason = refusalReason(datastore::DescriptionFault::CutToNothing, kFirstNameLength);
    } else if (parts.last && parts.last->isEmpty() && !name.mid(blank + 1).isEmpty()) {
        // The limit passed is the name's own length, so a long name is not refused for its length.
        reason = refusalReason(datastore::DescriptionFault::CutToNothing, kLastNameLength);
    } else if (const datastore::DescriptionFault fault =
                   datastore::descriptionFault(name, static_cast<int>(name.size()));
               fault != datastore::DescriptionFault::None) {
        reason = refusalReason(fault, 0);
    }
    return parts;
}

// Belongs to one AccountImport, so the numbers shown start again with each account.
struct Counters {
    int processed = 0;
    // The number the next copied user will have: it is shown before the copy and raised after it,
    // so the first user shows as 1.
    int importNumber = 1;
    int duplicates = 0;
};

// Imports one account and is run once. The constructor already reads the Users table, so the
// object must be made after the account's transaction has begun and thrown away with it.
class AccountImport {
public:
    AccountImport(const UpgradeContext& ctx, Database& db, const QString& file,
                  QStringList& skippedNames)
        : m_ctx(ctx), m_db(db), m_users(db), m_file(file), m_skippedNames(skippedNames)
    {
    }

    void run()
    {
        platform::Recordset locks = m_db.query(
            QStringLiteral("SELECT File, Description, DoorNo FROM Accounts ORDER BY rowid"));
        // The position counts every row of Accounts, including those with a door number of their
        // own, so a third lock without a DoorNo becomes door 3.
        for (int position = 1; !locks.isEOF(); locks.moveNext(), ++position) {
            const QString file = locks.text(QStringLiteral("File"));
            const QVariant doorNo = locks.value(QStringLiteral("DoorNo"));
            const int door = doorNo.isNull() ? position : doorNo.toInt();
            const QString description = locks.text(QStringLiteral("Description"));
            if (m_ctx.progress)
                emit m_ctx.progress->lockDescription(shownName(description));
            m_ctx.status(QStringLiteral("Importing Users From Door ") + shownName(description));
            // The name must have the form of a lock user table and the table must exist. Otherwise
            // the exception ends the import and undoes this account, so that no lock is left out
            // unnoticed.
            if (datastore::lockNumberOfUserTable(file) == 0 || !m_db.tableExists(file))
                throw DbError(
                    platform::DbErrorNo::TableNotFound,
                    QStringLiteral("The lock user table '%1' of lock '%2' does not exist.")
                        .arg(file, description));
            importLock(file, description, door);
            // Lets the window repaint and its clock run during a long import.
            platform::prompt().processEvents();
        }
    }

private:
    void importLock(const QString& table, const QString& description, int door)
    {
        const QStringList columns = m_db.columnNames(table);
        auto has = [&](const char* c) {
            return columns.contains(QString::fromLatin1(c), Qt::CaseInsensitive);
        };
        // The query below may name ProxFormat only when the table has that column; otherwise
        // SQLite rejects the whole statement.
        const bool oldCards = has("ProxFormat") && has("ProxCode");
        // A slot whose only credential is a card of the previous release is selected too.
        platform::Recordset selected = m_db.query(
            QStringLiteral(
                "SELECT rowid AS SlotRow, * FROM %1 WHERE Code <> '' OR (RawCardData <> '' OR "
                "ProxType <> '0')%2 ORDER BY rowid")
                .arg(q(table), oldCards ? QStringLiteral(" OR ProxFormat > 0") : QString()));
        // Counts every selected slot. One selected only for its ProxType can turn out to have
        // neither code nor card, so this total may exceed the users imported plus the duplicates.
        m_counters.processed += selected.recordCount();
        emitCount(&UpgradeProgress::processedCount, QString::number(m_counters.processed));
        for (; !selected.isEOF(); selected.moveNext()) {
            importSlot(table, selected, description, door, oldCards);
            platform::prompt().processEvents();
        }
    }

    // Handles one slot in a fixed order: convert an old card, look for a matching user, then
    // either add the door to that user or fill a free row. Conversion must come first, because
    // matching uses the converted card data.
    void importSlot(const QString& table, const platform::Recordset& slot,
                    const QString& description, int door, bool oldCards)
    {
        // The slot's rowid, selected under this alias since "*" does not include it; the updates
        // of the slot go by it.
        const QVariant slotRow = slot.value(QStringLiteral("SlotRow"));
        const QString userNumber = slot.text(QStringLiteral("User Number"));
        if (m_ctx.progress)
            emit m_ctx.progress->userNumber(userNumber);
        QString code = slot.text(QStringLiteral("Code"));
        QString raw = slot.text(QStringLiteral("RawCardData"));
        QString cardType = slot.text(QStringLiteral("CardType"));
        QVariant cardCode = slot.value(QStringLiteral("CardCode"));
        std::optional<int> proxLength;

        // The recordset still shows the slot as it was read, so the converted values are also kept
        // in the local variables, which the rest of the method uses.
        if (oldCards && slot.number(QStringLiteral("ProxFormat")) > 0) {
            cardCode = slot.value(QStringLiteral("ProxCode"));
            // Values must be added in the order of the question marks in set; the rowid for the
            // WHERE clause comes last.
            QVariantList values{cardCode};
            QString set = QStringLiteral("CardCode = ?");
            if (const CardLayout* layout =
                    layoutOfProxFormat(int(slot.number(QStringLiteral("ProxFormat"))))) {
                // The converter takes one text of type name, facility and card code, each followed
                // by a bar. For a format without a layout this block is skipped and only CardCode
                // is written.
                const QString record = layout->typeName + QLatin1Char('|') +
                                       slot.text(QStringLiteral("Facility")) + QLatin1Char('|') +
                                       slot.text(QStringLiteral("ProxCode")) + QLatin1Char('|');
                raw = layout->convert(record);
                cardType = layout->typeName;
                proxLength = layout->bitLength;
                const bool is26 = layout->typeName == kHid26Name;
                // The ProxType depends on the layout and on whether the slot also has a code: 2 or
                // 3 for the kHid26Name layout, 4 or 5 for the others, the higher of each pair with
                // a code. A slot with code 1234 and another layout gets 5.
                const QString kind = code.isEmpty()
                                         ? (is26 ? QStringLiteral("2") : QStringLiteral("4"))
                                         : (is26 ? QStringLiteral("3") : QStringLiteral("5"));
                set +=
                    QStringLiteral(", CardType = ?, RawCardData = ?, ProxType = ?, ProxLength = ?");
                values << cardType << raw << kind << QString::number(layout->bitLength);
            }
            values << slotRow;
            m_db.execute(QStringLiteral("UPDATE %1 SET %2 WHERE rowid = ?").arg(q(table), set),
                         values);
        }
        // Nothing to match or copy. This test follows the conversion because a slot with only an
        // old card may have got its card data just now.
        if (code.isEmpty() && raw.isEmpty())
            return;

        const int found = m_users.match(code, raw);
        const bool status = slot.flag(QStringLiteral("Status1"));
        // The user is already there, from before or from an earlier slot: only the link and this
        // door's bits change. The user's name, code and card stay as they are, so the look-ups
        // need no update.
        if (found >= 0) {
            GlobalUser& u = m_users[found];
            QByteArray inLock = doorSet(u.inLock);
            QByteArray enabled = doorSet(u.enabled);
            setDoor(inLock, door, true);
            setDoor(enabled, door, status);
            m_db.execute(QStringLiteral("UPDATE %1 SET GblUsNo = ? WHERE rowid = ?").arg(q(table)),
                         {u.userId, slotRow});
            // The copy in memory must follow the row. If the same user comes up at door 1 and then
            // at door 3, the second pass starts from this set and ends with bits 0 and 2; from an
            // old copy, door 1 would be lost.
            u.inLock = datastore::BytesToHex(inLock);
            u.enabled = datastore::BytesToHex(enabled);
            m_db.execute(
                QStringLiteral("UPDATE Users SET UserInLock = ?, UserEnabled = ? WHERE rowid = ?"),
                {u.inLock, u.enabled, u.rowid});
            ++m_counters.duplicates;
            emitCount(&UpgradeProgress::duplicatesText, QString::number(m_counters.duplicates) +
                                                            QStringLiteral(" Duplicate(s) Found"));
            return;
        }

        // takeFree may grow m_users, so the reference is taken only afterwards.
        const int i = m_users.takeFree();
        GlobalUser& u = m_users[i];
        QByteArray inLock = doorSet(u.inLock);
        QByteArray enabled = doorSet(u.enabled);
        m_ctx.status(QStringLiteral("Importing Users From Door - %1 : User Number %2")
                         .arg(shownName(description), userNumber));
        emitCount(&UpgradeProgress::importedCount, QString::number(m_counters.importNumber));

        QString name = slot.text(QStringLiteral("Name"));
        // The slot is always linked to its user; a name or card type is added only where the slot
        // has none. The texts in slotSet and the entries of slotValues must stay in step.
        QStringList slotSet{QStringLiteral("GblUsNo = ?")};
        QVariantList slotValues{u.userId};
        if (name.isEmpty()) {
            name = kNoName;
            slotSet << QStringLiteral("Name = ?");
            slotValues << name;
        }
        // A name the rule refuses stays in the lock as it was, but the global user is named as
        // a nameless slot's is, and the name is listed.
        QString reason;
        // reason starts empty and is filled only on refusal, so testing it is enough.
        NameParts parts = takeName(name, reason);
        if (!reason.isEmpty()) {
            m_skippedNames.append(
                QStringLiteral("%1, lock \"%2\", slot %3: \"%4\": %5")
                    .arg(m_file, shownName(description), userNumber, shownName(name), reason));
            // Only the global user's name is replaced; name is not written back, since slotSet
            // holds a Name only for a slot that had none.
            parts = splitName(kNoName);
        }
        // Without a blank in the name the LastName column is left alone, so the combined "User"
        // text is built with the last name the row already has.
        const QString lastName = parts.last ? *parts.last : u.lastName.toString();

        QVariant cardId; // not written unless the card was entered at the lock
        // Card data without a card type. A card converted above has its layout's name as type and
        // does not come here.
        if (!raw.isEmpty() && cardType.isEmpty()) {
            cardType = QStringLiteral("Entered at Lock");
            slotSet << QStringLiteral("CardType = ?");
            slotValues << cardType;
            if (slot.text(QStringLiteral("CardID")).isEmpty()) {
                cardId = QStringLiteral("No Id");
                slotSet << QStringLiteral("CardID = ?");
                slotValues << cardId;
            }
        }
        slotValues << slotRow;
        m_db.execute(QStringLiteral("UPDATE %1 SET %2 WHERE rowid = ?")
                         .arg(q(table), slotSet.join(QStringLiteral(", "))),
                     slotValues);

        setDoor(inLock, door, true);
        setDoor(enabled, door, status);
        QStringList set{QStringLiteral("FirstName = ?"),   QStringLiteral("\"User\" = ?"),
                        QStringLiteral("Code = ?"),        QStringLiteral("CardCode = ?"),
                        QStringLiteral("Facility = ?"),    QStringLiteral("CardType = ?"),
                        QStringLiteral("RawCardData = ?"), QStringLiteral("UserInLock = ?"),
                        QStringLiteral("UserEnabled = ?")};
        // The first nine values match the nine columns above one for one. Further columns must be
        // added after them, because values[7] and values[8] are read back below as the two door
        // sets.
        QVariantList values{parts.first,
                            parts.first + QLatin1Char(' ') + lastName,
                            code,
                            cardCode,
                            slot.value(QStringLiteral("Facility")),
                            cardType.isEmpty() ? slot.value(QStringLiteral("CardType"))
                                               : QVariant(cardType),
                            raw,
                            datastore::BytesToHex(inLock),
                            datastore::BytesToHex(enabled)};
        if (parts.last) {
            set << QStringLiteral("LastName = ?");
            values << *parts.last;
        }
        if (!cardId.isNull()) {
            set << QStringLiteral("CardID = ?");
            values << cardId;
        }
        // Set only for a card converted in this call; otherwise the column keeps what it has.
        if (proxLength) {
            set << QStringLiteral("ProxLength = ?");
            values << QString::number(*proxLength);
        }
        for (int g = 1; g <= 4; ++g) {
            set << QStringLiteral("G%1 = ?").arg(g) << QStringLiteral("L%1 = ?").arg(g);
            values << (slot.flag(QStringLiteral("Group%1").arg(g)) ? kTrue : kFalse)
                   << (slot.flag(QStringLiteral("Level%1").arg(g)) ? kTrue : kFalse);
        }
        values << u.rowid;
        platform::prompt().processEvents();
        m_db.execute(QStringLiteral("UPDATE Users SET %1 WHERE rowid = ?")
                         .arg(set.join(QStringLiteral(", "))),
                     values);
        // The copy is brought up to date before indexKeys, which reads code and card from it. From
        // here on a later slot with the same code and card counts as a duplicate of this user.
        u.code = code;
        u.raw = raw;
        u.inLock = values[7];
        u.enabled = values[8];
        u.lastName = lastName;
        m_users.indexKeys(i);

        ++m_counters.importNumber;
        // After 1999 copied users importNumber is 2000 and row 2001 is asked for, then 2002 after
        // the next one. A number already in the table adds nothing; a new row joins the free ones.
        // u may be invalid after this call.
        if (m_counters.importNumber >= 2000)
            m_users.appendRow(m_counters.importNumber + 1);
    }

    // Sends a text through the given signal, or does nothing when no one listens to the progress.
    void emitCount(void (UpgradeProgress::*signal)(const QString&), const QString& text)
    {
        if (m_ctx.progress)
            emit(m_ctx.progress->*signal)(text);
    }

    const UpgradeContext& m_ctx;
    Database& m_db;
    GlobalUsers m_users;
    QString m_file;
    // The list of ImportUser, shared by the accounts of one run.
    QStringList& m_skippedNames;
    Counters m_counters;
};

} // namespace

NameParts splitName(const QString& name)
{
    // Cut at the end of a whole character: half of an emoji would be stored as a "?".
    const int blank = static_cast<int>(name.indexOf(QLatin1Char(' ')));
    // "Christopher-James Lee" gives "Christopher-Ja" and "Lee"; "Anna Maria Smith" gives "Anna"
    // and "Maria Smith", since only the first blank divides. "Anna" alone has no last name, which
    // differs from the empty one that "Anna " gives.
    if (blank < 0)
        return {datastore::cutAtCharacter(name, kFirstNameLength), std::nullopt};
    return {datastore::cutAtCharacter(name.left(blank), kFirstNameLength),
            datastore::cutAtCharacter(name.mid(blank + 1), kLastNameLength)};
}

bool ImportUser(const UpgradeContext& ctx, QStringList* skippedNames)
{
    // Collected here and handed over only on success, so after a failure the caller's list is
    // unchanged.
    QStringList skipped;
    platform::BusyPointer busy;
    ctx.status(QStringLiteral("Importing Users"));
    // The file named in the error box: the index at first, then the account being worked on.
    QString source = ctx.indexFileName;
    try {
        struct Row {
            QString file;
            QString description;
        };
        // The rows are copied out so that the index can be closed before the first account is
        // opened.
        QVector<Row> rows;
        {
            Database index = Database::open(ctx.indexPath());
            platform::Recordset rs = index.query(
                QStringLiteral("SELECT File, Description FROM \"Index\" ORDER BY rowid"));
            for (; !rs.isEOF(); rs.moveNext())
                rows.append(
                    {rs.text(QStringLiteral("File")), rs.text(QStringLiteral("Description"))});
        }
        for (const Row& row : rows) {
            if (ctx.progress)
                emit ctx.progress->accountName(shownName(row.description));
            // An entry whose name is not that of an account file, or whose file is missing, is
            // passed over and the import goes on.
            if (datastore::accountNumberOfIndexFile(row.file) == 0 ||
                !QFileInfo(ctx.pathOf(row.file)).isFile())
                continue;
            source = row.file;
            Database db = Database::open(ctx.pathOf(row.file), ctx.dbPassword);
            // Declared after db and so destroyed before it: when run() throws, the rollback still
            // has an open database. Accounts committed earlier in the loop are not undone by it.
            platform::Transaction trans(db);
            AccountImport(ctx, db, row.file, skipped).run();
            trans.commit();
            platform::prompt().processEvents();
        }
    } catch (const DbError& e) {
        showErrorBox(QStringLiteral("ImportUser"), e, source);
        return false;
    }
    ctx.status(QStringLiteral("Import Complete"));
    // Replaces what the list held; it does not add to it.
    if (skippedNames)
        *skippedNames = skipped;
    return true;
}

} // namespace upgrade
