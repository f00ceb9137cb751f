#pragma once

#include "platform/Database.h"
#include "users/LockData.h"

#include <QString>
#include <QStringList>
#include <QVector>

namespace users {

// ---- LockData.Log ---------------------------------------------------------------------------

// One slot line of the text report: Name from column 1, the user number (blank, digits, blank)
// from column 40, Code from 50, the level flags ("1.3.") from 64, the group flags from 80, and
// "Y" or "N" at 93.
QString lockDataSlotLine(const QVariant& name, const QVariant& userNumber, const QString& code,
                         const bool levels[4], const bool groups[4], bool enabled);

// Every line of the text report of lock lockNo: the title, an empty line, the heading line and
// one line per slot that has a keypad code, in table order, leaving out slots 1 to 11 when
// hideMasters. Empty when the user table has no rows. Throws platform::DbError.
QStringList lockDataFileLines(platform::Database& db, int lockNo, const QString& acctDesc,
                              const QString& lockDesc, bool hideMasters);

// Writes the report of the open lock into path (UTF-8, CR LF line ends), replacing what the file
// held. False after telling the user why (the database cannot be opened, the table is empty, the
// file cannot be written, or no file name was given).
bool LockDataFile(const QString& path);

// ---- Printed tables -------------------------------------------------------------------------

// A report table as the printed page shows it: a title above the first page's table, a header
// line on every page, the column headings repeated on every page, and the rows.
struct PrintedTable {
    QString title;
    QString pageHeader; // on every page, followed by " (Page n)" when numbered
    bool numberPages = true;
    QStringList headings;
    QVector<int> columnLeft; // twips from the left of the printable area
    QVector<int> textOffset; // twips from the column's left edge to its text
    int rightEdge = 0;       // twips
    QVector<QStringList> rows;

    // The rows of each page when a page holds rowsPerPage rows below its repeated headings.
    QVector<QVector<int>> pages(int rowsPerPage) const;
    QString pageHeaderOf(int pageNo) const; // pageNo from 1
};

// The Lock Data grid as printed: the visible columns under their headings, for the given rows
// (every row when rows is empty), ticks written as "X". The title is the report's title and the
// page header the window's caption.
PrintedTable lockDataPrintout(const SlotRows& grid, const QVector<GridColumn>& columns,
                              const QVector<int>& rows, const QString& windowCaption,
                              const QString& acctDesc, const QString& lockDesc);

// The Lock Changes list as printed: row 0 of cells are the headings, the other rows the changed
// slots; fourteen columns at the list's fixed positions.
PrintedTable lockChangesPrintout(const QVector<QStringList>& cells, const QString& lockDesc,
                                 const QString& acctDesc);

QString trimRight(const QString& text);

} // namespace users
