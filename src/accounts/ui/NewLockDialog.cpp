/*
 * Collects a description and a model for a new or cloned lock, has CreateNewLock build it behind a
 * progress window, and reports the outcome through m_result. The constructor puts the two modes
 * into the shared AccountsState and load fills the boxes from the open account; the destructor
 * clears the modes again. NewLock hides the dialog before the work starts and closes it
 * afterwards, followed by the default-mode window for a VRX model. The helpers that keep
 * description boxes to permitted characters and length are here too.
 */
#include "accounts/ui/NewLockDialog.h"

#include "accounts/ui/DefaultModeDialog.h"
#include "accounts/ui/DialogText.h"
#include "datastore/AccountDb.h"
#include "datastore/Descriptions.h"
#include "datastore/State.h"
#include "platform/Database.h"
#include "texts/ErrorBox.h"
#include "texts/TextTable.h"
#include "texts/ui/ProgressWindow.h"
#include "texts/ui/Twips.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>

namespace accounts::ui {

QString filteredDescription(const QString& text)
{
    QString out;
    // "A/B, 1.5" becomes "A/B 15": the slash is code 47 and passes, the comma (44) and the full
    // stop (46) do not. Both halves of a surrogate pair lie far above 47, so a pair is never split
    // here.
    for (const QChar c : text) {
        const ushort code = c.unicode();
        if (code >= 47 || code == 32 || code == 35 || code == 45)
            out.append(c);
    }
    return out;
}

void limitDescriptionBox(QLineEdit* box)
{
    // Not the box's own maximum length: that cuts a paste between the halves of a character.
    QObject::connect(box, &QLineEdit::textChanged, box, [box](const QString& t) {
        // After typing or pasting, the cursor stands behind the new text, so what lies right of it
        // was there before and is kept first. Take 28 characters with 5 pasted after the tenth:
        // the cursor is at 15, the 18 characters behind it leave room for 12, and so 2 of the
        // pasted 5 stay.
        const qsizetype cursor = box->cursorPosition();
        const QString after = filteredDescription(t.mid(cursor));
        const qsizetype room = qMax<qsizetype>(0, datastore::DescriptionMaxLength - after.size());
        const QString before =
            datastore::cutAtCharacter(filteredDescription(t.left(cursor)), int(room));
        // The second cut matters when the part behind the cursor is too long by itself; room is
        // then 0 and before is empty.
        QString kept = datastore::cutAtCharacter(before + after);
        qsizetype keptCursor = qMin(before.size(), kept.size());
        // Not one whole character fits (a letter carrying dozens of marks): the box keeps what
        // was typed, so that OK tells why it cannot be used instead of asking for a description
        // as if none had been typed.
        if (kept.isEmpty()) {
            kept = filteredDescription(t);
            keptCursor = kept.size();
        }
        // setText emits textChanged again and so runs this handler a second time. The comparison
        // ends that, because settled text comes out unchanged.
        if (kept != t) {
            box->setText(kept);
            // setText moves the cursor to the end; without this, typing in the middle of a cut or
            // filtered text would jump there.
            box->setCursorPosition(int(keptCursor));
        }
    });
}

NewLockDialog::NewLockDialog(bool clone, bool fromReceive, QWidget* parent)
    : QDialog(parent), m_clone(clone), m_fromReceive(fromReceive)
{
    setObjectName(QStringLiteral("Form3"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setWindowTitle(clone ? textOr(1332, QStringLiteral("Clone Lock"))
                         : textOr(2217, QStringLiteral("New Lock")));
    // Names a widget and returns it with its own type, so that creation and naming fit in one
    // assignment.
    auto make = [](auto* w, const char* name) {
        w->setObjectName(QString::fromLatin1(name));
        return w;
    };
    m_descriptionLabel = make(
        new QLabel(textOr(1586, QStringLiteral("Enter New Lock Description")), this), "Label1");
    m_descriptionEdit = make(new QLineEdit(this), "Text1");
    limitDescriptionBox(m_descriptionEdit);
    m_modelLabel = make(new QLabel(textOr(2218, QStringLiteral("Type Lock")), this), "Label3");
    m_modelBox = make(new QComboBox(this), "Combo1");
    m_existingLabel =
        make(new QLabel(textOr(2219, QStringLiteral("Existing Locks")), this), "Label2");
    m_existingList = make(new QListWidget(this), "List1");
    m_cancelButton =
        make(new QPushButton(textOr(1130, QStringLiteral("Cancel")), this), "Command1");
    m_okButton = make(new QPushButton(textOr(1129, QStringLiteral("OK")), this), "Command3");
    // Keeps Enter in the description box from clicking a button as well, which would run NewLock
    // twice.
    m_okButton->setAutoDefault(false);
    m_cancelButton->setAutoDefault(false);
    auto* grid = new QGridLayout(this);
    grid->addWidget(m_descriptionLabel, 0, 0, 1, 2);
    grid->addWidget(m_descriptionEdit, 1, 0, 1, 2);
    grid->addWidget(m_modelLabel, 2, 0, 1, 2);
    grid->addWidget(m_modelBox, 3, 0, 1, 2);
    grid->addWidget(m_existingLabel, 4, 0, 1, 2);
    grid->addWidget(m_existingList, 5, 0, 1, 2);
    grid->addWidget(m_cancelButton, 6, 0);
    grid->addWidget(m_okButton, 6, 1);
    grid->setRowStretch(5, 1);
    // As designed, the list taking any further room.
    resize(QSize(texts::px(4500), texts::px(5805)).expandedTo(sizeHint()));

    connect(m_descriptionEdit, &QLineEdit::returnPressed, this, &NewLockDialog::NewLock);
    connect(m_okButton, &QPushButton::clicked, this, &NewLockDialog::NewLock);
    connect(m_cancelButton, &QPushButton::clicked, this, &NewLockDialog::reject);

    // These flags are shared by the whole program, so only one such dialog may exist at a time:
    // the destructor of a second would clear the modes of the first.
    AccountsState& a = state();
    a.CloneMode = clone;
    a.NewLockFromReceive = fromReceive;
    a.NewLockFailed = false;
    load();
    // Comes after load has selected the model. A disabled box still returns its currentText, which
    // NewLock reads.
    if (fromReceive)
        m_modelBox->setEnabled(false);
}

NewLockDialog::~NewLockDialog()
{
    // The modes live only while the dialog is open.
    AccountsState& a = state();
    a.CloneMode = false;
    a.NewLockFromReceive = false;
    a.NewLockFailed = false;
}

void NewLockDialog::load()
{
    const datastore::State& s = datastore::current();
    // With no account open the lists stay empty and Cancel stays enabled.
    if (s.CurAcctFile.isEmpty())
        return;
    try {
        platform::Database db = datastore::openAccountDb();
        // The first lock of an account cannot be cancelled.
        if (db.scalar(QStringLiteral("SELECT count(*) FROM Accounts")).toInt() == 0)
            m_cancelButton->setEnabled(false);
        m_modelBox->addItems(newLockModels(m_clone, s.ModelFamily));
        // A model missing from the list gives -1, and the box then keeps the first entry, which Qt
        // selects when the list is filled.
        const int at =
            m_modelBox->findText(s.CurModel.isEmpty() ? QStringLiteral("VR2") : s.CurModel);
        if (at >= 0)
            m_modelBox->setCurrentIndex(at);
        platform::Recordset rs =
            db.query(QStringLiteral("SELECT Description FROM Accounts ORDER BY Description ASC"));
        for (; !rs.isEOF(); rs.moveNext())
            m_existingList->addItem(rs.text(QStringLiteral("Description")));
    } catch (const platform::DbError& e) {
        texts::ShowDbFailure(e);
    }
}

void NewLockDialog::reject()
{
    // Escape arrives here too, so disabling the button alone would not hold the user. The button's
    // state is the only record of this rule.
    if (!m_cancelButton->isEnabled())
        return; // no way out but a lock
    m_result = Result::Cancelled;
    QDialog::reject();
}

void NewLockDialog::NewLock()
{
    QString description = m_descriptionEdit->text();
    const bool usable = CheckNewLockDescription(description);
    // Written back after the check, so the box shows the very text that the request will carry.
    m_descriptionEdit->setText(description);
    if (!usable) {
        m_descriptionEdit->setFocus();
        return;
    }
    // Hiding a dialog ends its exec loop, but exec returns only when this slot does. m_result must
    // therefore be set before the method ends.
    hide();
    if (MainWindowHost* host = mainWindowHost())
        host->closeWindowsForNewLock();
    NewLockRequest request;
    request.description = description;
    request.model = m_modelBox->currentText();
    request.clone = m_clone;
    request.fromReceive = m_fromReceive;
    // The progress window stands while the tables are built.
    texts::ProgressWindow progress(parentWidget());
    progress.m_messageLabel->setText(texts::LangText(1388));
    progress.m_progressBar->setMaximum(100);
    progress.show();
    QCoreApplication::processEvents();
    // Holds a reference to the local progress window, so it must not be called after this method
    // returns. processEvents lets the bar repaint while CreateNewLock keeps the event loop
    // waiting.
    request.progress = [&progress](int value) {
        progress.m_progressBar->setValue(value);
        QCoreApplication::processEvents();
    };
    const NewLockOutcome outcome = CreateNewLock(request);
    progress.m_progressBar->setValue(0);
    progress.close();
    switch (outcome) {
    case NewLockOutcome::Created:
        m_result = Result::Created;
        break;
    case NewLockOutcome::Refused:
        m_result = Result::Refused;
        break;
    case NewLockOutcome::Failed:
        m_result = Result::Failed;
        break;
    }
    if (m_result == Result::Created) {
        // The dialog is finished before the mode window opens, which takes the parent widget as
        // its own parent because this dialog is hidden.
        QDialog::accept();
        if (datastore::current().ModelIsVRX)
            DefaultModeDialog::run(parentWidget());
    } else {
        // Not this class's reject: that one does nothing while Cancel is disabled, and otherwise
        // would turn Refused or Failed into Cancelled.
        QDialog::reject();
    }
}

NewLockDialog::Result NewLockDialog::run(bool clone, bool fromReceive, QWidget* parent)
{
    NewLockDialog dialog(clone, fromReceive, parent);
    dialog.exec();
    return dialog.result();
}

} // namespace accounts::ui
