#pragma once

#include "platform/Prompt.h"
#include "shell/GridPrint.h"

#include <QList>
#include <QString>
#include <QVariantMap>

#include <functional>
#include <optional>

namespace schedules::ui {

struct PrintedGrid {
    shell::gridprint::Grid grid;
    QList<QVariantMap> records;
    int emptyLinesAfter = 0;
};

// The print dialog of a report; nothing after telling the user that printing was cancelled
// (text 1550).
std::optional<platform::PrinterChoice> askReportPrinter();

// Asks for the text file of a report (default name given) and hands the path to the writer.
void writeReportFile(const QString& defaultName, const std::function<void(const QString&)>& writer);

// One print job: an empty line, the title centred and underlined, an empty line, then the grids
// one after the other. Empty on success, else why it failed (a grid without rows has told the
// user with text 1594 and prints nothing of its own).
QString printTitledGrids(const platform::PrinterChoice& choice, const QString& title,
                         const QList<PrintedGrid>& grids);

} // namespace schedules::ui
