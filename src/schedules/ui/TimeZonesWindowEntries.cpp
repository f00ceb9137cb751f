// The TimeZones window's lower frame: the schedule entry grid, its row checks and clearing, and
// the compile to the schedule view from either frame.
#include "schedules/ui/TimeZonesWindow.h"

#include "accounts/LockTables.h"
#include "datastore/CurrentLock.h"
#include "datastore/State.h"
#include "platform/Prompt.h"
#include "schedules/CompileToView.h"
#include "schedules/ScheduleEntryEditing.h"
#include "schedules/ScheduleRecord.h"
#include "schedules/ui/GridClearing.h"
#include "schedules/ui/ScheduleViewWindow.h"
#include "schedules/ui/TimeZonesWindowShared.h"
#include "shell/ui/RecordGridView.h"
#include "texts/ErrorBox.h"
#include "texts/TextTable.h"

#include <QHeaderView>
#include <QLabel>
#include <QPushButton>

namespace schedules::ui {

using datastore::ValueList;
using texts::LangText;
using namespace timezones;

// ---- schedule entries ---------------------------------------------------------------------------

void TimeZonesWindow::SchedLoad()
{
    // Loads in two database steps. If topping up or selecting the entries fails, the user is told
    // and the method ends before any choice list is set. If reading the zones fails, the rows are
    // already bound but the lists, the button caption and the column widths are not set.
    const datastore::State& s = datastore::current();
    m_entryGridCaption->setText(LangText(1073));
    // Text numbers in grid column order: EventNo, Description, ID, Event, Tzone.
    const int captions[] = {2185, 1230, 2186, 1228, 2187};
    for (int c = 0; c < 5; ++c)
        m_entryModel->column(c).caption = LangText(captions[c]);
    const int limit = scheduleEntryLimit(s.ModelFamily);
    try {
        // Runs before the select so that any rows it adds are among those read. Entries numbered
        // above the limit for the model family are left out of the grid by the query.
        topUpScheduleEntries(m_db, s.CurLockNo, s.ModelFamily);
        m_entryModel->setColumns(m_entryModel->columns());
        // Sorting by rowid after EventNo gives a fixed order even if two rows share a number.
        m_entryModel->setSource(std::make_unique<datastore::RecordsetSource>(
            m_db.select(accounts::scheduleTableName(s.CurLockNo), QStringLiteral("EventNo <= ?"),
                        {limit}, QStringLiteral("EventNo, rowid"))));
    } catch (const platform::DbError& e) {
        platform::tell(e.description(), platform::MsgIcon::None, LangText(1303));
        return;
    }
    ValueList zones;
    zones.translate = zones.validate = true;
    // Code 0 has an empty text, so an entry without a zone shows a blank cell and can be set back
    // to blank.
    zones.items.append({0, QString()});
    try {
        for (int z : zoneIds(m_db, s.CurLockNo))
            zones.items.append({z, QString::number(z)});
    } catch (const platform::DbError& e) {
        platform::tell(e.description(), platform::MsgIcon::None, LangText(1303));
        return;
    }
    m_entryModel->setValueList(TzoneCol, zones);
    ValueList ids;
    ids.translate = ids.validate = true;
    ids.items.append({0, QString()});
    // The list holds the blank item and 1 up to the highest user of the model family, hence
    // highest + 1 items: 500 users would need 501.
    const int highest = HighestUser(s.ModelFamily);
    ids.items.reserve(highest + 1);
    for (int k = 1; k <= highest; ++k)
        ids.items.append({k, QString::number(k)});
    m_entryModel->setValueList(IdCol, ids);
    ValueList events;
    events.translate = events.validate = true;
    for (int code = 0; code <= 9; ++code)
        events.items.append({code, eventText(code)});
    m_entryModel->setValueList(EventCol, events);
    m_entryCompileButton->setText(LangText(1345));
    m_entryCompileButton->setVisible(true);

    // Room for two lines of caption text plus 8 pixels; a font 16 pixels high gives 40.
    m_entryGrid->horizontalHeader()->setFixedHeight(2 * fontMetrics().height() + 8);
    // Four entries at the least (the grid scrolls to the others and grows with the window), so
    // that the window, with the zone grid's eight day rows whole, fits a laptop's screen.
    m_entryGrid->fitColumns(4);
    // Room for 30 typed characters of description.
    m_entryGrid->setColumnWidth(DescriptionCol, qMax(m_entryGrid->columnWidth(DescriptionCol),
                                                     fontMetrics().averageCharWidth() * 30));
    // Done after the description column is widened, so that its final width counts in the grid's
    // width.
    m_entryGrid->fitWidthToColumns();
    m_entryGrid->horizontalHeader()->setStretchLastSection(true);
}

// Tells whether a row's ID and Event may stand together. entryRefusal() gives 0 for yes, otherwise
// the number of the text to show. The cell commit, the row write and SchColRowChk() all ask here,
// so they apply the same rule, and each refusal shows a message.
bool TimeZonesWindow::entryAllowed(int row)
{
    const int code = entryEventCode(m_entryModel->value(row, QStringLiteral("Event")));
    const int refusal = entryRefusal(m_entryModel->value(row, QStringLiteral("ID")), code);
    if (refusal == 0)
        return true;
    platform::tell(LangText(refusal), platform::MsgIcon::Exclamation);
    return false;
}

// Tidies the entry last written, which is usually not the current row: with m_oldRow 4 it looks
// for EventNo 5. The current row is checked first, and a refusal there ends the method with
// nothing changed. Before any write m_oldRow is 0, so entry 1 is examined.
void TimeZonesWindow::SchColRowChk()
{
    const int current = m_entryModel->currentRow();
    if (current >= 0 && !entryAllowed(current))
        return;
    platform::BusyPointer busy;
    // The entry last written through the grid, found by its number.
    const int eventNo = m_oldRow + 1;
    int row = -1;
    for (int r = 0; r < m_entryModel->rowCount(); ++r)
        if (m_entryModel->value(r, QStringLiteral("EventNo")).toInt() == eventNo) {
            row = r;
            break;
        }
    // A pending row still holds unsaved edits, so it is left alone; a number not found in the grid
    // is passed over too.
    if (row < 0 || row == m_entryModel->pendingRow())
        return;
    const EntryCheck check = decideEntryCheck(m_entryModel->value(row, QStringLiteral("Event")),
                                              m_entryModel->value(row, QStringLiteral("ID")),
                                              m_entryModel->value(row, QStringLiteral("Tzone")));
    try {
        // Cleared resets the whole entry, description included, while IdCleared resets only the
        // ID. Any other result writes nothing.
        if (check == EntryCheck::Cleared)
            m_entryModel->writeValues(row,
                                      {QStringLiteral("ID"), QStringLiteral("Event"),
                                       QStringLiteral("Tzone"), QStringLiteral("Description")},
                                      {0, QStringLiteral(""), 0, QStringLiteral("")});
        else if (check == EntryCheck::IdCleared)
            m_entryModel->writeValue(row, QStringLiteral("ID"), 0);
    } catch (const platform::DbError& e) {
        texts::ShowErrorBox(e, QStringLiteral("SchColRowChk"));
    }
}

// The lock number is read when the callback runs, so it is the lock current at that moment.
void TimeZonesWindow::clearAllEntries()
{
    clearAllRows(*m_entryModel, 1693,
                 [this] { clearAllScheduleEntries(m_db, datastore::current().CurLockNo); });
}

void TimeZonesWindow::clearEntry()
{
    // Field names and values are matched by position. A negative result means no row was cleared,
    // and the cursor then stays where it is.
    const int row =
        clearCurrentRow(*m_entryModel,
                        {QStringLiteral("Description"), QStringLiteral("Event"),
                         QStringLiteral("ID"), QStringLiteral("Tzone")},
                        {QStringLiteral(""), QStringLiteral(""), QVariant(), QVariant()},
                        QStringLiteral("cmdCrlEnt"));
    if (row < 0)
        return;
    // Moves on to the next entry, or back one from the last: of 10 rows, clearing row 3 goes to 4
    // and clearing row 9 goes to 8. With a single row this gives -1 and no move is made.
    const int next = row + 1 < m_entryModel->rowCount() ? row + 1 : row - 1;
    if (next >= 0)
        m_entryGrid->moveTo(next, qMax(0, m_entryModel->currentColumn()));
    m_entryGrid->setFocus();
}

// ---- compile to the schedule view ---------------------------------------------------------------

void TimeZonesWindow::compileToView(bool zoneFrameButton)
{
    // Only the zone frame's button tells its model that focus is lost, and it does so before the
    // question appears.
    if (zoneFrameButton)
        m_zoneModel->focusLost();
    const QString question = LangText(1515) +
                             (zoneFrameButton ? QStringLiteral("\r") : QStringLiteral(" \r ")) +
                             LangText(1516);
    // Any answer but Yes ends here, before a pending row is written or the view is compiled.
    if (platform::prompt().message(question, platform::MsgButtons::YesNo,
                                   platform::MsgIcon::Question,
                                   texts::ProgramTitle) != platform::MsgAnswer::Yes)
        return;
    // The compile takes no arguments and cannot see a row still pending in a grid, so the row is
    // written first. Only the grid of the pressed button's frame is committed.
    if (zoneFrameButton)
        m_zoneModel->commitPending();
    else
        m_entryModel->commitPending();
    const CompileToViewOutcome outcome = compileToScheduleView();
    // A failed compile gets a message here only for the zone frame's button; from the entry frame
    // the method just returns.
    if (outcome == CompileToViewOutcome::CompileFailed && zoneFrameButton)
        platform::tell(LangText(1518));
    if (outcome != CompileToViewOutcome::Written)
        return;
    if (datastore::LockWindowHost* host = datastore::lockWindowHost())
        host->show(datastore::LockWindow::ScheduleView);
    // Looked up after the host was asked to show the window, so one that has just been loaded is
    // found as well. One that was already open still holds the old rows, hence the refresh.
    if (ScheduleViewWindow* view = ScheduleViewWindow::openInstance()) {
        view->refreshFromTable();
        if (datastore::current().ScreenRes == QLatin1String("640x480")) {
            // Moves the surrounding frame when there is one, since moving the inner widget would
            // only shift it within that frame.
            QWidget* frame = view->parentWidget() ? view->parentWidget() : view;
            frame->move(0, 0);
        }
        if (datastore::LockWindowHost* host = datastore::lockWindowHost())
            host->bringToFront(datastore::LockWindow::ScheduleView);
    }
    // Reached only after the view was written; a compile from the zone frame leaves the entry grid
    // as it is.
    if (!zoneFrameButton)
        m_entryModel->reload();
}
} // namespace schedules::ui
