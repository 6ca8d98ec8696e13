// What the benchmarks share: the sample world started through the tests'
// scene harness for one run, the definitions they place, objects made and
// kept present at any range, the scene's tick, the timed ticks with the
// system heap's allocations counted, and the median of the times.
#pragma once

#include "support/WorldScene.h"

#include "engine/core/MovingObject.h"
#include "engine/core/PlayerSlot.h"
#include "engine/core/RateConstants.h"
#include "engine/core/Scenario.h"
#include "engine/core/World.h"
#include "engine/render/SceneManager.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <string>
#include <vector>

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

    // The options of the sample world of a mission.
    static testsupport::SceneOptions Mission(int mission) {
        testsupport::SceneOptions options;
        options.mission = mission;
        return options;
    }

    // The options of the sample world of training mission 18 drawn at the
    // size.
    static testsupport::SceneOptions Size(int width, int height) {
        testsupport::SceneOptions options;
        options.width = width;
        options.height = height;
        return options;
    }

    // The camera put there and one frame drawn (the scene around it set up).
    void Look(const testsupport::SceneCamera& camera) {
        scene.SetCamera(camera);
        scene.Frame();
    }

    // The definition of the name; null when the scene did not start, or
    // when it is missing (the run then skipped with `missing`, by default
    // "no NAME in the data base").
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
    // Handed to the scene: whether the scene kept it.
    static bool Activate(sim::CWorldObject* object) { return sim::ActivateNewObject(object) == object; }
    // Made as Make does and handed to the scene: null unless the scene kept
    // it.
    template <class T>
    T* Place(sim::DefinitionNode* definition, const sim::Placement& at) {
        T* o = Make<T>(definition, at);
        return o && Activate(o) ? o : nullptr;
    }

    // An aircraft (or any moving object) placed as Place does, moving and
    // flying ahead (+z) at `speed` (1/16 unit a tick); null, with the run
    // skipped, when none was made.
    template <class A>
    A* PlaceFlying(sim::DefinitionNode* definition, const sim::Placement& at, int32_t speed) {
        A* a = Place<A>(definition, at);
        if (!a) {
            state_.SkipWithError("no aircraft made");
            return nullptr;
        }
        a->SetMode(sim::kModeMoving);
        a->velocity = {0, 0, speed * 4};
        return a;
    }
    // A player slot of the kind takes the object (with the slot's flag);
    // false, with the run skipped, when it does not.
    bool Pilot(sim::CMovingObject* object, uint16_t kind, int16_t flag) {
        auto* slot = new sim::CPlayerSlot(kind);
        if (slot->AttachTo(object, flag) == 0)
            return true;
        state_.SkipWithError("no pilot");
        return false;
    }

    // One scene tick: the scenario's tick count goes on as the host's frame
    // loop would have it, then the scene's update.
    void Tick();
    // One tick of the objects' own work alone: the scenario's tick count
    // goes on, then every object's update, then every one's move (the
    // scene's walk and collisions left out).
    template <class T>
    void OwnTick(const std::vector<T*>& objects) {
        scenario->tick += 1;
        for (T* o : objects)
            o->Tick();
        for (T* o : objects)
            o->Move();
    }

    testsupport::WorldScene scene;
    sim::CWorld* world = nullptr;
    sim::CScenario* scenario = nullptr;

private:
    benchmark::State& state_;
};

// How many of the aircraft are still flying: not gone, above the height
// and faster than 100 knots.
template <class A>
int Flying(const std::vector<A*>& aircraft, int32_t above) {
    int flying = 0;
    for (const A* a : aircraft)
        flying += !a->IsDead() && a->placement.position.y > above && a->airspeed > sim::PerTick(100 * 270);
    return flying;
}

// Where the objects stand, and how many of those not gone have moved from
// there along x or z.
template <class T>
std::vector<sim::WorldPoint> Positions(const std::vector<T*>& objects) {
    std::vector<sim::WorldPoint> p;
    for (const T* o : objects)
        p.push_back(o->placement.position);
    return p;
}
template <class T>
int Moved(const std::vector<T*>& objects, const std::vector<sim::WorldPoint>& before) {
    int moved = 0;
    for (size_t i = 0; i < objects.size(); ++i)
        moved += !objects[i]->IsDead() &&
                 (objects[i]->placement.position.x != before[i].x || objects[i]->placement.position.z != before[i].z);
    return moved;
}

// The run's timed ticks: their times in microseconds and the system heap's
// allocations made during them.
struct TimedTicks {
    std::vector<double> us;
    long allocations = 0;

    double Median() const { return bench::Median(us); }
    double AllocationsPerTick() const { return us.empty() ? 0 : double(allocations) / double(us.size()); }
};

// `settle` calls of `tick` first (lists grown, the bodies up to speed), then
// each iteration of the run times one call of `tick`, counting the system
// heap's allocations during it; with `manualTime` the iteration's time is
// the tick's (for benchmarks registered with UseManualTime).
template <class Tick>
TimedTicks TimeTicks(benchmark::State& state, int settle, Tick&& tick, bool manualTime = false) {
    for (int i = 0; i < settle; ++i)
        tick();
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
