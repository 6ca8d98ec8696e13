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
#include "BenchWorld.h"

#include "engine/core/Scenario.h"
#include "engine/core/WaypointPath.h"
#include "engine/core/World.h"
#include "engine/game/WorldTick.h"
#include "engine/objects/Vehicle.h"
#include "engine/render/SceneManager.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace {

void BM_VehiclesTick(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    bench::BenchWorld w(state, bench::BenchWorld::Mission(2));
    if (!w.Started())
        return;
    w.Look({{0, 3000, -30000}, 0, -0x800});
    sim::DefinitionNode* truck = w.Find("pathtruck", "no \"pathtruck\" in the data base");
    if (!truck)
        return;
    std::vector<sim::CVehicle*> trucks;
    for (int i = 0; i < n; ++i) {
        const int32_t x = (i % 200) * 45000 - 4500000, z = -3000000 - (i / 200) * 45000;
        sim::Placement at = sim::kIdentityPlacement;
        at.position = {x, 0, z};
        auto* v = w.Make<sim::CVehicle>(truck, at);
        if (!v)
            continue;
        sim::WorldPoint road[4] = {{x, 0, z + 40000}, {x + 40000, 0, z + 40000}, {x + 40000, 0, z}, {x, 0, z}};
        v->path = new sim::CWaypointPath;
        v->path->SetPoints(v, road, road, 4);
        v->ApplyProperties(sim::PropertyList());
        if (w.Activate(v))
            trucks.push_back(v);
    }
    const auto update = [&w] { w.Tick(); };
    // Settling: every truck up to speed and some at their first corner.
    for (int i = 0; i < 400; ++i)
        update();
    const std::vector<sim::WorldPoint> before = bench::Positions(trucks);
    const bench::TimedTicks ticks = bench::TimeTicks(state, 0, update, true);
    const int driving = bench::Moved(trucks, before);
    const double median = ticks.Median();
    state.counters["tick_us"] = median;
    state.counters["per_vehicle_ns"] = n > 0 ? median * 1000.0 / n : 0;
    state.counters["driving"] = driving;
    state.counters["allocs"] = ticks.AllocationsPerTick();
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
