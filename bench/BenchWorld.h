// What the benchmarks share: the sample world started through the tests'
// scene harness for one run, the definitions they place, objects made and
// kept present at any range, the scene's tick, the timed ticks with the
// system heap's allocations counted, and the median of the times.
#pragma once

#include "support/WorldScene.h"

#include "engine/core/World.h"
#include "engine/render/SceneManager.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <string>
#include <vector>

namespace sim {
class CScenario;
}

// The system heap's allocations, counted while gCounting is set
// (BenchWorld.cpp).
namespace benchalloc {
extern std::atomic<bool> gCounting;
extern std::atomic<long> gAllocations;
} // namespace benchalloc

namespace bench {

using Clock = std::chrono::steady_clock;

// The median of the values (0 for none).
double Median(std::vector<double> v);

// Microseconds from start to end.
inline double Micros(Clock::time_point start, Clock::time_point end) {
    return std::chrono::duration<double, std::micro>(end - start).count();
}

class BenchWorld {
public:
    // Starts the scene; when it does not start, the run is skipped with the
    // scene's error and Started() is false.
    explicit BenchWorld(benchmark::State& state, const testsupport::SceneOptions& options = {});

    bool Started() const { return world != nullptr; }

    // The definition of the name; when it is missing the run is skipped
    // with `missing` (by default "no NAME in the data base") and the
    // answer is null.
    sim::DefinitionNode* Find(const char* name, const char* missing = nullptr);

    // Made from the definition at the placement as a T and present at any
    // range (no eyepoint needed); null when none was made or it is no T.
    template <class T>
    T* Make(sim::DefinitionNode* definition, const sim::Placement& at) {
        auto* o = dynamic_cast<T*>(world->CreateObject(definition, at));
        if (o)
            o->farRange = 1000000000;
        return o;
    }
    // Made as Make does and handed to the scene: null unless the scene kept
    // it.
    template <class T>
    T* Place(sim::DefinitionNode* definition, const sim::Placement& at) {
        T* o = Make<T>(definition, at);
        return o && sim::ActivateNewObject(o) == o ? o : nullptr;
    }

    // One scene tick: the scenario's tick count goes on as the host's frame
    // loop would have it, then the scene's update.
    void Tick();

    testsupport::WorldScene scene;
    sim::CWorld* world = nullptr;
    sim::CScenario* scenario = nullptr;

private:
    benchmark::State& state_;
};

// The run's timed ticks: their times in microseconds and the system heap's
// allocations made during them.
struct TimedTicks {
    std::vector<double> us;
    long allocations = 0;

    double Median() const { return bench::Median(us); }
    double AllocationsPerTick() const { return us.empty() ? 0 : double(allocations) / double(us.size()); }
};

// Each iteration of the run times one call of `tick`, counting the system
// heap's allocations during it; with `manualTime` the iteration's time is
// the tick's (for benchmarks registered with UseManualTime).
template <class Tick>
TimedTicks TimeTicks(benchmark::State& state, Tick&& tick, bool manualTime = false) {
    TimedTicks t;
    for (auto _ : state) {
        benchalloc::gAllocations = 0;
        benchalloc::gCounting = true;
        const auto start = Clock::now();
        tick();
        const double us = Micros(start, Clock::now());
        benchalloc::gCounting = false;
        t.allocations += benchalloc::gAllocations;
        t.us.push_back(us);
        if (manualTime)
            state.SetIterationTime(us * 1e-6);
    }
    return t;
}

} // namespace bench
