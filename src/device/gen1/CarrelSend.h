#pragma once

// The first-generation send transfers: every slot of the shown configuration that names a lock and
// a function (or only the selected ones) gets its lock's program (Send Program) or its master code
// (every other function), then the clock when asked, then the sign-off.

#include "device/DeviceHost.h"
#include "device/TransferSlot.h"
#include "device/gen1/CarrelImages.h"
#include "device/gen1/CarrelReceive.h"
#include "platform/Database.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace device {

// The current lock's master-code image from the first row of its user table; empty (after a
// message for an empty table) when it cannot be built.
QByteArray MakeVormData();

// The current lock's schedule as a device slot carries it: the schedule view's when OptSVCompile
// is set, else the compiler's, for the given firmware. The compiler's "Error" on failure; what it
// had to say about an entry or a row is not shown during the send but kept in notes.notBuiltWhy
// (its record-limit question is asked as it comes).
QByteArray compileSchedule(int firmware, SendNotes& notes);

// Builds and uploads one slot whose lock is current (SlotDoorNo and SlotFunction set).
SlotOutcome UploadSlotImage(DeviceHost& host, int function, bool sendSelected, SendNotes& notes);

// SendAllCarrel (selectedOnly false) and SendSelCarrel: true only at the normal end.
bool SendCarrel(DeviceHost& host, bool selectedOnly);

} // namespace device

namespace device {

// Makes the first-generation transfers known to the device window.
void registerFirstGenerationTransfers();

} // namespace device
