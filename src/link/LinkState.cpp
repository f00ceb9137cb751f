/*
 * Holds the one State object that the link's routines share by reference; reset() assigns into
 * that same object, so references taken earlier stay valid.
 */
#include "link/LinkState.h"

namespace locklink {
namespace {
State g_state;
}

State& current()
{
    return g_state;
}

void reset()
{
    g_state = State();
}

} // namespace locklink
