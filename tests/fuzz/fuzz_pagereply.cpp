// The received page path: a port read taken apart as the page link does (echo skipped), then the
// page check and the feature page decode of identification and the door-number read.
#include "link/Framing.h"
#include "link/ReplyParse.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray input(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const QByteArray reply = locklink::PageReplyAfterEcho(input, locklink::PageDataLength);
    if (reply.size() > 271)
        std::abort();
    const locklink::FeatureInfo info = locklink::DecodeFeaturePage(reply);
    if (info.intact != locklink::CheckPageRev10(reply))
        std::abort();
    if (info.intact) {
        if (info.doorNo < 0 || info.doorNo > 255 || info.firmware.size() != 2)
            std::abort();
        if (info.model.isEmpty() != info.result.isEmpty())
            std::abort();
        if (info.modelCode < 0 || info.modelCode > 99)
            std::abort();
    }
    // The page as framed for a write: always 265 bytes whose check passes.
    QByteArray page = input.left(locklink::PageDataLength);
    if (!locklink::CheckPageRev10(locklink::PageFrame(page)))
        std::abort();
    return 0;
}
