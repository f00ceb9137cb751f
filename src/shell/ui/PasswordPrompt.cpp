#include "shell/ui/PasswordPrompt.h"
#include "shell/ui/PasswordBox.h"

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

} // namespace shell
