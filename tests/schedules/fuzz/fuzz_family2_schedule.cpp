#include "FuzzScheduleCommon.h"

// Family 2: the records after the fixed ones, decoded by UnMakeSchedule4.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    schedulefuzz::loadTexts();
    schedules::CollectingMessageSink sink;
    schedulefuzz::checkDecoded(schedules::UnMakeSchedule4(schedulefuzz::input(data, size), sink),
                               2);
    return 0;
}
