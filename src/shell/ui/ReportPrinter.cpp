/*
 * Turns report documents, whose positions are in twips, into pages on a QPrinter, and measures
 * texts for the code that lays those documents out. A job starts with newDocument, which sets the
 * page size and the measuring font; then the title and the grid add their drawing operations, and
 * print draws them page by page. Measuring uses the printer's current font, while drawing uses the
 * font named in the document, so a setFont in between affects only the measuring. Both
 * PrintGridReport overloads follow this path and report failures to the user themselves.
 */
#include "shell/ui/ReportPrinter.h"

#include "platform/TextFile.h"
#include "shell/ui/ReportText.h"
#include "texts/ErrorBox.h"
#include "texts/TextTable.h"

#include <QDir>
#include <QFileInfo>
#include <QFontMetricsF>
#include <QPainter>
#include <QPrinter>
#include <algorithm>

namespace shell {

ReportPrinter::ReportPrinter(const platform::PrinterChoice& choice)
    : m_printer(std::make_unique<QPrinter>(QPrinter::HighResolution))
{
    // A PDF path wins over a printer name. m_pdfPath stays empty for a real printer, and print
    // relies on that to tell the two apart.
    if (!choice.pdfPath.isEmpty()) {
        m_pdfPath = choice.pdfPath;
        m_printer->setOutputFormat(QPrinter::PdfFormat);
        m_printer->setOutputFileName(choice.pdfPath);
    } else {
        m_printer->setPrinterName(choice.printerName);
    }
    // A copy count of zero or less still prints one copy.
    m_printer->setCopyCount(std::max(1, choice.copies));
    m_font = QFont(QStringLiteral("Arial"));
    m_font.setPointSizeF(8);
}

ReportPrinter::~ReportPrinter() = default;

// A twip is 1/1440 inch, so at 1200 units per inch a length of 600 units gives 600 * 1440 / 1200 =
// 720 twips.
double ReportPrinter::toTwips(double deviceUnits) const
{
    return deviceUnits * 1440.0 / m_printer->resolution();
}

gridprint::Document ReportPrinter::newDocument(const QString& fontName, double fontSize)
{
    setFont(fontName, fontSize);
    gridprint::Document doc;
    // The paint rectangle leaves out the margins. A point is 20 twips, so a printable width of 540
    // points becomes a pageWidth of 10800.
    const QRectF area = m_printer->pageLayout().paintRect(QPageLayout::Point);
    doc.pageWidth = gridprint::twips(area.width() * 20);
    doc.pageHeight = gridprint::twips(area.height() * 20);
    doc.fontName = fontName;
    doc.fontSize = fontSize;
    return doc;
}

void ReportPrinter::setFont(const QString& fontName, double fontSize)
{
    m_font = QFont(fontName);
    // QFont does not accept a point size of zero or less, so 8 stands in for it.
    m_font.setPointSizeF(fontSize > 0 ? fontSize : 8);
}

double ReportPrinter::width(const QString& text) const
{
    return toTwips(QFontMetricsF(m_font, m_printer.get()).horizontalAdvance(text));
}

double ReportPrinter::boldWidth(const QString& text) const
{
    // Works on a copy, so that width and height go on measuring in the plain font.
    QFont bold = m_font;
    bold.setBold(true);
    return toTwips(QFontMetricsF(bold, m_printer.get()).horizontalAdvance(text));
}

double ReportPrinter::height(const QString& text) const
{
    // The height is that of one line in the current font, whatever the text holds; an empty text
    // gives the same value.
    Q_UNUSED(text);
    return toTwips(QFontMetricsF(m_font, m_printer.get()).height());
}

bool ReportPrinter::print(const gridprint::Document& doc)
{
    // Must come before painter.begin, which opens the output file. The assignment also clears the
    // error of an earlier call.
    m_error = preparePdfFile(m_pdfPath);
    if (!m_error.isEmpty())
        return false;
    QPainter painter;
    if (!painter.begin(m_printer.get())) {
        m_error = QStringLiteral("The printer could not be started.");
        return false;
    }
    const double scale = m_printer->resolution() / 1440.0;
    painter.scale(scale, scale);
    QFont font(doc.fontName);
    font.setPointSizeF(doc.fontSize > 0 ? doc.fontSize : 8);
    painter.setFont(font);
    const QFontMetricsF metrics(font, m_printer.get());
    // A text operation gives the top of its line in y1, but drawReportText takes the baseline, so
    // the ascent is added.
    const double ascent = toTwips(metrics.ascent());
    const QColor grey(224, 224, 224);
    const bool pdf = !m_pdfPath.isEmpty();
    bool first = true;
    for (const gridprint::Page& page : doc.pages) {
        // Beginning the painter has already opened the first page; a newPage before it would put a
        // blank sheet in front.
        if (!first && !m_printer->newPage()) {
            m_error = QStringLiteral("The printer failed while starting a new page.");
            painter.end();
            return false;
        }
        first = false;
        for (const gridprint::Op& op : page.ops) {
            switch (op.kind) {
            case gridprint::Op::Line:
                painter.setPen(Qt::black);
                painter.drawLine(QPointF(op.x1, op.y1), QPointF(op.x2, op.y2));
                break;
            case gridprint::Op::Box:
                painter.setPen(Qt::black);
                painter.setBrush(Qt::NoBrush);
                painter.drawRect(QRectF(QPointF(op.x1, op.y1), QPointF(op.x2, op.y2)));
                break;
            case gridprint::Op::GreyBox:
                painter.setPen(Qt::black);
                painter.setBrush(grey);
                painter.drawRect(QRectF(QPointF(op.x1, op.y1), QPointF(op.x2, op.y2)));
                // The grey must not stay in the painter and fill shapes drawn later.
                painter.setBrush(Qt::NoBrush);
                break;
            case gridprint::Op::Text:
                painter.setPen(Qt::black);
                if (op.bold || op.underline) {
                    QFont face = font;
                    face.setBold(op.bold);
                    face.setUnderline(op.underline);
                    painter.setFont(face);
                    drawReportText(painter, QPointF(op.x1, op.y1 + ascent), op.text, pdf);
                    // Plain texts are drawn without setting a font, so the base font has to be
                    // back before the next operation.
                    painter.setFont(font);
                } else {
                    drawReportText(painter, QPointF(op.x1, op.y1 + ascent), op.text, pdf);
                }
                break;
            }
        }
    }
    if (!painter.end()) {
        m_error = QStringLiteral("The printer failed while finishing the document.");
        return false;
    }
    // Reached only after painter.end has succeeded, so the user is not told of a file whose
    // writing failed.
    tellPdfWritten(m_pdfPath);
    return true;
}

QString preparePdfFile(const QString& pdfPath)
{
    if (pdfPath.isEmpty())
        return {};
    if (const QString why = platform::prepareSiteDataFile(pdfPath); !why.isEmpty())
        return QStringLiteral("The printer could not be started: %1 cannot be written (%2).")
            .arg(QDir::toNativeSeparators(pdfPath), why);
    return {};
}

void tellPdfWritten(const QString& pdfPath)
{
    if (pdfPath.isEmpty())
        return;
    // The path may be relative; the full one shows the user where to look.
    const QString shown = QDir::toNativeSeparators(QFileInfo(pdfPath).absoluteFilePath());
    platform::tell(texts::LangTextWith(3185, shown), platform::MsgIcon::Information,
                   texts::ProgramTitle);
}

namespace {

// Prints the grid below what doc already holds and sends the pages to the printer; tells the user
// why when nothing could be printed.
bool printGridDocument(ReportPrinter& printer, gridprint::Document& doc,
                       const gridprint::Grid& grid, const QList<QVariantMap>& records)
{
    // An empty list skips the grid and still prints what doc holds; both PrintGridReport overloads
    // return before it comes to that.
    if (!records.isEmpty()) {
        switch (gridprint::PrintGrid(doc, grid, records, printer)) {
        case gridprint::Result::Printed:
            break;
        case gridprint::Result::NoRecords:
            return false;
        case gridprint::Result::NoColumns:
            platform::tell(QStringLiteral("There is no visible column to print."),
                           platform::MsgIcon::Exclamation, texts::ProgramTitle);
            return false;
        case gridprint::Result::Overflow:
            platform::tell(QStringLiteral("The grid is too large to print on this page size."),
                           platform::MsgIcon::Exclamation, texts::LangText(1303));
            return false;
        }
    }
    if (!printer.print(doc)) {
        platform::tell(printer.error(), platform::MsgIcon::Exclamation, texts::LangText(1303));
        return false;
    }
    return true;
}

} // namespace

// Needs a document fresh from newDocument, for its pageWidth and the measuring font, and at least
// one page in it. The bold width is used because the title is drawn bold: on a page 10800 wide a
// title of 1800 starts at (10800 - 1800) / 2 = 4500, and one of 12000 starts at 0.
void AddPageTitle(ReportPrinter& printer, gridprint::Document& doc, const QString& title)
{
    const double line = printer.height(title);
    // Sets y outright instead of adding to it, so the title has to come before any grid.
    doc.y = line;
    gridprint::Op op;
    op.kind = gridprint::Op::Text;
    // Centred; a title wider than the page starts at its left edge rather than off the page.
    op.x1 = gridprint::twips(std::max(0.0, (doc.pageWidth - printer.boldWidth(title)) / 2));
    op.y1 = gridprint::twips(doc.y);
    op.text = title;
    op.bold = true;
    op.underline = true;
    doc.pages.last().ops.append(op);
    // One line for the title and one left empty: with a line height of 180 the title stands at 180
    // and the grid starts at 540.
    doc.y += 2 * line;
}

bool PrintGridReport(const gridprint::Grid& grid, const QList<QVariantMap>& records,
                     const QString& title)
{
    // Checked before the print dialog, so the user is not asked for a printer when there is
    // nothing to print.
    if (records.isEmpty()) {
        platform::tell(texts::LangText(1594), platform::MsgIcon::Exclamation, texts::ProgramTitle);
        return false;
    }
    const std::optional<platform::PrinterChoice> choice = platform::prompt().printer(title);
    if (!choice)
        return false;
    ReportPrinter printer(*choice);
    gridprint::Document doc = printer.newDocument(grid.fontName, grid.fontSize);
    return printGridDocument(printer, doc, grid, records);
}

bool PrintGridReport(const platform::PrinterChoice& choice, const QString& pageTitle,
                     const gridprint::Grid& grid, const QList<QVariantMap>& records)
{
    // A page with the title alone would be a report written with nothing in it.
    if (records.isEmpty()) {
        platform::tell(texts::LangText(1594), platform::MsgIcon::Exclamation, texts::ProgramTitle);
        return false;
    }
    ReportPrinter printer(choice);
    gridprint::Document doc = printer.newDocument(grid.fontName, grid.fontSize);
    // The title goes first: it leaves doc.y below itself, and the grid is laid out from there.
    AddPageTitle(printer, doc, pageTitle);
    return printGridDocument(printer, doc, grid, records);
}

} // namespace shell
