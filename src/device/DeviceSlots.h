#pragma once

#include "platform/Database.h"

#include <QString>
#include <QVariant>
#include <QVector>

#include <optional>

// The device configurations of an account: table Vorm, one row per configuration (VormID 1 to 40)
// and door number (1 to 96), each row a slot naming a lock, its master code, model and function and
// a selected flag. Everything here works on a connection the caller opened; lock names are always
// bound parameters, and lock tables are named only from a validated Accounts.File.
namespace device {

constexpr int MaxConfigurations = 40;
constexpr int DoorCount = 96;

// Slots the device generation uses: 96 on the second generation, 48 on the first.
constexpr int slotCount(bool secondGeneration)
{
    return secondGeneration ? 96 : 48;
}

struct SlotRow {
    qint64 rowId = 0; // the row's identity in Vorm
    int vormId = 0;
    int doorNo = 0; // Null reads as 0
    QVariant description;
    QVariant code;
    QVariant command;
    QVariant enabled;
    QVariant model;

    QString lockName() const { return description.isNull() ? QString() : description.toString(); }
    // A slot whose name is Null, or empty or "0" once trimmed, is free for the fill.
    bool isEmptySlot() const;
    bool hasLockName() const { return !lockName().isEmpty(); }
    bool hasCode() const { return !code.isNull() && !code.toString().isEmpty(); }
    bool selected() const { return !enabled.isNull() && enabled.toLongLong() != 0; }
    // Lock name and a function: what the transfers work on and what may be selected.
    bool canBeSelected() const;
};
using SlotRows = QVector<SlotRow>;

// Rows of configuration vormId with door numbers up to maxDoor (0: every row, in table order);
// with a limit, in ascending door number.
SlotRows readSlots(platform::Database& db, int vormId, int maxDoor);
std::optional<SlotRow> readSlot(platform::Database& db, qint64 rowId);

// The configurations of the account: the VormID of every door-1 row, ascending, 1 to 40 only.
// ignoredRows counts the rows whose VormID is outside 1 to 40 (they are never shown or changed).
QVector<int> configurationIds(platform::Database& db, int* ignoredRows = nullptr);
// Number of configurations, counted as the window's Delete counts them: door-1 rows.
int configurationCount(platform::Database& db);

// The Set Lock Clock choice, stored in SetTime of Vorm's first row in table order (Null: not set).
bool readSetTime(platform::Database& db);
// False when Vorm has no row to store it in.
bool writeSetTime(platform::Database& db, bool on);

// What the slots need of one lock of the account.
struct LockInfo {
    QString name;   // Accounts.Description
    int lockNo = 0; // from Accounts.File; 0 when the file name is not usable
    QVariant model;
    QVariant doorNo;
    bool hasUser1 = false;
    QVariant masterCode; // user 1's Code
    bool hasUser299 = false;
    QVariant user299Code;
    bool user299Enabled = false;
    QString problem; // why the lock's slots cannot be filled (names the lock); empty when usable

    // The text number of the user-299 warning a Send Program slot of this lock gets: 1554 (no
    // code), 1556 (disabled) or 0 (none, also when the lock has no user 299).
    int user299Warning() const;
};

// A Send Program slot whose lock's user 299 has no code or is disabled: the slot's door and the
// lock the slot names.
struct User299Door {
    int doorNo = 0;
    QString lockName;
    bool operator==(const User299Door&) const = default;
};

// Reads one lock by its name (the account's name comparison, a bound parameter). Nothing when no
// lock bears the name.
std::optional<LockInfo> findLock(platform::Database& db, const QString& name);
// Every lock of the account, in ascending door number (Null first).
QVector<LockInfo> readLocks(platform::Database& db);

// The value written into Model: the lock's model, or one blank (the column takes no empty text).
QVariant storedModel(const QVariant& model);

} // namespace device
