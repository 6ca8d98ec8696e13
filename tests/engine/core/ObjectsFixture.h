// What the tests of moving objects, player slots, players and eyepoints
// share: a spy on the calls the objects hand on to the scene and the
// drawing, the program's "siminfo" callbacks recorded, and a world with a few
// definitions of moving objects.
#pragma once

#include "SceneWatch.h"
#include "WorldFixture.h"

#include "engine/core/MovingObject.h"
#include "engine/core/ObjectLinks.h"
#include "engine/core/ObjectProbe.h"
#include "engine/core/Random.h"
#include "engine/core/RateConstants.h"
#include "engine/core/Scenario.h"
#include "engine/render/EngineView.h"

#include <memory>
#include <string>
#include <vector>

namespace objtest {

struct SparkCall {
    int16_t speed;
    int32_t point[3];
    int16_t intensity;
    int16_t velocity[3];
    int16_t mode;
};

// Watches the calls the objects hand on to the scene manager, the collision
// pairs and the shape drawing and nesting (the real code runs), and records
// the sparks asked of the effect links.
class ObjectSpy : public sim::IObjectProbe, public sim::CEffectLinks {
public:
    ObjectSpy() : previousProbe_(sim::SetObjectProbe(this)), previousEffects_(sim::SetEffectLinks(this)) {}
    ~ObjectSpy() {
        sim::SetEffectLinks(previousEffects_);
        sim::SetObjectProbe(previousProbe_);
    }
    ObjectSpy(const ObjectSpy&) = delete;
    ObjectSpy& operator=(const ObjectSpy&) = delete;

    void Called(const sim::ObjectCallRecord& c) override {
        auto* object = const_cast<sim::CWorldObject*>(c.object);
        auto* instance = const_cast<sim::CShapeInstance*>(c.instance);
        switch (c.what) {
        case sim::ObjectCall::Range:
            rangeUpdates.push_back(object);
            break;
        case sim::ObjectCall::Resort:
            resorted.push_back(object);
            break;
        case sim::ObjectCall::RebuildVisibility:
            calls.push_back("rebuild");
            rebuilt.push_back(c.eyepoint);
            break;
        case sim::ObjectCall::RebuildMembership:
            calls.push_back("membership");
            break;
        case sim::ObjectCall::SortGroupsById:
            calls.push_back("sort");
            break;
        case sim::ObjectCall::ClearClearance:
            clearances.push_back(object);
            break;
        case sim::ObjectCall::Draw:
            drawn.push_back(instance);
            break;
        case sim::ObjectCall::DrawWithGuests:
            drawnWithGuests.push_back(instance);
            break;
        case sim::ObjectCall::GuestCells:
            cellUpdates.push_back(object);
            break;
        case sim::ObjectCall::DrawGuest:
            guestDraws.push_back({object, instance});
            break;
        }
    }
    void SpawnEmittedSparks(sim::CWorldObject*, int16_t speed, const int32_t point[3], int16_t intensity,
                            const int16_t velocity[3], const sim::Placement*, int16_t mode) override {
        sparks.push_back({speed, {point[0], point[1], point[2]}, intensity, {velocity[0], velocity[1], velocity[2]},
                          mode});
    }
    void SpawnContactSparks(sim::CWorldObject*, uint8_t, const int32_t*, int16_t, const int16_t*, const int16_t*,
                            uint8_t, uint16_t) override {}

    // Calls.
    std::vector<std::string> calls;
    std::vector<const sim::CWorldObject*> rangeUpdates;
    std::vector<sim::CWorldObject*> resorted;
    std::vector<const sim::CEyepoint*> rebuilt;
    std::vector<const sim::CWorldObject*> clearances;
    std::vector<SparkCall> sparks;
    std::vector<sim::CShapeInstance*> drawn;
    std::vector<sim::CShapeInstance*> drawnWithGuests;
    std::vector<sim::CWorldObject*> cellUpdates;
    std::vector<std::pair<sim::CWorldObject*, sim::CShapeInstance*>> guestDraws;

private:
    sim::IObjectProbe* previousProbe_;
    sim::CEffectLinks* previousEffects_;
};

// The scenario in play: records the kills it is told of and the keys offered
// to it (taking none); the test sets its tick.
class RecordingScenario : public sim::CScenario {
public:
    void ScoreKill(uint32_t slot, sim::CWorldObject* victim) override { scores.push_back({slot, victim}); }
    int16_t HandleKey(zabi::InputRecord* const* record) override {
        keys.push_back(record);
        return 0;
    }
    std::vector<std::pair<uint32_t, sim::CWorldObject*>> scores;
    std::vector<zabi::InputRecord* const*> keys;
};

// The program's slot and vehicle callbacks, in the order they came.
struct HostEvent {
    std::string what;
    uint32_t slot;
    uint32_t object;
    bool operator==(const HostEvent&) const = default;
};
inline std::vector<HostEvent> gHostEvents;
inline std::vector<std::pair<uint32_t, int32_t>> gWaypointsReached;

inline void InstallHostCallbacks(zabi::SimInfo& sim, zabi::WayInfo& way) {
    gHostEvents.clear();
    gWaypointsReached.clear();
    sim.OnSlotKilled = [](uint32_t slot) { gHostEvents.push_back({"killed", slot, 0}); };
    sim.OnSlotLoss = [](uint32_t slot) { gHostEvents.push_back({"loss", slot, 0}); };
    sim.OnVehicleAssigned = [](uint32_t slot, uint32_t object) { gHostEvents.push_back({"assigned", slot, object}); };
    sim.OnVehicleReleased = [](uint32_t slot, uint32_t object) { gHostEvents.push_back({"released", slot, object}); };
    way.OnWaypointReached = [](uint32_t object, int32_t point) { gWaypointsReached.push_back({object, point}); };
}

// A view that records what it is told and takes keys when asked to.
class RecordingView : public sim::CEngineView {
public:
    explicit RecordingView(std::vector<std::string>* log = nullptr, const char* name = "view")
        : log_(log), name_(name) {}
    void Enable(int16_t on) override {
        CEngineView::Enable(on);
        enables.push_back(on);
    }
    void Reset() override { ++resets; }
    void UpdateCamera(sim::CEyepoint*, const sim::Placement& object, sim::Placement* eye) override {
        ++cameraUpdates;
        *eye = object;
        eye->position.y += cameraLift;
    }
    int16_t OnKey(sim::CEyepoint*, sim::CPlayer*) override {
        if (log_)
            log_->push_back(name_);
        return takes;
    }

    std::vector<int16_t> enables;
    int resets = 0;
    int cameraUpdates = 0;
    int32_t cameraLift = 0;
    int16_t takes = 0;

private:
    std::vector<std::string>* log_;
    std::string name_;
};

// A world with a plain moving object "mover" (class "CMovingObject"), a
// plain object "rock", and the blocks the slots and paths report through.
class ObjectsTest : public worldtest::WorldTest {
protected:
    void SetUp() override {
        WorldTest::SetUp();
        services.Open();
        sim::SeedRandom(20061218);
        simInfo.ticksPerSecond = 20;
        sim::ComputeRateConstants(20);
        simInfo.runWord = zabi::kRunRunning;
        sim::gEngine.blocks.wayInfo = &wayInfo;
        InstallHostCallbacks(simInfo, wayInfo);
        b.Child(worldtest::ImageBuilder::kWorld, b.AddGroup("start0"));
        AddDefinitions(b);
        b.Child(worldtest::ImageBuilder::kLibrary, b.AddDefinition("mover", {{"CMovingObject", {}}}, 200));
        b.Child(worldtest::ImageBuilder::kLibrary, b.AddDefinition("rock", {}, 100));
        const char* error = "";
        ASSERT_TRUE(MakeWorld(b.t, &error)) << error;
        scenario = std::make_unique<RecordingScenario>();
    }
    void TearDown() override {
        scenario.reset();
        WorldTest::TearDown();
    }
    // More definitions for a test's own fixture.
    virtual void AddDefinitions(worldtest::ImageBuilder&) {}

    sim::CMovingObject* NewMover(const sim::Placement& at = sim::kIdentityPlacement, const char* name = "mover") {
        return dynamic_cast<sim::CMovingObject*>(world->CreateObjectByName(Atom(name), at));
    }
    sim::CWorldObject* NewObject(const char* name, const sim::Placement& at = sim::kIdentityPlacement) {
        return world->CreateObjectByName(Atom(name), at);
    }

    worldtest::ImageBuilder b;
    zabi::WayInfo wayInfo{};
    worldtest::SceneWatch services;
    ObjectSpy spy;
    std::unique_ptr<RecordingScenario> scenario;
};

} // namespace objtest
