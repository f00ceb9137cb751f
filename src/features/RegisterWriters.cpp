/*
 * Puts the current lock's features into a register block that is already framed as packet 12. The
 * shared routine cuts out the data bytes, has them patched from the database and passes the result
 * to a framing callback, which is where the link-specific work lies.
 */
#include "features/RegisterWriters.h"

#include "link/Framing.h"
#include "link/LinkState.h"
#include "link/PcClock.h"
#include "platform/Prompt.h"

#include <functional>

namespace features {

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
    // Returning before frame() is what leaves the packet untouched after a failure.
    if (!patched.result.ok())
        return patched.result;
    frame(patched.block);
    platform::prompt().processEvents();
    return Status::Written;
}

RegisterWriteResult UpdateRegPackCarrel(const StatusText& status)
{
    return patchPacket12(status, QStringLiteral("UpdateRegPackCarrel"), [](QByteArray& block) {
        // The length is part of the shared link state, so it is set before the framing call.
        locklink::current().PacketLength = 128;
        locklink::Makepacket3(block, 12, 12);
    });
}

} // namespace features
