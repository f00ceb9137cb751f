#pragma once

// What the sends and receives of both device generations share about one slot: its function byte,
// the lock it names made current, and how a slot's send ended.

#include "datastore/LockFamily.h"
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
    // A keypad-only model goes as family 2.
    datastore::LockFamily family = datastore::LockFamily::None;
};
std::optional<SlotLock> findSlotLock(platform::Database& db, const QString& name);
// Makes the slot's lock current (CurLockFile, CurLockNo, CurModel, ModelFamily; the open lock's
// model flags stay as they are).
void makeSlotLockCurrent(const SlotLock& lock);

// How a slot's send ended. NotBuilt: the slot's program could not be made from its lock's data
// (its schedule would not compile), so nothing of it went to the device and the send can go on
// with the next door.
enum class SlotOutcome { Done, Failed, Cancelled, NotBuilt };

// What the send collects across its slots to tell the user at the end.
struct SendNotes {
    QStringList lostSchedules; // "door n: k records" for schedules longer than the device holds
    // Why the slot just tried was not built (what the schedule compiler said), when its outcome is
    // NotBuilt; empty when the builder has shown its own message.
    QString notBuiltWhy;
    // The doors not built, each with its lock and why.
    QStringList notSent;
};

} // namespace device
