#pragma once

// The first-generation receive transfers and the processing of one fetched slot.

#include "device/DeviceHost.h"
#include "device/ReceiveRun.h"

#include <QString>

namespace device {

// Fetches the slot addressed by SlotDoorNo and SlotFunction and files it into the current lock's
// tables: command 1 the program, 3 the event log, any other number nothing (Filed). Failed when
// the fetch, a check or a decoder failed, or the transfer was cancelled; nothing of a program is
// filed before every part of it was found usable. NotVisited when the slot holds nothing the
// device collected (it has not been to the lock yet): nothing is filed. changesShown: a Lock
// Changes window was shown.
ReceiveOutcome CarrelExecute(DeviceHost& host, int command, int doorNo, const QString& lockName,
                             bool* changesShown = nullptr);

// ReceiveAllCarrel (selectedOnly false) and ReceiveSelCarrel: true at the normal end.
bool ReceiveCarrel(DeviceHost& host, bool selectedOnly);

} // namespace device
