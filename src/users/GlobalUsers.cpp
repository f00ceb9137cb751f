/*
 * Reads and writes the Users table for one user's record, the names list and a grid of 96 doors. A
 * record is read trimmed into GlobalUserRecord and saved back cut to the column widths; the save
 * does not call refusedName, so a name check has to come before it. The door grid joins two reads,
 * the locks from Accounts and the user's two hex bit sets from Users. Several rows may share a
 * UserID, so reads and saves of one user agree on the lowest rowid.
 */
#include "users/GlobalUsers.h"

#include "datastore/Binary.h"
#include "datastore/Descriptions.h"

namespace users {

using platform::Database;
using platform::DbError;

namespace {

QString trimmedText(const QVariant& v)
{
    return v.isNull() ? QString() : v.toString().trimmed();
}

// Reads a flag stored as a number or as text. "True" in any case counts; other text goes by its
// number, so "-1" is true, while "0" and text that is no number are false.
bool storedTrue(const QVariant& v)
{
    if (v.isNull() || !v.isValid())
        return false;
    if (v.typeId() == QMetaType::QString) {
        const QString t = v.toString().trimmed();
        if (t.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0)
            return true;
        return t.toDouble() != 0;
    }
    return v.toDouble() != 0;
}

// Trimmed and cut to the column's width.
QVariant column(const QString& text, int width)
{
    return text.trimmed().left(width);
}

// readGlobalUser takes these columns by position with one running index, so the order must match
// its four loops: ten texts, the G flags, the L flags, then six texts ending in User.
const QString kRecordColumns =
    QStringLiteral("FirstName, LastName, Address, City, State, Zip, Social, Phone, Comments, Code, "
                   "G1, G2, G3, G4, L1, L2, L3, L4, CardType, Facility, CardCode, CardID, "
                   "RawCardData, User");

} // namespace

QString joinedUserName(const QString& firstName, const QString& lastName)
{
    return (firstName.trimmed() + QLatin1Char(' ') + lastName.trimmed()).trimmed();
}

QVector<NameRow> readNamesList(Database& db)
{
    QVector<NameRow> rows;
    platform::PreparedStatement st = db.prepare(
        QStringLiteral("SELECT UserID, User, Code, RawCardData FROM Users ORDER BY UserID, rowid"));
    st.bind({});
    while (st.next()) {
        NameRow r;
        r.userId = st.value(0).toInt();
        // Null and empty text both give an empty name, so the difference is kept apart here.
        r.nameIsNull = st.isNull(1);
        r.name = st.isNull(1) ? QString() : st.value(1).toString();
        r.code = st.isNull(2) ? QString() : st.value(2).toString();
        r.cardTint = !st.isNull(3) && st.value(3).toString().trimmed().size() == 12;
        rows.append(r);
    }
    return rows;
}

std::optional<GlobalUserRecord> readGlobalUser(Database& db, int userId)
{
    platform::PreparedStatement st =
        db.prepare(QStringLiteral("SELECT %1 FROM Users WHERE UserID = ? ORDER BY rowid LIMIT 1")
                       .arg(kRecordColumns));
    st.bind({userId});
    if (!st.next())
        return std::nullopt;
    GlobalUserRecord r;
    QString* texts[] = {&r.firstName, &r.lastName, &r.address, &r.city,     &r.state,
                        &r.zip,       &r.social,   &r.phone,   &r.comments, &r.code};
    int c = 0;
    for (QString* t : texts)
        *t = trimmedText(st.value(c++));
    for (bool& g : r.groups)
        g = storedTrue(st.value(c++));
    for (bool& l : r.levels)
        l = storedTrue(st.value(c++));
    for (QString* t : {&r.cardType, &r.facility, &r.cardCode, &r.cardId, &r.rawCardData, &r.user})
        *t = trimmedText(st.value(c++));
    return r;
}

// Tests the text a save would store, trimmed and cut to 20, so a fault past the cut refuses
// nothing. The first name goes first, and its refusal hides one of the last name.
std::optional<NameRefusal> refusedName(const GlobalUserRecord& record)
{
    const std::pair<const QString&, datastore::NameWay> names[] = {
        {record.firstName, datastore::NameWay::GlobalUsersFirstName},
        {record.lastName, datastore::NameWay::GlobalUsersLastName}};
    for (const auto& [name, way] : names) {
        const QString stored = name.trimmed().left(kNameColumnWidth);
        const datastore::DescriptionFault fault =
            datastore::descriptionFault(stored, kNameColumnWidth);
        if (fault != datastore::DescriptionFault::None &&
            fault != datastore::DescriptionFault::Empty)
            return NameRefusal{way == datastore::NameWay::GlobalUsersFirstName,
                               datastore::nameRefusal(way, fault, stored, kNameColumnWidth)};
    }
    return std::nullopt;
}

// User is built from the names as already cut: two names of 20 characters join to 41, of which 30
// are kept. Parameters are bound by position, so the list must follow the SET clause: 15 texts,
// the G flags, the L flags, Code if asked for, and the UserID last.
void saveGlobalUser(Database& db, int userId, const GlobalUserRecord& r, bool includeCode)
{
    const QString first = r.firstName.trimmed().left(kNameColumnWidth);
    const QString last = r.lastName.trimmed().left(kNameColumnWidth);
    QVariantList params = {first,
                           last,
                           column(joinedUserName(first, last), 30),
                           column(r.address, 50),
                           column(r.city, 25),
                           column(r.state, 2),
                           column(r.zip, 10),
                           column(r.social, 15),
                           column(r.phone, 15),
                           column(r.comments, 255),
                           column(r.cardType, 15),
                           column(r.facility, 10),
                           column(r.cardCode, 20),
                           column(r.cardId, 20),
                           column(r.rawCardData, 48)};
    for (bool g : r.groups)
        params.append(g);
    for (bool l : r.levels)
        params.append(l);
    QString sql = QStringLiteral(
        "UPDATE Users SET FirstName = ?, LastName = ?, User = ?, Address = ?, City = ?, State = ?, "
        "Zip = ?, Social = ?, Phone = ?, Comments = ?, CardType = ?, Facility = ?, CardCode = ?, "
        "CardID = ?, RawCardData = ?, G1 = ?, G2 = ?, G3 = ?, G4 = ?, L1 = ?, L2 = ?, L3 = ?, "
        "L4 = ?");
    if (includeCode) {
        sql += QStringLiteral(", Code = ?");
        params.append(column(r.code, 6));
    }
    // The first row of the UserID, as the record form read it.
    sql += QStringLiteral(" WHERE rowid = (SELECT rowid FROM Users WHERE UserID = ? ORDER BY rowid "
                          "LIMIT 1)");
    params.append(userId);
    // No row changed means no row has this UserID, so the caller gets an error instead of a save
    // that silently did nothing.
    if (db.execute(sql, params) == 0)
        throw DbError(platform::DbErrorNo::NoCurrentRecord, QStringLiteral("No current record."));
}

DoorLocks readDoorLocks(Database& db)
{
    DoorLocks locks;
    platform::PreparedStatement st =
        db.prepare(QStringLiteral("SELECT DoorNo, Model FROM Accounts ORDER BY rowid"));
    st.bind({});
    while (st.next()) {
        if (st.isNull(0))
            continue;
        const qint64 door = st.value(0).toLongLong();
        // The range test comes first because door indexes arrays of 97 entries; the last test
        // keeps the first row when two share a door number.
        if (door < 1 || door > 96 || locks.hasLock[door])
            continue;
        locks.hasLock[door] = true;
        locks.model[door] = st.isNull(1) ? QString() : st.value(1).toString();
    }
    return locks;
}

UserDoors readUserDoors(Database& db, int userId)
{
    UserDoors doors;
    platform::PreparedStatement st = db.prepare(QStringLiteral(
        "SELECT UserInLock, UserEnabled FROM Users WHERE UserID = ? ORDER BY rowid LIMIT 1"));
    st.bind({userId});
    if (st.next()) {
        doors.found = true;
        doors.inLock = st.isNull(0) ? QVariant() : st.value(0);
        doors.enabled = st.isNull(1) ? QVariant() : st.value(1);
    }
    return doors;
}

// Door d is bit d - 1, so door 1 tests bit 0 and door 96 bit 95. A door without a lock is NoLock
// whatever the user's bits say, and the enabled bit counts only once the in-lock bit is set.
std::array<DoorColour, 97> doorColours(const DoorLocks& locks, const UserDoors& doors)
{
    auto bytesOf = [](const QVariant& v) {
        return v.isNull() || !v.isValid() ? QByteArray() : datastore::H2A(v.toString());
    };
    const QByteArray in = bytesOf(doors.inLock);
    const QByteArray on = bytesOf(doors.enabled);
    std::array<DoorColour, 97> colours{};
    for (int d = 1; d <= 96; ++d) {
        if (!locks.hasLock[d])
            colours[d] = DoorColour::NoLock;
        else if (!datastore::GetBit(in, d - 1))
            colours[d] = DoorColour::NotIn;
        else
            colours[d] = datastore::GetBit(on, d - 1) ? DoorColour::Enabled : DoorColour::Disabled;
    }
    return colours;
}

int appendUserRow(Database& db)
{
    // Inside the caller's transaction when one is open.
    std::optional<platform::Transaction> tx;
    if (!db.inTransaction())
        tx.emplace(db);
    // An empty table gives count 0 and a Null maximum read as 0, so the first UserID is 1. With
    // UserIDs 1, 2 and 5 the count is 3 and the maximum 5, giving 6.
    const int count = db.scalar(QStringLiteral("SELECT count(*) FROM Users")).toInt();
    const int highest = db.scalar(QStringLiteral("SELECT max(UserID) FROM Users")).toInt();
    // Rows are numbered without gaps, so this is the row count plus one; a table that has gaps
    // still gets a number no row holds.
    const int next = qMax(count, highest) + 1;
    if (next > kMaxUserId)
        return 0;
    db.execute(QStringLiteral("INSERT INTO Users (UserID) VALUES (?)"), {next});
    // Commits only a transaction opened here; a caller's own is left for the caller to end.
    if (tx)
        tx->commit();
    return next;
}

} // namespace users
