// One scenario tick (undrawn) of the sample world of training mission 18 with N
// anti-aircraft gun sites ("aagunsite") in a ring, all firing a round a tick at a
// target held 8000 units up, about ten tracers per gun in flight (50 guns:
// the 500 tracers of the ground weapons' budget).  The count runs 5, 50 and 500,
// so the cost per gun shows whether it grows faster than the guns.
//
// Counters:
//   tick_us    median time of one tick (the scenario's rules, the tick
//              walk, sensing, flak, the tracers' moves and collisions)
//   per_gun    tick_us / N
//   tracers    tracers in flight at the end
#include "BenchWorld.h"

#include "engine/core/Scenario.h"
#include "engine/core/World.h"
#include "engine/objects/Gun.h"
#include "engine/objects/Tracer.h"
#include "engine/game/FrameHooks.h"
#include "engine/render/SceneManager.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <vector>

namespace {

void BM_GroundGunsTick(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    bench::BenchWorld w(state);
    if (!w.Started())
        return;
    // The eye over the guns: the tracers they fire are made only where an
    // eyepoint reaches.
    w.scene.SetCamera({{0, 20000, 380000}, 0, -2000});
    sim::DefinitionNode* site = w.Find("aagunsite");
    sim::DefinitionNode* bunker = site ? w.Find("bunker") : nullptr;
    if (!bunker)
        return;
    // The target: a bunker held in the air (it cannot be damaged, so the
    // guns never run out of it), seen as an aircraft.
    sim::Placement at = sim::kIdentityPlacement;
    at.position = {0, 8000, 400000};
    sim::CWorldObject* target = w.Make<sim::CWorldObject>(bunker, at);
    target->SetClass(sim::kClassPlane);
    target->SetSide(1);
    target->hitPoints = 0;
    if (sim::ActivateNewObject(target) != target) {
        state.SkipWithError("no target made");
        return;
    }
    std::vector<sim::CGun*> guns;
    for (int i = 0; i < count; ++i) {
        const int ring = i % 25, row = i / 25;
        sim::Placement p = sim::kIdentityPlacement;
        p.position = {(ring - 12) * 1500, 0, 400000 - 9000 - row * 400};
        auto* g = w.Place<sim::CGun>(site, p);
        if (!g) {
            state.SkipWithError("no gun made");
            return;
        }
        g->SetSide(3);
        g->rounds = 32767;
        g->burstMin = g->burstMax = 30000;
        // A round every tick: about ten in flight per gun on the way up.
        g->rate = 256;
        g->sensor.SelectTarget(target, g);
        g->coolLeft = 0;
        guns.push_back(g);
    }
    const auto update = [&] {
        for (sim::CGun* g : guns)
            if (g->rounds < 1000)
                g->rounds = 32767;
        sim::ScenarioTick(0);
    };
    const double median = bench::TimeTicks(state, 150, update).Median();
    state.counters["tick_us"] = median;
    state.counters["per_gun"] = median / count;
    state.counters["tracers"] = sim::TracersInFlight();
}

} // namespace

BENCHMARK(BM_GroundGunsTick)->Arg(5)->Arg(50)->Arg(500)->Iterations(200)->Repetitions(3)->ReportAggregatesOnly(true)->Unit(benchmark::kMicrosecond);
