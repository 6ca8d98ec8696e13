// Explosions and blast damage: the radius of a charge, the fall-off with
// distance, the delay of a far blast, and what each surface shows.
#include "WeaponFixture.h"

#include "engine/core/Scenario.h"
#include "engine/objects/ExplosionObjects.h"

namespace weapontest {
namespace {

TEST(Blast, TheRadiusOfACharge) {
    // Sixteen times the charge gives only about four times the radius (990 against 240), so the
    // growth is close to a square root, not linear.
    EXPECT_EQ(sim::BlastRadius(192), 990);
    EXPECT_EQ(sim::BlastRadius(12), 240);  // 192 / 16: the damage of a blast that is not full
    EXPECT_EQ(sim::BlastRadius(0), 0);
}

// R is the full reach, twice the 990 of a 192 charge. At or inside the centre the whole charge
// counts, so a negative distance must not raise the damage above it. The fall is steep: halfway
// out 990 * 192 / 9900 truncates to 19, a tenth of the charge.
TEST(Blast, TheDamageFallsOffToNothingAtTwiceTheRadius) {
    const int32_t R = 1980;
    const int16_t charge = 192;
    EXPECT_EQ(sim::BlastFalloff(-50, R, charge), charge);
    EXPECT_EQ(sim::BlastFalloff(0, R, charge), charge);
    EXPECT_EQ(sim::BlastFalloff(R / 2, R, charge), (R / 2) * charge / (5 * R));
    EXPECT_EQ(sim::BlastFalloff(R, R, charge), 0);
    EXPECT_EQ(sim::BlastFalloff(R + 1, R, charge), 0);
    // The largest charge at the largest reach does not overflow.
    EXPECT_GT(sim::BlastFalloff(1, 65534, 32767), 32000);
}

using ExplosionTest = WeaponTest;

// Both bunkers stand equally far from the blast, on opposite sides, so their damage falls due at
// the same tick. One is killed while its damage is still queued, which makes the queue outlive its
// target.
TEST_F(ExplosionTest, AFarBlastArrivesLateAndIsDroppedForAnObjectGoneMeanwhile) {
    StartFight();
    // 27000 from the blast: 27000 x 16 / 2700 = 160 ticks at 20 a second.
    CWorldObject* near = Target("bunker", 0, 0, 27000, sim::kClassAmmo, 3030);
    CWorldObject* gone = Target("bunker", 0, 0, -27000, sim::kClassAmmo, 3031);
    const int16_t hp = near->hitPoints;
    const sim::WorldPoint at{0, 0, 0};
    sim::BlastDamage(&at, 16000, 30000, nullptr, 0);
    EXPECT_EQ(sim::PendingBlastCount(), 2);
    EXPECT_EQ(near->hitPoints, hp);
    gone->KillQuiet();
    const uint32_t start = sim::CurrentScenario()->tick;
    // The 400 tick limit ends the loop even if the damage never lands; the check on 160 then fails
    // instead of the test hanging.
    while (near->hitPoints == hp && sim::CurrentScenario()->tick - start < 400)
        Tick();
    EXPECT_EQ(sim::CurrentScenario()->tick - start, 160u);
    // Zero means that the entry of the killed bunker left the queue too and was not kept waiting
    // for its target.
    EXPECT_EQ(sim::PendingBlastCount(), 0);
}

TEST_F(ExplosionTest, MoreBlastsDueInOneTickThanTheWorkListHoldsWaitForTheNext) {
    StartFight();
    CWorldObject* target = Target("bunker", 0, 0, 2700, sim::kClassAmmo, 3032);
    // Enough to outlast all 300 blasts, 300 x 13 = 3900, so the target cannot die and take the
    // remaining entries with it.
    target->hitPoints = 30000;
    const sim::WorldPoint at{0, 0, 0};
    for (int i = 0; i < 300; ++i)
        sim::BlastDamage(&at, 2000, 200, nullptr, 0);  // 13 damage each
    ASSERT_EQ(sim::PendingBlastCount(), 300);
    int16_t before = target->hitPoints;
    // All the blasts share one distance and so one due tick. The count stays at 300 until that
    // tick, and the loop stops right after the first batch.
    while (sim::PendingBlastCount() == 300)
        Tick();
    // One tick handles 256 entries; the 44 left over must stay queued, not be lost, and the next
    // tick clears them.
    EXPECT_EQ(sim::PendingBlastCount(), 300 - 256);
    EXPECT_LT(target->hitPoints, before);
    Tick();
    EXPECT_EQ(sim::PendingBlastCount(), 0);
}

struct SurfaceCase {
    const char* name;
    uint8_t material;
    int16_t charge;
    bool explosion;  // a ground explosion object made
    // Spouts are matched exactly. Debris is the least number expected: 0 stands for none at all,
    // while 2 accepts 2 or 3.
    int debris, spouts;
};

TEST_F(ExplosionTest, EachSurfaceShowsItsOwnExplosionAndTheDamageIsDealtOnAll) {
    StartFight();
    const SurfaceCase cases[] = {
        {"water: a spout alone", 1, 945, false, 0, 1},
        {"hard, small: no debris", 0, 20, true, 0, 0},
        {"hard, large: debris", 0, 945, true, 2, 0},
        {"soft ground", 4, 192, true, 0, 0},
        {"kind 2: nothing to see", 2, 192, false, 0, 0},
    };
    // The id also shifts each case 10 units further along z, so the first target stands at 130400
    // and its charge goes off at 130000.
    int32_t id = 3040;
    for (const SurfaceCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The log adds up over the test, so it is emptied to count the effects of this case alone.
        effects = EffectLog{};
        CWorldObject* target = Target("bunker", 0, 0, 100000 + id * 10, sim::kClassAmmo, id);
        target->hitPoints = 30000;
        const int16_t hp = target->hitPoints;
        const sim::WorldPoint at{0, 0, 100000 + id * 10 - 400};
        const sim::ShortVector up{0, 16384, 0};
        // Read after the target is made, so that a change in the next dynamic id can come only
        // from the detonation.
        const int32_t before = sim::TheWorld()->PeekDynamicId();
        sim::DetonateOnSurface(&at, &up, 1, c.material, c.charge, 1, nullptr, 0);
        const bool made = sim::TheWorld()->PeekDynamicId() != before;
        EXPECT_EQ(made, c.explosion);
        EXPECT_GE(effects.debris, c.debris);
        EXPECT_LE(effects.debris, c.debris == 0 ? 0 : 3);
        EXPECT_EQ(effects.spouts, c.spouts);
        EXPECT_EQ(effects.craters, 0);  // craters come with the explosion's second phase
        // The damage travels as a delayed blast, about 2 ticks for 400 units, so it is checked
        // only after some ticks. Even the surface that shows nothing must deal it.
        for (int i = 0; i < 10; ++i)
            Tick();
        EXPECT_LT(target->hitPoints, hp);
        ++id;
    }
}

TEST_F(ExplosionTest, AGroundExplosionThrowsItsCratersAtItsSecondPhaseAndGoesAfterEightTicks) {
    StartFight();
    const sim::WorldPoint at{0, 0, 50000};
    const sim::ShortVector up{0, 16384, 0};
    CWorldObject* e = sim::SpawnGroundExplosion(&at, &up, 4, 1, 990, 80);
    ASSERT_NE(e, nullptr);
    ASSERT_NE(dynamic_cast<sim::CGroundExplosion*>(e), nullptr);
    int ticks = 0;
    // The object's own death ends the count; the limit of 20 only guards against an explosion that
    // never ends.
    while (!e->IsDead() && ticks < 20) {
        Tick();
        ++ticks;
    }
    EXPECT_EQ(ticks, 8);
    EXPECT_GE(effects.craters, 1);
    EXPECT_GE(effects.sparks, 2);  // 80 sparks in batches of at most 40
    CWorldObject* air = sim::SpawnAirExplosion(&at, 990, 80);
    ASSERT_NE(air, nullptr);
    ticks = 0;
    while (!air->IsDead() && ticks < 20) {
        Tick();
        ++ticks;
    }
    EXPECT_EQ(ticks, 5);
}

} // namespace
} // namespace weapontest
