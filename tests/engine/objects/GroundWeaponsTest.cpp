// Ground guns, flak and tracers in a started world: the guns find, lead and
// hit their targets, flak bursts on time and damages the Zev, and the draws
// that had no modulus or list bound stay safe.
#include "GroundFixture.h"

#include "engine/core/Keywords.h"
#include "engine/core/Scenario.h"
#include "engine/objects/Explosion.h"

#include <gtest/gtest.h>

namespace groundtest {
namespace {

using sim::CGun;

class GunTest : public GroundTest {};

// The gun is on side 1 and the truck on side 3, with a class found in the site's "targets" list.
// Nothing is aimed by hand: the gun has to find, track and hit the truck through plain world
// ticks.
TEST_F(GunTest, TheGunShootsTracersAtATruckUntilItIsDestroyed) {
    StartGround();
    auto* gun = MakeAs<CGun>("aasite", 0, 0, 0, 1);
    sim::CWorldObject* truck = Make("truck", 600, 120, 6000, 3);
    // The truck is looked up by id from here on, since its pointer must not be used once the
    // object is destroyed.
    const int32_t truckId = truck->id;
    bool fired = false;
    for (int i = 0; i < 40 * aircrafttest::kTicks && Object(truckId); ++i) {
        Tick();
        // Latched, because a tracer is in flight only briefly and none need be left when the truck
        // falls.
        fired = fired || sim::TracersInFlight() > 0;
    }
    EXPECT_TRUE(fired);
    EXPECT_EQ(Object(truckId), nullptr) << "the truck stands after 40 seconds of fire";
    EXPECT_LT(gun->rounds, 400);
}

TEST_F(GunTest, AFlakSiteShootsAtTheZevAndItsBurstsDamageIt) {
    StartGround();
    MakeAs<CGun>("flaksite", 0, 0, 0, 3);
    sim::Zev* zev = HoverZev(3000, 8000, 9000);
    const int16_t before = zev->hitPoints;
    bool queued = false;
    for (int i = 0; i < 90 * aircrafttest::kTicks && zev->hitPoints == before && !zev->IsDead(); ++i) {
        // One tick at a time, so that the queue is sampled after each one and a shell that waits
        // only a few ticks is still noticed.
        TickHeld(1);
        queued = queued || sim::PendingFlakCount() > 0;
    }
    EXPECT_TRUE(queued);
    EXPECT_TRUE(zev->IsDead() || zev->hitPoints < before);
}

// Shells are queued directly, without a gun, so the test depends only on the burst tick and on the
// damage that follows it.
TEST_F(GunTest, AFlakShellBurstsAtItsTickAndDamagesWhatIsNear) {
    StartGround();
    sim::Zev* zev = HoverZev(0, 8000, 0);
    const int16_t before = zev->hitPoints;
    // A flight time of 12 quarter ticks: the burst is 12/4 - 1 = 2 ticks on.
    const uint32_t now = sim::CurrentScenario()->tick;
    sim::QueueFlak({0, 8100, 0}, now + 12 / 4 - 1);
    // The late shell sits between the two due ones, so removing the first must not make the queue
    // skip the third.
    sim::QueueFlak({0, 8100, 0}, now + 50);
    sim::QueueFlak({0, 8100, 0}, now + 12 / 4 - 1);
    TickHeld(1);
    EXPECT_EQ(sim::PendingFlakCount(), 3);
    TickHeld(1);
    EXPECT_EQ(sim::PendingFlakCount(), 1) << "both shells due at the same tick burst together";
    // The damage is given a few more ticks to arrive. Only five have passed by then, so the shell
    // due at 50 has no part in it.
    TickHeld(3);
    EXPECT_LT(zev->hitPoints, before);
}

// Angles are 16 bit with 65536 to a turn, so 182 is about one degree and the step of 91 half a
// degree. The larger the error, the higher the wanted rate: 300 wants 182, 2000 wants 546 and 4000
// wants 728.
TEST_F(GunTest, TheTraverseRateClimbsTowardTheWantedRate) {
    StartGround();
    auto* gun = MakeAs<CGun>("aasite", 0, 0, 0, 3);
    // A heading error of 2000 wants 546 a tick; the rate climbs 91 a tick.
    const struct {
        int16_t error;
        int16_t wanted;
    } cases[] = {{2000, 546}, {-2000, -546}, {4000, 728}, {300, 182}, {50, 50}};
    for (const auto& c : cases) {
        gun->sensor.sweepAngle = 0;
        gun->traverseRate = 0;
        // A negative error wraps, -2000 becoming 63536, and has to be read back as a short turn
        // the other way.
        gun->aimHeading = static_cast<uint16_t>(c.error);
        gun->Slew();
        // The first call reaches the wanted rate only if it lies within one step of 91: 50 gives
        // 50 at once, while -546 gives -91.
        const int16_t first = std::abs(c.wanted) < 91 ? c.wanted : static_cast<int16_t>(c.wanted > 0 ? 91 : -91);
        EXPECT_EQ(gun->traverseRate, first) << c.error;
        // Starting from heading 0, the new heading equals the rate, which shows that the same call
        // raises the rate and then turns by it.
        EXPECT_EQ(static_cast<int16_t>(gun->sensor.sweepAngle), first) << c.error;
    }
    gun->sensor.sweepAngle = 0;
    gun->traverseRate = 0;
    gun->aimHeading = 2000;
    std::vector<int16_t> rates;
    for (int i = 0; i < 7; ++i) {
        // The aim moves along with the gun; otherwise the error would shrink with each turn and
        // lower the wanted rate. 546 / 91 = 6 calls reach the full rate and the seventh holds it.
        gun->aimHeading = static_cast<uint16_t>(gun->sensor.sweepAngle + 2000);  // the error held at 2000
        gun->Slew();
        rates.push_back(gun->traverseRate);
    }
    EXPECT_EQ(rates, (std::vector<int16_t>{91, 182, 273, 364, 455, 546, 546}));
    // No error: nothing moves, the rate keeps its value.
    gun->aimHeading = gun->sensor.sweepAngle;
    const uint16_t heading = gun->sensor.sweepAngle;
    gun->Slew();
    EXPECT_EQ(gun->sensor.sweepAngle, heading);
    EXPECT_EQ(gun->traverseRate, 546);
}

TEST_F(GunTest, ARateOf128FiresEverySecondTickOfABurst) {
    StartGround();
    auto* gun = MakeAs<CGun>("aasite", 0, 0, 0, 1);
    gun->rate = 128;
    // Equal bounds leave the draw a single outcome, so the burst is 30 shots long.
    gun->burstMin = gun->burstMax = 30;
    sim::CWorldObject* truck = Make("truck", 0, 0, 5000, 3);
    gun->sensor.SelectTarget(truck, gun);
    gun->coolLeft = 0;
    gun->aimOffset[0] = gun->aimOffset[1] = gun->aimOffset[2] = 0;
    // Turned onto the truck first.
    for (int i = 0; i < 100 && gun->shotsLeft < 11; ++i)
        Tick();
    std::vector<int> shots;
    for (int i = 0; i < 8; ++i) {
        const int16_t before = gun->rounds;
        Tick();
        shots.push_back(before - gun->rounds);
    }
    int total = 0;
    for (size_t i = 0; i < shots.size(); ++i) {
        total += shots[i];
        if (i > 0) {
            // Whether the first measured tick fires is left open. Neighbouring ticks must differ,
            // and both possible patterns add up to 4 shots.
            EXPECT_NE(shots[i], shots[i - 1]) << "tick " << i;
        }
    }
    EXPECT_EQ(total, 4);
}

TEST_F(GunTest, ALauncherNeverEngagesAnAirborneTarget) {
    StartGround();
    auto* gun = MakeAs<CGun>("aasite", 0, 0, 0, 3);
    gun->gunFlags = sim::kGunLauncher;
    sim::Zev* zev = HoverZev(0, 8000, 5000);
    EXPECT_EQ(gun->CanEngage(zev), 0);
    sim::CWorldObject* truck = Make("truck", 0, 0, 5000, 1);
    EXPECT_EQ(gun->CanEngage(truck), 1);
    // The same Zev is accepted once the flag is changed, so the refusal above came from the
    // launcher flag and not from side, class or range.
    gun->gunFlags = sim::kGunTracers;
    EXPECT_EQ(gun->CanEngage(zev), 1);
}

// Short ranges, a zero muzzle velocity, a burst or cool-down whose maximum
// lies below its minimum and a brain of 8 or more once divided by zero.
TEST_F(GunTest, DegenerateDrawsAndRangesFireWithoutFault) {
    // Each case sets one degenerate value on a fresh gun and keeps the others ordinary. The
    // distances are picked for integer division: 4 / 8 and 20 / 32 both give 0.
    StartGround();
    const struct {
        int32_t distance;
        int16_t muzzle, burstMin, burstMax, coolMin, coolMax;
        uint8_t brain;
        uint8_t flags;
    } cases[] = {
        {4, 1400, 4, 4, 10, 10, 3, sim::kGunTracers},  // d / 8 = 0 in the lead
        {20, 1400, 4, 4, 10, 10, 3, sim::kGunFlak},    // d / 32 = 0 after the lead
        {3000, 0, 4, 4, 10, 10, 3, sim::kGunTracers},  // no muzzle velocity
        {3000, 1400, 6, 2, 10, 10, 3, sim::kGunTracers},
        {3000, 1400, 4, 4, 10, 3, 3, sim::kGunFlak},
        {3000, 1400, 4, 4, 10, 10, 8, sim::kGunTracers},
        {3000, 1400, 4, 4, 10, 10, 12, sim::kGunTracers},
    };
    for (const auto& c : cases) {
        auto* gun = MakeAs<CGun>("aasite", 0, 0, 0, 1);
        gun->muzzleVelocity = c.muzzle;
        gun->burstMin = c.burstMin;
        gun->burstMax = c.burstMax;
        gun->coolMin = c.coolMin;
        gun->coolMax = c.coolMax;
        gun->brain = c.brain;
        gun->gunFlags = c.flags;
        // The target has to be a moving object, as the lead calculation needs a velocity. A pulse
        // is used as the body, and the class and side that let the gun engage it are set by hand.
        auto* truck = dynamic_cast<sim::CMovingObject*>(
            sim::TheWorld()->CreateObject(Def("LOSpulse"), sim::kIdentityPlacement));
        ASSERT_NE(truck, nullptr);
        truck->placement.position = {0, 0, c.distance};
        truck->SetClass(4);
        truck->SetSide(3);
        truck->velocity = {64, 0, 64};
        truck->SetMoving(1);
        gun->sensor.SelectTarget(truck, gun);
        gun->coolLeft = 0;
        for (int i = 0; i < 60; ++i) {
            // Put back before each gun tick, so that the distance stays exactly at the value under
            // test. Only the gun is ticked here, not the world.
            truck->placement.position = {0, 0, c.distance};
            gun->Tick();
        }
        EXPECT_LT(gun->rounds, 400) << "distance " << c.distance << " brain " << int{c.brain};
        // Both objects are destroyed and the world ticked once, so that the next case, built on
        // the same spot, does not meet them.
        gun->Destroy();
        truck->Destroy();
        Tick();
    }
}

TEST_F(GunTest, AGunAlongsideAFriendlyGunHoldsItsFireUnlessTheBarrelIsRaised) {
    StartGround();
    auto* gun = MakeAs<CGun>("aasite", 0, 0, 0, 3);
    MakeAs<CGun>("aasite", 0, 0, 3000, 3);  // a friendly gun on the barrel line
    gun->aimError = 0;
    gun->shotsLeft = 4;
    sim::BinaryAngle pitch = 0;
    // AimAt may turn the gun, so the heading is set back to 0, straight at the target and the
    // friendly gun, before each call. The three targets lie at about 0.3, 45 and -8.5 degrees of
    // elevation.
    gun->sensor.sweepAngle = 0;
    EXPECT_EQ(gun->AimAt({0, 100, 20000}, &pitch), 0);
    gun->sensor.sweepAngle = 0;
    EXPECT_EQ(gun->AimAt({0, 20000, 20000}, &pitch), 1) << "above 5 degrees the line is clear";
    gun->sensor.sweepAngle = 0;
    EXPECT_EQ(gun->AimAt({0, -3000, 20000}, &pitch), 0) << "below the gun's own horizontal";
}

TEST_F(GunTest, ATracerThatHitsAFlareDoesNoDamage) {
    // Defined ahead of StartGround, because definitions must be in place before the world starts.
    Define("flare", {{"CFlare", {}}, {"hits", {100, 0}}}, 50, 1000000, 1000000000);
    StartGround();
    sim::CWorldObject* flare = Make("flare", 0, 0, 0);
    sim::CWorldObject* truck = Make("truck", 0, 0, 100, 3);
    const int16_t flareHp = flare->hitPoints, truckHp = truck->hitPoints;
    sim::Placement at = sim::kIdentityPlacement;
    sim::CTracer* a = sim::FireTracer(100, at, 20, 0);
    sim::CTracer* b = sim::FireTracer(100, at, 20, 0);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    // The hits are reported by hand, so no flight or collision test is involved. Each target gets
    // its own tracer, since a hit can end the round.
    a->OnHit(flare, &flare->placement.position, nullptr, 0, 0);
    b->OnHit(truck, &truck->placement.position, nullptr, 0, 0);
    EXPECT_EQ(flare->hitPoints, flareHp);
    // The loss is exactly the 20 given to FireTracer, so the flare keeping its hit points is not
    // due to a round without damage.
    EXPECT_EQ(truck->hitPoints, truckHp - 20);
    EXPECT_TRUE(b->IsDead()) << "a still object stops the round";
}

TEST_F(GunTest, EveryRoundOfTheZevsGunIsATracer) {
    StartGround();
    sim::Zev* zev = SpawnZev(0, 5000, 0);
    Hold(zev);
    // Compared as a difference, so tracers already in flight would not upset the count.
    const int32_t before = sim::TracersInFlight();
    zev->FireGunRound();
    EXPECT_EQ(sim::TracersInFlight(), before + 1);
}

TEST_F(GunTest, TheGunsBodyTurnsToItsHeadingBeforeItIsDrawn) {
    StartGround();
    auto* gun = MakeAs<CGun>("aasite", 0, 0, 0, 3);
    for (const uint16_t heading : {uint16_t{8192}, uint16_t{60000}, uint16_t{32768}, uint16_t{0}}) {
        gun->sensor.sweepAngle = heading;
        gun->PreDraw(0);
        const sim::Fix14* f = gun->placement.matrix.m[2];
        // Row 2 of the matrix is the forward axis, and its x and z give the heading. The cast to
        // 16 bits wraps the difference: 65533 against 0 counts as -3. The tolerance of 8, about
        // 0.04 degrees, covers fixed-point rounding.
        EXPECT_NEAR(static_cast<int16_t>(sim::Atan2B(f[0], f[2]) - heading), 0, 8) << heading;
        EXPECT_EQ(gun->sensor.referenceHeading, 0) << "the rest heading stays";
    }
}

} // namespace
} // namespace groundtest
