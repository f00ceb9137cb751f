/*
 * Collects programs and event logs from the device slot by slot and files them into the tables of
 * the locks the slots name. ReceiveCarrel sets the door, the slot function and the current lock
 * for a row, then CarrelExecute fetches one image, checks it and passes it to fileProgram or
 * fileLog. After the last slot come the clock, when asked for, and the sign-off. All of this works
 * on the shared datastore and link state, so once the open lock is saved in TempDb and TempTz,
 * each way out runs ReceiveRun::restore.
 */
#include "device/CarrelReceive.h"

#include "datastore/State.h"
#include "device/CarrelFiling.h"
#include "device/CarrelLink.h"
#include "device/CarrelReceiveImage.h"
#include "device/CarrelSteps.h"
#include "device/DeviceState.h"
#include "device/SlotFunction.h"
#include "device/TransferSlot.h"
#include "eventlog/EventLog.h"
#include "link/Link.h"
#include "platform/Clock.h"
#include "platform/Prompt.h"
#include "texts/ErrorBox.h"
#include "texts/TextTable.h"

namespace device {

using carrel::cancelled;
using carrel::status;
using carrel::yield;
using texts::LangText;

namespace {

locklink::State& link()
{
    return locklink::current();
}

// The fetched image of the slot, checked; nothing after the failure text.
std::optional<QByteArray> fetch(DeviceHost& host)
{
    // The order of the checks decides the text: a timeout gives 1432, a reply of the wrong kind or
    // size 1433, and a full-sized reply that is no slot image 1460.
    const locklink::LinkReply reply = DownLoadCarrel(host);
    if (reply.kind == locklink::LinkReply::Kind::TimeOut) {
        failSlot(host, 1432);
        return std::nullopt;
    }
    // Only a reply of exactly one slot is used: the device is not authenticated.
    if (!reply.isData() || reply.bytes.size() != CarrelReceiveSize) {
        failSlot(host, 1433);
        return std::nullopt;
    }
    if (!isCarrelImage(reply.bytes)) {
        failSlot(host, 1460);
        return std::nullopt;
    }
    // A cancel that arrived during the download drops even a good image, without a failure text.
    if (cancelled())
        return std::nullopt;
    return reply.bytes;
}

bool fileProgram(DeviceHost& host, const QByteArray& image, int doorNo, const QString& lockName,
                 bool* changesShown)
{
    // The caller has made the slot's lock current, so this is the family of the lock the image is
    // meant for, and it selects the layout the image is read with.
    const int family = datastore::current().ModelFamily;
    // A program collected at another door belongs to another lock.
    if (carrelProgramDoor(image, family) != doorNo)
        return failSlot(host, 1460);
    // Only family 1 takes the version from the image; other families get the fixed 27, which also
    // replaces a value left by an earlier slot.
    link().FirmwareVersion = family == 1 ? carrelFirmwareVersion(image) : 27;
    const std::optional<ProgramSlotParts> parts = carrelProgramParts(image, family);
    // The short circuit matters: filing starts only once the whole image has been split into
    // usable parts.
    if (!parts || !fileProgramSlot(*parts))
        return failSlot(host, 1460);
    // Committed: now the Lock Changes window.
    showLockChanges(doorNo, lockName, changesShown);
    return true;
}

bool fileLog(const QByteArray& image)
{
    const int family = datastore::current().ModelFamily;
    const std::optional<LogSlotParts> parts = carrelLogParts(image, family);
    if (!parts)
        return false;
    // Set only after the image has been decoded, so an unusable log leaves the version as it was.
    if (family == 1)
        link().FirmwareVersion = carrelFirmwareVersion(image);
    return fileLogSlot(*parts);
}

} // namespace

// The caller must have set SlotDoorNo, SlotFunction and the current lock; doorNo and lockName
// serve only the door check and the Lock Changes window. Both ReceiveCarrel and the status texts
// depend on a plain true or false, so standard exceptions end here and do not reach the slot loop.
bool CarrelExecute(DeviceHost& host, int command, int doorNo, const QString& lockName,
                   bool* changesShown)
{
    if (command != ReceiveProgram && command != ReceiveLog)
        return true;
    datastore::State& ds = datastore::current();
    // Kept because the family may change during the transfer; the cancelled return and the normal
    // end both put it back.
    const int savedFamily = ds.ModelFamily;
    bool ok = false;
    try {
        status(host, command == ReceiveProgram ? 1430 : 1431);
        CarrelHeader(CarrelReadPayload(1, 64));
        status(host, 1431);
        if (command == ReceiveLog) {
            // A cancelled log receive stops before the device is asked for the slot.
            if (cancelled()) {
                ds.ModelFamily = savedFamily;
                return false;
            }
            status(host, 1434);
        }
        const std::optional<QByteArray> image = fetch(host);
        // Without an image ok stays false; fetch has already set the text where one is due.
        if (image)
            ok = command == ReceiveProgram
                     ? fileProgram(host, *image, doorNo, lockName, changesShown)
                     : fileLog(*image);
    } catch (const std::exception& e) {
        // A failure that quietPortFailure accepts gets no error box here, but the slot still
        // counts as failed.
        if (!carrel::quietPortFailure(host.Comm1(), e)) {
            carrel::showError(e, QStringLiteral("Vorm Execute"));
        }
        ok = false;
    }
    eventlog::state().CarrelLogFix = false;
    ds.ModelFamily = savedFamily;
    return ok;
}

namespace {

// Holds what must outlive the single slots: the family to put back and the tally behind the
// closing messages. Call restore before report, so that the open lock is current again when its
// windows are refreshed.
struct ReceiveRun : ReceiveTally {
    ReceiveRun(DeviceHost& h, bool selected, int family)
        : ReceiveTally(selected), host(h), savedFamily(family)
    {
    }
    DeviceHost& host;
    int savedFamily = 0;
    bool programFlag = false;
    bool anythingFiled = false;

    // keepCancel leaves CommCancel as it stands, so a cancel can still be seen after the return.
    // closePort is false after a failed clock set or sign-off, which leaves the port open. TempDb
    // and TempTz must already be filled.
    void restore(bool keepCancel, bool closePort)
    {
        datastore::State& ds = datastore::current();
        host.setTransferBusy(false);
        if (!keepCancel)
            link().CommCancel = 0;
        link().SlotFunction = 0;
        link().PacketLength = locklink::BlockDataLength;
        ds.CurLockFile = current().TempDb;
        ds.CurLockNo = current().TempTz;
        ds.ModelFamily = savedFamily;
        ds.KeepModelFlags = false;
        link().LinkReady = 0;
        if (closePort) {
            carrel::closePort(host);
        }
        endBusy();
    }

    // What the user learns once slots were fetched: the failed doors (not after a cancel), and on
    // every way out the open lock's windows show what was filed.
    void report(bool messages = true)
    {
        refreshOpenLock();
        if (!messages)
            return;
        if (programFlag) {
            platform::prompt().message(programReceivedNotice(false), platform::MsgButtons::Ok,
                                       platform::MsgIcon::Exclamation, {});
        }
        tellFailedDoors();
    }
};

} // namespace

bool ReceiveCarrel(DeviceHost& host, bool selectedOnly)
{
    datastore::State& ds = datastore::current();
    link().CommCancel = 0;
    link().FirmwareVersion = 27;
    ds.SlotDoorNo = QStringLiteral("1");
    link().SlotFunction = 0;
    link().PacketLength = locklink::BlockDataLength;

    if (!carrel::preparePort(host)) {
        return false;
    }
    std::optional<platform::Database> db = carrel::openAccount();
    if (!db) {
        return false;
    }

    host.setTransferBusy(true);
    ds.RetryTotal = 0;
    // Saved before the start notice, because a cancel there already runs restore, and before the
    // loop, which makes one slot's lock after another current.
    current().TempDb = ds.CurLockFile;
    current().TempTz = ds.CurLockNo;
    ReceiveRun run(host, selectedOnly, ds.ModelFamily);
    if (!carrel::startNotice(host, selectedOnly)) {
        run.restore(true, true);
        return false;
    }
    link().LinkReady = 0;

    try {
        const SlotRows rows = host.shownSlots();
        for (int i = 0; i < rows.size(); ++i) {
            const SlotRow& row = rows[i];
            const int function = slotFunction(row.command);
            // Rows skipped here keep their shown result; they are neither failed nor marked as
            // having nothing to do.
            if (!row.hasLockName() || function == NoFunction || (selectedOnly && !row.selected()))
                continue;
            host.setCurrentSlotRow(i);
            if (function == UnreadableFunction) {
                // The device is not asked for a door whose function cannot be read.
                host.setSlotResult(row.doorNo, SlotResult::Failed);
                // One unreadable function ends the whole run, not just this slot. The port is
                // closed and the open lock restored before the message appears; slots filed
                // earlier are still reported.
                run.restore(false, true);
                carrel::unreadableFunction(row);
                run.report();
                return false;
            }
            if (function != ReceiveProgram && function != ReceiveLog) {
                host.setSlotResult(row.doorNo, SlotResult::NothingToDo);
                continue;
            }
            ds.SlotDoorNo = QString::number(row.doorNo);
            // Example: an event log (3) with the clock to be set (16) and 7 days of retention (64)
            // gives 3 + 16 + 64 = 83.
            link().SlotFunction =
                carrelFunctionByte(function, host.setLockClock(), ds.CarrelSecurity);
            if (function == ReceiveProgram)
                run.programFlag = true;
            const std::optional<SlotLock> lock = findSlotLock(*db, row.lockName());
            bool ok = false;
            // When no lock is found the device is not asked, and the door is marked and listed as
            // failed.
            if (lock) {
                makeSlotLockCurrent(*lock);
                // Programs are matched to the open lock by table file and logs by lock number;
                // TempDb and TempTz are compared because the current lock is now the slot's.
                if (function == ReceiveProgram && lock->file == current().TempDb)
                    run.openLockProgram = true;
                if (function == ReceiveLog && lock->lockNo == current().TempTz)
                    run.openLockLog = true;
                run.showBusy();
                ok = CarrelExecute(host, function, row.doorNo, row.lockName());
                run.anythingFiled = run.anythingFiled || ok;
                // Tested after the transfer, so a slot filed before the cancel took effect still
                // shows as received. The remaining slots, the clock and the sign-off are skipped.
                if (cancelled()) {
                    host.setSlotResult(row.doorNo, ok ? SlotResult::Received : SlotResult::Failed);
                    run.restore(true, true);
                    run.report(false);
                    return false;
                }
            }
            host.setSlotResult(row.doorNo, ok ? SlotResult::Received : SlotResult::Failed);
            // A failed slot does not stop the loop; its door is noted for the list at the end.
            if (!ok)
                run.failed(row.doorNo);
            yield();
        }
        host.setCurrentSlotRow(rows.isEmpty() ? -1 : 0);

        if (host.setLockClock()) {
            // The clock is set as family 1 whatever the last slot's lock was; the saved family
            // returns afterwards.
            ds.ModelFamily = 1;
            link().PacketLength = locklink::BlockDataLength;
            locklink::DelayMs(current().carrelTimings.clockPauseMs);
            const bool clockSet = UpdateDateCarrel(host, platform::clock().currentDateTime());
            if (cancelled()) {
                run.restore(true, true);
                run.report(false);
                return false;
            }
            ds.ModelFamily = run.savedFamily;
            yield();
            if (!clockSet) {
                // A failed clock set still signs the device off, with the open lock current. The
                // result of that sign-off is not used, since the run returns false either way.
                link().CommCancel = 0;
                ds.CurLockFile = current().TempDb;
                ds.CurLockNo = current().TempTz;
                ds.ModelFamily = 1;
                SignOffCarrel(host);
                run.restore(false, false);
                run.report();
                return false;
            }
        }

        // Cleared first, so the test after the sign-off sees only a cancel made from here on.
        link().CommCancel = 0;
        ds.SlotDoorNo = QStringLiteral("1");
        link().SlotFunction = 0;
        ds.CurLockFile = current().TempDb;
        ds.CurLockNo = current().TempTz;
        locklink::DelayMs(current().carrelTimings.signOffPauseMs);
        const bool signedOff = SignOffCarrel(host);
        if (cancelled()) {
            run.restore(true, true);
            run.report(false);
            return false;
        }
        if (!signedOff) {
            run.restore(false, false);
            run.report();
            return false;
        }
        ds.ModelFamily = run.savedFamily;
        status(host, 1435);
        run.restore(false, true);
        run.report();
        return true;
    } catch (const std::exception& e) {
        // A quiet port failure ends like a cancel: CommCancel is kept and only the windows are
        // refreshed. For other errors the state is restored and the port closed before the box
        // opens.
        if (carrel::quietPortFailure(host.Comm1(), e)) {
            run.restore(true, true);
            run.report(false);
            return false;
        }
        run.restore(false, true);
        carrel::showError(e, QStringLiteral("Carrel"));
        run.report();
        return false;
    }
}

} // namespace device
