#include "accounts/ui/NewAccountDialog.h"

#include "accounts/LockCommands.h"
#include "accounts/ui/DialogText.h"
#include "accounts/ui/NewLockDialog.h"
#include "datastore/State.h"
#include "platform/Database.h"
#include "platform/Prompt.h"
#include "texts/ErrorBox.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

namespace accounts::ui {

NewAccountDialog::NewAccountDialog(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("Form10"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setWindowTitle(textOr(1396, QStringLiteral("New Account")));
    setFixedSize(6030 / 15, 5505 / 15);
    Label1 = new QLabel(textOr(2181, QStringLiteral("Enter New Account Description")), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Text1 = new QLineEdit(this);
    Text1->setObjectName(QStringLiteral("Text1"));
    Text1->setMaxLength(30);
    Label2 = new QLabel(textOr(2182, QStringLiteral("Existing Accounts")), this);
    Label2->setObjectName(QStringLiteral("Label2"));
    List1 = new QListWidget(this);
    List1->setObjectName(QStringLiteral("List1"));
    Command1 = new QPushButton(textOr(1129, QStringLiteral("OK")), this);
    Command1->setObjectName(QStringLiteral("Command1"));
    Command2 = new QPushButton(textOr(1130, QStringLiteral("Cancel")), this);
    Command2->setObjectName(QStringLiteral("Command2"));
    Command1->setAutoDefault(false);
    Command2->setAutoDefault(false);
    auto* grid = new QGridLayout(this);
    grid->addWidget(Label1, 0, 0);
    grid->addWidget(Text1, 1, 0);
    grid->addWidget(Command1, 1, 1);
    grid->addWidget(Label2, 2, 0);
    grid->addWidget(Command2, 2, 1);
    grid->addWidget(List1, 3, 0);

    connect(Text1, &QLineEdit::textChanged, this, [this](const QString& t) {
        const QString kept = filteredDescription(t);
        if (kept != t)
            Text1->setText(kept);
    });
    connect(Text1, &QLineEdit::returnPressed, this, [this] { submit(Way::Enter); });
    connect(Command1, &QPushButton::clicked, this, [this] { submit(Way::Ok); });
    connect(Command2, &QPushButton::clicked, this, &NewAccountDialog::reject);

    try {
        platform::Database index = platform::Database::open(datastore::indexDbPath());
        platform::Recordset rs = index.query(
            QStringLiteral("SELECT [Description] FROM [Index] ORDER BY [Description] ASC"));
        for (; !rs.isEOF(); rs.moveNext())
            List1->addItem(rs.text(QStringLiteral("Description")));
    } catch (const platform::DbError& e) {
        texts::ShowDbFailure(e);
    }
}

void NewAccountDialog::reject()
{
    m_result = Result::Cancelled;
    QDialog::reject();
}

void NewAccountDialog::submit(Way way)
{
    QString description = Text1->text().trimmed();
    Text1->setText(description);
    if (description.isEmpty()) {
        if (way == Way::Ok)
            platform::tell(texts::LangText(1348), platform::MsgIcon::Exclamation,
                           texts::ProgramTitle);
        else
            platform::tell(texts::LangText(1314), platform::MsgIcon::Exclamation,
                           texts::LangText(1269));
        return;
    }
    if (!NewAcct(description)) {
        m_result = Result::Failed;
        QDialog::reject();
        return;
    }
    m_result = Result::Created;
    QDialog::accept();
}

NewAccountDialog::Result NewAccountDialog::run(QWidget* parent)
{
    Result result;
    {
        NewAccountDialog dialog(parent);
        dialog.exec();
        result = dialog.result();
    }
    // The account's first lock follows at once.
    if (result == Result::Created)
        NewLockDialog::run(false, false, parent);
    return result;
}

} // namespace accounts::ui
