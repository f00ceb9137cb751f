/*
 * Checks a typed password when Enter is pressed in the masked box. The event filter leads the key
 * to enterPressed, which reads PasswordMode at that moment and picks the check by it. Modes 1 to 3
 * close the dialog whatever the verdict and then emit it as a signal. Other values close it only
 * on an accepted password and emit nothing.
 */
#include "shell/ui/PasswordPrompt.h"
#include "shell/ui/PasswordBox.h"

#include "shell/Passwords.h"
#include "shell/ShellState.h"
#include "texts/ErrorBox.h"
#include "texts/TextTable.h"
#include "texts/ui/TranslateForm.h"

#include "platform/Prompt.h"

#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace shell {

PasswordPrompt::PasswordPrompt(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("Form7"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    texts::tagWidget(this, state().PasswordMode >= 2 ? 1375 : 2224);
    setWindowTitle(QStringLiteral("Password"));
    m_promptLabel = new QLabel(QStringLiteral("Enter Password:"), this);
    m_promptLabel->setObjectName(QStringLiteral("Label1"));
    texts::tagWidget(m_promptLabel, 2223);
    m_passwordEdit = passwordBox(this, QStringLiteral("Text1"));
    QFont bold = m_passwordEdit->font();
    bold.setBold(true);
    m_passwordEdit->setFont(bold);
    m_passwordEdit->installEventFilter(this);
    // A way out: the prompt is left without a password (Esc does the same).
    cmdCancel = new QPushButton(QStringLiteral("Cancel"), this);
    cmdCancel->setObjectName(QStringLiteral("cmdCancel"));
    // An autoDefault button of a dialog answers Enter, which here would mean Cancel.
    cmdCancel->setAutoDefault(false);
    texts::tagWidget(cmdCancel, 1130);
    connect(cmdCancel, &QPushButton::clicked, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_promptLabel);
    layout->addWidget(m_passwordEdit);
    layout->addWidget(cmdCancel, 0, Qt::AlignRight);
    texts::TranslateForm(this);
    // Measured last, so the hint counts the texts the widgets hold by now. 280 is a least width;
    // the 0 leaves the height to the hint.
    resize(sizeHint().expandedTo(QSize(280, 0)));
}

bool PasswordPrompt::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_passwordEdit && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        // Return is the main key, Enter the keypad's. Returning true keeps the key from QDialog.
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            enterPressed();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void PasswordPrompt::enterPressed()
{
    const QString typed = m_passwordEdit->text();
    switch (state().PasswordMode) {
    case 1: {
        const Verdict v = SuperVPassword(typed);
        m_passwordEdit->clear();
        accept();
        // Emitted after accept, so a slot that opens another window finds the prompt already
        // hidden.
        emit supervisorChecked(v == Verdict::Accepted);
        break;
    }
    case 2:
    case 3: {
        const Verdict v = PasswordCheck(typed);
        if (v == Verdict::Failed)
            platform::tell(texts::LangText(1303), platform::MsgIcon::Exclamation,
                           texts::ProgramTitle);
        accept();
        // Only Failed gets a message, but any verdict other than Accepted is reported as false.
        emit importChecked(v == Verdict::Accepted);
        break;
    }
    default:
        if (QuillonPassword(typed) == Verdict::Accepted) {
            accept();
            break;
        }
        // Told, and asked again with the box emptied.
        platform::tell(texts::LangText(3054), platform::MsgIcon::Exclamation,
                       texts::LangText(1573));
        m_passwordEdit->clear();
        m_passwordEdit->setFocus();
        break;
    }
}

} // namespace shell
