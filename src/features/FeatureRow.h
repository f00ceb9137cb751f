#pragma once

#include <QString>
#include <QStringList>
#include <QVariant>

#include <cstdint>
#include <optional>
#include <variant>
#include <vector>

namespace platform {
class Database;
class Recordset;
} // namespace platform

namespace features {

// The single row of a lock's "Feature" n table, one member per column. A column without a value
// (Null) is an empty optional: the codecs give Null its own meaning (a Null GroupMaster counts as
// enabled, a Null Feature4 is sent as 6, ...), so it is kept apart from False and 0.
struct FeatureRow {
    using Flag = std::optional<bool>;
    using Number = std::optional<int>;
    using Text = std::optional<QString>;

    Number LockID;
    Flag Feature1;
    Flag Feature2;
    Flag Feature3;
    Number Feature4;
    Number Feature5;
    Flag Feature6;
    Flag Feature7;
    Flag Feature8;
    Flag Feature9;
    Flag Feature10;
    Flag Feature11;
    Flag Feature12;
    Flag Feature13;
    Flag Feature14;
    Flag Feature15;
    Number Feature16;
    Text Ambush;
    Flag Feature17;
    Flag PassOn;
    Flag SounderOff;
    Number EntryDelay;
    Flag PassToggle;
    Flag StatusRelay;
    Flag DisableUnit;
    Flag CommMode;
    Flag ForceUnlock;
    Flag ForceLock;
    Flag Doorbell;
    Flag EntrySound;
    Flag AjarSound;
    Number DoorNo;
    Flag G2Pass;
    Flag G23Pass;
    Number DayLight;
    Flag LockBit;
    Text LogMaxSize;
    Flag GroupMaster1;
    Flag GroupMaster2;
    Flag GroupMaster3;
    Flag GroupMaster4;
    Flag SendDoor;
    Text MaxLogLength;
    Flag EntPass;
    Flag ExtPass;
    Flag PrvEnbl;
    Text PRVDur;
    Flag Grp3Once;
    Flag DoorAjar;
    Text DoorAjarDur;
    Flag RelayOnAjar;

    bool operator==(const FeatureRow&) const = default;
};

// A flag counts as set only when it holds True: False and Null both read as clear.
inline bool isSet(const FeatureRow::Flag& flag)
{
    return flag.value_or(false);
}

// One column of the row: its name and the member that holds it.
struct FeatureColumn {
    const char* name;
    std::variant<FeatureRow::Flag FeatureRow::*, FeatureRow::Number FeatureRow::*,
                 FeatureRow::Text FeatureRow::*>
        member;
};

// Every column of the row, in table order.
const std::vector<FeatureColumn>& featureColumns();

// The value of the column called name (letter case ignored): a Null column, or a name the row does
// not have, gives an invalid QVariant.
QVariant columnValue(const FeatureRow& row, const QString& name);
// Sets the column called name from value, converted as a read from the database converts it (an
// invalid or null value gives Null). False when the row has no such column.
bool setColumnValue(FeatureRow& row, const QString& name, const QVariant& value);

// The names of the columns whose values differ between two rows, in table order.
QStringList changedColumns(const FeatureRow& before, const FeatureRow& after);

// A row as read from the database, with the names of the columns the table really has (older
// tables may lack some; a missing column reads as Null).
struct StoredFeatureRow {
    FeatureRow row;
    QStringList columns;
    bool hasColumn(const QString& name) const
    {
        return columns.contains(name, Qt::CaseInsensitive);
    }
};

// Reads the first row of the lock's Feature table. Throws platform::DbError when the table is
// missing (3078) or has no row (3021), or the lock number is not 1 to 96 (the table name is built
// only from a validated number).
StoredFeatureRow loadFeatureRow(platform::Database& db, int lockNo);

// Stores the named columns of row into the first row of the lock's Feature table with one update,
// so that either all of them are stored or none. Throws platform::DbError (3265 when a column is
// missing from the table).
void storeFeatureColumns(platform::Database& db, int lockNo, const FeatureRow& row,
                         const QStringList& columns);

// Throws platform::DbError 3265 naming the first of the columns that stored lacks.
void requireColumns(const StoredFeatureRow& stored, const QStringList& columns);

// The relay bytes both lock layouts share: Feature6 to Feature13 are bits 0 to 7 of the first,
// Feature14, Feature15 and Feature17 bits 0 to 2 of the second.
void readRelayBytes(FeatureRow& row, uint8_t relays1, uint8_t relays2);

} // namespace features
