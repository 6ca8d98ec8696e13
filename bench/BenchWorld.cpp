/*
 * Replaces the C allocation functions with counting ones and carries out the shared steps of a
 * benchmark run. TimeTicks sets gCounting around each timed tick, and while it is set the
 * replacements add to gAllocations. BenchWorld starts the scene and keeps the world and scenario
 * pointers, which Find and Tick then use.
 */
#include "BenchWorld.h"

#include "engine/core/Scenario.h"
#include "engine/game/WorldTick.h"

#include <algorithm>
#include <cstdlib>

// Counting the system heap's allocations while a tick runs (glibc: the
// program's malloc takes the library's place).
extern "C" void* __libc_malloc(size_t);
extern "C" void* __libc_calloc(size_t, size_t);
extern "C" void* __libc_realloc(void*, size_t);

namespace benchalloc {
// Both atomics are constant-initialised, so they are valid even for allocations made before other
// static objects are constructed.
std::atomic<bool> gCounting{false};
std::atomic<long> gAllocations{0};
} // namespace benchalloc
using benchalloc::gAllocations;
using benchalloc::gCounting;

// Forwards to glibc's own entry point, since calling malloc here would recurse. Relaxed order is
// enough for a plain count.
extern "C" void* malloc(size_t size) {
    if (gCounting.load(std::memory_order_relaxed))
        gAllocations.fetch_add(1, std::memory_order_relaxed);
    return __libc_malloc(size);
}
extern "C" void* calloc(size_t n, size_t size) {
    if (gCounting.load(std::memory_order_relaxed))
        gAllocations.fetch_add(1, std::memory_order_relaxed);
    return __libc_calloc(n, size);
}
// Counts each call once, even if the block is resized in place.
extern "C" void* realloc(void* block, size_t size) {
    if (gCounting.load(std::memory_order_relaxed))
        gAllocations.fetch_add(1, std::memory_order_relaxed);
    return __libc_realloc(block, size);
}

namespace bench {

double Median(std::vector<double> v) {
    if (v.empty())
        return 0;
    // Only the middle element needs its sorted place, so a full sort is avoided. An even count
    // yields the upper middle: 1, 2, 3, 4 gives 3.
    std::nth_element(v.begin(), v.begin() + long(v.size() / 2), v.end());
    return v[v.size() / 2];
}

BenchWorld::BenchWorld(benchmark::State& state, const testsupport::SceneOptions& options) : state_(state) {
    // On failure both pointers stay null, which Started() reports.
    if (!scene.Start(options)) {
        state.SkipWithError(scene.Error().c_str());
        return;
    }
    world = sim::TheWorld();
    scenario = sim::CurrentScenario();
}

sim::DefinitionNode* BenchWorld::Find(const char* name, const char* missing) {
    if (!world)
        return nullptr;
    sim::DefinitionNode* d = world->FindDefinition(world->InternAtom(name));
    // The temporary string lives until the call ends, so its c_str() stays valid throughout.
    if (!d)
        state_.SkipWithError((missing ? std::string(missing) : "no " + std::string(name) + " in the data base").c_str());
    return d;
}

void BenchWorld::Tick() {
    // Needs a started scene, as scenario is null otherwise. The count advances first, so the
    // update sees the new tick number.
    scenario->tick += 1;
    sim::RunWorldTick();
}

} // namespace bench
