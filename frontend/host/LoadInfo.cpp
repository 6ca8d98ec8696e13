/*
 * Zeroes and labels the record, and tracks the current object through a global pointer that owns
 * nothing: the newest one, unless MakeCurrent chose another.
 */
#include "frontend/host/LoadInfo.h"

#include <cstring>

namespace vesk {

namespace {
CLoadInfo* g_current = nullptr;
}

CLoadInfo::CLoadInfo() {
    std::memset(&record_, 0, sizeof record_);
    std::strcpy(record_.name, "loadinfo");
    g_current = this;
}

CLoadInfo::~CLoadInfo() {
    // An object that is no longer current leaves the pointer alone.
    if (g_current == this) g_current = nullptr;
}

CLoadInfo* CLoadInfo::Current() { return g_current; }
void CLoadInfo::MakeCurrent() { g_current = this; }

} // namespace vesk
