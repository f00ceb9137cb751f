/*
 * Turns one lock's feature row into a report, either as lines of text or as draw operations in a
 * page description. The text path fetches fields by column name and stops at the first column the
 * table lacks; the printed layouts read the FeatureRow directly and run to their end. Each printed
 * layout measures its geometry, opens with the shared title block and then moves one Pen down the
 * page, so position, bold and underline carry over from call to call. Null travels as an invalid
 * QVariant, which keeps it distinct from False and zero up to the point of output.
 */
#include "features/FeatureReports.h"

#include "platform/TextFile.h"
#include "texts/TextTable.h"

#include <cmath>
#include <optional>

namespace features {

namespace gp = shell::gridprint;

namespace {

// Cuts from the end only, so leading blanks survive where trimmed() would drop them: "  Main  "
// becomes "  Main". Text made only of blanks gives an empty string.
QString trimmedRight(const QString& text)
{
    qsizetype end = text.size();
    while (end > 0 && text.at(end - 1).isSpace())
        --end;
    return text.left(end);
}

// ---- Features.Log
// --------------------------------------------------------------------------------

struct MissingColumn {
    // The column that was asked for; featuresFileLines catches this and passes the name on in its
    // result.
    QString name;
};

// Builds the log text line by line. It holds the stored row by reference, so that row must outlive
// the writer. The line being built stays apart from the finished ones, which lets a report that
// stops midway hand over both.
class FileWriter {
public:
    explicit FileWriter(const StoredFeatureRow& stored) : m_stored(stored) {}

    void at(int column, const QString& text)
    {
        platform::tabTo(m_line, column);
        m_line += text;
    }
    void endLine()
    {
        m_lines.append(m_line);
        m_line.clear();
    }
    // An absent column throws, while a Null in a present column comes back as a value the caller
    // tests with isValid(). The two must stay apart, because the first ends the report and the
    // second only changes how the row looks.
    QVariant field(const char* name) const
    {
        const QString column = QString::fromLatin1(name);
        if (!m_stored.hasColumn(column))
            throw MissingColumn{column};
        return columnValue(m_stored.row, column);
    }
    QStringList& lines() { return m_lines; }
    QString& line() { return m_line; }

private:
    const StoredFeatureRow& m_stored;
    QStringList m_lines;
    QString m_line;
};

// Must not be given a Null: toBool() on an invalid QVariant is false and would read as Off.
// Callers test isValid() first.
QString onOff(const QVariant& v, bool trailingBlank)
{
    if (v.toBool())
        return QStringLiteral("= On");
    return trailingBlank ? QStringLiteral("= Off ") : QStringLiteral("= Off");
}

// One row of the log table. With rightIsFlag the right field prints as On or Off, otherwise its
// value prints after "= ". A null rightLabel means rightField is not read at all.
struct FileRow {
    const char* leftLabel;
    const char* leftField;
    const char* rightLabel; // nullptr: none
    const char* rightField;
    bool rightIsFlag;
};

// ---- Printed layouts
// -----------------------------------------------------------------------------

// A printer's print position over a page description: texts leave the line open, line ends move
// down one text line, and a line that would pass the page's end begins a new page once something
// is drawn on it (line ends after the last row start no empty page).
class Pen {
public:
    // Keeps references to both the document and the geometry, so they must outlive the pen. The
    // document must already hold a page, since drawing goes to pages.last() until a page break
    // falls due.
    Pen(gp::Document& doc, const FeatureReportGeometry& g) : m_doc(doc), m_g(g) {}

    // Leaves the position alone, so several texts and boxes can share a line. Bold and underline
    // are copied into the operation, so changing them later affects only what is drawn afterwards.
    void text(double x, const QString& t)
    {
        gp::Op op;
        op.kind = gp::Op::Text;
        op.x1 = gp::twips(x);
        op.y1 = gp::twips(m_y);
        op.text = t;
        op.bold = bold;
        op.underline = underline;
        page().ops.append(op);
    }
    // Line ends that follow a page break within the same call move down the new page: if the first
    // of three crosses the end, the next drawing lands two lines below the top.
    void endLine(int count = 1)
    {
        for (int i = 0; i < count; ++i) {
            m_y += m_g.lineHeight;
            // Tests whether a whole further line still fits. With a height of 1200 and lines of
            // 240, y 960 is accepted because 960 + 240 equals the height, while the next line end
            // gives 1200 + 240 and breaks. A page height of 0 turns page breaks off.
            if (m_y + m_g.lineHeight > m_doc.pageHeight && m_doc.pageHeight > 0) {
                m_newPageDue = true;
                m_y = 0;
            }
        }
    }
    double y() const { return m_y; }
    // Sets the position without the page-end test in endLine, and does not cancel a page break
    // that is already due.
    void setY(double y) { m_y = y; }

    // A check-box cell at x: nothing for Null, an empty square for False, a crossed one for True.
    void checkBox(double x, const QVariant& v)
    {
        if (!v.isValid())
            return;
        const int x0 = gp::twips(x);
        const int y0 = gp::twips(m_y);
        const int s = gp::twips(m_g.cell);
        // Corners run from bottom right to top left, and the first diagonal below uses the same
        // two points. The second diagonal joins the other two corners.
        page().ops.append(gp::Op{gp::Op::Box, x0 + s, y0 + s, x0, y0, {}, false, false});
        if (v.toBool()) {
            page().ops.append(gp::Op{gp::Op::Line, x0 + s, y0 + s, x0, y0, {}, false, false});
            page().ops.append(gp::Op{gp::Op::Line, x0, y0 + s, x0 + s, y0, {}, false, false});
        }
    }
    // A value cell: "-" for Null, a number with a blank either side, a text as stored.
    void value(double x, const QVariant& v)
    {
        // The string test must precede the number branch: a text such as "07" prints unchanged,
        // whereas toLongLong() would lose its leading zero.
        if (!v.isValid())
            text(x, QStringLiteral("-"));
        else if (v.typeId() == QMetaType::QString)
            text(x, v.toString());
        else
            text(x, QLatin1Char(' ') + QString::number(v.toLongLong()) + QLatin1Char(' '));
    }

    bool bold = false;
    bool underline = false;

private:
    // Each drawing call gets its page here, and a due page is appended only at that moment.
    // Drawing straight into m_doc.pages would skip the pending break and land on the old page.
    gp::Page& page()
    {
        if (m_newPageDue) {
            m_doc.pages.append(gp::Page{});
            m_newPageDue = false;
        }
        return m_doc.pages.last();
    }
    gp::Document& m_doc;
    const FeatureReportGeometry& m_g;
    double m_y = 0;
    bool m_newPageDue = false;
};

// The title block both layouts open with; the layout prints its headings between its parts.
void titleBlock(Pen& pen, const gp::Document& doc, const gp::TextMeasure& measure,
                const QString& acctDesc, const QString& lockDesc)
{
    pen.setY(0);
    pen.endLine();
    // Both stay on when the block returns, so the caller's first headings print in the same style.
    // The caller has to switch them off before its rows.
    pen.underline = pen.bold = true;
    const QString title = featureReportTitle(acctDesc, lockDesc);
    // Centred using the bold width because the title is drawn bold. On a page 12000 wide, a title
    // 4000 wide starts at 6000 - 2000 = 4000.
    pen.text(doc.pageWidth / 2.0 - measure.boldWidth(title) / 2.0, title);
    pen.endLine();
    pen.endLine();
}

QVariant flag(const FeatureRow::Flag& f)
{
    return f ? QVariant(*f) : QVariant();
}
// Widened to qlonglong so that Pen::value takes its number branch and prints the blanks around it.
QVariant number(const FeatureRow::Number& n)
{
    return n ? QVariant(qlonglong(*n)) : QVariant();
}

} // namespace

FeaturesFileText featuresFileLines(const StoredFeatureRow& stored, const QString& acctDesc,
                                   const QString& lockDesc)
{
    static const FileRow rows[] = {
        {"Auxillary Input While Enabled ", "Feature6", "Auxillary Input ", "Feature1", true},
        {"Auxillary Input While Disabled ", "Feature7", "Daylight Savings ", "Feature2", true},
        {"Entry Attempt ", "Feature8", "Star Key As Enter Key ", "Feature3", true},
        {"Disabled User Entered Code ", "Feature9", "Lockout Number of Tries ", "Feature4", false},
        {"Access Granted ", "Feature10", "Lockout Time in Seconds ", "Feature5", false},
        {"Function 65 Tripped ", "Feature11", "Pass Time ", "Feature16", false},
        {"Locked By Schedule ", "Feature12", "Ambush Code (2 digits) ", "Ambush", false},
        {"Unlocked By Schedule ", "Feature13", nullptr, nullptr, false},
        {"Keypad Locked Out ", "Feature14", nullptr, nullptr, false},
        {"Ambush Tripped ", "Feature15", nullptr, nullptr, false},
    };
    FileWriter w(stored);
    FeaturesFileText out;
    // Columns are checked only as they are reached, so everything before the missing one is kept.
    // If Feature7 is absent, lines holds the heading and the first row, and partial holds the
    // label "Auxillary Input While Disabled ", written before its field was read.
    try {
        w.at(25, QStringLiteral("Features (") + trimmedRight(acctDesc) + QStringLiteral(")-") +
                     lockDesc + QLatin1Char(')'));
        w.endLine();
        w.endLine();
        w.at(1, QStringLiteral("Relay functions"));
        w.at(50, QStringLiteral("Options"));
        w.endLine();
        w.endLine();
        for (const FileRow& r : rows) {
            w.at(1, QString::fromLatin1(r.leftLabel));
            const QVariant left = w.field(r.leftField);
            // The Off text of Feature6, and of Feature1 on the right, carries a trailing blank;
            // the other flags have none. The file's exact text depends on these two comparisons.
            const bool offBlank = QLatin1String(r.leftField) == QLatin1String("Feature6");
            if (left.isValid())
                w.at(32, onOff(left, offBlank));
            if (r.rightLabel) {
                w.at(50, QString::fromLatin1(r.rightLabel));
                const QVariant right = w.field(r.rightField);
                if (r.rightIsFlag) {
                    // A Null flag skips this line end too, so its row is closed by the one at the
                    // loop's end and no blank line follows. Value rows print "= -" for Null and
                    // keep their blank line.
                    if (right.isValid()) {
                        w.at(80, onOff(right,
                                       QLatin1String(r.rightField) == QLatin1String("Feature1")));
                        w.endLine();
                    }
                } else {
                    w.at(80, right.isValid() ? QStringLiteral("= ") + right.toString()
                                             : QStringLiteral("= -"));
                    w.endLine();
                }
            } else if (left.isValid()) {
                // Without a right half, the left flag decides the spacing: a Null one leaves no
                // blank line after the row.
                w.endLine();
            }
            w.endLine();
        }
    } catch (const MissingColumn& missing) {
        out.missingColumn = missing.name;
        out.partial = w.line();
    }
    out.lines = w.lines();
    return out;
}

FeatureReportGeometry reportGeometry(const gp::Document& doc, const gp::TextMeasure& measure)
{
    FeatureReportGeometry g;
    g.rightX = doc.pageWidth / 2.0;
    g.sampleWidth = measure.width(QStringLiteral("Remote Release While Disabled"));
    // The square is as tall as a text line, so rows set two line ends apart leave a line's gap
    // between squares.
    g.cell = measure.height(QStringLiteral("X"));
    g.lineHeight = measure.height(QStringLiteral("X"));
    return g;
}

QString featureReportTitle(const QString& acctDesc, const QString& lockDesc)
{
    return QStringLiteral("      ") + texts::LangText(1363) + QStringLiteral(" (") +
           trimmedRight(acctDesc) + QStringLiteral(")-") + lockDesc + QStringLiteral(")     ");
}

void printFeaturesFamily1(gp::Document& doc, const gp::TextMeasure& measure, const FeatureRow& r,
                          const QString& acctDesc, const QString& lockDesc)
{
    const FeatureReportGeometry g = reportGeometry(doc, measure);
    Pen pen(doc, g);
    titleBlock(pen, doc, measure, acctDesc, lockDesc);
    pen.text(g.leftX, QStringLiteral("Relay functions"));
    pen.text(g.rightX, QStringLiteral("Options"));
    pen.endLine();
    pen.underline = pen.bold = false;
    pen.endLine();

    struct Line {
        const char* leftLabel;
        QVariant left;
        const char* rightLabel;
        QVariant right;
        bool rightIsValue;
    };
    // Flags and numbers are wrapped up front so that one loop can draw every row. An Ambush that
    // is empty but not Null stays a valid text and prints as nothing, while Null prints "-".
    const Line lines[] = {
        {"Remote Release While Enabled ", flag(r.Feature6), "Remote Release ", flag(r.Feature1),
         false},
        {"Remote Release While Disabled ", flag(r.Feature7), "Daylight Savings ", flag(r.Feature2),
         false},
        {"Entry Attempt ", flag(r.Feature8), "Star Key As Enter Key ", flag(r.Feature3), false},
        {"Disabled User Entered Code ", flag(r.Feature9), "Lockout # of Tries 1-9 ",
         number(r.Feature4), true},
        {"Access Granted ", flag(r.Feature10), "Lockout Time in Seconds ", number(r.Feature5),
         true},
        {"Scheduled (Group1 Activated) ", flag(r.Feature11), "Pass Time ", number(r.Feature16),
         true},
        {"Locked By Schedule ", flag(r.Feature12), "Ambush Code (2 digits) ",
         r.Ambush ? QVariant(*r.Ambush) : QVariant(), true},
        {"Unlocked By Schedule ", flag(r.Feature13), nullptr, {}, false},
        {"Keypad Locked Out ", flag(r.Feature14), nullptr, {}, false},
        {"Ambush Tripped ", flag(r.Feature15), nullptr, {}, false},
        {"Any KeyPress ", flag(r.Feature17), nullptr, {}, false},
    };
    const int count = int(std::size(lines));
    for (int i = 0; i < count; ++i) {
        const Line& l = lines[i];
        pen.text(g.leftX, QString::fromLatin1(l.leftLabel));
        pen.checkBox(g.leftBoxX(), l.left);
        if (l.rightLabel) {
            pen.text(g.rightX, QString::fromLatin1(l.rightLabel));
            if (l.rightIsValue)
                pen.value(g.rightBoxX(), l.right);
            else
                pen.checkBox(g.rightBoxX(), l.right);
        }
        // Two line ends leave a blank line between rows; the last row gets one because nothing
        // follows it.
        pen.endLine(i + 1 < count ? 2 : 1);
    }
}

void printFeaturesFamily23(gp::Document& doc, const gp::TextMeasure& measure, const FeatureRow& r,
                           const QString& acctDesc, const QString& lockDesc)
{
    const FeatureReportGeometry g = reportGeometry(doc, measure);
    Pen pen(doc, g);
    titleBlock(pen, doc, measure, acctDesc, lockDesc);
    pen.text(g.leftX, QStringLiteral("Options"));
    pen.endLine();
    pen.underline = pen.bold = false;
    pen.endLine();

    // Sets the bold and underline itself and clears them again, so the rows that follow print
    // plain.
    auto heading = [&](const QString& text) {
        pen.bold = pen.underline = true;
        pen.text(g.leftX, text);
        pen.endLine();
        pen.bold = pen.underline = false;
        pen.endLine();
    };
    // The caller gives the line ends: 2 leaves one blank line before the next row, 3 widens the
    // gap ahead of a heading.
    auto checkRow = [&](const char* label, const FeatureRow::Flag& f, int lineEnds) {
        pen.text(g.leftX, QString::fromLatin1(label));
        pen.checkBox(g.leftBoxX(), flag(f));
        pen.endLine(lineEnds);
    };
    auto valueRow = [&](const char* label, const FeatureRow::Number& n) {
        pen.text(g.leftX, QString::fromLatin1(label));
        pen.value(g.leftBoxX(), number(n));
        pen.endLine(2);
    };

    checkRow("Star Key as Enter ", r.Feature3, 2);
    valueRow("Lockout # of Tries 1-9 ", r.Feature4);
    valueRow("Pass Time ", r.Feature16);
    valueRow("Lockout Time In Seconds ", r.Feature5);
    valueRow("Door Number ", r.DoorNo);
    pen.text(g.leftX, QStringLiteral("Ambush Code (2 digits) "));
    // Null and empty text both print "--" here, unlike the family 1 layout, which tells them
    // apart.
    pen.text(g.leftBoxX(), r.Ambush && !r.Ambush->isEmpty() ? *r.Ambush : QStringLiteral("--"));
    pen.endLine(2);
    valueRow("Entry Delay ", r.EntryDelay);
    checkRow("Disable Sounder ", r.SounderOff, 2);
    checkRow("Group 2 Toggles Passage Mode ", r.G2Pass, 2);

    // The label over two lines, its square beside the first.
    const double firstLine = pen.y();
    pen.text(g.leftX, QStringLiteral("Group 2 Enables and 3 Disables "));
    // Moving with setY rather than endLine keeps both label lines on one page and lets the pen
    // return to the first line for the square.
    pen.setY(firstLine + g.lineHeight);
    pen.text(g.leftX, QStringLiteral("Passage Mode "));
    pen.setY(firstLine);
    pen.checkBox(g.leftBoxX(), flag(r.G23Pass));
    // Counted from the first label line: two line ends pass the label and the third leaves a blank
    // line.
    pen.endLine(3);

    pen.text(g.leftX, QStringLiteral("DayLight Savings: "));
    if (r.DayLight) {
        const int d = *r.DayLight;
        // Choices 1 to 24 map to texts 1181 to 1204, so choice 9 prints text 1189. A value outside
        // that range prints text 1181, and Null prints the label alone.
        pen.text(g.leftBoxX(), texts::LangText(d >= 1 && d <= 24 ? 1180 + d : 1181));
    }
    pen.endLine(3);

    heading(QStringLiteral("Relay Functions"));
    // Written out instead of using checkRow because StatusRelay shares this line in the right
    // column, and checkRow would end the line first.
    pen.text(g.leftX, QStringLiteral("Remote Input While Enabled "));
    pen.checkBox(g.leftBoxX(), flag(r.Feature6));
    pen.text(g.rightX, QStringLiteral("Relay Follows Lock/Unlock Status "));
    pen.checkBox(g.rightBoxX(), flag(r.StatusRelay));
    pen.endLine(2);
    checkRow("Remote Input While Disabled ", r.Feature7, 2);
    checkRow("Failed Entry Attempt ", r.Feature8, 2);
    checkRow("Disabled User Entered Code ", r.Feature9, 2);
    checkRow("Authorized Entry ", r.Feature10, 2);
    checkRow("Scheduled (Group1 Activated) ", r.Feature11, 2);
    checkRow("Locked By Schedule ", r.Feature12, 2);
    checkRow("Unlocked By Schedule ", r.Feature13, 2);
    checkRow("Keypad Locked Out ", r.Feature14, 2);
    checkRow("Ambush Function Activated ", r.Feature15, 2);
    checkRow("Any Key Press or Card Entry ", r.Feature17, 3);

    heading(QStringLiteral("Remote Input Functions"));
    checkRow("Remote Release (Momentary) ", r.Feature1, 2);
    checkRow("Remote Toggles Passage Mode ", r.PassToggle, 2);
    checkRow("Remote Disables Lock ", r.DisableUnit, 2);
    checkRow("Forced Lock Follows Remote ", r.ForceLock, 2);
    checkRow("Forced Unlock Follows Remote ", r.ForceUnlock, 2);
    checkRow("Remote Puts Lock In Pc Comm Mode ", r.CommMode, 2);
}

} // namespace features
