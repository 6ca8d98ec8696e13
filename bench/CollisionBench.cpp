// The broad phase and the pair tests of one tick: N moving objects among
// N / 10 solid hangars at the density of an air base (100 movers and 10
// hangars on a square 2000 ft across), the square growing with the count so
// the density stays (10 000 movers cover 20 000 ft), in the sample world of
// training mission 18.  The movers fly level at 200 ft/s in all directions,
// 20 to 50 ft up (over the hangars' roofs, within their reach, so that
// their pairs are tested every tick), and come back in at the far side
// when they leave the square.
//
// Counters:
//   tick_us    median time of the scene update of one tick (the move walk,
//              the sweep with its pair tests, the collision pass, the purge,
//              the contact checks)
//   pass_us    median time of the collision pass, purge and ageing alone
//   pairs      live pairs after the tick (median)
//   allocs     system-heap allocations per tick (mean over the timed ticks);
//              more than one in ten ticks fails the run
// The movers take every hit (OnHit answers 1), so none goes and the count
// stays.
#include "BenchWorld.h"

#include "engine/core/Collision.h"
#include "engine/core/MovingObject.h"
#include "engine/core/Scenario.h"
#include "engine/core/World.h"
#include "engine/game/WorldTick.h"
#include "engine/render/SceneManager.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <vector>

namespace {

using bench::Clock;
using bench::Median;

// Times the collision pass, the purge and the ageing inside the tick: from
// the pass's start to the contact points'.
class TimedSteps : public sim::ITickProbe {
public:
    TimedSteps() : previous_(sim::SetTickProbe(this)) {}
    ~TimedSteps() { sim::SetTickProbe(previous_); }
    void Step(sim::TickStep step) override {
        if (step == sim::TickStep::Resolve)
            start_ = Clock::now();
        else if (step == sim::TickStep::Contacts)
            pass += Clock::now() - start_;
    }
    Clock::duration pass{};

private:
    sim::ITickProbe* previous_;
    Clock::time_point start_{};
};

// A mover that survives what it meets, so that the count stays.
class CBenchMover : public sim::CMovingObject {
public:
    using CMovingObject::CMovingObject;
    int16_t OnHit(sim::CWorldObject*, const sim::WorldPoint*, const sim::ShortVector*, uint16_t, uint8_t) override {
        return 1;
    }
};

uint32_t gSeed = 12345;
int32_t Draw(int32_t range) {
    gSeed = gSeed * 1103515245u + 12345u;
    return static_cast<int32_t>((gSeed >> 8) % static_cast<uint32_t>(range));
}

void BM_CollisionTick(benchmark::State& state) {
    const int movers = static_cast<int>(state.range(0));
    bench::BenchWorld w(state);
    sim::CWorld* world = w.world;
    sim::DefinitionNode* hangar = w.Find("hangar");
    if (!hangar)
        return;
    // The square: 20 000 units (2000 ft) across for 100 movers; or a strip
    // 20 000 units wide running away from the world's origin, as long as
    // the count needs.
    const bool strip = state.range(1) != 0;
    const auto side = static_cast<int32_t>(20000.0 * std::sqrt(movers / 100.0));
    const int32_t width = strip ? 20000 : side;
    const int32_t length = strip ? 20000 * (movers / 100) : side;
    const int32_t x0 = -width / 2, z0 = 200000;
    gSeed = 12345;
    const int hosts = movers / 10;
    const int perRow = strip ? std::min(hosts, 3) : std::max(1, static_cast<int>(std::sqrt(double(hosts))));
    const int32_t spacing = width / perRow;
    const int rows = (hosts + perRow - 1) / perRow;
    const int32_t rowSpacing = rows > 0 ? length / rows : length;
    for (int i = 0; i < hosts; ++i) {
        sim::Placement at = sim::kIdentityPlacement;
        at.position = {x0 + spacing / 2 + spacing * (i % perRow), 0, z0 + rowSpacing / 2 + rowSpacing * (i / perRow)};
        sim::CWorldObject* h = world->CreateObject(hangar, at);
        h->farRange = 1000000000;
        sim::ActivateNewObject(h);
    }
    sim::AddQuietMoverClass(&typeid(CBenchMover), nullptr, sim::PutOff::kToMerge);
    std::vector<sim::CMovingObject*> list;
    const int32_t speed = 2000 / 20;  // units a tick at 20 ticks a second
    for (int i = 0; i < movers; ++i) {
        sim::Placement at = sim::kIdentityPlacement;
        at.position = {x0 + Draw(width), 200 + Draw(300), z0 + Draw(length)};
        auto* m = new CBenchMover(nullptr, world->NextDynamicId(), at);
        m->farRange = 1000000000;
        m->radius = 20;
        m->SetExtraRadius(speed);
        const double a = Draw(3600) * 3.14159265358979 / 1800.0;
        m->velocity = {static_cast<int32_t>(std::cos(a) * speed * 64), 0,
                       static_cast<int32_t>(std::sin(a) * speed * 64)};
        m->SetMoving(1);
        if (sim::ActivateNewObject(m) == m)
            list.push_back(m);
    }
    // No eyepoint: the movers and hangars are always present, and the tick
    // is the move walk, the sweep and the collision work alone.
    TimedSteps steps;
    const auto wrap = [&] {
        for (sim::CMovingObject* m : list) {
            sim::WorldPoint& p = m->placement.position;
            if (p.x < x0)
                p.x += width;
            else if (p.x >= x0 + width)
                p.x -= width;
            if (p.z < z0)
                p.z += length;
            else if (p.z >= z0 + length)
                p.z -= length;
        }
    };
    // The scene update of one tick.
    const auto update = [&w] { w.Tick(); };
    // Settling ticks: pairs made, tables and lists grown.
    for (int i = 0; i < 100; ++i) {
        wrap();
        update();
    }
    std::vector<double> ticks, passes, pairs;
    long allocations = 0, counted = 0;
    for (auto _ : state) {
        wrap();
        steps.pass = {};
        benchalloc::gAllocations = 0;
        benchalloc::gCounting = true;
        const auto start = Clock::now();
        update();
        const auto end = Clock::now();
        benchalloc::gCounting = false;
        allocations += benchalloc::gAllocations;
        counted += 1;
        ticks.push_back(bench::Micros(start, end));
        passes.push_back(std::chrono::duration<double, std::micro>(steps.pass).count());
        pairs.push_back(sim::CollisionPairCount());
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
    }
    for (sim::CMovingObject* m : list) {
        if (m->IsDead()) {
            state.SkipWithError("a mover went");
            return;
        }
    }
    // Once settled, a tick takes nothing from the system heap: an array that
    // grows now and then (the pair records come 64 at a time) is all there
    // may be.
    if (counted > 0 && allocations * 10 > counted) {
        state.SkipWithError("the tick allocates from the system heap");
        return;
    }
    state.counters["tick_us"] = Median(ticks);
    state.counters["pass_us"] = Median(passes);
    state.counters["pairs"] = Median(pairs);
    state.counters["allocs"] = counted ? double(allocations) / double(counted) : 0;
}
BENCHMARK(BM_CollisionTick)
    ->ArgNames({"movers", "strip"})
    ->ArgsProduct({{100, 1000, 10000}, {0, 1}})
    ->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(300);

} // namespace
