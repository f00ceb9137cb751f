#include "device/Carrel2Receive.h"

#include "datastore/Models.h"
#include "datastore/State.h"
#include "device/Carrel2Framing.h"
#include "device/Carrel2Link.h"
#include "device/Carrel2ReceiveImage.h"
#include "device/CarrelFiling.h"
#include "device/CarrelSteps.h"
#include "device/DeviceState.h"
#include "device/ReceiveRun.h"
#include "device/SlotFunction.h"
#include "device/TransferSlot.h"
#include "eventlog/EventLog.h"
#include "link/Link.h"
#include "platform/Clock.h"
#include "platform/Prompt.h"
#include "texts/ErrorBox.h"
#include "texts/TextTable.h"

#include <algorithm>

namespace device::carrel2 {

using carrel::cancelled;
using carrel::status;
using carrel::yield;
using texts::LangText;

namespace {

locklink::State& link()
{
    return locklink::current();
}

// The link sends the header of area a from packet table entry 256 x a, so the headers of the
// further areas are built first and copied out of entry 0; area 0's is built last and stays there.
bool buildReadHeaders(const QVector<SlotRead>& reads)
{
    QVector<SlotRead> byArea = reads;
    std::sort(byArea.begin(), byArea.end(),
              [](const SlotRead& a, const SlotRead& b) { return a.area > b.area; });
    for (const SlotRead& read : std::as_const(byArea)) {
        QByteArray payload = CarrelReadPayload(read.firstPage, read.lastPage);
        if (!MakePacketZeroCarrel2(payload, read.area))
            return false;
        if (read.area != 0)
            link().PacketTable[SecondAreaHeaderSlot * read.area] = link().PacketTable[0];
    }
    return true;
}

// Every read of the fetch, one after the other without a look between them (a read after a failed
// one is refused at once by the link, which keeps the failure's cancel), so that the user is told
// of the first failure in the checking order.
QVector<locklink::LinkReply> fetch(DeviceHost& host, const QVector<SlotRead>& reads)
{
    QVector<locklink::LinkReply> replies;
    for (const SlotRead& read : reads)
        replies.append(DownLoadCarrel2(host, read.area));
    return replies;
}

// The failure texts of the replies, then a cancel, then the marks and the door: true when the
// slot can be filed.
bool usable(DeviceHost& host, SlotVerdict verdict)
{
    if (verdict == SlotVerdict::TimeOut || verdict == SlotVerdict::BadReply)
        return failSlot(host, verdictText(verdict));
    if (cancelled())
        return false;
    if (verdict == SlotVerdict::WrongDoor)
        return failSlot(host, verdictText(verdict));
    return verdict == SlotVerdict::Usable;
}

bool receiveProgram(DeviceHost& host, int family, int doorNo, const QString& lockName,
                    bool* changesShown)
{
    const platform::BusyPointer busy;
    status(host, 1430);
    const QVector<SlotRead> reads = programReads(family);
    if (!buildReadHeaders(reads))
        return false;
    if (family == 3)
        status(host, 1431);
    const ProgramSlot slot = checkProgramReplies(family, doorNo, fetch(host, reads));
    if (!usable(host, slot.verdict))
        return false;
    link().FirmwareVersion = slot.firmwareVersion;
    if (!fileProgramSlot(*slot.parts))
        return failSlot(host, 1460);
    // Committed: now the Lock Changes window.
    showLockChanges(doorNo, lockName, changesShown);
    return true;
}

bool receiveLog(DeviceHost& host, int family)
{
    const QVector<SlotRead> reads = logReads(family);
    if (!buildReadHeaders(reads))
        return false;
    status(host, 1431);
    if (cancelled())
        return false;
    status(host, 1434);
    const LogSlot slot = checkLogReplies(family, fetch(host, reads));
    if (!usable(host, slot.verdict))
        return false;
    if (family == 1)
        link().FirmwareVersion = slot.firmwareVersion;
    return fileLogSlot(slot.parts);
}

} // namespace

bool Carrel2Execute(DeviceHost& host, int command, int doorNo, const QString& lockName,
                    bool* changesShown)
{
    if (command != ReceiveProgram && command != ReceiveLog)
        return true;
    datastore::State& ds = datastore::current();
    const int family = ds.ModelFamily;
    bool ok = false;
    try {
        ok = command == ReceiveProgram
                 ? receiveProgram(host, family, doorNo, lockName, changesShown)
                 : receiveLog(host, family);
    } catch (const std::exception& e) {
        if (!carrel::quietPortFailure(host.Comm1(), e)) {
            carrel::showError(e, QStringLiteral("Carrel2 Execute Module "));
        }
        ds.SlotDoorNo = QStringLiteral("1");
        link().SlotFunction = 0;
        ds.CurLockFile = ds.PrevLockFile;
        ds.CurLockNo = ds.PrevLockNo;
        ok = false;
    }
    eventlog::state().CarrelLogFix = false;
    return ok;
}

namespace {

// One run of a receive: the open lock it saved and what it tells the user at its end.
struct ReceiveRun : ReceiveTally {
    ReceiveRun(DeviceHost& h, bool selected, int family)
        : ReceiveTally(selected), host(h), savedFamily(family)
    {
    }
    DeviceHost& host;
    int savedFamily = 0;
    bool programSlotSeen = false;

    void restoreOpenLock()
    {
        datastore::State& ds = datastore::current();
        ds.CurLockFile = ds.PrevLockFile;
        ds.CurLockNo = ds.PrevLockNo;
        ds.ModelFamily = savedFamily;
        ds.KeepModelFlags = false;
    }

    // Every way out after the start: the window idle, the open lock current. The abort and the
    // completion close the port; the clock and sign-off failures leave the line as it is.
    void restore(bool closePort, int slotDoorNo)
    {
        host.setTransferBusy(false);
        link().CommCancel = 0;
        datastore::current().SlotDoorNo = QString::number(slotDoorNo);
        link().SlotFunction = 0;
        link().PacketLength = BlockData;
        restoreOpenLock();
        if (closePort) {
            carrel::closePort(host);
            link().LinkReady = 0;
            device::current().CarrelSpeedSet = false;
        }
        endBusy();
    }

    // On every way out the failed doors are listed and the open lock's windows show what was
    // filed; the program notice comes only at the normal end.
    void report(bool completed)
    {
        if (completed && programSlotSeen) {
            platform::prompt().message(programReceivedNotice(selectedOnly),
                                       platform::MsgButtons::Ok, platform::MsgIcon::Exclamation,
                                       {});
        }
        tellFailedDoors();
        failures = 0;
        failedDoors.clear();
        refreshOpenLock();
    }

    bool leave(bool closePort, int slotDoorNo)
    {
        restore(closePort, slotDoorNo);
        report(false);
        return false;
    }
};

QString noticeText(bool selectedOnly)
{
    // Receive Selected keeps its notice in English whatever the language.
    if (selectedOnly)
        return QStringLiteral("Please Press Carrel Green Button\r     to Enter PC COMM mode!");
    return LangText(1592) + QLatin1Char('\r') + LangText(1593);
}

} // namespace

bool ReceiveCarrel2(DeviceHost& host, bool selectedOnly)
{
    datastore::State& ds = datastore::current();
    const Carrel2Timings& timings = device::current().carrel2Timings;
    link().CommCancel = 0;
    // Every transfer starts a conversation of its own, whatever the last one left.
    device::current().CarrelSpeedSet = false;
    if (!carrel::preparePort(host))
        return false;
    link().FirmwareVersion = 27;
    ds.SlotDoorNo = QStringLiteral("1");
    link().SlotFunction = 0;
    link().PacketLength = BlockData;
    std::optional<platform::Database> db = carrel::openAccount();
    if (!db)
        return false;

    host.setTransferBusy(true);
    ds.RetryTotal = 0;
    ds.PrevLockFile = ds.CurLockFile;
    ds.PrevLockNo = ds.CurLockNo;
    ReceiveRun run(host, selectedOnly, ds.ModelFamily);
    link().CommCancel = 0;

    try {
        const SlotRows rows = host.shownSlots();
        host.setCurrentSlotRow(rows.isEmpty() ? -1 : 0);
        if (!carrel::startNotice(host, noticeText(selectedOnly), carrel::SecondGenerationNoticeMs,
                                 timings.noticeMs))
            return run.leave(true, 0);
        link().LinkReady = 0;

        for (int i = 0; i < rows.size(); ++i) {
            const SlotRow& row = rows[i];
            host.setCurrentSlotRow(i);
            const int function = slotFunction(row.command);
            if (!row.hasLockName() || function == NoFunction || (selectedOnly && !row.selected()))
                continue;
            if (function == UnreadableFunction) {
                // The device is not asked for a door whose function cannot be read.
                host.setSlotResult(row.doorNo, SlotResult::Failed);
                run.restore(true, 0);
                carrel::unreadableFunction(row);
                run.report(false);
                return false;
            }
            ds.SlotDoorNo = QString::number(row.doorNo);
            link().SlotFunction =
                carrelFunctionByte(function, host.setLockClock(), ds.CarrelSecurity);
            if (function == ReceiveProgram)
                run.programSlotSeen = true;
            std::optional<SlotLock> lock = findSlotLock(*db, row.lockName());
            if (!lock) {
                // Never fetched into the previous slot's lock or the open one.
                if (function != SendProgram)
                    run.failed(row.doorNo);
                host.setSlotResult(row.doorNo, function != SendProgram ? SlotResult::Failed
                                                                       : SlotResult::NothingToDo);
                continue;
            }
            // A keypad-only family-3 lock keeps its family on this device.
            lock->family = datastore::familyOfModel(lock->model);
            makeSlotLockCurrent(*lock);
            run.showBusy();
            if (function != ReceiveProgram && function != ReceiveLog) {
                host.setSlotResult(row.doorNo, SlotResult::NothingToDo);
                continue;
            }
            const bool ok = Carrel2Execute(host, function, row.doorNo, row.lockName());
            host.setSlotResult(row.doorNo, ok ? SlotResult::Received : SlotResult::Failed);
            // A slot that ends the transfer (a cancel, a time-out, a lost line) is not received
            // either.
            if (!ok)
                run.failed(row.doorNo);
            else if (function == ReceiveProgram && lock->file == ds.PrevLockFile)
                run.openLockProgram = true;
            else if (function == ReceiveLog && lock->lockNo == ds.PrevLockNo)
                run.openLockLog = true;
            if (cancelled())
                return run.leave(true, 0);
            yield();
        }
        host.setCurrentSlotRow(rows.isEmpty() ? -1 : 0);

        if (host.setLockClock()) {
            ds.ModelFamily = 1;
            link().PacketLength = BlockData;
            locklink::DelayMs(timings.clockPauseMs);
            const bool clockSet = UpdateDateCarrel2(host, platform::clock().currentDateTime());
            if (cancelled())
                return run.leave(true, 0);
            ds.ModelFamily = run.savedFamily;
            yield();
            if (!clockSet) {
                link().CommCancel = 0;
                ds.SlotDoorNo = QStringLiteral("1");
                link().SlotFunction = 0;
                run.restoreOpenLock();
                ds.ModelFamily = 1;
                SignOffCarrel2(host);
                return run.leave(false, 1);
            }
        }

        link().CommCancel = 0;
        ds.SlotDoorNo = QStringLiteral("1");
        link().SlotFunction = 0;
        run.restoreOpenLock();
        ds.ModelFamily = 1;
        link().PacketLength = BlockData;
        locklink::DelayMs(timings.registerPauseMs);
        const bool signedOff = SignOffCarrel2(host);
        if (cancelled())
            return run.leave(true, 0);
        if (!signedOff)
            return run.leave(false, 1);

        ds.ModelFamily = run.savedFamily;
        status(host, 1435);
        yield();
        run.restore(true, 0);
        run.report(true);
        return true;
    } catch (const std::exception& e) {
        if (carrel::quietPortFailure(host.Comm1(), e))
            return run.leave(true, 0);
        // Receive All takes the hourglass down before its error box, Receive Selected after it.
        if (!selectedOnly)
            run.endBusy();
        carrel::showError(e, selectedOnly ? QStringLiteral("ReceiveSelCarrel2 Module ")
                                          : QStringLiteral("ReceiveAllCarrel2 Module "));
        return run.leave(true, 0);
    }
}

void registerSecondGenerationReceives()
{
    registerTransferHalf(true, true, [](DeviceHost& host, TransferKind kind) {
        return ReceiveCarrel2(host, selectedOnly(kind));
    });
}

} // namespace device::carrel2
