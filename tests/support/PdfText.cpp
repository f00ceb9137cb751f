/*
 * Reads a PDF back into text by matching patterns on its bytes, without a PDF library. The file is
 * first split into numbered objects with their streams inflated; references between those objects
 * then lead from font names to glyph maps and from the page tree to the content streams. The
 * drawing operators of those streams, decoded through the maps, become the runs, which the plain
 * text is joined from. The page count and the viewer's text bypass this path: one searches the raw
 * bytes, the other runs an external tool. Calls share nothing but their compiled patterns, and
 * each call reads the file afresh.
 */
#include "support/PdfText.h"

#include <QByteArray>
#include <QFile>
#include <QHash>
#include <QList>
#include <QProcess>
#include <QRegularExpression>

#include <QtEndian>

namespace testsupport {
namespace {

// One numbered object of the file. The stream stays empty for an object without one, and also when
// its compressed data could not be inflated.
struct PdfObject {
    QByteArray dict;   // everything before "stream" (the whole body for other objects)
    QByteArray stream; // the stream's bytes, inflated when they were compressed
};

QByteArray inflate(const QByteArray& data)
{
    // qUncompress wants the expected size ahead of the zlib data; it grows past a low guess.
    QByteArray framed(4, '\0');
    // The guess is eight times the input plus 64, so 100 compressed bytes announce 864; the
    // constant keeps it above zero for tiny input.
    qToBigEndian<quint32>(static_cast<quint32>(data.size() * 8 + 64), framed.data());
    framed.append(data);
    return qUncompress(framed);
}

// Finds objects by scanning for their "n 0 obj" heads rather than through the cross-reference
// table, so just generation 0 is seen. The result is keyed by object number.
QHash<int, PdfObject> readObjects(const QByteArray& pdf)
{
    QHash<int, PdfObject> objects;
    static const QRegularExpression head(QStringLiteral("(\\d+) 0 obj"));
    // Latin-1 gives one character per byte, so match positions in this string are also valid
    // offsets into pdf. A UTF-8 decoding would shift them at the first binary byte.
    const QString latin = QString::fromLatin1(pdf);
    auto it = head.globalMatch(latin);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        const qsizetype start = m.capturedEnd();
        const qsizetype end = pdf.indexOf("endobj", start);
        if (end < 0)
            break;
        const QByteArray body = pdf.mid(start, end - start);
        PdfObject o;
        const qsizetype s = body.indexOf("stream");
        // In a body where "stream" occurs just inside "endstream", s lies three bytes after the
        // start of that word, so the comparison fails and the body is kept as a plain dictionary.
        if (s >= 0 && body.indexOf("endstream") > s) {
            o.dict = body.left(s);
            qsizetype from = s + 6;
            if (body.mid(from, 2) == "\r\n")
                from += 2;
            else if (body.mid(from, 1) == "\n")
                from += 1;
            // The last "endstream" is taken, so that data which happens to contain the word is not
            // cut short.
            QByteArray data = body.mid(from, body.lastIndexOf("endstream") - from);
            if (o.dict.contains("/FlateDecode")) {
                // The stored length may leave a line end before "endstream" that is not data.
                QByteArray inflated = inflate(data);
                // An empty result counts as a failed attempt: one trailing line-end byte is
                // dropped and the rest tried again, until something comes out or the data no
                // longer ends in a line end.
                while (inflated.isEmpty() && !data.isEmpty() &&
                       (data.endsWith('\n') || data.endsWith('\r'))) {
                    data.chop(1);
                    inflated = inflate(data);
                }
                data = inflated;
            }
            o.stream = data;
        } else {
            o.dict = body;
        }
        // When a number occurs twice, the object later in the file replaces the earlier one.
        objects.insert(m.captured(1).toInt(), o);
    }
    return objects;
}

// A ToUnicode map: glyph code to text.
QHash<uint, QString> readCMap(const QByteArray& cmap)
{
    QHash<uint, QString> map;
    // Hex digits to UTF-16, high byte first: "00660069" becomes "fi", which is how one glyph can
    // stand for several characters. An odd last byte is dropped.
    auto utf16 = [](const QByteArray& hex) {
        const QByteArray bytes = QByteArray::fromHex(hex);
        QString s;
        for (qsizetype i = 0; i + 1 < bytes.size(); i += 2)
            s.append(QChar(static_cast<char16_t>((uchar(bytes[i]) << 8) | uchar(bytes[i + 1]))));
        return s;
    };
    const QString text = QString::fromLatin1(cmap);
    static const QRegularExpression range(
        QStringLiteral("<([0-9A-Fa-f]+)>\\s*<([0-9A-Fa-f]+)>\\s*(<[0-9A-Fa-f]+>|\\[[^\\]]*\\])"));
    static const QRegularExpression single(QStringLiteral("<([0-9A-Fa-f]+)>\\s*<([0-9A-Fa-f]+)>"));
    static const QRegularExpression hexItem(QStringLiteral("<([0-9A-Fa-f]+)>"));
    qsizetype at = 0;
    while ((at = text.indexOf(QLatin1String("beginbf"), at)) >= 0) {
        // The search word is the common start of "beginbfchar" and "beginbfrange"; the 12
        // characters compared are the length of the longer one.
        const bool isRange = text.mid(at, 12) == QLatin1String("beginbfrange");
        const qsizetype end = text.indexOf(QLatin1String(isRange ? "endbfrange" : "endbfchar"), at);
        const QString block = text.mid(at, end - at);
        if (isRange) {
            auto it = range.globalMatch(block);
            while (it.hasNext()) {
                const QRegularExpressionMatch m = it.next();
                const uint first = m.captured(1).toUInt(nullptr, 16);
                const uint last = m.captured(2).toUInt(nullptr, 16);
                const QString target = m.captured(3);
                if (target.startsWith(QLatin1Char('['))) {
                    auto items = hexItem.globalMatch(target);
                    // The list form names a text for each code in turn; whichever runs out first,
                    // codes or items, ends it.
                    for (uint g = first; g <= last && items.hasNext(); ++g)
                        map.insert(g, utf16(items.next().captured(1).toLatin1()));
                } else {
                    QString base = utf16(target.mid(1, target.size() - 2).toLatin1());
                    // The single form counts up from the first text: <0010> <0012> <0041> maps
                    // 0x10 to A, 0x11 to B and 0x12 to C. Just the last UTF-16 unit is raised, so
                    // leading characters of a longer text stay the same.
                    for (uint g = first; g <= last; ++g) {
                        map.insert(g, base);
                        if (!base.isEmpty())
                            base[base.size() - 1] = QChar(base.back().unicode() + 1);
                    }
                }
            }
        } else {
            auto it = single.globalMatch(block);
            while (it.hasNext()) {
                const QRegularExpressionMatch m = it.next();
                map.insert(m.captured(1).toUInt(nullptr, 16), utf16(m.captured(2).toLatin1()));
            }
        }
        // A block with no end keyword moves the position to the end of the text, which finishes
        // the loop.
        at = end < 0 ? text.size() : end;
    }
    return map;
}

// The object number that key refers to, or -1 when the key is missing or its value is not a direct
// reference: "/Contents 12 0 R" gives 12, "/Contents [12 0 R]" gives -1.
int reference(const QByteArray& dict, const char* key)
{
    const QRegularExpression re(QStringLiteral("/%1\\s+(\\d+)\\s+0\\s+R").arg(QLatin1String(key)));
    const QRegularExpressionMatch m = re.match(QString::fromLatin1(dict));
    return m.hasMatch() ? m.captured(1).toInt() : -1;
}

} // namespace

QList<PdfTextRun> pdfTextRuns(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QHash<int, PdfObject> objects = readObjects(file.readAll());

    // Font resource names (/F<n>) name the font object; its ToUnicode map decodes the glyphs and
    // its descriptor names the face.
    QHash<QString, QHash<uint, QString>> fonts;
    QHash<QString, QString> faces;
    static const QRegularExpression fontRef(QStringLiteral("/(F\\d+)\\s+(\\d+)\\s+0\\s+R"));
    static const QRegularExpression baseFont(QStringLiteral("/BaseFont\\s*/([^\\s/>\\]]+)"));
    // Pages in the order the page tree lists them: their /Contents streams.
    QList<int> contents;
    for (auto o = objects.cbegin(); o != objects.cend(); ++o) {
        auto it = fontRef.globalMatch(QString::fromLatin1(o->dict));
        while (it.hasNext()) {
            const QRegularExpressionMatch m = it.next();
            const int fontObj = m.captured(2).toInt();
            // Font names are taken as meaning the same font throughout the file, so a name that
            // already has its map is not read again.
            if (fonts.contains(m.captured(1)) || !objects.contains(fontObj))
                continue;
            const QByteArray dict = objects.value(fontObj).dict;
            const int cmap = reference(dict, "ToUnicode");
            if (cmap >= 0)
                fonts.insert(m.captured(1), readCMap(objects.value(cmap).stream));
            faces.insert(m.captured(1), baseFont.match(QString::fromLatin1(dict)).captured(1));
        }
    }
    static const QRegularExpression kids(QStringLiteral("/Kids\\s*\\[([^\\]]*)\\]"));
    static const QRegularExpression ref(QStringLiteral("(\\d+)\\s+0\\s+R"));
    for (auto o = objects.cbegin(); o != objects.cend(); ++o) {
        if (!o->dict.contains("/Type /Pages"))
            continue;
        const QRegularExpressionMatch k = kids.match(QString::fromLatin1(o->dict));
        auto it = ref.globalMatch(k.captured(1));
        while (it.hasNext()) {
            const int page = it.next().captured(1).toInt();
            // A kid that is itself a tree node has no /Contents and adds nothing here; its own
            // kids are listed when the outer loop reaches it.
            const int c = reference(objects.value(page).dict, "Contents");
            if (c >= 0)
                contents.append(c);
        }
    }

    QList<PdfTextRun> runs;
    static const QRegularExpression ops(
        QStringLiteral("/(F\\d+)\\s+[-\\d.]+\\s+Tf|<([0-9A-Fa-f]+)>\\s*Tj|\\bET\\b"));
    // Font and run start anew with each page, so a font chosen on one page does not carry over to
    // the next.
    for (qsizetype page = 0; page < contents.size(); ++page) {
        QString font;
        PdfTextRun run;
        bool pending = false;
        auto it = ops.globalMatch(QString::fromLatin1(objects.value(contents[page]).stream));
        while (it.hasNext()) {
            const QRegularExpressionMatch m = it.next();
            if (!m.captured(1).isEmpty()) {
                font = m.captured(1);
            } else if (!m.captured(2).isEmpty()) {
                const QByteArray glyphs = QByteArray::fromHex(m.captured(2).toLatin1());
                const QHash<uint, QString> map = fonts.value(font);
                // Glyph codes are two bytes wide: <00030004> draws codes 3 and 4. A code the map
                // lacks adds no text.
                for (qsizetype i = 0; i + 1 < glyphs.size(); i += 2) {
                    const QString c = map.value((uchar(glyphs[i]) << 8) | uchar(glyphs[i + 1]));
                    // Qt's writer maps the space glyph to a tab.
                    run.text += c == QLatin1String("\t") ? QStringLiteral(" ") : c;
                }
                // The run keeps the face of its first drawn string, even if the font changes
                // before the text object ends.
                if (!pending)
                    run.face = faces.value(font);
                pending = true;
            } else if (pending) {
                // This is the ET branch, the one alternative without a capture. Without the
                // pending flag, a text object that draws nothing would add an empty run.
                run.page = static_cast<int>(page);
                runs.append(run);
                run = PdfTextRun();
                pending = false;
            }
        }
    }
    return runs;
}

QString pdfText(const QString& path)
{
    QString text;
    for (const PdfTextRun& run : pdfTextRuns(path))
        text += run.text + QLatin1Char('\n');
    return text;
}

int pdfPageCount(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    // The word boundary keeps "/Type /Pages", the tree nodes, out of the count. The search covers
    // the raw bytes, so page dictionaries must stand uncompressed in the file.
    static const QRegularExpression page(QStringLiteral("/Type\\s*/Page\\b(?!s)"));
    const QString pdf = QString::fromLatin1(file.readAll());
    int pages = 0;
    // Taking the match in the loop's step is what moves the iterator on; without it the loop would
    // not end.
    for (auto it = page.globalMatch(pdf); it.hasNext(); it.next())
        ++pages;
    return pages;
}

QString pdfTextAsViewersRead(const QString& path)
{
    QProcess tool;
    tool.start(QStringLiteral("pdftotext"),
               {QStringLiteral("-enc"), QStringLiteral("UTF-8"), path, QStringLiteral("-")});
    // The wait has no time limit. It also returns false when the tool could not be started, so a
    // missing pdftotext gives the same empty result as a failed run.
    if (!tool.waitForFinished(-1) || tool.exitStatus() != QProcess::NormalExit ||
        tool.exitCode() != 0)
        return QString();
    return QString::fromUtf8(tool.readAllStandardOutput());
}

} // namespace testsupport
