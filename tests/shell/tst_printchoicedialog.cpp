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
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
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
        QVERIFY(shell::PrintGridReport(choice, QStringLiteral("Main Street"), doorGrid(), records));
        const QString text = testsupport::pdfText(pdf);
        QVERIFY2(text.contains(QStringLiteral("Main Street")), qPrintable(text));
        QVERIFY2(text.contains(QStringLiteral("Ada Front")), qPrintable(text));
        QVERIFY2(text.contains(QStringLiteral("Bo Back")), qPrintable(text));
    }

    // Printers are listed first with the default chosen; the PDF file stays offered after them.
    void printersAndPdf()
    {
        PrintChoiceDialog d(QStringLiteral("Print"), {QStringLiteral("Office"), QStringLiteral("Lab")},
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
        const std::optional<platform::PrinterChoice> choice = widgets.printer(QStringLiteral("&Print"));
        QVERIFY(seen);
        QVERIFY(choice);
        QCOMPARE(choice->pdfPath, pdf);
    }
};

QTEST_MAIN(TestPrintChoiceDialog)
#include "tst_printchoicedialog.moc"
