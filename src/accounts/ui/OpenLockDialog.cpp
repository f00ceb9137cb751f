/*
 * Lists the locks of the open account and makes the chosen one current through
 * datastore::SetCurrentLock. OpenLock turns each outcome into one of two endings: the dialog
 * closes, or it stays open for another choice. On success the description is left in LastLockDesc
 * of the shared state, where the account dialog looks for it during an import.
 */
#include "accounts/ui/OpenLockDialog.h"

#include "accounts/LockCommands.h"
#include "accounts/ui/DialogText.h"
#include "datastore/AccountDb.h"
#include "datastore/CurrentLock.h"
#include "datastore/State.h"
#include "platform/Database.h"
#include "platform/Prompt.h"
#include "texts/ErrorBox.h"

#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace accounts::ui {

OpenLockDialog::OpenLockDialog(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("Form4"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    const datastore::State& s = datastore::current();
    setWindowTitle(textOr(1607, QStringLiteral("Open Lock")) + QStringLiteral("  (") +
                   s.CurAcctDesc.trimmed() + QStringLiteral(")"));
    m_lockLabel = new QLabel(textOr(1606, QStringLiteral("Select Lock to Open")), this);
    m_lockLabel->setObjectName(QStringLiteral("Label1"));
    m_lockBox = new QComboBox(this);
    m_lockBox->setObjectName(QStringLiteral("Combo1"));
    m_okButton = new QPushButton(textOr(1129, QStringLiteral("OK")), this);
    m_okButton->setObjectName(QStringLiteral("Command2"));
    m_cancelButton = new QPushButton(textOr(1130, QStringLiteral("Cancel")), this);
    m_cancelButton->setObjectName(QStringLiteral("Command1"));
    // With neither button as default, Enter does not open a lock by accident.
    m_cancelButton->setAutoDefault(false);
    m_okButton->setAutoDefault(false);
    auto* grid = new QGridLayout(this);
    grid->addWidget(m_lockLabel, 0, 0);
    grid->addWidget(m_lockBox, 1, 0);
    grid->addWidget(m_okButton, 1, 1);
    grid->addWidget(m_cancelButton, 2, 1);
    connect(m_okButton, &QPushButton::clicked, this, &OpenLockDialog::OpenLock);
    connect(m_cancelButton, &QPushButton::clicked, this, &OpenLockDialog::reject);
    connect(m_lockBox, &QComboBox::activated, this, [this] { m_lockBox->setFocus(); });

    try {
        platform::Database db = datastore::openAccountDb();
        platform::Recordset rs = db.query(
            QStringLiteral("SELECT [Description] FROM [Accounts] ORDER BY [Description] ASC"));
        // An account without locks only gives a message. The box stays empty, and OK then stops at
        // the check for an empty description.
        if (rs.isEOF())
            platform::tell(texts::LangText(1609), platform::MsgIcon::Exclamation);
        for (; !rs.isEOF(); rs.moveNext())
            m_lockBox->addItem(rs.text(QStringLiteral("Description")));
    } catch (const platform::DbError& e) {
        texts::ShowDbFailure(e);
    }
}

void OpenLockDialog::reject()
{
    m_result = Result::Cancelled;
    QDialog::reject();
}

void OpenLockDialog::OpenLock()
{
    datastore::State& s = datastore::current();
    // Cut to 30 characters, the length the description boxes allow, before the lock is looked up.
    const QString description = m_lockBox->currentText().trimmed().left(30);
    if (description.isEmpty()) {
        platform::tell(texts::LangText(1610), platform::MsgIcon::Exclamation,
                       texts::LangText(1573));
        return;
    }
    platform::BusyPointer busy;
    // Reset before the attempt, so that a mismatch from an earlier lock is not taken for one of
    // this lock.
    s.VersionMismatch = false;
    // Declared outside the try block because SetCurrentLock needs it open afterwards. If opening
    // fails, the dialog stays and the current lock has not been touched.
    platform::Database db;
    try {
        db = datastore::openAccountDb();
    } catch (const platform::DbError& e) {
        texts::ShowDbFailure(e);
        return;
    }
    switch (datastore::SetCurrentLock(db, description)) {
    case datastore::LockOpenOutcome::Opened:
    case datastore::LockOpenOutcome::TextExport:
        // TextExport counts as success just like Opened. The description is stored before accept,
        // so it is in place when run returns.
        s.LastLockDesc = description;
        m_result = Result::Opened;
        QDialog::accept();
        return;
    case datastore::LockOpenOutcome::NoSuchLock:
        platform::tell(texts::LangText(1610), platform::MsgIcon::Exclamation,
                       texts::LangText(1573));
        return;
    case datastore::LockOpenOutcome::OtherVersion:
        // Nothing was opened: the export must not go on with an older choice.
        platform::tell(texts::LangText(1611));
        s.LastLockDesc.clear();
        // Ends with Cancelled, which together with the cleared LastLockDesc tells the caller that
        // there is no lock.
        reject();
        return;
    case datastore::LockOpenOutcome::NotFound:
        platform::tell(texts::LangText(1612));
        // Clears the selection, so pressing OK again asks for a lock instead of trying the same
        // one once more.
        m_lockBox->setCurrentIndex(-1);
        return;
    case datastore::LockOpenOutcome::Failed:
        // The dialog stays open with the selection kept, and no message is given here.
        return;
    }
}

OpenLockDialog::Result OpenLockDialog::run(QWidget* parent)
{
    OpenLockDialog dialog(parent);
    dialog.exec();
    return dialog.result();
}

} // namespace accounts::ui
