/*
 * Zeroes and names the record, and tracks the current object.
 */
#include "frontend/host/HudInfo.h"

#include <cstring>

namespace vesk {

namespace {
CHudInfo* g_current = nullptr;
}

CHudInfo::CHudInfo() {
    std::memset(&record_, 0, sizeof record_);
    std::strcpy(record_.name, "hudinfo");
    g_current = this;
}

CHudInfo::~CHudInfo() {
    // A newer object may have taken the pointer, which must then stay.
    if (g_current == this) g_current = nullptr;
}

CHudInfo* CHudInfo::Current() { return g_current; }
void CHudInfo::MakeCurrent() { g_current = this; }

} // namespace vesk
