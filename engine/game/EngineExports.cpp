#include "engine/game/EngineExports.h"

#include "engine/aircraft/AircraftServices.h"
#include "engine/core/EngineState.h"
#include "engine/game/FrameStep.h"
#include "engine/core/Heap.h"
#include "engine/game/InfoBinder.h"
#include "engine/game/WorldBuild.h"
#include "engine/objects/Base.h"
#include "engine/objects/Explosion.h"
#include "engine/objects/Weapon.h"
#include "engine/views/TowerView.h"
#include "engine/objects/EffectServices.h"

#include <type_traits>

namespace {

// The floors' answers to the calls of the floors below them, installed when
// the library loads.
const bool kLinksInstalled = [] {
    sim::InstallWeaponLinks();
    sim::InstallBaseLinks();
    sim::InstallEffectLinks();
    sim::InstallBlastLinks();
    sim::InstallAircraftLinks();
    sim::InstallViewLinks();
    return true;
}();

} // namespace

static_assert(std::is_same_v<decltype(SIM_Init), zabi::SIM_InitFn>);
static_assert(std::is_same_v<decltype(SIM_Start), zabi::SIM_StartFn>);
static_assert(std::is_same_v<decltype(SIM_ProcessEvent), zabi::SIM_ProcessEventFn>);
static_assert(std::is_same_v<decltype(SIM_GetName), zabi::SIM_GetNameFn>);
static_assert(std::is_same_v<decltype(SIM_Malloc), zabi::SIM_MallocFn>);
static_assert(std::is_same_v<decltype(SIM_Free), zabi::SIM_FreeFn>);

uint32_t SIM_Init(zabi::HostTable* table) {
    // A refused table leaves everything as it was, an earlier table included.
    if (!table || !sim::CanBindInfoBlocks(*table))
        return 0;
    // One library load serves one run: once a start has made the world, its
    // objects live on the state a new table would reset, so the table of the
    // run stays in force.
    if (sim::gEngine.world)
        return 0;
    sim::ResetEngineState();
    sim::gEngine.hostTable = table;
    sim::BindInfoBlocks();
    return 1;
}

uint32_t SIM_Start(uint32_t seed) {
    if (!sim::gEngine.hostTable)
        return 0;
    return sim::BuildWorld(seed) ? 1 : 0;
}

void SIM_ProcessEvent(uint32_t report, uint32_t render, uint8_t* surface, uint32_t pitch) {
    sim::ProcessFrame(report, render, surface, pitch);
}

const char* SIM_GetName(uint32_t atom) {
    const sim::WorldPoolView& pool = sim::gEngine.worldPool;
    if (!pool.text)
        return nullptr;
    const uint16_t offset = static_cast<uint16_t>(atom);
    if (offset >= pool.used)
        return "";
    return pool.text + offset;
}

void* SIM_Malloc(uint32_t size) {
    return sim::MemAlloc(size);
}

void SIM_Free(void* block) {
    sim::MemFree(block);
}
