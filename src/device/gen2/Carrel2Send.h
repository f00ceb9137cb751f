#pragma once

// The second-generation send transfers: Send All and Send Selected are one routine, told which
// slots to take up. Every slot of the shown configuration that names a lock and a function (or
// only the selected ones) gets its lock's whole program (Send Program) or block 1 of its
// master-code image (every other function) under a header that carries the slot's door and
// function byte; then the device clock when asked, then the sign-off.

#include "device/DeviceHost.h"
#include "device/gen1/CarrelSend.h"

namespace device::carrel2 {

// Builds and uploads one Send Program slot whose lock is current (SlotDoorNo and SlotFunction
// set, ModelFamily the lock's own family). Every image is built and checked before its first
// block goes out: a short or empty user image or page, a failed compile, a register write or
// feature page that could not be made fail the slot with nothing of it sent (family 1 has sent its
// users and registers before its schedule is compiled).
SlotOutcome UploadProgramCarrel2(DeviceHost& host, bool sendSelected, SendNotes& notes);

// Uploads block 1 of the current lock's master-code image for a slot of any other function.
SlotOutcome UploadMasterCodeCarrel2(DeviceHost& host);

// SendAllCarrel2 (selectedOnly false) and SendSelCarrel2: true only when every slot taken up was
// sent, the clock (when ticked) set and the sign-off made. It reports its own messages and leaves
// the host idle, the open lock current and, unless a slot failed, the port closed.
bool SendCarrel2(DeviceHost& host, bool selectedOnly);

// Makes the second-generation sends known to the device window.
void registerSecondGenerationSends();

} // namespace device::carrel2
