// Fights in the small world, end to end: the Zev releases a bomb at a stated
// point and it destroys the bunker below its path; a laser-guided bomb
// steers onto a designated target that the plain bomb misses; an
// infra-red missile kills a drone, unless the drone's flare takes the lock.
// Each kill reaches the mission's objective.
#include "WeaponFixture.h"

#include "engine/core/Geometry.h"
#include "engine/core/Scenario.h"
#include "engine/objects/Decoy.h"

#include <algorithm>

namespace weapontest {
namespace {

constexpr int32_t kSpeed = 250 * 64;  // 250 units a tick
constexpr int32_t kHeight = 20000;    // 2000 ft

// The Zev in level flight at the point, nose along +z, held by the local
// player.
class FightTest : public WeaponTest {
protected:
    sim::Zev* Flying(int32_t x, int32_t y, int32_t z, int32_t speed) {
        sim::Zev* zev = SpawnZev(x, y, z);
        zev->velocity = {0, 0, speed};
        Hold(zev);
        return zev;
    }
    // The aircraft leaves the scene of the fight: far above it, still.
    static void Away(sim::Zev* zev) {
        zev->placement.position = {400000, 200000, 0};
        zev->velocity = {0, 0, 0};
    }
    // Where a store released at (0, kHeight, z) would land without drag.
    int32_t VacuumLanding(int32_t z) {
        const int32_t T = sim::ISqrt(2 * kHeight * 64 / Gravity());
        return z + kSpeed / 64 * T;
    }
    // Releases one store of the type from station 3 at (x, kHeight, z).
    sim::CWeapon* Release(int16_t type, int32_t x, int32_t z, int16_t station = 3) {
        sim::Zev* zev = Flying(x, kHeight, z, kSpeed);
        zev->armament.LoadStation(station, type, 1);
        zev->armament.SelectType(type);
        EXPECT_EQ(zev->armament.Fire() & 1, 1);
        EXPECT_EQ(zev->armament.CountOfType(type), 0);
        sim::CWeapon* w = Keep(sim::AsWeapon(player->lastLaunchedWeapon));
        EXPECT_NE(w, nullptr);
        if (w) {
            EXPECT_EQ(w->ownerId, slot->id);  // the kill goes to the player's slot
        }
        Away(zev);
        return w;
    }
};

TEST_F(FightTest, ABombReleasedAtTheStatedPointDestroysTheBunkerOnItsPath) {
    StartFight();
    // The bunker a little short of the drag-free landing point, where drag
    // brings the bomb down; another one well to the side.
    const int32_t landing = VacuumLanding(-30000);
    CWorldObject* bunker = Target("bunker", 0, 0, landing - 2000, sim::kClassAmmo, 3001);
    sim::Placement aside = At(9000, 0, landing - 2000);
    auto* other = Keep(sim::ActivateNewObject(new contacttest::CSpyStatic(Def("bunker"), 3002, aside)));
    ASSERT_NE(bunker, nullptr);
    ASSERT_NE(other, nullptr);

    ASSERT_NE(Release(11, 0, -30000), nullptr);  // a Mk84
    EXPECT_TRUE(RunUntilWon(400));
    EXPECT_TRUE(bunker->IsDead());
    EXPECT_FALSE(other->IsDead());
}

TEST_F(FightTest, ALaserGuidedBombSteersOntoTheDesignatedTargetThatThePlainBombMisses) {
    StartFight();
    // The target stands 1500 to the side of the path and short of the
    // landing point: a Mk82 released there lands far from it.
    const int32_t landing = VacuumLanding(-30000);
    const int32_t tx = 1500, tz = landing - 3000;
    for (int16_t type : {int16_t{13}, int16_t{10}}) {
        SCOPED_TRACE(type == 13 ? "Mk82" : "Mk82LG");
        CWorldObject* target = Target("bunker", tx, 0, tz, sim::kClassAmmo, type == 13 ? 3010 : 3011);
        ASSERT_NE(target, nullptr);
        sim::CWeapon* bomb = Release(type, 0, -30000);
        ASSERT_NE(bomb, nullptr);
        if (type == 10)
            bomb->SetTarget(target);  // the designation
        int32_t closest = 1 << 30;
        for (int i = 0; i < 400 && !bomb->IsDead(); ++i) {
            Tick();
            if (!bomb->IsDead())
                closest = std::min(closest, sim::ApproxDistance(&bomb->placement.position, &target->placement.position));
        }
        if (type == 13) {
            EXPECT_GT(closest, 1000);
            for (int i = 0; i < 64; ++i)
                Tick();
            EXPECT_FALSE(target->IsDead());
            EXPECT_TRUE(scenariotest::Host().results.empty());
            target->KillQuiet();  // out of the way of the guided one
            for (int i = 0; i < 64; ++i)
                Tick();
            scenariotest::Host().results.clear();
        } else {
            EXPECT_TRUE(RunUntilWon(100));
            EXPECT_TRUE(target->IsDead());
        }
    }
}

struct MissileCase {
    const char* name;
    bool flares;  // the drone drops a flare every tick, 3000 behind it
    bool killed;
    bool thrown = false;  // its flares thrown as an aircraft throws them
};

TEST_F(FightTest, AHeatSeekingMissileKillsADroneUnlessItsFlaresTakeTheLock) {
    const MissileCase cases[] = {
        {"clean", false, true}, {"flares", true, false}, {"thrown flares", true, false, true}};
    for (const MissileCase& c : cases) {
        SCOPED_TRACE(c.name);
        StartFight();
        // The drone 120000 ahead of the Zev, flying away from it: the
        // missile checks its lock a dozen times before it gets there.
        sim::CMovingObject* drone = Drone(0, 30000, 120000, 200 * 64);
        ASSERT_NE(drone, nullptr);
        sim::Zev* zev = Flying(0, 30000, 0, kSpeed);
        zev->armament.LoadStation(1, 15, 1);  // an AIM9L
        zev->armament.SelectType(15);
        ASSERT_EQ(zev->armament.Fire() & 1, 1);
        sim::CWeapon* missile = Keep(sim::AsWeapon(player->lastLaunchedWeapon));
        ASSERT_NE(missile, nullptr);
        missile->SetTarget(drone);
        Away(zev);
        bool decoyed = false;
        bool won = false;
        for (int i = 0; i < 600 && !won; ++i) {
            if (c.thrown && !drone->IsDead()) {
                // Into the drone's ring of decoys, by the effects.
                sim::Placement at = drone->placement;
                at.position.z -= 3000;
                sim::SpawnFlare(drone, at, drone->velocity);
            } else if (c.flares && !drone->IsDead()) {
                sim::Placement at = drone->placement;
                at.position.z -= 3000;
                auto* flare = dynamic_cast<sim::CDecoy*>(
                    Keep(sim::ActivateNewObject(sim::TheWorld()->CreateObject(Def("flare"), at))));
                ASSERT_NE(flare, nullptr);
                flare->LinkToOwner(drone);  // into the drone's ring of decoys
            }
            Tick();
            if (!missile->IsDead() && missile->target && missile->target != drone)
                decoyed = true;
            for (int32_t r : scenariotest::Host().results)
                won = won || r == 1;
        }
        EXPECT_EQ(drone->IsDead(), c.killed);
        EXPECT_EQ(won, c.killed);
        EXPECT_EQ(decoyed, c.flares);
        Restart();
    }
}

} // namespace
} // namespace weapontest
