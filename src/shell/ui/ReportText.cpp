#include "shell/ui/ReportText.h"

#include <QFont>
#include <QFontMetricsF>
#include <QGlyphRun>
#include <QPainter>
#include <QPainterPath>
#include <QRawFont>
#include <QTextLayout>

#include <algorithm>

namespace shell {

namespace {

bool rightToLeft(char32_t c)
{
    switch (QChar::direction(c)) {
    case QChar::DirR:
    case QChar::DirAL:
    case QChar::DirRLE:
    case QChar::DirRLO:
    case QChar::DirRLI:
        return true;
    default:
        return false;
    }
}

// One line of text laid out as the painter would draw it.
struct Laid {
    explicit Laid(const QString& text, const QFont& font, QPaintDevice* device)
        : layout(text, font, device)
    {
        layout.setCacheEnabled(true);
        layout.beginLayout();
        line = layout.createLine();
        layout.endLayout();
    }
    QTextLayout layout;
    QTextLine line;
};

// The horizontal extent a character (a code point at index, of size QChars) takes on the line:
// the glyphs it was shaped into, and so the whole cluster it belongs to. Empty for a character
// that took no glyph.
struct Extent {
    qreal left = 0;
    qreal right = 0;
    bool found = false;
};

Extent extentOf(const QTextLayout& layout, int index, int size)
{
    Extent e;
    for (const QGlyphRun& run : layout.glyphRuns(index, size)) {
        const QList<quint32> glyphs = run.glyphIndexes();
        const QList<QPointF> positions = run.positions();
        const QList<QPointF> advances = run.rawFont().advancesForGlyphIndexes(glyphs);
        for (qsizetype g = 0; g < glyphs.size() && g < positions.size(); ++g) {
            const qreal left = positions[g].x();
            const qreal right = left + advances.value(g).x();
            e.left = e.found ? std::min(e.left, left) : left;
            e.right = e.found ? std::max(e.right, right) : right;
            e.found = true;
        }
    }
    return e;
}

// A character of the unseen layer: its own glyph, in a font of the line that has it, stretched
// over width from left.
struct Place {
    qreal left = 0;
    qreal width = 0;
    QRawFont font;
    quint32 glyph = 0;
    qreal advance = 0;
};

QList<Place> placesOf(const QString& text, const Laid& laid)
{
    QList<QRawFont> fonts;
    for (const QGlyphRun& run : laid.line.glyphRuns())
        fonts.append(run.rawFont());

    struct Character {
        int index;
        int size;
        char32_t code;
        Extent extent;
    };
    QList<Character> characters;
    for (int i = 0; i < text.size();) {
        const int size = text.at(i).isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
        const char32_t code = size == 2 ? QChar::surrogateToUcs4(text.at(i), text.at(i + 1))
                                        : char32_t(text.at(i).unicode());
        characters.append({i, size, code, extentOf(laid.layout, i, size)});
        i += size;
    }

    QList<Place> places;
    qreal pen = 0; // where the last cluster ended: characters that took no glyph go there
    for (qsizetype first = 0; first < characters.size();) {
        // A cluster: the characters whose extents overlap, which the shaping has drawn as one.
        Extent span = characters[first].extent;
        qsizetype end = first + 1;
        while (span.found && end < characters.size() && characters[end].extent.found &&
               characters[end].extent.left < span.right &&
               span.left < characters[end].extent.right) {
            span.left = std::min(span.left, characters[end].extent.left);
            span.right = std::max(span.right, characters[end].extent.right);
            ++end;
        }
        QList<Place> cluster;
        qreal advances = 0;
        for (qsizetype c = first; c < end; ++c) {
            Place p;
            for (const QRawFont& f : std::as_const(fonts))
                if (f.supportsCharacter(characters[c].code)) {
                    p.font = f;
                    break;
                }
            if (!p.font.isValid())
                continue;
            const QList<quint32> glyph =
                p.font.glyphIndexesForString(text.mid(characters[c].index, characters[c].size));
            if (glyph.isEmpty())
                continue;
            p.glyph = glyph.first();
            p.advance = std::max<qreal>(0, p.font.advancesForGlyphIndexes({p.glyph}).value(0).x());
            advances += p.advance;
            cluster.append(p);
        }
        // Each character takes its share of the cluster in its own glyph's width; a
        // right-to-left cluster is laid from its right end, so that the page's order read back
        // from the left is the visual one a reader of the PDF turns into the logical order.
        if (rightToLeft(characters[first].code))
            std::reverse(cluster.begin(), cluster.end());
        qreal x = span.found ? span.left : pen;
        const qreal width = span.found ? span.right - span.left : advances;
        for (Place& p : cluster) {
            p.left = x;
            p.width = advances > 0 ? width * p.advance / advances : 0;
            x += p.width;
            places.append(p);
        }
        pen = span.found ? span.right : x;
        first = end;
    }
    std::stable_sort(places.begin(), places.end(),
                     [](const Place& a, const Place& b) { return a.left < b.left; });
    return places;
}

void drawLaid(QPainter& painter, const QPointF& baseline, const QString& text, const Laid& laid)
{
    const QPointF origin(baseline.x(), baseline.y() - laid.line.ascent());
    // What the page shows: the shaped glyphs' outlines, which add nothing to the text layer.
    QPainterPath shown;
    for (const QGlyphRun& run : laid.line.glyphRuns()) {
        const QRawFont font = run.rawFont();
        const QList<quint32> glyphs = run.glyphIndexes();
        const QList<QPointF> positions = run.positions();
        for (qsizetype g = 0; g < glyphs.size() && g < positions.size(); ++g)
            shown.addPath(font.pathForGlyph(glyphs[g]).translated(positions[g]));
    }
    const QBrush ink = painter.pen().brush();
    painter.fillPath(shown.translated(origin), ink);
    const QFont font = painter.font();
    if (font.underline()) {
        const QFontMetricsF metrics(font, painter.device());
        const qreal thickness = std::max<qreal>(metrics.lineWidth(), 1);
        painter.fillRect(QRectF(baseline.x(), baseline.y() + metrics.underlinePos(),
                                laid.line.naturalTextWidth(), thickness),
                         ink);
    }
    // What the text layer holds: every character's own glyph, unseen, where it stands.
    painter.save();
    painter.setOpacity(0);
    for (const Place& p : placesOf(text, laid)) {
        QGlyphRun run;
        run.setRawFont(p.font);
        run.setGlyphIndexes({p.glyph});
        run.setPositions({QPointF(0, 0)});
        painter.save();
        painter.translate(origin.x() + p.left, baseline.y());
        if (p.advance > 0 && p.width > 0)
            painter.scale(p.width / p.advance, 1);
        painter.drawGlyphRun(QPointF(0, 0), run);
        painter.restore();
    }
    painter.restore();
}

} // namespace

bool pdfTextMapsBack(const QString& text, const QFont& font, QPaintDevice* device)
{
    const QList<uint> codes = text.toUcs4();
    for (uint c : codes)
        if (rightToLeft(c))
            return false;
    const Laid laid(text, font, device);
    qsizetype next = 0;
    for (const QGlyphRun& run : laid.line.glyphRuns()) {
        const QList<quint32> glyphs = run.glyphIndexes();
        if (next + glyphs.size() > codes.size())
            return false;
        const QString part = QString::fromUcs4(
            reinterpret_cast<const char32_t*>(codes.constData() + next), glyphs.size());
        if (run.rawFont().glyphIndexesForString(part) != glyphs)
            return false;
        next += glyphs.size();
    }
    // Blanks at the end of a line may take no glyph.
    for (; next < codes.size(); ++next)
        if (!QChar::isSpace(codes[next]))
            return false;
    return true;
}

void drawReportText(QPainter& painter, const QPointF& baseline, const QString& text, bool pdf)
{
    if (!pdf || text.isEmpty() || pdfTextMapsBack(text, painter.font(), painter.device())) {
        painter.drawText(baseline, text);
        return;
    }
    drawLaid(painter, baseline, text, Laid(text, painter.font(), painter.device()));
}

void drawReportText(QPainter& painter, const QRectF& box, int flags, const QString& text, bool pdf)
{
    if (!pdf || text.isEmpty() || pdfTextMapsBack(text, painter.font(), painter.device())) {
        painter.drawText(box, flags, text);
        return;
    }
    const Laid laid(text, painter.font(), painter.device());
    const qreal width = laid.line.naturalTextWidth();
    const qreal height = laid.line.ascent() + laid.line.descent();
    qreal x = box.left();
    if (flags & Qt::AlignRight)
        x = box.right() - width;
    else if (flags & Qt::AlignHCenter)
        x = box.left() + (box.width() - width) / 2;
    qreal top = box.top();
    if (flags & Qt::AlignBottom)
        top = box.bottom() - height;
    else if (flags & Qt::AlignVCenter)
        top = box.top() + (box.height() - height) / 2;
    drawLaid(painter, QPointF(x, top + laid.line.ascent()), text, laid);
}

} // namespace shell
