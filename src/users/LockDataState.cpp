/*
 * Keeps the window's process-wide values and a view pointer it doesn't own, null until set and
 * untouched by resetLockData.
 */
#include "users/LockDataState.h"

namespace users {
namespace {
LockDataState g_lockData;
OpenLockView* g_view = nullptr;
} // namespace

LockDataState& lockData()
{
    return g_lockData;
}

void resetLockData()
{
    g_lockData = LockDataState();
}

void setOpenLockView(OpenLockView* view)
{
    g_view = view;
}

OpenLockView* openLockView()
{
    return g_view;
}

} // namespace users
