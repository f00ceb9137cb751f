// libFuzzer entry point over the two feature readers (build with -DQUILLON_FUZZ=ON and clang).
#include "FeatureReadersFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    featuretest::fuzzFeatureReaders(data, size);
    return 0;
}
