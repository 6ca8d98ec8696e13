// Bombs, pods, shells and bomblets.
#include "WeaponFixture.h"

#include "engine/core/Matrix.h"
#include "engine/core/Scenario.h"

#include <algorithm>
#include <cstdlib>

namespace weapontest {
namespace {

using BombTest = WeaponTest;

// Calls ApplyLift alone, without a tick, so gravity and drag do not enter. Only the signs are
// checked, not the size of the lift. A full turn is 65536, so 1000 is about 5.5 degrees and 32768
// points straight backward.
TEST_F(BombTest, LiftBendsTheVelocityTowardTheNoseAndIsZeroAlongIt) {
    StartFight();
    struct Case {
        const char* name;
        sim::BinaryAngle heading;  // of the body; the velocity is along +z
        sim::BinaryAngle pitch;
        int sx, sy;  // the sign of the change of vx and vy
    };
    const Case cases[] = {
        {"along the velocity", 0, 0, 0, 0},
        // A positive heading turns the nose toward -x.
        {"nose left", 1000, 0, -1, 0},
        {"nose right", static_cast<sim::BinaryAngle>(-1000), 0, 1, 0},
        {"nose up", 0, 1000, 0, 1},
        {"nose down", 0, static_cast<sim::BinaryAngle>(-1000), 0, -1},
        // Pointing against the velocity (tumbling): the lift still stands
        // across the velocity, and the table is read within its bounds.
        {"tumbling", 32768, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sim::Placement at = At(0, 20000, 0);
        sim::MatrixPitchHeading(c.pitch, c.heading, &at.matrix);
        auto* bomb = dynamic_cast<sim::CBomb*>(Make("Mk83LG", at));
        ASSERT_NE(bomb, nullptr);
        // Velocity and speed are separate fields and no tick runs here to bring them in line, so
        // the test sets both.
        bomb->velocity = {0, 0, 16000};
        bomb->speed = 1000;
        bomb->ApplyLift();
        // The velocity started with x and y at 0, so what they hold now is the change itself.
        const int dx = bomb->velocity.x, dy = bomb->velocity.y;
        auto sign = [](int v) { return v > 0 ? 1 : v < 0 ? -1 : 0; };
        EXPECT_EQ(sign(dx), c.sx) << dx;
        EXPECT_EQ(sign(dy), c.sy) << dy;
        // The bomb was never activated, so the test still owns it and has to destroy and delete
        // it.
        bomb->Destroy();
        delete bomb;
    }
}

// The argument is a cosine with 16384 as 1, the result a sine with 4096 as 1. For 8192 the cosine
// is 0.5, the angle 60 degrees, and 0.866 * 4096 gives 3547. A negative cosine, the nose pointing
// away from the velocity, gives the same sine as its positive.
TEST(LiftSine, IsTheSineOfTheAngleOfAttackForEitherSignOfItsCosine) {
    EXPECT_LE(sim::LiftSine(16383), 4);
    EXPECT_EQ(sim::LiftSine(0), 4096);
    EXPECT_EQ(sim::LiftSine(-16383), sim::LiftSine(16383));
    EXPECT_EQ(sim::LiftSine(-8192), sim::LiftSine(8192));
    EXPECT_NEAR(sim::LiftSine(8192), 3547, 2);  // sin 60
}

} // namespace
} // namespace weapontest

namespace weapontest {
namespace {

// The comparison is exact, without a tolerance, so the guided bomb has to go through the same
// integer steps as the plain one while it has no target. Any extra rounding in its flight would
// show.
TEST_F(BombTest, ALaserGuidedBombWithoutATargetFallsExactlyLikeThePlainBombOfItsMass) {
    StartFight();
    sim::CWeapon* plain = Make("Mk82", At(0, 50000, 0));
    sim::CWeapon* guided = Make("Mk82LG", At(3000, 50000, 0));
    const int16_t zero[3] = {0, 0, 0};
    for (sim::CWeapon* w : {plain, guided}) {
        w->velocity = {0, 0, 16000};
        w->Drop(nullptr, zero);
        ASSERT_EQ(sim::ActivateNewObject(w), w);
    }
    // The assertions stop at the first tick that differs, before the error adds up. Position x is
    // left out because the bombs start 3000 apart.
    for (int i = 0; i < 100; ++i) {
        Tick();
        ASSERT_EQ(guided->velocity.x, plain->velocity.x);
        ASSERT_EQ(guided->velocity.y, plain->velocity.y);
        ASSERT_EQ(guided->velocity.z, plain->velocity.z);
        ASSERT_EQ(guided->placement.position.y, plain->placement.position.y);
    }
}

TEST_F(BombTest, AClusterBombOpensIntoFiveCloudsAfterThreeSecondsUnlessItHitsFirst) {
    for (bool early : {false, true}) {
        SCOPED_TRACE(early ? "hits the ground first" : "opens");
        StartFight();
        // From 150000 the bomb is still in the air when its three seconds are over; from 500 it
        // reaches the ground before that.
        sim::CWeapon* bomb = Make("rockeye", At(0, early ? 500 : 150000, 0));
        bomb->velocity = {0, 0, 16000};
        const int16_t zero[3] = {0, 0, 0};
        bomb->Launch(nullptr, zero);
        ASSERT_EQ(sim::ActivateNewObject(bomb), bomb);
        std::vector<uint32_t> ages;
        int clouds = 0;
        for (int i = 0; i < 80; ++i) {
            // Peeking takes no id, so the ids from here up to the next peek belong to the objects
            // made in this tick. An id without an object gives null and is passed over by the
            // cast.
            const int32_t before = sim::TheWorld()->PeekDynamicId();
            Tick();
            for (int32_t id = before; id < sim::TheWorld()->PeekDynamicId(); ++id) {
                if (dynamic_cast<sim::CBomblet*>(sim::TheWorld()->FindObject(id))) {
                    ++clouds;
                    ages.push_back(bomb->Age());
                }
            }
        }
        if (early) {
            EXPECT_TRUE(bomb->IsDead());
            EXPECT_EQ(clouds, 0);
        } else {
            // Three seconds are 60 ticks at 20 a second; from then on one cloud leaves in each
            // tick, five in all.
            EXPECT_EQ(ages, (std::vector<uint32_t>{60, 61, 62, 63, 64}));
            EXPECT_EQ(clouds, 5);
        }
        Restart();
    }
}

TEST_F(BombTest, ALandedBombletCloudGoesOffForASecondAtMostTwiceATick) {
    StartFight();
    CWorldObject* target = Target("bunker", 0, 0, 0, sim::kClassAmmo, 3050);
    // Enough hit points to outlast the blasts, so that damage can be seen in more than one tick.
    target->hitPoints = 30000;
    const sim::Placement at = At(0, 2000, 0);
    sim::CBomblet* cloud = sim::ReleaseBomblets({0, -2000, 0}, at, 2, 77);
    ASSERT_NE(cloud, nullptr);
    const sim::WorldPoint ground{0, 0, 0};
    const sim::ShortVector up{0, 16384, 0};
    // The spread is the largest distance of a point from the cloud's origin along x or z; height
    // does not count.
    auto spread = [cloud] {
        int32_t most = 0;
        for (uint16_t i = 0; i < cloud->points.Count(); ++i)
            most = std::max({most, std::abs(int32_t{cloud->points[i].x}), std::abs(int32_t{cloud->points[i].z})});
        return most;
    };
    // Without points the spread would be 0 as well, and the next check would prove nothing.
    ASSERT_GT(cloud->points.Count(), 0);
    EXPECT_EQ(spread(), 0);  // all at the origin
    for (int i = 0; i < 3; ++i)
        Tick();
    const int32_t spread3 = spread();
    EXPECT_GT(spread3, 0);
    Tick();
    EXPECT_GT(spread(), spread3);  // and spreading
    // The landing is reported by hand, so its tick is known exactly and the second can be counted
    // from it.
    cloud->OnHit(nullptr, &ground, &up, 1, 4);  // lands
    ASSERT_EQ(cloud->landed, 1);
    const uint32_t landed = sim::CurrentScenario()->tick;
    std::vector<int16_t> pending;
    int ticks = 0;
    // The limit of 100 ends the loop even if the cloud never dies.
    while (!cloud->IsDead() && ticks < 100) {
        const int16_t before = sim::PendingBlastCount();
        const int16_t hp = target->hitPoints;
        Tick();
        ++ticks;
        // Each sub-munition's blast: at once (counted by its damage) or queued.
        const int n = (sim::PendingBlastCount() - before) + (hp != target->hitPoints ? 1 : 0);
        EXPECT_LE(n, 2);
    }
    EXPECT_EQ(sim::CurrentScenario()->tick - landed, 20u);  // f ticks
    EXPECT_LT(target->hitPoints, 30000);
}

} // namespace
} // namespace weapontest

namespace weapontest {
namespace {

// The target stands at the landing point, so impacts without any spread must still damage it.
TEST_F(BombTest, ACloudLandingOnItsReleaseTickHasNotSpreadAndStillGoesOff) {
    StartFight();
    CWorldObject* target = Target("bunker", 0, 0, 0, sim::kClassAmmo, 3060);
    target->hitPoints = 30000;
    sim::CBomblet* cloud = sim::ReleaseBomblets({0, 0, 0}, At(0, 10, 0), 2, 0);
    ASSERT_NE(cloud, nullptr);
    const sim::WorldPoint ground{0, 0, 0};
    const sim::ShortVector up{0, 16384, 0};
    cloud->OnHit(nullptr, &ground, &up, 1, 4);
    // Its update in the tick that made it (a cloud made by a cluster bomb
    // earlier in the same tick walk): spread radius 0, the impacts fall on
    // the landing point itself.
    cloud->Tick();
    // A blast can be queued instead of going off at once, so a whole tick runs before the damage
    // is checked.
    Tick();
    EXPECT_LT(target->hitPoints, 30000);
}

} // namespace
} // namespace weapontest
