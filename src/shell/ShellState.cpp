/*
 * Keeps one process-wide password state; resetting assigns defaults, so references stay valid.
 */
#include "shell/ShellState.h"

namespace shell {
namespace {
ShellState g_state;
}

ShellState& state()
{
    return g_state;
}

void resetState()
{
    g_state = ShellState();
}

} // namespace shell
