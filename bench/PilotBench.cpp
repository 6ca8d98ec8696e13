// The computer pilot's share of a tick: N Zevs, each held by a computer
// pilot's slot, following a straight route at 300 knots 15000 up, 2000 ft
// apart, in the sample world of training mission 18; the update (the pilot's
// steering, then the aircraft's own update) and the move of every one.
//
// Counters:
//   tick_us       median time of the N updates and moves of one tick
//   per_aircraft  tick_us / N
//   flying        aircraft still in the air above 1000 ft and 100 knots
#include "BenchWorld.h"

#include "engine/aircraft/AircraftServices.h"
#include "engine/aircraft/Zev.h"
#include "engine/core/PlayerSlot.h"
#include "engine/core/RateConstants.h"
#include "engine/core/Scenario.h"
#include "engine/core/WaypointPath.h"
#include "engine/core/World.h"
#include "engine/render/SceneManager.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

void BM_PilotTick(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    bench::BenchWorld w(state);
    sim::DefinitionNode* zev = w.Find("zev");
    if (!zev)
        return;
    std::vector<sim::CAircraft*> list;
    const int32_t speed = sim::PerTick(300 * 270);
    for (int i = 0; i < count; ++i) {
        sim::Placement at = sim::kIdentityPlacement;
        at.position = {(i % 10) * 20000, 15000, 200000 + (i / 10) * 20000};
        auto* a = w.PlaceFlying<sim::CAircraft>(zev, at, speed);
        if (!a)
            return;
        sim::StartInFlight(a, speed);
        a->pilot.altitude = 15000;
        a->pilot.speed = static_cast<uint16_t>(speed);
        const sim::WorldPoint route[3] = {{at.position.x, 0, at.position.z},
                                          {at.position.x, 0, at.position.z + 2000000},
                                          {at.position.x, 0, at.position.z + 4000000}};
        a->path = new sim::CWaypointPath();
        a->path->SetPoints(a, route, &route[1], 3);
        if (!w.Pilot(a, 1, 1))
            return;
        list.push_back(a);
    }
    const auto tick = [&] { w.OwnTick(list); };
    const double median = bench::TimeTicks(state, 50, tick).Median();
    state.counters["tick_us"] = median;
    state.counters["per_aircraft"] = median / count;
    state.counters["flying"] = bench::Flying(list, 10000);
}

} // namespace

BENCHMARK(BM_PilotTick)->Arg(1)->Arg(10)->Arg(100)->Iterations(300)->Repetitions(5)->ReportAggregatesOnly(true)->Unit(benchmark::kMicrosecond);
