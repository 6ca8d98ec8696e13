// The computer pilot in combat: N Zevs in N/2 pairs of opposite sides, in
// the sample world of training mission 18, each pair 4000 ft apart at 6000
// ft, nose to tail, every pilot given the other of its pair as its target
// (the air attack runs from the first tick).  One whole engine tick (the
// pilots' combat steps, the aircraft updates and moves, the tracers, the
// sensing scan, the collision passes).
//
// Counters:
//   tick_us       median time of one engine tick
//   per_aircraft  tick_us / N
//   fighting_first aircraft with an action when the timing begins
//   fighting      aircraft that still have an action at the end
//   flying        aircraft not lost at the end
#include "BenchWorld.h"

#include "engine/aircraft/AircraftServices.h"
#include "engine/aircraft/Aircraft.h"
#include "engine/core/PlayerSlot.h"
#include "engine/core/RateConstants.h"
#include "engine/core/Scenario.h"
#include "engine/core/World.h"
#include "engine/game/WorldTick.h"
#include "engine/render/SceneManager.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

void BM_CombatTick(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    const int divisor = count > 0 ? count : 1;
    bench::BenchWorld w(state);
    sim::DefinitionNode* zev = w.Find("zev");
    if (!zev)
        return;
    std::vector<sim::CAircraft*> list;
    const int32_t speed = sim::PerTick(300 * 270);
    for (int i = 0; i < count; ++i) {
        const int pair = i / 2;
        sim::Placement at = sim::kIdentityPlacement;
        at.position = {(pair % 5) * 60000, 60000, 200000 + (pair / 5) * 100000 + (i % 2) * 40000};
        auto* a = w.PlaceFlying<sim::CAircraft>(zev, at, speed);
        if (!a)
            return;
        a->SetSide(i % 2 ? 3 : 1);
        sim::StartInFlight(a, speed);
        if (!w.Pilot(a, static_cast<uint16_t>(100 + i), 0))
            return;
        a->Sensor()->classMask = 1u << 1;
        list.push_back(a);
    }
    const auto tick = [&w] { w.Tick(); };
    // Past the first ticks, in which the gun may not fire (the wheels'
    // last contact), each takes the other of its pair.
    for (int i = 0; i < 3; ++i)
        tick();
    for (size_t i = 0; i + 1 < list.size(); i += 2) {
        list[i]->Sensor()->SelectTarget(list[i + 1], list[i]);
        list[i + 1]->Sensor()->SelectTarget(list[i], list[i + 1]);
    }
    for (int i = 0; i < 20; ++i)
        tick();
    int fightingAtStart = 0;
    for (sim::CAircraft* a : list)
        fightingAtStart += !a->IsDead() && a->pilot.action != 0;
    state.counters["fighting_first"] = fightingAtStart;
    const double median = bench::TimeTicks(state, 0, tick).Median();
    state.counters["tick_us"] = median;
    state.counters["per_aircraft"] = median / divisor;
    int fighting = 0, flying = 0;
    for (sim::CAircraft* a : list) {
        fighting += !a->IsDead() && a->pilot.action != 0;
        flying += !a->IsDead();
    }
    state.counters["fighting"] = fighting;
    state.counters["flying"] = flying;
}

} // namespace

BENCHMARK(BM_CombatTick)->Arg(0)->Arg(10)->Arg(50)->Arg(100)->Iterations(200)->Repetitions(5)->ReportAggregatesOnly(true)->Unit(benchmark::kMicrosecond);
