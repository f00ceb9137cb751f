/*
 * Asks for the name of a new account beside a list of the existing ones, creates the account
 * through NewAcct and then leads on to its first lock. Both OK and Enter end in submit, which
 * trims the name, checks it and closes the dialog only after a creation attempt, whether it worked
 * or not. With a program password set, a thread started in the constructor derives the file key
 * meanwhile, and the destructor waits for it. run returns m_result, not the return code of exec.
 */
#include "accounts/ui/NewAccountDialog.h"

#include "accounts/LockCommands.h"
#include "accounts/ui/DialogText.h"
#include "accounts/ui/NewLockDialog.h"
#include "datastore/AccountDb.h"
#include "datastore/Descriptions.h"
#include "datastore/State.h"
#include "platform/Database.h"
#include "platform/Prompt.h"
#include "texts/ErrorBox.h"
#include "texts/ui/Twips.h"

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
    m_descriptionLabel =
        new QLabel(textOr(2181, QStringLiteral("Enter New Account Description")), this);
    m_descriptionLabel->setObjectName(QStringLiteral("Label1"));
    m_descriptionEdit = new QLineEdit(this);
    m_descriptionEdit->setObjectName(QStringLiteral("Text1"));
    limitDescriptionBox(m_descriptionEdit);
    m_existingLabel = new QLabel(textOr(2182, QStringLiteral("Existing Accounts")), this);
    m_existingLabel->setObjectName(QStringLiteral("Label2"));
    m_existingList = new QListWidget(this);
    m_existingList->setObjectName(QStringLiteral("List1"));
    m_okButton = new QPushButton(textOr(1129, QStringLiteral("OK")), this);
    m_okButton->setObjectName(QStringLiteral("Command1"));
    m_cancelButton = new QPushButton(textOr(1130, QStringLiteral("Cancel")), this);
    m_cancelButton->setObjectName(QStringLiteral("Command2"));
    // Without this, Enter in the description box would also click a button of the dialog after
    // returnPressed, and submit would run a second time as Way::Ok.
    m_okButton->setAutoDefault(false);
    m_cancelButton->setAutoDefault(false);
    auto* grid = new QGridLayout(this);
    grid->addWidget(m_descriptionLabel, 0, 0);
    grid->addWidget(m_descriptionEdit, 1, 0);
    grid->addWidget(m_okButton, 1, 1);
    grid->addWidget(m_existingLabel, 2, 0);
    grid->addWidget(m_cancelButton, 2, 1);
    grid->addWidget(m_existingList, 3, 0);
    grid->setRowStretch(3, 1);
    grid->setColumnStretch(0, 1);
    // As designed, the list taking any further room.
    resize(QSize(texts::px(6030), texts::px(5505)).expandedTo(sizeHint()));

    // The thread works on its own copy of the password and so never reads the shared state. An
    // empty password starts no thread.
    if (const QString password = datastore::current().CurPassword; !password.isEmpty())
        m_keyAhead =
            std::thread([password] { platform::Database::deriveNewFileKeys(1, password); });

    connect(m_descriptionEdit, &QLineEdit::returnPressed, this, [this] { submit(Way::Enter); });
    connect(m_okButton, &QPushButton::clicked, this, [this] { submit(Way::Ok); });
    connect(m_cancelButton, &QPushButton::clicked, this, &NewAccountDialog::reject);

    // A database error here leaves the list empty or partly filled, but the dialog stays usable.
    try {
        platform::Database index = platform::Database::open(datastore::indexDbPath());
        platform::Recordset rs = index.query(
            QStringLiteral("SELECT [Description] FROM [Index] ORDER BY [Description] ASC"));
        for (; !rs.isEOF(); rs.moveNext())
            m_existingList->addItem(rs.text(QStringLiteral("Description")));
    } catch (const platform::DbError& e) {
        texts::ShowDbFailure(e);
    }
}

NewAccountDialog::~NewAccountDialog()
{
    // Destroying a std::thread that is still joinable ends the program, so the destructor has to
    // wait, even after Cancel. joinable is false when no thread was started.
    if (m_keyAhead.joinable())
        m_keyAhead.join();
}

void NewAccountDialog::reject()
{
    m_result = Result::Cancelled;
    QDialog::reject();
}

void NewAccountDialog::submit(Way way)
{
    // The trimmed name goes back into the box, so "  Plant 2 " shows as "Plant 2" before any
    // message appears.
    QString description = m_descriptionEdit->text().trimmed();
    m_descriptionEdit->setText(description);
    if (description.isEmpty()) {
        // An empty name gives a different message and title for OK than for Enter; either way the
        // dialog stays open.
        if (way == Way::Ok)
            platform::tell(texts::MessageText(1348), platform::MsgIcon::Exclamation,
                           texts::ProgramTitle);
        else
            platform::tell(texts::MessageText(1314), platform::MsgIcon::Exclamation,
                           texts::LangText(1269));
        return;
    }
    // A name the rule refuses keeps the dialog open with the name as typed, to be corrected.
    if (const QString refusal =
            datastore::newAccountNameRefusal(datastore::cutName(description).trimmed());
        !refusal.isEmpty()) {
        platform::tell(refusal, platform::MsgIcon::Exclamation, texts::ProgramTitle);
        m_descriptionEdit->setFocus();
        m_descriptionEdit->selectAll();
        return;
    }
    if (!NewAcct(description)) {
        m_result = Result::Failed;
        // The base class version is called on purpose: this class's own reject would replace
        // Failed with Cancelled.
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
        // The inner block destroys the dialog, and with it joins the key thread, before the New
        // Lock dialog opens. The result is copied out first.
        NewAccountDialog dialog(parent);
        dialog.exec();
        result = dialog.result();
    }
    // The account's first lock follows at once.
    if (result == Result::Created)
        NewLockDialog::run(false, false, parent);
    // Stays Created whatever becomes of the first lock, because the account itself exists by then.
    return result;
}

} // namespace accounts::ui
