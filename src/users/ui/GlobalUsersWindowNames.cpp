// The Global Users window's names list: its rows and selection, the name search with its reset,
// and the list's pop-up commands (the code runs and Add User Slot).
#include "users/ui/GlobalUsersWindow.h"

#include "accounts/LockTables.h"
#include "platform/Prompt.h"
#include "shell/ui/MainWindow.h"
#include "texts/ErrorBox.h"
#include "texts/TextTable.h"
#include "texts/ui/ProgressWindow.h"
#include "users/FormRules.h"
#include "users/GlobalUserWrites.h"
#include "users/ui/GlobalUsersWindowShared.h"
#include "users/ui/NamesListModel.h"
#include "users/ui/RuleLineEdit.h"

#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QProgressBar>
#include <QTableView>

#include <algorithm>

namespace users {

using platform::Database;
using platform::DbError;
using texts::LangText;
using namespace globalusers;

namespace {

// Runs a change of the list's current row made by code without the row-change save and load.
class MovingGuard {
public:
    // A count and not a flag, so that guards may nest: the list counts as moved by code until the
    // last one is gone. Copies are barred because a copy's destructor would lower the count once
    // more than it was raised.
    explicit MovingGuard(int& counter) : m_counter(counter) { ++m_counter; }
    ~MovingGuard() { --m_counter; }
    MovingGuard(const MovingGuard&) = delete;
    MovingGuard& operator=(const MovingGuard&) = delete;

private:
    int& m_counter;
};

} // namespace

// ---- names list --------------------------------------------------------------------------------

int GlobalUsersWindow::currentRow() const
{
    return m_namesList->currentIndex().isValid() ? m_namesList->currentIndex().row() : -1;
}

// The range runs from the lowest to the highest selected row and takes in unselected rows between
// them: rows 2, 7 and 4 give {2, 7}. Without a selection both ends are the current row, and {-1,
// -1} means there is none.
QPair<int, int> GlobalUsersWindow::selectedRowRange() const
{
    const QModelIndexList rows = m_namesList->selectionModel()->selectedRows();
    if (rows.isEmpty())
        return {currentRow(), currentRow()};
    int low = rows.first().row();
    int high = low;
    for (const QModelIndex& i : rows) {
        low = qMin(low, i.row());
        high = qMax(high, i.row());
    }
    return {low, high};
}

// Moves the list and nothing else: the form and the doors keep their user until the caller loads
// another. A row outside the model, such as -1 or row 0 of an empty list, clears the selection and
// the current row.
void GlobalUsersWindow::moveToRow(int row)
{
    MovingGuard guard(m_moving);
    if (row < 0 || row >= m_namesModel->rowCount()) {
        m_namesList->selectionModel()->clear();
        return;
    }
    const QModelIndex index = m_namesModel->index(row, 0);
    m_namesList->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect |
                                                              QItemSelectionModel::Rows);
    m_namesList->scrollTo(index);
}

// Fills the list but chooses and loads no user; callers go on with showFirstRow or moveToRow. They
// also save the shown user beforehand, since this method does not look at the form.
void GlobalUsersWindow::fillNamesList(QVector<NameRow> rows, ListMode mode,
                                      const QStringList& headings)
{
    MovingGuard guard(m_moving);
    globalUsers().listMode = mode;
    m_namesModel->setRows(std::move(rows), headings);
    QHeaderView* header = m_namesList->horizontalHeader();
    const QFontMetrics fm(m_namesList->font());
    const QFontMetrics hm(header->font());
    // The widest of three wins: the design width, the heading plus 16 pixels and the sample text
    // plus 12, so that a larger font does not cut off a heading or a number. value() gives an
    // empty heading if the list of headings is too short.
    auto fit = [&](int column, int twips, const QString& widest) {
        return std::max({px(twips), hm.horizontalAdvance(headings.value(column)) + 16,
                         fm.horizontalAdvance(widest) + 12});
    };
    header->setSectionResizeMode(0, QHeaderView::Fixed);
    header->setSectionResizeMode(2, QHeaderView::Fixed);
    m_namesList->setColumnWidth(0, fit(0, 725, QStringLiteral("32767")));
    m_namesList->setColumnWidth(2, fit(2, 905, QStringLiteral("000000")));
}

// Does not save, so the shown user's edits must be stored before the call. moveToRow holds off the
// row-change handling, which is why the user of row 0 is loaded here by hand.
void GlobalUsersWindow::showFirstRow()
{
    if (m_namesModel->rowCount() == 0) {
        moveToRow(-1);
        ClearGbl();
        ClrLck();
        // With 0 here saveShownUser, fieldValidate and pinValidate return early, so the emptied
        // form cannot be written over a user.
        m_shownUserId = 0;
        return;
    }
    moveToRow(0);
    const int userId = m_namesModel->userIdAt(0);
    ConnectionScope scope(*this);
    LoadGlobal(userId);
    LoadLocks(userId);
}

void GlobalUsersWindow::currentRowChanged(int row)
{
    const GlobalUsersState& g = globalUsers();
    if (g.GblUsersLoading || g.SavingRecord || g.CodesBusy || g.SeqAddOn || row < 0)
        return;
    // Until LoadGlobal runs, m_shownUserId and the form still belong to the user being left, so
    // the save has to come before the load.
    ConnectionScope scope(*this);
    // The user left is saved; a form that still holds what was read writes nothing, so a row
    // change never puts back values another window changed meanwhile.
    saveShownUser();
    const int userId = m_namesModel->userIdAt(row);
    LoadGlobal(userId);
    LoadLocks(userId);
}

void GlobalUsersWindow::namesListRightClick(const QPoint& globalPos)
{
    if (globalUsers().listMode == ListMode::NameSearch)
        return;
    if (!validateFocusedField())
        return;
    if (auto* main = qobject_cast<shell::MainWindow*>(window()))
        main->codesMenu()->popup(globalPos);
}
// ---- search ------------------------------------------------------------------------------------

void GlobalUsersWindow::searchNames(const QString& text)
{
    const GlobalUsersState& g = globalUsers();
    if (g.GblUsersLoading || g.SavingRecord || m_searchKindBox->currentIndex() != 0)
        return;
    ConnectionScope outer(*this);
    saveShownUser();
    QVector<NameRow> found;
    try {
        ConnectionScope scope(*this);
        Database& db = connection();
        const QString pattern = nameSearchPattern(text);
        // The whole list is read and filtered here. Rows with a null name are left out whatever
        // the pattern, so even a search for an empty text can show fewer rows than
        // resetNamesSearch does.
        for (const NameRow& row : readNamesList(db))
            if (!row.nameIsNull && likeMatch(pattern, row.name))
                found.append(row);
    } catch (const DbError& e) {
        texts::ShowErrorBox(e, QStringLiteral("Name Search"));
        return;
    }
    fillNamesList(std::move(found), ListMode::NameSearch, namesHeadings());
    showFirstRow();
}

void GlobalUsersWindow::resetNamesSearch()
{
    GlobalUsersState& g = globalUsers();
    platform::BusyPointer busy;
    ConnectionScope outer(*this);
    saveShownUser();
    g.DoorSlotNo = 0;
    // Raised only after saveShownUser, because UpdateGlobal writes nothing while it is up and the
    // edits would be lost. Until it is lowered, row changes and searches do nothing. No guard
    // object lowers it, so each way out has to.
    g.GblUsersLoading = true;
    QVector<NameRow> rows;
    try {
        ConnectionScope scope(*this);
        Database& db = connection();
        rows = readNamesList(db);
    } catch (const DbError& e) {
        g.GblUsersLoading = false;
        texts::ShowErrorBox(e, QStringLiteral("Reset Names Search"));
        return;
    }
    setUpdatesEnabled(false);
    fillNamesList(std::move(rows), ListMode::Full, namesHeadings());
    m_settingSearch = true;
    m_searchBox->setText(QStringLiteral("Type name here."));
    m_settingSearch = false;
    showFirstRow();
    g.GblUsersLoading = false;
    g.listMode = ListMode::Full;
    g.AddUserResult = 0;
    setUpdatesEnabled(true);
}

// ---- code runs and user rows -------------------------------------------------------------------

void GlobalUsersWindow::GenCodes(int all)
{
    if (!validateFocusedField())
        return;
    std::optional<std::pair<int, int>> range;
    QString question;
    if (all == -1) {
        question = LangText(1527) + QLatin1Char('\r') + LangText(1528) + QLatin1Char(' ') +
                   LangText(2462) + QLatin1Char('\r') + LangText(2465);
    } else {
        // One selected row gives a range of that one user, unlike DelCodes, where it stands for
        // everyone.
        const auto [low, high] = selectedRowRange();
        if (low < 0)
            return;
        range = std::pair{m_namesModel->userIdAt(low), m_namesModel->userIdAt(high)};
        question = LangText(2436) + QLatin1Char(' ') + QString::number(range->first) +
                   QLatin1Char(' ') + LangText(2435) + QLatin1Char(' ') +
                   QString::number(range->second) + QLatin1Char(' ') + LangText(2437);
    }
    if (platform::prompt().message(question, platform::MsgButtons::YesNoDefaultNo,
                                   platform::MsgIcon::Question,
                                   QString()) != platform::MsgAnswer::Yes)
        return;
    runCodes(true, range);
}

void GlobalUsersWindow::DelCodes()
{
    if (!validateFocusedField())
        return;
    globalUsers().CodesBusy = false;
    const auto [low, high] = selectedRowRange();
    std::optional<std::pair<int, int>> range;
    QString question;
    // Rows 4 and 4 are equal and leave the range empty, and so does {-1, -1} when the list has no
    // current row. Rows 4 and 6 give a range from the user of row 4 to the user of row 6.
    if (low == high) {
        // One row selected: the run takes every user.
        question = LangText(2433) + QStringLiteral("\r\n") + LangText(2471);
    } else {
        range = std::pair{m_namesModel->userIdAt(low), m_namesModel->userIdAt(high)};
        question = LangText(2434) + QLatin1Char(' ') + QString::number(range->first) +
                   QLatin1Char(' ') + LangText(2435) + QLatin1Char(' ') +
                   QString::number(range->second) + QStringLiteral(" ?\r\n") + LangText(2471);
    }
    if (platform::prompt().message(question, platform::MsgButtons::YesNoDefaultNo,
                                   platform::MsgIcon::Question,
                                   QString()) != platform::MsgAnswer::Yes)
        return;
    runCodes(false, range);
}

void GlobalUsersWindow::runCodes(bool generate, std::optional<std::pair<int, int>> range)
{
    // The save comes before CodesBusy is raised: storeRecord leaves the PIN out while that flag is
    // up, and runSave lowers the flag when it ends. In the other order a typed PIN would not be
    // stored and the run would go on without its busy mark.
    saveShownUser();
    GlobalUsersState& g = globalUsers();
    g.CodesBusy = true;
    platform::BusyPointer busy;
    {
        // The run is one transaction: the progress window holds every other window's commands
        // off while the run lets the windows repaint.
        texts::ProgressWindow progress(this);
        progress.setWindowModality(Qt::ApplicationModal);
        progress.m_messageLabel->setText(LangText(generate ? 1385 : 2342));
        progress.show();
        platform::prompt().processEvents();
        const CodeRunProgress step = [&progress](int done, int total) {
            // The maximum is one above the total, so the bar is not yet full when the last step
            // reports: 200 of 200 shows as 200 of 201.
            progress.m_progressBar->setMaximum(total + 1);
            progress.m_progressBar->setValue(done);
            platform::prompt().processEvents();
        };
        ConnectionScope scope(*this);
        QString report;
        try {
            // Opened once ahead of the run, so that a connection that cannot be made is reported
            // as such and not under the name of the run. The return below leaves before the end of
            // the method and has to lower CodesBusy itself.
            connection();
        } catch (const DbError& e) {
            progress.hide();
            texts::ShowDbFailure(e);
            g.CodesBusy = false;
            return;
        }
        try {
            const CodeRunResult result =
                generate ? generateCodes(connection(), range, codeSource(), step)
                         : deleteCodes(connection(), range,
                                       accounts::lockCodesFromSettings().masterCode, step);
            // The list takes the codes after the whole run has returned. A stopped or failed run
            // throws before this loop and leaves the cells as they were.
            for (const auto& [userId, code] : result.codes)
                m_namesModel->setCode(m_namesModel->rowOfUser(userId), code);
            report = result.report;
            progress.hide();
        } catch (const CodeRunStopped& stop) {
            progress.hide();
            platform::tell(LangText(3000).arg(stop.userId()).arg(kMaxDrawsPerUser),
                           platform::MsgIcon::Exclamation);
        } catch (const DbError& e) {
            progress.hide();
            texts::ShowErrorBox(e, generate ? QStringLiteral("Generate Codes")
                                            : QStringLiteral("Delete Codes"));
        }
        if (!report.isEmpty())
            platform::tell(report, platform::MsgIcon::Information);
    }
    // Row 1 is made current while the run still counts as busy; the form and the door grid then
    // show its user as stored now.
    moveToRow(0);
    const int first = m_namesModel->userIdAt(0);
    if (first > 0) {
        LoadGlobal(first);
        LoadLocks(first);
    }
    g.CodesBusy = false;
}

void GlobalUsersWindow::AddUserSlot()
{
    if (!validateFocusedField())
        return;
    if (platform::prompt().message(LangText(2299) + QStringLiteral("\r\n") + LangText(2300),
                                   platform::MsgButtons::OkCancel, platform::MsgIcon::None,
                                   QString()) != platform::MsgAnswer::Ok)
        return;
    int userId = 0;
    QVector<NameRow> rows;
    const bool fullList = globalUsers().listMode == ListMode::Full;
    try {
        ConnectionScope scope(*this);
        Database& db = connection();
        userId = appendUserRow(db);
        if (userId > 0 && !fullList)
            rows = readNamesList(db);
    } catch (const DbError& e) {
        texts::ShowErrorBox(e, QStringLiteral("Add User Slot"));
        return;
    }
    // appendUserRow answers 0, and does not throw, when it adds no row; the message then names the
    // highest user number allowed.
    if (userId == 0) {
        platform::tell(LangText(3001).arg(kMaxUserId), platform::MsgIcon::Exclamation);
        return;
    }
    if (fullList) {
        NameRow row;
        row.userId = userId;
        row.nameIsNull = true;
        MovingGuard guard(m_moving);
        m_namesModel->appendRow(row);
    } else {
        // After a card search the list shows every user again, the shown user still current.
        saveShownUser();
        fillNamesList(std::move(rows), ListMode::Full, namesHeadings());
        // The form still shows this user, so moving the row is enough and no load follows.
        moveToRow(m_namesModel->rowOfUser(m_shownUserId));
    }
    platform::prompt().processEvents();
}
} // namespace users
