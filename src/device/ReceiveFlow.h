#pragma once

// The flow the receives of both device generations share: the port and the account, the notice,
// the slot loop, the clock when asked, the sign-off, and on every way out the open lock made
// current again, the device window idle and the user told what became of the run. What a
// generation fixes comes in as its ReceiveTraits; the steps it takes its own way are the named
// hooks of ReceiveGeneration; what one run keeps is private to its ReceiveFlow.

#include "datastore/LockFamily.h"
#include "device/DeviceHost.h"
#include "device/ReceiveRun.h"

#include <QDateTime>
#include <QString>

namespace device {

// What a generation fixes for every receive it runs.
struct ReceiveTraits {
    // The link's packet length for this device.
    int packetLength = 128;
    // The link's firmware, slot and packet length are reset once the port is prepared (else
    // before).
    bool resetsAfterPort = false;
    // The grid's first row is made current before the notice and every row in the loop (else only
    // the rows taken up).
    bool everyRowCurrent = false;
    // A slot's lock is looked up (and made current) before slots of other functions are passed
    // over; a missing lock fails the slot unless it sends a program.
    bool lockBeforeOtherFunctions = false;
    // A keypad-only family-3 lock goes with the family of its model.
    bool familyFromModel = false;
    // The open lock is marked for a refresh only once its slot was received (else before the
    // fetch).
    bool marksOpenLockAfterFetch = false;
    // A slot whose lock is missing is followed by a look at the user's input.
    bool yieldsAfterMissingLock = false;
    // The sign-off goes as family 1 with the packet length set again, and after a failed clock
    // the slot is reset too.
    bool familyOneForSignOff = false;
    // A look at the user's input after the completion status.
    bool yieldsAtEnd = false;
    // An error box comes after the run is restored (else before, the hourglass of Receive All
    // taken down first).
    bool restoresBeforeErrorBox = true;
    // The routine's name in an error box, for Receive All and for Receive Selected.
    const char* errorNameAll = "";
    const char* errorNameSelected = "";
};

class ReceiveFlow;

// The steps of a receive that each generation takes its own way. The hooks keep nothing of a run:
// what they need of it they read from the ReceiveFlow they are given.
class ReceiveGeneration {
public:
    explicit ReceiveGeneration(const ReceiveTraits& traits) : m_traits(traits) {}
    virtual ~ReceiveGeneration() = default;
    ReceiveGeneration(const ReceiveGeneration&) = delete;
    ReceiveGeneration& operator=(const ReceiveGeneration&) = delete;

    // How a run ended, for what the user is told at its end.
    enum class End { Cancelled, Unreadable, Failed, Completed, Error };

    const ReceiveTraits& traits() const { return m_traits; }

    // Forgets what the last conversation left on the device's side, before the port is prepared.
    virtual void forgetConversation() {}
    // Keeps the open lock for the run; afterwards openLockFile/openLockNo name it.
    virtual void saveOpenLock() = 0;
    virtual QString openLockFile() const = 0;
    virtual int openLockNo() const = 0;
    // Makes the kept open lock current again, before the sign-off.
    virtual void restoreOpenLock(const ReceiveFlow& run) = 0;
    // Asks the user to put the device into PC communication mode; false when cancelled meanwhile.
    virtual bool startNotice(ReceiveFlow& run) = 0;
    // Fetches and files one slot whose lock is current.
    virtual ReceiveOutcome execute(ReceiveFlow& run, int function, int doorNo,
                                   const QString& lockName) = 0;
    virtual int clockPauseMs() const = 0;
    virtual bool setClock(ReceiveFlow& run, const QDateTime& now) = 0;
    virtual int signOffPauseMs() const = 0;
    virtual bool signOff(ReceiveFlow& run) = 0;
    // Every way out after the start: the window idle, the open lock current; the port closed when
    // asked. afterCancel: the run ends on a cancel or a lost line.
    virtual void restore(ReceiveFlow& run, bool closePort, bool afterCancel) = 0;
    // What the user learns at the end of the run.
    virtual void report(ReceiveFlow& run, End end) = 0;

private:
    const ReceiveTraits& m_traits;
};

// One receive run: the fixed flow over a generation's traits and hooks, with the run's state.
class ReceiveFlow {
public:
    ReceiveFlow(DeviceHost& host, bool selectedOnly, ReceiveGeneration& generation);
    ReceiveFlow(const ReceiveFlow&) = delete;
    ReceiveFlow& operator=(const ReceiveFlow&) = delete;

    // Receives every slot of the shown configuration that names a lock and a function (or only
    // the selected ones). True only when the run completed. Reports its own messages.
    bool run();

    // What the hooks read of the run.
    DeviceHost& host() const { return m_host; }
    bool selectedOnly() const { return m_tally.selectedOnly; }
    // The family in force when the run began.
    datastore::LockFamily savedFamily() const { return m_savedFamily; }
    ReceiveTally& tally() { return m_tally; }

private:
    using End = ReceiveGeneration::End;

    void resetSlotState();
    bool leaveCancelled();
    bool leaveFailed();
    void prepareSignOff(bool afterClockFailure);
    QString errorName() const;

    DeviceHost& m_host;
    ReceiveGeneration& m_gen;
    const ReceiveTraits& m_traits;
    ReceiveTally m_tally;
    datastore::LockFamily m_savedFamily = datastore::LockFamily::None;
};

// Runs one receive of the generation: true only when the run completed.
bool runReceive(DeviceHost& host, bool selectedOnly, ReceiveGeneration& generation);

} // namespace device
