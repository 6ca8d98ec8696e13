#include "engine/core/Module.h"

#include <dlfcn.h>

namespace sim {
namespace {

constinit void* gModule = nullptr;

void* FindModule() {
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&ModuleHandle), &info) == 0)
        return nullptr;
    return info.dli_fbase;
}

// The entry point: stores the handle when the module is loaded.
__attribute__((constructor)) void EngineEntry() {
    gModule = FindModule();
}

} // namespace

void* ModuleHandle() {
    return gModule;
}

} // namespace sim
