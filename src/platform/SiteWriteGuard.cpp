/*
 * Holds one process-wide guard pointer, null until set, and never deletes it.
 */
#include "platform/SiteWriteGuard.h"

namespace platform {

namespace {
SiteWriteGuard* g_guard = nullptr;
}

void setSiteWriteGuard(SiteWriteGuard* guard)
{
    g_guard = guard;
}

SiteWriteGuard* siteWriteGuard()
{
    return g_guard;
}

} // namespace platform
