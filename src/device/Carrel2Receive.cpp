#include "device/Carrel2Receive.h"

#include "datastore/Models.h"
#include "datastore/State.h"
#include "device/Carrel2Framing.h"
#include "device/Carrel2Link.h"
#include "device/Carrel2ReceiveImage.h"
#include "device/CarrelFiling.h"
#include "device/CarrelReceive.h"
#include "device/CarrelSend.h"
#include "device/CarrelSteps.h"
#include "device/DeviceState.h"
#include "device/SlotFunction.h"
#include "eventlog/EventLog.h"
#include "link/Link.h"
#include "platform/Clock.h"
#include "platform/Prompt.h"
#include "texts/ErrorBox.h"
#include "texts/TextTable.h"

#include <algorithm>

namespace device {

using carrel::cancelled;
using carrel::status;
using carrel::yield;
using carrel2::SlotVerdict;
using texts::LangText;

namespace {

Carrel2ReceiveHooks& hooks2()
{
    static Carrel2ReceiveHooks h;
    return h;
}

locklink::State& link()
{
    return locklink::current();
}

bool failSlot(DeviceHost& host, int textNo)
{
    status(host, textNo);
    host.setStatusText(2, QString());
    return false;
}

// Builds the read headers of reads: the link sends the header of area a from
// packet table entry 256 x a, so the headers of the further areas are built
// first and copied out of entry 0, and area 0's is built last where it stays.
bool buildReadHeaders(const QVector<carrel2::SlotRead>& reads)
{
    QVector<carrel2::SlotRead> byArea = reads;
    std::sort(
        byArea.begin(), byArea.end(),
        [](const carrel2::SlotRead& a, const carrel2::SlotRead& b) { return a.area > b.area; });
    for (const carrel2::SlotRead& read : byArea) {
        QByteArray payload = CarrelReadPayload(read.firstPage, read.lastPage);
        if (!carrel2::MakePacketZeroCarrel2(payload, read.area))
            return false;
        if (read.area != 0)
            link().PacketTable[carrel2::SecondAreaHeaderSlot * read.area] = link().PacketTable[0];
    }
    return true;
}

// Every read of the fetch, one after the other without a look between them: a
// read after a failed one is refused at once by the link, which keeps the
// failure's cancel.
QVector<locklink::LinkReply> fetch(DeviceHost& host, const QVector<carrel2::SlotRead>& reads)
{
    QVector<locklink::LinkReply> replies;
    for (const carrel2::SlotRead& read : reads)
        replies.append(carrel2::DownLoadCarrel2(host, read.area));
    return replies;
}

// The failure texts of the replies, then a cancel, then the marks and the door.
// True when the slot is usable; the failure is shown as the verdict says.
bool usable(DeviceHost& host, SlotVerdict verdict)
{
    if (verdict == SlotVerdict::TimeOut || verdict == SlotVerdict::BadReply)
        return failSlot(host, carrel2::verdictText(verdict));
    if (cancelled())
        return false;
    if (verdict == SlotVerdict::WrongDoor)
        return failSlot(host, carrel2::verdictText(verdict));
    return verdict == SlotVerdict::Usable;
}

} // namespace

void setCarrel2ReceiveHooks(Carrel2ReceiveHooks h)
{
    hooks2() = std::move(h);
}

bool Carrel2Execute(DeviceHost& host, int command, int doorNo, const QString& lockName,
                    bool* changesShown)
{
    if (command != ReceiveProgram && command != ReceiveLog)
        return true;
    datastore::State& ds = datastore::current();
    const int family = ds.ModelFamily;
    bool ok = false;
    try {
        const bool program = command == ReceiveProgram;
        const QVector<carrel2::SlotRead> reads =
            program ? carrel2::programReads(family) : carrel2::logReads(family);
        if (program) {
            platform::prompt().setBusy(true);
            status(host, 1430);
        }
        if (!buildReadHeaders(reads)) {
            ok = false;
        } else if (program) {
            if (family == 3)
                status(host, 1431);
            const QVector<locklink::LinkReply> replies = fetch(host, reads);
            const carrel2::ProgramSlot slot = carrel2::checkProgramReplies(family, doorNo, replies);
            if (usable(host, slot.verdict)) {
                link().FirmwareVersion = slot.firmwareVersion;
                ok = fileProgramSlot(*slot.parts);
                // Committed: now the Lock Changes window.
                const CarrelReceiveHooks& h = carrelReceiveHooks();
                const bool shown = ok && h.showLockChanges && h.showLockChanges(doorNo, lockName);
                if (changesShown)
                    *changesShown = *changesShown || shown;
            }
        } else {
            status(host, 1431);
            if (!cancelled()) {
                status(host, 1434);
                const carrel2::LogSlot slot = carrel2::checkLogReplies(family, fetch(host, reads));
                if (usable(host, slot.verdict)) {
                    if (family == 1)
                        link().FirmwareVersion = slot.firmwareVersion;
                    ok = fileLogSlot(slot.parts);
                }
            }
        }
    } catch (const std::exception& e) {
        const auto* dbe = dynamic_cast<const platform::DbError*>(&e);
        texts::ShowErrorBox(dbe ? dbe->number() : 9, QStringLiteral("Carrel2 Execute Module "),
                            dbe ? dbe->description() : QString::fromLocal8Bit(e.what()));
        platform::prompt().setBusy(false);
        ds.SlotDoorNo = QStringLiteral("1");
        link().SlotFunction = 0;
        ds.CurLockFile = current().TempDb;
        ds.CurLockNo = current().TempTz;
        ok = false;
    }
    eventlog::state().CarrelLogFix = false;
    return ok;
}

namespace {

// One run of a receive: what it saved of the open lock and what it tells the
// user at its end.
struct Receive2Run {
    Receive2Run(DeviceHost& h, bool selected, int family)
        : host(h), selectedOnly(selected), savedFamily(family)
    {
    }
    DeviceHost& host;
    bool selectedOnly;
    int savedFamily = 0;
    int failures = 0;
    QString failedDoors;
    bool programSlotSeen = false;
    bool openLockProgram = false; // a program of the open lock was filed
    bool openLockLog = false;     // a log of the open lock was filed

    void failed(int doorNo)
    {
        ++failures;
        failedDoors += QStringLiteral("%1,").arg(doorNo, 2, 10, QLatin1Char('0'));
    }

    void restoreOpenLock()
    {
        datastore::State& ds = datastore::current();
        ds.CurLockFile = current().TempDb;
        ds.CurLockNo = current().TempTz;
        ds.ModelFamily = savedFamily;
        ds.KeepModelFlags = false;
    }

    // Every way out: the window idle again, the open lock back; closePort on the
    // abort and the completion (the clock and sign-off failures leave the line as
    // the device left it).
    void restore(bool closePort, int slotDoorNo)
    {
        host.setTransferBusy(false);
        link().CommCancel = 0;
        datastore::current().SlotDoorNo = QString::number(slotDoorNo);
        link().SlotFunction = 0;
        link().PacketLength = locklink::BlockDataLength;
        restoreOpenLock();
        if (closePort) {
            carrel::closePort(host);
            link().LinkReady = 0;
            current().CarrelSpeedSet = false;
        }
        platform::prompt().setBusy(false);
    }

    // The open lock's windows show what was filed, and the failed doors are
    // listed, on every way out; the program notice only at the normal end.
    void report(bool completed)
    {
        const CarrelReceiveHooks& h = carrelReceiveHooks();
        if (completed && programSlotSeen) {
            const QString text = selectedOnly
                                     ? LangText(1534) + QLatin1Char('\r') + LangText(1535) +
                                           QLatin1Char('\r') + LangText(1536) + LangText(1537)
                                     : LangText(1541) + QLatin1Char('\r') + LangText(1542) +
                                           QLatin1Char('\r') + LangText(1543) + LangText(1537);
            platform::prompt().message(text, platform::MsgButtons::Ok,
                                       platform::MsgIcon::Exclamation, {});
        }
        if (failures > 0) {
            const QString text = selectedOnly
                                     ? LangText(1538) + QStringLiteral(" \r") + failedDoors
                                     : LangText(1544) + QStringLiteral(" \r") + LangText(1545) +
                                           QStringLiteral(" \r") + failedDoors;
            platform::prompt().message(text, platform::MsgButtons::Ok,
                                       platform::MsgIcon::Exclamation, {});
        }
        failures = 0;
        failedDoors.clear();
        if (openLockProgram && h.programChanged)
            h.programChanged();
        if (openLockLog && h.logChanged)
            h.logChanged();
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
    link().CommCancel = 0;
    current().CarrelSpeedSet = false;
    if (!carrel::preparePort(host))
        return false;
    link().FirmwareVersion = 27;
    ds.SlotDoorNo = QStringLiteral("1");
    link().SlotFunction = 0;
    link().PacketLength = locklink::BlockDataLength;
    std::optional<platform::Database> db = carrel::openAccount();
    if (!db)
        return false;

    host.setTransferBusy(true);
    ds.RetryTotal = 0;
    current().TempDb = ds.CurLockFile;
    current().TempTz = ds.CurLockNo;
    Receive2Run run(host, selectedOnly, ds.ModelFamily);
    link().CommCancel = 0;

    const auto leave = [&run](bool closePort, int slotDoorNo) {
        run.restore(closePort, slotDoorNo);
        run.report(false);
        return false;
    };
    try {
        const SlotRows rows = host.shownSlots();
        host.setCurrentSlotRow(rows.isEmpty() ? -1 : 0);
        if (hooks2().showTimedMessage)
            hooks2().showTimedMessage(noticeText(selectedOnly), 2000);
        locklink::DelayMs(2000);
        link().LinkReady = 0;

        for (int i = 0; i < rows.size(); ++i) {
            const SlotRow& row = rows[i];
            host.setCurrentSlotRow(i);
            if (!row.hasLockName() || !hasFunction(row.command) ||
                (selectedOnly && !row.selected()))
                continue;
            const int function = slotFunction(row.command);
            ds.SlotDoorNo = QString::number(row.doorNo);
            link().SlotFunction =
                carrelFunctionByte(function, host.setLockClock(), ds.CarrelSecurity);
            if (function == ReceiveProgram)
                run.programSlotSeen = true;
            std::optional<SlotLock> lock = findSlotLock(*db, row.lockName());
            if (!lock) {
                // Never fetched into the previous slot's lock or the open one.
                run.failed(row.doorNo);
                continue;
            }
            // A keypad-only family-3 lock keeps its family on this device.
            lock->family = datastore::familyOfModel(lock->model);
            makeSlotLockCurrent(*lock);
            platform::prompt().setBusy(true);
            if (function == SendProgram)
                continue;
            const bool ok = Carrel2Execute(host, function, row.doorNo, row.lockName());
            if (cancelled())
                return leave(true, 0);
            if (!ok) {
                run.failed(row.doorNo);
            } else if (function == ReceiveProgram && lock->file == current().TempDb) {
                run.openLockProgram = true;
            } else if (function == ReceiveLog && lock->lockNo == current().TempTz) {
                run.openLockLog = true;
            }
            yield();
        }
        host.setCurrentSlotRow(rows.isEmpty() ? -1 : 0);

        if (host.setLockClock()) {
            ds.ModelFamily = 1;
            link().PacketLength = locklink::BlockDataLength;
            locklink::DelayMs(500);
            const bool clockSet =
                carrel2::UpdateDateCarrel2(host, platform::clock().currentDateTime());
            if (cancelled())
                return leave(true, 0);
            ds.ModelFamily = run.savedFamily;
            yield();
            if (!clockSet) {
                link().CommCancel = 0;
                ds.SlotDoorNo = QStringLiteral("1");
                link().SlotFunction = 0;
                run.restoreOpenLock();
                ds.ModelFamily = 1;
                carrel2::SignOffCarrel2(host);
                return leave(false, 1);
            }
        }

        link().CommCancel = 0;
        ds.SlotDoorNo = QStringLiteral("1");
        link().SlotFunction = 0;
        run.restoreOpenLock();
        ds.ModelFamily = 1;
        link().PacketLength = locklink::BlockDataLength;
        locklink::DelayMs(250);
        const bool signedOff = carrel2::SignOffCarrel2(host);
        if (cancelled())
            return leave(true, 0);
        if (!signedOff)
            return leave(false, 1);

        ds.ModelFamily = run.savedFamily;
        status(host, 1435);
        yield();
        run.restore(true, 0);
        run.report(true);
        return true;
    } catch (const std::exception& e) {
        if (!selectedOnly)
            platform::prompt().setBusy(false);
        const auto* dbe = dynamic_cast<const platform::DbError*>(&e);
        texts::ShowErrorBox(dbe ? dbe->number() : 9,
                            selectedOnly ? QStringLiteral("ReceiveSelCarrel2 Module ")
                                         : QStringLiteral("ReceiveAllCarrel2 Module "),
                            dbe ? dbe->description() : QString::fromLocal8Bit(e.what()));
        return leave(true, 0);
    }
}

} // namespace device
