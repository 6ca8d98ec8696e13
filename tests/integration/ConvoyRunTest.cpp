// The convoys of missions 2, 3 and 7 run in-process on the sample world:
// their trucks follow their paths, and each mission is won and lost by what
// becomes of them (the trucks are moved along their road, or destroyed, to
// reach the decisive moment in a few frames instead of half an hour).
#include "support/WorldScene.h"

#include "engine/core/Scenario.h"
#include "engine/core/WaypointPath.h"
#include "engine/core/World.h"
#include "engine/objects/Vehicle.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace {

using testsupport::WorldScene;

std::vector<sim::CWorldObject*> Named(const char* name) {
    std::vector<sim::CWorldObject*> out;
    sim::CWorld* world = sim::TheWorld();
    const uint16_t atom = world->InternAtom(name);
    for (int b = 0; b < 256; ++b)
        for (sim::CDistance* o = world->Bucket(b); o; o = o->hashLink)
            if (o->NameAtom() == atom && !o->IsDead())
                out.push_back(static_cast<sim::CWorldObject*>(o));
    return out;
}

std::vector<sim::CVehicle*> Trucks() {
    std::vector<sim::CVehicle*> out;
    for (sim::CWorldObject* o : Named("pathtruck"))
        if (auto* v = dynamic_cast<sim::CVehicle*>(o))
            out.push_back(v);
    return out;
}

uint16_t Result() {
    return sim::CurrentScenario() ? sim::CurrentScenario()->result : uint16_t{0xFFFE};
}

// Frames until the result is latched (or the frames run out).
uint16_t RunFor(WorldScene& scene, int frames) {
    for (int i = 0; i < frames && Result() == sim::kResultNone; ++i)
        scene.Frame();
    return Result();
}

// Puts the truck just before the path's point (index) and heading there.
void MoveBefore(sim::CVehicle* v, int16_t index, int32_t back) {
    ASSERT_TRUE(v->path && v->path->SetCursor(index));
    const sim::WorldPoint w = *v->path->cursor;
    v->placement.position = {w.x - back, v->placement.position.y, w.z};
    v->previous.position = v->placement.position;
    v->startTick = 0;
    v->state = sim::kVehicleDriving;
    v->nextDecision = 0;
}

void Start(WorldScene& scene, uint32_t mission) {
    testsupport::SceneOptions options;
    options.mission = mission;
    options.width = 320;
    options.height = 240;
    ASSERT_TRUE(scene.Start(options)) << scene.Error();
    scene.SetCamera({{0, 20000, -60000}, 0, 0});
}

struct Case {
    const char* what;
    uint32_t mission;
    int drive;  // frames before the act: the column is on its way
    std::function<void()> act;
    uint16_t result;
};

TEST(ConvoyRun, ConvoysDecideTheirMissions) {
    const Case cases[] = {
        // 2: a truck at its depot loses it; the whole column destroyed wins.
        {"m2 column reaches the depot", 2, 400, [] { MoveBefore(Trucks().at(0), 3, 0); }, sim::kResultFailure},
        {"m2 column destroyed", 2, 400,
         [] {
             for (sim::CVehicle* v : Trucks())
                 v->Destroy();
         },
         sim::kResultSuccess},
        // 3: a truck that stops to deploy over the river loses it; the bridge
        // down before any truck crossed wins.
        {"m3 column deploys over the river", 3, 10 * 60 * 20 + 400, [] { MoveBefore(Trucks().at(0), 2, 3000); }, sim::kResultFailure},
        {"m3 bridge destroyed", 3, 400, [] { Named("bridge").at(0)->Destroy(); }, sim::kResultSuccess},
        // 7: the rescue truck at the crew wins; destroyed it loses.
        {"m7 rescue arrives", 7, 400, [] { MoveBefore(Trucks().at(0), 3, 2000); }, sim::kResultSuccess},
        {"m7 rescue truck destroyed", 7, 400, [] { Trucks().at(0)->Destroy(); }, sim::kResultFailure},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WorldScene scene;
        Start(scene, c.mission);
        // Several objective checks pass while the convoy drives.
        std::vector<sim::WorldPoint> at;
        const std::vector<sim::CVehicle*> trucks = Trucks();
        ASSERT_FALSE(trucks.empty());
        for (sim::CVehicle* v : trucks) {
            ASSERT_TRUE(v->path && v->path->pointCount > 0) << "every truck follows its road";
            at.push_back(v->placement.position);
        }
        EXPECT_EQ(RunFor(scene, c.drive), sim::kResultNone) << "undecided while the convoy drives";
        bool moved = c.mission == 3 && c.drive < 10 * 60 * 20;  // still waiting west of the river
        for (size_t i = 0; i < trucks.size(); ++i)
            moved |= trucks[i]->placement.position.x != at[i].x || trucks[i]->placement.position.z != at[i].z;
        EXPECT_TRUE(moved);
        c.act();
        EXPECT_EQ(RunFor(scene, 2000), c.result);
    }
}

} // namespace
