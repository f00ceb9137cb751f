// The second-generation device framing over outside bytes: the device's answer to the speed block
// read as the switch does, and an image (from a lock or a file) padded and cut into slot blocks.
// Byte 0 chooses a slot; the rest is both the answer and the image.
#include "FuzzRequire.h"
#include "device/gen2/Carrel2Framing.h"
#include "link/Framing.h"
#include "link/ReplyParse.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

using namespace device::carrel2;

using fuzz::require;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const int slot = data[0] * 2 - 1; // -1 to 509, slot 256 and the edges included
    const QByteArray input(reinterpret_cast<const char*>(data + 1),
                           static_cast<qsizetype>(size - 1));

    // The answer: ACK at position 133 and ten 'G's from position 200 make a confirmation.
    const SpeedReply reply = readSpeedReply(input);
    const bool ack = input.size() >= 133 && input.at(132) == locklink::ACK;
    const bool confirmed = ack && input.size() >= 209 && input.mid(199, 10) == "GGGGGGGGGG";
    require(input.isEmpty() ? reply == SpeedReply::Nothing
            : !ack          ? reply == SpeedReply::NoAck
            : !confirmed    ? reply == SpeedReply::NoConfirm
                            : reply == SpeedReply::Confirmed);

    // The image: whole pages after padding, and each slot's block the page it names.
    QByteArray image = input;
    const int pages = padToPages(image);
    require(image.size() == qsizetype(pages) * BlockData &&
            image.size() - input.size() < BlockData);
    require(image.left(input.size()) == input);
    for (const bool whole : {false, true}) {
        const QByteArray block = slotBlock(image, slot, whole);
        if (block.isEmpty())
            continue;
        require(block.size() == locklink::BlockFrameLength);
        const std::optional<int> page = imagePageOfSlot(slot);
        require(whole || (page && *page >= 1 && *page <= pages));
        QByteArray blockData;
        require(locklink::CheckBlockFrame(block, blockNumberOfSlot(slot), &blockData) ==
                locklink::BlockCheck::Good);
        require(blockData == (whole ? image : image.mid((*page - 1) * BlockData, BlockData)));
    }
    return 0;
}
