/*
 * Starts an engine over a world image built in memory and records what it reports back. A test
 * first adds its start groups and definitions to the image; Start then writes the image out, runs
 * SIM_Init, hooks up the callbacks and runs SIM_Start. The callbacks append to one shared log,
 * which is emptied before and after each test.
 */
#include "ScenarioFixture.h"

#include "engine/game/EngineExports.h"
#include "engine/core/World.h"

#include <cstdio>

namespace scenariotest {
namespace {

void OnResult(int32_t success) {
    Host().results.push_back(success);
}

void OnScore(uint32_t slot, int32_t points, int32_t objectClass) {
    char text[64];
    std::snprintf(text, sizeof text, "%u %d %d", slot, points, objectClass);
    Host().scores.push_back(text);
}

void OnMarker(const zabi::ChitRecord* record, int32_t) {
    Host().markers.push_back(*record);
}

void OnRemove(uint32_t object) {
    Host().removed.push_back(object);
}

} // namespace

HostLog& Host() {
    static HostLog log;
    return log;
}

void StartedTest::SetUp() {
    EngineTest::SetUp();
    // The log is a static shared by all tests, so reports left from an earlier one must go.
    Host() = HostLog{};
    // The world's alternatives get a reach that covers the test worlds.
    image.t.nodes[worldtest::ImageBuilder::kWorld].farRange = 5000000;
}

void StartedTest::TearDown() {
    Host() = HostLog{};
    EngineTest::TearDown();
}

uint32_t StartedTest::AddStart(const char* name) {
    const uint32_t start = image.AddGroup(name, {}, 0, 0, 5000000);
    image.Child(worldtest::ImageBuilder::kWorld, start);
    return start;
}

uint32_t StartedTest::Define(const char* name, std::initializer_list<worldtest::Prop> props, int32_t size,
                            int32_t nearRange, int32_t farRange) {
    const uint32_t d = image.AddDefinition(name, props, size, nearRange, farRange);
    image.Child(worldtest::ImageBuilder::kLibrary, d);
    return d;
}

bool StartedTest::Start(int16_t startIndex, uint32_t seed) {
    // The image is frozen here, so later AddStart or Define calls do not reach the engine. The
    // member keeps it alive because the host table points into it.
    host = std::make_unique<worldtest::HostImage>(formats::WriteWorldImage(image.t));
    blocks.table.worldImage = &host->desc;
    blocks.sim.missionNumber = startIndex;
    if (SIM_Init(&blocks.table) != 1)
        return false;
    blocks.sim.SetMissionResult = &OnResult;
    blocks.sim.OnScore = &OnScore;
    blocks.map.AddOrUpdateMarker = &OnMarker;
    blocks.map.RemoveMarker = &OnRemove;
    return SIM_Start(seed) == 1;
}

uint16_t StartedTest::Atom(const char* text) {
    return sim::TheWorld()->InternAtom(text);
}

sim::CWorldObject* StartedTest::Object(int32_t id) const {
    sim::CWorld* world = sim::TheWorld();
    // Null also when the id belongs to something that is not a world object.
    return world ? dynamic_cast<sim::CWorldObject*>(world->FindObject(id)) : nullptr;
}

} // namespace scenariotest
