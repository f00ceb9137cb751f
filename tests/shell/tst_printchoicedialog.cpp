// The print dialog: a PDF file is always offered, with or without printers, and a report printed
// to it comes out as a PDF holding the report's text.

#include "shell/GridPrint.h"
#include "shell/ui/PrintChoiceDialog.h"
#include "shell/ui/ReportPrinter.h"
#include "shell/ui/WidgetsPrompt.h"
#include "support/PdfText.h"
#include "support/ScriptedPrompt.h"
#include "texts/TextTable.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

using shell::PrintChoiceDialog;

namespace {

template <typename T> T* child(QWidget& w, const char* name)
{
    auto* c = w.findChild<T*>(QString::fromLatin1(name));
    Q_ASSERT(c);
    return c;
}

shell::gridprint::Grid doorGrid()
{
    shell::gridprint::Grid grid;
    grid.caption = QStringLiteral("Door users");
    grid.columns = {{QStringLiteral("Slot"), QStringLiteral("Slot"), 800, {}, true},
                    {QStringLiteral("Name"), QStringLiteral("Name"), 3000, {}, true}};
    return grid;
}

} // namespace

class TestPrintChoiceDialog : public QObject {
    Q_OBJECT
    std::unique_ptr<testsupport::ScriptedPrompt> prompt;
    QTemporaryDir dir;

private slots:
    void init()
    {
        prompt = std::make_unique<testsupport::ScriptedPrompt>();
        platform::setPrompt(prompt.get());
        texts::resetTextTable();
        texts::setLangText(3043, QStringLiteral("PDF file"));
        texts::setLangText(3050, QStringLiteral("T3050"));
        texts::setLangText(3184, QStringLiteral("%1 already exists. Replace it?"));
        texts::setLangText(3185, QStringLiteral("Written to %1"));
        shell::forgetPdfFolder();
    }
    void cleanup()
    {
        QVERIFY2(prompt->allAnswered(), qPrintable(prompt->unexpected().join(QLatin1Char('\n'))));
        platform::setPrompt(nullptr);
    }

    // With no printer at all the PDF file is the choice, and Print writes the report there.
    void noPrinterPrintsToPdf()
    {
        PrintChoiceDialog d(QStringLiteral("&Print"), {}, QString());
        d.show();
        auto* target = child<QComboBox>(d, "PrintTarget");
        QCOMPARE(target->count(), 1);
        QCOMPARE(target->currentText(), QStringLiteral("PDF file"));
        QVERIFY(d.pdfChosen());
        auto* file = child<QLineEdit>(d, "PdfFileName");
        QVERIFY(file->isEnabled());
        QVERIFY(child<QPushButton>(d, "PdfBrowse")->isEnabled());
        QVERIFY(!child<QSpinBox>(d, "Copies")->isEnabled());
        const QString pdf = dir.filePath(QStringLiteral("users.pdf"));
        file->setText(pdf);
        child<QPushButton>(d, "PrintOk")->click();
        QCOMPARE(d.result(), int(QDialog::Accepted));
        const platform::PrinterChoice choice = d.choice();
        QCOMPARE(choice.pdfPath, pdf);
        QVERIFY(choice.printerName.isEmpty());
        QVERIFY(!choice.printToFile);

        const QList<QVariantMap> records = {
            {{QStringLiteral("Slot"), 3}, {QStringLiteral("Name"), QStringLiteral("Ada Front")}},
            {{QStringLiteral("Slot"), 4}, {QStringLiteral("Name"), QStringLiteral("Bo Back")}}};
        // The user is told where the file went.
        prompt->expectMessage(QStringLiteral("Written to ") + pdf);
        QVERIFY(shell::PrintGridReport(choice, QStringLiteral("Main Street"), doorGrid(), records));
        const QString text = testsupport::pdfText(pdf);
        QVERIFY2(text.contains(QStringLiteral("Main Street")), qPrintable(text));
        QVERIFY2(text.contains(QStringLiteral("Ada Front")), qPrintable(text));
        QVERIFY2(text.contains(QStringLiteral("Bo Back")), qPrintable(text));
    }

    // The PDF file offered is named after the report, never after the report printed before it,
    // and a name cannot lead out of the folder.
    void pdfNamedAfterTheReport_data()
    {
        QTest::addColumn<QString>("document");
        QTest::addColumn<QString>("file");
        QTest::newRow("a report") << "Lock Users - Site - Front"
                                  << "Lock Users - Site - Front.pdf";
        QTest::newRow("another report") << "Event Log - Site - Front"
                                        << "Event Log - Site - Front.pdf";
        QTest::newRow("separators") << "Door 1/2 \\ A:B"
                                    << "Door 1 2 A B.pdf";
        QTest::newRow("up the tree") << "../../etc/x"
                                     << "etc x.pdf";
        QTest::newRow("odd characters") << "a*b?c\"d<e>f|g\th"
                                        << "a b c d e f g h.pdf";
        QTest::newRow("no name") << ""
                                 << "Report.pdf";
        QTest::newRow("only dots") << "..."
                                   << "Report.pdf";
    }
    void pdfNamedAfterTheReport()
    {
        QFETCH(QString, document);
        QFETCH(QString, file);
        QCOMPARE(shell::pdfFileNameFor(document), file);
        PrintChoiceDialog d(QStringLiteral("Print"), {}, QString(), nullptr, document);
        QCOMPARE(QFileInfo(child<QLineEdit>(d, "PdfFileName")->text()).fileName(), file);
    }

    // The first PDF is offered in the user's documents folder; the next one in the folder the
    // last was written to, under its own report's name.
    void pdfFolderIsTheLastOneUsed()
    {
        QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
        if (documents.isEmpty() || !QFileInfo(documents).isDir())
            documents = QDir::homePath();
        PrintChoiceDialog first(QStringLiteral("Print"), {}, QString(), nullptr,
                                QStringLiteral("Event Log - Site - Front"));
        auto* file = child<QLineEdit>(first, "PdfFileName");
        QCOMPARE(QFileInfo(file->text()).absolutePath(), QFileInfo(documents).absoluteFilePath());
        file->setText(dir.filePath(QStringLiteral("log.pdf")));
        child<QPushButton>(first, "PrintOk")->click();
        QCOMPARE(first.result(), int(QDialog::Accepted));

        PrintChoiceDialog next(QStringLiteral("Print"), {}, QString(), nullptr,
                               QStringLiteral("Lock Users - Site - Front"));
        QCOMPARE(child<QLineEdit>(next, "PdfFileName")->text(),
                 QDir(dir.path()).filePath(QStringLiteral("Lock Users - Site - Front.pdf")));
    }

    // A PDF file that exists is replaced only when the user says Yes; No keeps the dialog open
    // on the file name.
    void existingPdfIsReplacedOnlyOnYes_data()
    {
        QTest::addColumn<bool>("replace");
        QTest::newRow("yes") << true;
        QTest::newRow("no") << false;
    }
    void existingPdfIsReplacedOnlyOnYes()
    {
        QFETCH(bool, replace);
        const QString pdf = dir.filePath(QStringLiteral("earlier.pdf"));
        QFile earlier(pdf);
        QVERIFY(earlier.open(QIODevice::WriteOnly));
        earlier.write("%PDF- an earlier report");
        earlier.close();
        PrintChoiceDialog d(QStringLiteral("Print"), {}, QString());
        d.show();
        child<QLineEdit>(d, "PdfFileName")->setText(pdf);
        prompt->expectMessage(pdf + QStringLiteral(" already exists. Replace it?"),
                              replace ? platform::MsgAnswer::Yes : platform::MsgAnswer::No);
        child<QPushButton>(d, "PrintOk")->click();
        QCOMPARE(d.isVisible(), !replace);
        QCOMPARE(d.result(), int(replace ? QDialog::Accepted : QDialog::Rejected));
        if (replace)
            QCOMPARE(d.choice().pdfPath, pdf);
        // A name not yet taken is accepted without a question.
        if (!replace) {
            child<QLineEdit>(d, "PdfFileName")->setText(dir.filePath(QStringLiteral("new.pdf")));
            child<QPushButton>(d, "PrintOk")->click();
            QCOMPARE(d.result(), int(QDialog::Accepted));
        }
    }

    // Printers are listed first with the default chosen; the PDF file stays offered after them.
    void printersAndPdf()
    {
        PrintChoiceDialog d(QStringLiteral("Print"),
                            {QStringLiteral("Office"), QStringLiteral("Lab")},
                            QStringLiteral("Lab"));
        d.show();
        auto* target = child<QComboBox>(d, "PrintTarget");
        QCOMPARE(target->count(), 3);
        QCOMPARE(target->currentText(), QStringLiteral("Lab"));
        QVERIFY(!child<QLineEdit>(d, "PdfFileName")->isEnabled());
        child<QSpinBox>(d, "Copies")->setValue(2);
        platform::PrinterChoice c = d.choice();
        QCOMPARE(c.printerName, QStringLiteral("Lab"));
        QCOMPARE(c.copies, 2);
        QVERIFY(c.pdfPath.isEmpty());

        target->setCurrentIndex(2);
        QVERIFY(d.pdfChosen());
        QVERIFY(child<QLineEdit>(d, "PdfFileName")->isEnabled());
        child<QLineEdit>(d, "PdfFileName")->setText(dir.filePath(QStringLiteral("a.pdf")));
        c = d.choice();
        QVERIFY(c.printerName.isEmpty());
        QCOMPARE(c.pdfPath, dir.filePath(QStringLiteral("a.pdf")));
    }

    // "Print to file" asks for the text report: it needs no PDF name and is not a cancel.
    void printToFileIsAChoice()
    {
        PrintChoiceDialog d(QStringLiteral("Print"), {}, QString());
        d.show();
        child<QLineEdit>(d, "PdfFileName")->clear();
        child<QCheckBox>(d, "PrintToFile")->setChecked(true);
        QVERIFY(!child<QLineEdit>(d, "PdfFileName")->isEnabled());
        child<QPushButton>(d, "PrintOk")->click();
        QCOMPARE(d.result(), int(QDialog::Accepted));
        QVERIFY(d.choice().printToFile);
    }

    // A PDF without a usable file name is not accepted: the user is told and the dialog stays.
    void pdfNeedsAFileName_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("empty") << QString();
        QTest::newRow("a folder") << dir.path();
        QTest::newRow("missing folder") << dir.filePath(QStringLiteral("no/such/x.pdf"));
    }
    void pdfNeedsAFileName()
    {
        QFETCH(QString, name);
        PrintChoiceDialog d(QStringLiteral("Print"), {}, QString());
        d.show();
        child<QLineEdit>(d, "PdfFileName")->setText(name);
        prompt->expectMessage(QStringLiteral("T3050"));
        child<QPushButton>(d, "PrintOk")->click();
        QVERIFY(d.isVisible());
        QCOMPARE(d.result(), int(QDialog::Rejected));
    }

    // The program's own prompt shows this dialog, on this machine's printers (none, in a test
    // machine), and gives back the PDF chosen there.
    void programPromptOffersPdf()
    {
        shell::WidgetsPrompt widgets;
        const QString pdf = dir.filePath(QStringLiteral("prompt.pdf"));
        bool seen = false;
        QTimer::singleShot(0, this, [&] {
            auto* d = qobject_cast<PrintChoiceDialog*>(QApplication::activeModalWidget());
            if (!d)
                return;
            seen = true;
            auto* target = child<QComboBox>(*d, "PrintTarget");
            target->setCurrentIndex(target->count() - 1);
            child<QLineEdit>(*d, "PdfFileName")->setText(pdf);
            child<QPushButton>(*d, "PrintOk")->click();
        });
        const std::optional<platform::PrinterChoice> choice =
            widgets.printer(QStringLiteral("&Print"));
        QVERIFY(seen);
        QVERIFY(choice);
        QCOMPARE(choice->pdfPath, pdf);
    }
};

QTEST_MAIN(TestPrintChoiceDialog)
#include "tst_printchoicedialog.moc"
