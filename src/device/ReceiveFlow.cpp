#include "device/ReceiveFlow.h"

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

namespace {

locklink::State& link()
{
    return locklink::current();
}

// The link's slot state at the start of a run.
void resetSlotState(const ReceiveGeneration& gen)
{
    link().FirmwareVersion = 27;
    datastore::current().SlotDoorNo = QStringLiteral("1");
    link().SlotFunction = 0;
    link().PacketLength = gen.packetLength;
}

bool leaveCancelled(ReceiveGeneration& gen)
{
    gen.restore(true, true);
    gen.report(ReceiveGeneration::End::Cancelled);
    return false;
}

bool leaveFailed(ReceiveGeneration& gen)
{
    gen.restore(false, false);
    gen.report(ReceiveGeneration::End::Failed);
    return false;
}

// The device's state before the sign-off, at the normal end or after the clock failed.
void prepareSignOff(ReceiveGeneration& gen, bool afterClockFailure)
{
    datastore::State& ds = datastore::current();
    link().CommCancel = 0;
    if (!afterClockFailure || gen.familyOneForSignOff) {
        ds.SlotDoorNo = QStringLiteral("1");
        link().SlotFunction = 0;
    }
    gen.restoreOpenLock();
    if (afterClockFailure || gen.familyOneForSignOff)
        ds.ModelFamily = 1;
    if (!afterClockFailure && gen.familyOneForSignOff)
        link().PacketLength = gen.packetLength;
}

} // namespace

bool runReceive(ReceiveGeneration& gen)
{
    DeviceHost& host = gen.host;
    const bool selectedOnly = gen.tally.selectedOnly;
    datastore::State& ds = datastore::current();
    link().CommCancel = 0;
    gen.forgetConversation();
    if (!gen.resetsAfterPort)
        resetSlotState(gen);
    if (!carrel::preparePort(host))
        return false;
    if (gen.resetsAfterPort)
        resetSlotState(gen);
    std::optional<platform::Database> db = carrel::openAccount();
    if (!db)
        return false;

    host.setTransferBusy(true);
    ds.RetryTotal = 0;
    gen.saveOpenLock();
    gen.savedFamily = ds.ModelFamily;
    if (!gen.everyRowCurrent) {
        if (!gen.startNotice())
            return leaveCancelled(gen);
        link().LinkReady = 0;
    }

    try {
        const SlotRows rows = host.shownSlots();
        if (gen.everyRowCurrent) {
            host.setCurrentSlotRow(rows.isEmpty() ? -1 : 0);
            if (!gen.startNotice())
                return leaveCancelled(gen);
            link().LinkReady = 0;
        }

        for (int i = 0; i < rows.size(); ++i) {
            const SlotRow& row = rows[i];
            if (gen.everyRowCurrent)
                host.setCurrentSlotRow(i);
            const int function = slotFunction(row.command);
            if (!row.hasLockName() || function == NoFunction || (selectedOnly && !row.selected()))
                continue;
            if (!gen.everyRowCurrent)
                host.setCurrentSlotRow(i);
            if (function == UnreadableFunction) {
                // The device is not asked for a door whose function cannot be read.
                host.setSlotResult(row.doorNo, SlotResult::Failed);
                gen.restore(true, false);
                carrel::unreadableFunction(row);
                gen.report(ReceiveGeneration::End::Unreadable);
                return false;
            }
            const bool receives = function == ReceiveProgram || function == ReceiveLog;
            if (!receives && !gen.lockBeforeOtherFunctions) {
                host.setSlotResult(row.doorNo, SlotResult::NothingToDo);
                continue;
            }
            ds.SlotDoorNo = QString::number(row.doorNo);
            link().SlotFunction =
                carrelFunctionByte(function, host.setLockClock(), ds.CarrelSecurity);
            std::optional<SlotLock> lock = findSlotLock(*db, row.lockName());
            if (!lock) {
                // Never fetched into the previous slot's lock or the open one.
                const bool fails = function != SendProgram;
                if (fails)
                    gen.tally.failed(row.doorNo);
                host.setSlotResult(row.doorNo,
                                   fails ? SlotResult::Failed : SlotResult::NothingToDo);
                if (gen.yieldsAfterMissingLock)
                    yield();
                continue;
            }
            if (gen.familyFromModel)
                lock->family = datastore::familyOfModel(lock->model);
            makeSlotLockCurrent(*lock);
            const bool openLockProgram =
                function == ReceiveProgram && lock->file == gen.openLockFile();
            const bool openLockLog = function == ReceiveLog && lock->lockNo == gen.openLockNo();
            if (!gen.marksOpenLockAfterFetch) {
                gen.tally.openLockProgram = gen.tally.openLockProgram || openLockProgram;
                gen.tally.openLockLog = gen.tally.openLockLog || openLockLog;
            }
            gen.tally.showBusy();
            if (!receives) {
                host.setSlotResult(row.doorNo, SlotResult::NothingToDo);
                continue;
            }
            bool ok = false;
            {
                const DoorMessages named(row.doorNo, row.lockName());
                ok = gen.execute(function, row.doorNo, row.lockName());
            }
            host.setSlotResult(row.doorNo, ok ? SlotResult::Received : SlotResult::Failed);
            if (ok && function == ReceiveProgram)
                gen.tally.programFiled(row.doorNo);
            // A slot that ends the transfer (a cancel, a time-out, a lost line) is not received
            // either.
            if (!ok) {
                gen.tally.failed(row.doorNo);
            } else if (gen.marksOpenLockAfterFetch) {
                gen.tally.openLockProgram = gen.tally.openLockProgram || openLockProgram;
                gen.tally.openLockLog = gen.tally.openLockLog || openLockLog;
            }
            if (cancelled())
                return leaveCancelled(gen);
            yield();
        }
        host.setCurrentSlotRow(rows.isEmpty() ? -1 : 0);

        if (host.setLockClock()) {
            ds.ModelFamily = 1;
            link().PacketLength = gen.packetLength;
            locklink::DelayMs(gen.clockPauseMs());
            const bool clockSet = gen.setClock(platform::clock().currentDateTime());
            if (cancelled())
                return leaveCancelled(gen);
            ds.ModelFamily = gen.savedFamily;
            yield();
            if (!clockSet) {
                prepareSignOff(gen, true);
                gen.signOff();
                return leaveFailed(gen);
            }
        }

        prepareSignOff(gen, false);
        locklink::DelayMs(gen.signOffPauseMs());
        const bool signedOff = gen.signOff();
        if (cancelled())
            return leaveCancelled(gen);
        if (!signedOff)
            return leaveFailed(gen);

        ds.ModelFamily = gen.savedFamily;
        carrel::status(host, 1435);
        if (gen.yieldsAtEnd)
            yield();
        gen.restore(true, false);
        gen.report(ReceiveGeneration::End::Completed);
        return true;
    } catch (const std::exception& e) {
        if (carrel::quietPortFailure(host.Comm1(), e))
            return leaveCancelled(gen);
        if (gen.restoresBeforeErrorBox) {
            gen.restore(true, false);
            carrel::showError(e, gen.errorName());
        } else {
            // Receive All takes the hourglass down before its error box, Receive Selected after it.
            if (!selectedOnly)
                gen.tally.endBusy();
            carrel::showError(e, gen.errorName());
            gen.restore(true, false);
        }
        gen.report(ReceiveGeneration::End::Error);
        return false;
    }
}

} // namespace device
