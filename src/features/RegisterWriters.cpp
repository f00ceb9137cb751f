#include "features/RegisterWriters.h"

#include "link/Framing.h"
#include "link/LinkState.h"
#include "link/PcClock.h"
#include "platform/Prompt.h"

namespace features {

RegisterWriteResult UpdateRegPackCarrel(const StatusText& status)
{
    using Status = RegisterWriteResult::Status;
    auto& link = locklink::current();
    const QByteArray packet = link.PacketTable.value(12);
    // An XMODEM block: start byte, block number, its complement, 128 data bytes, sum.
    const QByteArray block = packet.mid(3, 128);
    PatchedBlock patched =
        patchRegisterBlockFromDb(block, locklink::IsDaylightSaving(), status, QStringLiteral("UpdateRegPackCarrel"));
    if (!patched.result.ok())
        return patched.result;
    link.PacketLength = 128;
    locklink::Makepacket3(patched.block, 12, 12);
    platform::prompt().processEvents();
    return Status::Written;
}

} // namespace features
