// One tick with N wheeled trucks driving (N = 20, 200, 2000: the counts ten
// and a hundred times apart show how the cost grows), in the sample world of
// mission 2 with the ground plane's default surface set to tarmac, so that
// the trucks stand and drive on their wheels everywhere.  Each truck drives
// its own straight road; the trucks stand 4500 apart in rows, so that the
// avoidance finds neighbours within its reach but no one on a collision
// course.
//
// Counters:
//   tick_us        median time of the scene update of one tick
//   per_vehicle_ns tick_us / N
//   driving        trucks that moved during the timed ticks
//   allocs         system-heap allocations per tick (mean): none expected
#include "support/WorldScene.h"

#include "engine/core/Scenario.h"
#include "engine/core/WaypointPath.h"
#include "engine/core/World.h"
#include "engine/game/WorldTick.h"
#include "engine/objects/IVehicle.h"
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

void BM_WheeledVehiclesTick(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    testsupport::WorldScene scene;
    testsupport::SceneOptions options;
    options.mission = 2;
    if (!scene.Start(options)) {
        state.SkipWithError(scene.Error().c_str());
        return;
    }
    sim::CWorld* world = sim::TheWorld();
    sim::CScenario* scenario = sim::CurrentScenario();
    scenario->defaultSurface = 0;
    scene.SetCamera({{0, 3000, -30000}, 0, -0x800});
    scene.Frame();
    sim::DefinitionNode* truck = world->FindDefinition(world->InternAtom("wtruck"));
    if (!truck) {
        state.SkipWithError("no \"wtruck\" in the data base");
        return;
    }
    std::vector<sim::CIVehicle*> trucks;
    for (int i = 0; i < n; ++i) {
        const int32_t x = (i % 100) * 4500 - 225000, z = (i / 100) * 60000 - 1000000;
        sim::Placement at = sim::kIdentityPlacement;
        at.position = {x, 31, z};
        auto* v = dynamic_cast<sim::CIVehicle*>(world->CreateObject(truck, at));
        if (!v)
            continue;
        v->farRange = 1000000000;
        sim::WorldPoint road[2] = {{x, 0, z - 1000}, {x, 0, z + 50000}};
        v->path = new sim::CWaypointPath;
        v->path->SetPoints(v, road, road + 1, 2);
        if (sim::ActivateNewObject(v) == v)
            trucks.push_back(v);
    }
    const auto update = [&] {
        scenario->tick += 1;
        sim::RunWorldTick();
    };
    // Settling: on their springs and up to speed.
    for (int i = 0; i < 200; ++i)
        update();
    std::vector<sim::WorldPoint> before;
    for (sim::CIVehicle* v : trucks)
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
    int driving = 0, gone = 0;
    for (size_t i = 0; i < trucks.size(); ++i) {
        gone += trucks[i]->IsDead();
        driving += !trucks[i]->IsDead() && trucks[i]->placement.position.z != before[i].z;
    }
    state.counters["gone"] = gone;
    const double median = Median(ticks);
    state.counters["tick_us"] = median;
    state.counters["per_vehicle_ns"] = n > 0 ? median * 1000.0 / n : 0;
    state.counters["driving"] = driving;
    state.counters["allocs"] = counted ? double(allocations) / double(counted) : 0;
    if (driving + gone < n * 95 / 100)
        state.SkipWithError(("trucks stood still or went during the timed ticks: " + std::to_string(driving) +
                             " of " + std::to_string(trucks.size()))
                                .c_str());
}

BENCHMARK(BM_WheeledVehiclesTick)
    ->ArgName("vehicles")
    ->Args({20})
    ->Args({200})
    ->Args({2000})
    ->UseManualTime()
    ->Iterations(200)
    ->Unit(benchmark::kMicrosecond);

} // namespace
