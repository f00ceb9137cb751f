/*
 * Prints small grids of made-up lock users to PDF files and checks the pages, the text a reader
 * finds in them and the refusals when nothing can be printed. A scripted prompt stands in for the
 * user, so a test first queues the printer choice and messages it expects, then calls
 * PrintGridReport, and cleanup checks that the script was used up. Results are read back from the
 * PDF itself, or from the page document that the builder fills before anything is written.
 */
#include "shell/GridPrint.h"
#include "shell/ui/ReportPrinter.h"
#include "support/PdfText.h"
#include "support/ScriptedPrompt.h"
#include "texts/TextTable.h"

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

using namespace shell;
using namespace texts;

namespace {

// The column names must stay equal to the record keys that users() fills. The caption is searched
// for in the finished PDF.
gridprint::Grid userGrid()
{
    gridprint::Grid grid;
    grid.caption = QStringLiteral("Lock users");
    grid.columns = {{QStringLiteral("Slot"), QStringLiteral("Slot"), 800, {}, true},
                    {QStringLiteral("Name"), QStringLiteral("Name"), 3000, {}, true},
                    {QStringLiteral("Code"), QStringLiteral("Code"), 1500, {}, true}};
    return grid;
}

// Slots count from 1, so users(3) gives codes 4001 to 4003; a count of 0 gives an empty list.
QList<QVariantMap> users(int count)
{
    QList<QVariantMap> records;
    for (int i = 1; i <= count; ++i)
        records.append(
            {{QStringLiteral("Slot"), i},
             {QStringLiteral("Name"), QStringLiteral("User number %1 of the front door").arg(i)},
             {QStringLiteral("Code"), QStringLiteral("%1").arg(4000 + i)}});
    return records;
}

// Pages of a PDF: its page objects ("/Type /Page", not "/Pages").
int pdfPages(const QByteArray& pdf)
{
    // The lookahead refuses a further letter, so "/Type /Page" followed by a blank or a slash
    // counts and "/Type /Pages" does not. Page objects are found only where they stand
    // uncompressed in the file.
    static const QRegularExpression page(QStringLiteral("/Type\\s*/Page(?![s\\w])"));
    return static_cast<int>(QString::fromLatin1(pdf).count(page));
}

} // namespace

class TestReportPrinter : public QObject {
    Q_OBJECT
    std::unique_ptr<testsupport::ScriptedPrompt> prompt;
    // Shared by all tests and rows of the run, so each PDF needs a name of its own or must be
    // removed before it is written again.
    QTemporaryDir dir;

private slots:
    // Runs before every data row, so no expectation or loaded text carries over from the row
    // before.
    void init()
    {
        prompt = std::make_unique<testsupport::ScriptedPrompt>();
        platform::setPrompt(prompt.get());
        resetTextTable();
    }
    void cleanup()
    {
        QVERIFY2(prompt->allAnswered(), qPrintable(prompt->unexpected().join(QLatin1Char('\n'))));
        platform::setPrompt(nullptr);
    }

    void gridPrintsToPdf_data()
    {
        QTest::addColumn<int>("records");
        QTest::addColumn<int>("minPages");
        QTest::addColumn<int>("maxPages");
        QTest::newRow("one page") << 5 << 1 << 1;
        QTest::newRow("several pages") << 200 << 3 << 12;
    }
    void gridPrintsToPdf()
    {
        QFETCH(int, records);
        QFETCH(int, minPages);
        QFETCH(int, maxPages);
        // The record count in the name keeps the rows apart: grid5.pdf and grid200.pdf.
        const QString path = dir.filePath(QStringLiteral("grid%1.pdf").arg(records));
        prompt->expectPrinter(platform::PrinterChoice{QString(), path}).expectMessage(path);
        QVERIFY(PrintGridReport(userGrid(), users(records), QStringLiteral("Print")));
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray pdf = file.readAll();
        QVERIFY(pdf.startsWith("%PDF-"));

        // The same pages as the page builder made.
        ReportPrinter printer(
            platform::PrinterChoice{QString(), dir.filePath(QStringLiteral("unused.pdf"))});
        gridprint::Document doc = printer.newDocument(userGrid().fontName, userGrid().fontSize);
        // Built from the same grid and records as the file, so its page count is the exact number
        // the PDF must have; the row's limits only bound it.
        QCOMPARE(gridprint::PrintGrid(doc, userGrid(), users(records), printer),
                 gridprint::Result::Printed);
        QCOMPARE(pdfPages(pdf), int(doc.pages.size()));
        QVERIFY(doc.pages.size() >= minPages && doc.pages.size() <= maxPages);
    }

    // Names in scripts whose glyphs do not map back one to one (a Devanagari conjunct, Persian
    // letters in their joined forms, right to left) are found in the PDF as a viewer's search and
    // copy read it: in the grid, in the bold and underlined title, and beside Latin text.
    void namesInOtherScriptsCanBeFoundInThePdf_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("Devanagari") << QString::fromUtf8("आशा शर्मा");
        QTest::newRow("Persian") << QString::fromUtf8("محمدرضا رضایی");
        QTest::newRow("Persian with a non-joiner")
            << QString::fromUtf8("مهرزاد می‌گوید");
        QTest::newRow("Latin") << QStringLiteral("Zoë Ångström");
    }
    void namesInOtherScriptsCanBeFoundInThePdf()
    {
        QFETCH(QString, name);
        const QString path = dir.filePath(QStringLiteral("names.pdf"));
        // Every row writes the same file, and without this a print that wrote nothing could pass
        // on the text of the row before.
        QFile::remove(path);
        QList<QVariantMap> records = users(3);
        // Index 1 is slot 2; slot 1 keeps its Latin name, which is looked for below.
        records[1][QStringLiteral("Name")] = name;
        const platform::PrinterChoice choice{QString(), path};
        // The printer choice is handed in directly, so only the message is expected.
        prompt->expectMessage(path);
        QVERIFY(PrintGridReport(choice, QStringLiteral("Lock Users (") + name + ")-Front Door)",
                                userGrid(), records));
        const QString text = testsupport::pdfTextAsViewersRead(path);
        QVERIFY2(!text.isEmpty(), "pdftotext (poppler-utils) read nothing");
        // A viewer's search ignores the direction marks pdftotext puts round right-to-left runs.
        QString found = text;
        found.remove(QChar(0x202B)).remove(QChar(0x202C));
        // The non-joiner is no letter a search needs.
        const QString wanted = QString(name).remove(QChar(0x200C));
        found.remove(QChar(0x200C));
        // Once in the title and once in the grid row; a name lost in either place gives 1.
        QVERIFY2(found.count(wanted) == 2, qPrintable(text));
        QVERIFY(found.contains(QStringLiteral("User number 1 of the front door")));
        // The case matters: the title says "Lock Users", so only the grid's caption can match.
        QVERIFY(found.contains(QStringLiteral("Lock users")));
    }

    void cancelledPrinterChoicePrintsNothing()
    {
        prompt->expectPrinter(std::nullopt);
        QVERIFY(!PrintGridReport(userGrid(), users(3), QStringLiteral("Print")));
    }

    void emptyGridIsReported()
    {
        // No printer choice is scripted: an empty list has to be refused before the user is asked
        // for one.
        prompt->expectMessage(QString());
        QVERIFY(!PrintGridReport(userGrid(), {}, QStringLiteral("Print")));
    }

    void unwritablePdfIsReported()
    {
        // The choice itself is accepted; the failure comes when the file is to be made in a folder
        // that does not exist.
        prompt->expectPrinter(
            platform::PrinterChoice{QString(), QStringLiteral("/nonexistent-folder/x.pdf")});
        prompt->expectMessage(QStringLiteral("printer"));
        QVERIFY(!PrintGridReport(userGrid(), users(3), QStringLiteral("Print")));
    }

    void pageTitleIsCentredOnThePage_data()
    {
        QTest::addColumn<int>("repeat");
        QTest::addColumn<bool>("fits");
        QTest::newRow("short title") << 1 << true;
        QTest::newRow("title wider than the page") << 6 << false;
        QTest::newRow("title many pages wide") << 60 << false;
    }
    void pageTitleIsCentredOnThePage()
    {
        QFETCH(int, repeat);
        QFETCH(bool, fits);
        ReportPrinter printer(platform::PrinterChoice{QString(), dir.filePath("title.pdf")});
        gridprint::Document doc = printer.newDocument(QStringLiteral("Arial"), 8);
        const QString title =
            QStringLiteral("Event Log (Main Street)-Front Door ").repeated(repeat);
        AddPageTitle(printer, doc, title);

        const double line = printer.height(title);
        // The title is drawn one line height down and what follows starts at three, so a line
        // height of 12 leaves y at 36.
        QCOMPARE(doc.y, 3 * line);
        // One operation even for the title repeated 60 times: it is neither wrapped nor split.
        QCOMPARE(doc.pages.last().ops.size(), 1);
        const gridprint::Op& op = doc.pages.last().ops.last();
        QCOMPARE(op.text, title);
        QVERIFY(op.bold && op.underline);
        QCOMPARE(op.y1, gridprint::twips(line));
        // Centred when it fits; a title wider than the page starts at its left edge, not before.
        const double width = printer.boldWidth(title);
        // Measured in bold, as the title is drawn; the plain width could put it off centre.
        QCOMPARE(width < doc.pageWidth, fits);
        if (fits) {
            QVERIFY(op.x1 > 0);
            // On a page 500 wide a title of 200 starts at 150.
            QCOMPARE(op.x1, gridprint::twips((doc.pageWidth - width) / 2));
        } else {
            // A title of 700 on that page would come out at -100 by the same sum, so the start is
            // held at 0.
            QCOMPARE(op.x1, 0);
        }
    }
};

// Makes the application object before the tests run, which Qt's fonts need. The moc file is
// included after it because the test class is declared in this source file.
QTEST_MAIN(TestReportPrinter)
#include "tst_reportprinter.moc"
