// The TimeZones window's upper frame: the zone list, the zone's day rows and their cell steps,
// adding and deleting zones, and the day presets and all-times commands of its pop-up menus.
#include "schedules/ui/TimeZonesWindow.h"

#include "accounts/LockCommands.h"
#include "accounts/LockTables.h"
#include "datastore/State.h"
#include "platform/Clock.h"
#include "platform/Prompt.h"
#include "schedules/ui/TimeZonesWindowShared.h"
#include "shell/ui/RecordGridView.h"
#include "texts/ErrorBox.h"
#include "texts/TextTable.h"

#include <QComboBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPushButton>

namespace schedules::ui {

using texts::LangText;
using namespace timezones;

namespace {

// Null, missing and non-numeric values count as false; 1 and -1 both count as true.
bool isTrue(const QVariant& v)
{
    const std::optional<int> n = optionalInt(v);
    return n && *n != 0;
}

} // namespace

void TimeZonesWindow::TZoneLoad()
{
    const datastore::State& s = datastore::current();
    // The text numbers follow the order of ZoneColumn: the first captions DayCol and the sixth
    // StatusCol. A change to that enum needs the same change here.
    const int captions[] = {2192, 1144, 2193, 2194, 2195, 2196};
    for (int c = 0; c < 6; ++c)
        m_zoneModel->column(c).caption = LangText(captions[c]);
    m_zoneModel->setColumns(m_zoneModel->columns());
    QVector<int> zones;
    try {
        // Days are renumbered before bindZone runs, because it sorts the rows by DayNo. If either
        // call fails, the list and the grid keep what they showed before.
        zones = zoneIds(m_db, s.CurLockNo);
        RenumberDayNo(m_db, s.CurLockNo);
    } catch (const platform::DbError& e) {
        texts::ShowErrorBox(e, QStringLiteral("TZoneLoad"));
        return;
    }
    m_zoneList->clear();
    // Each item carries its zone number as data. The other methods read that number and not the
    // list position, since the two differ as soon as a zone is missing: in 1, 2, 4 the item at
    // index 2 is zone 4.
    for (int z : zones)
        m_zoneList->addItem(LangText(1250) + QLatin1Char(' ') + QString::number(z), z);
    if (!zones.isEmpty()) {
        m_zoneList->setCurrentIndex(0);
        m_currentZone = QString::number(zones.first());
        bindZone(zones.first());
    } else {
        m_zoneModel->setSource(nullptr);
    }
    m_zoneGridCaption->setText(
        zoneCaption(LangText(1250), m_currentZone, platform::clock().currentDateTime().time()));
    m_zoneCompileButton->setText(LangText(1345));
    m_zoneCompileButton->setVisible(true);
    // Leaves room for captions of two text lines plus 8 pixels, so a font 16 pixels high gives a
    // header of 40.
    m_zoneGrid->horizontalHeader()->setFixedHeight(2 * fontMetrics().height() + 8);
    m_zoneGrid->fitColumns(8);
    m_zoneGrid->horizontalHeader()->setStretchLastSection(true);
}

// Replaces the grid's rows with those of one zone in day order, with rowid settling equal day
// numbers. If the query fails the grid is emptied, so that the former zone's rows don't stay under
// another zone's caption. A pending edit is not written here; callers commit or drop it
// beforehand.
void TimeZonesWindow::bindZone(int zone)
{
    const datastore::State& s = datastore::current();
    try {
        m_zoneModel->setSource(std::make_unique<datastore::RecordsetSource>(
            m_db.select(accounts::timeZoneTableName(s.CurLockNo), QStringLiteral("ZoneID = ?"),
                        {zone}, QStringLiteral("DayNo, rowid"))));
    } catch (const platform::DbError& e) {
        texts::ShowErrorBox(e, QStringLiteral("tzData"));
        m_zoneModel->setSource(nullptr);
    }
}

void TimeZonesWindow::selectZone(int listIndex)
{
    // An empty combo box reports index -1, which ends here along with any other index outside the
    // list.
    if (listIndex < 0 || listIndex >= m_zoneList->count())
        return;
    const int zone = m_zoneList->itemData(listIndex).toInt();
    // The edit belongs to the zone still shown, so it has to be committed before bindZone replaces
    // the rows.
    m_zoneModel->commitPending();
    bindZone(zone);
    // The caption is set without a time; the next tick adds it, using the m_currentZone stored
    // below.
    m_zoneGridCaption->setText(zoneCaption(LangText(1250), QString::number(zone)));
    m_currentZone = QString::number(zone);
}

QString TimeZonesWindow::zoneCaptionText() const
{
    return m_zoneGridCaption->text();
}

void TimeZonesWindow::tick()
{
    m_zoneGridCaption->setText(
        zoneCaption(LangText(1250), m_currentZone, platform::clock().currentDateTime().time()));
}

// Rebuilds the list from the database and shows the wanted zone, or the first one if it isn't
// there: with zones 1, 2 and 4, asking for 4 selects index 2 and asking for 9 selects index 0. A
// DbError from zoneIds passes to the caller, and as it comes before the clear, the old list is
// still intact.
void TimeZonesWindow::refillZoneList(int selectZoneId)
{
    const QVector<int> zones = zoneIds(m_db, datastore::current().CurLockNo);
    m_zoneList->clear();
    int select = 0;
    for (int i = 0; i < zones.size(); ++i) {
        m_zoneList->addItem(LangText(1250) + QLatin1Char(' ') + QString::number(zones[i]),
                            zones[i]);
        if (zones[i] == selectZoneId)
            select = i;
    }
    if (!zones.isEmpty()) {
        m_zoneList->setCurrentIndex(select);
        selectZone(select);
    } else {
        m_zoneModel->setSource(nullptr);
    }
}

void TimeZonesWindow::addZone()
{
    // The entry grid is reloaded below: a typed entry is written first, and one its rules refuse
    // stays typed with nothing added.
    if (!m_entryModel->commitPending())
        return;
    m_addZoneButton->setEnabled(false);
    // The refill binds the grid to the new zone, so an edit in the zone shown now is written
    // first.
    m_zoneModel->commitPending();
    const int zone = accounts::AddTimeZone();
    // Only a positive result is the number of a new zone. With any other result the list stays as
    // it is, but the button is enabled again and the entries are reloaded all the same.
    if (zone > 0) {
        try {
            refillZoneList(zone);
        } catch (const platform::DbError& e) {
            texts::ShowDbFailure(e);
        }
    }
    m_addZoneButton->setEnabled(true);
    SchedLoad();
}

void TimeZonesWindow::deleteZone()
{
    // As for Add: the typed entry is written before anything else, so the zone check sees it and
    // the reload keeps it.
    if (!m_entryModel->commitPending())
        return;
    const datastore::State& s = datastore::current();
    if (m_zoneModel->rowCount() == 0) {
        platform::tell(LangText(1599), platform::MsgIcon::Exclamation, LangText(1600));
        SchedLoad();
        return;
    }
    if (platform::prompt().message(LangText(1519) + QStringLiteral("\r\r") + LangText(1520),
                                   platform::MsgButtons::YesNo, platform::MsgIcon::Question,
                                   texts::ProgramTitle) != platform::MsgAnswer::Yes)
        return;
    // Edits to the zone being deleted are discarded, not written. Left pending, one would be
    // committed by selectZone during the refill, when its row is already gone.
    m_zoneModel->dropPending();
    const int zone = m_zoneModel->value(0, QStringLiteral("ZoneID")).toInt();
    // The position is taken now because the refill changes it.
    const int i = m_zoneList->currentIndex();
    try {
        switch (deleteTimeZone(m_db, s.CurLockNo, zone)) {
        case DeleteZoneOutcome::OnlyZone:
            platform::tell(LangText(1701));
            return;
        case DeleteZoneOutcome::ZoneInUse:
            platform::tell(LangText(1702));
            return;
        case DeleteZoneOutcome::Deleted:
            break;
        }
        // The list still contains the deleted zone at this point, so its neighbours can be looked
        // up. The zone before it is chosen, or the one after it if it was first: in 1, 2, 4
        // deleting 2 shows 1, and deleting 1 shows 2.
        const int neighbour = m_zoneList->itemData(i > 0 ? i - 1 : i + 1).toInt();
        refillZoneList(neighbour);
    } catch (const platform::DbError& e) {
        texts::ShowErrorBox(e, QStringLiteral("cmdDelTZ"));
        // The typed edit was dropped above, so the zone is bound again to show what the database
        // holds.
        bindZone(zone);
        return;
    }
    SchedLoad();
}

// Returns true when the key is used up here and false when the grid should still handle it.
bool TimeZonesWindow::zoneKeyPressed(QKeyEvent* e)
{
    const int row = m_zoneModel->currentRow();
    const int column = m_zoneGrid->currentIndex().column();
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
        // Enter moves right within the row and wraps from StatusCol to StartCol, passing over
        // DayCol. It never changes the row, and it is used up even when there is no current row.
        if (row >= 0)
            m_zoneGrid->moveTo(row, column >= StatusCol ? StartCol : column + 1);
        return true;
    }
    // Only the keypad's plus and minus step a cell; the same characters on the main keys go on to
    // the grid as typing.
    const bool keypad = e->modifiers() & Qt::KeypadModifier;
    if (keypad && e->key() == Qt::Key_Plus) {
        zoneCellChange(row, column, CellKey::Plus);
        return true; // its character would be discarded anyway
    }
    if (keypad && e->key() == Qt::Key_Minus) {
        zoneCellChange(row, column, CellKey::Minus);
        return true;
    }
    if (e->key() == Qt::Key_Space) {
        zoneCellChange(row, column, CellKey::Space);
        // Space is offered to the step rules in whatever column is current, but is withheld from
        // the grid only in StatusCol.
        return column == StatusCol;
    }
    return false;
}

// Works out the next value for a month, day of month or status cell and writes it to the row. A
// step function that has no next value leaves next invalid, and the other columns leave field
// empty; in both cases nothing is written.
void TimeZonesWindow::zoneCellChange(int row, int column, CellKey key)
{
    if (row < 0 || row >= m_zoneModel->rowCount())
        return;
    QString field;
    QVariant next;
    const QVariant value = m_zoneModel->value(row, column);
    if (column == MonthCol) {
        if (const auto m = stepMonth(optionalInt(value), key))
            next = *m;
        field = QStringLiteral("Month");
    } else if (column == DayOfMonthCol) {
        if (const auto d = stepDayOfMonth(optionalInt(value), key))
            next = *d;
        field = QStringLiteral("DayofMonth");
    } else if (column == StatusCol) {
        // The status step also depends on whether the row has a time, so Start and End are read
        // from the same row.
        const bool timed = hasTime(m_zoneModel->value(row, QStringLiteral("Start")),
                                   m_zoneModel->value(row, QStringLiteral("End")));
        if (const auto st = stepStatus(isTrue(value), timed, key))
            next = *st;
        field = QStringLiteral("Status");
    }
    if (field.isEmpty() || !next.isValid())
        return;
    try {
        m_zoneModel->writeValue(row, field, next);
    } catch (const platform::DbError& e) {
        texts::ShowErrorBox(e, QStringLiteral("tzGrid"));
    }
}

void TimeZonesWindow::zoneRightClicked(int column, const QPoint& globalPos)
{
    QMenu* menu = column == StatusCol  ? m_enableMenu
                  : column == StartCol ? m_startMenu
                  : column == EndCol   ? m_stopMenu
                                       : nullptr;
    // popup returns at once. The command picked later works on the row that is current then, as
    // applyPreset and setAllTimes ask the model for it themselves.
    if (menu)
        menu->popup(globalPos);
}

void TimeZonesWindow::applyPreset(DayPreset preset)
{
    const int row = m_zoneModel->currentRow();
    if (row < 0)
        return; // no zone shown: nothing to do
    // The preset changes the table directly, behind the model's back. The pending edit is written
    // first and the rows are read again afterwards, also after a failure, so the grid matches the
    // table.
    m_zoneModel->commitPending();
    const int zone = m_zoneModel->value(row, QStringLiteral("ZoneID")).toInt();
    m_currentZone = QString::number(zone);
    try {
        applyDayPreset(m_db, datastore::current().CurLockNo, zone, preset);
    } catch (const platform::DbError& e) {
        texts::ShowErrorBox(e, QStringLiteral("MnuPopup1"));
    }
    m_zoneModel->reload();
}

void TimeZonesWindow::setAllTimes(ZoneTime which)
{
    const int row = m_zoneModel->currentRow();
    if (row < 0)
        return;
    m_zoneModel->commitPending();
    const int zone = m_zoneModel->value(row, QStringLiteral("ZoneID")).toInt();
    m_currentZone = QString::number(zone);
    // Read after the commit, so a time just typed into the current row is the one given to the
    // whole zone.
    const QVariant value = m_zoneModel->value(
        row, which == ZoneTime::Start ? QStringLiteral("Start") : QStringLiteral("End"));
    try {
        // A false result means the times were not set; the user is told with text 1708, and the
        // reload still follows.
        if (!setAllZoneTimes(m_db, datastore::current().CurLockNo, zone, which, value))
            platform::tell(LangText(1708));
    } catch (const platform::DbError& e) {
        texts::ShowErrorBox(e, which == ZoneTime::Start ? QStringLiteral("MnuStartAll")
                                                        : QStringLiteral("MnuStopAll"));
    }
    m_zoneModel->reload();
}
} // namespace schedules::ui
