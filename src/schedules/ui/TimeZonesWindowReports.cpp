// The TimeZones window's reports: the schedule entries, the zone shown and every zone, each to
// the printer or to a file.
#include "schedules/ui/TimeZonesWindow.h"

#include "accounts/LockTables.h"
#include "datastore/State.h"
#include "platform/Prompt.h"
#include "platform/TextFile.h"
#include "schedules/ScheduleReports.h"
#include "shell/ui/ReportOutput.h"
#include "texts/ErrorBox.h"
#include "texts/TextTable.h"

#include <QComboBox>
#include <QLabel>

namespace schedules::ui {

using texts::LangText;

// ---- reports ------------------------------------------------------------------------------------

void TimeZonesWindow::SchedPrint()
{
    // A typed entry is committed before scheduleRecords reads the table, so an accepted edit is
    // part of the report. The same query decides whether there is anything to print, even when
    // only selected rows are printed further down.
    const datastore::State& s = datastore::current();
    platform::BusyPointer busy;
    m_entryModel->commitPending();
    QList<QVariantMap> queried;
    try {
        queried = scheduleRecords(m_db, s.CurLockNo);
    } catch (const platform::DbError& e) {
        texts::ShowErrorBox(e, QStringLiteral("SchedPrint"));
        return;
    }
    // No entry has an event: there is nothing to print or to file, which is said before anything
    // is asked.
    if (queried.isEmpty()) {
        platform::tell(LangText(1594), platform::MsgIcon::Exclamation);
        return;
    }
    // An empty choice ends the method. The lambda hands the file path to SchedFile, which gathers
    // its lines from the database and takes no notice of the rows selected in the grid.
    const std::optional<platform::PrinterChoice> choice = shell::printerOrFile(
        shell::reportDocumentName(LangText(1336)), QStringLiteral("Schedule.Log"),
        [this](const QString& p) { SchedFile(p); });
    if (!choice)
        return;
    try {
        shell::PrintedGrid grid{scheduleGrid(LangText(1073)), {}, 0};
        const QVector<int>& selected = m_entryModel->selectedRows();
        // Without a selection the records queried above are printed. With one, a record is built
        // for each selected row in the order selectedRows gives, so rows 4 and 1 come out as two
        // records, 4 first.
        if (selected.isEmpty()) {
            grid.records = queried;
        } else {
            // The model hands out bare row values, so the table's column names are fetched once,
            // ahead of the loop, and paired with each row.
            const QStringList fields = m_db.columnNames(accounts::scheduleTableName(s.CurLockNo));
            for (int r : selected)
                grid.records.append(recordOf(fields, m_entryModel->rowValues(r)));
        }
        const QString failure = shell::printTitledGrids(
            *choice, schedulePrintTitle(s.CurAcctDesc, s.CurLockDesc), {grid});
        // Printing trouble comes back as text, with an empty text meaning success, while a failed
        // database call arrives as DbError and is caught below.
        if (!failure.isEmpty())
            texts::ShowErrorBox(482, QStringLiteral("SchedPrint"), failure);
    } catch (const platform::DbError& e) {
        texts::ShowErrorBox(e, QStringLiteral("SchedPrint"));
    }
}

// The lambda fetches the lines and returns nothing when the lock has no entry, after telling the
// user so. Lock number and descriptions are read inside it, so they are those in force when it
// runs.
void TimeZonesWindow::SchedFile(const QString& path)
{
    shell::writeReportLines(
        path, QStringLiteral("SchedFile"), [this]() -> std::optional<QStringList> {
            const datastore::State& s = datastore::current();
            std::optional<QStringList> lines =
                scheduleFileLines(m_db, s.CurLockNo, s.CurAcctDesc, s.CurLockDesc);
            if (!lines)
                platform::tell(LangText(1594), platform::MsgIcon::Exclamation);
            return lines;
        });
}

// Prints from the rows held by the zone grid, not from a new query. That is why the pending edit
// is committed first and why a row count of zero is enough to stop.
void TimeZonesWindow::TZonePrint()
{
    const datastore::State& s = datastore::current();
    platform::BusyPointer busy;
    m_zoneModel->commitPending();
    // A lock without time zones shows no zone: nothing to print or to file.
    if (m_zoneModel->rowCount() == 0) {
        platform::tell(LangText(1594), platform::MsgIcon::Exclamation);
        return;
    }
    const std::optional<platform::PrinterChoice> choice =
        shell::printerOrFile(shell::reportDocumentName(LangText(1250)), QStringLiteral("TZone.Log"),
                             [this](const QString& p) { TZoneFile(p); });
    if (!choice)
        return;
    shell::PrintedGrid grid{zoneGrid(m_zoneGridCaption->text()), {}, 0};
    // Field names exist only for a grid bound to a table; an unbound grid passes an empty list to
    // recordOf.
    const QStringList fields = m_zoneModel->isBound()
                                   ? m_db.columnNames(accounts::timeZoneTableName(s.CurLockNo))
                                   : QStringList();
    // No selection means the whole zone: the row numbers 0 to rowCount - 1 are filled in, so one
    // loop serves both cases.
    QVector<int> rows = m_zoneModel->selectedRows();
    if (rows.isEmpty())
        for (int r = 0; r < m_zoneModel->rowCount(); ++r)
            rows.append(r);
    for (int r : rows)
        grid.records.append(recordOf(fields, m_zoneModel->rowValues(r)));
    const QString failure =
        shell::printTitledGrids(*choice, zonePrintTitle(s.CurAcctDesc, s.CurLockDesc), {grid});
    if (!failure.isEmpty())
        texts::ShowErrorBox(482, QStringLiteral("TZonePrint"), failure);
}

void TimeZonesWindow::TZoneFile(const QString& path)
{
    // An empty grid has no row 0 to take a zone number from, so it is turned away before the file
    // is written.
    if (m_zoneModel->rowCount() == 0) {
        texts::ShowErrorBox(3021, QStringLiteral("TZonefile"),
                            QStringLiteral("No current record."));
        return;
    }
    // The grid holds the rows of a single zone, since bindZone selects by ZoneID, so row 0 names
    // the zone for the whole report. The number is captured by value for the lambda.
    const int zone = m_zoneModel->value(0, QStringLiteral("ZoneID")).toInt();
    shell::writeReportLines(
        path, QStringLiteral("TZonefile"), [this, zone]() -> std::optional<QStringList> {
            const datastore::State& s = datastore::current();
            return zoneFileLines(m_db, s.CurLockNo, zone, s.CurAcctDesc, s.CurLockDesc);
        });
}

// The zone list decides which zones are printed and in what order, and each zone's rows are
// queried afresh. The edit in the zone grid must therefore be written first, or its zone would
// print with the old values.
void TimeZonesWindow::TZoneAllPrint()
{
    const datastore::State& s = datastore::current();
    platform::BusyPointer busy;
    m_zoneModel->commitPending();
    if (m_zoneList->count() == 0) {
        platform::tell(LangText(1594), platform::MsgIcon::Exclamation);
        return;
    }
    const std::optional<platform::PrinterChoice> choice = shell::printerOrFile(
        shell::reportDocumentName(LangText(1250)), QStringLiteral("TZoneAll.Log"),
        [this](const QString& p) { TZoneAllFile(p); });
    if (!choice)
        return;
    try {
        // All grids are collected before printing starts, so a query that fails on a later zone
        // leaves nothing half printed. A list of zones 1, 2 and 5 gives three grids, each
        // captioned with its own zone number.
        QList<shell::PrintedGrid> grids;
        for (int i = 0; i < m_zoneList->count(); ++i) {
            const int zone = m_zoneList->itemData(i).toInt();
            grids.append({zoneGrid(zoneCaption(LangText(1250), QString::number(zone))),
                          zoneRecords(m_db, s.CurLockNo, zone), 2});
        }
        const QString failure =
            shell::printTitledGrids(*choice, zonePrintTitle(s.CurAcctDesc, s.CurLockDesc), grids);
        if (!failure.isEmpty())
            texts::ShowErrorBox(482, QStringLiteral("TZoneAllPrint"), failure);
    } catch (const platform::DbError& e) {
        texts::ShowErrorBox(e, QStringLiteral("TZoneAllPrint"));
    }
}

// The zone numbers are copied out of the list, in list order, and the lambda keeps its own copy of
// them.
void TimeZonesWindow::TZoneAllFile(const QString& path)
{
    QVector<int> zones;
    for (int i = 0; i < m_zoneList->count(); ++i)
        zones.append(m_zoneList->itemData(i).toInt());
    shell::writeReportLines(
        path, QStringLiteral("TZoneAllFile"), [this, zones]() -> std::optional<QStringList> {
            const datastore::State& s = datastore::current();
            return allZonesFileLines(m_db, s.CurLockNo, zones, s.CurAcctDesc, s.CurLockDesc);
        });
}
} // namespace schedules::ui
