#pragma once

#include "platform/Database.h"

#include <QString>
#include <QVariant>
#include <QVector>

#include <array>
#include <optional>

// The account's global users (table Users) as the Global Users window shows them: the record of
// one user, the names list, and the doors of the account's locks. Every value reaches SQL as a
// bound parameter.
namespace users {

// One Users row as the record form holds it. Texts are trimmed on reading; Null reads as "".
struct GlobalUserRecord {
    QString firstName;
    QString lastName;
    QString address;
    QString city;
    QString state;
    QString zip;
    QString social;
    QString phone;
    QString comments;
    QString code;
    QString cardType;
    QString facility;
    QString cardCode;
    QString cardId;
    QString rawCardData;
    std::array<bool, 4> groups{};
    std::array<bool, 4> levels{};
    QString user; // User as stored; read only, a save builds it from the two names

    bool operator==(const GlobalUserRecord&) const = default;
};

// A line of the names list.
struct NameRow {
    int userId = 0;
    QString name;          // User, Null as ""
    QString code;          // Code, Null as ""
    bool cardTint = false; // RawCardData, trimmed, has exactly 12 characters
    bool nameIsNull = false;
};

// What the names list shows: every user, the users a name search found, or the user a card read
// found.
enum class ListMode { Full, NameSearch, CardSearch };

// The width of the FirstName and LastName columns.
constexpr int kNameColumnWidth = 20;

// What the name rule says of the record's first and last names, trimmed as a save stores them:
// the message for the first one refused (naming the box and showing the hidden character), or
// nothing when both may be stored. An empty name may be stored.
struct NameRefusal {
    bool firstName = false; // the first name is refused, else the last
    QString message;
};
std::optional<NameRefusal> refusedName(const GlobalUserRecord& record);

// User's text: first and last name trimmed and joined by one blank, with no blank at either end.
QString joinedUserName(const QString& firstName, const QString& lastName);

// Every Users row in ascending UserID order.
QVector<NameRow> readNamesList(platform::Database& db);

// The first Users row of that UserID, or nothing when there is none.
std::optional<GlobalUserRecord> readGlobalUser(platform::Database& db, int userId);

// Writes the record into the user's Users row (User built from the two names), each text trimmed
// and kept within its column's width, empty texts stored as "", never as Null. With includeCode
// false, Code is left as it is. Throws DbError 3021 when no row has that UserID.
void saveGlobalUser(platform::Database& db, int userId, const GlobalUserRecord& record,
                    bool includeCode);

// The account's locks by door number (1 to 96): the Model of the first Accounts row, in table
// order, whose DoorNo is that number. Doors without a lock have no entry.
struct DoorLocks {
    std::array<bool, 97> hasLock{};
    std::array<QString, 97> model;
};
DoorLocks readDoorLocks(platform::Database& db);

// A door cell of the door grid.
enum class DoorColour { NoLock, NotIn, Enabled, Disabled };

// The user's door bit sets (Null when the field is Null); found is false without a Users row.
struct UserDoors {
    bool found = false;
    QVariant inLock;
    QVariant enabled;
};
UserDoors readUserDoors(platform::Database& db, int userId);

// The colour of each door 1 to 96 (index 0 unused). Throws datastore::HexFormatError when a bit
// set is not hex text.
std::array<DoorColour, 97> doorColours(const DoorLocks& locks, const UserDoors& doors);

// The highest UserID a Users row can have (the column is a 16-bit number).
constexpr int kMaxUserId = 32767;

// Appends an empty Users row numbered one above the rows there are and returns its UserID, or 0
// when that number would pass kMaxUserId (nothing is written then).
int appendUserRow(platform::Database& db);

} // namespace users
