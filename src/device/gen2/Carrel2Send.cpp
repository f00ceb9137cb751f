#include "device/gen2/Carrel2Send.h"

#include "datastore/Models.h"
#include "datastore/State.h"
#include "device/DeviceState.h"
#include "device/SendFlow.h"
#include "device/SlotFunction.h"
#include "device/TransferSteps.h"
#include "device/gen1/CarrelImages.h"
#include "device/gen2/Carrel2Framing.h"
#include "device/gen2/Carrel2Link.h"
#include "device/gen2/Carrel2ProgramImage.h"
#include "device/gen2/Carrel2RegisterPack.h"
#include "features/FeatureCodecs.h"
#include "features/RegisterWriters.h"
#include "link/Link.h"
#include "platform/Prompt.h"
#include "schedules/ScheduleCompiler.h"
#include "texts/TextTable.h"
#include "users/UserImageFamily1.h"
#include "users/UserImageFamily2.h"
#include "users/UserImageFamily3.h"

namespace device::carrel2 {

using carrel::cancelled;
using carrel::status;
using carrel::yield;
using datastore::LockFamily;
using texts::LangText;

namespace {

const char FF = static_cast<char>(0xFF);

void message(const QString& text, platform::MsgIcon icon = platform::MsgIcon::None,
             const QString& title = {})
{
    platform::prompt().message(text, platform::MsgButtons::Ok, icon, title);
}

// Builds a write header of the plan into entry 0 and keeps it in its own entry.
void buildHeader(const CarrelHeaderPlan& plan)
{
    QByteArray payload = plan.payload();
    if (!MakePacketZeroCarrel2(payload, plan.subCode))
        throw std::invalid_argument("write header not built");
    if (plan.slot != 0)
        locklink::current().PacketTable[plan.slot] = locklink::current().PacketTable[0];
}

void cut(CarrelProgramImage& plan)
{
    locklink::current().PacketLength = BlockData;
    for (const CarrelEntryRange& range : plan.cuts)
        Makepacket3(plan.image, range.first, range.last);
}

// An upload's outcome: the cancel test comes before the result's, so that a failed upload (which
// has set CommCancel) ends the transfer as a cancel.
SlotOutcome afterUpload(DeviceHost& host, bool ok)
{
    if (cancelled())
        return SlotOutcome::Cancelled;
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
    bool ok = true;
    for (const CarrelEntryRange& range : plan.uploads)
        ok = Up_loadCarrel2(host, range.first, range.last);
    return afterUpload(host, ok);
}

SlotOutcome family1Program(DeviceHost& host, SendNotes& notes)
{
    // The schedule first: a slot whose schedule does not compile sends nothing, so the device
    // never holds this lock's new users beside an old schedule.
    status(host, 1443);
    yield();
    const QByteArray schedule = compileSchedule(locklink::current().FirmwareVersion, notes);
    if (schedules::isScheduleError(schedule))
        return SlotOutcome::NotBuilt;
    std::optional<CarrelProgramImage> schedulePlan = family1ScheduleImage(schedule);
    if (!schedulePlan)
        return SlotOutcome::Failed;

    locklink::current().PacketLength = BlockData;
    const QByteArray users = users::VR2::Makedata();
    std::optional<CarrelProgramImage> userPlan = family1UserImage(users);
    if (!userPlan)
        return SlotOutcome::Failed;
    cut(*userPlan);
    // The register block in entry 12: a block the writer could not fill would carry no features.
    const features::RegisterWriteResult registers =
        UpdateRegPackCarrel2([&host](const QString& text) { host.setStatusText(1, text); });
    locklink::current().PacketLength = BlockData;
    if (!registers.ok())
        return SlotOutcome::Failed;
    buildHeader(userPlan->headers.first());
    status(host, 1438);
    yield();
    if (cancelled())
        return SlotOutcome::Cancelled;
    if (const SlotOutcome o = uploadAll(host, *userPlan); o != SlotOutcome::Done)
        return o;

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
    locklink::current().PacketLength = locklink::PageDataLength;
    QByteArray page(locklink::PageDataLength, FF);
    const std::optional<QByteArray> written = features::UpdateRegPack4(page, true);
    locklink::current().PacketLength = BlockData;
    if (!written || written->size() < FeaturePageBytes)
        return {};
    return written->left(FeaturePageBytes);
}

SlotOutcome pageFamilyProgram(DeviceHost& host, bool sendSelected, SendNotes& notes)
{
    const LockFamily family = datastore::current().ModelFamily;
    // Every user page over one connection; a table that cannot give them all sends nothing.
    locklink::current().PacketLength = locklink::PageDataLength;
    QVector<QByteArray> pages;
    qsizetype wanted = 0;
    switch (family) {
    case LockFamily::Two:
        pages = users::VR5::MakeAllPages();
        wanted = Family2UserPages;
        break;
    case LockFamily::Three:
        pages = users::MakeAllPagesVK();
        wanted = Family3UserPages;
        break;
    case LockFamily::None:
    case LockFamily::One:
        break; // not a family of pages: nothing is sent
    }
    locklink::current().PacketLength = BlockData;
    if (wanted == 0 || pages.size() != wanted)
        return SlotOutcome::Failed;
    if (cancelled())
        return SlotOutcome::Cancelled;
    status(host, sendSelected ? 1436 : 1444);
    yield();

    const int firmware = locklink::current().FirmwareVersion;
    const QByteArray schedule = compileSchedule(0, notes);
    locklink::current().FirmwareVersion = firmware;
    locklink::current().PacketLength = BlockData;
    if (schedules::isScheduleError(schedule))
        return SlotOutcome::NotBuilt;
    // Family 2's slot carries the first 1500 bytes of its schedule: the user is told what is lost.
    if (family == LockFamily::Two) {
        if (const int lost = scheduleRecordsLost(schedule); lost > 0)
            notes.lostSchedules.append(datastore::current().SlotDoorNo + QStringLiteral(": ") +
                                       QString::number(lost));
    }
    const QByteArray features = featurePage();
    if (features.isEmpty())
        return SlotOutcome::Failed;
    std::optional<CarrelProgramImage> plan = family == LockFamily::Two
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

} // namespace

SlotOutcome UploadMasterCodeCarrel2(DeviceHost& host)
{
    const LockFamily family = datastore::current().ModelFamily;
    locklink::current().PacketLength = BlockData;
    QByteArray image = MakeVormData();
    if (image.size() != MasterCodeImageSize)
        return SlotOutcome::Failed;
    if (family != LockFamily::One && cancelled())
        return SlotOutcome::Cancelled;
    // Block 1 carries the image's first 128 bytes; the cut frames two so that it is not taken
    // as a whole image.
    Makepacket3(image, 1, 2);
    CarrelHeaderPlan header;
    header.firstPage = 1;
    header.lastPage = 1;
    if (family != LockFamily::One)
        status(host, 1444);
    buildHeader(header);
    if (family == LockFamily::One) {
        status(host, 1438);
        yield();
    }
    if (cancelled())
        return SlotOutcome::Cancelled;
    return afterUpload(host, Up_loadCarrel2(host, 0, 1));
}

SlotOutcome UploadProgramCarrel2(DeviceHost& host, bool sendSelected, SendNotes& notes)
{
    SlotOutcome outcome = SlotOutcome::Failed;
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
    locklink::current().PacketLength = BlockData;
    return outcome;
}

namespace {

// What the second generation fixes for a send.
constexpr SendTraits kGen2Send{
    .nameAll = "SendAllCarrel2",
    .nameSelected = "SendSelCarrel2",
    .questionAll = 1540,
    .questionSelected = 1540,
};

// The second generation: the speed switched anew by every transfer, a notice that Cancel ends,
// a keypad-only family-3 lock sent as family 3, and a sign-off the device acknowledges.
class SecondGeneration : public SendGeneration {
public:
    SecondGeneration() : SendGeneration(kGen2Send) {}
    void forgetConversation() override { device::current().CarrelSpeedSet = false; }
    bool startNotice(DeviceHost& host, bool) override
    {
        return carrel::startNotice(host, LangText(1592) + QLatin1Char('\r') + LangText(1593),
                                   carrel::SecondGenerationNoticeMs,
                                   device::current().carrel2Timings.noticeMs);
    }
    LockFamily slotFamily(const SlotLock& lock) const override
    {
        return datastore::familyOfModel(lock.model);
    }
    SlotOutcome uploadSlot(DeviceHost& host, int function, bool selectedOnly,
                           SendNotes& notes) override
    {
        return function == SendProgram ? UploadProgramCarrel2(host, selectedOnly, notes)
                                       : UploadMasterCodeCarrel2(host);
    }
    bool setClock(DeviceHost& host, const QDateTime& now) override
    {
        return UpdateDateCarrel2(host, now);
    }
    int signOffPauseMs() const override { return device::current().carrel2Timings.registerPauseMs; }
    void signOff(DeviceHost& host) override { SignOffCarrel2(host); }
};

} // namespace

bool SendCarrel2(DeviceHost& host, bool selectedOnly)
{
    SecondGeneration generation;
    return runSend(host, selectedOnly, generation);
}

void registerSecondGenerationSends()
{
    registerTransferHalf(true, false, [](DeviceHost& host, TransferKind kind) {
        return SendCarrel2(host, selectedOnly(kind));
    });
}

} // namespace device::carrel2
