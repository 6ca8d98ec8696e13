// A started engine for the scenario's and the scene manager's tests: the
// eight blocks and the host table as the program makes them, a small world
// image with starts, SIM_Init and SIM_Start over it, and hooks that record
// the calls into the parts of the engine built later.
#pragma once

#include "WorldFixture.h"

#include "abi/Exports.h"
#include "engine/core/EngineHooks.h"
#include "engine/core/ObjectLinks.h"
#include "engine/core/Scenario.h"
#include "engine/core/WorldObject.h"
#include "engine/game/WorldTick.h"
#include "support/HostBlocks.h"

#include <string>
#include <vector>

namespace scenariotest {

// A field of a packed shared record, copied out: the test macros bind
// references, which a misaligned field does not allow.
template <class T> T Val(T value) { return value; }

// Hooks that log what the tick calls, and answer as the test sets; a probe
// of the ticks that logs their steps.
class LoggingHooks : public sim::CEngineHooks, public sim::ITickProbe, public sim::CViewLinks {
public:
    LoggingHooks() : scope_(this), previousProbe_(sim::SetTickProbe(this)), previousViews_(sim::SetViewLinks(this)) {}
    ~LoggingHooks() {
        sim::SetViewLinks(previousViews_);
        sim::SetTickProbe(previousProbe_);
    }

    void Step(sim::TickStep step) override {
        switch (step) {
        case sim::TickStep::PollWarnings: log.push_back("poll"); break;
        case sim::TickStep::UpdateWarnings: log.push_back("sounds"); break;
        case sim::TickStep::ClearWarnings: log.push_back("clear"); break;
        case sim::TickStep::Flak: log.push_back("flak"); break;
        case sim::TickStep::Blasts: log.push_back("blasts"); break;
        case sim::TickStep::Resolve: log.push_back("resolve"); break;
        case sim::TickStep::Purge: log.push_back("purge"); break;
        case sim::TickStep::AgeSurfaces: log.push_back("age"); break;
        case sim::TickStep::Contacts: break;  // logged per object below
        }
    }
    void CheckContactPoints(sim::CWorldObject*) override { log.push_back("contact"); }
    void AddCollisionPair(sim::CWorldObject* a, sim::CWorldObject* b) override {
        pairs.push_back("pair " + std::to_string(a->id) + " " + std::to_string(b->id));
    }
    void CollideObjects(sim::CWorldObject* a, sim::CWorldObject* b) override {
        pairs.push_back("collide " + std::to_string(a->id) + " " + std::to_string(b->id));
    }
    int16_t NestObject(sim::CWorldObject* guest, sim::CWorldObject* host) override {
        pairs.push_back("nest " + std::to_string(guest->id) + " in " + std::to_string(host->id));
        return 3;
    }
    void ToggleFreeCamera() override { log.push_back("free camera"); }
    sim::CEngineView* CreateExternalView(int16_t flag) override { return previousViews_->CreateExternalView(flag); }
    sim::CEyepoint* CreateAircraftEyepoint(sim::CWorldObject* a) override {
        return previousViews_->CreateAircraftEyepoint(a);
    }
    sim::CWorldObject* FindNearestBase(const sim::WorldPoint&, int32_t radius) override {
        bases.push_back(radius);
        return base;
    }
    void ClearBaseParking(sim::CWorldObject* b) override { parkingCleared.push_back(b); }
    bool IsAircraft(const sim::CWorldObject* o) override { return aircraft && o == aircraft; }
    uint16_t AircraftSpeed(sim::CWorldObject*) override { return aircraftSpeed; }
    bool AircraftSettled(sim::CWorldObject*) override { return settled; }
    int16_t CountOfStoreType(sim::CWorldObject* o, int16_t type) override {
        return o == aircraft && type == 25 ? paratroops : int16_t{0};
    }
    bool VehicleWaitUntil(sim::CWorldObject* o, uint32_t* tick) override {
        if (o != waitingVehicle)
            return false;
        *tick = waitUntil;
        return true;
    }

    std::vector<std::string> log;
    std::vector<std::string> pairs;
    std::vector<int32_t> bases;
    std::vector<sim::CWorldObject*> parkingCleared;
    sim::CWorldObject* base = nullptr;
    sim::CWorldObject* aircraft = nullptr;
    uint16_t aircraftSpeed = 0;
    bool settled = false;
    int16_t paratroops = 1;
    sim::CWorldObject* waitingVehicle = nullptr;
    uint32_t waitUntil = 0;

private:
    sim::CHooksScope scope_;
    sim::ITickProbe* previousProbe_;
    sim::CViewLinks* previousViews_;
};

// The program's side of the run: what the engine reports.
struct HostLog {
    std::vector<int32_t> results;
    std::vector<std::string> scores;
    std::vector<uint32_t> removed;
    std::vector<zabi::ChitRecord> markers;
};
HostLog& Host();

// A test over a started engine.
class StartedTest : public EngineTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // A start group under the world's alternatives; answers its node.
    uint32_t AddStart(const char* name);
    // A definition of the library (found by name).
    uint32_t Define(const char* name, std::initializer_list<worldtest::Prop> props = {}, int32_t size = 120,
                    int32_t nearRange = 40000, int32_t farRange = 80000);
    // SIM_Init and SIM_Start over the image with the start of that number.
    bool Start(int16_t startIndex, uint32_t seed = 7);

    uint16_t Atom(const char* text);
    // The live world object with the id, or null.
    sim::CWorldObject* Object(int32_t id) const;

    worldtest::ImageBuilder image;
    testsupport::HostBlocks blocks;
    std::unique_ptr<worldtest::HostImage> host;
    LoggingHooks hooks;
};

} // namespace scenariotest
