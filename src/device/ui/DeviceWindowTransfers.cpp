// The device window as the host of a transfer: its status panels, its busy state, the slots it
// shows to the transfer and the results against the doors, and the run of one transfer.

#include "device/ui/DeviceWindow.h"

#include "datastore/AccountDb.h"
#include "datastore/State.h"
#include "device/DeviceSlots.h"
#include "device/DeviceState.h"
#include "device/SlotFunction.h"
#include "device/TransferSteps.h"
#include "device/ui/DeviceSlotModel.h"
#include "device/ui/ReaderHandOver.h"
#include "link/Link.h"
#include "link/LinkState.h"
#include "platform/Prompt.h"
#include "shell/ui/TimedNotice.h"
#include "texts/ErrorBox.h"
#include "texts/TextTable.h"
#include "users/LockChanges.h"
#include "users/LockDataState.h"

#include <QComboBox>
#include <QLabel>
#include <QMap>
#include <QMdiSubWindow>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QStatusBar>
#include <QTableView>

namespace device::ui {

using texts::LangText;

// ---- Transfers -----------------------------------------------------------------------------

void DeviceWindow::setStatusText(int panel, const QString& text)
{
    QLabel* label = panel == 2 ? m_panel2 : m_panel1;
    label->setText(text);
    label->setToolTip(text);
}

void DeviceWindow::setProgress(locklink::ProgressUnit unit, int done, int total)
{
    if (total <= 0) {
        m_progress->setRange(0, 1);
        m_progress->setValue(0);
        m_progress->setFormat(QString());
        return;
    }
    m_progress->setRange(0, total);
    m_progress->setValue(qBound(0, done, total));
    m_progress->setFormat(locklink::progressFigure(unit, done, total));
}

QString DeviceWindow::panelText(int panel) const
{
    return (panel == 2 ? m_panel2 : m_panel1)->text();
}

void DeviceWindow::transferFailed()
{
    // The link gives up on the device while the transfer is still unwinding; the transfer's own
    // restore puts the window back to idle, so that no second transfer can start meanwhile.
}

void DeviceWindow::setTransferBusy(bool busy)
{
    device::current().CommFlag = busy;
    if (busy && !m_transferBegan) {
        // The results shown are those of the transfer now beginning.
        m_model->clearResults();
        setStatusText(2, QString());
        setProgress(locklink::ProgressUnit::Block, 0, 0);
    }
    if (busy)
        m_transferBegan = true;
    m_closeButton->setText(LangText(busy ? 1248 : 1012));
    updateTransferButtons();
}

bool DeviceWindow::transferBusy() const
{
    return device::current().CommFlag;
}

void DeviceWindow::updateTransferButtons()
{
    // A transfer on the stack keeps the buttons off even after a cancel, so that a second one
    // never starts inside the first.
    const bool available = static_cast<bool>(transferOf(m_secondGeneration)) &&
                           !m_transferRunning && !device::current().CommFlag;
    for (QPushButton* b :
         {m_sendAllButton, m_receiveAllButton, m_sendSelectedButton, m_receiveSelectedButton})
        b->setEnabled(available);
    m_baudList->setEnabled(m_secondGeneration &&
                           !(m_transferRunning && device::current().CommFlag));
}

void DeviceWindow::applyBusyState()
{
    const bool idle = !m_transferRunning;
    m_configList->setEnabled(idle);
    m_addButton->setEnabled(idle);
    m_clearButton->setEnabled(idle);
    m_deleteButton->setEnabled(idle);
    m_model->setEditable(idle);
    updateTransferButtons();
}

SlotRows DeviceWindow::shownSlots()
{
    std::optional<platform::Database> db = datastore::openAccountDbOrShow();
    if (!db)
        return {};
    try {
        return readSlots(*db, m_carrelConfig, slotCount(m_secondGeneration));
    } catch (const platform::DbError& e) {
        texts::ShowErrorBox(e, QStringLiteral("Data1"));
        return {};
    }
}

int DeviceWindow::currentSlotRow() const
{
    return m_grid->currentIndex().isValid() ? m_grid->currentIndex().row() : -1;
}

void DeviceWindow::setCurrentSlotRow(int row)
{
    if (row >= 0 && row < m_model->rowCount())
        m_grid->setCurrentIndex(m_model->index(row, DeviceSlotModel::NameColumn));
}

void DeviceWindow::refreshSlots()
{
    refreshGrid();
}

bool DeviceWindow::hostVisible() const
{
    return isVisible() && !m_closePending;
}

void DeviceWindow::showTimedNotice(const QString& text, int ms)
{
    // Over the grid's rows: centred on the main window or the screen, the notice would hide the
    // buttons of a narrow window, Cancel among them, for as long as it stands.
    shell::TimedNotice::ShowTimedMessage(text, ms, m_grid->viewport());
}

void DeviceWindow::setSlotResult(int doorNo, SlotResult result)
{
    m_model->setResult(doorNo, result);
}

QMap<SlotResult, int> DeviceWindow::doorResults() const
{
    QMap<SlotResult, int> doors;
    for (const SlotRow& row : m_model->slotRows()) {
        const SlotResult r = m_model->result(row);
        if (r != SlotResult::None)
            ++doors[r];
    }
    return doors;
}

bool DeviceWindow::nothingTakenUp() const
{
    const QMap<SlotResult, int> doors = doorResults();
    return doors.value(SlotResult::Sent) + doors.value(SlotResult::Received) +
               doors.value(SlotResult::Failed) + doors.value(SlotResult::NotVisited) ==
           0;
}

QString DeviceWindow::resultSummary() const
{
    // Counts only, so the panel stays short; the grid names the doors.
    const QMap<SlotResult, int> doors = doorResults();
    QStringList parts;
    for (SlotResult r : {SlotResult::Sent, SlotResult::Received, SlotResult::Failed,
                         SlotResult::NotVisited, SlotResult::NothingToDo}) {
        if (doors.value(r) > 0)
            parts << DeviceSlotModel::resultText(r) + QStringLiteral(": ") +
                         QString::number(doors.value(r));
    }
    return parts.join(QStringLiteral("; "));
}

DeviceWindow::NothingToDo DeviceWindow::whyNothingToDo(TransferKind kind) const
{
    const bool receive = isReceive(kind);
    bool withFunction = false; // a door with a lock and a function this transfer takes up
    bool chosen = false;       // ... that is selected, for the transfers of selected doors
    for (const SlotRow& row : m_model->slotRows()) {
        const int function = slotFunction(row.command);
        if (!row.hasLockName() || function <= 0 || (receive && function == SendProgram))
            continue;
        withFunction = true;
        chosen = chosen || row.selected();
    }
    if (withFunction && selectedOnly(kind) && !chosen)
        return {3854, receive ? 3859 : 3857};
    return {receive ? 3855 : 3853, receive ? 3858 : 3856};
}

void DeviceWindow::runTransfer(TransferKind kind)
{
    const TransferFunction& transfer = transferOf(m_secondGeneration);
    if (m_transferRunning || !transfer)
        return;
    // The changes notice speaks of this receive only.
    if (isReceive(kind))
        users::current().ShowChanges = false;
    QPointer<DeviceWindow> self(this);
    m_transferRunning = true;
    m_transferBegan = false;
    applyBusyState();
    device::current().CommFlag = true;
    locklink::current().LineLost = 0;
    bool ok = false;
    try {
        ok = transfer(*this, kind);
    } catch (const platform::DbError& e) {
        // A transfer reports its own failures; one that escapes it is still shown, not lost.
        if (self)
            texts::ShowErrorBox(e, QStringLiteral("Carrel transfer"));
    } catch (const std::exception& e) {
        // A port that went away is said once below, never as a raw port error.
        if (self && !carrel::quietPortFailure(m_comm1, e))
            texts::ShowErrorBox(0, QStringLiteral("Carrel transfer"), QString::fromUtf8(e.what()));
    }
    device::current().CommFlag = false;
    if (!self)
        return;
    m_transferRunning = false;
    if (m_reclaimAfterTransfer) {
        m_reclaimAfterTransfer = false;
        reclaimReaderPort();
    }
    m_closeButton->setText(LangText(1012));
    applyBusyState();
    // A transfer the user declined (or whose port was missing, which it reported) never began:
    // it neither completed nor failed, and the panel keeps what it said. A lost line is said
    // instead of the bare failure, once: that is why the transfer failed.
    const bool lineLost = !ok && locklink::current().LineLost != 0;
    locklink::current().LineLost = 0;
    // A transfer that took up no door says so, and what to do first, not that it completed.
    const bool nothingDone = ok && nothingTakenUp();
    if (ok || m_transferBegan)
        setStatusText(1, lineLost      ? LangText(locklink::LineLostText)
                         : nothingDone ? LangText(isReceive(kind) ? 3852 : 3851)
                                       : LangText(ok ? 1461 : 1462));
    // The last block or page counted means nothing now: the doors' results say what was done.
    if (nothingDone) {
        const NothingToDo why = whyNothingToDo(kind);
        setStatusText(2, LangText(why.hint));
        // The receiving functions by the names the grid shows them with.
        platform::tell(LangText(why.message)
                           .replace(QStringLiteral("%1"), LangText(1440))
                           .replace(QStringLiteral("%2"), LangText(1441)),
                       platform::MsgIcon::Information);
    } else if (ok) {
        setStatusText(2, resultSummary());
    }
    if (lineLost)
        platform::prompt().message(LangText(locklink::LineLostText), platform::MsgButtons::Ok,
                                   platform::MsgIcon::None, texts::ProgramTitle);
    if (ok && isReceive(kind) && users::current().ShowChanges && !m_closePending && !m_exitPending)
        platform::tell(LangText(2297) + QStringLiteral("\r\n") + LangText(2298),
                       platform::MsgIcon::Information);
    if (m_exitPending) {
        m_exitPending = false;
        exitProgram();
        return;
    }
    if (m_closePending) {
        m_closePending = false;
        if (auto* sub = qobject_cast<QMdiSubWindow*>(parentWidget()))
            sub->close();
        else
            close();
    }
}

} // namespace device::ui
