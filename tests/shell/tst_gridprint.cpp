/*
 * Checks how a grid is laid out for printing, without a printer. PrintGrid turns a grid, its
 * records and a page size into pages of drawing operations, and the tests read the texts and lines
 * back from them. The measure is passed in with round figures, so a test can work out by hand how
 * many characters fit a cell and where a page ends. Each test starts from a fresh prompt and a
 * reset text table, and fails in cleanup if a message it announced was not shown.
 */
#include "shell/GridPrint.h"
#include "support/ScriptedPrompt.h"
#include "texts/TextTable.h"

#include <QDate>
#include <QTest>

using namespace shell::gridprint;

namespace {

// Every character 100 twips wide, every line 200 twips high.
class FixedMeasure final : public TextMeasure {
public:
    // With this a text of 23 characters is 2300 twips wide, so the wrapping points in the tests
    // follow from counting characters, whatever fonts the machine has.
    double width(const QString& text) const override { return 100.0 * text.size(); }
    double height(const QString&) const override { return 200; }
};

// A letter-size page: 12240 x 15840 twips.
Document letterPage()
{
    // The caller gets a copy to change: tests that need a column to keep its natural width set a
    // narrower pageWidth before printing.
    Document doc;
    doc.pageWidth = 12240;
    doc.pageHeight = 15840;
    return doc;
}

// Texts keep the order in which they were drawn, which the tests rely on when they take the first
// text as the title or skip the caption row with mid().
QStringList textsOf(const Page& page)
{
    QStringList texts;
    for (const Op& op : page.ops)
        if (op.kind == Op::Text)
            texts << op.text;
    return texts;
}

// In each column the first string is the caption and the second the field name under which a
// record holds the value. The widths are natural ones, before the grid is fitted to the page; the
// last value leaves the column visible.
Grid twoColumns(double a, double b)
{
    Grid grid;
    grid.caption = QStringLiteral("Users");
    grid.columns = {{QStringLiteral("Name"), QStringLiteral("Name"), a, {}, true},
                    {QStringLiteral("Code"), QStringLiteral("Code"), b, {}, true}};
    return grid;
}

} // namespace

// The measure has no state and serves all tests, while the prompt is replaced in init, so
// expectations of one test cannot reach the next. Qt runs init and cleanup around each data row,
// not only around each test.
class TestGridPrint : public QObject {
    Q_OBJECT
    FixedMeasure measure;
    // Owned here; platform::setPrompt gets the plain pointer, so the object has to outlive its use
    // by the printing code.
    std::unique_ptr<testsupport::ScriptedPrompt> prompt;

private slots:
    void init()
    {
        prompt = std::make_unique<testsupport::ScriptedPrompt>();
        platform::setPrompt(prompt.get());
        texts::resetTextTable();
    }
    void cleanup()
    {
        QVERIFY(prompt->allAnswered());
        platform::setPrompt(nullptr);
    }

    // Halves go to the even neighbour: 2.5 gives 2, 3.5 gives 4. The range is checked on the
    // rounded value: 32767.4 still gives 32767, but 32767.5 would round to 32768 and throws
    // std::overflow_error instead.
    void twipsRoundHalvesToEvenAndGuardTheRange_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<int>("expected");
        QTest::addColumn<bool>("overflow");
        QTest::newRow("half down to even") << 2.5 << 2 << false;
        QTest::newRow("half up to even") << 3.5 << 4 << false;
        QTest::newRow("negative half") << -1.5 << -2 << false;
        QTest::newRow("top of range") << 32767.4 << 32767 << false;
        QTest::newRow("above range") << 32767.5 << 0 << true;
        QTest::newRow("below range") << -32769.0 << 0 << true;
    }
    void twipsRoundHalvesToEvenAndGuardTheRange()
    {
        QFETCH(double, value);
        QFETCH(int, expected);
        QFETCH(bool, overflow);
        // The expected number is not looked at in the overflow rows; the 0 there only fills the
        // column.
        if (overflow)
            QVERIFY_THROWS_EXCEPTION(std::overflow_error, twips(value));
        else
            QCOMPARE(twips(value), expected);
    }

    // Null and false both print as nothing, and true prints as an X with a blank after it, which
    // belongs to the expected text. A format string is applied to numbers, so 3.14159 with 0.00
    // gives 3.14; with no format the number is written as it is.
    void cellTexts_data()
    {
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QString>("format");
        QTest::addColumn<QString>("expected");
        QTest::newRow("null") << QVariant() << QString() << QString();
        QTest::newRow("text") << QVariant(QStringLiteral("Front door")) << QString()
                              << QStringLiteral("Front door");
        QTest::newRow("true") << QVariant(true) << QString() << QStringLiteral("X ");
        QTest::newRow("false") << QVariant(false) << QString() << QString();
        QTest::newRow("number plain") << QVariant(42) << QString() << QStringLiteral("42");
        QTest::newRow("number formatted")
            << QVariant(3.14159) << QStringLiteral("0.00") << QStringLiteral("3.14");
    }
    void cellTexts()
    {
        QFETCH(QVariant, value);
        QFETCH(QString, format);
        QFETCH(QString, expected);
        QCOMPARE(CellText(value, format), expected);
    }

    // No records means one message and the result NoRecords. The document still has its first
    // page, but nothing is drawn on it, not even the title or the caption row.
    void emptyRecordSetPrintsNothing()
    {
        Document doc = letterPage();
        prompt->expectMessage(QString());
        QCOMPARE(PrintGrid(doc, twoColumns(1440, 1440), {}, measure), Result::NoRecords);
        QCOMPARE(doc.pages.size(), 1);
        QVERIFY(doc.pages.first().ops.isEmpty());
    }

    // The record is there, so NoColumns comes from the hidden columns alone. The first page stays
    // blank here too.
    void noVisibleColumnIsRefused()
    {
        Grid grid = twoColumns(1440, 1440);
        grid.columns[0].visible = grid.columns[1].visible = false;
        Document doc = letterPage();
        QCOMPARE(PrintGrid(doc, grid, {{{QStringLiteral("Name"), QStringLiteral("A")}}}, measure),
                 Result::NoColumns);
        QVERIFY(doc.pages.first().ops.isEmpty());
    }

    // Columns spread over page width - 2160; the left edge is 1080 while the difference is at
    // most 2880 and half of it less 360 beyond.
    void columnsWidenToThePage_data()
    {
        // For 9000 the difference is 12240 - (9000 + 2160) = 1080, within 2880, so the edge is
        // 1080. For 2000 it is 8080, and 4040 - 360 puts the edge at 3680. For 14000 it is
        // negative and the edge is 1080 again.
        QTest::addColumn<double>("natural");
        QTest::addColumn<int>("left");
        QTest::newRow("wide grid") << 9000.0 << 1080;
        QTest::newRow("narrow grid") << 2000.0 << twips((12240 - (2000 + 2160)) / 2.0) - 360;
        QTest::newRow("wider than the page") << 14000.0 << 1080;
    }
    void columnsWidenToThePage()
    {
        QFETCH(double, natural);
        QFETCH(int, left);
        Grid grid = twoColumns(natural / 2, natural / 2);
        grid.caption.clear();
        Document doc = letterPage();
        QCOMPARE(PrintGrid(doc, grid, {{{QStringLiteral("Name"), QStringLiteral("A")}}}, measure),
                 Result::Printed);
        // The caption row's rules: left edge, between the columns and right edge.
        QList<int> rules;
        // Each x is kept once, however many lines start there, and in drawing order. The checks on
        // first() and last() therefore also need the rules drawn from left to right.
        for (const Op& op : doc.pages.first().ops)
            if (op.kind == Op::Line && op.y1 == 1440 && !rules.contains(op.x1))
                rules << op.x1;
        QCOMPARE(rules.size(), 3);
        QCOMPARE(rules.first(), left);
        // The width is 10080 in all three rows: narrow grids are stretched to it and wide ones
        // squeezed.
        QCOMPARE(rules.last() - rules.first(), 12240 - 2160);
    }

    void longCellsWrapAtBlanksAndLongWordsBreak()
    {
        // Columns of 2400 twips on a page of 7200: 4800 natural + 0 extra; 23 characters fit a
        // cell.
        Grid grid = twoColumns(2400, 2400);
        // A page of 4800 + 2160 leaves just the natural width for the columns, so nothing is added
        // to or taken from the 2400 of each.
        Document doc = letterPage();
        doc.pageWidth = 4800 + 2160;
        // "The quick brown fox " has 20 characters and the next word would make 25, so the line
        // ends there and keeps its blank. "jumps over the lazy dog" has exactly 23 and fills the
        // cell.
        const QString words = QStringLiteral("The quick brown fox jumps over the lazy dog again");
        // Without a blank to wrap at, the 30 letters are cut at the cell's width into 23 and 7.
        const QString word = QString(30, QLatin1Char('W'));
        QCOMPARE(PrintGrid(doc, grid,
                           {{{QStringLiteral("Name"), words}, {QStringLiteral("Code"), word}}},
                           measure),
                 Result::Printed);
        const QStringList texts = textsOf(doc.pages.first());
        QCOMPARE(texts.first(), QStringLiteral("Users")); // title, then the caption row
        QVERIFY(texts.contains(QStringLiteral("The quick brown fox ")));
        QVERIFY(texts.contains(
            QStringLiteral("jumps over the lazy dog"))); // the blank after it is skipped
        QVERIFY(texts.contains(QStringLiteral("again")));
        QVERIFY(texts.contains(QString(23, QLatin1Char('W'))));
        QVERIFY(texts.contains(QString(7, QLatin1Char('W'))));
        // The first three texts are the title and two captions. The rest without the W pieces are
        // the lines of the sentence; the blank skipped after "dog" is put back before comparing.
        QString joined;
        for (const QString& t : texts.mid(3))
            if (!t.startsWith(QLatin1Char('W')))
                joined += t.endsWith(QLatin1Char(' ')) || t == QStringLiteral("again")
                              ? t
                              : t + QLatin1Char(' ');
        QCOMPARE(joined, words); // nothing lost or doubled by the wrapping
    }

    void tooNarrowColumnPrintsNothing()
    {
        Grid grid = twoColumns(5000, 1000);
        Document doc = letterPage();
        // The page leaves 4000 for 6000 of columns. The shortage of 2000 is shared equally, 1000
        // each, which leaves 4000 for the first column and 0 for the second.
        doc.pageWidth = 6000 + 2160 - 2 * 1000; // extra = -1000: the second column is 0 wide
        QCOMPARE(PrintGrid(doc, grid,
                           {{{QStringLiteral("Name"), QStringLiteral("A")},
                             {QStringLiteral("Code"), QStringLiteral("B")}}},
                           measure),
                 Result::Printed);
        // The column without width loses its text, yet the result is still Printed.
        QVERIFY(!textsOf(doc.pages.first()).contains(QStringLiteral("B")));
    }

    void recordsContinueOnTheNextPage()
    {
        Grid grid = twoColumns(2400, 2400);
        Document doc = letterPage();
        doc.pageWidth = 4800 + 2160;
        QList<QVariantMap> records;
        for (int i = 0; i < 60; ++i)
            records.append({{QStringLiteral("Name"), QStringLiteral("User %1").arg(i)},
                            {QStringLiteral("Code"), QStringLiteral("%1").arg(1000 + i)}});
        // A record long enough to be split by the page break.
        records.insert(55, {{QStringLiteral("Name"), QStringLiteral("word ").repeated(40)}});
        QCOMPARE(PrintGrid(doc, grid, records, measure), Result::Printed);
        QVERIFY(doc.pages.size() >= 2);
        const QStringList second = textsOf(doc.pages[1]);
        // The page number is added to the title from the second page on, and the column captions
        // are repeated below it.
        QCOMPARE(second.first(), QStringLiteral("Users (Page 2)"));
        QVERIFY(second.contains(QStringLiteral("Name")));
        QStringList all;
        // The texts of all pages are joined because the test does not fix on which page the
        // continuation line or the last record falls.
        for (const Page& p : std::as_const(doc.pages))
            all += textsOf(p);
        QVERIFY(all.contains(QStringLiteral("<---- Record Continued ---->")));
        QVERIFY(all.contains(QStringLiteral("User 59")));
        // Nothing below the bottom margin but the continuation line.
        for (const Page& p : std::as_const(doc.pages))
            for (const Op& op : p.ops)
                if (op.kind == Op::Text &&
                    op.text != QStringLiteral("<---- Record Continued ---->"))
                    QVERIFY(op.y1 <= 15840 - 2160 + 200);
    }

    // Sched writes All for month 15 and for day 0, and a short month name for a real month. Log
    // leaves the whole row out when the event is None or missing, and otherwise writes month and
    // day as plain numbers.
    void painters_data()
    {
        QTest::addColumn<int>("painter");
        QTest::addColumn<QVariantMap>("record");
        QTest::addColumn<QStringList>("expected");
        const QString m = QStringLiteral("Month");
        const QString d = QStringLiteral("Day");
        const QString e = QStringLiteral("Event");
        QTest::newRow("sched all months")
            << int(Painter::Sched) << QVariantMap{{m, 15}, {d, 0}, {e, QStringLiteral("x")}}
            << QStringList{QStringLiteral("All"), QStringLiteral("All"), QStringLiteral("x")};
        QTest::newRow("sched march")
            << int(Painter::Sched) << QVariantMap{{m, 3}, {d, 7}, {e, QStringLiteral("x")}}
            << QStringList{QLocale::system().monthName(3, QLocale::ShortFormat),
                           QStringLiteral("7"), QStringLiteral("x")};
        QTest::newRow("log none") << int(Painter::Log)
                                  << QVariantMap{{m, 3}, {d, 7}, {e, QStringLiteral("None")}}
                                  << QStringList{};
        QTest::newRow("log null") << int(Painter::Log) << QVariantMap{{m, 3}, {d, 7}}
                                  << QStringList{};
        QTest::newRow("log event")
            << int(Painter::Log) << QVariantMap{{m, 3}, {d, 7}, {e, QStringLiteral("Open")}}
            << QStringList{QStringLiteral("3"), QStringLiteral("7"), QStringLiteral("Open")};
    }
    void painters()
    {
        QFETCH(int, painter);
        QFETCH(QVariantMap, record);
        QFETCH(QStringList, expected);
        Grid grid;
        grid.painter = Painter(painter);
        grid.monthField = QStringLiteral("Month");
        grid.dayField = QStringLiteral("Day");
        grid.logKeyField = QStringLiteral("Event"); // found by name: three columns are enough
        // The captions get a leading c so that they differ from the field names the painter looks
        // up.
        for (const char* f : {"Month", "Day", "Event"})
            grid.columns.append({QStringLiteral("c") + QString::fromLatin1(f),
                                 QString::fromLatin1(f),
                                 2000,
                                 {},
                                 true});
        Document doc = letterPage();
        QCOMPARE(PrintGrid(doc, grid, {record}, measure), Result::Printed);
        // This grid has no title, so the first three texts are just its three captions.
        const QStringList texts = textsOf(doc.pages.first()).mid(3); // after the caption row
        QCOMPARE(texts, expected);
    }
};

QTEST_MAIN(TestGridPrint)
#include "tst_gridprint.moc"
