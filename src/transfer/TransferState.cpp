/*
 * Keeps the single transfer state, shared by reference.
 */
#include "transfer/TransferState.h"

namespace transfer {

namespace {
State g_state;
}

State& current()
{
    return g_state;
}

void reset()
{
    // Assigned in place, so references from current() stay valid.
    g_state = State{};
}

} // namespace transfer
