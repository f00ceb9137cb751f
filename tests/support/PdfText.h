#pragma once

#include <QList>
#include <QString>

namespace testsupport {

// The text drawn in a PDF file written by the program's printer (Qt's PDF writer): each text
// object's characters on a line of its own, pages in order, mapped back to Unicode through the
// fonts' ToUnicode maps. Empty when the file cannot be read.
QString pdfText(const QString& path);

// One text object of such a PDF: its characters, the face of its font (the font's base name, for
// example "ABCDEF+LiberationSans-Bold") and the page it is on (from 0).
struct PdfTextRun {
    QString text;
    QString face;
    int page = 0;
};
QList<PdfTextRun> pdfTextRuns(const QString& path);

// The number of pages of a PDF file the program wrote; -1 when it cannot be read.
int pdfPageCount(const QString& path);

// The text of a PDF as a viewer's search and copy find it: poppler's pdftotext, which reads the
// page in reading order and turns right-to-left runs back into their logical order (package
// poppler-utils). Empty when the tool fails.
QString pdfTextAsViewersRead(const QString& path);

} // namespace testsupport
