// The weapons in flight: one scene update (the tick and move walks, the
// sweep and the collision pairs, the delayed blasts) with M missiles guiding
// toward targets far ahead and S bombs and shells falling, in the sample
// world of training mission 18, high above its ground and away from every
// eye.  Arguments: M, S and own; the sample size is 20 and 500, measured
// also at a tenth and ten times of it.
//
// With own = 1 the tick is the weapons' own work alone (their tick and move,
// in list order), without the scene's sweep and pairs.
//
// Counters:
//   tick_us    median time of one scene update (or of the weapons' own work)
//   per_store  tick_us / (M + S)
//   guiding    missiles that still hold their target at the end
//   falling    bombs and shells still in the air at the end
#include "BenchWorld.h"

#include "engine/core/RateConstants.h"
#include "engine/core/Scenario.h"
#include "engine/core/World.h"
#include "engine/game/WorldTick.h"
#include "engine/objects/Missile.h"
#include "engine/objects/Weapon.h"
#include "engine/render/SceneManager.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

namespace {

sim::CWeapon* Launch(sim::CWorld* world, sim::DefinitionNode* d, const sim::Placement& at, int32_t vz) {
    sim::CWeapon* w = sim::AsWeapon(world->CreateObject(d, at));
    if (!w)
        return nullptr;
    w->farRange = 1000000000;  // always present, no eyepoint needed
    w->velocity = {0, 0, vz};
    const int16_t zero[3] = {0, 0, 0};
    w->Launch(nullptr, zero);
    return sim::ActivateNewObject(w) == w ? w : nullptr;
}

void BM_WeaponsInFlight(benchmark::State& state) {
    const int missiles = static_cast<int>(state.range(0));
    const int stores = static_cast<int>(state.range(1));
    const bool own = state.range(2) != 0;
    bench::BenchWorld bw(state);
    sim::CWorld* world = bw.world;
    const char* missing = "no stores in the data base";
    sim::DefinitionNode* amraam = bw.Find("AMRAAM", missing);
    sim::DefinitionNode* bomb = amraam ? bw.Find("Mk82", missing) : nullptr;
    sim::DefinitionNode* shell = bomb ? bw.Find("rnd105", missing) : nullptr;
    sim::DefinitionNode* target = shell ? bw.Find("tank", missing) : nullptr;
    if (!target)
        return;
    std::vector<sim::CWeapon*> guided, falling;
    for (int i = 0; i < missiles; ++i) {
        // The target 600000 ahead, in the air: a Plane.
        sim::Placement at = sim::kIdentityPlacement;
        at.position = {(i % 20) * 20000, 300000 + (i / 20) * 20000, 900000};
        sim::CWorldObject* t = bw.Make<sim::CWorldObject>(target, at);
        if (!t) {
            state.SkipWithError("no target made");
            return;
        }
        t->SetClass(sim::kClassPlane);
        sim::ActivateNewObject(t);
        at.position.z = 300000;
        sim::CWeapon* m = Launch(world, amraam, at, 64 * 300);
        if (!m) {
            state.SkipWithError("no missile made");
            return;
        }
        m->SetTarget(t);
        guided.push_back(m);
    }
    for (int i = 0; i < stores; ++i) {
        sim::Placement at = sim::kIdentityPlacement;
        at.position = {-200000 + (i % 50) * 3000, 250000 + (i / 50 % 10) * 3000, -300000 + (i / 500) * 3000};
        sim::CWeapon* w = Launch(world, i % 2 ? bomb : shell, at, 64 * 250);
        if (!w) {
            state.SkipWithError("no bomb made");
            return;
        }
        falling.push_back(w);
    }
    // The guided ones first, then the falling ones.
    std::vector<sim::CWeapon*> all = guided;
    all.insert(all.end(), falling.begin(), falling.end());
    const auto update = [&] {
        if (own)
            bw.OwnTick(all);
        else
            bw.Tick();
    };
    const double median = bench::TimeTicks(state, 20, update).Median();
    state.counters["tick_us"] = median;
    state.counters["per_store"] = median / std::max(1, missiles + stores);
    int holding = 0, inAir = 0;
    for (sim::CWeapon* m : guided)
        holding += !m->IsDead() && m->target != nullptr;
    for (sim::CWeapon* w : falling)
        inAir += !w->IsDead();
    state.counters["guiding"] = holding;
    state.counters["falling"] = inAir;
}

} // namespace

BENCHMARK(BM_WeaponsInFlight)
    ->Args({2, 50, 0})
    ->Args({20, 500, 0})
    ->Args({200, 5000, 0})
    ->Args({2, 50, 1})
    ->Args({20, 500, 1})
    ->Args({200, 5000, 1})
    ->Iterations(100)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMicrosecond);
