/*
 * Turns records into drawing operations at twip positions, appended to the pages of a Document.
 * PrintGrid turns away an empty record list and starts a Job, which picks and sizes the columns,
 * prints the header and then takes the records one by one. For each record, paint puts the cell
 * texts into the columns' pending fields and line uses them up, one text line per pass, until none
 * is left. line opens new pages through header, which in turn prints its captions through line, so
 * both work on the same pending texts. The Document carries the position from one grid to the
 * next.
 */
#include "shell/GridPrint.h"

#include "platform/Prompt.h"
#include "texts/ErrorBox.h"
#include "texts/TextTable.h"

#include <QDate>
#include <QDateTime>
#include <QLocale>

#include <cmath>
#include <stdexcept>

namespace shell::gridprint {

namespace {

constexpr double kMargins = 2160; // left and right margin together, and the bottom margin
constexpr double kTopMargin = 1440;
constexpr double kCellPad = 72;
// Width kept free in a column, twice kTextInset, so a text has 36 twips on either side. Wrapping
// measures against the column width less this amount.
constexpr double kTextInset = 36;
const QString kContinued = QStringLiteral("<---- Record Continued ---->");

// A column chosen for printing. gridIndex is its place in the whole grid, which differs from its
// place in m_cols when columns before it are hidden or not selected. pending is the part of the
// current cell not printed yet.
struct PrintColumn {
    const Column* column;
    int gridIndex;
    double width;
    QString pending;
};

// Good for one run: the column list and the natural width are built up in run and not reset. The
// column pointers refer into the caller's grid, which must outlive the job.
class Job {
public:
    Job(Document& doc, const Grid& grid, const TextMeasure& measure)
        : m_doc(doc), m_grid(grid), m_m(measure)
    {
    }

    Result run(const QList<QVariantMap>& records)
    {
        int first = 0;
        int last = static_cast<int>(m_grid.columns.size()) - 1;
        if (m_grid.firstSelectedColumn >= 0) {
            first = m_grid.firstSelectedColumn;
            last = std::min(last, m_grid.lastSelectedColumn);
        }
        for (int i = first; i <= last; ++i) {
            const Column& c = m_grid.columns[i];
            if (c.visible)
                m_cols.append({&c, i, c.width, QString()});
        }
        if (m_cols.isEmpty())
            return Result::NoColumns;
        m_doc.fontName = m_grid.fontName;
        m_doc.fontSize = m_grid.fontSize;

        for (const PrintColumn& c : std::as_const(m_cols))
            m_natural = twips(m_natural + c.width);
        for (PrintColumn& c : m_cols)
            c.pending = c.column->caption;
        // Spare width is shared equally. On a page 12240 wide, three columns of 1440 have 12240 -
        // 2160 - 4320 = 5760 to share and grow by 1920 each to 3360. When the columns are too wide
        // the share is negative and they shrink: four of 3000 lose 480 each.
        const int extra = twips((m_doc.pageWidth - kMargins - m_natural) / m_cols.size());
        for (PrintColumn& c : m_cols)
            c.width += extra;
        // Based on the natural width, before the spare width was shared out. A table of natural
        // width 12000 on a page of 12240 gives -960, which is raised to 1440 and then moved left
        // to 1080, the smallest value possible.
        m_left = twips((m_doc.pageWidth - (m_natural + kMargins)) / 2);
        if (m_left < kTopMargin)
            m_left = kTopMargin;
        m_left -= 360;

        header(true);
        for (const QVariantMap& record : records) {
            paint(record);
            line(false);
        }
        return Result::Printed;
    }

private:
    Page& page() { return m_doc.pages.last(); }
    void add(Op::Kind kind, double x1, double y1, double x2, double y2,
             const QString& text = QString())
    {
        // Each coordinate passes through twips, so one out of range throws and ends the job.
        // PrintGrid turns that into Result::Overflow, and the operations added before it stay in
        // the document.
        page().ops.append({kind, twips(x1), twips(y1), twips(x2), twips(y2), text});
    }
    void print(const QString& text) { add(Op::Text, m_doc.x, m_doc.y, m_doc.x, m_doc.y, text); }
    void newLine()
    {
        m_doc.x = 0;
        m_doc.y += m_m.height(QStringLiteral("A"));
    }
    void newPage()
    {
        m_doc.pages.append(Page{});
        m_doc.y = 0;
    }

    void header(bool firstPage)
    {
        m_doc.x = m_left;
        if (m_doc.y < kTopMargin)
            m_doc.y = kTopMargin;
        // A page may turn in the middle of a record. The unprinted rest of its cells is put aside
        // while the captions take its place in pending, and is put back after the caption row;
        // without this the rest of the record would be lost.
        QStringList saved;
        if (firstPage) {
            m_page = 1;
        } else {
            for (PrintColumn& c : m_cols) {
                saved.append(c.pending);
                c.pending = c.column->caption;
            }
            ++m_page;
        }
        // Natural width and slack together make up the page width less the margins, 10080 on a
        // page of 12240. The title box spans that width and the title is centred in it.
        m_slack = twips(m_doc.pageWidth - kMargins - m_natural);
        if (!m_grid.caption.isEmpty()) {
            QString title = m_grid.caption;
            if (!firstPage)
                title += QStringLiteral(" (Page ") + QString::number(m_page) + QLatin1Char(')');
            const int y0 = twips(m_doc.y);
            add(Op::GreyBox, m_left, y0, m_left + m_natural + m_slack,
                y0 + twips(m_m.height(title)));
            m_doc.y = y0;
            m_doc.x = m_left + (m_natural + m_slack - m_m.width(title)) / 2;
            print(title);
            newLine();
        }
        line(true);
        if (!firstPage)
            for (int i = 0; i < m_cols.size(); ++i)
                m_cols[i].pending = saved[i];
    }

    bool anyPending() const
    {
        for (const PrintColumn& c : m_cols)
            if (!c.pending.isEmpty())
                return true;
        return false;
    }

    // Prints one table row, as many text lines high as its longest cell needs, and leaves every
    // pending text empty. The first pass runs even if all cells are empty, so an empty record
    // still gets a row.
    void line(bool captionRow)
    {
        m_doc.x = m_left;
        const int rowLeft = twips(m_doc.x);
        int rowTop = twips(m_doc.y);
        const int lineHeight = twips(m_m.height(QStringLiteral("A")));
        int cx = rowLeft;
        bool firstPass = true;
        while (firstPass || anyPending()) {
            firstPass = false;
            const int top = twips(m_doc.y);
            cx = rowLeft;
            for (PrintColumn& c : m_cols) {
                if (c.width <= kCellPad) {
                    // Such a column has no room for text. Its pending text must be cleared, or
                    // anyPending would stay true and the loop would not end.
                    c.pending.clear();
                    continue;
                }
                const int right = twips(cx + c.width);
                if (captionRow)
                    add(Op::GreyBox, cx, top, right, top + lineHeight);
                add(Op::Line, cx, top, cx, top + lineHeight);
                QString text = c.pending;
                // Characters are cut from the end until the piece fits. If not even one fits, the
                // text is given up, which also keeps the loop finite.
                while (!text.isEmpty() && m_m.width(text) > c.width - kCellPad)
                    text.chop(1);
                if (text.isEmpty() || text.size() == c.pending.size()) {
                    c.pending.clear();
                } else {
                    // A cut inside a word moves back to just after the last blank; a piece without
                    // a blank is broken where it stands. With room for eight characters, "Front
                    // door main" is first cut to "Front do", then to "Front ", and "door main" is
                    // left for the next line.
                    if (c.pending.at(text.size()) != QLatin1Char(' ')) {
                        const qsizetype blank = text.lastIndexOf(QLatin1Char(' '));
                        if (blank >= 0)
                            text.truncate(blank + 1);
                    }
                    qsizetype next = text.size();
                    while (next < c.pending.size() && c.pending.at(next) == QLatin1Char(' '))
                        ++next;
                    c.pending = c.pending.mid(next);
                }
                if (!text.isEmpty())
                    add(Op::Text, cx + kTextInset, top, cx + kTextInset, top, text);
                cx = right;
            }
            add(Op::Line, cx, top, cx, top + lineHeight);
            m_doc.x = cx;
            m_doc.y = top;
            newLine();
            // Checked after a line is printed, so that line and the notice may reach into the
            // space kept at the bottom. With a page height of 15840 the limit is 13680.
            if (anyPending() && m_doc.y > m_doc.pageHeight - kMargins) {
                newLine();
                m_doc.x = m_left + (m_natural - m_m.width(kContinued)) / 2;
                print(kContinued);
                newLine();
                newPage();
                header(false);
                // The row's box is drawn from here, so after a page turn it encloses only the part
                // on the new page.
                rowTop = twips(m_doc.y);
            }
        }
        add(Op::Box, rowLeft, rowTop, cx, m_doc.y);
        m_doc.x = 0;
        if (m_doc.y > m_doc.pageHeight - kMargins) {
            newPage();
            header(false);
        }
    }

    QVariant valueOf(const QVariantMap& record, int printed) const
    {
        const Column& c = *m_cols[printed].column;
        if (!c.field.isEmpty())
            return record.value(c.field);
        // Uses the grid index, not the printed position, so a computed column keeps its key when
        // columns to its left are left out.
        return record.value(QStringLiteral("#%1").arg(m_cols[printed].gridIndex));
    }

    void paint(const QVariantMap& record)
    {
        if (m_grid.painter == Painter::Log && !m_grid.logKeyField.isEmpty()) {
            const QVariant key = record.value(m_grid.logKeyField);
            const QString text = key.isNull() ? QString() : key.toString();
            // line has emptied all pending texts by now, so returning early makes the record an
            // empty row.
            if (text.isEmpty() || text == QStringLiteral("None"))
                return;
        }
        for (int i = 0; i < m_cols.size(); ++i) {
            const Column& c = *m_cols[i].column;
            if (m_grid.painter == Painter::Log && c.field.isEmpty()) {
                m_cols[i].pending.clear();
                continue;
            }
            QVariant v = valueOf(record, i);
            // Null is kept out because its toInt is 0, which would turn an empty day into "All".
            // The replacements are strings, which CellText returns unchanged whatever the number
            // format.
            if (m_grid.painter == Painter::Sched && !v.isNull()) {
                if (!m_grid.monthField.isEmpty() && c.field == m_grid.monthField) {
                    const int n = v.toInt();
                    if (n == 15)
                        v = QStringLiteral("All");
                    else if (n >= 1 && n <= 12)
                        v = QLocale::system().monthName(n, QLocale::ShortFormat);
                } else if (!m_grid.dayField.isEmpty() && c.field == m_grid.dayField &&
                           v.toInt() == 0) {
                    v = QStringLiteral("All");
                }
            }
            m_cols[i].pending = CellText(v, c.numberFormat);
        }
    }

    Document& m_doc;
    const Grid& m_grid;
    const TextMeasure& m_m;
    QList<PrintColumn> m_cols;
    double m_natural = 0;
    double m_left = 0;
    double m_slack = 0;
    int m_page = 1;
};

} // namespace

int twips(double value)
{
    const double r = std::nearbyint(value); // the default rounding mode: halves to even
    // Written as a negated range test so that a NaN, which fails every comparison, also throws.
    // For rounding, 2.5 gives 2 and 3.5 gives 4.
    if (!(r >= -32768 && r <= 32767))
        throw std::overflow_error("twips out of range");
    return static_cast<int>(r);
}

QString CellText(const QVariant& value, const QString& numberFormat)
{
    if (value.isNull() || !value.isValid())
        return QString();
    // The type is looked at before the number format, so strings, flags and dates ignore the
    // format.
    switch (value.typeId()) {
    case QMetaType::QString:
        return value.toString();
    case QMetaType::Bool:
        return value.toBool() ? QStringLiteral("X ") : QString();
    case QMetaType::QDate:
        return QLocale::system().toString(value.toDate(), QLocale::ShortFormat);
    case QMetaType::QDateTime:
        return QLocale::system().toString(value.toDateTime(), QLocale::ShortFormat);
    default:
        break;
    }
    if (!numberFormat.isEmpty()) {
        bool ok = false;
        const double d = value.toDouble(&ok);
        if (ok) {
            // The characters after the point give the number of decimals: "0.00" prints 3.14159 as
            // 3.14, and "0" prints it as 3. A value that doesn't convert to a number falls through
            // to its own text.
            const qsizetype point = numberFormat.indexOf(QLatin1Char('.'));
            const int decimals = point < 0 ? 0 : static_cast<int>(numberFormat.size() - point - 1);
            return QString::number(d, 'f', decimals);
        }
    }
    return value.toString();
}

Result PrintGrid(Document& doc, const Grid& grid, const QList<QVariantMap>& records,
                 const TextMeasure& measure)
{
    if (records.isEmpty()) {
        platform::tell(texts::LangText(1594), platform::MsgIcon::Exclamation, texts::ProgramTitle);
        return Result::NoRecords;
    }
    try {
        return Job(doc, grid, measure).run(records);
    } catch (const std::overflow_error&) {
        return Result::Overflow;
    }
}

} // namespace shell::gridprint
