#pragma once

// The second-generation receive transfers: every slot of the shown configuration that names a
// lock and Receive Program from Lock or Receive Log (or only the selected ones) is fetched from the
// device and filed into its lock's tables; a slot that fails is listed and the transfer goes on.
// Then the device clock when asked, the sign-off, the list of failed doors and the refresh of the
// open lock's windows.

#include "device/DeviceHost.h"
#include "device/ReceiveRun.h"

#include <QString>

namespace device::carrel2 {

// Fetches the slot addressed by SlotDoorNo and SlotFunction from the second-generation device and
// files it into the current lock's tables: command 1 the program (a family-3 slot from its three
// memory areas), 3 the event log, any other number nothing (Filed). Failed when a fetch, a check
// or the filing failed, or the transfer was cancelled. Nothing is filed for a slot whose replies
// are not exactly their sizes, lack their format mark or come from another door, and a slot is
// filed whole or not at all. NotVisited when the slot holds nothing the device collected (it has
// not been to the lock yet): nothing is filed. changesShown: a Lock Changes window was shown.
ReceiveOutcome Carrel2Execute(DeviceHost& host, int command, int doorNo, const QString& lockName,
                              bool* changesShown = nullptr);

// ReceiveAllCarrel2 (selectedOnly false) and ReceiveSelCarrel2: true only at the normal end. It
// reports its own messages and leaves the host idle and the open lock current.
bool ReceiveCarrel2(DeviceHost& host, bool selectedOnly);

// Makes the second-generation receives known to the device window.
void registerSecondGenerationReceives();

} // namespace device::carrel2
