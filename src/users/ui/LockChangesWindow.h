#pragma once

#include "users/LockChanges.h"

#include <QLabel>
#include <QStringList>
#include <QTableWidget>
#include <QVector>
#include <QWidget>

class QMenu;
class QAction;

namespace users {

// The Lock Changes window: a grid of the slots whose lock values differed from the user table, and
// a note below it. Any number of instances can be open at once; each deletes itself when closed.
class LockChangesWindow : public QWidget {
    Q_OBJECT
public:
    explicit LockChangesWindow(QWidget* owner = nullptr);

    // Fills the grid: row 0 the heads, then one row per record, rows = records + 2 and at least 10.
    // With hideMasterCodes, slots 1 to 11 show no codes.
    void fill(const QStringList& heads, const QVector<LockChangeRecord>& records,
              bool hideMasterCodes);

    // Prints the grid's rows (the header row repeated on every page); false when nothing was
    // printed (cancelled, or a printer failure that has been reported).
    bool printUsers();

    // Shows the window over its owner's window, raised and active.
    void showInFront();

    QTableWidget* m_grid;
    QLabel* m_noticeLabel;
    QMenu* mnuPrint = nullptr; // the grid's right-button pop-up, made at the first right click
    QAction* mnuPrintUsers;    // its "Print List" item

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};

// The 14 cells of a listed record, in grid order.
QStringList lockChangeCells(const LockChangeRecord& record, bool hideMasterCodes);
// The heads of the device path's Lock Changes windows.
QStringList deviceLockChangeHeads();
// Column widths in twips.
const QVector<int>& lockChangeWidths();

} // namespace users
