#pragma once

#include <QString>

namespace testsupport {

// The text drawn in a PDF file written by the program's printer (Qt's PDF writer): each text
// object's characters on a line of its own, pages in order, mapped back to Unicode through the
// fonts' ToUnicode maps. Empty when the file cannot be read.
QString pdfText(const QString& path);

} // namespace testsupport
