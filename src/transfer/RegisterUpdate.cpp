// The live family-1 register writer: read block 12, patch the open lock's features into it, write
// it back, then tell the lock to take its new registers.

#include "transfer/Transfer.h"
#include "transfer/TransferState.h"

#include "features/FeatureCodecs.h"
#include "features/RegisterBlock.h"
#include "link/Framing.h"
#include "link/LineWait.h"
#include "link/Link.h"
#include "link/LinkState.h"
#include "link/PcClock.h"
#include "platform/Clock.h"
#include "platform/Prompt.h"
#include "texts/TextTable.h"

namespace transfer {

bool UpdateRegPack(locklink::LinkHost& host)
{
    namespace B = features::RegisterBlock;
    auto& link = locklink::current();
    const auto status = [&host](int textNo) { host.setStatusText(1, texts::LangText(textNo)); };
    const auto yield = [] { platform::prompt().processEvents(); };
    const auto cancelled = [&link] { return link.CommCancel == -1; };

    link.PacketLength = locklink::BlockDataLength;
    QByteArray read = B::ReadCommand;
    locklink::MakepacketZero(read);
    status(1346);
    if (cancelled())
        return false;
    link.LinkReady = 0;
    const bool readAcked = locklink::UpLdVR2(host, 0, 0);
    if (cancelled())
        return false;
    if (!readAcked) {
        status(1401);
        yield();
        return false;
    }
    status(1400);
    const locklink::LinkReply reply = locklink::DnLdVR2(host, B::BlockNumber);
    if (!reply.isData() || cancelled())
        return false;
    if (reply.bytes.isEmpty()) {
        status(1402);
        yield();
        return false;
    }
    const QByteArray block = reply.bytes.left(B::Length);
    link.FirmwareVersion = features::firmwareVersionOf(block);

    const features::PatchedBlock patched = features::patchRegisterBlockFromDb(
        block, locklink::IsDaylightSaving(),
        [&host](const QString& t) { host.setStatusText(1, t); }, QStringLiteral("UpdateRegPack"));
    if (!patched.result.ok())
        return false;

    QByteArray write = B::WriteCommand;
    locklink::MakepacketZero(write);
    // Packets 1 to 11 hold filler and are never sent; packet 12 is the block alone. (Framing 12 to
    // 12 would put the whole filler-led image into packet 12, a frame the lock cannot read.)
    QByteArray image = QByteArray((B::BlockNumber - 1) * B::Length, '\0') + patched.block;
    locklink::Makepacket3(image, 1, B::BlockNumber);
    status(1346);
    yield();
    if (!locklink::UpLdVR2(host, 0, 0)) {
        status(1401);
        yield();
        return false;
    }
    status(1346);
    yield();
    // A block the lock did not take is not followed by the register update.
    if (!locklink::UpLdVR2(host, B::BlockNumber, B::BlockNumber))
        return false;

    const QString updating = QStringLiteral("Updating Registers");
    const bool updated = locklink::SendCommandPacket(
        host, features::registerUpdatePayload(link.FirmwareVersion), updating);
    // The lock needs the time to apply its registers; the wait still answers a Cancel.
    locklink::pauseYielding(&host.Comm1(), current().registerUpdateWaitMs);
    if (!updated || cancelled())
        return false;
    status(1404);
    yield();
    return true;
}

} // namespace transfer
