// One tick with N path-following trucks driving square roads in the sample
// world of mission 2 (N = 20, 200, 2000, 20000: the counts ten and a
// hundred times apart show how the cost grows).  Each truck drives its own
// square of 4000 ft sides, so that at any time a few of them turn at a corner
// while the others sleep until their next decision.  The squares lie in
// rows of 200 south of everything the mission places, at the same density
// for every count: trucks driving across the air base or the mission's
// buildings would time the collision pass's face tests against them
// instead.
//
// Counters:
//   tick_us        median time of the scene update of one tick
//   per_vehicle_ns tick_us / N
//   driving        trucks that moved during the timed ticks (N)
//   allocs         system-heap allocations per tick (mean): none expected
#include "support/WorldScene.h"

#include "engine/core/Scenario.h"
#include "engine/core/WaypointPath.h"
#include "engine/core/World.h"
#include "engine/game/WorldTick.h"
#include "engine/objects/Vehicle.h"
#include "engine/render/SceneManager.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <string>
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

void BM_VehiclesTick(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    testsupport::WorldScene scene;
    testsupport::SceneOptions options;
    options.mission = 2;
    if (!scene.Start(options)) {
        state.SkipWithError(scene.Error().c_str());
        return;
    }
    sim::CWorld* world = sim::TheWorld();
    scene.SetCamera({{0, 3000, -30000}, 0, -0x800});
    scene.Frame();
    sim::DefinitionNode* truck = world->FindDefinition(world->InternAtom("pathtruck"));
    if (!truck) {
        state.SkipWithError("no \"pathtruck\" in the data base");
        return;
    }
    std::vector<sim::CVehicle*> trucks;
    for (int i = 0; i < n; ++i) {
        const int32_t x = (i % 200) * 45000 - 4500000, z = -3000000 - (i / 200) * 45000;
        sim::Placement at = sim::kIdentityPlacement;
        at.position = {x, 0, z};
        auto* v = dynamic_cast<sim::CVehicle*>(world->CreateObject(truck, at));
        if (!v)
            continue;
        v->farRange = 1000000000;
        sim::WorldPoint road[4] = {{x, 0, z + 40000}, {x + 40000, 0, z + 40000}, {x + 40000, 0, z}, {x, 0, z}};
        v->path = new sim::CWaypointPath;
        v->path->SetPoints(v, road, road, 4);
        v->ApplyProperties(sim::PropertyList());
        if (sim::ActivateNewObject(v) == v)
            trucks.push_back(v);
    }
    sim::CScenario* scenario = sim::CurrentScenario();
    const auto update = [&] {
        scenario->tick += 1;
        sim::RunWorldTick();
    };
    // Settling: every truck up to speed and some at their first corner.
    for (int i = 0; i < 400; ++i)
        update();
    std::vector<sim::WorldPoint> before;
    for (sim::CVehicle* v : trucks)
        before.push_back(v->placement.position);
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
    int driving = 0;
    for (size_t i = 0; i < trucks.size(); ++i)
        driving += !trucks[i]->IsDead() && (trucks[i]->placement.position.x != before[i].x ||
                                            trucks[i]->placement.position.z != before[i].z);
    const double median = Median(ticks);
    state.counters["tick_us"] = median;
    state.counters["per_vehicle_ns"] = n > 0 ? median * 1000.0 / n : 0;
    state.counters["driving"] = driving;
    state.counters["allocs"] = counted ? double(allocations) / double(counted) : 0;
    if (driving < n)
        state.SkipWithError(("trucks stood still or went during the timed ticks: " + std::to_string(driving) + " of " + std::to_string(trucks.size())).c_str());
}

BENCHMARK(BM_VehiclesTick)
    ->ArgName("vehicles")
    ->Args({20})
    ->Args({200})
    ->Args({2000})
    ->Args({20000})
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond)
    ->Iterations(200);

} // namespace
