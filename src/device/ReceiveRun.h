#pragma once

// What the receives of both device generations share: the hooks to the windows above the core,
// a slot's failure, and the bookkeeping of one run with what it tells the user at its end.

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
// The hooks in force, for the receives of both generations.
const CarrelReceiveHooks& carrelReceiveHooks();

// The box listing the doors a receive could not file, the same for both generations: text 1538
// (Receive Selected: 1544), a carriage return, text 1545, a blank, a carriage return and the list.
QString failedDoorsMessage(bool selectedOnly, const QString& failedDoors);
// The notice after a receive that took up a program slot: texts 1541 to 1543 and 1537 (Receive
// Selected: 1534 to 1536 and 1537).
QString programReceivedNotice(bool selectedOnly);

// A slot that could not be fetched or filed: text n in panel 1, panel 2 emptied; false.
bool failSlot(DeviceHost& host, int textNo);

// A program slot was filed: the Lock Changes window of its door; changesShown is set when a
// window with changes was shown.
void showLockChanges(int doorNo, const QString& lockName, bool* changesShown);

// One receive run's bookkeeping: the hourglass, the doors that failed and whether the open lock's
// program or log was filed.
struct ReceiveTally {
    explicit ReceiveTally(bool selected) : selectedOnly(selected) {}
    ~ReceiveTally() = default;
    ReceiveTally(const ReceiveTally&) = delete;
    ReceiveTally& operator=(const ReceiveTally&) = delete;

    bool selectedOnly = false;
    int failures = 0;
    QString failedDoors;
    bool openLockProgram = false; // a program of the open lock was (or is being) filed
    bool openLockLog = false;     // a log of the open lock was (or is being) filed
    bool busyShown = false;       // the hourglass, from the first slot taken up to the end

    void showBusy();
    void endBusy();
    // Adds a door to the list of failed doors.
    void failed(int doorNo);
    // The box listing the failed doors, when there are any.
    void tellFailedDoors() const;
    // The open lock's windows show what was filed.
    void refreshOpenLock() const;
};

} // namespace device
