#pragma once

// The first-generation send transfers: every slot of the shown configuration that names a lock and
// a function (or only the selected ones) gets its lock's program (Send Program) or its master code
// (every other function), then the clock when asked, then the sign-off.

#include "device/CarrelImages.h"
#include "device/CarrelReceive.h"
#include "device/DeviceHost.h"
#include "platform/Database.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace device {

// The slot function byte: the function number with 16 for Set Lock Clock and 32, 64 or 96 for a
// data retention of 1, 7 or 40 days (nothing for any other value).
int carrelFunctionByte(int function, bool setLockClock, int retentionDays);

// The lock a slot names, as the transfers make it current. Nothing when no Accounts row bears the
// name, its File is no lock table or its model is unknown.
struct SlotLock {
    QString file;
    int lockNo = 0;
    QString model;
    int family = 0; // a keypad-only model goes as family 2
};
std::optional<SlotLock> findSlotLock(platform::Database& db, const QString& name);
// Makes the slot's lock current (CurLockFile, CurLockNo, CurModel, ModelFamily; the open lock's
// model flags stay as they are).
void makeSlotLockCurrent(const SlotLock& lock);

// The current lock's master-code image from the first row of its user table; empty (after a
// message for an empty table) when it cannot be built.
QByteArray MakeVormData();

// The current lock's schedule as a device slot carries it: the schedule view's when OptSVCompile
// is set, else the compiler's, for the given firmware; a device batch collects the per-entry
// messages instead of showing them. The compiler's "Error" on failure.
QByteArray compileSchedule(int firmware, bool deviceBatch);

enum class SlotOutcome { Done, Failed, Cancelled };

// What the send collects across its slots to tell the user at the end.
struct SendNotes {
    QStringList lostSchedules; // "door n: k records" for schedules longer than the device holds
};

// Builds and uploads one slot whose lock is current (SlotDoorNo and SlotFunction set).
SlotOutcome UploadSlotImage(DeviceHost& host, int function, bool sendSelected, SendNotes& notes);

// SendAllCarrel (selectedOnly false) and SendSelCarrel: true only at the normal end.
bool SendCarrel(DeviceHost& host, bool selectedOnly);

} // namespace device

namespace device {

// Makes the first-generation transfers known to the device window.
void registerFirstGenerationTransfers();

} // namespace device
