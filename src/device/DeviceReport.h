#pragma once

#include "device/DeviceSlots.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantMap>

// The device configuration report: the text file (default name "Carrel.Log") and the records of
// the printed grid.
namespace device {

inline const QString CarrelLogName = QStringLiteral("Carrel.Log");

// The lines of the text report of configuration vormId: the title, an empty line, the header, then
// one line per row that has a lock and a function (any stored value but none), in the rows'
// order. Master codes stay empty
// when hideCodes is set.
QStringList carrelLogLines(const SlotRows& rows, int vormId, const QString& acctDesc,
                           bool hideCodes);

// Writes the text report of configuration vormId to path. Empty on success; else what failed
// ("no rows" is reported as NoRowsToReport and no file is made).
inline const QString NoRowsToReport = QStringLiteral("no rows");
QString writeCarrelLog(platform::Database& db, const QString& path, int vormId,
                       const QString& acctDesc, bool hideCodes);

// The printed grid's records: the rows that have a function, each with DoorNo, Description, Code
// (empty when hidden), Command (as the grid shows it) and Enabled.
QList<QVariantMap> printedSlotRecords(const SlotRows& rows, bool hideCodes);

// The printed report's title line.
QString printedTitle(const QString& acctDesc, const QString& lockDesc);

// The name a PDF file of the printed report is offered under: the grid's caption (text 1387 and
// the configuration) and the account, "Configuration 1 - Main Street"; without an account, the
// caption alone.
QString carrelDocumentName(int vormId, const QString& acctDesc);

} // namespace device
