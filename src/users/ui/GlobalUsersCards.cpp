// The card commands of the Global Users window: Add Cards with the card assignment, Remove Card
// and the card search.

#include "cards/Enrolment.h"
#include "cards/ui/EnrolmentWindow.h"
#include "datastore/State.h"
#include "platform/Prompt.h"
#include "reader/Tagwell.h"
#include "texts/ErrorBox.h"
#include "texts/TextTable.h"
#include "users/CardAssignment.h"
#include "users/GlobalUsersState.h"
#include "users/ui/GlobalUsersWindow.h"
#include "users/ui/NamesListModel.h"
#include "users/ui/RuleLineEdit.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>

namespace users {

using platform::DbError;
using texts::LangText;

namespace {

// Returns a reference to one function-local static, so a replaced runner applies to every window
// of the program.
std::function<void(QWidget*)>& enrolmentRunner()
{
    static std::function<void(QWidget*)> runner = [](QWidget* parent) {
        cards::EnrolmentWindow window(parent);
        window.exec();
    };
    return runner;
}

void warn(const QString& text)
{
    platform::tell(text, platform::MsgIcon::Exclamation);
}

} // namespace

void GlobalUsersWindow::setEnrolmentRunner(std::function<void(QWidget*)> runner)
{
    // An empty runner brings back the standard enrolment window, so the stored function can always
    // be called.
    enrolmentRunner() = runner ? std::move(runner) : [](QWidget* parent) {
        cards::EnrolmentWindow window(parent);
        window.exec();
    };
}

// Call once per window: Qt keeps repeated connections, and a second call would run each command
// twice per click.
void GlobalUsersWindow::connectCardCommands()
{
    connect(m_addCardsButton, &QPushButton::clicked, this, &GlobalUsersWindow::AddCards);
    connect(m_removeCardButton, &QPushButton::clicked, this, &GlobalUsersWindow::RemoveCard);
    connect(m_reader, &Tagwell::CardRead, this, &GlobalUsersWindow::CardRead);
}

// Saves the shown record, hands the reader to the enrolment window, then assigns the enrolled
// cards starting at the selected user. The early returns come before the port is closed, so they
// leave the reader as it was.
void GlobalUsersWindow::AddCards()
{
    cards::EnrolmentState& e = cards::enrolment();
    if (globalUsers().GblUsersLoading)
        return;
    const int row = currentRow();
    if (row < 0)
        return;
    saveShownUser();
    e.CardRawData.clear();
    m_reader->ClosePort(); // the enrolment window uses the reader meanwhile
    enrolmentRunner()(this);

    const int firstUser = m_namesModel->userIdAt(row);
    // This copy, taken before the assignment, supplies the card count and card data below, while
    // the user numbers are read from the shared list after it.
    const QVector<cards::EnrolledCard> enrolled = e.EnrolledCards;
    try {
        ConnectionScope scope(*this);
        const users::AssignOutcome out =
            users::assignCards(connection(), firstUser, e.EnrolledCards, e.EnrolCancelled);
        switch (out.kind) {
        // Neither outcome shows a message or refreshes the window.
        case users::AssignOutcome::Cancelled:
        case users::AssignOutcome::Incomplete:
            break;
        case users::AssignOutcome::NoCard:
            warn(LangText(2440));
            break;
        case users::AssignOutcome::HeldByOther:
            warn(LangText(2407) + QLatin1Char(' ') + QString::number(out.holder) +
                 QStringLiteral("  "));
            break;
        case users::AssignOutcome::MasterSlot:
            warn(LangText(2387));
            break;
        case users::AssignOutcome::PastLastUser:
            warn(LangText(2968).arg(enrolled.size()).arg(out.available));
            break;
        case users::AssignOutcome::Assigned: {
            // Each receiving user's list cells show the card tint (a 12-digit card, as the list
            // does on load); the form shows the selected user again, now with card 1.
            for (qsizetype k = 0; k < enrolled.size(); ++k) {
                // A negative row means that the receiving user is not in the current list; there
                // is nothing to tint then.
                const int r = m_namesModel->rowOfUser(e.EnrolledCards[k].userNumber.toInt());
                if (r >= 0)
                    m_namesModel->setTint(r, enrolled[k].rawCardData.trimmed().size() == 12);
            }
            moveToRow(row);
            LoadGlobal(firstUser);
            LoadLocks(0);
            e.EnrolCount = QStringLiteral("1");
            break;
        }
        }
    } catch (const DbError& err) {
        texts::ShowErrorBox(err, QStringLiteral("AssignCards"));
    }
    // Reached after every outcome and after a reported database error, so the reader works again
    // in this window.
    m_reader->OpenPort(datastore::current().CommPortNo, 0, 1);
    e.SeqAddOn = false;
}

// Asks first, and changes nothing unless the answer is Yes. The card boxes serve both the question
// and the removal, so they are cleared only once the removal has succeeded.
void GlobalUsersWindow::RemoveCard()
{
    if (globalUsers().GblUsersLoading)
        return;
    const int row = currentRow();
    if (row < 0)
        return;
    const int userId = m_namesModel->userIdAt(row);
    // The question names the user and the card it takes away, as the record form shows them.
    const QString question =
        users::removeCardQuestion(userId, m_namesModel->index(row, 1).data().toString(),
                                  {m_cardTypeBox->text(), m_facilityBox->text(),
                                   m_cardCodeBox->text(), m_rawDataBox->text()});
    if (platform::prompt().message(question, platform::MsgButtons::YesNo, platform::MsgIcon::None,
                                   {}) != platform::MsgAnswer::Yes)
        return;
    saveShownUser();
    try {
        ConnectionScope scope(*this);
        // The last argument tells whether the form shows raw card data, read before the boxes are
        // emptied.
        users::removeCard(connection(), userId, !m_rawDataBox->text().isEmpty());
    } catch (const DbError& err) {
        texts::ShowErrorBox(err, QStringLiteral("Remove Card"));
        // After a failure the form is loaded again and the list tint stays as it was.
        reloadShownUser();
        return;
    }
    // The cast gives the braced list a single element type, which the loop needs to deduce it.
    for (QLineEdit* b : {m_cardTypeBox, m_facilityBox, m_cardCodeBox, m_rawDataBox,
                         static_cast<QLineEdit*>(m_cardIdBox)})
        b->clear();
    m_namesModel->setTint(row, false);
    reloadShownUser();
    LoadLocks(userId);
}

// Index 1 searches by card: the port is opened afresh and typing is disabled, since the reader
// supplies the search value. Any other index enables typing again and leaves the port alone.
void GlobalUsersWindow::chooseSearchKind(int index)
{
    if (index == 1) {
        m_reader->ClosePort();
        m_reader->OpenPort(datastore::current().CommPortNo, 0, 1);
        m_searchBox->setEnabled(false);
        m_reader->Waggle();
    } else {
        m_searchBox->setEnabled(true);
    }
}

void GlobalUsersWindow::CardRead(const QString& iRawCardData, const QString& /*CardType*/,
                                 const QString& ValidRead)
{
    // The signal stays connected in every search mode, so reads are dropped here unless card
    // search is chosen; ValidRead is text and must match "True" exactly.
    if (m_searchKindBox->currentIndex() != 1 || ValidRead != QLatin1String("True"))
        return;
    std::optional<users::CardHolder> holder;
    try {
        ConnectionScope scope(*this);
        holder = users::findUserByCard(connection(), iRawCardData);
    } catch (const DbError& err) {
        texts::ShowErrorBox(err, QStringLiteral("Card Search"));
        return;
    }
    // An unknown card leaves the list and the shown record untouched.
    if (!holder) {
        platform::tell(LangText(2406), platform::MsgIcon::Information);
        return;
    }
    ConnectionScope outer(*this);
    // The shown record must be saved before the list is refilled, because its row is about to be
    // replaced.
    saveShownUser();
    QStringList headings;
    // The three headings are taken from the present list so that the result list keeps them.
    for (int c = 0; c < 3; ++c)
        headings << m_namesModel->headerData(c, Qt::Horizontal).toString();
    NameRow found;
    found.userId = holder->userId;
    found.name = holder->name;
    found.code = holder->code;
    // The user was found by a card, so the tint is set without checking the card's length.
    found.cardTint = true;
    fillNamesList({found}, ListMode::CardSearch, headings);
    showFirstRow();
}

} // namespace users
