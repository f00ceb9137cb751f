// The slicing of a slot image that a first-generation transfer device hands back: any bytes are
// taken as the image (and, when 8192 long, as a real one); the slices must keep their sizes and
// never read outside the image.
#include "device/gen1/CarrelReceiveImage.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    QByteArray image(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    // Short inputs are also tried as whole images, zero-filled, so that the slicing runs.
    for (const QByteArray& candidate :
         {image, image.leftJustified(device::CarrelReceiveSize, '\0', true)}) {
        const bool whole = candidate.size() == device::CarrelReceiveSize;
        (void)device::isCarrelImage(candidate);
        const int version = device::carrelFirmwareVersion(candidate);
        if (version < 23 || version > 27)
            std::abort();
        for (int family : {1, 2, 3}) {
            const auto door =
                device::carrelProgramDoor(candidate, datastore::familyOfNumber(family));
            if (door.has_value() != whole || (door && (*door < 0 || *door > 255)))
                std::abort();
        }
        const auto lock = device::family1LogImage(candidate);
        if (lock.has_value() != whole || (lock && lock->size() != device::Family1LockImageSize))
            std::abort();
        if (whole) {
            if (device::family1RegisterBlock(candidate).size() != 128 ||
                device::family2UserPages(candidate).size() != 6 ||
                device::family3UserGroups(candidate).value(1).size() != 750 ||
                device::pageFamilyFeaturePage(candidate).size() != 263 ||
                device::pageFamilyScheduleRecords(candidate).size() != 1440)
                std::abort();
            const auto log = device::pageFamilyLog(candidate);
            if (!log || log->pages.size() != 31 || log->header.size() != 264 ||
                log->pages[1].isEmpty() || log->pages[1].size() > 256)
                std::abort();
        }
    }
    return 0;
}
