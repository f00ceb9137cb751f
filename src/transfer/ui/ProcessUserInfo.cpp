#include "transfer/ui/CommunicationsWindow.h"

#include "datastore/State.h"
#include "platform/Prompt.h"
#include "texts/ErrorBox.h"
#include "texts/TextTable.h"
#include "users/LockChanges.h"
#include "users/ui/LockChangesWindow.h"

#include <QPointer>

namespace transfer::ui {

namespace {
// The Lock Changes window of the last receive: a later receive reuses it.
QPointer<users::LockChangesWindow> g_changes;
} // namespace

users::LockChangesWindow* ProcessUserInfo(QWidget* owner)
{
    using texts::LangText;
    users::State& s = users::current();
    s.ShowChanges = false;
    const QString messages = users::lockChangeMessages();
    const QVector<users::LockChangeRecord> records = users::listedLockChanges();

    if (!g_changes)
        g_changes = new users::LockChangesWindow(owner);
    const datastore::State& ds = datastore::current();
    // The lock the receive saved into: the open one, or the lock just made for "save as new lock"
    // (the lock last picked in the tree may be another one, or none).
    g_changes->setWindowTitle(LangText(2461) + QStringLiteral(" :    ") + LangText(2295) +
                              QLatin1Char(' ') + QString::number(ds.CurDoorNo) +
                              QStringLiteral("    ") + LangText(2296) + QLatin1Char(' ') +
                              ds.CurLockDesc);
    QStringList heads;
    for (int n :
         {1226, 2397, 2398, 2399, 2400, 2401, 2176, 2177, 2178, 2179, 2172, 2173, 2174, 2175})
        heads << LangText(n);
    // Master codes stay out of sight here as everywhere when the site hides them.
    g_changes->fill(heads, records, ds.MasterSecurityLevel == 1);

    users::tellLockChangeMessages(messages);
    users::clearLockChanges();

    if (records.isEmpty()) {
        g_changes->close();
        return nullptr;
    }
    s.ShowChanges = true;
    return g_changes;
}

} // namespace transfer::ui
