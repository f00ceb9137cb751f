/*
 * Sends lock programs and master codes to the second-generation device slot by slot, then sets its
 * clock if asked and signs off. Each slot's lock is made the current one in the shared datastore
 * state, so the builders called afterwards take no lock argument. Their images are framed into the
 * link's packet table, with headers in the same table, and the uploads send ranges of it; what is
 * framed must therefore be sent before the next image replaces it. Outcomes come back as
 * SlotOutcome, where CommCancel separates a cancel from a failure. Once slots are being handled,
 * the ways out pass through SendRun::restore, which brings back the user's open lock.
 */
#include "device/Carrel2Send.h"

#include "datastore/Models.h"
#include "datastore/State.h"
#include "device/Carrel2Framing.h"
#include "device/Carrel2Link.h"
#include "device/Carrel2ProgramImage.h"
#include "device/CarrelImages.h"
#include "device/CarrelSteps.h"
#include "device/DeviceState.h"
#include "device/SlotFunction.h"
#include "features/FeatureCodecs.h"
#include "features/RegisterWriters.h"
#include "link/Link.h"
#include "platform/Clock.h"
#include "platform/Prompt.h"
#include "schedules/ScheduleCompiler.h"
#include "texts/ErrorBox.h"
#include "texts/TextTable.h"
#include "users/UserImageFamily1.h"
#include "users/UserImageFamily2.h"
#include "users/UserImageFamily3.h"

namespace device::carrel2 {

using carrel::cancelled;
using carrel::status;
using carrel::yield;
using texts::LangText;

namespace {

// Display time handed to showTimedNotice. The pause before the first slot is a separate value,
// carrel2Timings.noticeMs, so changing one does not change the other.
constexpr int NoticeMs = 2000;
const char FF = static_cast<char>(0xFF);

locklink::State& link()
{
    return locklink::current();
}

void message(const QString& text, platform::MsgIcon icon = platform::MsgIcon::None,
             const QString& title = {})
{
    platform::prompt().message(text, platform::MsgButtons::Ok, icon, title);
}

// Builds a write header of the plan into entry 0 and keeps it in its own entry.
void buildHeader(const CarrelHeaderPlan& plan)
{
    QByteArray payload = plan.payload();
    // A header that cannot be built is thrown to the catch in SendCarrel2, which closes the port,
    // so that a stale entry 0 is not sent in its place.
    if (!MakePacketZeroCarrel2(payload, plan.subCode))
        throw std::invalid_argument("write header not built");
    // Each build overwrites entry 0, so a header meant for another entry is copied out at once.
    // Among several headers, one that is to stay in entry 0 has to be built last.
    if (plan.slot != 0)
        link().PacketTable[plan.slot] = link().PacketTable[0];
}

void cut(CarrelProgramImage& plan)
{
    // The page and feature writers run with PageDataLength, while the frames cut here need the
    // block length.
    link().PacketLength = BlockData;
    for (const CarrelEntryRange& range : plan.cuts)
        Makepacket3(plan.image, range.first, range.last);
}

// An upload's outcome: the cancel test comes before the result's, so that a failed upload (which
// has set CommCancel) ends the transfer as a cancel.
SlotOutcome afterUpload(DeviceHost& host, bool ok)
{
    if (cancelled())
        return SlotOutcome::Cancelled;
    // Reached by an upload that returned false without setting CommCancel. The user is told here
    // because SendCarrel2 shows no message of its own for a failed slot.
    if (!ok) {
        status(host, 1439);
        message(LangText(1439));
        return SlotOutcome::Failed;
    }
    return SlotOutcome::Done;
}

// Sends the plan's uploads in order; a later one after a failed one returns at once.
SlotOutcome uploadAll(DeviceHost& host, const CarrelProgramImage& plan)
{
    // Holds the result of the last range alone; an earlier failure is still seen through
    // CommCancel, which afterUpload looks at first.
    bool ok = true;
    for (const CarrelEntryRange& range : plan.uploads)
        ok = Up_loadCarrel2(host, range.first, range.last);
    return afterUpload(host, ok);
}

// Sends a family-1 slot in two uploads, first the users with the register block, then the
// schedule. Both headers are built in entry 0 of the same packet table, so the schedule's header
// must not be built before the user blocks have left.
SlotOutcome family1Program(DeviceHost& host)
{
    link().PacketLength = BlockData;
    const QByteArray users = users::VR2::Makedata();
    std::optional<CarrelProgramImage> userPlan = family1UserImage(users);
    if (!userPlan)
        return SlotOutcome::Failed;
    cut(*userPlan);
    // The register block in entry 12: a block the writer could not fill would carry no features.
    const features::RegisterWriteResult registers = features::UpdateRegPackCarrel2(
        [&host](const QString& text) { host.setStatusText(1, text); });
    // Set again after the register writer, so that the header and the later frames are built with
    // the block length whatever the writer left in it.
    link().PacketLength = BlockData;
    if (!registers.ok())
        return SlotOutcome::Failed;
    buildHeader(userPlan->headers.first());
    status(host, 1438);
    yield();
    // The yield lets window events run, so a cancel by the user can show up here, before the
    // slot's first block goes out.
    if (cancelled())
        return SlotOutcome::Cancelled;
    if (const SlotOutcome o = uploadAll(host, *userPlan); o != SlotOutcome::Done)
        return o;

    status(host, 1443);
    yield();
    const QByteArray schedule = compileSchedule(link().FirmwareVersion, true);
    // A schedule error and an image that cannot be built both end as an empty plan. The user
    // blocks have already been sent by then, unlike in pageFamilyProgram, which builds all its
    // parts before its first upload.
    std::optional<CarrelProgramImage> schedulePlan =
        schedules::isScheduleError(schedule) ? std::nullopt : family1ScheduleImage(schedule);
    if (!schedulePlan)
        return SlotOutcome::Failed;
    buildHeader(schedulePlan->headers.first());
    cut(*schedulePlan);
    status(host, 1444);
    if (cancelled())
        return SlotOutcome::Cancelled;
    return uploadAll(host, *schedulePlan);
}

// The feature page of a family-2 or family-3 slot: the lock's features written into a page of FF
// in reply form, group status included; empty when the writer gave nothing.
QByteArray featurePage()
{
    // The writer works on a whole page, so PacketLength is raised to the page size for this call
    // alone and is back at BlockData before either return.
    link().PacketLength = locklink::PageDataLength;
    QByteArray page(locklink::PageDataLength, FF);
    const std::optional<QByteArray> written = features::UpdateRegPack4(page, true);
    link().PacketLength = BlockData;
    // left() would hand back a shorter array without complaint, so a page below FeaturePageBytes
    // is turned into the empty result that the caller tests for.
    if (!written || written->size() < FeaturePageBytes)
        return {};
    return written->left(FeaturePageBytes);
}

// Sends a slot of family 2, or of family 3 for any other number, as one image of user pages,
// schedule and features. The parts are all built before the first upload, so a failure in building
// one sends nothing of the slot.
SlotOutcome pageFamilyProgram(DeviceHost& host, bool sendSelected, SendNotes& notes)
{
    const int family = datastore::current().ModelFamily;
    // Every user page over one connection; a table that cannot give them all sends nothing.
    link().PacketLength = locklink::PageDataLength;
    const QVector<QByteArray> pages =
        family == 2 ? users::VR5::MakeAllPages() : users::MakeAllPagesVK();
    link().PacketLength = BlockData;
    if (pages.size() != (family == 2 ? Family2UserPages : Family3UserPages))
        return SlotOutcome::Failed;
    if (cancelled())
        return SlotOutcome::Cancelled;
    status(host, sendSelected ? 1436 : 1444);
    yield();

    // The schedule is compiled for version 0 here, and the link's own version is kept aside and
    // put back, so that the rest of the transfer sees it unchanged.
    const int firmware = link().FirmwareVersion;
    const QByteArray schedule = compileSchedule(0, false);
    link().FirmwareVersion = firmware;
    link().PacketLength = BlockData;
    if (schedules::isScheduleError(schedule))
        return SlotOutcome::Failed;
    // Family 2's slot carries the first 1500 bytes of its schedule: the user is told what is lost.
    if (family == 2) {
        // Door 3 with 12 lost records adds the entry "3: 12". The slot is still sent, and
        // SendCarrel2 shows the collected entries at its normal end.
        if (const int lost = scheduleRecordsLost(schedule); lost > 0)
            notes.lostSchedules.append(datastore::current().SlotDoorNo + QStringLiteral(": ") +
                                       QString::number(lost));
    }
    const QByteArray features = featurePage();
    if (features.isEmpty())
        return SlotOutcome::Failed;
    std::optional<CarrelProgramImage> plan = family == 2
                                                 ? family2ProgramImage(pages, schedule, features)
                                                 : family3ProgramImage(pages, schedule, features);
    if (!plan)
        return SlotOutcome::Failed;
    cut(*plan);
    status(host, 1444);
    if (cancelled())
        return SlotOutcome::Cancelled;
    for (const CarrelHeaderPlan& header : plan->headers)
        buildHeader(header);
    return uploadAll(host, *plan);
}

// The ways a send can end, which differ in what restore leaves behind: Normal, Cancel and Error
// close the port, the two failures keep it open, and Cancel alone keeps CommCancel.
enum class Exit { Normal, SlotFailure, ClockFailure, Cancel, Error };

// The user's open lock as it was before the first slot replaced it, and the way back to it.
// SendCarrel2 fills the struct by position, so the order of the fields must match that
// initialiser.
struct SendRun {
    DeviceHost& host;
    QString savedLockFile;
    int savedLockNo = 0;
    int savedFamily = 0;

    // Works from the run's own copies, so it can be called repeatedly: SendCarrel2 calls it ahead
    // of the sign-off and restore calls it again.
    void restoreOpenLock()
    {
        datastore::State& ds = datastore::current();
        ds.CurLockFile = savedLockFile;
        ds.CurLockNo = savedLockNo;
        ds.ModelFamily = savedFamily;
    }

    // Returns window, link and datastore to idle. SendCarrel2 calls it before its closing message
    // boxes, so that the busy pointer is down and the open lock is current while the user reads
    // them.
    void restore(Exit exit)
    {
        datastore::State& ds = datastore::current();
        host.setTransferBusy(false);
        // A cancel stays visible to the caller of the transfer; the next send or receive clears it
        // at its start.
        if (exit != Exit::Cancel)
            link().CommCancel = 0;
        ds.SlotDoorNo = QStringLiteral("1");
        link().SlotFunction = 0;
        link().PacketLength = BlockData;
        ds.KeepModelFlags = false;
        restoreOpenLock();
        // A failed slot leaves the conversation open (the next transfer starts it again at 9600);
        // after a failed clock the sign-off that follows ends it.
        if (exit != Exit::SlotFailure && exit != Exit::ClockFailure) {
            link().LinkReady = 0;
            device::current().CarrelSpeedSet = false;
        }
        if (exit == Exit::Cancel || exit == Exit::Normal || exit == Exit::Error)
            carrel::closePort(host);
        platform::prompt().setBusy(false);
    }
};

} // namespace

// Sends the current lock's master code as entry 0, the header, and entry 1, the single data block.
// The upload range 0 to 1 leaves the second framed block unsent, and the header matches it by
// naming page 1 as both first and last.
SlotOutcome UploadMasterCodeCarrel2(DeviceHost& host)
{
    const int family = datastore::current().ModelFamily;
    link().PacketLength = BlockData;
    QByteArray image = MakeVormData();
    if (image.size() != MasterCodeImageSize)
        return SlotOutcome::Failed;
    if (family != 1 && cancelled())
        return SlotOutcome::Cancelled;
    // Block 1 carries the image's first 128 bytes; the cut frames two so that it is not taken
    // as a whole image.
    Makepacket3(image, 1, 2);
    CarrelHeaderPlan header;
    header.firstPage = 1;
    header.lastPage = 1;
    if (family != 1)
        status(host, 1444);
    buildHeader(header);
    if (family == 1) {
        status(host, 1438);
        yield();
    }
    if (cancelled())
        return SlotOutcome::Cancelled;
    return afterUpload(host, Up_loadCarrel2(host, 0, 1));
}

// Chooses the route by the family of the current lock, so makeSlotLockCurrent must have run for
// the slot before this call.
SlotOutcome UploadProgramCarrel2(DeviceHost& host, bool sendSelected, SendNotes& notes)
{
    const SlotOutcome outcome = datastore::current().ModelFamily == 1
                                    ? family1Program(host)
                                    : pageFamilyProgram(host, sendSelected, notes);
    link().PacketLength = BlockData;
    return outcome;
}

// Runs a whole send and returns true only at the normal end; a declined question, a port or
// account that does not open, a failure and a cancel all give false. Until the SendRun exists, the
// early returns take the busy pointer down themselves; after that restore does it.
bool SendCarrel2(DeviceHost& host, bool selectedOnly)
{
    datastore::State& ds = datastore::current();
    platform::prompt().setBusy(true);
    link().FirmwareVersion = 27;
    ds.SlotDoorNo = QStringLiteral("1");
    link().SlotFunction = 0;
    link().PacketLength = BlockData;
    link().CommCancel = 0;
    // Every transfer starts a conversation of its own, whatever the last one left.
    device::current().CarrelSpeedSet = false;
    const QString question = LangText(1539) + QStringLiteral("\r\r") + LangText(1540);
    if (platform::prompt().message(question, platform::MsgButtons::YesNoDefaultNo,
                                   platform::MsgIcon::Question, {}) != platform::MsgAnswer::Yes) {
        platform::prompt().setBusy(false);
        return false;
    }
    if (!carrel::preparePort(host)) {
        platform::prompt().setBusy(false);
        return false;
    }
    std::optional<platform::Database> db = carrel::openAccount();
    if (!db) {
        platform::prompt().setBusy(false);
        return false;
    }

    host.setTransferBusy(true);
    link().CommCancel = 0;
    ds.RetryTotal = 0;
    ds.PrevLockFile = ds.CurLockFile;
    ds.PrevLockNo = ds.CurLockNo;
    SendRun run{host, ds.CurLockFile, ds.CurLockNo, ds.ModelFamily};
    SendNotes notes;

    try {
        const SlotRows rows = host.shownSlots();
        host.setCurrentSlotRow(rows.isEmpty() ? -1 : 0);
        host.showTimedNotice(LangText(1592) + QLatin1Char('\r') + LangText(1593), NoticeMs);
        locklink::DelayMs(device::current().carrel2Timings.noticeMs);
        // Zero stands for a device not yet heard on this connection. It is set after the pause,
        // just ahead of the first slot.
        link().LinkReady = 0;
        for (int i = 0; i < rows.size(); ++i) {
            const SlotRow& row = rows[i];
            host.setCurrentSlotRow(i);
            // A skipped row gets neither a message nor an upload. If all rows are skipped, the
            // clock setting and the sign-off still run.
            if (!row.hasLockName() || !hasFunction(row.command) ||
                (selectedOnly && !row.selected()))
                continue;
            const int function = slotFunction(row.command);
            ds.SlotDoorNo = QString::number(row.doorNo);
            link().SlotFunction =
                carrelFunctionByte(function, host.setLockClock(), ds.CarrelSecurity);
            std::optional<SlotLock> lock = findSlotLock(*db, row.lockName());
            // An unknown lock ends the whole transfer, not just its row; slots sent earlier are
            // not taken back.
            if (!lock) {
                // Sending another lock's program to this door would program the wrong lock.
                run.restore(Exit::SlotFailure);
                message(LangText(1151) + QLatin1Char(' ') + QString::number(row.doorNo) +
                            QStringLiteral(": ") + row.lockName(),
                        platform::MsgIcon::Exclamation, LangText(1303));
                return false;
            }
            // A keypad-only family-3 lock goes as family 3 on this device.
            lock->family = datastore::familyOfModel(lock->model);
            makeSlotLockCurrent(*lock);
            status(host, 1436);
            yield();
            // A row with any function other than SendProgram takes the master code route.
            const SlotOutcome outcome = function == SendProgram
                                            ? UploadProgramCarrel2(host, selectedOnly, notes)
                                            : UploadMasterCodeCarrel2(host);
            if (outcome == SlotOutcome::Cancelled) {
                run.restore(Exit::Cancel);
                return false;
            }
            if (outcome == SlotOutcome::Failed) {
                run.restore(Exit::SlotFailure);
                return false;
            }
            yield();
        }
        host.setCurrentSlotRow(rows.isEmpty() ? -1 : 0);

        if (host.setLockClock()) {
            const bool clockSet = UpdateDateCarrel2(host, platform::clock().currentDateTime());
            // As in afterUpload, the cancel is tested before the result: a cancelled clock setting
            // closes the port, while one that merely failed still goes on to a sign-off.
            if (cancelled()) {
                run.restore(Exit::Cancel);
                return false;
            }
            ds.ModelFamily = run.savedFamily;
            yield();
            if (!clockSet) {
                run.restore(Exit::ClockFailure);
                SignOffCarrel2(host);
                // Repeated after the sign-off, so that the function returns with the open lock's
                // family whatever the sign-off left in ModelFamily.
                run.restoreOpenLock();
                return false;
            }
        }

        link().CommCancel = 0;
        ds.SlotDoorNo = QStringLiteral("1");
        link().SlotFunction = 0;
        run.restoreOpenLock();
        locklink::DelayMs(device::current().carrel2Timings.registerPauseMs);
        SignOffCarrel2(host);
        // The result of the sign-off is not used; only a cancel during it makes the send return
        // false.
        if (cancelled()) {
            run.restore(Exit::Cancel);
            return false;
        }
        run.restore(Exit::Normal);
        if (!notes.lostSchedules.isEmpty())
            message(LangText(1151) + QStringLiteral(": ") +
                        notes.lostSchedules.join(QStringLiteral(", ")),
                    platform::MsgIcon::Exclamation);
        return true;
    } catch (const std::exception& e) {
        run.restore(Exit::Error);
        // A database error is shown with its own number and text. Other exceptions, such as the
        // invalid_argument from buildHeader, appear as number 9.
        const auto* dbe = dynamic_cast<const platform::DbError*>(&e);
        texts::ShowErrorBox(dbe ? dbe->number() : 9,
                            selectedOnly ? QStringLiteral("SendSelCarrel2")
                                         : QStringLiteral("SendAllCarrel2"),
                            dbe ? dbe->description() : QString::fromLocal8Bit(e.what()));
        return false;
    }
}

// The false marks the send half; the receive side registers itself with true in that place. The
// lambda turns the transfer kind into a flag, so one function serves both Send All and Send
// Selected.
void registerSecondGenerationSends()
{
    registerTransferHalf(true, false, [](DeviceHost& host, TransferKind kind) {
        return SendCarrel2(host, selectedOnly(kind));
    });
}

} // namespace device::carrel2
