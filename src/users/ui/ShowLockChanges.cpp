/*
 * Turns the lock changes gathered in shared state into a window. Messages and records are copied
 * out first, because the shared lists are emptied before the window is shown.
 */
#include "users/ui/ShowLockChanges.h"

#include "datastore/State.h"
#include "platform/Prompt.h"
#include "texts/ErrorBox.h"
#include "texts/TextTable.h"
#include "users/LockChanges.h"
#include "users/ui/LockChangesWindow.h"

namespace users {

LockChangesWindow* ShowLockChanges(int16_t doorNo, const QString& lockName, QWidget* owner)
{
    State& s = current();
    s.ShowChanges = false;
    const QString messages = lockChangeMessages();
    const QVector<LockChangeRecord> records = listedLockChanges();

    auto* window = new LockChangesWindow(owner);
    window->setWindowTitle(texts::LangText(2295) + QLatin1Char(' ') + QString::number(doorNo) +
                           QStringLiteral("    ") + texts::LangText(2296) + QLatin1Char(' ') +
                           lockName);
    window->fill(deviceLockChangeHeads(), records, datastore::current().MasterSecurityLevel == 1);

    tellLockChangeMessages(messages);

    clearLockChanges();

    if (records.isEmpty()) {
        // Messages have been told by now even when there are no records; the window is then
        // deleted unseen, and ShowChanges keeps the false set at the start.
        delete window;
        return nullptr;
    }
    window->showInFront();
    s.ShowChanges = true;
    return window;
}

} // namespace users
