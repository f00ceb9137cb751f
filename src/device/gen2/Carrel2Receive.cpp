#include "device/gen2/Carrel2Receive.h"

#include "datastore/State.h"
#include "device/DeviceState.h"
#include "device/ReceiveFlow.h"
#include "device/ReceiveRun.h"
#include "device/SlotFiling.h"
#include "device/SlotFunction.h"
#include "device/TransferSlot.h"
#include "device/TransferSteps.h"
#include "device/gen2/Carrel2Framing.h"
#include "device/gen2/Carrel2Link.h"
#include "device/gen2/Carrel2ReceiveImage.h"
#include "eventlog/EventLog.h"
#include "link/Link.h"
#include "platform/Prompt.h"
#include "texts/ErrorBox.h"
#include "texts/TextTable.h"

#include <algorithm>

namespace device::carrel2 {

using carrel::cancelled;
using carrel::status;
using texts::LangText;

namespace {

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
            locklink::current().PacketTable[SecondAreaHeaderSlot * read.area] =
                locklink::current().PacketTable[0];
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

// The failure texts of the replies, then a cancel, then the marks and the door: Filed when the
// slot can be filed (nothing is filed yet).
ReceiveOutcome usable(DeviceHost& host, SlotVerdict verdict)
{
    if (verdict == SlotVerdict::TimeOut || verdict == SlotVerdict::BadReply) {
        failSlot(host, verdictText(verdict));
        return ReceiveOutcome::Failed;
    }
    if (cancelled())
        return ReceiveOutcome::Failed;
    if (verdict == SlotVerdict::NotCollected)
        return slotNotVisited(host);
    if (verdict == SlotVerdict::WrongDoor)
        failSlot(host, verdictText(verdict));
    return verdict == SlotVerdict::Usable ? ReceiveOutcome::Filed : ReceiveOutcome::Failed;
}

ReceiveOutcome receiveProgram(DeviceHost& host, datastore::LockFamily family, int doorNo,
                              const QString& lockName, bool* changesShown)
{
    const platform::BusyPointer busy;
    status(host, 1430);
    const QVector<SlotRead> reads = programReads(family);
    if (!buildReadHeaders(reads))
        return ReceiveOutcome::Failed;
    if (family == datastore::LockFamily::Three)
        status(host, 1431);
    const ProgramSlot slot = checkProgramReplies(family, doorNo, fetch(host, reads));
    const ReceiveOutcome found = usable(host, slot.verdict);
    if (found != ReceiveOutcome::Filed)
        return found;
    locklink::current().FirmwareVersion = slot.firmwareVersion;
    if (!fileProgramSlot(*slot.parts)) {
        failSlot(host, 1460);
        return ReceiveOutcome::Failed;
    }
    // Committed: now the Lock Changes window.
    showLockChanges(doorNo, lockName, changesShown);
    return ReceiveOutcome::Filed;
}

ReceiveOutcome receiveLog(DeviceHost& host, datastore::LockFamily family)
{
    const QVector<SlotRead> reads = logReads(family);
    if (!buildReadHeaders(reads))
        return ReceiveOutcome::Failed;
    status(host, 1431);
    if (cancelled())
        return ReceiveOutcome::Failed;
    status(host, 1434);
    const LogSlot slot = checkLogReplies(family, fetch(host, reads));
    const ReceiveOutcome found = usable(host, slot.verdict);
    if (found != ReceiveOutcome::Filed)
        return found;
    if (family == datastore::LockFamily::One)
        locklink::current().FirmwareVersion = slot.firmwareVersion;
    return fileLogSlot(slot.parts) ? ReceiveOutcome::Filed : ReceiveOutcome::Failed;
}

} // namespace

ReceiveOutcome Carrel2Execute(DeviceHost& host, int command, int doorNo, const QString& lockName,
                              bool* changesShown)
{
    if (command != ReceiveProgram && command != ReceiveLog)
        return ReceiveOutcome::Filed;
    datastore::State& ds = datastore::current();
    const datastore::LockFamily family = ds.ModelFamily;
    ReceiveOutcome outcome = ReceiveOutcome::Failed;
    try {
        outcome = command == ReceiveProgram
                      ? receiveProgram(host, family, doorNo, lockName, changesShown)
                      : receiveLog(host, family);
    } catch (const std::exception& e) {
        if (!carrel::quietPortFailure(host.Comm1(), e)) {
            carrel::showError(e, QStringLiteral("Carrel2 Execute Module "));
        }
        ds.SlotDoorNo = QStringLiteral("1");
        locklink::current().SlotFunction = 0;
        ds.CurLockFile = ds.PrevLockFile;
        ds.CurLockNo = ds.PrevLockNo;
        outcome = ReceiveOutcome::Failed;
    }
    eventlog::state().CarrelLogFix = false;
    return outcome;
}

namespace {

QString noticeText(bool selectedOnly)
{
    // Receive Selected keeps its notice in English whatever the language.
    if (selectedOnly)
        return QStringLiteral("Please Press Carrel Green Button\r     to Enter PC COMM mode!");
    return LangText(1592) + QLatin1Char('\r') + LangText(1593);
}

// What the second generation fixes for a receive.
constexpr ReceiveTraits kGen2Receive{
    .packetLength = BlockData,
    .resetsAfterPort = true,
    .everyRowCurrent = true,
    .lockBeforeOtherFunctions = true,
    .familyFromModel = true,
    .marksOpenLockAfterFetch = true,
    .yieldsAfterMissingLock = false,
    .familyOneForSignOff = true,
    .yieldsAtEnd = true,
    .restoresBeforeErrorBox = false,
    .errorNameAll = "ReceiveAllCarrel2 Module ",
    .errorNameSelected = "ReceiveSelCarrel2 Module ",
};

// The second generation's part of a receive: a conversation of its own, the open lock kept in
// PrevLockFile and PrevLockNo, every slot's lock looked up and made current, the sign-off as
// family 1, and the failed doors listed on every way out.
class SecondGeneration : public ReceiveGeneration {
public:
    SecondGeneration() : ReceiveGeneration(kGen2Receive) {}

    // Every transfer starts a conversation of its own, whatever the last one left.
    void forgetConversation() override { device::current().CarrelSpeedSet = false; }
    void saveOpenLock() override
    {
        datastore::State& ds = datastore::current();
        ds.PrevLockFile = ds.CurLockFile;
        ds.PrevLockNo = ds.CurLockNo;
        locklink::current().CommCancel = 0;
    }
    QString openLockFile() const override { return datastore::current().PrevLockFile; }
    int openLockNo() const override { return datastore::current().PrevLockNo; }
    void restoreOpenLock(const ReceiveFlow& run) override
    {
        datastore::State& ds = datastore::current();
        ds.CurLockFile = ds.PrevLockFile;
        ds.CurLockNo = ds.PrevLockNo;
        ds.ModelFamily = run.savedFamily();
        ds.KeepModelFlags = false;
    }
    bool startNotice(ReceiveFlow& run) override
    {
        return carrel::startNotice(run.host(), noticeText(run.selectedOnly()),
                                   carrel::SecondGenerationNoticeMs, timings().noticeMs);
    }
    ReceiveOutcome execute(ReceiveFlow& run, int function, int doorNo,
                           const QString& lockName) override
    {
        return Carrel2Execute(run.host(), function, doorNo, lockName);
    }
    int clockPauseMs() const override { return timings().clockPauseMs; }
    bool setClock(ReceiveFlow& run, const QDateTime& now) override
    {
        return UpdateDateCarrel2(run.host(), now);
    }
    int signOffPauseMs() const override { return timings().registerPauseMs; }
    bool signOff(ReceiveFlow& run) override { return SignOffCarrel2(run.host()); }

    // The abort and the completion close the port; the clock and sign-off failures leave the
    // line as it is.
    void restore(ReceiveFlow& run, bool closePort, bool /*afterCancel*/) override
    {
        run.host().setTransferBusy(false);
        locklink::current().CommCancel = 0;
        datastore::current().SlotDoorNo = QString::number(closePort ? 0 : 1);
        locklink::current().SlotFunction = 0;
        locklink::current().PacketLength = BlockData;
        restoreOpenLock(run);
        if (closePort) {
            carrel::closePort(run.host());
            locklink::current().LinkReady = 0;
            device::current().CarrelSpeedSet = false;
        }
        run.tally().endBusy();
    }

    // On every way out the failed doors are listed and the open lock's windows show what was
    // filed; the program notice comes only at the normal end.
    void report(ReceiveFlow& run, End end) override
    {
        ReceiveTally& tally = run.tally();
        // The programs notice only at the normal end and only when a program was stored: a
        // program slot that failed is in the failed doors' box instead.
        if (end == End::Completed)
            tally.tellProgramsReceived(tally.selectedOnly);
        tally.tellFailedDoors();
        tally.tellNotVisited();
        tally.failures = 0;
        tally.failedDoors.clear();
        tally.notVisitedDoors.clear();
        tally.refreshOpenLock();
    }

private:
    static const Carrel2Timings& timings() { return device::current().carrel2Timings; }
};

} // namespace

bool ReceiveCarrel2(DeviceHost& host, bool selectedOnly)
{
    SecondGeneration generation;
    return runReceive(host, selectedOnly, generation);
}

void registerSecondGenerationReceives()
{
    registerTransferHalf(true, true, [](DeviceHost& host, TransferKind kind) {
        return ReceiveCarrel2(host, selectedOnly(kind));
    });
}

} // namespace device::carrel2
