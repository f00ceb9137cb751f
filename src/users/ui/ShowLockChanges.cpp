#include "users/ui/ShowLockChanges.h"

#include "datastore/State.h"
#include "platform/Prompt.h"
#include "shell/ErrorBox.h"
#include "shell/TextTable.h"
#include "users/LockChanges.h"
#include "users/ui/DisplayUsers.h"

namespace users {

DisplayUsers* ShowLockChanges(int16_t doorNo, const QString& lockName, QWidget* owner)
{
    State& s = current();
    s.ShowChanges = false;
    const QString messages = lockChangeMessages();
    const QVector<LockChangeRecord> records = listedLockChanges();

    auto* window = new DisplayUsers(owner);
    window->setWindowTitle(shell::LangText(2295) + QLatin1Char(' ') + QString::number(doorNo) +
                           QStringLiteral("    ") + shell::LangText(2296) + QLatin1Char(' ') +
                           lockName);
    window->fill(deviceLockChangeHeads(), records, datastore::current().MasterSecurityLevel == 1);

    if (!messages.trimmed().isEmpty())
        platform::tell(messages, platform::MsgIcon::Information, shell::ProgramTitle);

    clearLockChanges();

    if (records.isEmpty()) {
        delete window;
        return nullptr;
    }
    window->show();
    s.ShowChanges = true;
    return window;
}

} // namespace users
