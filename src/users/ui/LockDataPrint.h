#pragma once

#include "platform/Prompt.h"
#include "users/LockDataReport.h"

#include <QColor>
#include <QFontMetrics>
#include <QString>

namespace users {

struct PrintStyle {
    QString fontFamily = QStringLiteral("Arial");
    int fontSize = 8;
    bool landscape = false;
    QColor headingBand; // invalid: no band behind the headings
    bool ruled = false; // lines around every cell
};

// The left edge of each printed column and, last, the right edge of the table, in device pixels
// at dpi: the designed positions, each column widened to hold its heading in the heading font
// whole (the columns after it move right).
QVector<int> printedColumnEdges(const PrintedTable& table, const QFontMetrics& headingMetrics,
                                double dpi);

// Prints a report table on the chosen printer (a system printer or a PDF file), as many pages as
// its rows need, with the page header and the column headings repeated on every page and the title
// on the first. Returns an empty text on success, else what failed.
QString printTable(const PrintedTable& table, const platform::PrinterChoice& choice,
                   const PrintStyle& style);

// The Lock Changes list's printout: row 0 of cells holds the headings, the other rows the changed
// slots. Asks for the printer; a cancel prints nothing and says nothing. A printer failure is
// reported with the standard error box. Returns true when the list was printed.
bool printLockChanges(const QVector<QStringList>& cells, const QString& lockDesc,
                      const QString& acctDesc);

} // namespace users
