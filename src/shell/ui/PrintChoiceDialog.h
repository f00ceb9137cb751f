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

// Where a report goes: one of the system's printers or a PDF file, which is always offered, so a
// machine without any printer (or print server) still prints. With "Print to file" ticked the
// report is written as its text file, whose name the caller asks for afterwards.
class PrintChoiceDialog : public QDialog {
    Q_OBJECT
public:
    // printers: the system's printer names, defaultPrinter first chosen when it is one of them.
    PrintChoiceDialog(const QString& title, const QStringList& printers,
                      const QString& defaultPrinter, QWidget* parent = nullptr);

    // The choice the dialog holds now.
    platform::PrinterChoice choice() const;
    bool pdfChosen() const;

    // Shows the dialog over the system's printers; nothing when the user cancels.
    static std::optional<platform::PrinterChoice> ask(const QString& title, QWidget* parent);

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
