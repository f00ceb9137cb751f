/*
 * Reads and changes a lock's user table on behalf of a slot grid, and works out the grid's columns
 * and the slots an import may take. loadLockData is the main path: it reads the Feature row, scans
 * the table, corrects slot 1 where masters are shown and only then reads the rows, so the snapshot
 * holds the corrected slot. Filters travel as SlotFilter values that slotCondition turns into SQL
 * with bound parameters. Each row read keeps its row id, which rereadSlot needs to refresh it
 * later.
 */
#include "users/LockData.h"

#include "accounts/LockTables.h"
#include "datastore/Binary.h"
#include "texts/TextTable.h"
#include "users/HeldSlots.h"
#include "users/LockChanges.h"

#include <QHash>

namespace users {

using datastore::LockFamily;
using platform::Database;
using platform::DbError;

namespace {

// Table names cannot be bound as SQL parameters, so they are quoted before they go into statement
// text.
QString q(const QString& identifier)
{
    return Database::quoteIdentifier(identifier);
}

// A stored 0 is not empty here, since its text is "0"; callers for which 0 also means nothing test
// for it separately.
bool emptyValue(const QVariant& v)
{
    return !v.isValid() || v.isNull() || v.toString().isEmpty();
}

// Any non-zero number counts as true, so the -1 that this code writes for a set flag reads back
// correctly.
bool isTrue(const QVariant& v)
{
    return v.isValid() && !v.isNull() && v.toLongLong() != 0;
}

} // namespace

// ---- Slot scan ------------------------------------------------------------------------------

SlotScan scanSlots(Database& db, const QString& userTable, bool doorChangeReload)
{
    SlotScan scan;
    platform::Recordset rs =
        db.query(QStringLiteral("SELECT \"User Number\", Code, RawCardData FROM %1 ORDER BY rowid")
                     .arg(q(userTable)));
    scan.recordCount = rs.recordCount();
    // The first holder of each code, in table order; a query per coded slot for the first row
    // with that code would give the same holder at one read of the table instead of thousands.
    // Codes compare exactly, as the read-back of a lock compares them.
    QHash<QString, QVariant> firstHolder;
    int empty = 0;
    for (; !rs.isEOF(); rs.moveNext()) {
        const QVariant code = rs.value(1);
        const QVariant userNo = rs.value(0);
        // A door-change reload skips only the duplicate search; the used slots are still counted
        // below.
        if (!doorChangeReload && !emptyValue(code)) {
            const QString key = code.toString();
            auto it = firstHolder.constFind(key);
            if (it == firstHolder.constEnd()) {
                firstHolder.insert(key, userNo);
            } else if (it->toString() != userNo.toString()) {
                // The first holder stays the reference for all later ones: a code in slots 5, 9
                // and 12 gives "5 , 12  :  5 , 9  :  ", without a pair for 9 and 12.
                scan.duplicatePins =
                    duplicatePair(it->toInt(), userNo.toInt()) + scan.duplicatePins;
            }
        }
        // A slot with a card but no code is in use, so both values must be empty before it is
        // counted as free.
        if (emptyValue(code) && emptyValue(rs.value(2)))
            ++empty;
    }
    scan.usedCount = scan.recordCount - empty;
    return scan;
}

// ---- Grid columns ---------------------------------------------------------------------------

QVector<GridColumn> gridColumns(LockFamily modelFamily, bool keypadOnly, bool modelIsVS2)
{
    using texts::LangText;
    QVector<GridColumn> c(12);
    static const char* const fields[] = {"Name",   "User Number", "Code",   "Level1",
                                         "Level2", "Level3",      "Level4", "Group1",
                                         "Group2", "Group3",      "Group4", "Status1"};
    static const int widths[] = {1935, 480, 870, 495, 495, 495, 495, 525, 540, 525, 525, 585};
    static const bool locked[] = {false, true, false, true, true, true,
                                  true,  true, true,  true, true, true};
    for (int i = 0; i < 12; ++i) {
        c[i].field = QString::fromLatin1(fields[i]);
        // The headings are twelve consecutive texts, 2169 for Name to 2180 for Status1, so the
        // order of the fields array must follow the order of the texts.
        c[i].heading = LangText(2169 + i);
        c[i].width = widths[i];
        c[i].locked = locked[i];
        // From index 3 on the columns are levels, groups and the status, which hold flags instead
        // of text.
        c[i].tick = i >= 3;
    }
    c[0].dataWidth = 30;
    c[2].dataWidth = 6;
    c[11].width = 0;

    switch (modelFamily) {
    case LockFamily::None:
    case LockFamily::One:
        break; // the columns as they are: name, number, code, levels, groups
    case LockFamily::Two:
        // The widths of the four hidden level columns pass to the name and number columns, so the
        // total stays the same: 1935 + 495 + 495 = 2925 and 480 + 495 + 495 = 1470.
        c[0].width = widths[0] + widths[3] + widths[4];
        c[1].width = widths[1] + widths[5] + widths[6];
        for (int i = 3; i <= 6; ++i)
            c[i].visible = false;
        break;
    case LockFamily::Three: {
        struct Card {
            const char* field;
            const char* heading;
            int width;
            bool locked;
            int dataWidth;
        };
        static const Card cards[] = {{"CardID", "CardID", 900, false, 9},
                                     {"Facility", "Facility", 600, true, 12},
                                     {"CardType", "Card Type", 1300, true, 40},
                                     {"CardCode", "Card Code", 900, true, 12}};
        c[0].width = keypadOnly ? 3000 : 1650;
        c[0].locked = true;
        c[2].width = 700;
        c[2].visible = !modelIsVS2;
        // The card fields take over the level positions 3 to 6, so the group columns keep indexes
        // 7 to 10. The tick flag set by the general loop must be cleared, because these columns
        // show text.
        for (int i = 0; i < 4; ++i) {
            GridColumn& col = c[3 + i];
            col.field = QString::fromLatin1(cards[i].field);
            col.heading = QString::fromLatin1(cards[i].heading);
            col.width = cards[i].width;
            col.locked = cards[i].locked;
            col.dataWidth = cards[i].dataWidth;
            col.tick = false;
            col.visible = !keypadOnly;
        }
        for (int g = 0; g < 4; ++g) {
            c[7 + g].heading = LangText(2274) + QString::number(g + 1);
            c[7 + g].width = keypadOnly ? 750 : 400;
        }
        for (GridColumn& col : c)
            col.resizable = false;
        break;
    }
    }
    c[6].locked = true;
    return c;
}

// ---- Record sources -------------------------------------------------------------------------

SlotFilter loadFilter(int masterSecurityLevel, bool modelIsVR1)
{
    SlotFilter f;
    // Any level other than 0, a negative one included, hides the masters.
    f.hideMasters = masterSecurityLevel != 0;
    f.hideVr1Range = !f.hideMasters && modelIsVR1;
    return f;
}

SlotFilter searchFilter(int masterSecurityLevel, const QString& text)
{
    SlotFilter f;
    f.hideMasters = masterSecurityLevel != 0;
    f.nameText = text;
    return f;
}

QString nameLikePattern(const QString& text)
{
    QString escaped;
    escaped.reserve(text.size() + 2);
    for (const QChar ch : text) {
        // The escape character is itself escaped, or a backslash in the text would swallow the
        // character after it. The text 50%_a becomes %50\%\_a%.
        if (ch == QLatin1Char('\\') || ch == QLatin1Char('%') || ch == QLatin1Char('_'))
            escaped += QLatin1Char('\\');
        escaped += ch;
    }
    return QLatin1Char('%') + escaped + QLatin1Char('%');
}

QString slotCondition(const SlotFilter& filter, QVariantList& params)
{
    QStringList parts;
    if (!filter.nameText.isEmpty()) {
        // The two placeholders are filled in the order of the appends below: the pattern, then the
        // escape character. The other conditions have no placeholders, so a new one that has any
        // must append its values in the same order as its text.
        parts.append(QStringLiteral("Name LIKE ? ESCAPE ?"));
        params.append(nameLikePattern(filter.nameText));
        params.append(QStringLiteral("\\"));
    }
    // A Null number also fails this comparison, so such rows disappear together with the masters.
    // The VR1 condition names Null explicitly to keep them.
    if (filter.hideMasters)
        parts.append(QStringLiteral("\"User Number\" > 11"));
    if (filter.hideVr1Range)
        parts.append(
            QStringLiteral("(\"User Number\" IS NULL OR \"User Number\" NOT BETWEEN 201 AND 298)"));
    // With no parts the result is empty, which readSlots takes as the sign to leave out WHERE.
    return parts.join(QStringLiteral(" AND "));
}

int SlotRows::column(const QString& field) const
{
    for (int i = 0; i < columns.size(); ++i) {
        if (columns[i].compare(field, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

QVariant SlotRows::value(int row, const QString& field) const
{
    const int c = column(field);
    // An unknown field or a row out of range gives an invalid QVariant, so callers can ask for
    // columns that a table may lack.
    if (c < 0 || row < 0 || row >= rows.size())
        return {};
    return rows[row][c];
}

SlotRows readSlots(Database& db, const QString& userTable, const SlotFilter& filter)
{
    QVariantList params;
    const QString where = slotCondition(filter, params);
    // The row id comes first under an alias of its own, so result column 0 is the id and the
    // table's columns start at 1. The mid(1) and the loop from 1 below depend on this.
    QString sql = QStringLiteral("SELECT rowid AS \"~rowid\", * FROM %1").arg(q(userTable));
    if (!where.isEmpty())
        sql += QStringLiteral(" WHERE ") + where;
    sql += QStringLiteral(" ORDER BY rowid");
    platform::Recordset rs = db.query(sql, params);
    SlotRows out;
    const QStringList names = rs.fieldNames();
    out.columns = names.mid(1);
    out.rows.reserve(rs.recordCount());
    out.rowIds.reserve(rs.recordCount());
    for (; !rs.isEOF(); rs.moveNext()) {
        out.rowIds.append(rs.value(0).toLongLong());
        QVector<QVariant> row;
        row.reserve(out.columns.size());
        for (int c = 1; c < names.size(); ++c)
            row.append(rs.value(c));
        out.rows.append(std::move(row));
    }
    return out;
}

bool rereadSlot(Database& db, const QString& userTable, SlotRows& rows, int row)
{
    if (row < 0 || row >= rows.rows.size())
        return false;
    // The row id still finds the row after its User Number was changed. The load's filter is not
    // applied again, so a row that no longer matches it stays in the snapshot.
    platform::Recordset rs = db.query(
        QStringLiteral("SELECT * FROM %1 WHERE rowid = ?").arg(q(userTable)), {rows.rowIds[row]});
    // The snapshot keeps the old values when the row is gone; the caller has to act on the false
    // result.
    if (rs.isEOF())
        return false;
    const QStringList names = rs.fieldNames();
    for (int c = 0; c < rows.columns.size(); ++c) {
        // Columns are matched by name because this query has no leading row id, so positions
        // differ from those in readSlots. A column that is no longer there becomes an invalid
        // value.
        const int at = names.indexOf(rows.columns[c]);
        rows.rows[row][c] = at >= 0 ? rs.value(at) : QVariant();
    }
    return true;
}

// ---- Load steps -----------------------------------------------------------------------------

void fixMasterSlot(Database& db, const QString& userTable, LockFamily modelFamily)
{
    // Flags are stored as -1 for set and 0 for clear. For other families the level columns are
    // left untouched.
    QString sets = QStringLiteral("Group1 = 0, Group2 = 0, Group3 = 0, Group4 = 0");
    if (modelFamily == LockFamily::One || modelFamily == LockFamily::Two)
        sets += QStringLiteral(", Level1 = -1, Level2 = -1, Level3 = -1, Level4 = -1");
    db.execute(
        QStringLiteral("UPDATE %1 SET %2 WHERE \"User Number\" = 1").arg(q(userTable), sets));
}

int checkLockIds(Database& db, const QString& userTable, int lockNo)
{
    // Comparing as text lets a LockID stored as the text 7 match lock 7, while 007 is rewritten.
    // Rows that already match are not written, so a second pass returns 0.
    return db.execute(QStringLiteral("UPDATE %1 SET LockID = ? WHERE LockID IS NOT NULL AND "
                                     "CAST(LockID AS TEXT) <> ?")
                          .arg(q(userTable)),
                      {lockNo, QString::number(lockNo)});
}

FeatureRow readFeatureRow(Database& db, int lockNo)
{
    FeatureRow f;
    // Only the row with the lowest row id counts; saveGroupMaster updates that same row, so a
    // saved flag is the one read back.
    platform::Recordset rs = db.query(QStringLiteral("SELECT * FROM %1 ORDER BY rowid LIMIT 1")
                                          .arg(q(accounts::featureTableName(lockNo))));
    if (rs.isEOF())
        return f;
    f.present = true;
    if (rs.hasField(QStringLiteral("DoorNo")))
        f.doorNo = rs.value(QStringLiteral("DoorNo"));
    for (int g = 0; g < 4; ++g) {
        // A group column missing from the table leaves its flag off instead of failing the read.
        const QString field = QStringLiteral("GroupMaster%1").arg(g + 1);
        f.groupMaster[g] = rs.hasField(field) && isTrue(rs.value(field));
    }
    return f;
}

void saveGroupMaster(Database& db, int lockNo, int group, bool enabled)
{
    // The group number becomes part of a column name, which cannot be bound, so it is limited to
    // the four existing columns before the statement is built.
    if (group < 1 || group > 4)
        throw DbError(platform::DbErrorNo::Generic,
                      QStringLiteral("Invalid group number %1.").arg(group));
    db.execute(
        QStringLiteral("UPDATE %1 SET GroupMaster%2 = ? WHERE rowid = (SELECT min(rowid) FROM %1)")
            .arg(q(accounts::featureTableName(lockNo)))
            .arg(group),
        {enabled ? -1 : 0});
}

LockDataSnapshot loadLockData(Database& db, int lockNo, LockFamily modelFamily,
                              int masterSecurityLevel, bool modelIsVR1, bool doorChangeReload)
{
    const QString table = accounts::userTableName(lockNo);
    LockDataSnapshot out;
    out.feature = readFeatureRow(db, lockNo);
    out.scan = scanSlots(db, table, doorChangeReload);
    const SlotFilter filter = loadFilter(masterSecurityLevel, modelIsVR1);
    // This must come before readSlots, or the grid would show slot 1 as it was. The scan may run
    // earlier because it looks only at codes and card data, which the correction does not touch.
    if (!filter.hideMasters)
        fixMasterSlot(db, table, modelFamily);
    out.rows = readSlots(db, table, filter);
    return out;
}

// ---- Clear Entry ----------------------------------------------------------------------------

int defaultGroupOf(int slot)
{
    // Subtracting 1 keeps the last slot of each fifty in its own group: 100 gives 99 / 50 = 1, 101
    // gives 2 and 250 gives 4.
    if (slot >= 51 && slot <= 250)
        return (slot - 1) / 50;
    return 0;
}

bool clearEntry(Database& db, int lockNo, int userNumber, int doorNo, const QString& masterCode)
{
    const QString table = q(accounts::userTableName(lockNo));
    platform::Transaction trans(db);
    // The global user must be read before the update, which sets GblUsNo to 0; afterwards nobody
    // could tell whose door to take away.
    const QVariant gbl =
        db.scalar(QStringLiteral("SELECT GblUsNo FROM %1 WHERE \"User Number\" = ?").arg(table),
                  {userNumber});
    // The slot's existence needs its own query, since an existing slot can have a Null GblUsNo.
    // Nothing has been written yet when a missing slot returns false.
    const bool exists =
        db.scalar(QStringLiteral("SELECT count(*) FROM %1 WHERE \"User Number\" = ?").arg(table),
                  {userNumber})
            .toInt() > 0;
    if (!exists)
        return false;
    if (userNumber == 1) {
        db.execute(
            QStringLiteral("UPDATE %1 SET Name = ?, Code = ?, Group1 = 0, Group2 = 0, Group3 = 0, "
                           "Group4 = 0, Level1 = -1, Level2 = -1, Level3 = -1, Level4 = -1, "
                           "Status1 = -1 WHERE \"User Number\" = 1")
                .arg(table),
            {QStringLiteral("Master"), masterCode});
    } else {
        // At most one group flag is set: slot 120 gives 119 / 50 = 2, so only Group2 becomes -1,
        // and slot 30 gets none.
        const int group = defaultGroupOf(userNumber);
        const QString none;
        db.execute(
            QStringLiteral("UPDATE %1 SET Name = ?, Code = ?, Group1 = ?, Group2 = ?, Group3 = ?, "
                           "Group4 = ?, ProxType = ?, RawCardData = ?, CardID = ?, Facility = ?, "
                           "CardType = ?, CardCode = ?, ProxLength = ?, GblUsNo = 0, Level1 = 0, "
                           "Level2 = 0, Level3 = 0, Level4 = 0, Status1 = 0 "
                           "WHERE \"User Number\" = ?")
                .arg(table),
            {none, none, group == 1 ? -1 : 0, group == 2 ? -1 : 0, group == 3 ? -1 : 0,
             group == 4 ? -1 : 0, QStringLiteral("0"), none, none, none, none, none, none,
             userNumber});
        // The global user that held the slot leaves this door, unless another slot of a lock on
        // that door still holds them.
        if (!emptyValue(gbl) && gbl.toLongLong() != 0 && doorNo >= 1 && doorNo <= 96)
            leaveDoorsNoLongerHeld(db, gbl.toInt(), {doorNo});
    }
    // The commit comes last, so an exception from the door update also leaves the slot's reset
    // uncommitted.
    trans.commit();
    return true;
}

// ---- Import selection -----------------------------------------------------------------------

ImportSelection buildImportSelection(const QVector<SelectedSlot>& selected)
{
    ImportSelection out;
    // The list has its full size from the start, so entry i belongs to selected slot i, and slot 1
    // simply keeps its 0.
    out.importSlots = QVector<int16_t>(selected.size(), 0);
    for (int i = 0; i < selected.size(); ++i) {
        const QVariant& gbl = selected[i].gblUsNo;
        // On refusal the entries from this index on are still 0, so refused must be checked before
        // importSlots is used.
        if (!emptyValue(gbl) && gbl.toString() != QLatin1String("0")) {
            out.refused = true;
            out.refusedIndex = i;
            out.refusedGblUsNo = gbl;
            return out;
        }
        const int slot = selected[i].userNumber.toInt();
        if (slot != 1)
            out.importSlots[i] = static_cast<int16_t>(slot);
    }
    return out;
}

QVector<int> importedSlotNumbers(const QVector<int16_t>& importSlots)
{
    QVector<int> out;
    for (const int16_t entry : importSlots) {
        // 0 stands for the master slot, which an import never takes.
        const int slot = entry;
        // The entries 5, 0, 9, 5 give 5, 9: the test above 1 drops the master and the second 5 is
        // already in the list.
        if (slot > 1 && !out.contains(slot))
            out.append(slot);
    }
    return out;
}

platform::Recordset selectImportRows(Database& db, int lockNo, const QVector<int>& slotNos)
{
    // One bound list of numbers, so that any number of slots fits in one statement.
    QStringList numbers;
    for (const int slot : slotNos)
        numbers.append(QString::number(slot));
    // The commas at both ends make each number match as a whole: ",3,12," contains ",12," but not
    // ",2,". An empty selection gives ",,", which matches no number, so no rows are returned.
    const QString list = QLatin1Char(',') + numbers.join(QLatin1Char(',')) + QLatin1Char(',');
    return db.select(accounts::userTableName(lockNo),
                     QStringLiteral("\"User Number\" IS NOT NULL AND "
                                    "instr(?1, ?2 || CAST(\"User Number\" AS TEXT) || ?2) > 0"),
                     {list, QStringLiteral(",")}, QStringLiteral("\"User Number\""));
}

} // namespace users
