// The sample world's computer-flown aircraft fly their routes: mission 6's
// wingman starts in the air north of the home base and follows its patrol.
#include "support/WorldScene.h"

#include "engine/aircraft/Aircraft.h"
#include "engine/aircraft/Armament.h"
#include "engine/core/PlayerSlot.h"
#include "engine/core/RateConstants.h"
#include "engine/core/Scenario.h"
#include "engine/core/WaypointPath.h"
#include "engine/core/World.h"
#include "engine/render/SceneManager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

// The wingman (the transports and their escort are computer-flown too).
sim::CAircraft* ComputerFlown() {
    const uint16_t wingman = sim::TheWorld()->InternAtom("wingman");
    for (sim::CAircraft* a : sim::AircraftList()) {
        if (a->ComputerFlown() && a->NameAtom() == wingman)
            return a;
    }
    return nullptr;
}

TEST(ComputerPilotMission, Mission6sWingmanFliesItsPatrol) {
    testsupport::WorldScene scene;
    testsupport::SceneOptions options;
    options.mission = 6;
    options.width = 320;
    options.height = 200;
    ASSERT_TRUE(scene.Start(options)) << scene.Error();
    scene.SetCamera({{0, 20000, -60000}, 0, 0});
    scene.Frame();
    sim::CAircraft* a = ComputerFlown();
    ASSERT_NE(a, nullptr);
    ASSERT_NE(a->path, nullptr);
    EXPECT_EQ(a->pilot.altitude, 15000);
    EXPECT_TRUE(a->switches & sim::kSwRoute);
    // The path's first point is the wingman's own place: it heads for the
    // second, (3000, 100000), 120000 ahead at 300 knots (about 24 s).
    const int16_t first = a->path->CursorIndex();
    EXPECT_EQ(first, 1);
    const int32_t f = sim::TicksPerSecond();
    int32_t lowest = a->placement.position.y;
    for (int i = 0; i < 40 * f && a->path && a->path->CursorIndex() == first; ++i) {
        scene.Frame();
        lowest = std::min(lowest, a->placement.position.y);
    }
    ASSERT_EQ(ComputerFlown(), a);
    ASSERT_NE(a->path, nullptr);
    EXPECT_EQ(a->path->CursorIndex(), 2);
    EXPECT_GT(lowest, 10000);
    EXPECT_GT(a->placement.position.z, 80000);
    EXPECT_EQ(a->pilot.Mode(), sim::kPilotRoute);
    // On to the third point (3000, 220000) and toward the last.
    for (int i = 0; i < 40 * f && a->path && a->path->CursorIndex() == 2; ++i) {
        scene.Frame();
        lowest = std::min(lowest, a->placement.position.y);
    }
    ASSERT_EQ(ComputerFlown(), a);
    ASSERT_NE(a->path, nullptr);
    EXPECT_EQ(a->path->CursorIndex(), 3);
    EXPECT_GT(lowest, 10000);
}

} // namespace

namespace {

// Mission 4: two waves of enemy raiders (computer-flown, bombs under the
// wings) come down the line of the friendly camp: their sensors take the
// camp's bunkers, they fly release runs and drop, the bunkers fall, and with
// the player doing nothing the mission's rule ends it lost (within ten
// minutes: the raiders set out far enough north for the player to reach the
// radar first).
TEST(ComputerPilotMission, Mission4sRaidersBombTheFriendlyCampAndTheMissionIsLost) {
    testsupport::WorldScene scene;
    testsupport::SceneOptions options;
    options.mission = 4;
    options.width = 320;
    options.height = 200;
    ASSERT_TRUE(scene.Start(options)) << scene.Error();
    scene.SetCamera({{0, 20000, -60000}, 0, 0});
    scene.Frame();
    std::vector<sim::CAircraft*> raiders;
    for (sim::CAircraft* a : sim::AircraftList())
        if (a->ComputerFlown() && a->Side() == 3)
            raiders.push_back(a);
    ASSERT_EQ(raiders.size(), 5u);
    std::vector<sim::CWorldObject*> camp;
    const sim::SceneRing& ring = sim::Scene().activeRing;
    for (sim::CWorldObject* o = sim::RingNext(ring, ring.low); o && o != ring.high; o = sim::RingNext(ring, o))
        if (o->Class() == 11 && o->Side() == 2)
            camp.push_back(o);
    ASSERT_EQ(camp.size(), 2u);
    // Held, so that they may be looked at after they fall.
    for (sim::CWorldObject* o : camp)
        o->useCount = static_cast<uint16_t>(o->useCount + 1);
    for (sim::CAircraft* o : raiders)
        o->useCount = static_cast<uint16_t>(o->useCount + 1);
    int16_t before = 0;
    for (sim::CWorldObject* b : camp)
        before = static_cast<int16_t>(before + b->hitPoints);
    std::vector<bool> ran(raiders.size()), dropped(raiders.size());
    const int32_t f = sim::TicksPerSecond();
    int lostAt = -1;
    // They set out far enough north for the player to reach the radar first:
    // the camp falls after about ten minutes.
    for (int i = 0; i < 700 * f && lostAt < 0; ++i) {
        scene.Frame();
        if (sim::CurrentScenario()->result == sim::kResultFailure)
            lostAt = i;
        for (size_t k = 0; k < raiders.size(); ++k) {
            sim::CAircraft* a = raiders[k];
            if (a->IsDead())
                continue;
            const sim::CWorldObject* t = a->Sensor()->target;
            if (a->pilot.actionGroup == sim::kActionReleaseRun && (t == camp[0] || t == camp[1]))
                ran[k] = true;
            if (a->armament.CountOfType(sim::StoreTypeByText("Mk82")) < 4)
                dropped[k] = true;
        }
    }
    int runs = 0, drops = 0;
    for (size_t k = 0; k < raiders.size(); ++k) {
        runs += ran[k] ? 1 : 0;
        drops += dropped[k] ? 1 : 0;
    }
    int16_t after = 0;
    for (sim::CWorldObject* b : camp)
        after = static_cast<int16_t>(after + (b->IsDead() ? 0 : b->hitPoints));
    std::printf("runs %d drops %d hit points %d -> %d, lost at %d\n", runs, drops, before, after, lostAt);
    EXPECT_GE(runs, 3);
    EXPECT_GE(drops, 2);
    EXPECT_LT(after, before);
    // A bunker fell: the mission is lost.
    EXPECT_TRUE(camp[0]->IsDead() || camp[1]->IsDead());
    EXPECT_GE(lostAt, 0);
    for (sim::CWorldObject* o : camp)
        o->useCount = static_cast<uint16_t>(o->useCount - 1);
    for (sim::CAircraft* o : raiders)
        o->useCount = static_cast<uint16_t>(o->useCount - 1);
}

} // namespace
