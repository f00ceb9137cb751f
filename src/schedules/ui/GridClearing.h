#pragma once

#include "datastore/RecordGridModel.h"

#include <QString>
#include <QStringList>
#include <QVariantList>

#include <functional>

namespace schedules::ui {

// Clear Entry of a schedule grid: drops the grid's pending edit and writes the given values into
// the fields of the current row. A database failure shows the standard error box under
// moduleName. The row cleared, or -1 when there was no current row or the write failed.
int clearCurrentRow(datastore::RecordGridModel& model, const QStringList& fields,
                    const QVariantList& values, const QString& moduleName);

// Clear All of a schedule grid: asks text questionText (OK / Cancel); on OK drops the grid's
// pending edit, runs clear (one write over the whole table) and shows the table afresh. A database
// failure is told with its description (title text 1303) and the grid is left as it was. True
// when the table was cleared.
bool clearAllRows(datastore::RecordGridModel& model, int questionText,
                  const std::function<void()>& clear);

} // namespace schedules::ui
