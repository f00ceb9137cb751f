#pragma once

#include "device/DeviceSlots.h"

#include <QString>
#include <QStringList>

// Keeping the device configurations consistent with the account's locks: the columns the slots
// need, the locks' door numbers, the filling of empty slots and the renewal of every slot from its
// lock. Each step works on the caller's connection; the caller chooses the transaction.
namespace device {

struct UpkeepReport {
    // Locks whose door number lies above the device's slots: "[Door No. d, Door Descriptoin
    // name]" and CR LF for each (the first generation shows it).
    QString doorWarning;
    // Send Program slots whose lock's user 299 has no code or is disabled, of every configuration
    // in row order.
    QVector<User299Door> sendWarning;
    // What could not be used, each naming the lock or the rows (shown once, duplicates dropped).
    QStringList problems;

    void addProblem(const QString& text);
};

// Adds Vorm.Model and Accounts.DoorNo (with its index) when an older database lacks them.
void ensureDeviceSchema(platform::Database& db);

// Makes every lock's door number the same in its Accounts row and its Feature row, the Feature row
// winning; a lock whose Feature row has none (Null or 0) gets its lock number when no lock carries
// that door yet, else the lowest free door number. Locks whose tables cannot be read are reported
// and left as they are.
void repairDoorNumbers(platform::Database& db, UpkeepReport& report);

// Fills the empty slots of configuration vormId, doors 1 to slotLimit, from every lock of the
// account whose door number lies there: name, model and master code. A lock above the slotLimit
// goes into the door warning; a lock without user 1 is reported and its slot stays empty. Never
// changes a slot that names a lock, nor any function, selection or SetTime.
void fillEmptySlots(platform::Database& db, int vormId, int slotLimit, UpkeepReport& report);

// Renews every slot of every configuration from the lock it names: its current master code and
// model; a slot whose lock is gone (or has no user 1) is emptied, with no function and not
// selected. Collects the send warning for Send Program slots.
void refreshAllSlots(platform::Database& db, UpkeepReport& report);

// The whole upkeep of the device window, in one transaction: schema, door repair, fill of
// configuration fillVormId (0 stands for 1), refresh of every slot.
UpkeepReport runUpkeep(platform::Database& db, int fillVormId, int slotLimit);

// The message of the door warning (first generation) and of the send warning; empty when there is
// nothing to say.
QString doorWarningMessage(const UpkeepReport& report);
QString sendWarningMessage(const UpkeepReport& report);

} // namespace device
