#include "features/RegisterWriters.h"

#include "device/Carrel2Framing.h"
#include "link/Framing.h"
#include "link/LinkState.h"
#include "link/PcClock.h"
#include "platform/Prompt.h"

#include <functional>

namespace features {

namespace {

// Patches the features into the register block framed in packet 12 and frames it again with frame;
// the packet is left as it was unless the result is Written.
RegisterWriteResult patchPacket12(const StatusText& status, const QString& moduleName,
                                  const std::function<void(QByteArray&)>& frame)
{
    using Status = RegisterWriteResult::Status;
    auto& link = locklink::current();
    const QByteArray packet = link.PacketTable.value(12);
    // An XMODEM block: start byte, block number, its complement, 128 data bytes, sum.
    const QByteArray block = packet.mid(3, 128);
    PatchedBlock patched =
        patchRegisterBlockFromDb(block, locklink::IsDaylightSaving(), status, moduleName);
    if (!patched.result.ok())
        return patched.result;
    frame(patched.block);
    platform::prompt().processEvents();
    return Status::Written;
}

} // namespace

RegisterWriteResult UpdateRegPackCarrel(const StatusText& status)
{
    return patchPacket12(status, QStringLiteral("UpdateRegPackCarrel"), [](QByteArray& block) {
        locklink::current().PacketLength = 128;
        locklink::Makepacket3(block, 12, 12);
    });
}

RegisterWriteResult UpdateRegPackCarrel2(const StatusText& status)
{
    return patchPacket12(status, QStringLiteral("UpdateRegPackCarrel2"),
                         [](QByteArray& block) { device::carrel2::Makepacket3(block, 12, 12); });
}

} // namespace features
