// The received block path of the family-1 download: input cut into frames as the download does
// (the first behind a one-byte NAK echo, the rest back to back), each judged against the expected
// block number; block 12's model and firmware are decoded.
#include "link/Framing.h"
#include "link/ReplyParse.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const int first = data[0];
    const QByteArray input(reinterpret_cast<const char*>(data + 1),
                           static_cast<qsizetype>(size - 1));
    int expected = first;
    QByteArray result;
    qsizetype pos = 1; // the opening frame stands behind the NAK's echo
    while (pos < input.size()) {
        const QByteArray frame = input.mid(pos, locklink::BlockFrameLength);
        if (frame.size() >= 97 && static_cast<uint8_t>(frame.at(1)) == 12) {
            const locklink::RegisterInfo r =
                locklink::Family1ModelOfFirmware(static_cast<uint8_t>(frame.at(96)));
            if (r.firmware.isEmpty() || r.firmware.size() > 2)
                std::abort();
        }
        QByteArray blockData;
        const locklink::BlockCheck c = locklink::CheckBlockFrame(frame, expected, &blockData);
        if (c == locklink::BlockCheck::Good) {
            if (blockData.size() != locklink::BlockDataLength)
                std::abort();
            result.append(blockData);
            ++expected;
        }
        if (c != locklink::BlockCheck::Good && frame.size() == locklink::BlockFrameLength &&
            frame == locklink::XmodemBlock(expected, frame.mid(3, 128)))
            std::abort(); // a well-formed frame of the expected number must pass
        pos += locklink::BlockFrameLength;
    }
    if (result.size() != (expected - first) * locklink::BlockDataLength)
        std::abort();
    return 0;
}
