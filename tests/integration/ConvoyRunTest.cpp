// The convoys of missions 2, 3 and 7 run in-process on the sample world:
// their trucks follow their paths, and each mission is won and lost by what
// becomes of them (the trucks are moved along their road, or destroyed, to
// reach the decisive moment in a few frames instead of half an hour).
#include "support/WorldScene.h"

#include "engine/core/Scenario.h"
#include "engine/core/WaypointPath.h"
#include "engine/core/World.h"
#include "engine/objects/Articulate.h"
#include "engine/objects/Vehicle.h"

#include <gtest/gtest.h>

#include <algorithm>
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

TEST(ConvoyRun, TheGunTruckCarriesItsGunAndATankLosesItsTurret) {
    WorldScene scene;
    Start(scene, 2);
    // The eye over the column's start, so that what the tank throws is seen.
    scene.SetCamera({{-880000, 6000, -830000}, -0x1800, -0x800});
    for (int i = 0; i < 200; ++i)
        scene.Frame();

    // The gun rides on the truck's bed, on the truck's side, however the
    // truck has turned on its road.
    std::vector<sim::CWorldObject*> gunTrucks = Named("guntruck");
    ASSERT_EQ(gunTrucks.size(), 1u);
    auto* truck = dynamic_cast<sim::CVehicle*>(gunTrucks[0]);
    ASSERT_NE(truck, nullptr);
    ASSERT_EQ(truck->parts.Count(), 1);
    sim::CWorldObject* gun = truck->parts.Part(0);
    EXPECT_EQ(gun->Side(), truck->Side());
    EXPECT_GT(truck->speed, 0);
    const auto& r = truck->parts.Record(0);
    const auto& m = truck->placement.matrix.m;
    for (int k = 0; k < 3; ++k) {
        const int32_t turned = r.offset[0] * m[0][k] + r.offset[1] * m[1][k] + r.offset[2] * m[2][k];
        const int32_t base = k == 0 ? truck->placement.position.x
                             : k == 1 ? truck->placement.position.y
                                      : truck->placement.position.z;
        const int32_t at = k == 0 ? gun->placement.position.x : k == 1 ? gun->placement.position.y
                                                                       : gun->placement.position.z;
        EXPECT_EQ(at, base + ((turned + 8192) >> 14)) << k;
    }

    // Gun rounds into a tank until its turret goes (a quarter of the hits).
    std::vector<sim::CWorldObject*> tanks = Named("t62");
    ASSERT_FALSE(tanks.empty());
    auto* tank = dynamic_cast<sim::CTank*>(tanks[0]);
    ASSERT_NE(tank, nullptr);
    sim::CWorld* world = sim::TheWorld();
    sim::CWorldObject* round =
        world->CreateObject(world->FindDefinition(world->InternAtom("tracer")), tank->placement);
    ASSERT_NE(round, nullptr);
    int hits = 0;
    while (!tank->IsDead() && hits < 100) {
        tank->OnHit(round, &tank->placement.position, nullptr, 0, 0);
        ++hits;
    }
    ASSERT_TRUE(tank->IsDead());
    EXPECT_EQ(Named("t62~2").size(), 1u) << "the hull stays";
    std::vector<sim::CWorldObject*> turrets = Named("t62~1");
    ASSERT_EQ(turrets.size(), 1u);
    auto* turret = dynamic_cast<sim::CTurret*>(turrets[0]);
    ASSERT_NE(turret, nullptr);
    const int32_t groundY = tank->placement.position.y;
    int32_t highest = turret->placement.position.y;
    const int32_t id = turret->id;
    int landedAt = -1, goneAt = -1;
    for (int frame = 0; frame < 40 * 20 && goneAt < 0; ++frame) {
        scene.Frame();
        auto* t = dynamic_cast<sim::CTurret*>(world->FindObject(id));
        if (!t || t->IsDead()) {
            goneAt = frame;
            break;
        }
        highest = std::max(highest, t->placement.position.y);
        if (landedAt < 0 && t->deathTick != -1)
            landedAt = frame;
    }
    EXPECT_GT(highest, groundY + 600) << "it flies up";
    ASSERT_GE(landedAt, 0) << "and comes down";
    ASSERT_GE(goneAt, 0);
    // It lies at most thirty seconds (striking the ground with its body
    // ends it at once).
    EXPECT_LE(goneAt - landedAt, 30 * 20 + 1);
}

} // namespace
