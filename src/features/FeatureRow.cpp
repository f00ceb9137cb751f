/*
 * Moves a lock's single feature record between a database recordset, a struct of optionals and,
 * for the relays, two raw bytes. One static table pairs column names with member pointers;
 * loading, storing, comparing and lookup by name walk that table, so they agree on names and
 * types. Incoming values pass through one converter per member type and outgoing ones through
 * matching overloads, which keep Null apart from false and zero. Loading also records the column
 * names the table really has, so a caller can check them before it relies on a column.
 */
#include "features/FeatureRow.h"

#include "accounts/LockTables.h"
#include "platform/Database.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace features {

namespace {

using R = FeatureRow;

// Text is trimmed and matched against True and False in any letter case, then tried as a number: "
// true " and "2" give true, "0" gives false, "yes" gives Null. Other types count as true when
// their numeric value is not zero, so -1 is true.
FeatureRow::Flag flagOf(const QVariant& v)
{
    if (!v.isValid() || v.isNull())
        return std::nullopt;
    if (v.typeId() == QMetaType::QString) {
        const QString s = v.toString().trimmed();
        if (s.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0)
            return true;
        if (s.compare(QLatin1String("False"), Qt::CaseInsensitive) == 0)
            return false;
        bool ok = false;
        const double d = s.toDouble(&ok);
        return ok ? std::optional<bool>(d != 0) : std::nullopt;
    }
    return v.toDouble() != 0;
}

FeatureRow::Number numberOf(const QVariant& v)
{
    if (!v.isValid() || v.isNull())
        return std::nullopt;
    // Starts false, and both conversions report through it, so unreadable text such as "abc" ends
    // as Null, not as 0. Infinity and NaN are rejected too, since neither has an int value.
    bool ok = false;
    const double d =
        v.typeId() == QMetaType::QString ? v.toString().trimmed().toDouble(&ok) : v.toDouble(&ok);
    if (!ok || !std::isfinite(d))
        return std::nullopt;
    // Whole numbers only, rounded as the engine rounds on storing into an integer column; values
    // beyond int stay recognisably out of every byte range.
    constexpr double lo = std::numeric_limits<int>::min();
    constexpr double hi = std::numeric_limits<int>::max();
    // Clamping comes before the cast because converting a double outside the int range is
    // undefined. In the default rounding mode halves go to the even neighbour: 2.5 gives 2, 3.5
    // gives 4, and 1e12 gives 2147483647.
    return static_cast<int>(std::clamp(std::nearbyint(d), lo, hi));
}

// Unlike the flag and number readers this one does not trim, so blanks around stored text survive
// a load.
FeatureRow::Text textOf(const QVariant& v)
{
    if (!v.isValid() || v.isNull())
        return std::nullopt;
    return v.toString();
}

// These overloads undo the readers above: an empty optional becomes an invalid QVariant, which the
// readers turn back into Null.
QVariant variantOf(const FeatureRow::Flag& f)
{
    return f ? QVariant(*f) : QVariant();
}
QVariant variantOf(const FeatureRow::Number& n)
{
    return n ? QVariant(*n) : QVariant();
}
QVariant variantOf(const FeatureRow::Text& t)
{
    return t ? QVariant(*t) : QVariant();
}

} // namespace

// The list is built on the first call and never changes afterwards, so pointers to its entries
// stay valid until the program ends. A new member of the row needs an entry here as well, or it is
// neither loaded, stored nor reported as changed.
const std::vector<FeatureColumn>& featureColumns()
{
    static const std::vector<FeatureColumn> columns = {
        {"LockID", &R::LockID},
        {"Feature1", &R::Feature1},
        {"Feature2", &R::Feature2},
        {"Feature3", &R::Feature3},
        {"Feature4", &R::Feature4},
        {"Feature5", &R::Feature5},
        {"Feature6", &R::Feature6},
        {"Feature7", &R::Feature7},
        {"Feature8", &R::Feature8},
        {"Feature9", &R::Feature9},
        {"Feature10", &R::Feature10},
        {"Feature11", &R::Feature11},
        {"Feature12", &R::Feature12},
        {"Feature13", &R::Feature13},
        {"Feature14", &R::Feature14},
        {"Feature15", &R::Feature15},
        {"Feature16", &R::Feature16},
        {"Ambush", &R::Ambush},
        {"Feature17", &R::Feature17},
        {"PassOn", &R::PassOn},
        {"SounderOff", &R::SounderOff},
        {"EntryDelay", &R::EntryDelay},
        {"PassToggle", &R::PassToggle},
        {"StatusRelay", &R::StatusRelay},
        {"DisableUnit", &R::DisableUnit},
        {"CommMode", &R::CommMode},
        {"ForceUnlock", &R::ForceUnlock},
        {"ForceLock", &R::ForceLock},
        {"Doorbell", &R::Doorbell},
        {"EntrySound", &R::EntrySound},
        {"AjarSound", &R::AjarSound},
        {"DoorNo", &R::DoorNo},
        {"G2Pass", &R::G2Pass},
        {"G23Pass", &R::G23Pass},
        {"DayLight", &R::DayLight},
        {"LockBit", &R::LockBit},
        {"LogMaxSize", &R::LogMaxSize},
        {"GroupMaster1", &R::GroupMaster1},
        {"GroupMaster2", &R::GroupMaster2},
        {"GroupMaster3", &R::GroupMaster3},
        {"GroupMaster4", &R::GroupMaster4},
        {"SendDoor", &R::SendDoor},
        {"MaxLogLength", &R::MaxLogLength},
        {"EntPass", &R::EntPass},
        {"ExtPass", &R::ExtPass},
        {"PrvEnbl", &R::PrvEnbl},
        {"PRVDur", &R::PRVDur},
        {"Grp3Once", &R::Grp3Once},
        {"DoorAjar", &R::DoorAjar},
        {"DoorAjarDur", &R::DoorAjarDur},
        {"RelayOnAjar", &R::RelayOnAjar},
    };
    return columns;
}

namespace {
// The result points into the static list and is not owned by the caller; nullptr means the name is
// unknown.
const FeatureColumn* findColumn(const QString& name)
{
    for (const FeatureColumn& c : featureColumns()) {
        if (name.compare(QLatin1String(c.name), Qt::CaseInsensitive) == 0)
            return &c;
    }
    return nullptr;
}

// Picks the converter at compile time from the member's optional type. Flag, Number and Text are
// three distinct types, so the last branch is left with Text alone.
template <typename T> void assign(T& target, const QVariant& v)
{
    if constexpr (std::is_same_v<T, FeatureRow::Flag>)
        target = flagOf(v);
    else if constexpr (std::is_same_v<T, FeatureRow::Number>)
        target = numberOf(v);
    else
        target = textOf(v);
}
} // namespace

QVariant columnValue(const FeatureRow& row, const QString& name)
{
    const FeatureColumn* c = findColumn(name);
    if (!c)
        return {};
    // The variant holds one of three member pointer types; the generic lambda is compiled for
    // each, and overload resolution on the member then finds the right variantOf.
    return std::visit([&](auto member) { return variantOf(row.*member); }, c->member);
}

// True means that the column exists, not that the value could be read: setting a Number column
// from "abc" stores Null and still returns true.
bool setColumnValue(FeatureRow& row, const QString& name, const QVariant& value)
{
    const FeatureColumn* c = findColumn(name);
    if (!c)
        return false;
    std::visit([&](auto member) { assign(row.*member, value); }, c->member);
    return true;
}

QStringList changedColumns(const FeatureRow& before, const FeatureRow& after)
{
    QStringList out;
    for (const FeatureColumn& c : featureColumns()) {
        // Optionals are compared, so Null differs from false and from 0: a flag that goes from
        // Null to false is reported as changed.
        const bool differs =
            std::visit([&](auto member) { return before.*member != after.*member; }, c.member);
        if (differs)
            out.append(QString::fromLatin1(c.name));
    }
    return out;
}

StoredFeatureRow loadFeatureRow(platform::Database& db, int lockNo)
{
    platform::Recordset rs = db.table(accounts::featureTableName(lockNo));
    if (rs.isEOF())
        throw platform::DbError(platform::DbErrorNo::NoCurrentRecord,
                                QStringLiteral("No current record."));
    StoredFeatureRow stored;
    stored.columns = rs.fieldNames();
    for (const FeatureColumn& c : featureColumns()) {
        const QString name = QString::fromLatin1(c.name);
        if (!rs.hasField(name))
            continue;
        const QVariant v = rs.value(name);
        std::visit([&](auto member) { assign(stored.row.*member, v); }, c.member);
    }
    return stored;
}

void storeFeatureColumns(platform::Database& db, int lockNo, const FeatureRow& row,
                         const QStringList& columns)
{
    // With nothing to store the table is not even opened, so a missing or empty table raises no
    // error here.
    if (columns.isEmpty())
        return;
    platform::Recordset rs = db.table(accounts::featureTableName(lockNo));
    if (rs.isEOF())
        throw platform::DbError(platform::DbErrorNo::NoCurrentRecord,
                                QStringLiteral("No current record."));
    rs.edit();
    // Walks the row's own columns instead of the given names: a name listed twice is written once,
    // and a name the row does not know is passed over. A column missing from the table throws
    // before update() is reached.
    for (const FeatureColumn& c : featureColumns()) {
        const QString name = QString::fromLatin1(c.name);
        if (!columns.contains(name, Qt::CaseInsensitive))
            continue;
        if (!rs.hasField(name))
            throw platform::DbError(
                platform::DbErrorNo::ItemNotFound,
                QStringLiteral("Item not found in this collection. (%1)").arg(name));
        std::visit([&](auto member) { rs.setValue(name, variantOf(row.*member)); }, c.member);
    }
    rs.update();
}

// Compares with the names noted at load time, so it touches no database and can run before
// anything is changed. An empty list passes.
void requireColumns(const StoredFeatureRow& stored, const QStringList& columns)
{
    for (const QString& name : columns) {
        if (!stored.hasColumn(name))
            throw platform::DbError(
                platform::DbErrorNo::ItemNotFound,
                QStringLiteral("Item not found in this collection. (%1)").arg(name));
    }
}

void readRelayBytes(FeatureRow& row, uint8_t relays1, uint8_t relays2)
{
    // The array order is the bit order. With relays1 = 0x05, bits 0 and 2 make Feature6 and
    // Feature8 true and the other six false; none stays Null. Feature16 is left out below because
    // it is a number, not a relay flag.
    FeatureRow::Flag* relays[] = {&row.Feature6,  &row.Feature7,  &row.Feature8,  &row.Feature9,
                                  &row.Feature10, &row.Feature11, &row.Feature12, &row.Feature13};
    for (int bit = 0; bit < 8; ++bit)
        *relays[bit] = ((relays1 >> bit) & 1u) != 0;
    row.Feature14 = (relays2 & 1u) != 0;
    row.Feature15 = ((relays2 >> 1) & 1u) != 0;
    row.Feature17 = ((relays2 >> 2) & 1u) != 0;
}

} // namespace features
