/*
 * Reads the text list line by line: the number is checked first, then the rest of the line is
 * unescaped and stored. One bad line discards the whole result, not just that line.
 */
#include "texts/TextList.h"

#include "texts/TextTable.h"

#include <QList>

namespace texts {

namespace {
QString unescape(const QString& s)
{
    QString out;
    out.reserve(s.size());
    for (qsizetype i = 0; i < s.size(); ++i) {
        const QChar c = s[i];
        // A backslash at the very end has nothing to escape and is kept.
        if (c != QLatin1Char('\\') || i + 1 >= s.size()) {
            out += c;
            continue;
        }
        // Stepping past the escaped character makes "\\n" a backslash and an "n", not a line
        // break.
        const QChar e = s[++i];
        if (e == QLatin1Char('n'))
            out += QStringLiteral("\r\n");
        else if (e == QLatin1Char('t'))
            out += QLatin1Char('\t');
        else
            out += e;
    }
    return out;
}
} // namespace

QMap<int, QString> parseTextList(const QByteArray& data, QString* error)
{
    QMap<int, QString> texts;
    const QList<QByteArray> lines = data.split('\n');
    for (qsizetype i = 0; i < lines.size(); ++i) {
        QString line = QString::fromUtf8(lines[i]);
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        if (line.trimmed().isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        const qsizetype tab = line.indexOf(QLatin1Char('\t'));
        bool ok = false;
        // Without a tab, or with nothing before it, ok stays false and the line is refused.
        const int n = tab > 0 ? line.left(tab).toInt(&ok) : 0;
        if (!ok || !isTextNumber(n) || texts.contains(n)) {
            if (error)
                *error = QStringLiteral("line %1: bad or repeated text number").arg(i + 1);
            return {};
        }
        // Only the first tab separates; later ones belong to the text.
        texts.insert(n, unescape(line.mid(tab + 1)));
    }
    return texts;
}

} // namespace texts
