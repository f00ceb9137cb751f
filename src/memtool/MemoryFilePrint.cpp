/*
 * Turns a byte array into positioned text operations, one per byte, starting at the document's
 * current y and adding pages as the height runs out.
 */
#include "memtool/MemoryFilePrint.h"

#include <QtMath>

namespace memtool {

void layOutMemoryFile(shell::gridprint::Document& doc, const QByteArray& bytes,
                      const shell::gridprint::TextMeasure& measure)
{
    using shell::gridprint::Op;
    const double column = measure.width(QStringLiteral("0"));
    const double lineHeight = measure.height(QStringLiteral("0"));
    int c = 1;
    for (const char byte : bytes) {
        // Without the doc.y > 0 test, a page lower than one line would start a new page for every
        // byte.
        if (doc.y + lineHeight > doc.pageHeight && doc.y > 0) {
            doc.pages.append(shell::gridprint::Page{});
            doc.y = 0;
        }
        Op op;
        op.kind = Op::Text;
        op.x1 = qRound(4 * c * column);
        op.y1 = qRound(doc.y);
        op.text =
            QStringLiteral("%1").arg(static_cast<uint8_t>(byte), 2, 16, QLatin1Char('0')).toUpper();
        doc.pages.last().ops.append(op);
        if (++c == 17) {
            c = 1;
            doc.y += lineHeight;
        }
    }
}

} // namespace memtool
