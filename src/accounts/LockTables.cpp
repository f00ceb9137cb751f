/*
 * Creates, fills and drops the six tables that one lock has in an account database.
 * CreateLockTables works through a bit mask inside one savepoint: for each wanted table it builds
 * the definition, creates the table and inserts its starting rows, with row counts taken from the
 * lock's family. Table names are built from the lock number by functions that throw when it is out
 * of range, so a bad number fails before it reaches any SQL. The codes for special slots arrive in
 * the options, and lockCodesFromSettings can read them from the settings file. A failure undoes
 * the savepoint and is thrown on to the caller.
 */
#include "accounts/LockTables.h"

#include "accounts/LockProvisioning.h"

#include "datastore/State.h"
#include "platform/ProfileFile.h"
#include "texts/TextTable.h"

#include <QRegularExpression>

namespace accounts {

using datastore::LockFamily;
using platform::Database;
using platform::DbError;
using platform::FieldType;
using platform::IndexDef;
using platform::TableDef;

namespace {

// Must agree with the width of the Name column in userTableDefFor, which repeats 35 as a literal.
constexpr int kNameSize = 35;

// Table and column names cannot be bound as parameters and some contain spaces, such as "User Data
// 5" and "User Number", so each one placed in SQL text goes through here.
QString q(const QString& identifier)
{
    return Database::quoteIdentifier(identifier);
}

// An index flagged primary but not unique, as the time zone and schedule view tables have.
IndexDef nonUniqueIndex(const QString& name, const QString& field, bool primary)
{
    IndexDef index;
    index.name = name;
    index.fields = {field};
    index.primary = primary;
    index.unique = false;
    return index;
}

// The length is checked after trimming, and the result stays text so that leading zeros survive.
// With limits 3 and 6, " 0123 " gives "0123", while "12" and "12a4" both give the fallback. The
// fallback itself is returned unchecked.
QString validCode(const QString& value, const QString& fallback, int minDigits, int maxDigits)
{
    static const QRegularExpression digits(QStringLiteral("^[0-9]+$"));
    const QString v = value.trimmed();
    if (v.size() < minDigits || v.size() > maxDigits || !digits.match(v).hasMatch())
        return fallback;
    return v;
}

// Inserts rows 1..count of a sequence into table: columns receive the values of selectList, in
// which "i" is the row number and ?n are the bound values. One statement, so 40000 rows cost
// one prepare.
void insertSequence(Database& db, const QString& table, const QStringList& columns,
                    const QString& selectList, int count, const QVariantList& params)
{
    QStringList quoted;
    for (const QString& c : columns)
        quoted.append(q(c));
    // The count goes after the caller's values, so ?1 to ?n in selectList keep their numbers and
    // the count takes the next one. With five bound values the limit is ?6.
    QVariantList all = params;
    all.append(count);
    // The seed row 1 is produced before the limit is tested, so count must be at least 1.
    // selectList becomes part of the SQL text; data values belong in params.
    const QString sql =
        QStringLiteral("WITH RECURSIVE seq(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM seq "
                       "WHERE i < ?%1) INSERT INTO %2 (%3) SELECT %4 FROM seq")
            .arg(all.size())
            .arg(q(table), quoted.join(QStringLiteral(", ")), selectList);
    db.execute(sql, all);
}

// Sets columns of one user slot.
void setSlot(Database& db, const QString& table, int slot,
             const QVector<QPair<QString, QVariant>>& values)
{
    // values must hold at least one pair, or the SET list would be empty. The assignments and the
    // bound values are built in the same order, and the slot number is bound last because its mark
    // stands in the WHERE clause. A slot without a row changes nothing, so the rows have to be
    // inserted first.
    QStringList sets;
    QVariantList params;
    for (const auto& [column, value] : values) {
        sets.append(q(column) + QStringLiteral(" = ?"));
        params.append(value);
    }
    params.append(slot);
    db.execute(QStringLiteral("UPDATE %1 SET %2 WHERE \"User Number\" = ?")
                   .arg(q(table), sets.join(QStringLiteral(", "))),
               params);
}

// Cuts the text to the column width, since a text from the table may be longer than a slot name
// can be.
QString slotName(int textNo)
{
    return texts::LangText(textNo).left(kNameSize);
}

// This one definition serves both table creation and the public userTableDef, so a column added
// here reaches both. Code holds six characters, which matches the upper limit
// lockCodesFromSettings puts on slot codes.
TableDef userTableDefFor(int lockNo)
{
    TableDef def;
    def.name = userTableName(lockNo);
    def.add(QStringLiteral("RecNo"), FieldType::Integer)
        .add(QStringLiteral("LockID"), FieldType::Integer)
        .text(QStringLiteral("Name"), 35)
        .add(QStringLiteral("User Number"), FieldType::Integer)
        .text(QStringLiteral("Code"), 6);
    for (int i = 1; i <= 4; ++i)
        def.add(QStringLiteral("Level%1").arg(i), FieldType::Boolean);
    for (int i = 1; i <= 4; ++i)
        def.add(QStringLiteral("Group%1").arg(i), FieldType::Boolean);
    def.add(QStringLiteral("Status1"), FieldType::Boolean)
        .add(QStringLiteral("Tz1"), FieldType::Integer)
        .text(QStringLiteral("TzT"), 2)
        .text(QStringLiteral("ProxType"), 25)
        .text(QStringLiteral("RawCardData"), 48)
        .text(QStringLiteral("ProxLength"), 20)
        .text(QStringLiteral("CardID"), 11)
        .text(QStringLiteral("CardType"), 20)
        .text(QStringLiteral("CardCode"), 12)
        .add(QStringLiteral("GblUsNo"), FieldType::Integer)
        .text(QStringLiteral("Facility"), 6);
    // Names may repeat: slots 2 and 3, for instance, start with the same text. User Number is the
    // unique key, so setSlot reaches at most one row.
    def.indexes.append(nonUniqueIndex(QStringLiteral("Name"), QStringLiteral("Name"), false));
    def.index(QStringLiteral("User"), {QStringLiteral("User Number")}, true, true);
    // The slots of a global user are looked up by their holder in every lock.
    def.indexes.append(nonUniqueIndex(QStringLiteral("GblUsNo"), QStringLiteral("GblUsNo"), false));
    return def;
}

// Works in two passes: one statement inserts all slots with neutral values, then single updates
// give the reserved slots their names, levels and codes. In the bulk insert ?4 is False and ?5 is
// True, so slot 120 gets Group2 True and the other three groups False. bar is the running progress
// total shared with createTimeZoneTable.
void createUserTable(Database& db, int lockNo, LockFamily family, const LockTablesOptions& opt,
                     int& bar)
{
    const QString table = userTableName(lockNo);
    const TableDef def = userTableDefFor(lockNo);
    db.createTable(def);
    bar += 35;
    // The callback is optional, so it is tested before the call. It runs inside the savepoint of
    // CreateLockTables, and an exception it throws undoes the tables made so far.
    if (opt.progress)
        opt.progress(bar);

    // Every slot: its number, the lock, no global user, no credential; the group ranges 51-250.
    insertSequence(
        db, table,
        {QStringLiteral("LockID"), QStringLiteral("User Number"), QStringLiteral("GblUsNo"),
         QStringLiteral("ProxType"), QStringLiteral("ProxLength"), QStringLiteral("RawCardData"),
         QStringLiteral("Level1"), QStringLiteral("Level2"), QStringLiteral("Level3"),
         QStringLiteral("Level4"), QStringLiteral("Group1"), QStringLiteral("Group2"),
         QStringLiteral("Group3"), QStringLiteral("Group4"), QStringLiteral("Status1")},
        QStringLiteral("?1, i, 0, ?2, ?2, ?3, ?4, ?4, ?4, ?4, "
                       "CASE WHEN i BETWEEN 51 AND 100 THEN ?5 ELSE ?4 END, "
                       "CASE WHEN i BETWEEN 101 AND 150 THEN ?5 ELSE ?4 END, "
                       "CASE WHEN i BETWEEN 151 AND 200 THEN ?5 ELSE ?4 END, "
                       "CASE WHEN i BETWEEN 201 AND 250 THEN ?5 ELSE ?4 END, ?4"),
        userSlotCount(family), {lockNo, QStringLiteral("0"), QStringLiteral(""), false, true});

    const QString name = QStringLiteral("Name");
    const QString code = QStringLiteral("Code");
    const QString status = QStringLiteral("Status1");
    const QString prox = QStringLiteral("ProxType");
    // Level flags are cumulative: levels(3) sets Level1 to Level3 and leaves Level4 at the False
    // of the bulk insert.
    auto levels = [](int upTo) {
        QVector<QPair<QString, QVariant>> v;
        for (int i = 1; i <= upTo; ++i)
            v.append({QStringLiteral("Level%1").arg(i), true});
        return v;
    };
    // Outside the VS2 case, slot 1 is the one slot here that gets all four levels, a code and
    // Status1 True together.
    if (!opt.modelIsVS2) {
        auto master = levels(4);
        master.append({name, slotName(2254)});
        master.append({code, opt.codes.masterCode});
        master.append({status, true});
        setSlot(db, table, 1, master);
        struct Supervisor {
            int first, last, textNo, levels;
        };
        // Slots 2 to 11 get a name and fewer levels as the number rises: slot 3 has four, slot 5
        // has three, slot 8 has two and slot 11 has one. They get no code, and Status1 stays False
        // from the bulk insert.
        for (const Supervisor& s : {Supervisor{2, 3, 2502, 4}, Supervisor{4, 6, 2343, 3},
                                    Supervisor{7, 9, 2256, 2}, Supervisor{10, 11, 2501, 1}}) {
            auto values = levels(s.levels);
            values.append({name, slotName(s.textNo)});
            for (int slot = s.first; slot <= s.last; ++slot)
                setSlot(db, table, slot, values);
        }
    } else {
        // A VS2 lock gets a name in slot 1 and nothing more: no level, no master code, and Status1
        // stays False. Slots 2 to 11 keep their bulk values.
        setSlot(db, table, 1, {{name, slotName(2503)}});
    }
    // Special slots carry a code but start with Status1 False. Their ProxType becomes "1" in place
    // of the "0" that the bulk insert gave every slot.
    auto special = [&](int slot, int textNo, const QString& slotCode) {
        setSlot(db, table, slot,
                {{name, slotName(textNo)},
                 {code, slotCode},
                 {status, false},
                 {prox, QStringLiteral("1")}});
    };
    // Slots 297, 298 and 300 are set up for paged families alone. Slot 299 below is set up for
    // every family, and for VS2 models too.
    if (datastore::pagedFamily(family)) {
        special(297, 2259, opt.codes.slot297Code);
        special(298, 2253, opt.codes.slot298Code);
        special(300, 2258, opt.codes.slot300Code);
    }
    special(299, 2257, opt.codes.slot299Code);
}

TableDef timeZoneTableDefFor(int lockNo)
{
    TableDef def;
    def.name = timeZoneTableName(lockNo);
    def.add(QStringLiteral("LockID"), FieldType::Integer)
        .add(QStringLiteral("ZoneID"), FieldType::Byte)
        .text(QStringLiteral("Day"), 12)
        .text(QStringLiteral("Start"), 12)
        .text(QStringLiteral("End"), 12)
        .add(QStringLiteral("Month"), FieldType::Byte)
        .add(QStringLiteral("DayofMonth"), FieldType::Byte)
        .add(QStringLiteral("Status"), FieldType::Boolean)
        .add(QStringLiteral("DayNo"), FieldType::Integer);
    // The index cannot be unique because a zone takes eight rows that share one ZoneID.
    def.indexes.append(nonUniqueIndex(QStringLiteral("ZID"), QStringLiteral("ZoneID"), true));
    return def;
}

void createTimeZoneTable(Database& db, int lockNo, const LockTablesOptions& opt, int& bar)
{
    const TableDef def = timeZoneTableDefFor(lockNo);
    db.createTable(def);

    // The table has to exist before rows can be appended. Zone 1 is filled at once, so the next
    // free zone number of a new lock is 2.
    AddTimeZoneRows(db, lockNo, 1);
    // Together with the 35 of the user table this brings the total to 100. When the mask leaves
    // out the user table, the progress ends at 65.
    bar += 65;
    if (opt.progress)
        opt.progress(bar);
}

// Entries are numbered in advance from 1 to the family's count, so a later edit can update an
// existing row by EventNo. Description, ID and Tzone are not part of the insert.
void createScheduleTable(Database& db, int lockNo, LockFamily family)
{
    TableDef def;
    def.name = scheduleTableName(lockNo);
    def.add(QStringLiteral("LockID"), FieldType::Integer)
        .add(QStringLiteral("EventNo"), FieldType::Integer)
        .text(QStringLiteral("Description"), 40)
        .text(QStringLiteral("Event"), 40)
        .add(QStringLiteral("ID"), FieldType::Integer)
        .add(QStringLiteral("Tzone"), FieldType::Integer)
        .add(QStringLiteral("Priority"), FieldType::Boolean);
    def.indexes.append(nonUniqueIndex(QStringLiteral("EventID"), QStringLiteral("EventNo"), false));
    db.createTable(def);
    insertSequence(db, def.name,
                   {QStringLiteral("LockID"), QStringLiteral("EventNo"), QStringLiteral("Event"),
                    QStringLiteral("Priority")},
                   QStringLiteral("?1, i, ?2, ?3"), scheduleEntryCount(family),
                   {lockNo, QStringLiteral(""), false});
}

// The types matter to createFeatureTable, which picks out the Boolean columns of this definition
// to preset them. A Boolean column added here therefore starts as False without further code,
// while a column of another type needs its own set call there to get a starting value.
TableDef featureTableDefFor(int lockNo)
{
    TableDef def;
    def.name = featureTableName(lockNo);
    def.add(QStringLiteral("LockID"), FieldType::Integer)
        .add(QStringLiteral("Feature1"), FieldType::Boolean)
        .add(QStringLiteral("Feature2"), FieldType::Boolean)
        .add(QStringLiteral("Feature3"), FieldType::Boolean)
        .add(QStringLiteral("Feature4"), FieldType::Byte)
        .add(QStringLiteral("Feature5"), FieldType::Byte);
    for (int i = 6; i <= 15; ++i)
        def.add(QStringLiteral("Feature%1").arg(i), FieldType::Boolean);
    def.add(QStringLiteral("Feature16"), FieldType::Byte)
        .text(QStringLiteral("Ambush"), 2, true)
        .add(QStringLiteral("Feature17"), FieldType::Boolean);
    for (const char* f : {"PassOn", "SounderOff"})
        def.add(QString::fromLatin1(f), FieldType::Boolean);
    def.add(QStringLiteral("EntryDelay"), FieldType::Byte);
    for (const char* f : {"PassToggle", "StatusRelay", "DisableUnit", "CommMode", "ForceUnlock",
                          "ForceLock", "Doorbell", "EntrySound", "AjarSound"})
        def.add(QString::fromLatin1(f), FieldType::Boolean);
    def.add(QStringLiteral("DoorNo"), FieldType::Byte)
        .add(QStringLiteral("G2Pass"), FieldType::Boolean)
        .add(QStringLiteral("G23Pass"), FieldType::Boolean)
        .add(QStringLiteral("DayLight"), FieldType::Integer)
        .add(QStringLiteral("LockBit"), FieldType::Boolean)
        .text(QStringLiteral("LogMaxSize"), 6, true);
    for (int i = 1; i <= 4; ++i)
        def.add(QStringLiteral("GroupMaster%1").arg(i), FieldType::Boolean);
    def.add(QStringLiteral("SendDoor"), FieldType::Boolean)
        .text(QStringLiteral("MaxLogLength"), 6, true)
        .add(QStringLiteral("EntPass"), FieldType::Boolean)
        .add(QStringLiteral("ExtPass"), FieldType::Boolean)
        .add(QStringLiteral("PrvEnbl"), FieldType::Boolean)
        .text(QStringLiteral("PRVDur"), 6, false)
        .add(QStringLiteral("Grp3Once"), FieldType::Boolean)
        .add(QStringLiteral("DoorAjar"), FieldType::Boolean)
        .text(QStringLiteral("DoorAjarDur"), 6, false)
        .add(QStringLiteral("RelayOnAjar"), FieldType::Boolean);
    def.indexes.append(nonUniqueIndex(QStringLiteral("Findex"), QStringLiteral("Feature1"), false));
    return def;
}

// Inserts the lock's single feature row. The value list is built in two steps: False for each
// Boolean column, then the starting values on top. LogMaxSize is neither Boolean nor set, so it is
// left out of the INSERT. DoorNo starts as the lock number; WriteDoorNumber can replace it later.
void createFeatureTable(Database& db, int lockNo, LockFamily family, const LockTablesOptions& opt)
{
    const TableDef def = featureTableDefFor(lockNo);
    db.createTable(def);

    // Boolean columns never hold Null: every one the row does not set reads False.
    QStringList columns;
    QStringList marks;
    QVariantList values;
    // The three lists grow together, so a position in one is valid in the others. This is what
    // lets set find a column by name and change its value by index.
    auto put = [&](const QString& column, const QVariant& value) {
        columns.append(q(column));
        marks.append(QStringLiteral("?"));
        values.append(value);
    };
    for (const platform::FieldDef& f : def.fields) {
        if (f.type == FieldType::Boolean)
            put(f.name, false);
    }
    // Replaces the value of a column already listed and appends one that is not, so no column
    // appears twice in the INSERT. Feature2 is Boolean and already there, so its False is
    // overwritten; Feature4 is a Byte and is appended.
    auto set = [&](const QString& column, const QVariant& value) {
        // The list holds quoted names, so the search must quote as well. A plain name would not be
        // found and the column would be listed a second time.
        const int at = columns.indexOf(q(column));
        if (at >= 0)
            values[at] = value;
        else
            put(column, value);
    };
    set(QStringLiteral("LockID"), lockNo);
    set(QStringLiteral("Feature2"), family == LockFamily::One);
    set(QStringLiteral("Feature4"), 6);
    set(QStringLiteral("Feature5"), 20);
    set(QStringLiteral("Feature16"), datastore::pagedFamily(family) ? 3 : 5);
    set(QStringLiteral("Ambush"), opt.codes.duressPrefix);
    set(QStringLiteral("EntryDelay"), 0);
    set(QStringLiteral("DoorNo"), lockNo);
    set(QStringLiteral("DayLight"), 12);
    set(QStringLiteral("LockBit"), true);
    // These four are Boolean columns and would otherwise keep the preset False.
    for (int i = 1; i <= 4; ++i)
        set(QStringLiteral("GroupMaster%1").arg(i), true);
    set(QStringLiteral("MaxLogLength"), QStringLiteral("50"));
    set(QStringLiteral("PRVDur"), QStringLiteral("10"));
    set(QStringLiteral("DoorAjarDur"), QStringLiteral("20"));
    db.execute(
        QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
            .arg(q(def.name), columns.join(QStringLiteral(", ")), marks.join(QStringLiteral(", "))),
        values);
}

// Rows are numbered in advance here as well, but the count comes from scheduleViewRows, separate
// from the scheduleEntries figure behind createScheduleTable. The date, time and user columns are
// not filled.
void createScheduleViewTable(Database& db, int lockNo, LockFamily family)
{
    TableDef def;
    def.name = scheduleViewTableName(lockNo);
    def.add(QStringLiteral("LockID"), FieldType::Integer)
        .add(QStringLiteral("SchedNo"), FieldType::Integer)
        .text(QStringLiteral("DayofMonth"), 3)
        .text(QStringLiteral("Month"), 9)
        .text(QStringLiteral("DayofWeek"), 8)
        .text(QStringLiteral("Time"), 20)
        .text(QStringLiteral("Event"), 40)
        .text(QStringLiteral("UserorGroup"), 6);
    def.indexes.append(nonUniqueIndex(QStringLiteral("SchedID"), QStringLiteral("SchedNo"), true));
    db.createTable(def);
    insertSequence(db, def.name,
                   {QStringLiteral("LockID"), QStringLiteral("SchedNo"), QStringLiteral("Event")},
                   QStringLiteral("?1, i, ?2"), scheduleViewCount(family),
                   {lockNo, QStringLiteral("")});
}

// The log starts with its full number of rows, which carry just the lock and a LogNo from 1
// upwards. LogNo is unique, so a new entry needs either an existing row to overwrite or a number
// above the family's count.
void createLogTable(Database& db, int lockNo, LockFamily family)
{
    TableDef def;
    def.name = logTableName(lockNo);
    def.add(QStringLiteral("LockID"), FieldType::Integer)
        .add(QStringLiteral("LogNo"), FieldType::Long)
        .text(QStringLiteral("Date"), 10)
        .text(QStringLiteral("Time"), 14)
        .text(QStringLiteral("UserID"), 4)
        .text(QStringLiteral("User"), 30)
        .text(QStringLiteral("Event"), 50);
    def.index(QStringLiteral("LogID"), {QStringLiteral("LogNo")}, true, true);
    db.createTable(def);
    insertSequence(db, def.name, {QStringLiteral("LockID"), QStringLiteral("LogNo")},
                   QStringLiteral("?1, i"), logRowCount(family), {lockNo});
}

} // namespace

// Hands out the very definition createUserTable uses, so code that compares or rebuilds a table
// works with the same layout. Like the two functions after it, it throws DbError for an invalid
// lock number, because the definition includes the table name.
platform::TableDef userTableDef(int lockNo)
{
    return userTableDefFor(lockNo);
}

platform::TableDef timeZoneTableDef(int lockNo)
{
    return timeZoneTableDefFor(lockNo);
}

platform::TableDef featureTableDef(int lockNo)
{
    return featureTableDefFor(lockNo);
}

bool validLockNo(int lockNo)
{
    return lockNo >= 1 && lockNo <= kMaxLockNo;
}

// The table name functions all call this first, so no name can be built for lock 0, a negative
// number or one above kMaxLockNo. The error is a DbError, which callers can handle together with
// database failures.
void requireValidLockNo(int lockNo)
{
    if (!validLockNo(lockNo))
        throw DbError(platform::DbErrorNo::Generic,
                      QStringLiteral("Invalid lock number %1.").arg(lockNo));
}

// The name contains spaces, unlike those of the other five tables: lock 7 has "User Data 7" but
// "TimeZone7". It must be quoted in SQL.
QString userTableName(int lockNo)
{
    requireValidLockNo(lockNo);
    return QStringLiteral("User Data %1").arg(lockNo);
}

QString timeZoneTableName(int lockNo)
{
    requireValidLockNo(lockNo);
    return QStringLiteral("TimeZone%1").arg(lockNo);
}

QString scheduleTableName(int lockNo)
{
    requireValidLockNo(lockNo);
    return QStringLiteral("Schedule%1").arg(lockNo);
}

QString featureTableName(int lockNo)
{
    requireValidLockNo(lockNo);
    return QStringLiteral("Feature%1").arg(lockNo);
}

// The lower-case b before the number is all that separates this table from the schedule table:
// lock 12 has "Schedule12" and "Scheduleb12".
QString scheduleViewTableName(int lockNo)
{
    requireValidLockNo(lockNo);
    return QStringLiteral("Scheduleb%1").arg(lockNo);
}

QString logTableName(int lockNo)
{
    requireValidLockNo(lockNo);
    return QStringLiteral("Log%1").arg(lockNo);
}

// A new kind of lock table must be added here, or existingLockTables will not report it and
// DropLockTables will leave it behind.
QStringList lockTableNames(int lockNo)
{
    return {userTableName(lockNo),    timeZoneTableName(lockNo),     scheduleTableName(lockNo),
            featureTableName(lockNo), scheduleViewTableName(lockNo), logTableName(lockNo)};
}

// A lock may have just some of its tables, because CreateLockTables makes those named in the mask.
// The result keeps the order of lockTableNames and is empty when none exist.
QStringList existingLockTables(const Database& db, int lockNo)
{
    QStringList found;
    for (const QString& name : lockTableNames(lockNo)) {
        if (db.tableExists(name))
            found.append(name);
    }
    return found;
}

namespace {

// The tables of a lock whose family the program does not know are those of family 1.
datastore::FamilyFigures tableFigures(LockFamily modelFamily)
{
    return datastore::familyFigures(modelFamily == LockFamily::None ? LockFamily::One
                                                                    : modelFamily);
}

} // namespace

// This and the three counts below go through tableFigures, so LockFamily::None gives the figures
// of family One in each of them.
int userSlotCount(LockFamily modelFamily)
{
    return tableFigures(modelFamily).userSlots;
}

int scheduleEntryCount(LockFamily modelFamily)
{
    return tableFigures(modelFamily).scheduleEntries;
}

int scheduleViewCount(LockFamily modelFamily)
{
    return tableFigures(modelFamily).scheduleViewRows;
}

int logRowCount(LockFamily modelFamily)
{
    return tableFigures(modelFamily).logRows;
}

// Starts from the defaults of LockCodes and replaces each one whose setting passes validCode. One
// bad entry therefore costs that code alone, and the others are still read.
LockCodes lockCodesFromSettings()
{
    LockCodes codes;
    const QString& programDir = datastore::current().ProgramDir;
    // Without a program directory the settings file is not looked for and the defaults stand.
    if (programDir.isEmpty())
        return codes;
    const QString path = datastore::settingsPath();
    auto read = [&](const char* key, const QString& fallback, int minDigits, int maxDigits) {
        // The fallback is passed twice: to the read itself, and to validCode for a value that is
        // present but malformed.
        return validCode(
            platform::ProfileFile::read(path, LockCodesSection, QString::fromLatin1(key), fallback),
            fallback, minDigits, maxDigits);
    };
    // The current member serves as the fallback, so it still holds its default when it is read.
    // With "12" in the settings the default master code stays, since three digits are the minimum.
    codes.masterCode = read("MasterCode", codes.masterCode, 3, 6);
    codes.slot297Code = read("SlotCode297", codes.slot297Code, 3, 6);
    codes.slot298Code = read("SlotCode298", codes.slot298Code, 3, 6);
    codes.slot299Code = read("SlotCode299", codes.slot299Code, 3, 6);
    codes.slot300Code = read("SlotCode300", codes.slot300Code, 3, 6);
    // Exactly two digits are accepted, which fits the two characters of the Ambush column that
    // receives this value.
    codes.duressPrefix = read("DuressPrefix", codes.duressPrefix, 2, 2);
    return codes;
}

// A savepoint can be nested in a transaction the caller already has open, so a failure here undoes
// work alone and leaves the caller's earlier changes in place. What work throws reaches the caller
// unchanged.
void inSavepoint(Database& db, const char* name, const std::function<void()>& work)
{
    const QString sp = q(QString::fromLatin1(name));
    db.execute(QStringLiteral("SAVEPOINT ") + sp);
    try {
        work();
    } catch (...) {
        try {
            // ROLLBACK TO undoes the changes but keeps the savepoint open, so the RELEASE after it
            // is needed to close it.
            db.execute(QStringLiteral("ROLLBACK TO ") + sp);
            db.execute(QStringLiteral("RELEASE ") + sp);
        } catch (...) {
            // The original failure is what the caller needs to see.
        }
        // Rethrows the exception from work. An error during the rollback has been swallowed by the
        // inner handler and does not replace it.
        throw;
    }
    db.execute(QStringLiteral("RELEASE ") + sp);
}

// Either all tables named in the mask are created and filled, or none remain. The number is
// checked first, so an invalid one throws even when the mask is 0 and no table name would be
// built.
void CreateLockTables(Database& db, int lockNo, LockFamily modelFamily,
                      const LockTablesOptions& options)
{
    requireValidLockNo(lockNo);
    const int mask = options.tableMask;
    auto wanted = [mask](int bit) { return (mask & bit) == bit; };
    // Declared outside the work function so that the user and time zone steps add to the same
    // total.
    int bar = 0;
    inSavepoint(db, "lock_tables", [&] {
        if (wanted(UserTableBit))
            createUserTable(db, lockNo, modelFamily, options, bar);
        if (wanted(TimeZoneTableBit))
            createTimeZoneTable(db, lockNo, options, bar);
        if (wanted(ScheduleTableBit))
            createScheduleTable(db, lockNo, modelFamily);
        if (wanted(FeatureTableBit))
            createFeatureTable(db, lockNo, modelFamily, options);
        if (wanted(ScheduleViewTableBit))
            createScheduleViewTable(db, lockNo, modelFamily);
        if (wanted(LogTableBit))
            createLogTable(db, lockNo, modelFamily);
    });
}

// Returns how many tables were dropped, which is 0 for a lock that has none. The list is taken
// before the savepoint opens, and if one drop fails the tables already dropped come back.
int DropLockTables(Database& db, int lockNo)
{
    const QStringList tables = existingLockTables(db, lockNo);
    inSavepoint(db, "drop_lock_tables", [&] {
        for (const QString& t : tables)
            db.dropTable(t);
    });
    return static_cast<int>(tables.size());
}

} // namespace accounts
