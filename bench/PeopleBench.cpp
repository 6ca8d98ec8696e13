// One tick with N men coming down under their parachutes in the sample
// world of training mission 18, high above the runway before the eye (N =
// 10, 100, 1000; the square they fall over grows with N, so that they hang
// as densely at every count).
//
// Counters:
//   tick_us     median time of the scene update of one tick
//   per_man_ns  tick_us / N
//   allocs      system-heap allocations per tick (mean)
#include "BenchWorld.h"

#include "engine/core/MovingObject.h"
#include "engine/core/Scenario.h"
#include "engine/core/World.h"
#include "engine/game/WorldTick.h"
#include "engine/objects/Guy.h"
#include "engine/render/SceneManager.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

namespace {

uint32_t gSeed = 777;
int32_t Draw(int32_t range) {
    gSeed = gSeed * 1103515245u + 12345u;
    return static_cast<int32_t>((gSeed >> 8) % static_cast<uint32_t>(range));
}

void BM_ParachutesTick(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    bench::BenchWorld w(state);
    if (!w.Started())
        return;
    w.Look({{0, 3000, -30000}, 0, -0x800});
    sim::DefinitionNode* guy = w.Find("guy");
    if (!guy)
        return;
    const auto side = static_cast<int32_t>(40000.0 * std::sqrt(n / 100.0));
    gSeed = 777;
    std::vector<sim::CGuy*> men;
    for (int i = 0; i < n; ++i) {
        sim::Placement at = sim::kIdentityPlacement;
        at.position = {Draw(side) - side / 2, 60000 + Draw(20000), Draw(side) - side / 2 - 30000};
        auto* g = w.Place<sim::CGuy>(guy, at);
        if (!g)
            continue;
        if (sim::CEjectChute* c = sim::SpawnChute(g, g)) {
            c->farRange = 1000000000;
            g->SetChute(c);
        }
        men.push_back(g);
    }
    const auto update = [&w] { w.Tick(); };
    // The canopies open and the men settle under them.
    const bench::TimedTicks ticks = bench::TimeTicks(state, 200, update, true);
    int hanging = 0;
    for (sim::CGuy* g : men)
        hanging += !g->IsDead() && g->chute && !g->chute->IsDead();
    const double median = ticks.Median();
    state.counters["tick_us"] = median;
    state.counters["per_man_ns"] = n > 0 ? median * 1000.0 / n : 0;
    state.counters["hanging"] = hanging;
    state.counters["allocs"] = ticks.AllocationsPerTick();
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
