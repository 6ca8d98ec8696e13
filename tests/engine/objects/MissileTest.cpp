// Missiles and rockets: the classes' constants, the motors' times, the
// designation line, the gimbal and the rocket's hit.
#include "WeaponFixture.h"

#include "engine/core/Scenario.h"

namespace weapontest {
namespace {

// Checks missiles, rockets and the runway bomb against fixed numbers, first as a table of
// constants for each kind and tick rate, then in flight. The flight tests make a weapon through
// the shared fixture, launch it, activate it, and only then step the world tick by tick while
// reading its state. Speeds, target or aim are set by hand, so each test isolates one rule: motor
// timing, speed limit, gimbal or reach.
struct ConstantsCase {
    sim::MissileKind kind;
    int16_t f;
    int16_t acceleration, top;
    int32_t burn;
    int16_t turn;
};

// The two AIM9L rows show the scaling from 20 to 30 ticks a second: top speed and turn shrink by
// 20/30 (5580 to 3720, 182 to 121), acceleration by its square (140 to 62), and burn grows by
// 30/20 (44 to 66).
TEST(MissileConstants, FollowTheTickRate) {
    const ConstantsCase cases[] = {
        {sim::MissileKind::AIM9L, 20, 140, 5580, 44, 182},
        {sim::MissileKind::AIM9L, 30, 62, 3720, 66, 121},
        {sim::MissileKind::AGM65, 20, 50, 3348, 400, 45},
        {sim::MissileKind::AMRAAM, 20, 111, 8928, 80, 100},
        {sim::MissileKind::HVR, 20, 833, 32767, 12, 0},
        {sim::MissileKind::Durndl, 20, 150, 32767, 140, 0},
    };
    for (const ConstantsCase& c : cases) {
        const sim::MissileConstants k = sim::ConstantsOf(c.kind, c.f);
        EXPECT_EQ(k.acceleration, c.acceleration) << static_cast<int>(c.kind) << " at " << c.f;
        EXPECT_EQ(k.topSpeed, c.top) << static_cast<int>(c.kind) << " at " << c.f;
        EXPECT_EQ(k.burn, c.burn) << static_cast<int>(c.kind) << " at " << c.f;
        EXPECT_EQ(k.turn, c.turn) << static_cast<int>(c.kind) << " at " << c.f;
    }
}

using MissileTest = WeaponTest;

// Launches with no launcher and a zero offset, before activation; anything that must be set ahead
// of the launch cannot go through here.
sim::CMissile* Launched(WeaponTest* t, sim::CWeapon* w) {
    auto* m = dynamic_cast<sim::CMissile*>(w);
    EXPECT_NE(m, nullptr);
    const int16_t zero[3] = {0, 0, 0};
    m->Launch(nullptr, zero);
    EXPECT_EQ(sim::ActivateNewObject(m), m);
    (void)t;
    return m;
}

TEST_F(MissileTest, TheRunwayBombLightsItsMotorFiveSecondsAfterReleaseAndBurnsTwo) {
    StartFight();
    sim::CMissile* d = Launched(this, Make("durndl", At(0, 200000, 0)));
    d->velocity = {0, 0, 16000};
    EXPECT_FALSE(d->MotorBurning());
    EXPECT_EQ(d->armed, 1);
    uint32_t lit = 0, out = 0;
    for (int i = 0; i < 200 && !d->IsDead(); ++i) {
        Tick();
        // Zero means not seen yet, so each age is latched once, and the end of the burn counts
        // only after the motor has been seen alight.
        if (!lit && d->MotorBurning())
            lit = d->Age();
        if (lit && !out && !d->MotorBurning())
            out = d->Age();
    }
    EXPECT_EQ(lit, 5u * 20 + 1);
    // The table's burn of 140 ticks for this bomb is 7 * 20, so it counts from release and
    // includes the five seconds of waiting.
    EXPECT_EQ(out, 7u * 20 + 1);
}

TEST_F(MissileTest, ARocketHasNoTopSpeedAndDealsNoBlast) {
    StartFight();
    sim::CMissile* r = Launched(this, Make("HVR", At(0, 100000, 0)));
    r->velocity = {0, 0, 64000};
    r->speed = 4000;
    for (int i = 0; i < 12; ++i)
        Tick();
    // Ten of the twelve ticks must add the full 833, giving at least 12330; the table's top speed
    // of 32767 is the int16_t maximum and does not bind here.
    EXPECT_GE(r->speed, 4000 + 10 * 833);
    const int16_t blasts = sim::PendingBlastCount();
    const sim::WorldPoint p = r->placement.position;
    const sim::ShortVector up{0, 16384, 0};
    r->OnHit(nullptr, &p, &up, 1, 0);
    EXPECT_TRUE(r->IsDead());
    EXPECT_EQ(sim::PendingBlastCount(), blasts);
    EXPECT_EQ(effects.spouts + effects.debris, 0);
}

TEST_F(MissileTest, AHomingMissileDropsATargetOutsideItsGimbalAndThenFallsAlongItsVelocity) {
    StartFight();
    // The drone is behind the missile: far outside its gimbal.
    sim::CMovingObject* drone = Drone(0, 30000, -20000, 0);
    sim::CMissile* m = Launched(this, Make("AGM88", At(0, 30000, 0)));
    m->velocity = {0, 0, 16000};
    m->speed = 1000;
    m->SetTarget(drone);
    for (int i = 0; i < 20 && m->target; ++i)
        Tick();
    EXPECT_EQ(m->target, nullptr);
    for (int i = 0; i < 100; ++i)
        Tick();
    EXPECT_FALSE(m->MotorBurning());
    EXPECT_LT(m->velocity.y, 0);
    // The body follows the velocity.
    EXPECT_LT(m->placement.matrix.m[2][1], 0);
}

TEST_F(MissileTest, AnAirToGroundMissileFarFromItsDesignatedPointFliesFree) {
    StartFight();
    struct Case {
        int32_t distance;
        uint8_t freeFlight;
    } cases[] = {// Within reach the steering direction's sum passes 16 bits from
                 // about 111 000 on: it is scaled, not wrapped, and the missile steers.
                 {100000, 0}, {111000, 0}, {150000, 0}, {200000, 0}, {216001, 1}, {900000, 1}};
    for (const Case& c : cases) {
        // Made by hand because the aim has to be set between creation and launch.
        sim::CMissile* m = dynamic_cast<sim::CMissile*>(Make("AGM65", At(0, 30000, 0)));
        ASSERT_NE(m, nullptr);
        m->storeType = 2;
        sim::Placement aim = At(0, 0, c.distance);
        aim.matrix.flags = sim::kAxisGeneral;  // a designation
        m->SetLaunchAim(&aim);
        // Still steering before the launch, so a 1 read later comes from the launch or the ticks
        // after it.
        EXPECT_EQ(m->freeFlight, 0);
        const int16_t zero[3] = {0, 0, 0};
        m->Launch(nullptr, zero);
        ASSERT_EQ(sim::ActivateNewObject(m), m);
        for (int i = 0; i < 12; ++i)
            Tick();
        EXPECT_EQ(m->freeFlight, c.freeFlight) << c.distance;
        m->Destroy();
    }
}

} // namespace
} // namespace weapontest
