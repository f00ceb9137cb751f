#pragma once

#include "platform/Prompt.h"
#include "shell/GridPrint.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <functional>
#include <optional>

class QWidget;

// The output of every report window: where a report goes (paper, a PDF file or its text file), the
// writing of its text file and the printing of titled grids.
namespace shell {

struct PrintedGrid {
    shell::gridprint::Grid grid;
    QList<QVariantMap> records;
    int emptyLinesAfter = 0;
};

// The name of a report of the open lock, for its PDF file: the report's name (the first part of
// its title), the account and the lock, "Lock Users - Site - Front".
QString reportDocumentName(const QString& report);

// The start of a report: the print dialog (a cancel tells text 1550), which offers a PDF file
// named after documentName. With "Print to file" ticked the user names the text file (default
// name given; a cancel tells text 1681) and the writer gets its path; a window given as
// disabledWhileNaming is disabled while the name is asked and written. The printer comes back
// only when the report goes to paper or to a PDF file.
std::optional<platform::PrinterChoice>
printerOrFile(const QString& documentName, const QString& defaultFileName,
              const std::function<void(const QString&)>& writer,
              QWidget* disabledWhileNaming = nullptr);

// Writes a report's lines to path; a database or file failure shows the standard error box under
// moduleName. lines gives nothing when there is nothing to write (the user has been told).
void writeReportLines(const QString& path, const QString& moduleName,
                      const std::function<std::optional<QStringList>()>& lines);

// One print job: an empty line, the title centred in bold and underlined as every report's title
// is (AddPageTitle), an empty line, then the grids one after the other. Empty on success, else
// why it failed (a grid without rows has told the user with text 1594 and prints nothing of its
// own; when no grid has a row, the user is told once and nothing is printed).
QString printTitledGrids(const platform::PrinterChoice& choice, const QString& title,
                         const QList<PrintedGrid>& grids);

} // namespace shell
