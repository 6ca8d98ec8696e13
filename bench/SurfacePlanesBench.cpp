// The surface planes' cache under N aircraft's terrain look-ahead: each tick
// every one of N points flying north over the main world's land at 200
// units a tick, 2000 units apart in rows of 32, asks HighestSurfaceBelow
// under itself and under a point 2000 to 8000 units ahead of it (as the
// computer pilots' terrain look-ahead does), then the cache is aged as the
// scene's tick ages it.
//
// Counters:
//   tick_us    median time of one tick (the 2N queries and the ageing)
//   per_point  tick_us / N
//   planes     entries in the cache at the end
//   requests   blocks the engine heap asked of the system heap during the
//              timed ticks (the cache and its index reuse their arrays)
#include "BenchWorld.h"

#include "engine/core/Heap.h"
#include "engine/core/Scenario.h"
#include "engine/core/SurfacePlanes.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

void BM_SurfacePlanesLookAhead(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    bench::BenchWorld w(state, bench::BenchWorld::Mission(0));
    if (!w.Started())
        return;
    // The tiles about the middle of the land in the scene.
    w.Look({{250000, 30000, 250000}, 0, -0x400});
    struct Point {
        int32_t x, z;
    };
    std::vector<Point> points;
    for (int i = 0; i < count; ++i)
        points.push_back({250000 + (i % 32 - 16) * 2000, 100000 + (i / 32) * 2000});
    sim::CScenario* scenario = w.scenario;
    const auto tick = [&] {
        scenario->tick += 1;
        const int32_t ahead = 2000 + static_cast<int32_t>(scenario->tick % 4) * 2000;
        for (Point& p : points) {
            p.z += 200;
            benchmark::DoNotOptimize(sim::HighestSurfaceBelow(p.x, 100000000, p.z, nullptr, nullptr, nullptr, 0));
            benchmark::DoNotOptimize(
                sim::HighestSurfaceBelow(p.x, 100000000, p.z + ahead, nullptr, nullptr, nullptr, 0));
        }
        sim::AgeSurfacePlanes();
    };
    for (int i = 0; i < 50; ++i)
        tick();
    const uint32_t requests = sim::HeapRequests();
    const double median = bench::TimeTicks(state, 0, tick).Median();
    state.counters["tick_us"] = median;
    state.counters["per_point"] = median / count;
    state.counters["planes"] = sim::SurfacePlaneCount();
    state.counters["requests"] = sim::HeapRequests() - requests;
}

} // namespace

BENCHMARK(BM_SurfacePlanesLookAhead)->Arg(10)->Arg(100)->Arg(1000)->Iterations(300)->Repetitions(5)->ReportAggregatesOnly(true)->Unit(benchmark::kMicrosecond);
