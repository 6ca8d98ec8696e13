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
#include "BenchWorld.h"

#include "engine/core/Scenario.h"
#include "engine/core/WaypointPath.h"
#include "engine/core/World.h"
#include "engine/game/WorldTick.h"
#include "engine/objects/IVehicle.h"
#include "engine/render/SceneManager.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace {

void BM_WheeledVehiclesTick(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    bench::BenchWorld w(state, bench::BenchWorld::Mission(2));
    if (!w.Started())
        return;
    w.scenario->defaultSurface = 0;
    w.Look({{0, 3000, -30000}, 0, -0x800});
    sim::DefinitionNode* truck = w.Find("wtruck", "no \"wtruck\" in the data base");
    if (!truck)
        return;
    std::vector<sim::CIVehicle*> trucks;
    for (int i = 0; i < n; ++i) {
        const int32_t x = (i % 100) * 4500 - 225000, z = (i / 100) * 60000 - 1000000;
        sim::Placement at = sim::kIdentityPlacement;
        at.position = {x, 31, z};
        auto* v = w.Make<sim::CIVehicle>(truck, at);
        if (!v)
            continue;
        sim::WorldPoint road[2] = {{x, 0, z - 1000}, {x, 0, z + 50000}};
        v->path = new sim::CWaypointPath;
        v->path->SetPoints(v, road, road + 1, 2);
        if (w.Activate(v))
            trucks.push_back(v);
    }
    const auto update = [&w] { w.Tick(); };
    // Settling: on their springs and up to speed.
    for (int i = 0; i < 200; ++i)
        update();
    const std::vector<sim::WorldPoint> before = bench::Positions(trucks);
    const bench::TimedTicks ticks = bench::TimeTicks(state, 0, update, true);
    int driving = 0, gone = 0;
    for (size_t i = 0; i < trucks.size(); ++i) {
        gone += trucks[i]->IsDead();
        driving += !trucks[i]->IsDead() && trucks[i]->placement.position.z != before[i].z;
    }
    state.counters["gone"] = gone;
    const double median = ticks.Median();
    state.counters["tick_us"] = median;
    state.counters["per_vehicle_ns"] = n > 0 ? median * 1000.0 / n : 0;
    state.counters["driving"] = driving;
    state.counters["allocs"] = ticks.AllocationsPerTick();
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
