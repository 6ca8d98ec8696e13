// Mission 6 in the sample world: three transports carry paratroopers under
// escort.  The men their stores drop come down under their parachutes;
// shooting the transports and the escort down before they drop wins it.
// And a pilot ejecting high over the base of training mission 18 comes down
// under his canopy, lands unhurt and is let go by his slot at the end of
// his time on the ground.
#include "support/WorldScene.h"

#include "engine/aircraft/Armament.h"
#include "engine/core/EngineState.h"
#include "engine/core/MovingObject.h"
#include "engine/core/PlayerSlot.h"
#include "engine/core/Scenario.h"
#include "engine/core/World.h"
#include "engine/objects/Guy.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using testsupport::SceneCamera;
using testsupport::WorldScene;

std::vector<sim::CWorldObject*> AllNamed(const char* name) {
    sim::CWorld* world = sim::TheWorld();
    const uint16_t atom = world->InternAtom(name);
    std::vector<sim::CWorldObject*> out;
    for (int b = 0; b < 256; ++b)
        for (sim::CDistance* o = world->Bucket(b); o; o = o->hashLink)
            if (auto* w = dynamic_cast<sim::CWorldObject*>(o); w && o->NameAtom() == atom && !o->IsDead())
                out.push_back(w);
    return out;
}

template <class T>
std::vector<T*> Live() {
    sim::CWorld* world = sim::TheWorld();
    std::vector<T*> out;
    for (int b = 0; b < 256; ++b)
        for (sim::CDistance* o = world->Bucket(b); o; o = o->hashLink)
            if (auto* t = dynamic_cast<T*>(o); t && !t->IsDead())
                out.push_back(t);
    return out;
}

uint16_t Result() {
    const sim::CScenario* s = sim::CurrentScenario();
    return s ? s->result : uint16_t{0xFFFF - 1};
}

void StartMission6(WorldScene& scene) {
    testsupport::SceneOptions options;
    options.mission = 6;
    ASSERT_TRUE(scene.Start(options)) << scene.Error();
    // Near the transports, so that what they drop is made.
    scene.SetCamera(SceneCamera{{-1000000, 13000, 1480000}, 0, 0});
    for (int i = 0; i < 5; ++i)
        scene.Frame();
}

TEST(ParatroopRun, MenDroppedOverTheMissionComeDownUnderTheirParachutes) {
    WorldScene scene;
    StartMission6(scene);
    const std::vector<sim::CWorldObject*> transports = AllNamed("transport");
    ASSERT_EQ(transports.size(), 3u);
    for (int i = 0; i < 40; ++i)
        scene.Frame();
    EXPECT_EQ(Result(), sim::kResultNone) << "nothing is decided while the transports fly";
    // A paratrooper store released under each transport, as its station
    // drops it.
    for (sim::CWorldObject* t : transports) {
        // Released by type, with no carrier to let it pass: clear of the
        // transport's reach (its radius grows by 421 in flight).
        sim::Placement at = t->placement;
        at.position.y -= 600;
        ASSERT_NE(sim::ReleaseStoreByType(25, 0, at, 0), nullptr);
    }
    size_t mostUnderChutes = 0;
    for (int i = 0; i < 100; ++i) {
        scene.Frame();
        size_t hanging = 0;
        for (sim::CGuy* g : Live<sim::CGuy>())
            hanging += g->chute && g->chute->passenger == g ? 1 : 0;
        mostUnderChutes = std::max(mostUnderChutes, hanging);
    }
    EXPECT_EQ(mostUnderChutes, 3u);
    // Every store released became its man; the transports still carry
    // their own on their stations.
    for (const sim::CGuyBomb* b : Live<sim::CGuyBomb>())
        EXPECT_FALSE(b->launched);
}

TEST(ParatroopRun, ShootingDownTheTransportsAndTheEscortWinsTheMission) {
    WorldScene scene;
    StartMission6(scene);
    std::vector<sim::CWorldObject*> targets = AllNamed("transport");
    ASSERT_EQ(targets.size(), 3u);
    const std::vector<sim::CWorldObject*> fighters = AllNamed("fighter");
    ASSERT_EQ(fighters.size(), 2u);
    targets.insert(targets.end(), fighters.begin(), fighters.end());
    for (sim::CWorldObject* t : targets)
        t->TakeDamage(32767, 1, 0);
    for (int i = 0; i < 80 && Result() == sim::kResultNone; ++i)
        scene.Frame();
    EXPECT_EQ(Result(), sim::kResultSuccess);
    EXPECT_TRUE(Live<sim::CGuy>().empty()) << "no man was dropped";
}

} // namespace
namespace {
std::vector<uint32_t> gKilled, gLosses, gCaptured;

TEST(EjectionRun, APilotEjectingHighOverTheBaseComesDownSafelyAndIsLeftToWatch) {
    WorldScene scene;
    testsupport::SceneOptions options;
    options.mission = 18;
    ASSERT_TRUE(scene.Start(options)) << scene.Error();
    std::vector<sim::CWorldObject*> zevs = AllNamed("zev");
    ASSERT_FALSE(zevs.empty());
    auto* zev = dynamic_cast<sim::CMovingObject*>(zevs[0]);
    ASSERT_NE(zev, nullptr);
    const sim::WorldPoint at = zev->placement.position;
    scene.SetCamera(SceneCamera{{at.x, at.y + 3000, at.z - 20000}, 0, 0});
    scene.Frame();
    gKilled.clear();
    gLosses.clear();
    gCaptured.clear();
    zabi::SimInfo* sim = sim::gEngine.blocks.simInfo;
    ASSERT_NE(sim, nullptr);
    sim->OnSlotKilled = [](uint32_t s) { gKilled.push_back(s); };
    sim->OnSlotLoss = [](uint32_t s) { gLosses.push_back(s); };
    sim->PilotCaptured = [](uint32_t s) { gCaptured.push_back(s); };
    auto* slot = new sim::CPlayerSlot(1);
    slot->AttachTo(zev, 0);
    zev->placement.position.y += 20000;
    const int16_t offset[3] = {0, 44, 169};
    sim::CSeat* seat = sim::EjectSeat(zev, offset);
    ASSERT_NE(seat, nullptr);
    sim::CGuy* guy = seat->passenger;
    ASSERT_EQ(slot->vehicle, guy);
    int32_t highest = 0;
    int landedAt = -1;
    int underCanopy = 0, canopyNotAbove = 0;
    int32_t leastUpright = 16384;
    for (int i = 0; i < 3000 && !guy->IsDead(); ++i) {
        scene.Frame();
        highest = std::max(highest, guy->placement.position.y);
        // Once the canopy has steadied (20 s), it hangs upright over him all
        // the way down: its up axis within 10 degrees of the vertical.
        if (i >= 20 * 20 && guy->chute && guy->placement.position.y > at.y + 1000) {
            ++underCanopy;
            const sim::RotationMatrix& m = guy->chute->placement.matrix;
            leastUpright = std::min<int32_t>(leastUpright, m.m[1][1]);
            if (guy->chute->placement.position.y <= guy->placement.position.y)
                ++canopyNotAbove;
        }
        if (landedAt < 0 && guy->deathTick != -1)
            landedAt = i;
    }
    // Thrown up clear of the aircraft, then down under the canopy.
    EXPECT_GT(highest, at.y + 21000);
    EXPECT_LT(highest, at.y + 30000);
    EXPECT_GT(landedAt, 20 * 60) << "a minute or more under the canopy";
    EXPECT_GT(underCanopy, 20 * 40);
    EXPECT_GT(leastUpright, 16135);
    EXPECT_EQ(canopyNotAbove, 0) << "frames with the canopy not above the man";
    EXPECT_TRUE(gKilled.empty());
    EXPECT_TRUE(gLosses.empty());
    // At the end of his time on the ground the slot lets go of him.
    EXPECT_TRUE(guy->IsDead());
    EXPECT_EQ(slot->vehicle, nullptr);
    delete slot;
}
} // namespace
