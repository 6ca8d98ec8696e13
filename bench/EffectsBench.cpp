// One tick with N live effects in the sample world of training mission 18:
// a quarter spark bursts of 40 points, a quarter burning debris pieces
// falling from high up (each feeding its fire trail and throwing smoke), a
// quarter the fire trails they feed, and a quarter ground fires, all before
// the eye (N = 100, 1000, 5000, 10000; 500 and 2500 show the growth).
//
// Counters:
//   tick_us       median time of the scene update of one tick
//   per_effect_ns tick_us / N
//   live          effects alive after the timed ticks (the count must stay)
//   allocs        system-heap allocations per tick (mean): the effects made
//                 during the tick (new spark bursts of the smoke, trails),
//                 each an engine-heap block, at most the tick's budget
//   pairs         collision pair records held after the timed ticks
#include "BenchWorld.h"

#include "engine/core/Collision.h"
#include "engine/core/MovingObject.h"
#include "engine/core/Scenario.h"
#include "engine/core/World.h"
#include "engine/game/WorldTick.h"
#include "engine/objects/Debris.h"
#include "engine/objects/Fire.h"
#include "engine/objects/Sparks.h"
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

void BM_EffectsTick(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    bench::BenchWorld w(state);
    if (!w.Started())
        return;
    sim::CWorld* world = w.world;
    // The eye over the runway's middle; the effects spread over a square
    // of 4000 ft around the point below it.
    w.Look({{0, 3000, -30000}, 0, -0x800});
    const char* missing = "effect definitions missing from the data base";
    sim::DefinitionNode* sparks = w.Find("sparks", missing);
    sim::DefinitionNode* debris = sparks ? w.Find("deb1", missing) : nullptr;
    sim::DefinitionNode* fire = debris ? w.Find("fire", missing) : nullptr;
    if (!fire)
        return;
    // The square grows with the count, so that the effects stand as densely
    // at every count (1000 on a square of 4000 ft).
    const auto side = static_cast<int32_t>(40000.0 * std::sqrt(n / 1000.0));
    const auto place = [&](int32_t y) {
        sim::Placement at = sim::kIdentityPlacement;
        at.position = {Draw(side) - side / 2, y, Draw(side) - side / 2 - 30000};
        return at;
    };
    std::vector<int32_t> ids;
    const auto keep = [&](sim::CWorldObject* o) {
        if (o && w.Activate(o))
            ids.push_back(o->id);
    };
    gSeed = 777;
    const int quarter = n / 4;
    for (int i = 0; i < quarter; ++i) {
        auto* b = w.Make<sim::CSparks>(sparks, place(200 + Draw(2000)));
        keep(b);
        if (b) {
            b->deathTick = 1 << 30;
            b->free = 1;
            b->AddPoints(b->placement.position, 40, 2000);
        }
        auto* d = w.Make<sim::CDebris>(debris, place(40000 + Draw(20000)));
        keep(d);
        if (d) {
            d->debrisFlags = sim::kDebrisFireTrail;
            d->velocity = {Draw(20000) - 10000, 0, Draw(20000) - 10000};
            d->spin.Random(-17);
        }
        auto* f = w.Make<sim::CFire>(fire, place(8));
        keep(f);
        if (f)
            f->Setup(256, 0, 8);
    }
    const auto update = [&w] { w.Tick(); };
    // Settling ticks: every piece's trail lit (the per-tick budget spreads
    // them out), lists grown.
    for (int i = 0; i < 60; ++i)
        update();
    const auto live = [&] {
        int alive = 0;
        for (int32_t id : ids) {
            sim::CDistance* o = world->FindObject(id);
            alive += o && !o->IsDead();
        }
        return alive + sim::LiveFireTrails();
    };
    const int before = live();
    const bench::TimedTicks ticks = bench::TimeTicks(state, 0, update, true);
    const double median = ticks.Median();
    const int after = live();
    state.counters["tick_us"] = median;
    state.counters["per_effect_ns"] = before > 0 ? median * 1000.0 / before : 0;
    state.counters["live"] = after;
    state.counters["live_before"] = before;
    state.counters["allocs"] = ticks.AllocationsPerTick();
    state.counters["pairs"] = sim::CollisionPairCount();
    if (after < before * 9 / 10)
        state.SkipWithError("effects went during the timed ticks");
}

BENCHMARK(BM_EffectsTick)
    ->ArgName("effects")
    ->Args({100})
    ->Args({500})
    ->Args({1000})
    ->Args({2500})
    ->Args({5000})
    ->Args({10000})
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond)
    ->Iterations(100);

} // namespace
