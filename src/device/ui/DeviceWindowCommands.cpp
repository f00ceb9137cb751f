// The device window's commands: the options, Add, Delete and Clear of a configuration, the grid's
// pop-up commands, and the printed and filed report of the configuration shown.

#include "device/ui/DeviceWindow.h"

#include "datastore/AccountDb.h"
#include "datastore/DeviceConfig.h"
#include "datastore/Settings.h"
#include "datastore/State.h"
#include "datastore/WindowHelpers.h"
#include "device/DeviceCommands.h"
#include "device/DeviceReport.h"
#include "device/DeviceSlots.h"
#include "device/DeviceState.h"
#include "device/TransferSteps.h"
#include "device/ui/DeviceSlotModel.h"
#include "platform/Prompt.h"
#include "shell/ui/ReportPrinter.h"
#include "texts/ErrorBox.h"
#include "texts/TextTable.h"
#include "texts/ui/Twips.h"
#include "users/LockDataState.h"

#include <QCheckBox>
#include <QComboBox>
#include <QTableView>

namespace device::ui {

using texts::LangText;

// ---- Options
// -------------------------------------------------------------------------------------

void DeviceWindow::baudChosen(int index)
{
    // A combo box reports -1 when nothing is chosen, and CarrelBaud is written for four entries,
    // so an index outside 0 to 3 leaves the flags as they were.
    if (index < 0 || index > 3)
        return;
    auto& flags = device::current().CarrelBaud;
    // Exactly one flag ends up set: index 2 gives false, false, true, false. Writing all four also
    // clears the earlier choice.
    for (int i = 0; i < 4; ++i)
        flags[static_cast<size_t>(i)] = i == index;
}

void DeviceWindow::retentionChosen(int index)
{
    if (index < 0)
        return;
    // The value is the item's data, not its position in the list. It goes to the shared state for
    // this run and to the settings, so both must be written together. The state holds it in one
    // byte, so the list's data has to stay within 0 to 255 for the two to agree.
    const int value = m_retentionList->itemData(index).toInt();
    datastore::current().CarrelSecurity = static_cast<uint8_t>(value);
    datastore::WriteSetting(QStringLiteral("Carrel"), QStringLiteral("Security"),
                            QString::number(value));
}

void DeviceWindow::setClockClicked(bool on)
{
    std::optional<platform::Database> db = datastore::openAccountDbOrShow();
    if (!db)
        return;
    try {
        // A false result is not a database error: no configuration took the choice, so the user is
        // told instead of the box silently showing something that was not stored.
        if (!writeSetTime(*db, on))
            platform::tell(QStringLiteral("The Set Lock Clock choice could not be stored: the "
                                          "account has no device configuration."),
                           platform::MsgIcon::Exclamation, texts::ProgramTitle);
    } catch (const platform::DbError& e) {
        texts::ShowErrorBox(e, QStringLiteral("Check1_Click"));
    }
}

bool DeviceWindow::setLockClock() const
{
    return m_setClockBox->isChecked();
}

// ---- Add, Delete, Clear ----------------------------------------------------------------------

bool DeviceWindow::refusedWhileBusy() const
{
    // True from the moment a transfer call is on the stack, even before it has got past its
    // question and port. The commands that change slots test this first, since a running transfer
    // works on the same rows.
    return m_transferRunning;
}

void DeviceWindow::addConfiguration()
{
    if (refusedWhileBusy())
        return;
    int id = 0;
    {
        // The block limits the busy pointer to the adding itself. The window is disabled meanwhile
        // so that its controls take no second command.
        platform::BusyPointer busy;
        setEnabled(false);
        id = datastore::AddCarrelConfig();
        setEnabled(true);
    }
    // 0 means no configuration was added; the one shown before is loaded again.
    if (id == 0) {
        LoadCarrelConfig(m_carrelConfig);
        return;
    }
    std::optional<platform::Database> db = datastore::openAccountDbOrShow();
    if (!db)
        return;
    try {
        fillConfigurationList(configurationIds(*db), 1249);
    } catch (const platform::DbError& e) {
        texts::ShowErrorBox(e, QStringLiteral("cmdAddCarrel_Click"));
        return;
    }
    db->close();
    // The list was refilled above, so the new entry is found by its id, not by an assumed
    // position.
    configurationChosen(m_configList->findData(id), nullptr);
}

void DeviceWindow::deleteConfiguration()
{
    if (refusedWhileBusy() || m_configList->currentIndex() < 0)
        return;
    // Position and id are taken before anything changes, because the list is rebuilt after the
    // delete and the position then means another entry.
    const int position = m_configList->currentIndex();
    const int id = m_configList->itemData(position).toInt();
    // Configuration 1 is refused before the question is asked; the delete function can give the
    // same refusal, which is handled below.
    if (id == 1) {
        platform::tell(LangText(1557), platform::MsgIcon::Exclamation);
        return;
    }
    if (!platform::askYesNo(LangText(1558) + QStringLiteral("\r\r") + LangText(1559)))
        return;
    if (m_model->rowCount() == 0) {
        platform::tell(LangText(1599), platform::MsgIcon::Exclamation, LangText(1600));
        return;
    }
    std::optional<platform::Database> db = datastore::openAccountDbOrShow();
    if (!db)
        return;
    try {
        // The qualifier is needed: the member function of the same name would otherwise hide the
        // one that does the database work.
        switch (device::deleteConfiguration(*db, id)) {
        case DeleteRefusal::LastConfiguration:
            platform::tell(LangText(1601));
            return;
        case DeleteRefusal::NoRows:
            platform::tell(LangText(1602), platform::MsgIcon::Exclamation);
            // The grid showed rows that the database no longer has, so it is read again.
            readShownRows(*db);
            return;
        case DeleteRefusal::ConfigurationOne:
            platform::tell(LangText(1557), platform::MsgIcon::Exclamation);
            return;
        case DeleteRefusal::None:
            break;
        }
        // The entry before the deleted one is shown next, or the one after it when the first was
        // deleted. With ids 1, 4, 7 and 4 deleted, position 1 gives neighbour 0, so id 1 is shown.
        const int neighbour = position > 0 ? position - 1 : position + 1;
        // The neighbour is remembered by id, since refilling moves the later entries up: after the
        // first is deleted, the entry from position 1 stands at 0.
        const int target = m_configList->itemData(neighbour).toInt();
        fillConfigurationList(configurationIds(*db), 1249);
        db->close();
        const int index = m_configList->findData(target);
        configurationChosen(index < 0 ? 0 : index, nullptr);
    } catch (const platform::DbError& e) {
        platform::tell(LangText(1603) + QLatin1Char(' ') + QString::number(e.number()),
                       platform::MsgIcon::Exclamation);
    }
}

void DeviceWindow::clearConfiguration()
{
    if (refusedWhileBusy() || m_carrelConfig == 0)
        return;
    {
        // The connection lives only in this block, so it is gone before Reload21 runs the set-up
        // again.
        std::optional<platform::Database> db = datastore::openAccountDbOrShow();
        if (!db)
            return;
        try {
            device::clearConfiguration(*db, m_carrelConfig);
        } catch (const platform::DbError& e) {
            texts::ShowErrorBox(e, QStringLiteral("cmdClearCarrel_Click"));
            return;
        }
    }
    datastore::current().CarrelConfigIdx = m_configList->currentIndex();
    // Reload21 takes a reference and writes the configuration back, so it needs a variable; the
    // value is not used afterwards.
    int first = 0;
    Reload21(first);
}

// ---- Pop-up commands -------------------------------------------------------------------------

void DeviceWindow::selectionCommand(int command)
{
    if (refusedWhileBusy())
        return;
    std::optional<platform::Database> db = datastore::openAccountDbOrShow();
    if (!db)
        return;
    try {
        // The menu passes a plain number, which must be one of the SelectionCommand values.
        applySelectionCommand(*db, m_carrelConfig, static_cast<SelectionCommand>(command));
        readShownRows(*db);
    } catch (const platform::DbError& e) {
        texts::ShowErrorBox(e, QStringLiteral("MnuPopup1"));
    }
}

void DeviceWindow::functionCommand(const QString& functionName, bool onlySelected)
{
    if (refusedWhileBusy())
        return;
    std::optional<platform::Database> db = datastore::openAccountDbOrShow();
    if (!db)
        return;
    QVector<User299Door> doors;
    try {
        // The current cell moves to the selection column but keeps its row; with no current cell
        // the row is -1 and becomes 0.
        m_grid->setCurrentIndex(
            m_model->index(qMax(0, m_grid->currentIndex().row()), DeviceSlotModel::SelectedColumn));
        doors = applyFunctionCommand(*db, m_carrelConfig, functionName, onlySelected);
        readShownRows(*db);
    } catch (const platform::DbError& e) {
        texts::ShowErrorBox(e, QStringLiteral("MnuPopup2"));
        return;
    }
    // Closed before the warning, so that the connection is not held while the message waits for
    // the user.
    db->close();
    if (!doors.isEmpty())
        platform::tell(sendProgramWarning(doors, onlySelected ? 1555 : 1596),
                       platform::MsgIcon::Exclamation);
}

// ---- Reports -----------------------------------------------------------------------------------

void DeviceWindow::CarrelPrint()
{
    const datastore::State& s = datastore::current();
    platform::BusyPointer busy;
    // Decided once and used twice: for the contents of the records and for the code column of the
    // printed grid.
    const bool hideCodes = users::mastersHidden(s.MasterSecurityLevel);
    QList<QVariantMap> records;
    {
        std::optional<platform::Database> db = datastore::openAccountDbOrShow();
        if (!db)
            return;
        try {
            records = printedSlotRecords(readSlots(*db, m_carrelConfig, 0), hideCodes);
        } catch (const platform::DbError& e) {
            texts::ShowErrorBox(e, QStringLiteral("CarrelPrint"));
            return;
        }
    }
    // Both reports list only doors with a Function (the text file those with a lock as well):
    // with none there is nothing to print or file, which is said before anything is asked.
    if (records.isEmpty()) {
        platform::tell(LangText(3913).arg(m_carrelConfig), platform::MsgIcon::Exclamation,
                       texts::ProgramTitle);
        return;
    }
    // A PDF file is offered under the report's own caption and the account's name, so that
    // every site's configuration has a name of its own.
    const std::optional<platform::PrinterChoice> choice =
        platform::prompt().printer(QString(LangText(1011)).remove(QLatin1Char('&')),
                                   carrelDocumentName(m_carrelConfig, s.CurAcctDesc));
    if (!choice) {
        platform::tell(LangText(1550));
        return;
    }
    // The text file does not use the records read above: CarrelFile reads the slots itself. An
    // empty path ends the command without a message.
    if (choice->printToFile) {
        const QString path = datastore::AskSaveFileName(CarrelLogName);
        if (!path.isEmpty())
            CarrelFile(path);
        return;
    }
    shell::gridprint::Grid grid;
    grid.caption = LangText(1387) + QLatin1Char(' ') + QString::number(m_carrelConfig);
    grid.fontName = QStringLiteral("Arial");
    grid.fontSize = 8;
    // These names must stand in the order of the model's stored columns, one for each, because the
    // loop below pairs them by index.
    const QStringList fields = {QStringLiteral("DoorNo"), QStringLiteral("Description"),
                                QStringLiteral("Code"), QStringLiteral("Command"),
                                QStringLiteral("Enabled")};
    // Printed widths follow the grid on screen, but at least 40 pixels before conversion to twips:
    // 25 becomes 40, 120 stays. A hidden column, whose width is 0, gets 40 too.
    for (int c = 0; c < DeviceSlotModel::StoredColumnCount; ++c)
        grid.columns.append(
            {m_model->headerData(c, Qt::Horizontal).toString(), fields[c],
             static_cast<double>(qMax(40, m_grid->columnWidth(c)) * texts::TwipsPerPixel),
             QString(), !(c == DeviceSlotModel::CodeColumn && hideCodes)});
    shell::PrintGridReport(*choice, printedTitle(s.CurAcctDesc, s.CurLockDesc), grid, records);
}

void DeviceWindow::CarrelFile(const QString& path)
{
    const datastore::State& s = datastore::current();
    platform::BusyPointer busy;
    std::optional<platform::Database> db = datastore::openAccountDbOrShow();
    if (!db)
        return;
    // Carries three outcomes: empty for success, NoRowsToReport when no door qualifies, and
    // otherwise the text of a file failure. Database errors come as exceptions instead.
    QString failure;
    try {
        failure = writeCarrelLog(*db, path, m_carrelConfig, s.CurAcctDesc,
                                 users::mastersHidden(s.MasterSecurityLevel));
    } catch (const platform::DbError& e) {
        texts::ShowErrorBox(e, QStringLiteral("CarrelFile"));
        return;
    }
    if (failure == NoRowsToReport)
        platform::tell(LangText(1594), platform::MsgIcon::Exclamation, texts::ProgramTitle);
    else if (!failure.isEmpty())
        texts::ShowErrorBox(75, QStringLiteral("CarrelFile"), failure);
}

} // namespace device::ui
