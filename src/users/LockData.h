#pragma once

#include "datastore/LockFamily.h"
#include "platform/Database.h"

#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>

#include <cstdint>

// The data side of the Lock Data window: the slot scan, the grid's columns per model family, the
// record sources of the grid and the name search, the master slot's fixed state, the LockID pass,
// Clear Entry and the choice of slots to import. Everything here works on an open account
// database and throws platform::DbError; the window decides what the user sees.
namespace users {

// ---- Slot scan ------------------------------------------------------------------------------

struct SlotScan {
    int recordCount = 0;
    int usedCount = 0; // slots with a keypad code or card data
    QString
        duplicatePins; // newest pair first: "first , other  :  " for each later holder of a code
};

// Reads the whole user table once, in table order. A slot counts as used when its Code or its
// RawCardData is not empty. Unless doorChangeReload is set, every later slot that holds a code
// an earlier slot holds adds the pair (first holder, this slot) in front of the text.
SlotScan scanSlots(platform::Database& db, const QString& userTable, bool doorChangeReload);

// ---- Grid columns ---------------------------------------------------------------------------

struct GridColumn {
    QString field;
    QString heading;
    int width = 0; // twips
    bool visible = true;
    bool locked = true;
    bool tick = false; // shown as a tick picture (-1) or a blank (0)
    int dataWidth = 0; // most characters shown; 0 = no limit
    bool resizable = true;
};

// The twelve columns of the grid for a model family and its flags. The last column's width is
// left 0: the window stretches it to the grid's right side.
QVector<GridColumn> gridColumns(datastore::LockFamily modelFamily, bool keypadOnly,
                                bool modelIsVS2);

// ---- Record sources -------------------------------------------------------------------------

struct SlotFilter {
    bool hideMasters = false;  // leave out slots 1 to 11
    bool hideVr1Range = false; // leave out slots 201 to 298 (VR1)
    QString nameText;          // the name search text; empty = no name filter
};

// The filter of the window's load: master slots hidden unless the level is exactly 0; a VR1
// lock's slots 201 to 298 left out when masters are shown.
SlotFilter loadFilter(int masterSecurityLevel, bool modelIsVR1);
// The filter of the name search: the load's master rule, never the VR1 range.
SlotFilter searchFilter(int masterSecurityLevel, const QString& text);

// The LIKE pattern that finds text anywhere in a name: LIKE's own wildcards and the escape
// character in the text are escaped, so every typed or pasted character matches itself.
QString nameLikePattern(const QString& text);
// The WHERE condition (with ? placeholders appended to params) of a filter; empty for none.
QString slotCondition(const SlotFilter& filter, QVariantList& params);

// A snapshot of the listed slots, read in one query; the grid's model serves from it.
struct SlotRows {
    QStringList columns;
    QVector<qint64> rowIds;
    QVector<QVector<QVariant>> rows;
    int column(const QString& field) const; // -1 when absent
    QVariant value(int row, const QString& field) const;
};
SlotRows readSlots(platform::Database& db, const QString& userTable, const SlotFilter& filter);
// One row again, by row id (after a change to it); false when it is gone.
bool rereadSlot(platform::Database& db, const QString& userTable, SlotRows& rows, int row);

// ---- Load steps -----------------------------------------------------------------------------

// Slot 1's fixed state: families 1 and 2 get every level True; every family gets no group.
// Status1 and everything else stay as they are. Nothing happens when slot 1 does not exist.
void fixMasterSlot(platform::Database& db, const QString& userTable,
                   datastore::LockFamily modelFamily);

// Writes lockNo into every row's LockID whose text differs from it; a Null LockID stays Null.
// Returns the number of rows changed.
int checkLockIds(platform::Database& db, const QString& userTable, int lockNo);

// The lock's Feature row: door number and the four group-enable flags.
struct FeatureRow {
    bool present = false;
    QVariant doorNo;
    bool groupMaster[4] = {false, false, false, false};
};
FeatureRow readFeatureRow(platform::Database& db, int lockNo);
// Stores one group-enable flag (1 to 4).
void saveGroupMaster(platform::Database& db, int lockNo, int group, bool enabled);

// What the window's load reads for lock lockNo: the Feature row, the slot scan, slot 1's fixed
// state (written unless masters are hidden) and the grid's rows under the load's filter.
struct LockDataSnapshot {
    FeatureRow feature;
    SlotScan scan;
    SlotRows rows;
};
LockDataSnapshot loadLockData(platform::Database& db, int lockNo, datastore::LockFamily modelFamily,
                              int masterSecurityLevel, bool modelIsVR1, bool doorChangeReload);

// ---- Clear Entry ----------------------------------------------------------------------------

// The default group of a slot by its number: 1 for 51-100, 2 for 101-150, 3 for 151-200,
// 4 for 201-250, 0 for none.
int defaultGroupOf(int slot);

// Resets slot userNumber of lock lockNo, in one transaction. Slot 1 gets the factory master
// state (name "Master", masterCode, no groups, every level, enabled) and keeps its card fields
// and global user. Any other slot is emptied, loses its global user and gets its default group;
// the global user that held it (GblUsNo) loses door doorNo in its UserInLock and UserEnabled door
// bit sets in the same transaction. Returns false when the slot does not exist.
bool clearEntry(platform::Database& db, int lockNo, int userNumber, int doorNo,
                const QString& masterCode);

// ---- Import selection -----------------------------------------------------------------------

struct SelectedSlot {
    QVariant userNumber;
    QVariant gblUsNo;
};

struct ImportSelection {
    bool refused = false;  // a selected slot already belongs to a global user
    int refusedIndex = -1; // index into the selection of that slot
    QVariant refusedGblUsNo;
    QVector<int16_t> importSlots; // entry per selected slot, 0 for slot 1
};

// Builds ImportSlots from the selected slots in selection order; the first slot held by a
// global user (GblUsNo neither Null, empty nor 0) refuses the whole import.
ImportSelection buildImportSelection(const QVector<SelectedSlot>& selected);

// The slots an import takes: exactly those of ImportSlots, each once, in the order given; the
// master slot (entry 0, or 1) is left out.
QVector<int> importedSlotNumbers(const QVector<int16_t>& importSlots);

// The rows of exactly those slots of lock lockNo, in the order of their slot numbers.
platform::Recordset selectImportRows(platform::Database& db, int lockNo,
                                     const QVector<int>& slotNos);

} // namespace users
