#include "shell/ui/WidgetsPrompt.h"

#include "shell/ui/PrintChoiceDialog.h"
#include "shell/ui/WaitWindow.h"
#include "texts/ErrorBox.h"
#include "texts/ui/WindowTitle.h"

#include <QApplication>
#include <QFileDialog>
#include <QGridLayout>
#include <QInputDialog>
#include <QMessageBox>

namespace shell {

using platform::MsgAnswer;
using platform::MsgButtons;
using platform::MsgIcon;

namespace {
// The file dialog's filters of a caller's filter: Qt's "Name (*.ext);;Other (*.x)" as they
// stand, or "Name|pattern" pairs, each shown by its name (with its pattern after a name that has
// none) and matching by its pattern. Where a name shows other patterns than it matches by
// ("Mdb Files (*.Mdb)|Acct*.mdb"), every filter carries its pattern at its end and the dialog
// shows the names only (hideDetails).
QStringList dialogFilters(const QString& filter, bool* hideDetails)
{
    *hideDetails = false;
    if (!filter.contains(QLatin1Char('|')))
        return filter.split(QStringLiteral(";;"));
    const QStringList parts = filter.split(QLatin1Char('|'));
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2)
        if (parts[i].contains(QLatin1Char('(')) &&
            !parts[i].contains(QLatin1Char('(') + parts[i + 1] + QLatin1Char(')')))
            *hideDetails = true;
    QStringList out;
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        const QString pattern = parts[i + 1];
        QString name = parts[i];
        if (!name.contains(QLatin1Char('(')))
            name += QStringLiteral(" (") + pattern + QLatin1Char(')');
        out.append(*hideDetails ? name + QStringLiteral(" (") + pattern + QLatin1Char(')') : name);
    }
    return out;
}

// Qt's own file dialog (never the desktop's) over the caller's filters, matching file names
// without regard to case as the design's file system does.
QString runFileDialog(QFileDialog::AcceptMode mode, const QString& title, const QString& startPath,
                      const QString& filter)
{
    QFileDialog dialog(QApplication::activeWindow(), texts::withoutMnemonics(title), startPath);
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(mode);
    dialog.setFileMode(mode == QFileDialog::AcceptOpen ? QFileDialog::ExistingFile
                                                       : QFileDialog::AnyFile);
    dialog.setFilter(dialog.filter() & ~QDir::CaseSensitive);
    bool hideDetails = false;
    const QStringList filters = dialogFilters(filter, &hideDetails);
    dialog.setOption(QFileDialog::HideNameFilterDetails, hideDetails);
    if (!filter.isEmpty())
        dialog.setNameFilters(filters);
    // A start path naming a file (a default file name) selects it.
    if (!QFileInfo(startPath).isDir() && !startPath.isEmpty())
        dialog.selectFile(startPath);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return QString();
    return dialog.selectedFiles().constFirst();
}

QString plainLines(const QString& text)
{
    QString lines = QString(text)
                        .replace(QStringLiteral("\r\n"), QStringLiteral("\n"))
                        .replace(QLatin1Char('\r'), QLatin1Char('\n'));
    // A control character quoted from outside (a NUL in a settings value) would cut the text
    // short where the box draws it: it is shown as its sign instead.
    for (QChar& c : lines) {
        const char16_t u = c.unicode();
        if (u < 0x20 && u != u'\n' && u != u'\t')
            c = QChar(static_cast<char16_t>(0x2400 + u));
        else if (u == 0x7F)
            c = QChar(u'\u2421');
    }
    return lines;
}

// Qt sizes its prompts to their contents only, so a short question under a long title would have
// the title cut short by the window manager: an empty item as wide as the title needs, under the
// contents, keeps the title whole. Called once the dialog has its title and contents.
void keepTitleWhole(QDialog& dialog)
{
    QLayout* layout = dialog.layout();
    if (!layout)
        return;
    const QMargins margins = layout->contentsMargins();
    auto* room = new QSpacerItem(texts::titleBarWidth(&dialog) - margins.left() - margins.right(),
                                 0, QSizePolicy::Minimum, QSizePolicy::Fixed);
    if (auto* grid = qobject_cast<QGridLayout*>(layout))
        grid->addItem(room, grid->rowCount(), 0, 1, grid->columnCount());
    else
        layout->addItem(room);
}

// A message box never grows taller than this many lines: a longer text shows its first lines
// and the whole of it as the box's scrollable details.
constexpr int kMostLinesShown = 20;
} // namespace

MsgAnswer WidgetsPrompt::message(const QString& text, MsgButtons buttons, MsgIcon icon,
                                 const QString& title)
{
    const QStringList lines = plainLines(text).split(QLatin1Char('\n'));
    if (lines.size() <= kMostLinesShown)
        return showMessage(text, QString(), buttons, icon, title);
    return showMessage(lines.mid(0, 3).join(QLatin1Char('\n')) + QStringLiteral("\n..."), text,
                       buttons, icon, title);
}

MsgAnswer WidgetsPrompt::messageWithDetails(const QString& summary, const QString& details,
                                            MsgButtons buttons, MsgIcon icon, const QString& title)
{
    return showMessage(summary, details, buttons, icon, title);
}

MsgAnswer WidgetsPrompt::showMessage(const QString& text, const QString& details,
                                     MsgButtons buttons, MsgIcon icon, const QString& title)
{
    QMessageBox box(QApplication::activeWindow());
    box.setWindowTitle(texts::withoutMnemonics(title.isEmpty() ? texts::ProgramTitle : title));
    box.setText(plainLines(text));
    if (!details.isEmpty())
        box.setDetailedText(plainLines(details));
    switch (icon) {
    case MsgIcon::None:
        box.setIcon(QMessageBox::NoIcon);
        break;
    case MsgIcon::Information:
        box.setIcon(QMessageBox::Information);
        break;
    case MsgIcon::Exclamation:
        box.setIcon(QMessageBox::Warning);
        break;
    case MsgIcon::Critical:
        box.setIcon(QMessageBox::Critical);
        break;
    case MsgIcon::Question:
        box.setIcon(QMessageBox::Question);
        break;
    }
    QMessageBox::StandardButtons b = QMessageBox::Ok;
    switch (buttons) {
    case MsgButtons::Ok:
        b = QMessageBox::Ok;
        break;
    case MsgButtons::OkCancel:
        b = QMessageBox::Ok | QMessageBox::Cancel;
        break;
    case MsgButtons::YesNo:
    case MsgButtons::YesNoDefaultNo:
        b = QMessageBox::Yes | QMessageBox::No;
        break;
    case MsgButtons::YesNoCancel:
        b = QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel;
        break;
    case MsgButtons::RetryCancel:
        b = QMessageBox::Retry | QMessageBox::Cancel;
        break;
    case MsgButtons::AbortRetryIgnore:
        b = QMessageBox::Abort | QMessageBox::Retry | QMessageBox::Ignore;
        break;
    }
    box.setStandardButtons(b);
    if (buttons == MsgButtons::YesNoDefaultNo)
        box.setDefaultButton(QMessageBox::No);
    keepTitleWhole(box);
    const int busy = m_busy;
    while (m_busy > 0)
        setBusy(false); // a question never shows the hourglass
    const int r = box.exec();
    while (m_busy < busy)
        setBusy(true);
    switch (r) {
    case QMessageBox::Cancel:
        return MsgAnswer::Cancel;
    case QMessageBox::Yes:
        return MsgAnswer::Yes;
    case QMessageBox::No:
        return MsgAnswer::No;
    case QMessageBox::Retry:
        return MsgAnswer::Retry;
    case QMessageBox::Abort:
        return MsgAnswer::Abort;
    case QMessageBox::Ignore:
        return MsgAnswer::Ignore;
    default:
        return MsgAnswer::Ok;
    }
}

std::optional<QString> WidgetsPrompt::input(const QString& text, const QString& title,
                                            const QString& defaultText)
{
    QInputDialog dialog(QApplication::activeWindow());
    dialog.setWindowTitle(texts::withoutMnemonics(title.isEmpty() ? texts::ProgramTitle : title));
    dialog.setInputMode(QInputDialog::TextInput);
    dialog.setLabelText(plainLines(text));
    dialog.setTextValue(defaultText);
    dialog.minimumSizeHint(); // builds the dialog's layout, which is otherwise made at show
    keepTitleWhole(dialog);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return dialog.textValue();
}

QString WidgetsPrompt::openFileName(const QString& title, const QString& startPath,
                                    const QString& filter)
{
    return runFileDialog(QFileDialog::AcceptOpen, title, startPath, filter);
}

QString WidgetsPrompt::saveFileName(const QString& title, const QString& startPath,
                                    const QString& filter)
{
    return runFileDialog(QFileDialog::AcceptSave, title, startPath, filter);
}

QString WidgetsPrompt::folder(const QString& title, const QString& startPath)
{
    return QFileDialog::getExistingDirectory(
        QApplication::activeWindow(), texts::withoutMnemonics(title), startPath,
        QFileDialog::DontUseNativeDialog | QFileDialog::ShowDirsOnly);
}

std::optional<platform::PrinterChoice> WidgetsPrompt::printer(const QString& title,
                                                              const QString& documentName)
{
    // Reports print whole, to a system printer or a PDF file (offered with or without printers).
    return PrintChoiceDialog::ask(title, documentName, QApplication::activeWindow());
}

void WidgetsPrompt::setBusy(bool busy)
{
    if (busy) {
        if (m_busy++ == 0)
            QApplication::setOverrideCursor(Qt::WaitCursor);
    } else if (m_busy > 0) {
        if (--m_busy == 0)
            QApplication::restoreOverrideCursor();
    }
}

void WidgetsPrompt::processEvents()
{
    QApplication::processEvents();
}

bool WidgetsPrompt::waitUntil(const QString& title, const std::function<QString()>& text,
                              const std::function<bool()>& done)
{
    if (done())
        return true;
    WaitWindow window(title.isEmpty() ? texts::ProgramTitle : title, text, done,
                      QApplication::activeWindow());
    const int busy = m_busy;
    while (m_busy > 0)
        setBusy(false); // the window waits for the user's Cancel, not for the program
    const int r = window.exec();
    while (m_busy < busy)
        setBusy(true);
    return r == QDialog::Accepted;
}

} // namespace shell
