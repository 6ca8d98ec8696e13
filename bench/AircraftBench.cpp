// The aircraft's own work of one tick: the update (controls, airflow,
// slewing, fuel, the flight model's forces) and the move (the rigid-body
// step) of N Zevs flying level at 250 knots, 3000 ft up and 2000 ft apart,
// in the sample world of training mission 18.  The scene update around it
// (sweep, pairs, contacts) is the collision benchmark's.
//
// Counters:
//   tick_us       median time of the N updates and moves of one tick
//   per_aircraft  tick_us / N
//   flying        aircraft still in the air above 1000 ft (the types: 2000
//                 ft) and 100 knots
#include "BenchWorld.h"

#include "engine/aircraft/AircraftServices.h"
#include "engine/aircraft/AircraftTypes.h"
#include "engine/aircraft/Zev.h"
#include "engine/core/PlayerSlot.h"
#include "engine/core/RateConstants.h"
#include "engine/core/Scenario.h"
#include "engine/core/SurfacePlanes.h"
#include "engine/core/World.h"
#include "engine/render/SceneManager.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

void BM_AircraftTick(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    bench::BenchWorld w(state);
    sim::DefinitionNode* zev = w.Find("zev");
    if (!zev)
        return;
    std::vector<sim::CAircraft*> list;
    const int32_t speed = sim::PerTick(250 * 270);  // 1/16 unit a tick
    for (int i = 0; i < count; ++i) {
        sim::Placement at = sim::kIdentityPlacement;
        at.position = {(i % 10) * 20000, 30000, 200000 + (i / 10) * 20000};
        auto* a = w.PlaceFlying<sim::CAircraft>(zev, at, speed);
        if (!a)
            return;
        a->StartEnginesNow();
        for (int e = 0; e < a->engineCount; ++e)
            a->engines[e].throttle = a->engines[e].throttleCommand = 40;
        a->gearState = 0;
        a->PoseGear();
        list.push_back(a);
    }
    const auto tick = [&] { w.OwnTick(list); };
    const double median = bench::TimeTicks(state, 50, tick).Median();
    state.counters["tick_us"] = median;
    state.counters["per_aircraft"] = median / count;
    // The fleet is still flying (a crashed aircraft would cost less).
    state.counters["flying"] = bench::Flying(list, 10000);
}

} // namespace

// The ten computer-flown types in turn, N of them (10, 100, 1000), each
// held level at its cruise speed by its computer pilot, 3000 ft up and
// 2000 ft apart, in the sample world of mission 5: the update with the
// pilot's steering and the move.
void BM_AircraftTypesTick(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    bench::BenchWorld w(state, bench::BenchWorld::Mission(5));
    if (!w.Started())
        return;
    std::vector<sim::CAircraft*> list;
    for (int i = 0; i < count; ++i) {
        const sim::AircraftTypeDescriptor& type = sim::kAircraftTypes[i % sim::kAircraftTypeCount];
        sim::DefinitionNode* d = w.Find(type.name, "a type is missing from the data base");
        if (!d)
            return;
        sim::Placement at = sim::kIdentityPlacement;
        at.position = {(i % 32) * 20000 - 300000, 30000, 200000 + (i / 32) * 20000};
        auto* a = w.Place<sim::CAircraft>(d, at);
        if (!a) {
            state.SkipWithError("no aircraft made");
            return;
        }
        a->SetMode(sim::kModeMoving);
        const int32_t speed = a->constants->cruiseSpeed;
        a->velocity = {0, 0, speed * 4};
        sim::StartInFlight(a, speed);
        if (!w.Pilot(a, 1, 0))
            return;
        list.push_back(a);
    }
    // The pilots' terrain look-ahead fills the surface planes' cache; the
    // scene's tick ages it once a tick, as here.
    const auto tick = [&] {
        w.OwnTick(list);
        sim::AgeSurfacePlanes();
    };
    const double median = bench::TimeTicks(state, 50, tick).Median();
    state.counters["tick_us"] = median;
    state.counters["per_aircraft"] = median / count;
    state.counters["planes"] = sim::SurfacePlaneCount();
    state.counters["flying"] = bench::Flying(list, 20000);
}

BENCHMARK(BM_AircraftTick)->Arg(1)->Arg(10)->Arg(100)->Iterations(300)->Repetitions(5)->ReportAggregatesOnly(true)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_AircraftTypesTick)->Arg(10)->Arg(100)->Arg(1000)->Iterations(300)->Repetitions(5)->ReportAggregatesOnly(true)->Unit(benchmark::kMicrosecond);
