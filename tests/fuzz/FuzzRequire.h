#pragma once

#include <cstdlib>

namespace fuzz {

// A broken promise of the code under test: abort, so that the fuzzer keeps the input and the
// seed replay fails.
inline void require(bool condition)
{
    if (!condition)
        std::abort();
}

} // namespace fuzz
