/*
 * Offers a save dialog that starts in the data folder and returns the chosen path, so callers must
 * test for an empty result before writing.
 */
#include "datastore/WindowHelpers.h"

#include "datastore/State.h"
#include "platform/Prompt.h"
#include "texts/TextTable.h"

namespace datastore {

// Joins folder and name without adding a separator: DataDir "/d/" and "LockData.Log" give
// "/d/LockData.Log".
QString AskSaveFileName(const QString& defaultName)
{
    // The dialog itself asks before an existing file is replaced.
    const QString chosen =
        platform::prompt().saveFileName(QString(), current().DataDir + defaultName,
                                        QStringLiteral("Memory Log Files (*.log);;All Files (*)"));
    if (chosen.isEmpty()) {
        platform::tell(texts::LangText(1681), platform::MsgIcon::Exclamation,
                       QStringLiteral("Quillon"));
        return {};
    }
    return chosen;
}

} // namespace datastore
