/*
 * Patches the current lock's features into packet 12 through the shared writer, whose callback
 * frames block 12 alone with Makepacket3.
 */
#include "device/gen2/Carrel2RegisterPack.h"

#include "device/gen2/Carrel2Framing.h"
#include "features/RegisterWriters.h"

namespace device::carrel2 {

features::RegisterWriteResult UpdateRegPackCarrel2(const features::StatusText& status)
{
    return features::patchPacket12(status, QStringLiteral("UpdateRegPackCarrel2"),
                                   [](QByteArray& block) { Makepacket3(block, 12, 12); });
}

} // namespace device::carrel2
