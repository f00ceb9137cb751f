// The Global Users window's record form and door grid: showing and saving the user shown, the
// write-through of fields and the PIN's rules, the validators that run when the focus leaves a
// field, and the door grid's colours.
#include "users/ui/GlobalUsersWindow.h"

#include "accounts/LockTables.h"
#include "datastore/Binary.h"
#include "platform/Prompt.h"
#include "texts/ErrorBox.h"
#include "texts/TextTable.h"
#include "users/FormRules.h"
#include "users/GlobalUserWrites.h"
#include "users/HeldSlots.h"
#include "users/ui/GlobalUsersWindowShared.h"
#include "users/ui/LimitedTextEdit.h"
#include "users/ui/NamesListModel.h"
#include "users/ui/RuleLineEdit.h"

#include <QApplication>
#include <QCheckBox>
#include <QContextMenuEvent>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QTableView>
#include <QTableWidget>
#include <QTimer>

namespace users {

using platform::Database;
using platform::DbError;
using texts::LangText;
using namespace globalusers;

// ---- record form -------------------------------------------------------------------------------

GlobalUserRecord GlobalUsersWindow::formRecord() const
{
    // `user` is not filled here, as no box supplies it; whoever compares or keeps this record has
    // to copy it from m_loadedRecord first. Texts are taken as typed, untrimmed.
    GlobalUserRecord r;
    r.firstName = m_firstNameBox->text();
    r.lastName = m_lastNameBox->text();
    r.address = m_addressBox->text();
    r.city = m_cityBox->text();
    r.state = m_stateBox->text();
    r.zip = m_zipBox->text();
    r.social = m_socialBox->text();
    r.phone = m_phoneBox->text();
    r.comments = m_commentsBox->toPlainText();
    r.code = m_pinBox->text();
    r.cardType = m_cardTypeBox->text();
    r.facility = m_facilityBox->text();
    r.cardCode = m_cardCodeBox->text();
    r.cardId = m_cardIdBox->text();
    r.rawCardData = m_rawDataBox->text();
    for (int i = 0; i < 4; ++i) {
        r.groups[i] = m_groupBoxes[i]->isChecked();
        r.levels[i] = m_levelBoxes[i]->isChecked();
    }
    return r;
}

// A refused name does not stop the save: both name parts fall back to the loaded ones and the
// other fields go through as typed. The caller learns of it through refusal, which is set or
// emptied on each call.
GlobalUserRecord GlobalUsersWindow::recordToStore(std::optional<NameRefusal>& refusal) const
{
    GlobalUserRecord r = formRecord();
    refusal = refusedName(r);
    if (refusal) {
        r.firstName = m_loadedRecord.firstName;
        r.lastName = m_loadedRecord.lastName;
    }
    return r;
}

void GlobalUsersWindow::fillForm(const GlobalUserRecord& r)
{
    m_firstNameBox->setText(r.firstName);
    m_lastNameBox->setText(r.lastName);
    m_addressBox->setText(r.address);
    m_cityBox->setText(r.city);
    m_stateBox->setText(r.state);
    m_zipBox->setText(r.zip);
    m_socialBox->setText(r.social);
    m_phoneBox->setText(r.phone);
    m_commentsBox->setPlainText(r.comments);
    m_pinBox->setText(r.code);
    for (int i = 0; i < 4; ++i) {
        m_groupBoxes[i]->setChecked(r.groups[i]);
        m_levelBoxes[i]->setChecked(r.levels[i]);
    }
    m_cardTypeBox->setText(r.cardType);
    m_facilityBox->setText(r.facility);
    m_cardCodeBox->setText(r.cardCode);
    m_cardIdBox->setText(r.cardId);
    m_rawDataBox->setText(r.rawCardData);
}

// Empties the boxes but leaves m_shownUserId and m_loadedRecord alone. The caller must then load a
// user or set m_shownUserId to 0, or saveShownUser would find a difference and store the empty
// form.
void GlobalUsersWindow::ClearGbl()
{
    fillForm(GlobalUserRecord{});
}

void GlobalUsersWindow::LoadGlobal(int userId)
{
    ClearGbl();
    setUpdatesEnabled(false);
    try {
        ConnectionScope scope(*this);
        Database& db = connection();
        const std::optional<GlobalUserRecord> record = readGlobalUser(db, userId);
        if (!record)
            throw DbError(platform::DbErrorNo::NoCurrentRecord,
                          QStringLiteral("No current record."));
        fillForm(*record);
        m_userNumberLabel->setText(LangText(2367) + QLatin1Char(' ') + QString::number(userId));
        // From here on the form counts as this user's. The number and the loaded record must
        // change together: saveShownUser compares the form with m_loadedRecord and writes to
        // m_shownUserId.
        m_shownUserId = userId;
        m_loadedRecord = *record;
        m_pinOnEntry = record->code;
        const int row = m_namesModel->rowOfUser(userId);
        m_namesModel->setName(row, record->user);
        m_namesModel->setCode(row, record->code);
    } catch (const DbError& e) {
        // The form has been emptied by now, and 0 keeps it from being saved over the user.
        // Painting is switched on again before the message, so that the window can be drawn while
        // the box is open.
        m_shownUserId = 0;
        setUpdatesEnabled(true);
        texts::ShowErrorBox(e, QStringLiteral("Load Global"), texts::ErrorName::Alone);
        return;
    }
    setUpdatesEnabled(true);
}

void GlobalUsersWindow::refreshListCells(int userId, const GlobalUserRecord& stored, bool withCode)
{
    const int row = m_namesModel->rowOfUser(userId);
    m_namesModel->setName(row, stored.firstName.trimmed() + QLatin1Char(' ') +
                                   stored.lastName.trimmed());
    if (withCode)
        m_namesModel->setCode(row, m_pinBox->text().trimmed());
}

// Returns whether the write went through. SavingRecord is up for the length of the write, which
// makes currentRowChanged and searchNames do nothing. After a DbError the reload drops what was
// typed.
bool GlobalUsersWindow::runSave(const std::function<void()>& write)
{
    GlobalUsersState& g = globalUsers();
    g.SavingRecord = true;
    bool stored = true;
    try {
        write();
    } catch (const DbError& e) {
        texts::ShowErrorBox(e, QStringLiteral("Global Update"), texts::ErrorName::Alone);
        stored = false;
    }
    // The busy state ends on every path, so that a failed save leaves no list move or save
    // blocked; after a failure the form shows again what is stored.
    g.SavingRecord = false;
    g.CodesBusy = false;
    if (!stored)
        reloadShownUser();
    return stored;
}

// False comes back in one case only, a refused name, and holds the focus in the name field. A
// database error gives true: it has been reported and the form reloaded, so nothing is left in the
// field to correct.
bool GlobalUsersWindow::storeRecord(int userId, unsigned slotFields)
{
    const GlobalUsersState& g = globalUsers();
    const bool withCode = !g.CodesBusy;
    const bool save = !g.GblUsersLoading;
    std::optional<NameRefusal> refusal;
    const bool stored = runSave([&] {
        ConnectionScope scope(*this);
        const GlobalUserRecord record = recordToStore(refusal);
        writeThroughFields(connection(), userId, record, save, withCode, slotFields);
        if (!save)
            return;
        refreshListCells(userId, record, withCode);
        if (userId == m_shownUserId) {
            // The loaded record follows what was written, or the next saveShownUser would store it
            // again. A code left out keeps its loaded value, and so does a refused name, so the
            // form and the record still differ there and a later save tries again.
            GlobalUserRecord saved = record;
            saved.user = m_loadedRecord.user;
            if (!withCode)
                saved.code = m_loadedRecord.code;
            m_loadedRecord = saved;
        }
    });
    if (stored && refusal && save) {
        // The box keeps what was typed, for the user to correct; the user keeps the stored name.
        platform::tell(refusal->message, platform::MsgIcon::Exclamation);
        return false;
    }
    return true;
}

void GlobalUsersWindow::UpdateGlobal(int userId)
{
    GlobalUsersState& g = globalUsers();
    if (m_namesModel->rowCount() == 0) {
        g.SavingRecord = false;
        g.CodesBusy = false;
        return;
    }
    if (g.GblUsersLoading || userId <= 0)
        return;
    storeRecord(userId, 0);
}

void GlobalUsersWindow::reloadShownUser()
{
    // The number is copied because a failed LoadGlobal sets m_shownUserId to 0, and LoadLocks
    // still needs it.
    const int userId = m_shownUserId;
    if (userId <= 0)
        return;
    ConnectionScope scope(*this);
    LoadGlobal(userId);
    LoadLocks(userId);
}

void GlobalUsersWindow::saveShownUser()
{
    if (m_shownUserId <= 0 || m_namesModel->rowCount() == 0)
        return;
    // formRecord leaves `user` empty, so without the copy below the comparison would fail for any
    // user who has one stored, and leaving an untouched form would write it.
    GlobalUserRecord form = formRecord();
    form.user = m_loadedRecord.user;
    if (form == m_loadedRecord)
        return;
    UpdateGlobal(m_shownUserId);
}

bool GlobalUsersWindow::fieldValidate(unsigned slotFields)
{
    if (m_namesModel->rowCount() == 0 || m_shownUserId <= 0)
        return true;
    return storeRecord(m_shownUserId, slotFields);
}

// True means the PIN is refused, the reverse of fieldValidate and runValidator, where true lets
// the focus go. runValidator turns the answer round.
bool GlobalUsersWindow::PinValidate()
{
    return pinValidate(false);
}

// Checks the PIN, then stores it with the rest of the record. With closing set, a refusal does not
// touch the focus and the doors are not repainted. m_pinOnEntry is both what a refusal puts back
// and what decides whether the PIN counts as changed.
bool GlobalUsersWindow::pinValidate(bool closing)
{
    if (m_namesModel->rowCount() == 0 || m_shownUserId <= 0)
        return false;
    platform::BusyPointer busy;
    const int userId = m_shownUserId;
    const QString pin = m_pinBox->text().trimmed();
    auto restore = [this, closing] {
        m_pinBox->setText(m_pinOnEntry);
        if (!closing) {
            m_pinBox->selectAll();
            m_pinBox->setFocus();
        }
    };
    ConnectionScope scope(*this);
    PinVerdict verdict;
    try {
        Database& db = connection();
        verdict = checkPin(db, userId, pin, accounts::lockCodesFromSettings().masterCode);
    } catch (const DbError& e) {
        texts::ShowDbFailure(e);
        restore();
        return true;
    }
    switch (verdict.kind) {
    // Here what was typed stays in the box, to be completed; the other refusals put back the PIN
    // held on entry.
    case PinVerdict::TooShort:
        platform::tell(LangText(2420), platform::MsgIcon::Exclamation);
        return true;
    case PinVerdict::CodeRule:
        platform::tell(LangText(2417) + QLatin1Char(' ') + verdict.verdict,
                       platform::MsgIcon::Exclamation);
        restore();
        return true;
    case PinVerdict::MasterSlot:
        platform::tell(LangText(2418) + QLatin1Char(' ') + QString::number(verdict.door) +
                           QStringLiteral("\r\n") + LangText(2419),
                       platform::MsgIcon::Exclamation);
        restore();
        return true;
    case PinVerdict::Accepted:
        break;
    }
    QVector<int> doorsLeft;
    const bool stored = runSave([&] {
        // A refused name stays out here too; the next save of the record names it.
        std::optional<NameRefusal> refusal;
        GlobalUserRecord record = recordToStore(refusal);
        // Whether the PIN changed is judged against m_pinOnEntry, so that value may move on only
        // after this call. If writePin throws, the lines below do not run and the reload in
        // runSave sets the baselines again.
        doorsLeft = writePin(connection(), userId, record, pin, pin != m_pinOnEntry);
        refreshListCells(userId, record, true);
        record.code = pin;
        record.user = m_loadedRecord.user;
        m_loadedRecord = record;
        m_pinOnEntry = pin;
    });
    if (!stored)
        return false;
    if (!doorsLeft.isEmpty() && !closing)
        LoadLocks(userId); // the doors the user left show as such at once
    return false;
}

// ---- focus and validators ----------------------------------------------------------------------

bool GlobalUsersWindow::runValidator(QWidget* field)
{
    // True lets the focus go. Just the names and the PIN can refuse; for card ID, groups and
    // levels the answer is dropped, as a false from there is about the name. State, social and
    // phone are only reshaped here and are stored with the record later.
    if (field == m_firstNameBox || field == m_lastNameBox) {
        return fieldValidate(SlotName);
    } else if (field == m_cardIdBox) {
        fieldValidate(SlotCardId);
    } else if (field == m_stateBox) {
        m_stateBox->setText(m_stateBox->text().toUpper());
    } else if (field == m_socialBox) {
        m_socialBox->setText(formatSocial(m_socialBox->text()));
    } else if (field == m_phoneBox) {
        m_phoneBox->setText(formatPhone(m_phoneBox->text()));
    } else if (field == m_pinBox) {
        return !PinValidate();
    } else {
        for (int i = 0; i < 4; ++i) {
            // The shift needs the four group flags on neighbouring bits, and the four level flags
            // likewise: i = 2 picks the bit two places above SlotGroup1.
            if (field == m_groupBoxes[i])
                fieldValidate(SlotGroup1 << i);
            else if (field == m_levelBoxes[i])
                fieldValidate(SlotLevel1 << i);
        }
    }
    return true;
}

// For commands that can start without moving the focus, such as a menu or a key: the focused field
// is checked as if it were left. False tells the caller to give up. A focus outside the window, or
// a call made during a validator, passes.
bool GlobalUsersWindow::validateFocusedField()
{
    if (m_refused)
        return false;
    QWidget* focused = QApplication::focusWidget();
    if (!focused || !isAncestorOf(focused) || m_validating)
        return true;
    // Validators may open message boxes, which take the focus; the flag keeps the FocusOut that
    // follows from starting a second validation.
    m_validating = true;
    const bool accepted = runValidator(focused);
    m_validating = false;
    if (!accepted)
        refuseFocusLeave(focused);
    return accepted;
}

void GlobalUsersWindow::refuseFocusLeave(QWidget* field)
{
    m_refused = field;
    // The focus change under way has to finish first, as setFocus called from inside it could be
    // undone. m_refused stays set until the focus is back, and eventFilter uses that to hold back
    // presses and keys and to skip validating the field being left.
    QTimer::singleShot(0, this, [this, field] {
        field->setFocus(Qt::OtherFocusReason);
        if (auto* edit = qobject_cast<QLineEdit*>(field))
            edit->selectAll();
        m_refused = nullptr;
    });
}

bool GlobalUsersWindow::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    auto* widget = qobject_cast<QWidget*>(watched);
    // While a refused field takes the focus back, a press or key elsewhere is held back: the row
    // change, button or command it would start is cancelled.
    if (m_refused && widget && widget != m_refused &&
        (type == QEvent::MouseButtonPress || type == QEvent::MouseButtonDblClick ||
         type == QEvent::MouseButtonRelease || type == QEvent::KeyPress))
        return true;

    // While a refused field takes the focus back, the field it leaves (just entered, and held
    // back from any edit) is not validated: it would only report the refusal again.
    if (type == QEvent::FocusOut && widget && !m_validating && !m_unloaded && !m_refused) {
        // Switching to another window or opening a popup takes the focus away for a while only, so
        // neither counts as leaving the field or the list.
        const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
        if (widget == m_namesList && reason != Qt::ActiveWindowFocusReason &&
            reason != Qt::PopupFocusReason) {
            // Leaving the list keeps only its current row selected.
            const QModelIndex current = m_namesList->currentIndex();
            if (current.isValid())
                m_namesList->selectionModel()->select(current, QItemSelectionModel::ClearAndSelect |
                                                                   QItemSelectionModel::Rows);
        } else if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason) {
            m_validating = true;
            const bool accepted = runValidator(widget);
            m_validating = false;
            if (!accepted)
                refuseFocusLeave(widget);
        }
    } else if (type == QEvent::FocusIn && widget) {
        const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
        if (widget == m_pinBox) {
            m_pinOnEntry = m_pinBox->text().trimmed();
        } else if ((widget == m_socialBox || widget == m_phoneBox) &&
                   reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason) {
            // Selecting at once would be undone by the mouse press that brought the focus, because
            // the line edit places its cursor afterwards. The timer runs after the press; with the
            // field as its context it does nothing if the field is gone.
            QTimer::singleShot(0, widget,
                               [edit = static_cast<QLineEdit*>(widget)] { edit->selectAll(); });
        } else if (widget == m_searchBox && !m_refused && reason != Qt::ActiveWindowFocusReason &&
                   reason != Qt::PopupFocusReason && m_searchBox->isEnabled()) {
            // Entering the search box shows the whole list and then searches for nothing.
            resetNamesSearch();
            // resetNamesSearch has just put its hint in the box. The flag marks the clearing as
            // done by code, and the search is then started by the explicit call.
            m_settingSearch = true;
            m_searchBox->clear();
            m_settingSearch = false;
            searchNames(QString());
        }
    } else if (watched == m_doorGrid->viewport() && type == QEvent::MouseButtonRelease &&
               static_cast<QMouseEvent*>(event)->button() == Qt::RightButton) {
        const auto* release = static_cast<QMouseEvent*>(event);
        doorGridRightClick(release->position().toPoint(), release->globalPosition().toPoint());
        return true;
    } else if (watched == m_doorGrid->viewport() && type == QEvent::MouseButtonPress &&
               static_cast<QMouseEvent*>(event)->button() == Qt::RightButton) {
        return true; // a right press does not move the current cell
    } else if (watched == m_doorGrid && type == QEvent::KeyPress) {
        if (doorGridKeyPressed(static_cast<QKeyEvent*>(event)))
            return true;
    } else if ((watched == m_doorGrid || watched == m_namesList) && type == QEvent::ContextMenu &&
               static_cast<QContextMenuEvent*>(event)->reason() == QContextMenuEvent::Keyboard) {
        // The menu key: the menu of the current door or of the list, where the cell is.
        openMenuByKey(static_cast<QWidget*>(watched));
        return true;
    } else if (watched == m_namesList && type == QEvent::KeyPress &&
               static_cast<QKeyEvent*>(event)->key() == Qt::Key_F10 &&
               static_cast<QKeyEvent*>(event)->modifiers() == Qt::ShiftModifier) {
        openMenuByKey(m_namesList);
        return true;
    } else if (watched == m_namesList->viewport() && type == QEvent::MouseButtonPress) {
        auto* press = static_cast<QMouseEvent*>(event);
        if (press->button() == Qt::RightButton) {
            namesListRightClick(press->globalPosition().toPoint());
            return true; // a right press does not move the list
        }
    }
    return QWidget::eventFilter(watched, event);
}

// ---- door grid ---------------------------------------------------------------------------------

void GlobalUsersWindow::paintDoors(const std::array<DoorColour, 97>& colours)
{
    m_doorGrid->setUpdatesEnabled(false);
    // Index 0 of the array is unused. Door 96 sits at row 95 / 10 = 9, column 95 % 10 = 5. Each of
    // these 96 cells must already have its item when the method is called, since the item is used
    // directly.
    for (int d = 1; d <= 96; ++d) {
        QColor c = kNoLock;
        switch (colours[d]) {
        case DoorColour::NoLock:
            break;
        case DoorColour::NotIn:
            c = kNotIn;
            break;
        case DoorColour::Enabled:
            c = kEnabled;
            break;
        case DoorColour::Disabled:
            c = kDisabled;
            break;
        }
        m_doorGrid->item((d - 1) / 10, (d - 1) % 10)->setBackground(c);
    }
    m_doorGrid->setUpdatesEnabled(true);
    globalUsers().DoorSlotNo = 0; // the grid keeps no slot of the previous user
}

QColor GlobalUsersWindow::doorColour(int door) const
{
    // An invalid colour equals none of the four state colours, so a caller that compares it finds
    // no match.
    if (door < 1 || door > 96)
        return {};
    return m_doorGrid->item((door - 1) / 10, (door - 1) % 10)->background().color();
}

void GlobalUsersWindow::ClrLck()
{
    std::array<DoorColour, 97> grey{};
    grey.fill(DoorColour::NoLock);
    paintDoors(grey);
}

void GlobalUsersWindow::LoadLocks(int userId)
{
    if (userId == 0)
        userId = m_shownUserId;
    try {
        ConnectionScope scope(*this);
        Database& db = connection();
        const DoorLocks locks = readDoorLocks(db);
        for (int d = 1; d <= 96; ++d)
            m_doorModel[d] = locks.model[d];
        UserDoors doors = readUserDoors(db, userId);
        // doorColours throws before paintDoors is entered, so the grid is still untouched when the
        // catch starts. Painting with an empty UserDoors keeps the doors that have a lock apart
        // from those without. The inner try separates this case from database errors.
        try {
            paintDoors(doorColours(locks, doors));
        } catch (const datastore::HexFormatError& e) {
            // The user shows in no door; the bad set is reported once per user.
            paintDoors(doorColours(locks, UserDoors{}));
            // The grid is loaded again at each row change and door step, so without this set the
            // same message would return each time.
            if (!m_badDoorsReported.contains(userId)) {
                m_badDoorsReported.insert(userId);
                texts::ShowErrorBox(e.number(), QStringLiteral("Load Locks"),
                                    e.description() + QStringLiteral(" (") + LangText(2367) +
                                        QLatin1Char(' ') + QString::number(userId) +
                                        QLatin1Char(')'));
            }
        }
    } catch (const DbError& e) {
        // After a failed read the doors of the user before must not stay on view, since a double
        // click acts on the colours.
        ClrLck();
        texts::ShowErrorBox(e, QStringLiteral("Load Locks"));
    }
}
} // namespace users
