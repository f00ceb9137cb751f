/*
 * Lets the user pick where a report goes and turns the widgets into a PrinterChoice. The "to file"
 * tick outranks the printer list, and the PDF entry in that list outranks the copies and printer
 * name; targetChanged, choice and accept all follow this order and must be changed together.
 * accept checks the PDF path and asks before replacing a file, so choice is best read after the
 * dialog was accepted. The folder of an accepted PDF is kept in a static variable, from which the
 * next dialog builds its file name.
 */
#include "shell/ui/PrintChoiceDialog.h"

#include "texts/TextTable.h"
#include "texts/ui/WindowTitle.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPrinterInfo>
#include <QPushButton>
#include <QSpinBox>
#include <QStandardPaths>
#include <QVBoxLayout>

namespace shell {
namespace {

// The folder of the PDF file last printed to in this run; the next print offers it again.
QString& lastPdfFolder()
{
    static QString folder;
    return folder;
}

QString pdfFolder()
{
    // Looked up again at each call, since the remembered folder may have been removed or unmounted
    // in the meantime.
    if (!lastPdfFolder().isEmpty() && QFileInfo(lastPdfFolder()).isDir())
        return lastPdfFolder();
    QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        folder = QDir::homePath();
    return folder;
}

// The PDF entry's place in the printer list: after every printer.
constexpr int PdfRole = Qt::UserRole + 1;

} // namespace

// Example: "..a/b: c" becomes "..a b  c", then "..a b c" once the blanks are gathered, then "a b
// c" without its dots, and the result is "a b c.pdf".
QString pdfFileNameFor(const QString& documentName)
{
    // Characters that a file name cannot hold, or that would lead out of the folder, become
    // blanks; blanks are then gathered into one, and leading dots are dropped (no hidden file).
    static const QString unfit = QStringLiteral("/\\:*?\"<>|");
    QString name;
    for (const QChar c : documentName)
        name += (c.unicode() < 32 || c == QChar(0x7F) || unfit.contains(c)) ? QChar(u' ') : c;
    name = name.simplified();
    // Trimming inside the loop matters for a name such as ". .x": the blank after the first dot
    // would otherwise hide the second one.
    while (name.startsWith(QLatin1Char('.')))
        name = name.mid(1).trimmed();
    // The cut comes before the extension is added, so a long name keeps its ".pdf" and the result
    // has at most 104 characters. The second trim removes a blank left at the cut.
    name = name.left(100).trimmed();
    // Reached also by names made only of dots, blanks or unfit characters, such as "...".
    if (name.isEmpty())
        name = QStringLiteral("Report");
    return name + QStringLiteral(".pdf");
}

QString defaultPdfPath(const QString& documentName)
{
    return QDir(pdfFolder()).filePath(pdfFileNameFor(documentName));
}

void forgetPdfFolder()
{
    lastPdfFolder().clear();
}

PrintChoiceDialog::PrintChoiceDialog(const QString& title, const QStringList& printers,
                                     const QString& defaultPrinter, QWidget* parent,
                                     const QString& documentName)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("PrintChoiceDialog"));
    setWindowTitle(texts::withoutMnemonics(title));

    m_target = new QComboBox(this);
    m_target->setObjectName(QStringLiteral("PrintTarget"));
    for (const QString& name : printers)
        m_target->addItem(name);
    m_target->addItem(texts::LangText(3043));
    // The PDF entry is known by this role and not by its text, so a printer with the same name is
    // not mistaken for it.
    m_target->setItemData(m_target->count() - 1, true, PdfRole);
    // The printers were added in list order, so an index in the list is also an index in the box.
    // Without a match, entry 0 is taken: the first printer, or the PDF entry when there are no
    // printers.
    const int preferred = printers.indexOf(defaultPrinter);
    m_target->setCurrentIndex(preferred >= 0 ? preferred : 0);

    m_file = new QLineEdit(defaultPdfPath(documentName), this);
    m_file->setObjectName(QStringLiteral("PdfFileName"));
    m_file->setMinimumWidth(m_file->fontMetrics().averageCharWidth() * 40);
    m_browse = new QPushButton(texts::LangText(3045), this);
    m_browse->setObjectName(QStringLiteral("PdfBrowse"));
    auto* fileRow = new QHBoxLayout;
    fileRow->addWidget(m_file, 1);
    fileRow->addWidget(m_browse);

    m_copies = new QSpinBox(this);
    m_copies->setObjectName(QStringLiteral("Copies"));
    m_copies->setRange(1, 999);

    m_toFile = new QCheckBox(texts::LangText(3047), this);
    m_toFile->setObjectName(QStringLiteral("PrintToFile"));
    m_toFile->setToolTip(texts::LangText(3048));

    auto* form = new QFormLayout;
    form->addRow(texts::LangText(3042), m_target);
    m_fileLabel = new QLabel(texts::LangText(3044), this);
    m_fileLabel->setBuddy(m_file);
    form->addRow(m_fileLabel, fileRow);
    form->addRow(texts::LangText(3046), m_copies);
    form->addRow(QString(), m_toFile);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->setObjectName(QStringLiteral("PrintButtons"));
    buttons->button(QDialogButtonBox::Ok)->setObjectName(QStringLiteral("PrintOk"));
    buttons->button(QDialogButtonBox::Cancel)->setObjectName(QStringLiteral("PrintCancel"));

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addStretch();
    layout->addWidget(buttons);

    connect(m_target, &QComboBox::currentIndexChanged, this, &PrintChoiceDialog::targetChanged);
    connect(m_toFile, &QCheckBox::toggled, this, &PrintChoiceDialog::targetChanged);
    connect(m_browse, &QPushButton::clicked, this, &PrintChoiceDialog::browse);
    connect(buttons, &QDialogButtonBox::accepted, this, &PrintChoiceDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &PrintChoiceDialog::reject);
    // The index was set before the signals were connected, so the first enabling of the fields has
    // to be done by hand.
    targetChanged();
}

bool PrintChoiceDialog::pdfChosen() const
{
    // Printer entries hold nothing under this role, and an empty QVariant reads as false.
    return m_target->currentData(PdfRole).toBool();
}

void PrintChoiceDialog::targetChanged()
{
    // The file name matters only for a PDF; the text report asks for its own file later.
    const bool pdf = pdfChosen() && !m_toFile->isChecked();
    m_fileLabel->setEnabled(pdf);
    m_file->setEnabled(pdf);
    m_browse->setEnabled(pdf);
    // Copies apply to a printer alone; choice does not read them for a PDF or a text file.
    m_copies->setEnabled(!pdfChosen() && !m_toFile->isChecked());
}

void PrintChoiceDialog::browse()
{
    // The replace question comes once, when the dialog is accepted.
    const QString path = QFileDialog::getSaveFileName(
        this, texts::LangText(3043), m_file->text(), texts::LangText(3049), nullptr,
        QFileDialog::DontUseNativeDialog | QFileDialog::DontConfirmOverwrite);
    if (path.isEmpty())
        return;
    // The extension is compared without regard to case: "a.PDF" stays as it is, while "a.txt"
    // becomes "a.txt.pdf".
    m_file->setText(path.endsWith(QLatin1String(".pdf"), Qt::CaseInsensitive)
                        ? path
                        : path + QStringLiteral(".pdf"));
}

platform::PrinterChoice PrintChoiceDialog::choice() const
{
    platform::PrinterChoice c;
    // Each branch fills only its own fields and leaves the others at their defaults, so the caller
    // can tell the three targets apart.
    if (m_toFile->isChecked()) {
        c.printToFile = true;
        return c;
    }
    if (pdfChosen()) {
        c.pdfPath = m_file->text().trimmed();
        return c;
    }
    c.printerName = m_target->currentText();
    c.copies = m_copies->value();
    return c;
}

void PrintChoiceDialog::accept()
{
    // With the tick set, the path is not checked, even if the PDF entry is chosen, because choice
    // will not use it.
    if (!m_toFile->isChecked() && pdfChosen()) {
        const QString path = m_file->text().trimmed();
        // A PDF needs a file name in a folder that exists.
        if (path.isEmpty() || QFileInfo(path).isDir() || !QFileInfo(path).absoluteDir().exists()) {
            platform::tell(texts::LangText(3050), platform::MsgIcon::Exclamation,
                           texts::withoutMnemonics(windowTitle()));
            m_file->setFocus();
            return;
        }
        // An earlier report of that name is replaced only when the user says so.
        if (QFileInfo::exists(path)) {
            const QString shown = QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath());
            const QString question = texts::LangText(3184);
            // A translated question may lack the %1 mark; arg would then lose the path, so it is
            // put at the end instead.
            if (platform::prompt().message(
                    question.contains(QLatin1String("%1")) ? question.arg(shown)
                                                           : question + QLatin1Char(' ') + shown,
                    platform::MsgButtons::YesNoDefaultNo, platform::MsgIcon::Question,
                    texts::withoutMnemonics(windowTitle())) != platform::MsgAnswer::Yes) {
                // The dialog stays open with the whole name selected, so typing replaces it at
                // once.
                m_file->setFocus();
                m_file->selectAll();
                return;
            }
        }
        // Only the folder is kept: "/home/u/docs/a.pdf" leaves "/home/u/docs". It is stored on
        // acceptance, before anything has been printed.
        lastPdfFolder() = QFileInfo(path).absolutePath();
    }
    QDialog::accept();
}

std::optional<platform::PrinterChoice>
PrintChoiceDialog::ask(const QString& title, const QString& documentName, QWidget* parent)
{
    PrintChoiceDialog dialog(title, QPrinterInfo::availablePrinterNames(),
                             QPrinterInfo::defaultPrinterName(), parent, documentName);
    // exec returns after accept or reject, but the dialog object still lives, so its widgets can
    // be read below.
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return dialog.choice();
}

} // namespace shell
