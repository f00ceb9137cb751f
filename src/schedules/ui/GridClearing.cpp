/*
 * Clears one row or a whole table of a schedule grid on behalf of the windows that show such
 * grids. Both paths drop the pending edit before they write, so that a half-typed cell cannot
 * outlive the clearing, and both turn a database failure into a message and a failure result.
 */
#include "schedules/ui/GridClearing.h"

#include "platform/DbError.h"
#include "platform/Prompt.h"
#include "texts/ErrorBox.h"
#include "texts/TextTable.h"

namespace schedules::ui {

int clearCurrentRow(datastore::RecordGridModel& model, const QStringList& fields,
                    const QVariantList& values, const QString& moduleName)
{
    const int row = model.currentRow();
    // Row numbers start at 0, so a position equal to rowCount() is already past the last row.
    if (row < 0 || row >= model.rowCount())
        return -1;
    model.dropPending();
    try {
        model.writeValues(row, fields, values);
    } catch (const platform::DbError& e) {
        texts::ShowErrorBox(e, moduleName);
        return -1;
    }
    return row;
}

bool clearAllRows(datastore::RecordGridModel& model, int questionText,
                  const std::function<void()>& clear)
{
    if (platform::prompt().message(texts::LangText(questionText), platform::MsgButtons::OkCancel,
                                   platform::MsgIcon::Question,
                                   texts::ProgramTitle) != platform::MsgAnswer::Ok)
        return false;
    platform::BusyPointer busy;
    model.dropPending();
    try {
        clear();
    } catch (const platform::DbError& e) {
        platform::tell(e.description(), platform::MsgIcon::None, texts::LangText(1303));
        return false;
    }
    model.reload();
    return true;
}

} // namespace schedules::ui
