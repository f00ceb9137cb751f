/*
 * Picks the number and door for a new lock, writes its Accounts row, fills its tables from another
 * lock for a clone, and adds time zones. The copy functions mostly overwrite rows that already
 * stand in the new lock's tables, so those tables have to be created and filled with defaults
 * first. The door is settled before the features and users are copied, because both copies store
 * it. Nothing here opens a transaction: a fault leaves as an exception with earlier writes done,
 * so the caller must wrap the steps in one transaction to undo them together.
 */
#include "accounts/LockProvisioning.h"

#include "datastore/DoorNumbers.h"

#include "accounts/LockTables.h"
#include "datastore/AccountDb.h"
#include "datastore/Binary.h"
#include "datastore/State.h"
#include "texts/TextTable.h"

#include <QHash>
#include <QSet>

namespace accounts {

using platform::Database;
using platform::DbError;
using platform::Recordset;

namespace {

QString q(const QString& identifier)
{
    return Database::quoteIdentifier(identifier);
}

// Names are lowered so that tables whose columns differ only in letter case are treated alike.
// Lookups in the set must therefore use lower case too, as in "gblusno".
QSet<QString> lowerColumns(const Database& db, const QString& table)
{
    QSet<QString> set;
    for (const QString& c : db.columnNames(table))
        set.insert(c.toLower());
    return set;
}

// Only a missing or NULL value is replaced; a stored 0 is a real value and passes through.
QVariant orDefault(const QVariant& v, const QVariant& fallback)
{
    return (!v.isValid() || v.isNull()) ? fallback : v;
}

// Rewrites a door bit set; a value that is not hex text is a database fault of the account.
QString withDoorChecked(const QVariant& field, int door, bool value)
{
    try {
        return datastore::withDoor(field, door, value);
    } catch (const datastore::HexFormatError&) {
        // The format error is turned into a DbError so that callers meet bad door data as the same
        // exception type as other database faults. The offending text goes into the message.
        throw DbError(platform::DbErrorNo::Generic,
                      QStringLiteral("A global user's door list is not hex text: ") +
                          field.toString());
    }
}

} // namespace

// Returns the lowest number no Accounts row uses, so gaps left by deleted locks are filled again:
// with locks 1, 2 and 4 present the result is 3. When 1 to kMaxLockNo are all taken it returns 0,
// which callers must test because 0 is not a lock number.
int NextLockNumber(Database& db)
{
    QSet<int> used;
    Recordset rs = db.query(QStringLiteral("SELECT File FROM Accounts"));
    for (; !rs.isEOF(); rs.moveNext()) {
        // A row names lock n only through a well-formed File; anything else blocks no number.
        if (const int n = datastore::lockNumberOfUserTable(rs.text(QStringLiteral("File"))))
            used.insert(n);
    }
    for (int n = 1; n <= kMaxLockNo; ++n) {
        if (!used.contains(n))
            return n;
    }
    return 0;
}

// A lock gets the door of its own number unless another Accounts row already holds it. Lock 3 gets
// door 3, but if lock 5 was given door 3 the lowest free door is looked up instead. The lock's own
// row is left out of the count, so the answer is the same whether or not that row already carries
// its door.
int SettleDoorNumber(Database& db, int lockNo)
{
    requireValidLockNo(lockNo);
    const int others =
        db.scalar(QStringLiteral("SELECT count(*) FROM Accounts WHERE DoorNo = ? AND File <> ?"),
                  {lockNo, userTableName(lockNo)})
            .toInt();
    if (others == 0)
        return lockNo;
    return datastore::LowestFreeDoorNo(db);
}

// The number goes into both Tz and LockID, and File holds the user table's name, by which the row
// is found again later. DoorNo is not set here; WriteDoorNumber fills it and needs this row to
// exist. The Model column is tested for first, since naming it in an index without that column
// would make the insert fail.
void AddLockRecord(Database& db, const QString& description, int lockNo, const QString& model)
{
    const QString file = userTableName(lockNo);
    if (db.hasColumn(QStringLiteral("Accounts"), QStringLiteral("Model")))
        db.execute(
            QStringLiteral("INSERT INTO Accounts (Description, File, Tz, LockID, Version, Model) "
                           "VALUES (?, ?, ?, ?, ?, ?)"),
            {description, file, lockNo, lockNo, datastore::ProgramVersion, model});
    else
        db.execute(QStringLiteral("INSERT INTO Accounts (Description, File, Tz, LockID, Version) "
                                  "VALUES (?, ?, ?, ?, ?)"),
                   {description, file, lockNo, lockNo, datastore::ProgramVersion});
}

void WriteDoorNumber(Database& db, int lockNo, int door)
{
    // The range is checked before either update, so a door of 0 or one above kMaxLockNo changes
    // nothing.
    if (door < 1 || door > kMaxLockNo)
        throw DbError(platform::DbErrorNo::Generic,
                      QStringLiteral("Invalid door number %1.").arg(door));
    // The door is kept twice, in the lock's Feature table and in its Accounts row, and both must
    // agree. The Feature update has no WHERE clause and reaches every row of that table.
    db.execute(QStringLiteral("UPDATE %1 SET DoorNo = ?").arg(q(featureTableName(lockNo))), {door});
    db.execute(QStringLiteral("UPDATE Accounts SET DoorNo = ? WHERE File = ?"),
               {door, userTableName(lockNo)});
}

// Builds one UPDATE for the new lock's Feature table from the first row of the source's. Columns
// not named in the statement keep the values the table was created with. There is no insert, so
// the target row must already exist.
void CopyLockFeatures(Database& db, int newNo, int sourceNo, datastore::LockFamily modelFamily,
                      int newDoor)
{
    const QString target = featureTableName(newNo);
    Recordset src = db.query(QStringLiteral("SELECT * FROM %1 ORDER BY rowid LIMIT 1")
                                 .arg(q(featureTableName(sourceNo))));
    if (src.isEOF())
        throw DbError(platform::DbErrorNo::NoCurrentRecord, QStringLiteral("No current record."));
    const QSet<QString> have = lowerColumns(db, featureTableName(sourceNo));
    const LockCodes codes = lockCodesFromSettings();

    QStringList sets;
    QVariantList values;
    // Appends the column and its value together, since the placeholders are bound by position;
    // adding to one list alone would shift every later value into the wrong column.
    auto write = [&](const QString& column, const QVariant& value) {
        sets.append(q(column) + QStringLiteral(" = ?"));
        values.append(value);
    };
    // The first group must be there in any Feature table: a missing field fails the clone.
    auto required = [&](const QString& column) {
        if (!have.contains(column.toLower()))
            throw DbError(platform::DbErrorNo::ItemNotFound,
                          QStringLiteral("Item not found in this collection: ") + column);
        return src.value(column);
    };
    // Any nonzero number counts as set, so a stored -1 and a stored 1 both become true, while NULL
    // becomes false.
    auto flag = [](const QVariant& v) { return v.isValid() && !v.isNull() && v.toLongLong() != 0; };

    write(QStringLiteral("LockID"), newNo);
    for (int i = 1; i <= 3; ++i)
        write(QStringLiteral("Feature%1").arg(i),
              flag(required(QStringLiteral("Feature%1").arg(i))));
    // These two fields are numbers, not flags: NULL becomes 6 and 20, and any other value is
    // copied unchanged.
    write(QStringLiteral("Feature4"), orDefault(required(QStringLiteral("Feature4")), 6));
    write(QStringLiteral("Feature5"), orDefault(required(QStringLiteral("Feature5")), 20));
    for (int i = 6; i <= 15; ++i)
        write(QStringLiteral("Feature%1").arg(i),
              flag(required(QStringLiteral("Feature%1").arg(i))));
    // The values 3 and 5 depend on the model family, so they are chosen anew for the clone: a
    // source with 5 gives 3 when modelFamily is paged, and a source with 3 gives 5 when it is not.
    // Other values are copied as integers, and NULL becomes 0.
    const QVariant f16 = required(QStringLiteral("Feature16"));
    if (f16.isNull() || !f16.isValid())
        write(QStringLiteral("Feature16"), 0);
    else if (f16.toInt() == 3 || f16.toInt() == 5)
        write(QStringLiteral("Feature16"), datastore::pagedFamily(modelFamily) ? 3 : 5);
    else
        write(QStringLiteral("Feature16"), f16.toInt());

    // The second group: a field the source lacks keeps its creation value.
    struct Optional {
        const char* name;
        QVariant nullDefault; // invalid: a Boolean
    };
    const QVector<Optional> second = {
        {"Feature17", {}},    {"Ambush", codes.duressPrefix},
        {"PassOn", {}},       {"SounderOff", {}},
        {"EntryDelay", 0},    {"PassToggle", {}},
        {"StatusRelay", {}},  {"DisableUnit", {}},
        {"CommMode", {}},     {"ForceUnlock", {}},
        {"ForceLock", {}},    {"Doorbell", {}},
        {"EntrySound", {}},   {"AjarSound", {}},
        {"DoorNo", {}},       {"G2Pass", {}},
        {"G23Pass", {}},      {"DayLight", 12},
        {"LockBit", {}},      {"GroupMaster1", {}},
        {"GroupMaster2", {}}, {"GroupMaster3", {}},
        {"GroupMaster4", {}}, {"MaxLogLength", QStringLiteral("50")},
    };
    for (const Optional& f : second) {
        const QString name = QString::fromLatin1(f.name);
        // Tested before the check for missing columns, so the new door is written even when the
        // source table has no DoorNo. The table's entry for DoorNo serves only to bring the loop
        // here.
        if (name == QLatin1String("DoorNo")) {
            // Never the source's door: the new lock's own, settled before the copy.
            write(name, newDoor);
            continue;
        }
        if (!have.contains(name.toLower()))
            continue;
        const QVariant v = src.value(name);
        if (!f.nullDefault.isValid())
            write(name, flag(v));
        else
            write(name, orDefault(v, f.nullDefault));
    }
    // No WHERE clause is needed because the table belongs to this one lock; LockID is among the
    // columns set.
    db.execute(QStringLiteral("UPDATE %1 SET %2").arg(q(target), sets.join(QStringLiteral(", "))),
               values);
}

// Works in three steps whose order matters: slots present in the source are overwritten by one
// UPDATE, missing slots among the first eleven get default names and levels, and then global users
// are updated from the finished slots. The target slots must already exist, since no row is
// inserted.
void CopyLockUsers(Database& db, int newNo, int sourceNo, int newDoor, bool modelIsVR1)
{
    const QString target = userTableName(newNo);
    const QString source = userTableName(sourceNo);
    const QSet<QString> have = lowerColumns(db, source);
    const QString t = q(target);
    const QString s = q(source);
    // Yields the source's value for the target row being updated, matched by slot number. LIMIT 1
    // keeps it to one value if the source holds a slot twice; a NULL there is left for the
    // surrounding coalesce or CASE.
    auto sub = [&](const QString& column) {
        return QStringLiteral(
                   "(SELECT s.%1 FROM %2 s WHERE s.\"User Number\" = %3.\"User Number\" LIMIT 1)")
            .arg(q(column), s, t);
    };

    QStringList sets;
    sets.append(QStringLiteral("LockID = ?1"));
    // A target row whose RecNo is still NULL gets its own slot number; only a row that already has
    // one takes the source's.
    if (have.contains(QStringLiteral("recno")))
        sets.append(
            QStringLiteral("RecNo = CASE WHEN RecNo IS NULL THEN \"User Number\" ELSE %1 END")
                .arg(sub("RecNo")));
    // Adds a text column that falls back to parameter ?2, or to ?3 when the fallback is "0". An
    // optional column the source lacks is left out, so the target keeps its default there.
    auto textOr = [&](const char* column, const char* fallback, bool optional) {
        const QString c = QString::fromLatin1(column);
        if (optional && !have.contains(c.toLower()))
            return;
        const bool zero = QLatin1String(fallback) == QLatin1String("0");
        sets.append(QStringLiteral("%1 = coalesce(%2, %3)")
                        .arg(q(c), sub(c), zero ? QStringLiteral("?3") : QStringLiteral("?2")));
    };
    textOr("Name", "", false);
    textOr("Code", "", false);
    // Slot 1 gets -1 in all five columns whatever the source says. Any other slot copies the
    // source, with NULL as 0: a Status1 of 0 stays 0 in slot 2 but becomes -1 in slot 1.
    for (const char* flagColumn : {"Level1", "Level2", "Level3", "Level4", "Status1"}) {
        const QString c = QString::fromLatin1(flagColumn);
        // The master slot of a clone is always usable.
        sets.append(
            QStringLiteral("%1 = CASE WHEN \"User Number\" = 1 THEN -1 ELSE coalesce(%2, 0) END")
                .arg(q(c), sub(c)));
    }
    for (const char* flagColumn : {"Group1", "Group2", "Group3", "Group4"}) {
        const QString c = QString::fromLatin1(flagColumn);
        sets.append(QStringLiteral("%1 = coalesce(%2, 0)").arg(q(c), sub(c)));
    }
    sets.append(QStringLiteral("Tz1 = coalesce(%1, 0)").arg(sub(QStringLiteral("Tz1"))));
    textOr("TzT", "", false);
    textOr("ProxType", "0", true);
    textOr("RawCardData", "", true);
    // A card's bit length goes with its data.
    textOr("ProxLength", "0", true);
    textOr("CardID", "", true);
    textOr("CardType", "", true);
    textOr("CardCode", "", true);
    if (have.contains(QStringLiteral("gblusno")))
        sets.append(
            QStringLiteral("GblUsNo = coalesce(%1, 0)").arg(sub(QStringLiteral("GblUsNo"))));
    textOr("Facility", "", true);
    const QString setList = sets.join(QStringLiteral(", "));
    QVariantList params{newNo, QStringLiteral("")};
    // Only ProxType and ProxLength use ?3, and both may be absent from an older source. The value
    // is bound only when the statement has a place for it, so that the parameter count fits.
    if (setList.contains(QLatin1String("?3")))
        params.append(QStringLiteral("0"));
    // The WHERE clause protects slots the source does not have. Without it their subqueries would
    // give NULL and the coalesce fallbacks would overwrite the defaults.
    db.execute(
        QStringLiteral("UPDATE %1 SET %2 WHERE \"User Number\" IN (SELECT \"User Number\" FROM %3)")
            .arg(t, setList, s),
        params);

    // Slots the source lacks keep their defaults, but the first eleven get the supervisor layout.
    QSet<int> sourceSlots;
    {
        Recordset rs = db.query(
            QStringLiteral("SELECT \"User Number\" FROM %1 WHERE \"User Number\" BETWEEN 1 AND 11")
                .arg(s));
        for (; !rs.isEOF(); rs.moveNext())
            sourceSlots.insert(static_cast<int>(rs.number(QStringLiteral("User Number"))));
    }
    const LockCodes codes = lockCodesFromSettings();
    // Slot 1 becomes the master, slots 2 to 6 are numbered 1 to 5 after text 2343, and slots 7 to
    // 11 are numbered 1 to 5 after text 2256. Slot 4 is thus named with number 3, and so is slot
    // 9. Names are cut to 35 characters after the number is added.
    for (int k = 1; k <= 11; ++k) {
        if (sourceSlots.contains(k))
            continue;
        if (k == 1) {
            db.execute(
                QStringLiteral(
                    "UPDATE %1 SET Name = ?, Code = ?, Level1 = ?3, Level2 = ?3, Level3 = ?3, "
                    "Level4 = ?3, Status1 = ?3 WHERE \"User Number\" = 1")
                    .arg(t),
                {texts::LangText(2254).left(35), codes.masterCode, true});
        } else if (k <= 6) {
            // The bare ? comes first and so is parameter 1; ?2 is bound once and used for several
            // levels. Level4 is not named and keeps its default.
            db.execute(QStringLiteral("UPDATE %1 SET Name = ?, Level1 = ?2, Level2 = ?2, Level3 = "
                                      "?2 WHERE \"User Number\" = ?3")
                           .arg(t),
                       {(texts::LangText(2343) + QString::number(k - 1)).left(35), true, k});
        } else {
            db.execute(
                QStringLiteral(
                    "UPDATE %1 SET Name = ?, Level1 = ?2, Level2 = ?2 WHERE \"User Number\" = ?3")
                    .arg(t),
                {(texts::LangText(2256) + QString::number(k - 6)).left(35), true, k});
        }
    }

    if (!have.contains(QStringLiteral("gblusno")))
        return;
    // The global users of the copied slots now hold a slot of the new door too; whether they may
    // use it follows the new slot (the last of a user's slots decides).
    QHash<qint64, bool> enabledByUser;
    QList<qint64> order;
    // Reads the target, not the source, so it must run after the update above: Status1 is then the
    // clone's own value, with slot 1 already forced on.
    Recordset slotRows =
        db.query(QStringLiteral(
                     "SELECT \"User Number\", GblUsNo, Status1 FROM %1 WHERE GblUsNo <> 0 AND "
                     "\"User Number\" IN (SELECT \"User Number\" FROM %2) ORDER BY \"User Number\"")
                     .arg(t, s));
    for (; !slotRows.isEOF(); slotRows.moveNext()) {
        const qint64 slot = slotRows.number(QStringLiteral("User Number"));
        // On a VR1 model these slots do not count towards a global user's doors, though their slot
        // data has been copied.
        if (modelIsVR1 && slot >= 201 && slot <= 298)
            continue;
        const qint64 user = slotRows.number(QStringLiteral("GblUsNo"));
        if (!enabledByUser.contains(user))
            order.append(user);
        // A later slot replaces the earlier entry. If user 7 has slot 12 enabled and slot 30
        // disabled, the result is disabled, while the user is still recorded as being in the lock.
        enabledByUser.insert(user, slotRows.flag(QStringLiteral("Status1")));
    }
    for (const qint64 user : order) {
        Recordset row = db.query(
            QStringLiteral("SELECT rowid AS r, UserInLock, UserEnabled FROM Users WHERE UserID = ? "
                           "ORDER BY rowid LIMIT 1"),
            {user});
        // A slot may name a global user who has no Users row; it is passed over and the clone goes
        // on.
        if (row.isEOF())
            continue;
        // Only the new door's bit changes in each set. The bit in UserEnabled is written even when
        // false, which clears anything left there from an earlier lock with the same door.
        db.execute(
            QStringLiteral("UPDATE Users SET UserInLock = ?, UserEnabled = ? WHERE rowid = ?"),
            {withDoorChecked(row.value(QStringLiteral("UserInLock")), newDoor, true),
             withDoorChecked(row.value(QStringLiteral("UserEnabled")), newDoor,
                             enabledByUser.value(user)),
             row.value(QStringLiteral("r"))});
    }
}

// Pairs source and target rows by position in rowid order, not by zone or day. With 8 target rows
// and 16 source rows, the first 8 are overwritten and the other 8 inserted. If the source has
// fewer rows, the surplus target rows stay as they were.
void CopyLockTimeZones(Database& db, int newNo, int sourceNo)
{
    const QString target = timeZoneTableName(newNo);
    const QString source = timeZoneTableName(sourceNo);
    // Only a source without DayNo (an older table) is allowed to differ; any other fault is
    // reported.
    const bool hasDayNo = lowerColumns(db, source).contains(QStringLiteral("dayno"));
    Recordset src = db.query(QStringLiteral("SELECT * FROM %1 ORDER BY rowid").arg(q(source)));
    // The rowids are gathered before anything is written, so rows inserted below cannot be taken
    // for rows to overwrite.
    QList<qint64> newRows;
    {
        Recordset rs =
            db.query(QStringLiteral("SELECT rowid AS r FROM %1 ORDER BY rowid").arg(q(target)));
        for (; !rs.isEOF(); rs.moveNext())
            newRows.append(rs.number(QStringLiteral("r")));
    }
    static const char* const copied[] = {"ZoneID", "Day",        "Start", "End",
                                         "Month",  "DayofMonth", "Status"};
    QStringList columns{QStringLiteral("LockID")};
    for (const char* c : copied)
        columns.append(QString::fromLatin1(c));
    if (hasDayNo)
        columns.append(QStringLiteral("DayNo"));
    QStringList quoted, sets, marks;
    for (const QString& c : columns) {
        // Quoting is needed here because End is an SQL keyword.
        quoted.append(q(c));
        sets.append(q(c) + QStringLiteral(" = ?"));
        marks.append(QStringLiteral("?"));
    }
    const QString update = QStringLiteral("UPDATE %1 SET %2 WHERE rowid = ?")
                               .arg(q(target), sets.join(QStringLiteral(", ")));
    const QString insert =
        QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
            .arg(q(target), quoted.join(QStringLiteral(", ")), marks.join(QStringLiteral(", ")));
    int i = 0;
    for (; !src.isEOF(); src.moveNext(), ++i) {
        QVariantList values;
        // A NULL LockID in the source stays NULL instead of becoming the new number. This value
        // must come first, as LockID is the first column; the loop below therefore starts at 1.
        values.append(src.isNull(QStringLiteral("LockID")) ? QVariant() : QVariant(newNo));
        for (int c = 1; c < columns.size(); ++c)
            values.append(src.value(columns[c]));
        if (i < newRows.size()) {
            values.append(newRows[i]);
            db.execute(update, values);
        } else {
            db.execute(insert, values);
        }
    }
}

// The target's row count decides here: source rows beyond it are dropped, and target rows beyond
// the source are blanked but still numbered. With 3 target rows and 2 source rows, the third gets
// EventNo 3, an empty Event and NULL in the other fields.
void CopyLockSchedule(Database& db, int newNo, int sourceNo)
{
    const QString target = scheduleTableName(newNo);
    Recordset src = db.query(
        QStringLiteral("SELECT * FROM %1 ORDER BY rowid").arg(q(scheduleTableName(sourceNo))));
    Recordset rows =
        db.query(QStringLiteral("SELECT rowid AS r FROM %1 ORDER BY rowid").arg(q(target)));
    const QString update =
        QStringLiteral("UPDATE %1 SET LockID = ?, EventNo = ?, Description = ?, Event = ?, ID = ?, "
                       "Tzone = ? WHERE rowid = ?")
            .arg(q(target));
    int counter = 1;
    for (; !rows.isEOF(); rows.moveNext(), ++counter) {
        // Guards each read of the source below, since it may run out before the target does.
        // EventNo comes from the counter, so the numbering is unbroken whatever the source held.
        const bool have = !src.isEOF();
        const QVariant none;
        db.execute(update, {have && !src.isNull(QStringLiteral("LockID")) ? QVariant(newNo) : none,
                            counter, have ? src.value(QStringLiteral("Description")) : none,
                            have ? orDefault(src.value(QStringLiteral("Event")), QStringLiteral(""))
                                 : QVariant(QStringLiteral("")),
                            have ? src.value(QStringLiteral("ID")) : none,
                            have ? src.value(QStringLiteral("Tzone")) : none,
                            rows.value(QStringLiteral("r"))});
        if (have)
            src.moveNext();
    }
}

// Overwrites target rows in rowid order while they last and inserts the rest, up to 494 source
// rows; of 500, the last 6 are not copied. Target rows beyond the source are left alone.
void CopyLockScheduleB(Database& db, int newNo, int sourceNo)
{
    constexpr int kMaxRows = 494;
    const QString target = scheduleViewTableName(newNo);
    Recordset src = db.query(
        QStringLiteral("SELECT * FROM %1 ORDER BY rowid").arg(q(scheduleViewTableName(sourceNo))));
    Recordset rows =
        db.query(QStringLiteral("SELECT rowid AS r, LockID FROM %1 ORDER BY rowid").arg(q(target)));
    static const char* const copied[] = {"DayofMonth", "Month", "DayofWeek",
                                         "Time",       "Event", "UserorGroup"};
    // LockID and SchedNo lead the list because their values are worked out separately; the values
    // below must be appended in this same order.
    QStringList columns{QStringLiteral("LockID"), QStringLiteral("SchedNo")};
    for (const char* c : copied)
        columns.append(QString::fromLatin1(c));
    QStringList quoted, sets, marks;
    for (const QString& c : columns) {
        quoted.append(q(c));
        sets.append(q(c) + QStringLiteral(" = ?"));
        marks.append(QStringLiteral("?"));
    }
    const QString update = QStringLiteral("UPDATE %1 SET %2 WHERE rowid = ?")
                               .arg(q(target), sets.join(QStringLiteral(", ")));
    const QString insert =
        QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
            .arg(q(target), quoted.join(QStringLiteral(", ")), marks.join(QStringLiteral(", ")));
    for (int counter = 1; !src.isEOF() && counter <= kMaxRows; src.moveNext(), ++counter) {
        const bool existing = !rows.isEOF();
        QVariantList values;
        // An existing row keeps the LockID it has, and only a NULL one or a new row gets newNo.
        values.append(existing ? orDefault(rows.value(QStringLiteral("LockID")), newNo)
                               : QVariant(newNo));
        // A source row without a SchedNo takes its position in the copy, so the fifth row becomes
        // 5.
        values.append(orDefault(src.value(QStringLiteral("SchedNo")), counter));
        for (const char* c : copied)
            values.append(src.value(QString::fromLatin1(c)));
        if (existing) {
            values.append(rows.value(QStringLiteral("r")));
            db.execute(update, values);
            rows.moveNext();
        } else {
            db.execute(insert, values);
        }
    }
}

// Returns the lowest unused zone, so zones 1, 2 and 4 give 3, and 0 when all 99 are taken. Rows
// with a ZoneID outside 1 to 99 are ignored and block nothing.
int NextTimeZoneId(Database& db, int lockNo)
{
    QSet<int> used;
    Recordset rs =
        db.query(QStringLiteral("SELECT DISTINCT ZoneID FROM %1 WHERE ZoneID BETWEEN 1 AND 99")
                     .arg(q(timeZoneTableName(lockNo))));
    for (; !rs.isEOF(); rs.moveNext())
        used.insert(static_cast<int>(rs.number(QStringLiteral("ZoneID"))));
    for (int z = 1; z <= 99; ++z) {
        if (!used.contains(z))
            return z;
    }
    return 0;
}

// Neither the range of zoneId nor its being free is checked, so the 0 that NextTimeZoneId returns
// for a full table must be caught before this call.
void AddTimeZoneRows(Database& db, int lockNo, int zoneId)
{
    static const char* const days[] = {"Sun", "Mon", "Tues", "Wed", "Thurs", "Fri", "Sat", "All"};
    const QString sql =
        QStringLiteral(
            "INSERT INTO %1 (\"LockID\", \"ZoneID\", \"Day\", \"Start\", \"End\", \"Month\", "
            "\"DayofMonth\", \"Status\", \"DayNo\") VALUES (?, ?, ?, ?, ?, 15, 0, ?, ?)")
            .arg(q(timeZoneTableName(lockNo)));
    // One row for each weekday and an eighth for "All", with the same hours. Status is true for
    // DayNo 1 to 7 and false for 8, so a new zone starts with the single days on and the "All" row
    // off.
    for (int dayNo = 1; dayNo <= 8; ++dayNo)
        db.execute(sql,
                   {lockNo, zoneId, QString::fromLatin1(days[dayNo - 1]),
                    QStringLiteral("08:00 AM"), QStringLiteral("05:00 PM"), dayNo != 8, dayNo});
}

} // namespace accounts
