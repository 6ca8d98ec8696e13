/*
 * Loads the engine library, resolves its entry points by name and drops them again on release. A
 * load either yields all six or leaves none set. The heap token lives just as long as the loaded
 * library.
 */
#include "frontend/host/SimEngine.h"

namespace vesk {

CSimEngine::~CSimEngine() { Free(); }

int CSimEngine::Load() {
    Free();
    if (!CLibrary::Load()) return 0;
    void* entries[6];
    for (int i = 0; i < 6; ++i) {
        entries[i] = Symbol(zabi::kExportNames[i]);
        if (!entries[i]) {
            // Built before the release and stored after it, so that Free cannot overwrite the
            // reason.
            std::string why = "the engine library " + Path() + " lacks " + zabi::kExportNames[i];
            Free();
            error_ = why;
            return 0;
        }
    }
    // The order of zabi::kExportNames.
    free_ = reinterpret_cast<zabi::SIM_FreeFn*>(entries[0]);
    getName_ = reinterpret_cast<zabi::SIM_GetNameFn*>(entries[1]);
    init_ = reinterpret_cast<zabi::SIM_InitFn*>(entries[2]);
    processEvent_ = reinterpret_cast<zabi::SIM_ProcessEventFn*>(entries[3]);
    malloc_ = reinterpret_cast<zabi::SIM_MallocFn*>(entries[4]);
    start_ = reinterpret_cast<zabi::SIM_StartFn*>(entries[5]);
    heapToken_ = std::make_shared<const int>(0);
    return 1;
}

int CSimEngine::Free() {
    ClearEntries();
    // The token expires before the library goes, so no holder sees it alive once the heap is gone.
    heapToken_.reset();
    CLibrary::Free();
    return 0;
}

void CSimEngine::ClearEntries() {
    free_ = nullptr;
    getName_ = nullptr;
    init_ = nullptr;
    processEvent_ = nullptr;
    malloc_ = nullptr;
    start_ = nullptr;
}

} // namespace vesk
