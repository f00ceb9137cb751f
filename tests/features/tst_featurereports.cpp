// The feature reports: Features.Log against golden files, and the two printed layouts as page
// descriptions measured with a fixed font.
#include "features/FeatureReports.h"
#include "texts/TextTable.h"

#include "FeatureTestRows.h"

#include <QFile>
#include <QTest>

#include <algorithm>

using namespace features;
using namespace shell::gridprint;
using featuretest::newLockRow;

namespace {

// Every character 100 twips wide (bold 120), every line 200 twips high.
class FixedMeasure final : public TextMeasure {
public:
    // One width per character keeps expected positions plain arithmetic: a 29-character sample is
    // 2900 twips wide.
    double width(const QString& text) const override { return 100.0 * text.size(); }
    double boldWidth(const QString& text) const override { return 120.0 * text.size(); }
    double height(const QString&) const override { return 200; }
};

// The width puts the page's centre at 6120 twips. Only the height varies, so a test can choose how
// many 200-twip lines fit: 15840 holds 79 whole lines.
Document page(int height = 15840)
{
    Document doc;
    doc.pageWidth = 12240;
    doc.pageHeight = height;
    return doc;
}

// Pairs the row with the full column list, as if read from a complete table. A test can then take
// a name out of columns to act out an older table.
StoredFeatureRow stored(const FeatureRow& row)
{
    StoredFeatureRow s;
    s.row = row;
    for (const FeatureColumn& c : featureColumns())
        s.columns.append(QString::fromLatin1(c.name));
    return s;
}

// Every line gets CR LF, the last one included, so a golden file must end in a line break too.
QByteArray fileBytes(const FeaturesFileText& text)
{
    QByteArray out;
    for (const QString& line : text.lines)
        out += line.toUtf8() + "\r\n";
    return out;
}

// The file is opened without QIODevice::Text, so its CR LF pairs are compared as they are. A file
// that can't be opened ends the whole run through qFatal, not just one test.
QByteArray golden(const QString& name)
{
    QFile f(qEnvironmentVariable("QUILLON_SOURCE_DIR") + QStringLiteral("/tests/features/golden/") +
            name);
    if (!f.open(QIODevice::ReadOnly))
        qFatal("missing golden file %s", qPrintable(name));
    return f.readAll();
}

// The texts of a page with their positions, "x,y:text".
QStringList placedTexts(const Document& doc)
{
    // The pages are joined in drawing order, so an index into the result also checks which text
    // was drawn first. The page number is lost; tests that care look at doc.pages. The text is the
    // last argument filled in, so a percent sign in it is left alone.
    QStringList out;
    for (const Page& p : doc.pages)
        for (const Op& op : p.ops)
            if (op.kind == Op::Text)
                out << QStringLiteral("%1,%2:%3").arg(op.x1).arg(op.y1).arg(op.text);
    return out;
}

int opsOfKind(const Document& doc, Op::Kind kind)
{
    int n = 0;
    for (const Page& p : doc.pages)
        for (const Op& op : p.ops)
            n += op.kind == kind;
    return n;
}

} // namespace

class TestFeatureReports : public QObject {
    Q_OBJECT

private slots:
    // Runs before every test function and every data row, so no text carries over from one to the
    // next. The daylight rules 1 to 24 take text numbers 1181 to 1204.
    void init()
    {
        texts::resetTextTable();
        texts::setLangText(1363, "Features");
        for (int d = 1; d <= 24; ++d)
            texts::setLangText(1180 + d, QStringLiteral("Rule %1").arg(d));
    }

    void featuresFileGolden_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("acct");
        // Picks the row in featuresFileGolden: 0 is a new lock of family 1, 1 a row with no field
        // set, 2 a new lock of family 3 with two flags on and an empty ambush.
        QTest::addColumn<int>("kind");
        QTest::newRow("family-1 default") << "Features_family1.log"
                                          << "Site  " << 0;
        QTest::newRow("every field null") << "Features_nulls.log"
                                          << "Site" << 1;
        QTest::newRow("no account, empty ambush") << "Features_noaccount.log"
                                                  << "" << 2;
    }
    void featuresFileGolden()
    {
        QFETCH(QString, file);
        QFETCH(QString, acct);
        QFETCH(int, kind);
        // Kind 1 has no branch below: the default-constructed row, with its fields Null, is the
        // test case itself.
        FeatureRow row;
        if (kind == 0) {
            row = newLockRow(1, 3);
        } else if (kind == 2) {
            row = newLockRow(3, 3);
            row.Feature6 = true;
            row.Feature1 = true;
            row.Ambush = QString();
        }
        const FeaturesFileText text =
            featuresFileLines(stored(row), acct, QStringLiteral("Door 1 "));
        // Checked before the bytes, so a report that stopped at a missing column fails here and
        // not as a puzzling difference from the golden file.
        QVERIFY(text.complete());
        QCOMPARE(fileBytes(text), golden(file));
    }

    void featuresFileLayout()
    {
        // The character columns checked here are 0 for the left label, 31 for its value, 49 for
        // the right label and 79 for its value.
        FeatureRow row = newLockRow(1, 3);
        row.Feature6 = true;
        row.Feature1 = false;
        const FeaturesFileText text = featuresFileLines(stored(row), "Site", "Door");
        // No field Null: title, empty, heading, empty, ten rows each followed by an empty line.
        QCOMPARE(text.lines.size(), 24);
        const QString row1 = text.lines[4];
        QCOMPARE(row1.mid(0, 30), QStringLiteral("Auxillary Input While Enabled "));
        QCOMPARE(row1.mid(31, 4), QStringLiteral("= On"));
        QCOMPARE(row1.mid(49, 16), QStringLiteral("Auxillary Input "));
        QCOMPARE(row1.mid(79), QStringLiteral("= Off "));
        QCOMPARE(text.lines[10].mid(79), QStringLiteral("= 6")); // row 4, Feature4
        // The columns must be padded with spaces; a tab would make the positions depend on the
        // viewer.
        QVERIFY(!text.lines.join('\n').contains('\t'));
    }

    // A column the table lacks is not the same as a Null field: the report ends there. Row 4 needs
    // Feature9 for its left half, so lines holds the 4 title lines and 3 rows of 2 lines, and the
    // label already begun is kept apart in partial.
    void missingColumnStopsTheFile()
    {
        StoredFeatureRow s = stored(newLockRow(1, 3));
        s.columns.removeAll(QStringLiteral("Feature9"));
        const FeaturesFileText text = featuresFileLines(s, "Site", "Door");
        QCOMPARE(text.missingColumn, QStringLiteral("Feature9"));
        QCOMPARE(text.lines.size(), 10); // title block and rows 1 to 3
        QCOMPARE(text.partial, QStringLiteral("Disabled User Entered Code "));
    }

    void family1Page()
    {
        Document doc = page();
        FeatureRow row = newLockRow(1, 3);
        row.Feature1 = true;
        // Empty, not Null: an empty text is drawn as an empty text operation, while family1AllNull
        // expects "-" at the same place.
        row.Ambush = QString();
        printFeaturesFamily1(doc, FixedMeasure(), row, QStringLiteral("Site  "),
                             QStringLiteral("Door "));
        QCOMPARE(doc.pages.size(), 1);
        const QStringList t = placedTexts(doc);
        const QString title = QStringLiteral("      Features (Site)-Door )     ");
        // Centred in the bold face; line 2 of the page.
        QCOMPARE(t[0], QStringLiteral("%1,200:%2").arg(int(6120 - 60 * title.size())).arg(title));
        QCOMPARE(t[1], QStringLiteral("1440,600:Relay functions"));
        QCOMPARE(t[2], QStringLiteral("6120,600:Options"));
        QCOMPARE(t[3], QStringLiteral("1440,1000:Remote Release While Enabled "));
        QCOMPARE(t[4], QStringLiteral("6120,1000:Remote Release "));
        // Values 720 twips beyond the sample's width: 1440 + 2900 + 720 on the left.
        QVERIFY(t.contains(QStringLiteral("9740,2200: 6 "))); // right box x = 6120 + 2900 + 720
        QVERIFY(t.contains(QStringLiteral("9740,3400:")));    // an empty ambush prints nothing
        QVERIFY(t.contains(QStringLiteral("1440,5000:Any KeyPress ")));
        QVERIFY(!t.join('|').contains(QStringLiteral("Door Number")));
        // Fourteen squares (eleven left, three right), one crossed: Feature1 and Feature2.
        QCOMPARE(opsOfKind(doc, Op::Box), 14);
        // A cross is two Line operations, so four lines stand for two crossed squares.
        QCOMPARE(opsOfKind(doc, Op::Line), 4);
        for (const Op& op : doc.pages[0].ops) {
            // In a Box, x2 and y2 are the left and top edges and x1 is the right one, so y2 ==
            // 1000 picks the squares of the first row. Each is as wide as a text line is high.
            if (op.kind == Op::Box && op.y2 == 1000) {
                QVERIFY(op.x2 == 5060 || op.x2 == 9740);
                QCOMPARE(op.x1 - op.x2, 200);
            }
        }
    }

    // A Null flag draws no square at all, which tells it from a flag that is off. The 18 labels
    // are those of the 14 flags and the 4 values, and they are printed whatever the row holds.
    void family1AllNull()
    {
        Document doc = page();
        printFeaturesFamily1(doc, FixedMeasure(), FeatureRow{}, "Site", "Door");
        QCOMPARE(opsOfKind(doc, Op::Box), 0);
        const QStringList t = placedTexts(doc);
        for (int y : {2200, 2600, 3000, 3400})
            QVERIFY(t.contains(QStringLiteral("9740,%1:-").arg(y)));
        QCOMPARE(t.size(), 1 + 2 + 18 + 4); // title, headings, labels, four "-"
    }

    void families23Page()
    {
        Document doc = page();
        FeatureRow row = newLockRow(3, 3);
        row.G23Pass = true;
        // The highest valid rule, which takes the last of the texts set in init, number 1204.
        row.DayLight = 24;
        row.Ambush = std::nullopt;
        row.DoorNo = std::nullopt;
        printFeaturesFamily23(doc, FixedMeasure(), row, "Site", "Door");
        QCOMPARE(doc.pages.size(), 1);
        const QStringList t = placedTexts(doc);
        QVERIFY(t.contains(QStringLiteral("1440,600:Options")));
        QVERIFY(t.contains(QStringLiteral("5060,2600:-")));  // Null door number
        QVERIFY(t.contains(QStringLiteral("5060,3000:--"))); // Null ambush
        // Row 10 over two lines, its square beside the first, one empty line after it.
        QVERIFY(t.contains(QStringLiteral("1440,4600:Group 2 Enables and 3 Disables ")));
        QVERIFY(t.contains(QStringLiteral("1440,4800:Passage Mode ")));
        QVERIFY(t.contains(QStringLiteral("1440,5200:DayLight Savings: ")));
        QVERIFY(t.contains(QStringLiteral("5060,5200:Rule 24")));
        QVERIFY(t.contains(QStringLiteral("1440,5800:Relay Functions")));
        // Row 12: two labels and two squares on one line.
        QVERIFY(t.contains(QStringLiteral("1440,6200:Remote Input While Enabled ")));
        QVERIFY(t.contains(QStringLiteral("6120,6200:Relay Follows Lock/Unlock Status ")));
        QVERIFY(t.contains(QStringLiteral("1440,10800:Remote Input Functions")));
        QVERIFY(t.contains(QStringLiteral("1440,13200:Remote Puts Lock In Pc Comm Mode ")));
        // 68 text lines: the last row is on line 67 (y = 66 * 200).
        int crossed = 0;
        for (const Op& op : doc.pages[0].ops)
            crossed += op.kind == Op::Line;
        // One cross gives two lines, so this also shows that the new lock row has no other printed
        // flag on.
        QCOMPARE(crossed, 2); // G23Pass only
        bool squareBesideFirstLabelLine = false;
        for (const Op& op : doc.pages[0].ops)
            squareBesideFirstLabelLine |= op.kind == Op::Box && op.y2 == 4600 && op.x2 == 5060;
        QVERIFY(squareBesideFirstLabelLine);
    }

    // A rule outside 1 to 24 is printed as rule 1, but a Null one prints nothing. The values go in
    // as QVariant because an invalid QVariant stands for Null.
    void families23Daylight_data()
    {
        QTest::addColumn<QVariant>("daylight");
        QTest::addColumn<QString>("shown");
        QTest::newRow("1") << QVariant(1) << "Rule 1";
        QTest::newRow("0") << QVariant(0) << "Rule 1";
        QTest::newRow("25") << QVariant(25) << "Rule 1";
        QTest::newRow("null") << QVariant() << "";
    }
    void families23Daylight()
    {
        QFETCH(QVariant, daylight);
        QFETCH(QString, shown);
        Document doc = page();
        FeatureRow row = newLockRow(2, 3);
        setColumnValue(row, "DayLight", daylight);
        printFeaturesFamily23(doc, FixedMeasure(), row, "Site", "Door");
        const QStringList t = placedTexts(doc);
        QCOMPARE(t.contains(QStringLiteral("5060,5200:") + shown), !shown.isEmpty());
        if (shown.isEmpty()) {
            // The exact comparison above would miss some other text at this place, so the Null
            // case checks that nothing at all was drawn there.
            for (const QString& s : t)
                QVERIFY(!s.startsWith(QStringLiteral("5060,5200:")));
        }
    }

    // A page that holds the layout's last row exactly: the line ends after it start no empty
    // page.
    void lastRowsLineEndsStartNoPage_data()
    {
        // The page height is lines * 200. For families 2 and 3 that is 13400, and the last row
        // runs from 13200 to 13400, touching the bottom edge exactly. For family 1 it is 5200,
        // with the last row at 5000.
        QTest::addColumn<int>("family");
        QTest::addColumn<int>("lines"); // text lines up to the last printed row's
        QTest::newRow("families 2 and 3") << 3 << 67;
        QTest::newRow("family 1") << 1 << 26;
    }
    void lastRowsLineEndsStartNoPage()
    {
        QFETCH(int, family);
        QFETCH(int, lines);
        Document doc = page(lines * 200);
        if (family == 1)
            printFeaturesFamily1(doc, FixedMeasure(), newLockRow(1, 2), "Site", "Door");
        else
            printFeaturesFamily23(doc, FixedMeasure(), newLockRow(3, 3), "Site", "Door");
        QCOMPARE(doc.pages.size(), 1);
        int lowest = 0;
        for (const Op& op : doc.pages.first().ops)
            if (op.kind == Op::Text)
                lowest = std::max(lowest, op.y1);
        QCOMPARE(lowest, (lines - 1) * 200);
        // One line less, and the last row goes on on a second page.
        Document shorter = page(lines * 200 - 1);
        if (family == 1)
            printFeaturesFamily1(shorter, FixedMeasure(), newLockRow(1, 2), "Site", "Door");
        else
            printFeaturesFamily23(shorter, FixedMeasure(), newLockRow(3, 3), "Site", "Door");
        QCOMPARE(shorter.pages.size(), 2);
        // The second page must carry the row that was moved, not merely exist.
        QVERIFY(!shorter.pages.last().ops.isEmpty());
    }

    void families23ContinueOnANewPage()
    {
        // A short page: the layout goes on on a second page instead of running off the first.
        Document doc = page(6000);
        printFeaturesFamily23(doc, FixedMeasure(), newLockRow(3, 3), "Site", "Door");
        QVERIFY(doc.pages.size() >= 2);
        for (const Page& p : doc.pages)
            for (const Op& op : p.ops)
                QVERIFY(op.y1 + 200 <= 6000);
    }
};

// No GUI application is needed, since the reports are page descriptions and FixedMeasure replaces
// real fonts.
QTEST_GUILESS_MAIN(TestFeatureReports)
#include "tst_featurereports.moc"
