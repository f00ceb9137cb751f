#include "device/gen1/CarrelReceive.h"

#include "datastore/State.h"
#include "device/DeviceState.h"
#include "device/ReceiveFlow.h"
#include "device/SlotFiling.h"
#include "device/SlotFunction.h"
#include "device/TransferSlot.h"
#include "device/TransferSteps.h"
#include "device/gen1/CarrelLink.h"
#include "device/gen1/CarrelReceiveImage.h"
#include "eventlog/EventLog.h"
#include "link/Link.h"
#include "platform/Prompt.h"
#include "texts/ErrorBox.h"
#include "texts/TextTable.h"

namespace device {

using carrel::cancelled;
using carrel::status;
using texts::LangText;

namespace {

// The fetched image of the slot, checked: the program or log image of a lock the device has
// been to; nothing after the failure text, or when it has not been there yet (notVisited set, the
// status said so).
std::optional<QByteArray> fetch(DeviceHost& host, int command, bool& notVisited)
{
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
    const datastore::LockFamily family = datastore::current().ModelFamily;
    SlotCollection collection = command == ReceiveProgram
                                    ? carrelProgramCollection(reply.bytes)
                                    : carrelLogCollection(reply.bytes, family);
    if (command == ReceiveProgram && collection == SlotCollection::Collected &&
        noDoorNumber(carrelProgramDoor(reply.bytes, family)))
        collection = SlotCollection::NotCollected;
    if (collection == SlotCollection::BadMark) {
        failSlot(host, 1460);
        return std::nullopt;
    }
    if (cancelled())
        return std::nullopt;
    if (collection == SlotCollection::NotCollected) {
        notVisited = true;
        slotNotVisited(host);
        return std::nullopt;
    }
    return reply.bytes;
}

bool fileProgram(DeviceHost& host, const QByteArray& image, int doorNo, const QString& lockName,
                 bool* changesShown)
{
    const datastore::LockFamily family = datastore::current().ModelFamily;
    // A program collected at another door belongs to another lock.
    if (carrelProgramDoor(image, family) != doorNo)
        return failSlot(host, 1460);
    locklink::current().FirmwareVersion =
        family == datastore::LockFamily::One ? carrelFirmwareVersion(image) : 27;
    const std::optional<ProgramSlotParts> parts = carrelProgramParts(image, family);
    if (!parts || !fileProgramSlot(*parts))
        return failSlot(host, 1460);
    // Committed: now the Lock Changes window.
    showLockChanges(doorNo, lockName, changesShown);
    return true;
}

bool fileLog(const QByteArray& image)
{
    const datastore::LockFamily family = datastore::current().ModelFamily;
    const std::optional<LogSlotParts> parts = carrelLogParts(image, family);
    if (!parts)
        return false;
    if (family == datastore::LockFamily::One)
        locklink::current().FirmwareVersion = carrelFirmwareVersion(image);
    return fileLogSlot(*parts);
}

} // namespace

ReceiveOutcome CarrelExecute(DeviceHost& host, int command, int doorNo, const QString& lockName,
                             bool* changesShown)
{
    if (command != ReceiveProgram && command != ReceiveLog)
        return ReceiveOutcome::Filed;
    datastore::State& ds = datastore::current();
    const datastore::LockFamily savedFamily = ds.ModelFamily;
    bool ok = false;
    bool notVisited = false;
    try {
        status(host, command == ReceiveProgram ? 1430 : 1431);
        CarrelHeader(CarrelReadPayload(1, 64));
        status(host, 1431);
        if (command == ReceiveLog) {
            if (cancelled()) {
                ds.ModelFamily = savedFamily;
                return ReceiveOutcome::Failed;
            }
            status(host, 1434);
        }
        const std::optional<QByteArray> image = fetch(host, command, notVisited);
        if (image)
            ok = command == ReceiveProgram
                     ? fileProgram(host, *image, doorNo, lockName, changesShown)
                     : fileLog(*image);
    } catch (const std::exception& e) {
        if (!carrel::quietPortFailure(host.Comm1(), e)) {
            carrel::showError(e, QStringLiteral("Vorm Execute"));
        }
        ok = false;
        notVisited = false;
    }
    eventlog::state().CarrelLogFix = false;
    ds.ModelFamily = savedFamily;
    if (notVisited)
        return ReceiveOutcome::NotVisited;
    return ok ? ReceiveOutcome::Filed : ReceiveOutcome::Failed;
}

namespace {

// What the first generation fixes for a receive.
constexpr ReceiveTraits kGen1Receive{
    .packetLength = locklink::BlockDataLength,
    .resetsAfterPort = false,
    .everyRowCurrent = false,
    .lockBeforeOtherFunctions = false,
    .familyFromModel = false,
    .marksOpenLockAfterFetch = false,
    .yieldsAfterMissingLock = true,
    .familyOneForSignOff = false,
    .yieldsAtEnd = false,
    .restoresBeforeErrorBox = true,
    .errorNameAll = "Carrel",
    .errorNameSelected = "Carrel",
};

// The first generation's part of a receive: the open lock kept in TempDb and TempTz, the notice
// outside the run's error handling, and a cancel left standing for the caller.
class FirstGeneration : public ReceiveGeneration {
public:
    FirstGeneration() : ReceiveGeneration(kGen1Receive) {}

    void saveOpenLock() override
    {
        current().TempDb = datastore::current().CurLockFile;
        current().TempTz = datastore::current().CurLockNo;
    }
    QString openLockFile() const override { return current().TempDb; }
    int openLockNo() const override { return current().TempTz; }
    void restoreOpenLock(const ReceiveFlow&) override
    {
        datastore::current().CurLockFile = current().TempDb;
        datastore::current().CurLockNo = current().TempTz;
    }
    bool startNotice(ReceiveFlow& run) override
    {
        return carrel::startNotice(run.host(), run.selectedOnly());
    }
    ReceiveOutcome execute(ReceiveFlow& run, int function, int doorNo,
                           const QString& lockName) override
    {
        return CarrelExecute(run.host(), function, doorNo, lockName);
    }
    int clockPauseMs() const override { return current().carrelTimings.clockPauseMs; }
    bool setClock(ReceiveFlow& run, const QDateTime& now) override
    {
        return UpdateDateCarrel(run.host(), now);
    }
    int signOffPauseMs() const override { return current().carrelTimings.signOffPauseMs; }
    bool signOff(ReceiveFlow& run) override { return SignOffCarrel(run.host()); }

    void restore(ReceiveFlow& run, bool closePort, bool afterCancel) override
    {
        datastore::State& ds = datastore::current();
        run.host().setTransferBusy(false);
        if (!afterCancel)
            locklink::current().CommCancel = 0;
        locklink::current().SlotFunction = 0;
        locklink::current().PacketLength = locklink::BlockDataLength;
        restoreOpenLock(run);
        ds.ModelFamily = run.savedFamily();
        ds.KeepModelFlags = false;
        locklink::current().LinkReady = 0;
        if (closePort) {
            carrel::closePort(run.host());
        }
        run.tally().endBusy();
    }

    // On every way out the open lock's windows show what was filed; unless the run was cancelled
    // the programs notice (when a program was stored) and the failed doors follow.
    void report(ReceiveFlow& run, End end) override
    {
        ReceiveTally& tally = run.tally();
        tally.refreshOpenLock();
        if (end == End::Cancelled)
            return;
        // The programs notice only when a program was stored: a program slot that failed is
        // in the failed doors' box instead.
        tally.tellProgramsReceived(false);
        tally.tellFailedDoors();
        tally.tellNotVisited();
    }
};

} // namespace

bool ReceiveCarrel(DeviceHost& host, bool selectedOnly)
{
    FirstGeneration generation;
    return runReceive(host, selectedOnly, generation);
}

} // namespace device
