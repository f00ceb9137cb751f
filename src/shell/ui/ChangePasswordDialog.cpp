/*
 * Builds the window that changes one of two passwords and turns the outcome into messages. The
 * constructor makes three password boxes and two buttons, and routes both OK and the boxes' key
 * presses towards change(). That method reads PasswordMode from the shared shell state when it
 * runs, so whoever opens the window sets the mode first. It hands the typed texts to the password
 * functions and closes the window only when the change was made or recorded; otherwise the window
 * stays open for another try.
 */
#include "shell/ui/ChangePasswordDialog.h"
#include "shell/ui/PasswordBox.h"

#include "shell/Passwords.h"
#include "shell/ShellState.h"
#include "shell/SiteNotices.h"
#include "texts/ErrorBox.h"
#include "texts/TextTable.h"
#include "texts/ui/TranslateForm.h"

#include "platform/Prompt.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace shell {

ChangePasswordDialog::ChangePasswordDialog(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("Form16"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint);
    texts::tagWidget(this, 2201);
    setWindowTitle(QStringLiteral("Change Password"));
    auto* grid = new QGridLayout(this);
    const char* labels[] = {"Old Password", "New Password", "Confirm New Password"};
    QLineEdit** boxes[] = {&m_oldPasswordEdit, &m_newPasswordEdit, &m_confirmPasswordEdit};
    // One pass makes one row: for i = 1 the label is Label2 with text 2199, the box is Text2 with
    // tooltip 2165, and its pointer lands in m_newPasswordEdit. The order of both arrays must
    // therefore match the runs of text numbers.
    for (int i = 0; i < 3; ++i) {
        auto* label = new QLabel(QString::fromLatin1(labels[i]), this);
        label->setObjectName(QStringLiteral("Label%1").arg(i + 1));
        texts::tagWidget(label, 2198 + i);
        *boxes[i] = passwordBox(this, QStringLiteral("Text%1").arg(i + 1));
        (*boxes[i])->setToolTip(texts::LangText(2164 + i));
        (*boxes[i])->installEventFilter(this);
        grid->addWidget(label, i, 0);
        grid->addWidget(*boxes[i], i, 1);
    }
    m_okButton = new QPushButton(QStringLiteral("OK"), this);
    m_okButton->setObjectName(QStringLiteral("Command1"));
    texts::tagWidget(m_okButton, 1129);
    m_cancelButton = new QPushButton(QStringLiteral("Cancel"), this);
    m_cancelButton->setObjectName(QStringLiteral("Command2"));
    texts::tagWidget(m_cancelButton, 1130);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(m_okButton);
    buttons->addWidget(m_cancelButton);
    grid->addLayout(buttons, 3, 0, 1, 2);
    grid->setRowStretch(4, 1);
    connect(m_okButton, &QPushButton::clicked, this, &ChangePasswordDialog::change);
    connect(m_cancelButton, &QPushButton::clicked, this, &ChangePasswordDialog::reject);
    // Runs last, so that the labels and buttons tagged above exist when the captions are
    // translated.
    texts::TranslateForm(this);
}

bool ChangePasswordDialog::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            if (watched == m_oldPasswordEdit)
                m_newPasswordEdit->setFocus();
            else if (watched == m_newPasswordEdit)
                m_confirmPasswordEdit->setFocus();
            else if (watched == m_confirmPasswordEdit)
                change();
            // Consumes the key in all three boxes. Passed on, Enter would reach the dialog, which
            // clicks its default button, so Enter in the first box could already start the change.
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void ChangePasswordDialog::change()
{
    const int mode = state().PasswordMode;
    // The same state field serves the password prompt, which also knows modes 2 and 3; those have
    // no password to change here.
    if (mode != 0 && mode != 1)
        return;
    // A record of an earlier change blocks this one: say so and what to do, before any work.
    if (mode == 0 && TellIfSiteChangeWaiting())
        return;
    const ChangeResult r =
        mode == 0 ? ChangePassword(m_oldPasswordEdit->text(), m_newPasswordEdit->text(),
                                   m_confirmPasswordEdit->text())
                  : ChangeSuperPassword(m_oldPasswordEdit->text(), m_newPasswordEdit->text(),
                                        m_confirmPasswordEdit->text());
    switch (r.kind) {
    case ChangeResult::Changed:
        platform::tell(texts::LangText(mode == 0 ? 3052 : 3053), platform::MsgIcon::Information,
                       texts::LangText(2201));
        accept();
        break;
    // The change is on record but unfinished: the window closes first, then the error is handed on
    // with text 3129.
    case ChangeResult::Recorded:
        accept();
        EndAfterUnfinishedChange(3129, r.error);
        break;
    case ChangeResult::WrongOld:
        platform::tell(texts::LangText(1614), platform::MsgIcon::None, texts::LangText(1573));
        break;
    case ChangeResult::Mismatch:
        platform::tell(texts::LangText(1613), platform::MsgIcon::None, texts::ProgramTitle);
        break;
    // With accounts A and B and error E, the message is the first sentence, the accounts sentence,
    // then A, B and E on lines of their own. With neither accounts nor error the first sentence
    // stands alone.
    case ChangeResult::Failed: {
        QString text = QStringLiteral("The password was not changed.");
        if (!r.failedAccounts.isEmpty())
            text += QStringLiteral(" These accounts could not be opened or changed:\r\n") +
                    r.failedAccounts.join(QStringLiteral("\r\n"));
        if (!r.error.isEmpty())
            text += QStringLiteral("\r\n") + r.error;
        platform::tell(text, platform::MsgIcon::Exclamation, texts::LangText(1303));
        break;
    }
    }
}

} // namespace shell
