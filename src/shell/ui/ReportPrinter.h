#pragma once

#include "platform/Prompt.h"
#include "shell/GridPrint.h"

#include <QFont>
#include <QString>

#include <memory>

class QPainter;
class QPrinter;

namespace shell {

// The printer of reports: the system printer of a given name or a PDF file. It measures texts for
// the page builders of the core (in twips, in the font it was given) and draws their pages. Each
// job draws with its own painter state, so nothing a report sets stays on the printer.
class ReportPrinter : public gridprint::TextMeasure {
public:
    explicit ReportPrinter(const platform::PrinterChoice& choice);
    ~ReportPrinter() override;
    ReportPrinter(const ReportPrinter&) = delete;
    ReportPrinter& operator=(const ReportPrinter&) = delete;

    // A document of the printable area's size, in the given font.
    gridprint::Document newDocument(const QString& fontName, double fontSize);
    void setFont(const QString& fontName, double fontSize);

    // Draws every page of doc as one print job. False, with error() saying why, when the printer
    // could not be started or failed on the way. A PDF file written tells the user where it is.
    bool print(const gridprint::Document& doc);
    QString error() const { return m_error; }

    double width(const QString& text) const override;
    double height(const QString& text) const override;
    double boldWidth(const QString& text) const override;

private:
    double toTwips(double deviceUnits) const;
    std::unique_ptr<QPrinter> m_printer;
    QString m_pdfPath;
    QFont m_font;
    QString m_error;
};

// Tells the user where the report was written, when it went to the PDF file pdfPath (text 3185
// with the file's full path); nothing for a printer (an empty path).
void tellPdfWritten(const QString& pdfPath);

// Makes the PDF file pdfPath ready before a printer writes into it: a report holds the site's
// names and codes, so the file is its owner's alone from the start (the printer keeps the mode of
// the file it finds). Empty when it is ready (or there is no PDF file), else the message saying
// that the printer could not be started and why.
QString preparePdfFile(const QString& pdfPath);

// Starts a report's first page: an empty line, then title centred in bold and underlined (never
// left of the page's edge), then an empty line; doc.y is left below them.
void AddPageTitle(ReportPrinter& printer, gridprint::Document& doc, const QString& title);

// Asks where to print (system printer or PDF file) and prints the grid there. Tells the user about
// an empty grid (text 1594), a grid without visible columns and a printer failure. True when pages
// were printed.
bool PrintGridReport(const gridprint::Grid& grid, const QList<QVariantMap>& records,
                     const QString& title);
// The same on a printer already chosen, below a title line centred in bold and underlined (after
// an empty line). With no records the user is told (text 1594) and nothing is printed: no PDF
// file is written.
bool PrintGridReport(const platform::PrinterChoice& choice, const QString& pageTitle,
                     const gridprint::Grid& grid, const QList<QVariantMap>& records);

} // namespace shell
