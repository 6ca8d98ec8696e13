// One tick with N men coming down under their parachutes in the sample
// world of training mission 18, high above the runway before the eye (N =
// 10, 100, 1000; the square they fall over grows with N, so that they hang
// as densely at every count).
//
// Counters:
//   tick_us     median time of the scene update of one tick
//   per_man_ns  tick_us / N
//   allocs      system-heap allocations per tick (mean)
#include "support/WorldScene.h"

#include "engine/core/MovingObject.h"
#include "engine/core/Scenario.h"
#include "engine/core/World.h"
#include "engine/game/WorldTick.h"
#include "engine/objects/Guy.h"
#include "engine/render/SceneManager.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <vector>

namespace benchalloc {
extern std::atomic<bool> gCounting;
extern std::atomic<long> gAllocations;
} // namespace benchalloc

namespace {

using Clock = std::chrono::steady_clock;

double Median(std::vector<double> v) {
    if (v.empty())
        return 0;
    std::nth_element(v.begin(), v.begin() + long(v.size() / 2), v.end());
    return v[v.size() / 2];
}

uint32_t gSeed = 777;
int32_t Draw(int32_t range) {
    gSeed = gSeed * 1103515245u + 12345u;
    return static_cast<int32_t>((gSeed >> 8) % static_cast<uint32_t>(range));
}

void BM_ParachutesTick(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    testsupport::WorldScene scene;
    if (!scene.Start(testsupport::SceneOptions{})) {
        state.SkipWithError(scene.Error().c_str());
        return;
    }
    sim::CWorld* world = sim::TheWorld();
    scene.SetCamera({{0, 3000, -30000}, 0, -0x800});
    scene.Frame();
    sim::DefinitionNode* guy = world->FindDefinition(world->InternAtom("guy"));
    if (!guy) {
        state.SkipWithError("no guy in the data base");
        return;
    }
    const auto side = static_cast<int32_t>(40000.0 * std::sqrt(n / 100.0));
    gSeed = 777;
    std::vector<sim::CGuy*> men;
    for (int i = 0; i < n; ++i) {
        sim::Placement at = sim::kIdentityPlacement;
        at.position = {Draw(side) - side / 2, 60000 + Draw(20000), Draw(side) - side / 2 - 30000};
        auto* g = dynamic_cast<sim::CGuy*>(world->CreateObject(guy, at));
        if (!g)
            continue;
        g->farRange = 1000000000;
        if (sim::ActivateNewObject(g) != g)
            continue;
        if (sim::CEjectChute* c = sim::SpawnChute(g, g)) {
            c->farRange = 1000000000;
            g->SetChute(c);
        }
        men.push_back(g);
    }
    sim::CScenario* scenario = sim::CurrentScenario();
    const auto update = [&] {
        scenario->tick += 1;
        sim::RunWorldTick();
    };
    // The canopies open and the men settle under them.
    for (int i = 0; i < 200; ++i)
        update();
    std::vector<double> ticks;
    long allocations = 0, counted = 0;
    for (auto _ : state) {
        benchalloc::gAllocations = 0;
        benchalloc::gCounting = true;
        const auto start = Clock::now();
        update();
        const double us = std::chrono::duration<double, std::micro>(Clock::now() - start).count();
        benchalloc::gCounting = false;
        allocations += benchalloc::gAllocations;
        ++counted;
        ticks.push_back(us);
        state.SetIterationTime(us * 1e-6);
    }
    int hanging = 0;
    for (sim::CGuy* g : men)
        hanging += !g->IsDead() && g->chute && !g->chute->IsDead();
    const double median = Median(ticks);
    state.counters["tick_us"] = median;
    state.counters["per_man_ns"] = n > 0 ? median * 1000.0 / n : 0;
    state.counters["hanging"] = hanging;
    state.counters["allocs"] = counted ? double(allocations) / double(counted) : 0;
}

BENCHMARK(BM_ParachutesTick)
    ->ArgName("men")
    ->Args({10})
    ->Args({100})
    ->Args({1000})
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond)
    ->Iterations(100);

} // namespace
