/*
 * Zeroes and names the panel block, and tracks the current object: the newest one, or the one last
 * chosen with MakeCurrent.
 */
#include "frontend/host/PanelInfo.h"

#include <cstring>

namespace vesk {

namespace {
CPanelInfo* g_current = nullptr;
}

CPanelInfo::CPanelInfo() {
    std::memset(&record_, 0, sizeof record_);
    std::strcpy(record_.name, "panelinfo");
    g_current = this;
}

CPanelInfo::~CPanelInfo() {
    if (g_current == this) g_current = nullptr;
}

CPanelInfo* CPanelInfo::Current() { return g_current; }
void CPanelInfo::MakeCurrent() { g_current = this; }

} // namespace vesk
