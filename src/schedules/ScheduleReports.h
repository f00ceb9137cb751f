#pragma once

#include "platform/Database.h"
#include "shell/GridPrint.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <QVector>

#include <optional>

// The reports of a lock's schedule entries, time zones and schedule view: the fixed-column text
// files (Schedule.Log, TZone.Log, TZoneAll.Log, SchedV.Log) and the records and grids the printed
// reports hand to the grid printer. They read the tables and change nothing.
namespace schedules {

// A number as the reports write it: a leading blank (or minus sign) and a trailing blank.
QString reportNumber(qint64 n);

// Schedule.Log; nothing when the table has no row (text 1594).
std::optional<QStringList> scheduleFileLines(platform::Database& db, int lockNo,
                                             const QString& acctDesc, const QString& lockDesc);
// TZone.Log of one zone: its enabled day rows.
QStringList zoneFileLines(platform::Database& db, int lockNo, int zone, const QString& acctDesc,
                          const QString& lockDesc);
// TZoneAll.Log: one block per zone, times as "hh:mm AM/PM".
QStringList allZonesFileLines(platform::Database& db, int lockNo, const QVector<int>& zones,
                              const QString& acctDesc, const QString& lockDesc);
// SchedV.Log: every row whose Event is not Null.
QStringList scheduleViewFileLines(platform::Database& db, int lockNo, const QString& acctDesc,
                                  const QString& lockDesc);

// Printed titles.
QString schedulePrintTitle(const QString& acctDesc, const QString& lockDesc);
QString zonePrintTitle(const QString& acctDesc, const QString& lockDesc);
QString scheduleViewPrintTitle(const QString& acctDesc, const QString& lockDesc);

// Grids of the printed reports (columns as the windows show them).
shell::gridprint::Grid scheduleGrid(const QString& caption);
shell::gridprint::Grid zoneGrid(const QString& caption);
shell::gridprint::Grid scheduleViewGrid(const QString& caption);

// Printed rows: entries with an event; a zone's day rows in DayNo order; view rows with an event.
// A row as a record of field values (Status as a Boolean).
QList<QVariantMap> scheduleRecords(platform::Database& db, int lockNo);
QList<QVariantMap> zoneRecords(platform::Database& db, int lockNo, int zone);
QList<QVariantMap> scheduleViewRecords(platform::Database& db, int lockNo);
// A record from a grid row's fields and values.
QVariantMap recordOf(const QStringList& fields, const QVariantList& values);

} // namespace schedules
