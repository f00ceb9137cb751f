/*
 * Takes a report from the choice of its destination to its output. printerOrFile runs the caller's
 * writer itself for a text file and otherwise hands back the printer choice that printTitledGrids
 * needs. writeReportLines suits such a writer, since it takes the path and fetches the lines
 * itself. printTitledGrids builds one document on a ReportPrinter, title first, and prints it only
 * once every grid is laid out.
 */
#include "shell/ui/ReportOutput.h"

#include "datastore/State.h"
#include "datastore/WindowHelpers.h"
#include "platform/TextFile.h"
#include "shell/ui/ReportPrinter.h"
#include "texts/ErrorBox.h"
#include "texts/TextTable.h"
#include "texts/ui/WindowTitle.h"

#include <QScopeGuard>
#include <QWidget>

#include <algorithm>

namespace shell {

namespace gp = gridprint;

QString reportDocumentName(const QString& report)
{
    const datastore::State& s = datastore::current();
    QStringList parts{texts::withoutMnemonics(report).trimmed()};
    // A blank description is left out together with its separator: account "Site" and a lock
    // description of spaces turn "Lock Users" into "Lock Users - Site".
    for (const QString& part : {s.CurAcctDesc.trimmed(), s.CurLockDesc.trimmed()})
        if (!part.isEmpty())
            parts << part;
    return parts.join(QStringLiteral(" - "));
}

std::optional<platform::PrinterChoice>
printerOrFile(const QString& documentName, const QString& defaultFileName,
              const std::function<void(const QString&)>& writer, QWidget* disabledWhileNaming)
{
    std::optional<platform::PrinterChoice> choice =
        platform::prompt().printer(texts::withoutMnemonics(texts::LangText(1011)), documentName);
    if (!choice) {
        platform::tell(texts::LangText(1550));
        return std::nullopt;
    }
    if (!choice->printToFile)
        return choice;
    if (disabledWhileNaming)
        disabledWhileNaming->setEnabled(false);
    // Runs on the way out, after writer has finished or thrown, so the window stays disabled
    // through the writing and is not left that way.
    const auto enableAgain = qScopeGuard([disabledWhileNaming] {
        if (disabledWhileNaming)
            disabledWhileNaming->setEnabled(true);
    });
    // An empty name (the dialog was cancelled and the user told so) writes nothing.
    const QString path = datastore::AskSaveFileName(defaultFileName);
    if (!path.isEmpty())
        writer(path);
    // The text file is dealt with by now; the caller gets the same empty result as after a cancel
    // and must not go on to print.
    return std::nullopt;
}

void writeReportLines(const QString& path, const QString& moduleName,
                      const std::function<std::optional<QStringList>()>& lines)
{
    platform::BusyPointer busy;
    try {
        // All lines are collected before the path is touched, so a DbError thrown here leaves an
        // existing file as it was.
        const std::optional<QStringList> text = lines();
        if (!text)
            return;
        const QString failure =
            platform::writeTextLines(path, *text, platform::FileAccess::SiteData);
        if (!failure.isEmpty())
            texts::ShowErrorBox(75, moduleName, failure);
    } catch (const platform::DbError& e) {
        texts::ShowErrorBox(e, moduleName);
    }
}

QString printTitledGrids(const platform::PrinterChoice& choice, const QString& title,
                         const QList<PrintedGrid>& grids)
{
    // Grids without a row: nothing is printed, and no PDF file holding the title alone is written.
    if (std::all_of(grids.begin(), grids.end(),
                    [](const PrintedGrid& g) { return g.records.isEmpty(); })) {
        platform::tell(texts::LangText(1594), platform::MsgIcon::Exclamation, texts::ProgramTitle);
        return {};
    }
    ReportPrinter printer(choice);
    gp::Document doc = printer.newDocument(QStringLiteral("Arial"), 8);
    const double line = printer.height(title);
    AddPageTitle(printer, doc, title);
    for (const PrintedGrid& g : grids) {
        switch (gp::PrintGrid(doc, g.grid, g.records, printer)) {
        case gp::Result::Printed:
        case gp::Result::NoRecords:
            break;
        case gp::Result::NoColumns:
            return QStringLiteral("There is no visible column to print.");
        case gp::Result::Overflow:
            return QStringLiteral("The report is too large to print on this page size.");
        }
        // The gap also follows a grid without records: emptyLinesAfter 2 at a line height of 180
        // twips moves y down by 360.
        doc.y += g.emptyLinesAfter * line;
    }
    if (!printer.print(doc))
        return printer.error();
    return {};
}

} // namespace shell
