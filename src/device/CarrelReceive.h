#pragma once

// The first-generation receive transfers and the processing of one fetched slot.

#include "device/DeviceHost.h"

#include <QString>

#include <functional>

namespace device {

// What a receive needs of the windows above the core: the Lock Changes window of a program slot
// and the refresh of the open lock's windows.
struct CarrelReceiveHooks {
    // Lists the collected lock changes of a slot; true when a window with changes was shown.
    std::function<bool(int doorNo, const QString& lockName)> showLockChanges;
    // The open lock's program (users, features, schedule) or its event log changed.
    std::function<void()> programChanged;
    std::function<void()> logChanged;
};
void setCarrelReceiveHooks(CarrelReceiveHooks hooks);
// The hooks in force; the second generation's receive uses them too.
const CarrelReceiveHooks& carrelReceiveHooks();

// Fetches the slot addressed by SlotDoorNo and SlotFunction and files it into the current lock's
// tables: command 1 the program, 3 the event log, any other number nothing (true). False when the
// fetch, a check or a decoder failed, or the transfer was cancelled; nothing of a program is filed
// before every part of it was found usable. changesShown: a Lock Changes window was shown.
bool CarrelExecute(DeviceHost& host, int command, int doorNo, const QString& lockName,
                   bool* changesShown = nullptr);

// The box listing the doors a receive could not file, the same for both generations: text 1538
// (Receive Selected: 1544), a carriage return, text 1545, a blank, a carriage return and the list.
QString failedDoorsMessage(bool selectedOnly, const QString& failedDoors);

// ReceiveAllCarrel (selectedOnly false) and ReceiveSelCarrel: true at the normal end.
bool ReceiveCarrel(DeviceHost& host, bool selectedOnly);

} // namespace device
