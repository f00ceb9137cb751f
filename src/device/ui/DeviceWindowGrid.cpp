// The device window's configurations and their grid: loading and upkeep of the configuration shown,
// the column widths, and the grid's edits, clicks and keys.

#include "device/ui/DeviceWindow.h"

#include "datastore/AccountDb.h"
#include "datastore/State.h"
#include "device/DeviceCommands.h"
#include "device/DeviceSlots.h"
#include "device/DeviceUpkeep.h"
#include "device/SlotFunction.h"
#include "device/TransferSteps.h"
#include "device/ui/DeviceSlotModel.h"
#include "link/LinkState.h"
#include "platform/Prompt.h"
#include "shell/ui/MainWindow.h"
#include "texts/ErrorBox.h"
#include "texts/TextTable.h"
#include "users/LockDataReport.h"
#include "users/LockDataState.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QEvent>
#include <QFontMetrics>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QStyle>
#include <QTableView>

namespace device::ui {

using texts::LangText;

// Keeps the grid in step with the account database: a configuration is chosen, its empty slots are
// filled, its rows are read into the model, and the view is adjusted. m_carrelConfig names the
// configuration whose rows are shown, while CarrelConfigIdx in the shared state remembers its
// place in the list between reloads. Edits and selection changes are written to the database
// first, and the row is then replaced in the model by what the database returns. User changes are
// refused while refusedWhileBusy says so, and fitColumns has to measure the columns before
// stretchNameColumn can divide the width.
void DeviceWindow::Reload21(int& configId)
{
    datastore::State& s = datastore::current();
    // The parameter is a reference, so a caller that passes 0 finds 1 in its own variable
    // afterwards.
    if (configId == 0)
        configId = 1;
    locklink::current().CommCancel = 0;
    const int slotLimit = slotCount(m_secondGeneration);
    const QString title = LangText(m_secondGeneration ? 1373 : 1372);
    m_titleLabel->setText(title);
    setWindowTitle(title + QLatin1Char('(') + users::trimRight(s.CurAcctDesc) + QLatin1Char(')'));

    std::optional<platform::Database> db = datastore::openAccountDbOrShow();
    if (!db)
        return;
    // One report gathers the findings of the whole reload. It is shown only near the end, so no
    // box interrupts the database work or appears over a half-filled window.
    UpkeepReport report;
    try {
        report = runUpkeep(*db, configId, slotLimit);
        int ignored = 0;
        const QVector<int> ids = configurationIds(*db, &ignored);
        if (ignored > 0)
            report.addProblem(QStringLiteral("%1 configuration rows carry no configuration number "
                                             "from 1 to 40 and are not used.")
                                  .arg(ignored));
        if (!ids.isEmpty()) {
            m_setClockBox->setChecked(readSetTime(*db));
            fillConfigurationList(ids, 1218);
        }
        // The remembered value is a list position, not a configuration number. It may be out of
        // range after a configuration was deleted: with three entries, a stored 3 falls back to 0.
        int index = s.CarrelConfigIdx;
        if (index < 0 || index >= m_configList->count())
            index = 0;
        m_configList->setCurrentIndex(index);
        // The shown configuration is filled too; its door warning is the one just collected.
        UpkeepReport shown;
        if (m_configList->count() > 0) {
            s.CarrelConfigIdx = index;
            m_carrelConfig = m_configList->itemData(index).toInt();
            // The upkeep above was given configId, which need not be the configuration on screen.
            // With numbers 1, 3 and 5 in the list and a remembered index of 2, configuration 5 is
            // shown, so a reload for 1 has to fill 5 separately.
            if (m_carrelConfig != configId)
                fillEmptySlots(*db, m_carrelConfig, slotLimit, shown);
            for (const QString& p : std::as_const(shown.problems))
                report.addProblem(p);
            m_gridCaption->setText(LangText(1223).trimmed() + QLatin1Char(' ') +
                                   QString::number(m_carrelConfig));
        } else {
            // Zero stands for no configuration; readShownRows then gives the model an empty set of
            // rows instead of querying the database.
            m_carrelConfig = 0;
        }
        readShownRows(*db);
    } catch (const platform::DbError& e) {
        texts::ShowErrorBox(e, QStringLiteral("Reload21"));
        return;
    }
    m_retentionList->clear();
    // Texts 1219 to 1222 pair with these values in order, and the value travels as item data. A
    // stored CarrelSecurity of 7 is found at index 2; a value that is not among the four selects
    // index 0.
    const int retention[] = {0, 1, 7, 40};
    for (int i = 0; i < 4; ++i)
        m_retentionList->addItem(LangText(1219 + i), retention[i]);
    const int chosen = m_retentionList->findData(static_cast<int>(s.CarrelSecurity));
    m_retentionList->setCurrentIndex(chosen < 0 ? 0 : chosen);
    retentionChosen(m_retentionList->currentIndex());

    showReport(report, true);
    for (QAction* a : std::as_const(m_lockWindowItems))
        a->setEnabled(!s.CurLockFile.isEmpty() &&
                      shell::MainWindow::windowAvailable(m_windowOfItem.value(a)));
    applyCodeColumn();
    // The port number is changed only while the port is closed, and only when a positive,
    // different number is configured. An open port therefore keeps its current line.
    if (!m_comm1.portOpen() && s.CommPortNo > 0 && m_comm1.commPort() != s.CommPortNo) {
        try {
            m_comm1.setCommPort(s.CommPortNo);
        } catch (const platform::CommError&) {
            // The port keeps its number until it is closed; the next upkeep tries again.
        }
    }
    // Comes last so that the controls and the model's editability agree with whether a transfer is
    // running, whatever the steps above changed.
    applyBusyState();
}

// Rebuilds the list with the configuration number as item data. Numbers may have gaps, so position
// and number must not be mixed: for 1 and 3, index 1 is configuration 3, which callers get through
// itemData.
void DeviceWindow::fillConfigurationList(const QVector<int>& ids, int labelText)
{
    const QString label = LangText(labelText).trimmed();
    m_configList->clear();
    for (int id : ids)
        m_configList->addItem(label + QLatin1Char(' ') + QString::number(id), id);
}

// Shows up to three boxes, one after another. The door warning is left out for the second
// generation, and the send warning appears only when the caller asks for it, as Reload21 does and
// fillAndShow does not.
void DeviceWindow::showReport(const UpkeepReport& report, bool withSendWarning)
{
    if (!report.problems.isEmpty())
        platform::tell(
            QStringLiteral("Some locks could not be used in the device configurations:\r\n") +
                report.problems.join(QStringLiteral("\r\n")),
            platform::MsgIcon::Exclamation, texts::ProgramTitle);
    if (!m_secondGeneration && !report.doorWarning.isEmpty())
        platform::tell(doorWarningMessage(report), platform::MsgIcon::Exclamation,
                       texts::ProgramTitle);
    if (withSendWarning && !report.sendWarning.isEmpty()) {
        // Lets pending events, such as repaints after the earlier boxes, be handled before the
        // next box opens.
        platform::prompt().processEvents();
        platform::tell(sendWarningMessage(report), platform::MsgIcon::Exclamation,
                       QStringLiteral("Carrel Support"));
    }
}

// Rereads the rows of m_carrelConfig and puts the cursor back on the same row number and column,
// since replacing the rows can lose it. If that row no longer exists, or no cell was current, none
// is set. Database errors pass to the caller, so calls belong inside a try block.
void DeviceWindow::readShownRows(platform::Database& db)
{
    const int current = m_grid->currentIndex().isValid() ? m_grid->currentIndex().row() : -1;
    const int column = m_grid->currentIndex().isValid() ? m_grid->currentIndex().column() : 1;
    m_model->setSlots(m_carrelConfig > 0
                          ? readSlots(db, m_carrelConfig, slotCount(m_secondGeneration))
                          : SlotRows());
    if (current >= 0 && current < m_model->rowCount())
        m_grid->setCurrentIndex(m_model->index(current, column));
}

// Sizes the columns from sample texts rather than from the loaded rows, so the widths stay the
// same whichever configuration is shown. It records the natural name width and the full grid width
// for later use.
void DeviceWindow::fitColumns()
{
    const QFontMetrics fm(m_grid->font());
    const QFontMetrics hm(m_grid->horizontalHeader()->font());
    // The wider of sample and heading decides, plus 16 pixels of room: a sample of 60 under a
    // heading of 72 gives 88.
    auto widthFor = [&](int column, const QString& sample) {
        return qMax(fm.horizontalAdvance(sample),
                    hm.horizontalAdvance(m_model->headerData(column, Qt::Horizontal).toString())) +
               16;
    };
    QString longest;
    for (int f = 1; f <= 3; ++f) {
        const QString t = functionDisplayText(QString::number(f));
        if (t.size() > longest.size())
            longest = t;
    }
    QString longestResult;
    for (SlotResult r : {SlotResult::Sent, SlotResult::Received, SlotResult::Failed,
                         SlotResult::NotVisited, SlotResult::NothingToDo}) {
        const QString t = DeviceSlotModel::resultText(r);
        // Compared in pixels, because a text with fewer characters can still be the wider one in a
        // proportional font.
        if (fm.horizontalAdvance(t) > fm.horizontalAdvance(longestResult))
            longestResult = t;
    }
    // The lock name takes what the window gives (stretchNameColumn); the other columns fit their
    // headings and values.
    const int widths[DeviceSlotModel::ColumnCount] = {
        widthFor(DeviceSlotModel::DoorColumn, QStringLiteral("000")),
        widthFor(DeviceSlotModel::NameColumn, QString(18, QLatin1Char('n'))),
        widthFor(DeviceSlotModel::CodeColumn, QStringLiteral("0000000")),
        widthFor(DeviceSlotModel::FunctionColumn, longest + QStringLiteral("MM")),
        widthFor(DeviceSlotModel::SelectedColumn, QStringLiteral("MM")),
        widthFor(DeviceSlotModel::ResultColumn, longestResult + QStringLiteral("M"))};
    QHeaderView* header = m_grid->horizontalHeader();
    header->setStretchLastSection(false);
    // Starts with what surrounds the columns: the row header, the frame on both sides and a
    // vertical scroll bar, so the bar's appearance does not cover the last column.
    int total = m_grid->verticalHeader()->width() + 2 * m_grid->frameWidth() +
                m_grid->style()->pixelMetric(QStyle::PM_ScrollBarExtent) + 4;
    // The widths array is filled by position but read by column number, so its entries must stay
    // in the order of the model's columns.
    for (int c = 0; c < DeviceSlotModel::ColumnCount; ++c) {
        header->setSectionResizeMode(c, QHeaderView::Interactive);
        m_grid->setColumnWidth(c, widths[c]);
        total += widths[c];
    }
    // Lets a column be dragged down to the narrower of the door and selection columns, but no
    // further.
    header->setMinimumSectionSize(qMin(widths[0], widths[4]));
    m_nameColumnWidth = widths[DeviceSlotModel::NameColumn];
    // The window opens wide enough for every column (m_gridFullWidth); a narrower window keeps the
    // door, the name and the code in view and scrolls to the others, instead of squeezing the
    // buttons and options below over one another.
    m_gridFullWidth = total;
    // With a total of 700 and 120, 40 and 90 for function, selection and result, the grid may
    // shrink to 450.
    m_grid->setMinimumWidth(total - widths[DeviceSlotModel::FunctionColumn] -
                            widths[DeviceSlotModel::SelectedColumn] -
                            widths[DeviceSlotModel::ResultColumn]);
    // A few whole rows stay in view however small the window: the notice at the start of a
    // transfer lies over them (showTimedNotice), not over the buttons below.
    constexpr int kRowsAlwaysShown = 4;
    // Heading, four rows, frame and horizontal scroll bar are added up: 26 + 4 * 24 + 2 + 16 makes
    // 140 pixels.
    m_grid->setMinimumHeight(header->sizeHint().height() +
                             kRowsAlwaysShown * m_grid->verticalHeader()->defaultSectionSize() +
                             2 * m_grid->frameWidth() +
                             m_grid->style()->pixelMetric(QStyle::PM_ScrollBarExtent));
    // Must follow the loop and the assignment of m_nameColumnWidth, because it reads both the
    // other columns' widths and that minimum.
    stretchNameColumn();
}

// Gives the name column whatever the viewport has left, but never less than its natural width.
// With 380 taken by the others and a minimum of 150, a viewport of 600 yields 220, while one of
// 500 leaves only 120, so 150 is kept and the grid scrolls sideways.
void DeviceWindow::stretchNameColumn()
{
    // A resize can arrive before fitColumns has measured anything; without a minimum there is
    // nothing to work from.
    if (m_nameColumnWidth <= 0)
        return;
    int others = 0;
    for (int c = 0; c < DeviceSlotModel::ColumnCount; ++c)
        if (c != DeviceSlotModel::NameColumn && !m_grid->isColumnHidden(c))
            others += m_grid->columnWidth(c);
    m_grid->setColumnWidth(DeviceSlotModel::NameColumn,
                           qMax(m_nameColumnWidth, m_grid->viewport()->width() - others));
}

// Shows or hides the code column by the current security level, then divides the width again,
// since hiding it frees room for the name and showing it takes room back.
void DeviceWindow::applyCodeColumn()
{
    m_grid->setColumnHidden(DeviceSlotModel::CodeColumn,
                            users::mastersHidden(datastore::current().MasterSecurityLevel));
    stretchNameColumn();
}

// Switches the window to the configuration at a list position. With collect set, the findings go
// to the caller's report; with null, they are shown at once.
void DeviceWindow::configurationChosen(int index, UpkeepReport* collect)
{
    if (index < 0 || index >= m_configList->count())
        return;
    // The list may already display the refused choice, so it is set back to the entry whose data
    // equals m_carrelConfig before leaving.
    if (refusedWhileBusy()) {
        // The list follows the configuration the transfer works on.
        const int shown = m_configList->findData(m_carrelConfig);
        m_configList->setCurrentIndex(shown);
        return;
    }
    // Stored in the shared state so that the next Reload21 selects the same entry again.
    datastore::current().CarrelConfigIdx = index;
    m_configList->setCurrentIndex(index);
    m_carrelConfig = m_configList->itemData(index).toInt();
    m_gridCaption->setText(LangText(1374) + QLatin1Char(' ') + QString::number(m_carrelConfig));
    std::optional<platform::Database> db = datastore::openAccountDbOrShow();
    if (!db)
        return;
    fillAndShow(*db, m_carrelConfig, collect);
}

// Fills the empty slots of vormId, then rereads the grid. The rows read are those of
// m_carrelConfig, so a caller that wants to see vormId must have made it the shown configuration
// first, as configurationChosen does.
void DeviceWindow::fillAndShow(platform::Database& db, int vormId, UpkeepReport* collect)
{
    UpkeepReport report;
    try {
        {
            // The inner block ends the transaction before the rows are read back. An error while
            // filling skips the commit and the reread, leaving the grid as it was.
            platform::Transaction tx(db);
            fillEmptySlots(db, vormId, slotCount(m_secondGeneration), report);
            tx.commit();
        }
        readShownRows(db);
    } catch (const platform::DbError& e) {
        texts::ShowErrorBox(e, QStringLiteral("LoadCarrelConfig"));
        return;
    }
    if (collect) {
        for (const QString& p : std::as_const(report.problems))
            collect->addProblem(p);
        // The first door warning collected wins; a later one does not replace it, whereas problems
        // from all calls accumulate.
        if (collect->doorWarning.isEmpty())
            collect->doorWarning = report.doorWarning;
    } else {
        showReport(report, false);
    }
}

// Fills and rereads without changing m_carrelConfig, the list or the caption, and shows the
// findings itself.
void DeviceWindow::LoadCarrelConfig(int vormId)
{
    std::optional<platform::Database> db = datastore::openAccountDbOrShow();
    if (!db)
        return;
    fillAndShow(*db, vormId, nullptr);
}

// Only rereads; no empty slots are filled. The transfer uses it through refreshSlots to bring the
// grid up to date.
void DeviceWindow::refreshGrid()
{
    if (std::optional<platform::Database> db = datastore::openAccountDbOrShow()) {
        try {
            readShownRows(*db);
        } catch (const platform::DbError& e) {
            texts::ShowErrorBox(e, QStringLiteral("Data1"));
        }
    }
}

void DeviceWindow::optionsChanged()
{
    applyCodeColumn();
}

// ---- Grid ------------------------------------------------------------------------------------

void DeviceWindow::gridEdit(int row, int column, const QString& value)
{
    if (refusedWhileBusy() || row < 0 || row >= m_model->rowCount())
        return;
    // The database row is addressed by its own id, since the grid's row number is only a position
    // in the model.
    const qint64 rowId = m_model->slotRows()[row].rowId;
    std::optional<platform::Database> db = datastore::openAccountDbOrShow();
    if (!db)
        return;
    SlotEditResult result;
    try {
        // Any column other than the name is treated as the function, so no further column may
        // become editable without a case here.
        result = column == DeviceSlotModel::NameColumn ? setSlotLockName(*db, rowId, value)
                                                       : setSlotFunction(*db, rowId, value);
        // The row is read back after the write because the database's version may differ from the
        // typed value. If the row is gone, the model is left alone.
        if (std::optional<SlotRow> fresh = readSlot(*db, rowId))
            m_model->replaceRow(row, *fresh);
    } catch (const platform::DbError& e) {
        // The box is shown after this handler has ended, when e no longer exists, so the lambda
        // carries its own copy.
        const platform::DbError error = e;
        afterEdit(
            [error] { texts::ShowErrorBox(error, QStringLiteral("DBGrid1_AfterColUpdate")); });
        return;
    }
    db->close();
    if (result.warning != 0)
        afterEdit([warning = result.warning] {
            platform::tell(user299Warning(warning), platform::MsgIcon::Exclamation);
        });
}

// An edit arrives while the grid commits its list. A box shown there would run its own event loop
// inside the commit, where the list's queued close deletes the list the grid still uses: the
// box comes once the commit has returned.
void DeviceWindow::afterEdit(std::function<void()> show)
{
    // The queued call waits for the event loop. Since this window is the context object, Qt drops
    // the call if the window is destroyed first.
    QMetaObject::invokeMethod(this, std::move(show), Qt::QueuedConnection);
}

// Only the selection column reacts to a click. A slot without a function gets an explanation here,
// while the keyboard route goes straight to toggleSelected, which ignores it silently if it cannot
// be selected.
void DeviceWindow::gridClicked(const QModelIndex& index)
{
    if (!index.isValid() || index.column() != DeviceSlotModel::SelectedColumn)
        return;
    if (!hasFunction(m_model->slotRows()[index.row()].command)) {
        platform::tell(LangText(1598));
        return;
    }
    toggleSelected(index.row(), true, true);
}

// With toggle set, the present state is inverted and select is ignored; otherwise select is the
// state wanted. Clearing a selection is allowed for any slot, but setting one needs canBeSelected.
void DeviceWindow::toggleSelected(int row, bool select, bool toggle)
{
    if (refusedWhileBusy() || row < 0 || row >= m_model->rowCount())
        return;
    const SlotRow& slot = m_model->slotRows()[row];
    const bool wanted = toggle ? !slot.selected() : select;
    if (wanted && !slot.canBeSelected())
        return;
    std::optional<platform::Database> db = datastore::openAccountDbOrShow();
    if (!db)
        return;
    try {
        // slot refers into the model's rows, so it must not be used once replaceRow has run. An
        // empty result leaves the shown row unchanged.
        if (std::optional<SlotRow> fresh = setSlotSelected(*db, slot.rowId, wanted))
            m_model->replaceRow(row, *fresh);
    } catch (const platform::DbError& e) {
        texts::ShowErrorBox(e, QStringLiteral("DBGrid1_Click"));
    }
}

void DeviceWindow::gridRightClick(const QPoint& viewportPos, const QPoint& globalPos)
{
    if (refusedWhileBusy())
        return;
    // Only the horizontal position counts. Right of the last column columnAt gives -1, which
    // matches neither menu.
    const int column = m_grid->columnAt(viewportPos.x());
    if (column == DeviceSlotModel::FunctionColumn)
        m_functionMenu->popup(globalPos);
    else if (column == DeviceSlotModel::SelectedColumn)
        m_selectionMenu->popup(globalPos);
}

// Opens the editor and drops its list down in one step, so one action is enough. Cells the model
// marks as not editable, as during a transfer, are left alone.
void DeviceWindow::openFunctionList(const QModelIndex& index)
{
    if (!index.isValid() || !(m_model->flags(index) & Qt::ItemIsEditable))
        return;
    m_grid->edit(index);
    // An editor that was just closed can remain a child of the grid until its queued deletion, so
    // only the visible list is opened.
    for (auto* list : m_grid->findChildren<QComboBox*>(QStringLiteral("FunctionList")))
        if (list->isVisible())
            list->showPopup();
}

void DeviceWindow::openMenuByKey()
{
    const QModelIndex current = m_grid->currentIndex();
    if (!current.isValid())
        return;
    // visualRect works in viewport coordinates, so the centre serves both to find the column and,
    // mapped through the viewport, to place the menu.
    const QPoint at = m_grid->visualRect(current).center();
    gridRightClick(at, m_grid->viewport()->mapToGlobal(at));
}

// Keys are watched on the grid, but mouse presses and resizes on its viewport, where a scrolling
// view receives them. Returning true keeps an event from the grid; everything else continues to
// the normal handling.
bool DeviceWindow::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_grid && event->type() == QEvent::KeyPress && m_model->rowCount() > 0) {
        auto* key = static_cast<QKeyEvent*>(event);
        const QModelIndex current = m_grid->currentIndex();
        const int row = current.isValid() ? current.row() : 0;
        const int column = current.isValid() ? current.column() : 0;
        const bool keypad = key->modifiers() & Qt::KeypadModifier;
        switch (key->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter: {
            // Enter goes round the working cells of one row: name, function, selection and back to
            // name. The jump from name to function passes over the code column, which may be
            // hidden; from the door column, column + 1 leads to the name.
            const int next = column >= DeviceSlotModel::SelectedColumn ? DeviceSlotModel::NameColumn
                             : column == DeviceSlotModel::NameColumn
                                 ? DeviceSlotModel::FunctionColumn
                                 : column + 1;
            m_grid->setCurrentIndex(m_model->index(row, next));
            return true;
        }
        // Minus and plus act only from the keypad and in the selection column, but they are
        // swallowed elsewhere too, so they cannot start an edit.
        case Qt::Key_Minus:
            if (keypad && column == DeviceSlotModel::SelectedColumn)
                toggleSelected(row, false, false);
            return true;
        case Qt::Key_Plus:
            if (keypad && column == DeviceSlotModel::SelectedColumn)
                toggleSelected(row, true, false);
            return true;
        case Qt::Key_Space:
            // The second argument has no effect here because toggle is true.
            if (column == DeviceSlotModel::SelectedColumn)
                toggleSelected(row, true, true);
            return true;
        case Qt::Key_F2:
        case Qt::Key_F4:
        case Qt::Key_Down:
            // F2, F4 or Alt+Down on a function cell opens its list, as a click does.
            if (column == DeviceSlotModel::FunctionColumn &&
                (key->key() != Qt::Key_Down || key->modifiers() & Qt::AltModifier)) {
                openFunctionList(current);
                return true;
            }
            // Plain Down, and these keys outside the function column, go on to the grid's own
            // handling.
            break;
        case Qt::Key_F10:
            if (key->modifiers() == Qt::ShiftModifier) {
                openMenuByKey();
                return true;
            }
            break;
        default:
            // A typed character begins no edit and moves nowhere.
            if (!key->text().isEmpty() && key->text().at(0).isPrint() &&
                !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier)))
                return true;
            break;
        }
    } else if (watched == m_grid && event->type() == QEvent::ContextMenu &&
               static_cast<QContextMenuEvent*>(event)->reason() == QContextMenuEvent::Keyboard) {
        openMenuByKey();
        return true;
    } else if (watched == m_grid->viewport() && event->type() == QEvent::Resize) {
        // The viewport already has its new width at this point. The event is not consumed, so the
        // view still does its own layout.
        stretchNameColumn();
    } else if (watched == m_grid->viewport() && event->type() == QEvent::MouseButtonPress) {
        auto* me = static_cast<QMouseEvent*>(event);
        if (me->button() == Qt::RightButton) {
            gridRightClick(me->position().toPoint(), me->globalPosition().toPoint());
            // Consuming the press keeps the right click from moving the current cell or changing
            // the grid's selection.
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace device::ui
