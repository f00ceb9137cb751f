/*
 * Lays out report tables in twips and draws them through a painter on a system printer or into a
 * PDF file. printTable sets up the output, asks the table to split its rows into pages and draws
 * each page from column edges worked out by printedColumnEdges. Failures come back as text, and an
 * empty text means success; printLockChanges asks for the printer, calls printTable with a ruled
 * landscape style and turns a failure into an error box.
 */
#include "users/ui/LockDataPrint.h"

#include "shell/ui/ReportPrinter.h"
#include "shell/ui/ReportText.h"
#include "texts/ErrorBox.h"
#include "texts/TextTable.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPrinter>
#include <QPrinterInfo>

namespace users {

QVector<int> printedColumnEdges(const PrintedTable& table, const QFontMetrics& headingMetrics,
                                double dpi)
{
    // A twip is 1/1440 inch: 300 twips at 600 dpi are 125 pixels, any fraction cut off.
    auto px = [dpi](int twips) { return static_cast<int>(twips * dpi / 1440.0); };
    // Each column at least as wide as its heading, so that no heading is cut short (the narrow
    // tick columns headed "Group 1" to "Group 4"); the columns after a widened one move right.
    const int columns = static_cast<int>(table.columnLeft.size());
    QVector<int> edges(columns + 1);
    int shift = 0;
    for (int c = 0; c < columns; ++c) {
        edges[c] = px(table.columnLeft[c]) + shift;
        const int designedEnd = c + 1 < columns ? px(table.columnLeft[c + 1]) : px(table.rightEdge);
        const int designed = designedEnd - px(table.columnLeft[c]);
        // Heading width plus the text's offset on the left and 50 twips on the right. At one pixel
        // per twip, a 650 heading with offset 50 needs 750; in a column designed 600 wide that
        // adds 150 to shift, which moves every later edge, the table's right edge included.
        const int needed = px(table.textOffset.value(c, 50)) +
                           headingMetrics.horizontalAdvance(table.headings.value(c)) + px(50);
        shift += qMax(0, needed - designed);
    }
    edges[columns] = px(table.rightEdge) + shift;
    return edges;
}

QString printTable(const PrintedTable& table, const platform::PrinterChoice& choice,
                   const PrintStyle& style)
{
    QPrinter printer(QPrinter::HighResolution);
    if (!choice.pdfPath.isEmpty()) {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(choice.pdfPath);
    } else {
        if (QPrinterInfo::printerInfo(choice.printerName).isNull())
            return QStringLiteral("The printer \"%1\" is not available.").arg(choice.printerName);
        printer.setPrinterName(choice.printerName);
    }
    printer.setPageOrientation(style.landscape ? QPageLayout::Landscape : QPageLayout::Portrait);
    printer.setDocName(table.title.trimmed());

    // Comes before the painter begins, because begin opens the output; a text returned here ends
    // the print with that message.
    if (const QString problem = shell::preparePdfFile(choice.pdfPath); !problem.isEmpty())
        return problem;
    QPainter painter;
    if (!painter.begin(&printer))
        return QStringLiteral("The printer could not be started.");
    const bool pdf = !choice.pdfPath.isEmpty();
    const double dpi = printer.resolution();
    auto px = [dpi](int twips) { return static_cast<int>(twips * dpi / 1440.0); };
    QFont font(style.fontFamily);
    font.setPointSize(style.fontSize);
    QFont bold = font;
    bold.setBold(true);
    QFont titleFont = bold;
    titleFont.setUnderline(true);
    titleFont.setPointSize(style.fontSize + 2);
    painter.setFont(font);

    const QRect page = painter.viewport();
    const int rowHeight = qMax(px(300), QFontMetrics(font, &printer).height() + px(60));
    const int titleHeight = QFontMetrics(titleFont, &printer).height() + rowHeight;
    const int top = rowHeight + titleHeight; // page header line, then the title's place
    // One row is taken off for the headings, and a page too low for any still gets one. With 6600
    // pixels of page, top at 600 and rows of 200, that leaves 29.
    const int rowsPerPage = qMax(1, (page.height() - top) / rowHeight - 1);
    const QVector<QVector<int>> pages = table.pages(rowsPerPage);
    const int columns = static_cast<int>(table.columnLeft.size());
    const QVector<int> columnX = printedColumnEdges(table, QFontMetrics(bold, &printer), dpi);
    // A table wider than the page is cut at the page's edge, so the rules and the band end there.
    const int right = qMin(page.width() - 1, columnX[columns]);

    auto drawRow = [&](const QStringList& cells, int y, bool heading) {
        if (heading && style.headingBand.isValid())
            painter.fillRect(QRect(0, y, right, rowHeight), style.headingBand);
        painter.setFont(heading ? bold : font);
        for (int c = 0; c < columns; ++c) {
            const int x = columnX[c];
            // Columns run left to right, so once one starts beyond the page the rest do too.
            if (x >= page.width())
                break;
            const int next = c + 1 < columns ? columnX[c + 1] : right;
            if (style.ruled)
                painter.drawLine(x, y, x, y + rowHeight);
            const QRect cell(x + px(table.textOffset.value(c, 50)), y, qMax(0, next - x - px(50)),
                             rowHeight);
            shell::drawReportText(painter, cell, Qt::AlignLeft | Qt::AlignVCenter, cells.value(c),
                                  pdf);
        }
        // Each row draws its lower line, which serves as the upper line of the next; the heading
        // has no row above it and draws its upper line too.
        if (style.ruled) {
            painter.drawLine(right, y, right, y + rowHeight);
            painter.drawLine(0, y + rowHeight, right, y + rowHeight);
            if (heading)
                painter.drawLine(0, y, right, y);
        }
    };

    for (int p = 0; p < pages.size(); ++p) {
        // The painter already starts on the first page, so a new page is asked for only from the
        // second on.
        if (p > 0 && !printer.newPage()) {
            painter.end();
            return QStringLiteral("The printer could not start page %1.").arg(p + 1);
        }
        painter.setFont(font);
        shell::drawReportText(painter, QRect(0, 0, page.width(), rowHeight),
                              Qt::AlignLeft | Qt::AlignVCenter, table.pageHeaderOf(p + 1), pdf);
        if (p == 0) {
            painter.setFont(titleFont);
            shell::drawReportText(painter, QRect(0, rowHeight, page.width(), titleHeight),
                                  Qt::AlignHCenter | Qt::AlignVCenter, table.title, pdf);
        }
        // Rows start at the same height on each page: the title's place stays blank after page
        // one, which keeps rowsPerPage right for all of them.
        int y = top;
        drawRow(table.headings, y, true);
        y += rowHeight;
        for (const int r : pages[p]) {
            drawRow(table.rows[r], y, false);
            y += rowHeight;
        }
    }
    // Ending the painter completes the output, so some errors show only here; the file is
    // announced after this check has passed.
    if (!painter.end() || printer.printerState() == QPrinter::Error)
        return QStringLiteral("The printer reported an error while printing.");
    shell::tellPdfWritten(choice.pdfPath);
    return {};
}

bool printLockChanges(const QVector<QStringList>& cells, const QString& lockDesc,
                      const QString& acctDesc)
{
    const std::optional<platform::PrinterChoice> choice = platform::prompt().printer(
        QStringLiteral("Print List"), texts::LangText(2461) + QStringLiteral(" - ") + lockDesc);
    if (!choice)
        return false;
    platform::BusyPointer busy;
    PrintStyle style;
    style.fontSize = 10;
    style.landscape = true;
    style.headingBand = QColor(0, 225, 0);
    style.ruled = true;
    const QString failure =
        printTable(lockChangesPrintout(cells, lockDesc, acctDesc), *choice, style);
    if (!failure.isEmpty()) {
        texts::ShowErrorBox(482, QStringLiteral("PrintUsers"), failure);
        return false;
    }
    return true;
}

} // namespace users
