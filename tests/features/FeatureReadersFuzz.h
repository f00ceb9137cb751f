#pragma once

#include <cstddef>
#include <cstdint>

namespace featuretest {

// One fuzz case over both feature readers (and the writers on what they read). The first byte picks
// the family and options; the rest is the page or block from the lock. Aborts when a reader stores
// a value outside its field's range, or when a row read, written back and read again changes.
void fuzzFeatureReaders(const uint8_t* data, size_t size);

} // namespace featuretest
