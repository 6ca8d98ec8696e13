/*
 * Holds the engine's waypoint record and tracks one current object: the newest made takes over,
 * and MakeCurrent can switch back.
 */
#include "frontend/host/WayInfo.h"

#include <cstring>

namespace vesk {

namespace {
CWayInfo* g_current = nullptr;

void OnWaypointReached(uint32_t, int32_t) {}
int32_t OnAutopilotChanged(uint32_t, int32_t) { return 0; }
} // namespace

CWayInfo::CWayInfo() {
    std::memset(&record_, 0, sizeof record_);
    std::strcpy(record_.name, "wayinfo");
    g_current = this;
}

CWayInfo::~CWayInfo() {
    // Destroying an object that isn't current leaves the current one in place.
    if (g_current == this) g_current = nullptr;
}

int CWayInfo::InstallCallbacks() {
    // Both handlers do nothing; the autopilot one answers 0.
    record_.OnWaypointReached = &OnWaypointReached;
    record_.OnAutopilotChanged = &OnAutopilotChanged;
    return 1;
}

CWayInfo* CWayInfo::Current() { return g_current; }
void CWayInfo::MakeCurrent() { g_current = this; }

} // namespace vesk
