#pragma once

#include <QPointF>
#include <QRectF>
#include <QString>

class QFont;
class QPainter;
class QPaintDevice;

// Text of a printed report that a PDF file can be searched and copied by. Qt's PDF writer maps
// each glyph it draws back to one character, the lowest one the font gives that glyph: shaped
// text (Devanagari conjuncts, Arabic letters joined in their positional forms, right-to-left
// runs) comes back with characters missing, out of order or as presentation forms. Such text is
// drawn here as the outlines of its shaped glyphs, which is what the page shows, with each
// character's own glyph laid unseen over the place it takes, in the order of the page, which the
// PDF's text layer holds. Text that maps back unchanged is drawn as ordinary text.
namespace shell {

// Whether Qt's PDF writer gives back text exactly as drawn in font on device: its glyphs, run by
// run, are the characters' own glyphs in the characters' order (no ligature, reordering or joined
// form) and nothing runs right to left.
bool pdfTextMapsBack(const QString& text, const QFont& font, QPaintDevice* device);

// Draws text with its baseline's left end at baseline in the painter's font (underline included).
// For a PDF file (pdf true), text that would not map back gets the unseen layer described above;
// on paper text is always drawn as ordinary text.
void drawReportText(QPainter& painter, const QPointF& baseline, const QString& text, bool pdf);

// The same in a box: flags take Qt::AlignLeft, Qt::AlignRight or Qt::AlignHCenter and
// Qt::AlignTop, Qt::AlignBottom or Qt::AlignVCenter, as QPainter::drawText does; the text is not
// wrapped or clipped.
void drawReportText(QPainter& painter, const QRectF& box, int flags, const QString& text, bool pdf);

} // namespace shell
