// Linked into every test program but the one that holds the shipped key strength (see
// add_quillon_test): the cipher keys of its keyed files are derived with a few rounds instead of
// the shipped tens of thousands, which would otherwise take most of the time of the tests that make
// and open many keyed files. Set before main(), so that the program run again as a child of its
// own test derives at the same strength.

#include "platform/Database.h"

namespace {

constexpr int QuickKeyRounds = 16;

const bool quickKeys = [] {
    platform::setKeyRounds(QuickKeyRounds);
    return true;
}();

} // namespace
