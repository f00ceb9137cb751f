#include "FuzzScheduleCommon.h"

// Family 3: the bytes as received, decoded by ProcessSchedule.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    schedulefuzz::loadTexts();
    schedules::CollectingMessageSink sink;
    schedulefuzz::checkDecoded(schedules::ProcessSchedule(schedulefuzz::input(data, size), sink),
                               3);
    return 0;
}
