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
#include "support/WorldScene.h"

#include "engine/aircraft/Aircraft.h"
#include "engine/core/EngineHooks.h"
#include "engine/core/PlayerSlot.h"
#include "engine/core/RateConstants.h"
#include "engine/core/Scenario.h"
#include "engine/core/World.h"
#include "engine/game/WorldTick.h"
#include "engine/render/SceneManager.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

void BM_CombatTick(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    const int divisor = count > 0 ? count : 1;
    testsupport::WorldScene scene;
    if (!scene.Start(testsupport::SceneOptions{})) {
        state.SkipWithError(scene.Error().c_str());
        return;
    }
    sim::CWorld* world = sim::TheWorld();
    sim::DefinitionNode* zev = world->FindDefinition(world->InternAtom("zev"));
    if (!zev) {
        state.SkipWithError("no zev in the data base");
        return;
    }
    std::vector<sim::CAircraft*> list;
    const int32_t speed = sim::PerTick(300 * 270);
    for (int i = 0; i < count; ++i) {
        const int pair = i / 2;
        sim::Placement at = sim::kIdentityPlacement;
        at.position = {(pair % 5) * 60000, 60000, 200000 + (pair / 5) * 100000 + (i % 2) * 40000};
        auto* a = dynamic_cast<sim::CAircraft*>(world->CreateObject(zev, at));
        if (a)
            a->farRange = 1000000000;
        if (!a || sim::ActivateNewObject(a) != a) {
            state.SkipWithError("no aircraft made");
            return;
        }
        a->SetMode(sim::kModeMoving);
        a->SetSide(i % 2 ? 3 : 1);
        a->velocity = {0, 0, speed * 4};
        sim::Hooks().AircraftStartInFlight(a, speed);
        auto* slot = new sim::CPlayerSlot(static_cast<int16_t>(100 + i));
        if (slot->AttachTo(a, 0) != 0) {
            state.SkipWithError("no pilot");
            return;
        }
        a->Sensor()->classMask = 1u << 1;
        list.push_back(a);
    }
    // The scenario's tick count goes on as the host's frame loop would have
    // it.
    sim::CScenario* scenario = sim::CurrentScenario();
    const auto tick = [scenario] {
        scenario->tick += 1;
        sim::RunWorldTick();
    };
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
    std::vector<double> ticks;
    for (auto _ : state) {
        const auto start = Clock::now();
        tick();
        ticks.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
    }
    std::nth_element(ticks.begin(), ticks.begin() + long(ticks.size() / 2), ticks.end());
    const double median = ticks.empty() ? 0 : ticks[ticks.size() / 2];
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
