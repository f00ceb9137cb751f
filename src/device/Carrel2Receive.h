#pragma once

// The second-generation receive transfers and the processing of one fetched slot.

#include "device/DeviceHost.h"

#include <QString>

#include <functional>

namespace device {

// What the second-generation receive needs of the windows above the core besides the hooks of
// the first generation's receive (Lock Changes window, refresh of the open lock's windows): the
// timed notice that asks the user to put the device into PC communication mode.
struct Carrel2ReceiveHooks {
    std::function<void(const QString& text, int intervalMs)> showTimedMessage;
};
void setCarrel2ReceiveHooks(Carrel2ReceiveHooks hooks);

// Fetches the slot addressed by SlotDoorNo and SlotFunction from the second-generation device and
// files it into the current lock's tables: command 1 the program (a family-3 slot from its three
// memory areas), 3 the event log, any other number nothing (true). False when a fetch, a check or
// a decoder failed, or the transfer was cancelled; nothing is filed for a slot whose replies are
// not exactly their sizes, lack their format mark or come from another door.
// changesShown: a Lock Changes window was shown.
bool Carrel2Execute(DeviceHost& host, int command, int doorNo, const QString& lockName,
                    bool* changesShown = nullptr);

// ReceiveAllCarrel2 (selectedOnly false) and ReceiveSelCarrel2: true only at the normal end.
bool ReceiveCarrel2(DeviceHost& host, bool selectedOnly);

} // namespace device
