/*
 * Runs one receive over the slots shown in the window, from preparing the port to signing off.
 * run() fixes the order of the steps, the ReceiveGeneration hooks carry out the exchanges with the
 * device, and the ReceiveTraits switch or move single steps. A slot row leads to the lock it
 * names, that lock is made current, the hook fetches for it, and the outcome goes to the host and
 * the tally. Link and datastore state is process-wide, so each return after the busy mark goes
 * through restore and then report.
 */
#include "device/ReceiveFlow.h"

#include "datastore/AccountDb.h"
#include "datastore/Models.h"
#include "datastore/State.h"
#include "device/SlotFunction.h"
#include "device/TransferSlot.h"
#include "device/TransferSteps.h"
#include "link/Link.h"
#include "platform/Clock.h"

namespace device {

using carrel::cancelled;
using carrel::yield;

// The host, the generation and its traits are held by reference and must outlive the flow, as they
// do in runReceive.
ReceiveFlow::ReceiveFlow(DeviceHost& host, bool selectedOnly, ReceiveGeneration& generation)
    : m_host(host), m_gen(generation), m_traits(generation.traits()), m_tally(selectedOnly)
{
}

// The link's slot state at the start of a run.
void ReceiveFlow::resetSlotState()
{
    locklink::current().FirmwareVersion = 27;
    datastore::current().SlotDoorNo = QStringLiteral("1");
    locklink::current().SlotFunction = 0;
    locklink::current().PacketLength = m_traits.packetLength;
}

// Restores before it reports, so the user is told once the window is idle again. The result is
// always false, which lets run() return the call directly.
bool ReceiveFlow::leaveCancelled()
{
    m_gen.restore(*this, true, true);
    m_gen.report(*this, End::Cancelled);
    return false;
}

// Unlike the other ways out, this one does not ask restore to close the port.
bool ReceiveFlow::leaveFailed()
{
    m_gen.restore(*this, false, false);
    m_gen.report(*this, End::Failed);
    return false;
}

// The device's state before the sign-off, at the normal end or after the clock failed.
void ReceiveFlow::prepareSignOff(bool afterClockFailure)
{
    datastore::State& ds = datastore::current();
    locklink::current().CommCancel = 0;
    // A normal end puts the slot back to door 1 with function 0. After a failed clock this happens
    // just for a generation with familyOneForSignOff; for others the last slot's values stay.
    if (!afterClockFailure || m_traits.familyOneForSignOff) {
        ds.SlotDoorNo = QStringLiteral("1");
        locklink::current().SlotFunction = 0;
    }
    m_gen.restoreOpenLock(*this);
    // Set after the restoreOpenLock hook, so that family One holds during the sign-off whatever
    // family the hook leaves behind.
    if (afterClockFailure || m_traits.familyOneForSignOff)
        ds.ModelFamily = datastore::LockFamily::One;
    if (!afterClockFailure && m_traits.familyOneForSignOff)
        locklink::current().PacketLength = m_traits.packetLength;
}

QString ReceiveFlow::errorName() const
{
    return QString::fromLatin1(selectedOnly() ? m_traits.errorNameSelected : m_traits.errorNameAll);
}

bool runReceive(DeviceHost& host, bool selectedOnly, ReceiveGeneration& generation)
{
    ReceiveFlow flow(host, selectedOnly, generation);
    return flow.run();
}

bool ReceiveFlow::run()
{
    DeviceHost& host = m_host;
    ReceiveGeneration& gen = m_gen;
    const ReceiveTraits& traits = m_traits;
    ReceiveTally& tally = m_tally;
    const bool selectedOnly = tally.selectedOnly;
    datastore::State& ds = datastore::current();
    locklink::current().CommCancel = 0;
    gen.forgetConversation();
    if (!traits.resetsAfterPort)
        resetSlotState();
    // This return and the one for the database come before the busy mark and the saved lock, so
    // there is nothing to restore and no report is made.
    if (!carrel::preparePort(host))
        return false;
    if (traits.resetsAfterPort)
        resetSlotState();
    std::optional<platform::Database> db = datastore::openAccountDbOrShow();
    if (!db)
        return false;

    host.setTransferBusy(true);
    ds.RetryTotal = 0;
    // The open lock and its family have to be kept before the loop makes other locks current, or
    // there would be nothing to go back to.
    gen.saveOpenLock();
    m_savedFamily = ds.ModelFamily;
    if (!traits.everyRowCurrent) {
        if (!gen.startNotice(*this))
            return leaveCancelled();
        locklink::current().LinkReady = 0;
    }

    try {
        const SlotRows rows = host.shownSlots();
        // This generation's notice waits until the slots are read, because the first row is made
        // current before it; the other one has had its notice above.
        if (traits.everyRowCurrent) {
            host.setCurrentSlotRow(rows.isEmpty() ? -1 : 0);
            if (!gen.startNotice(*this))
                return leaveCancelled();
            locklink::current().LinkReady = 0;
        }

        for (int i = 0; i < rows.size(); ++i) {
            const SlotRow& row = rows[i];
            if (traits.everyRowCurrent)
                host.setCurrentSlotRow(i);
            const int function = slotFunction(row.command);
            // Slots passed over here get no slot result and do not enter the tally.
            if (!row.hasLockName() || function == NoFunction || (selectedOnly && !row.selected()))
                continue;
            if (!traits.everyRowCurrent)
                host.setCurrentSlotRow(i);
            if (function == UnreadableFunction) {
                // The device is not asked for a door whose function cannot be read.
                host.setSlotResult(row.doorNo, SlotResult::Failed);
                // One unreadable function ends the whole run, and later slots are not tried. The
                // run is restored first, so the message appears over an idle window.
                gen.restore(*this, true, false);
                carrel::unreadableFunction(row);
                gen.report(*this, End::Unreadable);
                return false;
            }
            const bool receives = function == ReceiveProgram || function == ReceiveLog;
            if (!receives && !traits.lockBeforeOtherFunctions) {
                host.setSlotResult(row.doorNo, SlotResult::NothingToDo);
                continue;
            }
            ds.SlotDoorNo = QString::number(row.doorNo);
            locklink::current().SlotFunction =
                carrelFunctionByte(function, host.setLockClock(), ds.CarrelSecurity);
            std::optional<SlotLock> lock = findSlotLock(*db, row.lockName());
            // Without lockBeforeOtherFunctions just the two receive functions get this far, so a
            // missing lock then always fails. With it, a Send Program slot can arrive too and is
            // marked as having nothing to do.
            if (!lock) {
                // Never fetched into the previous slot's lock or the open one.
                const bool fails = function != SendProgram;
                if (fails)
                    tally.failed(row.doorNo);
                host.setSlotResult(row.doorNo,
                                   fails ? SlotResult::Failed : SlotResult::NothingToDo);
                if (traits.yieldsAfterMissingLock)
                    yield();
                continue;
            }
            // The family has to be replaced before the lock is made current, since
            // makeSlotLockCurrent is handed the lock as it stands.
            if (traits.familyFromModel)
                lock->family = datastore::familyOfModel(lock->model);
            makeSlotLockCurrent(*lock);
            // Tells whether the fetched data belongs to the lock the user has open: a program is
            // matched by its table file, a log by its lock number. Once set in the tally the flags
            // stay set, whatever later slots bring.
            const bool openLockProgram =
                function == ReceiveProgram && lock->file == gen.openLockFile();
            const bool openLockLog = function == ReceiveLog && lock->lockNo == gen.openLockNo();
            if (!traits.marksOpenLockAfterFetch) {
                tally.openLockProgram = tally.openLockProgram || openLockProgram;
                tally.openLockLog = tally.openLockLog || openLockLog;
            }
            tally.showBusy();
            if (!receives) {
                host.setSlotResult(row.doorNo, SlotResult::NothingToDo);
                continue;
            }
            // The inner scope limits DoorMessages to the fetch, so messages shown later in the run
            // do not carry this door's line.
            ReceiveOutcome outcome = ReceiveOutcome::Failed;
            {
                const DoorMessages named(row.doorNo, row.lockName());
                outcome = gen.execute(*this, function, row.doorNo, row.lockName());
            }
            const bool ok = outcome == ReceiveOutcome::Filed;
            if (outcome == ReceiveOutcome::NotVisited) {
                // Nothing was there to receive: the door is neither received nor failed, and the
                // user is told which lock the device has still to go to.
                host.setSlotResult(row.doorNo, SlotResult::NotVisited);
                tally.notVisited(row.doorNo, row.lockName());
            } else {
                host.setSlotResult(row.doorNo, ok ? SlotResult::Received : SlotResult::Failed);
            }
            if (ok && function == ReceiveProgram)
                tally.programFiled(row.doorNo);
            // A slot that ends the transfer (a cancel, a time-out, a lost line) is not received
            // either.
            if (outcome == ReceiveOutcome::Failed) {
                tally.failed(row.doorNo);
            } else if (ok && traits.marksOpenLockAfterFetch) {
                tally.openLockProgram = tally.openLockProgram || openLockProgram;
                tally.openLockLog = tally.openLockLog || openLockLog;
            }
            // Tested after the slot result and the tally are written, so a slot cut off by a
            // cancel is already among the failed doors when the report is made.
            if (cancelled())
                return leaveCancelled();
            yield();
        }
        host.setCurrentSlotRow(rows.isEmpty() ? -1 : 0);

        // The clock is not a matter of any one slot, so family One and the generation's own packet
        // length replace what the last slot left.
        if (host.setLockClock()) {
            ds.ModelFamily = datastore::LockFamily::One;
            locklink::current().PacketLength = traits.packetLength;
            locklink::DelayMs(gen.clockPauseMs());
            // The time is read after the pause, so the pause does not make it late.
            const bool clockSet = gen.setClock(*this, platform::clock().currentDateTime());
            // Asked before clockSet is looked at, so that a clock write broken off by a cancel
            // ends as cancelled and not as failed.
            if (cancelled())
                return leaveCancelled();
            ds.ModelFamily = m_savedFamily;
            yield();
            // The device is still signed off after a failed clock. The result of that sign-off is
            // not used, because the run ends as failed either way.
            if (!clockSet) {
                prepareSignOff(true);
                gen.signOff(*this);
                return leaveFailed();
            }
        }

        prepareSignOff(false);
        locklink::DelayMs(gen.signOffPauseMs());
        const bool signedOff = gen.signOff(*this);
        // As with the clock, a cancel takes precedence over a failed sign-off.
        if (cancelled())
            return leaveCancelled();
        if (!signedOff)
            return leaveFailed();

        // prepareSignOff may have left family One in force.
        ds.ModelFamily = m_savedFamily;
        carrel::status(host, 1435);
        if (traits.yieldsAtEnd)
            yield();
        gen.restore(*this, true, false);
        gen.report(*this, End::Completed);
        return true;
    } catch (const std::exception& e) {
        // A failure that quietPortFailure recognises takes the way of a cancel, without the error
        // box below.
        if (carrel::quietPortFailure(host.Comm1(), e))
            return leaveCancelled();
        if (traits.restoresBeforeErrorBox) {
            gen.restore(*this, true, false);
            carrel::showError(e, errorName());
        } else {
            // Receive All takes the hourglass down before its error box, Receive Selected after it.
            if (!selectedOnly)
                tally.endBusy();
            carrel::showError(e, errorName());
            gen.restore(*this, true, false);
        }
        gen.report(*this, End::Error);
        return false;
    }
}

} // namespace device
