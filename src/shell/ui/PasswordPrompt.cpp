#include "shell/ui/PasswordPrompt.h"

#include "shell/Passwords.h"
#include "shell/ShellState.h"
#include "shell/ui/TranslateForm.h"
#include "texts/ErrorBox.h"
#include "texts/TextTable.h"

#include "platform/Prompt.h"

#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace shell {

namespace {
QLineEdit* passwordBox(QWidget* parent, const QString& name)
{
    auto* box = new QLineEdit(parent);
    box->setObjectName(name);
    box->setMaxLength(12);
    box->setEchoMode(QLineEdit::Password);
    return box;
}
} // namespace

PasswordPrompt::PasswordPrompt(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("Form7"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    tagWidget(this, state().PasswordMode >= 2 ? 1375 : 2224);
    setWindowTitle(QStringLiteral("Password"));
    Label1 = new QLabel(QStringLiteral("Enter Password:"), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    tagWidget(Label1, 2223);
    Text1 = passwordBox(this, QStringLiteral("Text1"));
    QFont bold = Text1->font();
    bold.setBold(true);
    Text1->setFont(bold);
    Text1->installEventFilter(this);
    // A way out: the prompt is left without a password (Esc does the same).
    cmdCancel = new QPushButton(QStringLiteral("Cancel"), this);
    cmdCancel->setObjectName(QStringLiteral("cmdCancel"));
    cmdCancel->setAutoDefault(false);
    tagWidget(cmdCancel, 1130);
    connect(cmdCancel, &QPushButton::clicked, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Label1);
    layout->addWidget(Text1);
    layout->addWidget(cmdCancel, 0, Qt::AlignRight);
    TranslateForm(this);
    setFixedSize(sizeHint().expandedTo(QSize(280, 0)));
}

bool PasswordPrompt::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == Text1 && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            enterPressed();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void PasswordPrompt::enterPressed()
{
    const QString typed = Text1->text();
    switch (state().PasswordMode) {
    case 1: {
        const Verdict v = SuperVPassword(typed);
        Text1->clear();
        accept();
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
        emit importChecked(v == Verdict::Accepted);
        break;
    }
    default:
        if (QuillonPassword(typed) == Verdict::Accepted)
            accept();
        break;
    }
}

ChangePasswordDialog::ChangePasswordDialog(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("Form16"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint);
    tagWidget(this, 2201);
    setWindowTitle(QStringLiteral("Change Password"));
    auto* grid = new QGridLayout(this);
    const char* labels[] = {"Old Password", "New Password", "Confirm New Password"};
    QLineEdit** boxes[] = {&Text1, &Text2, &Text3};
    for (int i = 0; i < 3; ++i) {
        auto* label = new QLabel(QString::fromLatin1(labels[i]), this);
        label->setObjectName(QStringLiteral("Label%1").arg(i + 1));
        tagWidget(label, 2198 + i);
        *boxes[i] = passwordBox(this, QStringLiteral("Text%1").arg(i + 1));
        (*boxes[i])->setToolTip(texts::LangText(2164 + i));
        (*boxes[i])->installEventFilter(this);
        grid->addWidget(label, i, 0);
        grid->addWidget(*boxes[i], i, 1);
    }
    TranslateForm(this);
}

bool ChangePasswordDialog::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            if (watched == Text1)
                Text2->setFocus();
            else if (watched == Text2)
                Text3->setFocus();
            else if (watched == Text3)
                change();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void ChangePasswordDialog::change()
{
    const int mode = state().PasswordMode;
    if (mode != 0 && mode != 1)
        return;
    const ChangeResult r = mode == 0
                               ? ChangePassword(Text1->text(), Text2->text(), Text3->text())
                               : ChangeSuperPassword(Text1->text(), Text2->text(), Text3->text());
    switch (r.kind) {
    case ChangeResult::Changed:
        accept();
        break;
    case ChangeResult::WrongOld:
        platform::tell(texts::LangText(1614), platform::MsgIcon::None, texts::LangText(1573));
        break;
    case ChangeResult::Mismatch:
        platform::tell(texts::LangText(1613), platform::MsgIcon::None, texts::ProgramTitle);
        break;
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
