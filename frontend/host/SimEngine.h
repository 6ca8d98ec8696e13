// The engine library of one run and its six entry points.  It is loaded
// afresh for every run and released at the end; releasing it ends the engine
// (there is no closing call) and takes the engine's heap with it.
#pragma once

#include "abi/Exports.h"
#include "frontend/host/Library.h"

#include <memory>

namespace vesk {

// The engine library's name in the program's folder.
inline constexpr const char* kSimLibraryName = "zevsim.so";

class CSimEngine : public CLibrary {
public:
    explicit CSimEngine(std::string name = kSimLibraryName) : CLibrary(std::move(name)) {}
    ~CSimEngine() override;

    // Loads the library and looks up the six exports; when one is missing the
    // library is released and the answer is 0.  An earlier load is released
    // first: a library is never reused from one run to the next.
    int Load() override;
    // Releases the library and forgets the entry points; returns 0.
    int Free() override;

    // Entry points, null while no library is loaded.
    zabi::SIM_FreeFn* SimFree() const { return free_; }
    zabi::SIM_GetNameFn* SimGetName() const { return getName_; }
    zabi::SIM_InitFn* SimInit() const { return init_; }
    zabi::SIM_ProcessEventFn* SimProcessEvent() const { return processEvent_; }
    zabi::SIM_MallocFn* SimMalloc() const { return malloc_; }
    zabi::SIM_StartFn* SimStart() const { return start_; }

    // Calls that do nothing (and answer 0 or null) while no library is loaded.
    uint32_t CallInit(zabi::HostTable* table) const { return init_ ? init_(table) : 0; }
    uint32_t CallStart(uint32_t seed) const { return start_ ? start_(seed) : 0; }
    void CallProcessEvent(uint32_t report, uint32_t render, uint8_t* surface, uint32_t pitch) const {
        if (processEvent_) processEvent_(report, render, surface, pitch);
    }
    const char* CallGetName(uint32_t atom) const { return getName_ ? getName_(atom) : nullptr; }
    void* CallMalloc(uint32_t size) const { return malloc_ ? malloc_(size) : nullptr; }
    void CallFree(void* pointer) const {
        if (free_ && pointer) free_(pointer);
    }

    // Alive from a successful Load to the next Free: memory taken from the
    // engine's heap during that time may be given back through SIM_Free only
    // while the token has not expired (the heap goes with the library).
    std::weak_ptr<const void> HeapToken() const { return heapToken_; }

private:
    void ClearEntries();

    zabi::SIM_FreeFn* free_ = nullptr;
    zabi::SIM_GetNameFn* getName_ = nullptr;
    zabi::SIM_InitFn* init_ = nullptr;
    zabi::SIM_ProcessEventFn* processEvent_ = nullptr;
    zabi::SIM_MallocFn* malloc_ = nullptr;
    zabi::SIM_StartFn* start_ = nullptr;
    std::shared_ptr<const void> heapToken_;
};

} // namespace vesk
