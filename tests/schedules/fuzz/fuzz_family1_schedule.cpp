#include "FuzzScheduleCommon.h"

// Family 1: the first byte picks the family the image is decoded for (odd: 1, even: 2) and whether
// the rest is the whole memory image (bit 1 set) or only the records after the fixed ones, placed
// in an image of the size the family needs.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    schedulefuzz::loadTexts();
    const int family = (data[0] & 1) ? 1 : 2;
    QByteArray rest = schedulefuzz::input(data + 1, size - 1);
    QByteArray image;
    if (data[0] & 2) {
        image = rest;
    } else {
        image = QByteArray(family == 1 ? 7853 : 11353, '\0');
        const qsizetype at = schedules::Family1ScheduleOffset + 60;
        image.replace(at, std::min<qsizetype>(rest.size(), image.size() - at),
                      rest.left(image.size() - at));
    }
    schedules::CollectingMessageSink sink;
    schedulefuzz::checkDecoded(
        schedules::UnMakeSchedule(image, datastore::familyOfNumber(family), sink), family);
    return 0;
}
