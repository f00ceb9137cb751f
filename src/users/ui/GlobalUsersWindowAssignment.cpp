// The Global Users window's user assignment: the door grid's cycle and its placement boxes, the
// bulk add of selected users, Delete User with its removal from every lock, and the import of
// lock slots handed over by the Lock Data window.
#include "users/ui/GlobalUsersWindow.h"

#include "datastore/AccountDb.h"
#include "datastore/State.h"
#include "platform/Prompt.h"
#include "shell/ui/MainWindow.h"
#include "texts/ErrorBox.h"
#include "texts/TextTable.h"
#include "users/DoorGrid.h"
#include "users/FixedTexts.h"
#include "users/LockData.h"
#include "users/LockDataState.h"
#include "users/UserAssignment.h"
#include "users/ui/AddUserDialog.h"
#include "users/ui/LockDataWindow.h"
#include "users/ui/NamesListModel.h"
#include "users/ui/RuleLineEdit.h"

#include <QApplication>
#include <QCheckBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QTableView>
#include <QTableWidget>

namespace users {

using platform::Database;
using platform::DbError;
using texts::LangText;

namespace {

// The callback keeps just the parent pointer, so it must not be called after that widget is gone.
// Each call puts the caption and prompt into the shared state before the dialog opens and the
// answer afterwards: -1 for a choice, entry 0 included, and 0 when the optional comes back empty.
Chooser chooserOver(QWidget* parent)
{
    return [parent](const QString& caption, const QString& prompt, const QStringList& entries) {
        GlobalUsersState& g = globalUsers();
        g.AddUserCaption = caption;
        g.AddUserPrompt = prompt;
        const std::optional<int> chosen = AddUserDialog::choose(caption, prompt, entries, parent);
        g.AddUserResult = chosen ? -1 : 0;
        return chosen;
    };
}

bool mastersAreHidden()
{
    return mastersHidden(datastore::current().MasterSecurityLevel);
}

// A door's cell background is also where its state is kept: doorColour reads it back, and the
// double click and the right click compare it with these values. They must stay distinct from each
// other and equal to the colours paintDoors sets, or a door would take the wrong step or none.
const QColor kNoLock(225, 225, 225);
const QColor kNotIn(255, 255, 255);
const QColor kEnabled(0, 255, 0);
const QColor kDisabled(255, 0, 0);

// The word that, typed into the door grid with nothing before it, answers.
const QString kGridWord = QStringLiteral("glfgsi");

} // namespace

void GlobalUsersWindow::buildAssignment()
{
    for (QCheckBox* box : {m_allLocksBox, m_firstSlotBox, m_supervisorBox}) {
        box->setEnabled(true);
        // toggled also fires when code calls setChecked with a new value, so placementBoxClicked
        // runs for the changes it makes itself and for those of endDoorStep. With clicked in its
        // place the shared flags would no longer follow the boxes.
        connect(box, &QCheckBox::toggled, this,
                [this, box](bool checked) { placementBoxClicked(box, checked); });
    }
    // Master and supervisor slots are not offered while they are hidden.
    m_supervisorBox->setEnabled(!mastersAreHidden());
    m_deleteUserButton->setEnabled(true);
    connect(m_deleteUserButton, &QPushButton::clicked, this, &GlobalUsersWindow::deleteUser);
    // Row and column count from 0 and ten doors fill a row: row 2, column 4 is 2 * 10 + 4 + 1 =
    // door 25. Cells past 96 are turned away in doorDoubleClicked.
    connect(m_doorGrid, &QTableWidget::cellDoubleClicked, this,
            [this](int row, int column) { doorDoubleClicked(row * 10 + column + 1); });
    // The slot remembered from the last removal counts only while the current cell stays put;
    // moving to another door forgets it.
    connect(m_doorGrid, &QTableWidget::currentCellChanged, this,
            [] { globalUsers().DoorSlotNo = 0; });
    m_doorGrid->viewport()->installEventFilter(this);
}

// Each setChecked here that changes a box calls this method again for that box. Ticking all locks
// while supervisor is ticked ticks first slot, whose nested call sets FirstEmptySlotOn and
// AddUserResult and unticks supervisor, and that in turn clears SupervisorOn. setChecked with the
// value a box already has emits nothing, which ends the chain.
void GlobalUsersWindow::placementBoxClicked(QCheckBox* box, bool checked)
{
    GlobalUsersState& g = globalUsers();
    if (box == m_firstSlotBox) {
        g.FirstEmptySlotOn = checked;
        g.AddUserResult = checked ? -1 : 0;
        if (checked)
            m_supervisorBox->setChecked(false);
    } else if (box == m_allLocksBox) {
        if (checked) {
            m_firstSlotBox->setChecked(true);
            m_supervisorBox->setChecked(false);
        }
    } else if (box == m_supervisorBox) {
        g.SupervisorOn = checked;
        if (checked) {
            m_allLocksBox->setChecked(false);
            m_firstSlotBox->setChecked(false);
        }
    }
}

// The caller passes the state the all-locks box had before the step. A first-slot tick that came
// with all locks goes away with it, while one set on its own stays for the next door.
void GlobalUsersWindow::endDoorStep(bool allLocksWasOn)
{
    if (allLocksWasOn)
        m_firstSlotBox->setChecked(false);
    m_allLocksBox->setChecked(false);
    m_supervisorBox->setChecked(false);
    GlobalUsersState& g = globalUsers();
    g.AddUserPrompt.clear();
    g.AddUserCaption.clear();
}

// One call is one step of the cycle, picked by the cell's colour: white adds the user, green
// disables, red removes. A grey door matches none of the three and changes no lock.
void GlobalUsersWindow::doorDoubleClicked(int door)
{
    if (door < 1 || door > 96 || m_shownUserId <= 0 || !validateFocusedField())
        return;
    DoorGridUser user;
    user.userId = m_shownUserId;
    user.pin = m_pinBox->text();
    user.rawCardData = m_rawDataBox->text();
    if (!hasCredential(user)) {
        platform::prompt().message(LangText(2432), platform::MsgButtons::Ok,
                                   platform::MsgIcon::Exclamation, {});
        return;
    }
    const int row = currentRow();
    user.name = row >= 0 ? m_namesModel->rows().at(row).name : QString();
    user.cardType = m_cardTypeBox->text();
    user.facility = m_facilityBox->text();
    user.cardCode = m_cardCodeBox->text();
    user.cardId = m_cardIdBox->text();
    for (int i = 0; i < 4; ++i) {
        user.groups[i] = m_groupBoxes[i]->isChecked();
        user.levels[i] = m_levelBoxes[i]->isChecked();
    }
    GlobalUsersState& g = globalUsers();
    // Colour and tick are read before the step, since LoadLocks repaints the grid afterwards and
    // the code below still has to know which step was taken.
    const QColor colour = doorColour(door);
    const bool allLocks = m_allLocksBox->isChecked();
    DoorGridOutcome outcome;
    bool failed = false;
    {
        platform::BusyPointer busy;
        // connection() is called with a ConnectionScope alive, here and in the window's other
        // methods; keep the scope ahead of it in the block.
        ConnectionScope scope(*this);
        try {
            Database& db = connection();
            if (colour == kNotIn) {
                DoorGridOptions options;
                options.allLocks = allLocks;
                options.firstEmptySlot = m_firstSlotBox->isChecked();
                options.supervisor = m_supervisorBox->isChecked();
                options.mastersHidden = mastersAreHidden();
                options.lastRemovedSlot = g.DoorSlotNo;
                options.lastRemovedLockNo = m_lastRemovedLockNo;
                outcome = addToDoors(db, user, door, options, chooserOver(this));
            } else if (colour == kEnabled) {
                outcome = disableInDoors(db, user.userId, door, allLocks);
            } else if (colour == kDisabled) {
                outcome = removeFromDoors(db, user.userId, door, allLocks);
            }
        } catch (const DbError& e) {
            failed = true;
            texts::ShowDbFailure(e);
        }
        LoadLocks(user.userId);
    }
    if (outcome.refused && !failed)
        return; // the boxes keep their state after a refusal
    // Door 37 goes to row 36 / 10 = 3, column 36 % 10 = 6. Moving the current cell fires
    // currentCellChanged, which sets DoorSlotNo to 0, as paintDoors does during the reload. The
    // removed slot must therefore be stored after both.
    if (outcome.lastAddedDoor > 0)
        m_doorGrid->setCurrentCell((outcome.lastAddedDoor - 1) / 10,
                                   (outcome.lastAddedDoor - 1) % 10);
    g.DoorSlotNo = outcome.lastRemovedSlot;
    m_lastRemovedLockNo = outcome.lastRemovedLockNo;
    if (colour == kNotIn)
        g.SupervisorOn = false;
    endDoorStep(allLocks);
}

void GlobalUsersWindow::doorGridRightClick(const QPoint& pos, const QPoint& globalPos)
{
    // The door under the mouse, not the current cell: a right press does not move the current
    // cell, which still stands on the door last clicked.
    const QTableWidgetItem* cell = m_doorGrid->itemAt(pos);
    if (!cell || cell->text().isEmpty() || m_shownUserId <= 0)
        return;
    const int door = cell->text().toInt();
    const QColor colour = doorColour(door);
    if (colour == kNoLock)
        return;
    QString text;
    try {
        ConnectionScope scope(*this);
        text = doorPopupText(connection(), m_shownUserId, door, doorModel(door), colour == kNotIn);
    } catch (const DbError& e) {
        texts::ShowDbFailure(e);
        return;
    }
    QMenu popup(this);
    popup.setObjectName(QStringLiteral("PopupMessage"));
    QAction* item = popup.addAction(text);
    item->setObjectName(QStringLiteral("PopupMessage1"));
    popup.exec(globalPos);
}

bool GlobalUsersWindow::doorGridKeyPressed(QKeyEvent* key)
{
    // The keypad modifier is not in the mask, so Enter on the number pad counts as plain.
    const bool plain = !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier |
                                             Qt::MetaModifier | Qt::ShiftModifier));
    switch (key->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
        if (!plain)
            break;
        if (const QTableWidgetItem* cell = m_doorGrid->currentItem();
            cell && !cell->text().isEmpty())
            doorDoubleClicked(cell->text().toInt());
        return true;
    case Qt::Key_F10:
        if (key->modifiers() != Qt::ShiftModifier)
            break;
        openMenuByKey(m_doorGrid);
        return true;
    default:
        break;
    }
    if (!key->text().isEmpty())
        doorGridKey(key->text());
    return false;
}

void GlobalUsersWindow::openMenuByKey(QWidget* view)
{
    if (view == m_doorGrid) {
        const QTableWidgetItem* cell = m_doorGrid->currentItem();
        if (!cell)
            return;
        // visualItemRect gives viewport coordinates, the same that itemAt expects, so one point
        // serves for finding the door and, mapped to the screen, for placing the menu.
        const QPoint at = m_doorGrid->visualItemRect(cell).center();
        doorGridRightClick(at, m_doorGrid->viewport()->mapToGlobal(at));
        return;
    }
    const QModelIndex current = m_namesList->currentIndex();
    const QPoint at = current.isValid() ? m_namesList->visualRect(current).center() : QPoint();
    namesListRightClick(m_namesList->viewport()->mapToGlobal(at));
}

void GlobalUsersWindow::doorGridKey(const QString& text)
{
    m_typedKeys += text;
    if (m_typedKeys == kGridWord) {
        m_typedKeys.clear();
        platform::prompt().message(fixed::HiddenWordNotice, platform::MsgButtons::Ok,
                                   platform::MsgIcon::Exclamation, {});
    }
}

// ---- bulk add, removal, Delete User ------------------------------------------------------------

void GlobalUsersWindow::SelUsersToLock()
{
    if (!validateFocusedField())
        return;
    QVector<int> userIds;
    for (const QModelIndex& i : m_namesList->selectionModel()->selectedRows())
        userIds.append(m_namesModel->userIdAt(i.row()));
    if (userIds.isEmpty() && currentRow() >= 0)
        userIds.append(m_namesModel->userIdAt(currentRow()));
    if (userIds.isEmpty())
        return;
    ConnectionScope outer(*this);
    // bulkAddUsers gets user numbers and no form values, so what was typed in the form has to be
    // stored first or it would not reach the locks.
    saveShownUser();
    {
        platform::BusyPointer busy;
        ConnectionScope scope(*this);
        try {
            BulkAddOptions options;
            options.supervisor = m_supervisorBox->isChecked();
            options.firstEmptySlot = m_firstSlotBox->isChecked();
            options.mastersHidden = mastersAreHidden();
            bulkAddUsers(connection(), userIds, options, chooserOver(this));
        } catch (const DbError& e) {
            texts::ShowDbFailure(e);
        }
        m_supervisorBox->setChecked(false);
        // The shown user may be among those placed.
        LoadLocks(m_shownUserId);
    }
}

void GlobalUsersWindow::deleteUser()
{
    GlobalUsersState& g = globalUsers();
    // The destructor lowers DeletingUser on every way out, the early returns and the answer No
    // included.
    struct Deleting {
        GlobalUsersState& g;
        explicit Deleting(GlobalUsersState& s) : g(s) { g.DeletingUser = true; }
        ~Deleting() { g.DeletingUser = false; }
    } deleting(g);
    if (g.GblUsersLoading || !validateFocusedField())
        return;
    const int row = currentRow();
    if (row < 0)
        return;
    const int userId = m_namesModel->userIdAt(row);
    if (platform::prompt().message(
            LangText(2441) + QLatin1Char(' ') + QString::number(userId) + QLatin1Char(' ') +
                LangText(2442) + QLatin1Char('\n') + QString(8, QLatin1Char(' ')) + LangText(2443),
            platform::MsgButtons::YesNo, platform::MsgIcon::None, {}) != platform::MsgAnswer::Yes)
        return;
    ConnectionScope outer(*this);
    saveShownUser();
    {
        // The removal from every lock and the emptying of the row stand or fall together.
        platform::BusyPointer busy;
        // A refusal and a database error both end in RemovalRefused, so one test below covers
        // them. The flag is put back before that return, for it is shared state and would
        // otherwise outlive this call.
        g.RemovalRefused = false;
        try {
            g.RemovalRefused = !deleteGlobalUser(connection(), userId);
        } catch (const DbError& e) {
            g.RemovalRefused = true;
            texts::ShowDbFailure(e);
        }
    }
    if (g.RemovalRefused) {
        g.RemovalRefused = false;
        return;
    }
    LoadLocks(userId);
    m_namesModel->setName(row, QString());
    m_namesModel->setCode(row, QString());
    m_namesModel->setTint(row, false);
    // If the deleted user is the one shown, the form still holds the old values. Reloading brings
    // the form and m_loadedRecord in line with the emptied row; without it the next edit of a
    // field would store the old record again.
    if (userId == m_shownUserId) {
        LoadGlobal(userId);
        LoadLocks(userId);
    }
}

// ---- import -------------------------------------------------------------------------------------

void ImportUsers()
{
    // A failed cast writes null to main, so it is null after the loop if no main window was found.
    // The import then still runs, with a chooser that has no parent, and just the switch of
    // windows is left out.
    shell::MainWindow* main = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
        if ((main = qobject_cast<shell::MainWindow*>(w)))
            break;
    bool toGlobalUsers = false;
    {
        platform::BusyPointer busy;
        try {
            Database db = datastore::openAccountDb();
            toGlobalUsers =
                importSlots(db, datastore::current().CurLockNo,
                            importedSlotNumbers(lockData().ImportSlots), chooserOver(main));
        } catch (const DbError& e) {
            texts::ShowDbFailure(e);
        }
    }
    globalUsers().AddUserResult = toGlobalUsers ? -1 : 0;
    if (!main)
        return;
    // The Lock Data window closed itself for the import and goes only at the next event loop
    // pass: it goes now, so that the window opened next is loaded afresh.
    main->unloadChild(QStringLiteral("Form1"));
    main->showChild(toGlobalUsers ? QStringLiteral("GblUsers") : QStringLiteral("Form1"));
}

} // namespace users
