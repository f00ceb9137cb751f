#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

#include <cstdint>

namespace users {

class LockChangesWindow;

// Lists the lock changes of one slot received through a transfer device: shows the collected
// messages (new lock users), opens a Lock Changes window of its own for the listed records
// (captioned with the slot's door number and lock name), and empties the lists. Sets ShowChanges
// when a window was shown. Returns that window, or null when there was nothing to list.
LockChangesWindow* ShowLockChanges(int16_t doorNo, const QString& lockName,
                                   QWidget* owner = nullptr);

} // namespace users
