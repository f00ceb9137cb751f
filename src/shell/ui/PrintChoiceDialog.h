#pragma once

#include "platform/Prompt.h"

#include <QDialog>
#include <QStringList>

#include <optional>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;

namespace shell {

// The PDF file name offered for a document: its name, made fit for a file name (no folder
// separators or characters a file name cannot hold), with ".pdf"; "Report.pdf" for no name.
QString pdfFileNameFor(const QString& documentName);
// That name in the folder of the PDF last written in this run, or the first time the user's
// documents folder (the home folder when there is none).
QString defaultPdfPath(const QString& documentName);
// Forgets the folder last used (for tests).
void forgetPdfFolder();

// Where a report goes: one of the system's printers or a PDF file, which is always offered, so a
// machine without any printer (or print server) still prints. With "Print to file" ticked the
// report is written as its text file, whose name the caller asks for afterwards.
class PrintChoiceDialog : public QDialog {
    Q_OBJECT
public:
    // printers: the system's printer names, defaultPrinter first chosen when it is one of them.
    // documentName names the PDF file offered (defaultPdfPath). Accepting a PDF file that exists
    // asks first whether to replace it.
    PrintChoiceDialog(const QString& title, const QStringList& printers,
                      const QString& defaultPrinter, QWidget* parent = nullptr,
                      const QString& documentName = QString());

    // The choice the dialog holds now.
    platform::PrinterChoice choice() const;
    bool pdfChosen() const;

    // Shows the dialog over the system's printers; nothing when the user cancels.
    static std::optional<platform::PrinterChoice> ask(const QString& title,
                                                      const QString& documentName, QWidget* parent);

    void accept() override;

private:
    void targetChanged();
    void browse();

    QComboBox* m_target = nullptr;
    QLabel* m_fileLabel = nullptr;
    QLineEdit* m_file = nullptr;
    QPushButton* m_browse = nullptr;
    QSpinBox* m_copies = nullptr;
    QCheckBox* m_toFile = nullptr;
};

} // namespace shell
