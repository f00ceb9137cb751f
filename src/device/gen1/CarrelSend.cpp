/*
 * Builds what one slot of the device is to hold, a lock's program or its master code, and writes
 * it over the link. SendCarrel hands a generation object to runSend, whose slot uploads come to
 * UploadSlotImage; that picks a builder by function and lock family. Each builder makes a
 * SlotPlan, frames it and uploads its writes, in that order. The steps share global state, above
 * all ModelFamily, PacketLength and the cancel flag, so the places where these are set and put
 * back matter as much as the calls themselves.
 */
#include "device/gen1/CarrelSend.h"

#include "datastore/AccountDb.h"
#include "datastore/Models.h"
#include "datastore/State.h"
#include "device/DeviceState.h"
#include "device/SendFlow.h"
#include "device/SlotFunction.h"
#include "device/TransferSteps.h"
#include "device/gen1/CarrelLink.h"
#include "features/FeatureCodecs.h"
#include "features/RegisterWriters.h"
#include "link/Link.h"
#include "platform/Prompt.h"
#include "schedules/ScheduleCompiler.h"
#include "schedules/ScheduleMessages.h"
#include "schedules/ScheduleRecord.h"
#include "schedules/ScheduleViewCompiler.h"
#include "texts/ErrorBox.h"
#include "texts/TextTable.h"
#include "users/UserImageFamily1.h"
#include "users/UserImageFamily2.h"
#include "users/UserImageFamily3.h"

namespace device {

using carrel::cancelled;
using carrel::status;
using carrel::yield;
using datastore::LockFamily;
using texts::LangText;

namespace {

void message(const QString& text, platform::MsgIcon icon = platform::MsgIcon::None,
             const QString& title = {})
{
    platform::prompt().message(text, platform::MsgButtons::Ok, icon, title);
}

// Frames the plan's blocks for family 1 at 128 bytes, as the device takes them.
void frame(SlotPlan& plan)
{
    datastore::current().ModelFamily = LockFamily::One;
    locklink::current().PacketLength = locklink::BlockDataLength;
    locklink::Makepacket3(plan.image, plan.framedFirst, plan.framedLast);
}

// Uploads one write of a framed plan; the cancel test comes before the result's.
SlotOutcome upload(DeviceHost& host, const CarrelWrite& write)
{
    // The header describing the target range is prepared before any block goes out.
    CarrelHeader(CarrelWritePayload(write.headerFirst, write.headerLast));
    if (cancelled())
        return SlotOutcome::Cancelled;
    bool ok = false;
    if (write.headerAlone) {
        // A header the device does not take has set CommCancel; the blocks then stop at once.
        Up_loadCarrel(host, 0, 0);
        ok = Up_loadCarrel(host, write.headerFirst, write.headerLast);
    } else {
        ok = Up_loadCarrel(host, 0, write.headerLast);
    }
    if (cancelled())
        return SlotOutcome::Cancelled;
    // A link failure is told here, in the status line and in a box, so callers just pass the
    // outcome on. A cancel returns above without a message.
    if (!ok) {
        status(host, 1439);
        message(LangText(1439));
        return SlotOutcome::Failed;
    }
    return SlotOutcome::Done;
}

} // namespace

namespace {

// Keeps what the schedule compilers tell about a slot's lock, for the send to say once it has been
// through every door; their questions (the record limit) are asked as they come, and the box of an
// error they trapped is shown at once.
class SlotScheduleSink final : public schedules::ScheduleMessageSink {
public:
    platform::MsgAnswer message(const QString& text, platform::MsgButtons buttons,
                                platform::MsgIcon icon, const QString& title) override
    {
        // Anything with more than an Ok button needs a real answer before the compiler can go on,
        // so it goes to the user. Plain notices are stored as text only, without icon or title,
        // and answered Ok.
        if (buttons != platform::MsgButtons::Ok)
            return schedules::promptSink().message(text, buttons, icon, title);
        m_told.append(text);
        return platform::MsgAnswer::Ok;
    }
    void errorBox(int number, const QString& moduleName, const QString& description) override
    {
        schedules::promptSink().errorBox(number, moduleName, description);
    }
    // One notice per line, separated by carriage returns; empty when nothing was told.
    QString told() const { return m_told.join(QLatin1Char('\r')); }

private:
    QStringList m_told;
};

} // namespace

QByteArray compileSchedule(int firmware, SendNotes& notes)
{
    schedules::ScheduleSettings settings;
    settings.firmwareVersion = firmware;
    settings.namesLock = false; // the send names the door and its lock
    // A new sink for each call keeps one lock's notices out of the next lock's reason.
    SlotScheduleSink sink;
    const QByteArray schedule = datastore::current().OptSVCompile
                                    ? schedules::MakeScheduleView(settings, sink)
                                    : schedules::CompileSchedule(settings, sink);
    // Notices are kept only when the schedule failed. A schedule that compiled clears the reason,
    // so text left by an earlier slot cannot be shown for this one.
    notes.notBuiltWhy = schedules::isScheduleError(schedule) ? sink.told() : QString();
    return schedule;
}

namespace {

// Sends a family-1 program in two uploads, users first and schedule second. Schedule, user image
// and registers are all built and checked before the first upload, so a failure in any of them
// leaves the device's slot untouched.
SlotOutcome family1Program(DeviceHost& host, SendNotes& notes)
{
    const LockFamily slotFamily = datastore::current().ModelFamily;
    // The schedule first: a slot whose schedule does not compile sends nothing, so the device
    // never holds this lock's new users beside an old schedule.
    status(host, 1443);
    yield();
    const QByteArray schedule = compileSchedule(locklink::current().FirmwareVersion, notes);
    if (schedules::isScheduleError(schedule))
        return SlotOutcome::NotBuilt;
    if (schedule.size() != CarrelScheduleSize)
        return SlotOutcome::Failed;

    const QByteArray users = users::VR2::Makedata();
    if (users.size() != Family1UserImageSize)
        return SlotOutcome::Failed;
    SlotPlan plan = family1UserSlot(users);
    frame(plan);
    // The register writer gets no plan, only a callback for status text. It runs after the user
    // plan is framed and before that plan is uploaded; keep it between the two.
    const features::RegisterWriteResult registers = features::UpdateRegPackCarrel(
        [&host](const QString& text) { host.setStatusText(1, text); });
    datastore::current().ModelFamily = slotFamily;
    // A register block the writer could not fill would carry no features: nothing is sent.
    if (!registers.ok())
        return SlotOutcome::Failed;
    status(host, 1438);
    yield();
    // Anything but Done ends the slot here, so the schedule is not sent after a cancelled or
    // failed user upload.
    if (const SlotOutcome o = upload(host, plan.writes.first()); o != SlotOutcome::Done)
        return o;

    // Framed only now, when the user blocks have gone out, because both plans pass through the
    // same framing state.
    SlotPlan schedulePlan = family1ScheduleSlot(schedule);
    frame(schedulePlan);
    status(host, 1444);
    return upload(host, schedulePlan.writes.first());
}

// Sends a family 2 or 3 program as one upload holding users, schedule and features. PacketLength
// is switched to the page length around each builder and back to the block length afterwards; an
// early return may leave the page length set, which UploadSlotImage puts right.
SlotOutcome pageFamilyProgram(DeviceHost& host, bool sendSelected, SendNotes& notes)
{
    QVector<QByteArray> userData;
    switch (datastore::current().ModelFamily) {
    case LockFamily::Two: {
        QVector<QByteArray> pages;
        for (int p = 0; p < 6; ++p) {
            locklink::current().PacketLength = locklink::PageDataLength;
            const QByteArray page = users::VR5::Makedata(p);
            if (page.size() != Family2PageSize)
                return SlotOutcome::Failed;
            pages.append(page);
        }
        userData = family2UserData(pages);
        break;
    }
    case LockFamily::Three: {
        locklink::current().PacketLength = locklink::PageDataLength;
        const QByteArray g0 = users::MakePageVK(0);
        // The second group is built only when the first has the right size; otherwise it stays
        // empty and the test below fails the slot.
        const QByteArray g1 = g0.size() == Family3GroupSize ? users::MakePageVK(1) : QByteArray();
        if (g0.size() != Family3GroupSize || g1.size() != Family3GroupSize)
            return SlotOutcome::Failed;
        userData = family3UserData(g0, g1);
        break;
    }
    case LockFamily::None:
    case LockFamily::One:
        return SlotOutcome::Failed; // not a family of pages
    }
    locklink::current().PacketLength = locklink::BlockDataLength;
    if (cancelled())
        return SlotOutcome::Cancelled;
    status(host, sendSelected ? 1444 : 1436);
    yield();

    locklink::current().PacketLength = locklink::PageDataLength;
    const QByteArray schedule = compileSchedule(0, notes);
    locklink::current().PacketLength = locklink::BlockDataLength;
    if (schedules::isScheduleError(schedule))
        return SlotOutcome::NotBuilt;
    // Unlike family 1, a longer schedule is accepted here; records that do not fit are counted
    // next.
    if (schedule.size() < CarrelScheduleSize)
        return SlotOutcome::Failed;
    // Lost records do not stop the send. They are noted per door: three lost at door 12 add "12:
    // 3".
    if (const int lost = scheduleRecordsLost(schedule); lost > 0)
        notes.lostSchedules.append(datastore::current().SlotDoorNo + QStringLiteral(": ") +
                                   QString::number(lost));

    locklink::current().PacketLength = locklink::PageDataLength;
    QByteArray seed = featureSeedPage();
    const std::optional<QByteArray> features = features::UpdateRegPack4(seed, false);
    locklink::current().PacketLength = locklink::BlockDataLength;
    // The writer may return more than one unit; only the first FeatureUnitSize bytes go into the
    // slot.
    if (!features || features->size() < FeatureUnitSize)
        return SlotOutcome::Failed;

    SlotPlan plan = pageProgramSlot(userData, schedule, features->left(FeatureUnitSize));
    frame(plan);
    status(host, 1444);
    return upload(host, plan.writes.first());
}

SlotOutcome masterCode(DeviceHost& host)
{
    // Read before frame sets ModelFamily to family 1; the status text below depends on this copy.
    const LockFamily family = datastore::current().ModelFamily;
    locklink::current().PacketLength = locklink::BlockDataLength;
    const QByteArray image = MakeVormData();
    // MakeVormData returns an empty array on each of its failures, so this one size test covers
    // them all.
    if (image.size() != MasterCodeImageSize)
        return SlotOutcome::Failed;
    if (cancelled())
        return SlotOutcome::Cancelled;
    SlotPlan plan = masterCodeSlot(image, family);
    frame(plan);
    status(host, family == LockFamily::One ? 1438 : 1444);
    yield();
    return upload(host, plan.writes.first());
}

} // namespace

// Builds the master code image from the Code of the row with the lowest rowid in the open lock's
// user table. A missing table number or table gives an empty result without a word, while an empty
// table or a database error is shown first. Database errors do not leave this method as
// exceptions.
QByteArray MakeVormData()
{
    const int tableNo = datastore::lockNumberOfUserTable(datastore::current().CurLockFile);
    if (tableNo == 0)
        return {};
    try {
        platform::Database db = datastore::openAccountDb();
        // Tested first because preparing a SELECT on a missing table would raise a database error
        // and show its box.
        if (!db.tableExists(QStringLiteral("User Data %1").arg(tableNo)))
            return {};
        // SQL cannot bind a table name as a parameter, so the integer table number is written into
        // the text.
        platform::PreparedStatement st = db.prepare(
            QStringLiteral("SELECT Code FROM [User Data %1] ORDER BY rowid LIMIT 1").arg(tableNo));
        st.bind({});
        if (!st.next()) {
            message(LangText(1572));
            return {};
        }
        return MasterCodeImage(st.value(0));
    } catch (const platform::DbError& e) {
        texts::ShowDbFailure(e);
        return {};
    }
}

// Every function other than SendProgram is sent as a master code. A program for a lock without a
// family keeps the initial Failed, and nothing is uploaded.
SlotOutcome UploadSlotImage(DeviceHost& host, int function, bool sendSelected, SendNotes& notes)
{
    SlotOutcome outcome = SlotOutcome::Failed;
    if (function != SendProgram) {
        outcome = masterCode(host);
    } else {
        switch (datastore::current().ModelFamily) {
        case LockFamily::One:
            outcome = family1Program(host, notes);
            break;
        case LockFamily::Two:
        case LockFamily::Three:
            outcome = pageFamilyProgram(host, sendSelected, notes);
            break;
        case LockFamily::None:
            break;
        }
    }
    // Reached on every normal return of the builders, including those that stopped while the page
    // length was set.
    locklink::current().PacketLength = locklink::BlockDataLength;
    return outcome;
}

namespace {

// What the first generation fixes for a send.
constexpr SendTraits kGen1Send{
    .nameAll = "Carrel Config",
    .nameSelected = "Carrel Config",
    .questionAll = 1540,
    .questionSelected = 1559,
};

// The first generation: a notice naming what goes, the clock on family 1's framing and an
// unacknowledged sign-off.
class FirstGeneration : public SendGeneration {
public:
    FirstGeneration() : SendGeneration(kGen1Send) {}
    bool startNotice(DeviceHost& host, bool selectedOnly) override
    {
        return carrel::startNotice(host, selectedOnly);
    }
    SlotOutcome uploadSlot(DeviceHost& host, int function, bool selectedOnly,
                           SendNotes& notes) override
    {
        return UploadSlotImage(host, function, selectedOnly, notes);
    }
    bool setClock(DeviceHost& host, const QDateTime& now) override
    {
        // The clock is framed as family 1 for every lock, so the family of the last slot must not
        // carry over. The value is not put back here.
        datastore::current().ModelFamily = LockFamily::One;
        locklink::current().PacketLength = locklink::BlockDataLength;
        return UpdateDateCarrel(host, now);
    }
    int signOffPauseMs() const override { return device::current().carrelTimings.signOffPauseMs; }
    // The sign-off's result is dropped, so it cannot turn a finished send into a failed one.
    void signOff(DeviceHost& host) override { SignOffCarrel(host); }
};

} // namespace

bool SendCarrel(DeviceHost& host, bool selectedOnly)
{
    // Lives on the stack for this one run, so runSend must not hold on to it after returning.
    FirstGeneration generation;
    return runSend(host, selectedOnly, generation);
}

} // namespace device

namespace device {

void registerFirstGenerationTransfers()
{
    // The handler captures nothing and can therefore outlive this call. It splits the transfer
    // kind into direction and all or selected, which turns four cases into two calls.
    registerTransfer(false, [](DeviceHost& host, TransferKind kind) {
        if (isReceive(kind))
            return ReceiveCarrel(host, selectedOnly(kind));
        return SendCarrel(host, selectedOnly(kind));
    });
}

} // namespace device
