/*
 * Lets the user pick or type an account name and opens it through datastore::OpenAccount. Normally
 * that ends the dialog with Opened. In TextImportMode a lock is needed as well, so the dialog
 * hides, asks whether to make a new one and runs the New Lock or Open Lock dialog. Those pass the
 * lock back through LastLockDesc in the shared state, and without one the whole choice counts as
 * cancelled.
 */
#include "accounts/ui/OpenAccountDialog.h"

#include "accounts/LockCommands.h"
#include "accounts/ui/DialogText.h"
#include "accounts/ui/NewLockDialog.h"
#include "accounts/ui/OpenLockDialog.h"
#include "datastore/CurrentLock.h"
#include "datastore/State.h"
#include "platform/Database.h"
#include "platform/Prompt.h"
#include "texts/ErrorBox.h"
#include "texts/ui/Twips.h"

#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace accounts::ui {

OpenAccountDialog::OpenAccountDialog(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("Form11"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setWindowTitle(textOr(1397, QStringLiteral("Open Account")));
    m_promptLabel = new QLabel(textOr(1605, QStringLiteral("Select Account to Open")), this);
    m_promptLabel->setObjectName(QStringLiteral("Label1"));
    m_accountBox = new QComboBox(this);
    m_accountBox->setObjectName(QStringLiteral("Combo1"));
    m_accountBox->setEditable(true);
    // Keeps Enter from adding a typed name to the list, which should show only names read from the
    // index.
    m_accountBox->setInsertPolicy(QComboBox::NoInsert);
    m_accountBox->setMinimumWidth(texts::px(4095));
    m_promptLabel->setBuddy(m_accountBox);
    m_okButton = new QPushButton(textOr(1129, QStringLiteral("OK")), this);
    m_okButton->setObjectName(QStringLiteral("Command1"));
    m_cancelButton = new QPushButton(textOr(1130, QStringLiteral("Cancel")), this);
    m_cancelButton->setObjectName(QStringLiteral("Command2"));
    m_okButton->setDefault(true);
    auto* grid = new QGridLayout(this);
    grid->addWidget(m_promptLabel, 0, 0);
    grid->addWidget(m_accountBox, 1, 0, 2, 1);
    grid->addWidget(m_okButton, 1, 1);
    grid->addWidget(m_cancelButton, 2, 1, Qt::AlignTop);
    grid->setColumnStretch(0, 1);
    connect(m_okButton, &QPushButton::clicked, this, &OpenAccountDialog::openChosenAccount);
    connect(m_cancelButton, &QPushButton::clicked, this, &OpenAccountDialog::reject);

    // If the index cannot be read, the list is short or empty, but a name can still be typed.
    try {
        platform::Database db =
            platform::Database::open(datastore::indexDbPath(), QString(), {false, true});
        platform::Recordset rs = db.query(
            QStringLiteral("SELECT [Description] FROM [Index] ORDER BY [Description] ASC"));
        for (; !rs.isEOF(); rs.moveNext())
            m_accountBox->addItem(rs.text(QStringLiteral("Description")));
    } catch (const platform::DbError& e) {
        texts::ShowDbFailure(e);
    }
    // Nothing is preselected, so OK on an untouched box meets the check for an empty name instead
    // of opening the first account.
    m_accountBox->setCurrentIndex(-1);
}

void OpenAccountDialog::reject()
{
    // Import without a lock ends here as well as Cancel and Escape. DlgCancelled tells code
    // outside the dialog, which does not see m_result.
    m_result = Result::Cancelled;
    state().DlgCancelled = true;
    QDialog::reject();
}

void OpenAccountDialog::openChosenAccount()
{
    // Trimmed first, then cut: of a name of 45 characters the first 40 are looked up.
    const QString description = m_accountBox->currentText().trimmed().left(40);
    if (description.isEmpty()) {
        platform::tell(texts::LangText(1339), platform::MsgIcon::Exclamation,
                       textOr(1269, texts::ProgramTitle));
        return;
    }
    // Blocks a second OK while the account is being opened. After a failure the dialog is enabled
    // again with the entry kept, ready for another try.
    setEnabled(false);
    const bool opened = datastore::OpenAccount(description);
    setEnabled(true);
    if (!opened)
        return;
    datastore::State& s = datastore::current();
    if (!s.TextImportMode) {
        m_result = Result::Opened;
        QDialog::accept();
        return;
    }
    // The users go into a new lock or an existing one of the account.
    hide();
    // Cleared before the lock dialogs run, so that a lock left from an earlier choice cannot pass
    // the test below.
    s.LastLockDesc.clear();
    const bool newLock =
        platform::prompt().message(texts::LangText(2377), platform::MsgButtons::YesNo,
                                   platform::MsgIcon::Question,
                                   texts::LangText(2378)) == platform::MsgAnswer::Yes;
    bool chosen = false;
    if (newLock)
        chosen = NewLockDialog::run(false, false, parentWidget()) == NewLockDialog::Result::Created;
    else
        chosen = OpenLockDialog::run(parentWidget()) == OpenLockDialog::Result::Opened;
    // Both are required: the dialog has to report success and a lock has to be named. Nothing here
    // closes the account again, so it remains open after this cancel.
    if (!chosen || s.LastLockDesc.isEmpty()) {
        reject();
        return;
    }
    m_result = Result::Opened;
    QDialog::accept();
}

OpenAccountDialog::Result OpenAccountDialog::run(QWidget* parent)
{
    OpenAccountDialog dialog(parent);
    dialog.exec();
    // m_result starts as Cancelled, so only the two places that set Opened can report success.
    return dialog.result();
}

} // namespace accounts::ui
