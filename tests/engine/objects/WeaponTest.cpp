// The weapon's shared parts: seekers, the lock roll's timing, what a hit
// ignores, duds, drag for every store, and the launch.
#include "WeaponFixture.h"

#include "engine/core/Matrix.h"
#include "engine/core/Player.h"
#include "engine/core/Scenario.h"
#include "engine/core/WarningSounds.h"

namespace weapontest {
namespace {

// Sets a placement on the z axis, turned about the vertical only. Starting from the identity gives
// every field a value before the position and matrix are replaced.
sim::Placement Facing(int32_t z, sim::BinaryAngle heading) {
    sim::Placement p = sim::kIdentityPlacement;
    p.position = {0, 0, z};
    sim::MatrixPitchHeading(0, heading, &p.matrix);
    return p;
}

struct SeekerCase {
    const char* name;
    int32_t distance;       // target straight ahead of the seeker
    sim::BinaryAngle aspect;  // the target's heading: 0 flies away, 32768 faces the seeker
    uint16_t ir, laser, tv;
};

TEST(Seekers, QualityByDistanceAndAspect) {
    // The infra-red figures fit a straight fall from 255 at 264000 to 0 at 528000: 396000 is half
    // way (127), and 422400 leaves 105600 / 264000 = 0.4 of 255, or 102. The tv figures fit 255 up
    // to 158400 and 0 from 264000, so 211200 gives 127.
    const SeekerCase cases[] = {
        {"close from behind", 1000, 0, 255, 255, 255},
        {"close head-on", 1000, 32768, 191, 255, 255},  // three quarters
        {"396000 from behind", 396000, 0, 127, 255, 0},
        {"laser at its full range", 422400, 0, 102, 255, 0},
        {"laser past its range", 528001, 0, 0, 0, 0},
        {"tv at its full range", 158400, 0, 255, 255, 255},
        {"tv half way down", 211200, 0, 255, 255, 127},
    };
    // At the origin with heading 0 the seeker looks along +z, so a positive z is ahead of it and a
    // negative one behind.
    const sim::Placement seeker = Facing(0, 0);
    for (const SeekerCase& c : cases) {
        SCOPED_TRACE(c.name);
        const sim::Placement target = Facing(c.distance, c.aspect);
        // All three seekers judge the same pair, so the head-on row also shows that aspect costs
        // only the infra-red one: 255 x 3 / 4 = 191, while laser and tv stay at 255.
        EXPECT_EQ(sim::IrSeekerQuality(&seeker, &target), c.ir);
        EXPECT_EQ(sim::LaserSeekerQuality(&seeker, &target), c.laser);
        EXPECT_EQ(sim::TvSeekerQuality(&seeker, &target), c.tv);
    }
    // Outside the seeker's cone: nothing.
    const sim::Placement behind = Facing(-5000, 0);
    EXPECT_EQ(sim::IrSeekerQuality(&seeker, &behind), 0);
    EXPECT_EQ(sim::RadarSeekerQuality(&seeker, &behind, 0), 0);
    // The dispatch follows the store's flags; unguided stores answer 65535.
    const sim::Placement ahead = Facing(1000, 0);
    EXPECT_EQ(sim::SeekerQuality(15, &seeker, &ahead), 255);
    // 65535 lies far above the 255 of a perfect lock, so "needs no seeker" cannot be mistaken for
    // a quality.
    EXPECT_EQ(sim::SeekerQuality(13, &seeker, &ahead), 65535);
}

// A drone that counts the missile warnings it hears, and when.
class CWarnedDrone : public sim::CMovingObject {
public:
    using CMovingObject::CMovingObject;
    // Kept in the object itself: the engine frees its objects with the
    // run, without their destructors.
    void WarnMissile(CWorldObject*, int16_t kind, int16_t) override {
        // Warnings past the 64th are neither stored nor counted, so count stays a valid bound for
        // reading ticks. The kind is still updated.
        if (count < 64)
            ticks[count++] = sim::CurrentScenario()->tick;
        lastKind = kind;
    }
    uint32_t ticks[64] = {};
    int count = 0;
    int16_t lastKind = 0;
};

using WeaponObjectTest = WeaponTest;

TEST_F(WeaponObjectTest, TheLockRollWaitsASecondAfterLaunchAndRunsEveryEighthTick) {
    StartFight();
    sim::Placement at = At(0, 30000, 20000);
    auto* drone = new CWarnedDrone(Def("drone"), sim::TheWorld()->NextDynamicId(), at);
    drone->SetClass(sim::kClassPlane);
    ASSERT_EQ(sim::ActivateNewObject(drone), drone);
    sim::CWeapon* missile = Make("AIM9L", At(0, 30000, 0));
    const int16_t zero[3] = {0, 0, 0};
    // Launched without a launcher, and never activated in the world: the loop below calls its
    // tracking by hand.
    missile->Launch(nullptr, zero);
    const uint32_t launch = missile->launchTick;
    // One tracking call before each tick, so the rolls are offered at every age from the launch
    // tick onward and the missile itself must choose among them.
    for (int i = 0; i < 60; ++i) {
        missile->TrackTarget(drone, sim::Keywords().CFlare);
        Tick();
    }
    // Without a warning ticks[0] would still hold its initial 0, and the checks below would mean
    // nothing.
    ASSERT_GT(drone->count, 0);
    // Together with the multiple of 8 below, the earliest age that can pass is 24, not 20.
    EXPECT_GE(drone->ticks[0] - launch, 20u);
    for (int i = 0; i < drone->count; ++i)
        EXPECT_EQ((drone->ticks[i] - launch) % 8, 0u);
    EXPECT_EQ(drone->lastKind, 2);  // infra-red
    // A bomb keeps no lock: no warning, no change.
    sim::CWeapon* bomb = Make("Mk82", At(0, 30000, 0));
    bomb->Launch(nullptr, zero);
    // Makes the bomb 80 ticks old, past the wait of 20 and a multiple of 8, so the timing cannot
    // be the reason it stays silent.
    bomb->launchTick -= 80;
    drone->count = 0;
    EXPECT_EQ(bomb->TrackTarget(drone, sim::Keywords().CFlare), 0);
    EXPECT_EQ(drone->count, 0);
    // Neither weapon was activated, so the test destroys and deletes both itself. The drone was
    // activated and is left to the engine.
    missile->Destroy();
    bomb->Destroy();
    delete missile;
    delete bomb;
}

TEST_F(WeaponObjectTest, AHitOnItsLauncherAnotherWeaponOrAnUnchasedFlareIsFlownThrough) {
    StartFight();
    sim::Zev* zev = SpawnZev(0, 30000, 0);
    const int16_t zero[3] = {0, 0, 0};
    const sim::WorldPoint p{0, 30000, 100};
    const sim::ShortVector up{0, 16384, 0};
    sim::CWeapon* other = Make("Mk82", At(0, 30000, 500));
    sim::Placement fp = At(0, 30000, 800);
    CWorldObject* flare = sim::ActivateNewObject(sim::TheWorld()->CreateObject(Def("flare"), fp));
    ASSERT_NE(flare, nullptr);
    // A new missile for each object, so no hit can affect the next. None is given a target, which
    // makes the flare an unchased one.
    for (CWorldObject* o : {static_cast<CWorldObject*>(zev), static_cast<CWorldObject*>(other), flare}) {
        sim::CWeapon* w = Make("AIM9L", At(0, 30000, 0));
        ASSERT_EQ(sim::ActivateNewObject(w), w);
        w->Launch(zev, zero);
        // The return value is 1 for a real hit as well, as the end of the test shows; only IsDead
        // tells the two apart.
        EXPECT_EQ(w->OnHit(o, &p, &up, 1, 0), 1);
        EXPECT_FALSE(w->IsDead());
    }
    // Chasing that flare, it hits it.
    sim::CWeapon* w = Make("AIM9L", At(0, 30000, 0));
    ASSERT_EQ(sim::ActivateNewObject(w), w);
    w->Launch(zev, zero);
    // The target is the one difference from the flare's turn in the loop.
    w->SetTarget(flare);
    EXPECT_EQ(w->OnHit(flare, &p, &up, 1, 0), 1);
    EXPECT_TRUE(w->IsDead());
}

struct DudCase {
    const char* name;
    uint8_t material;
    int32_t vy;  // the drop's fall speed
    int sparks, flashes, explosions;
};

TEST_F(WeaponObjectTest, ADroppedBombMakesSparksOrAFlashByTheSurfaceAndNeverExplodes) {
    StartFight();
    const DudCase cases[] = {
        {"water", 1, -8000, 1, 0, 0},
        {"concrete, fast", 0, -8000, 1, 0, 0},
        {"concrete, slow", 0, -100, 0, 1, 0},
        {"rock", 7, -8000, 1, 1, 0},
        {"nothing to show", 2, -8000, 0, 0, 0},
    };
    for (const DudCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The log adds up over the whole fight, so each row starts it afresh.
        effects = EffectLog{};
        // Compared with the count after the hit, so blasts already pending do not matter.
        const int16_t blasts = sim::PendingBlastCount();
        sim::CWeapon* bomb = Make("Mk82", At(0, 10, 0));
        ASSERT_EQ(sim::ActivateNewObject(bomb), bomb);
        const int16_t zero[3] = {0, 0, 0};
        bomb->Drop(nullptr, zero);
        EXPECT_EQ(bomb->armed, 0);
        // Set after the drop, so the row's fall speed holds whatever the drop left. On concrete it
        // decides the effect: -8000 gives sparks, -100 a flash.
        bomb->velocity = {0, c.vy, 0};
        const sim::WorldPoint p{0, 0, 0};
        const sim::ShortVector up{0, 16384, 0};
        // No object is passed: the bomb strikes the surface alone, and the material number picks
        // the effect.
        bomb->OnHit(nullptr, &p, &up, 1, c.material);
        EXPECT_TRUE(bomb->IsDead());
        EXPECT_EQ(effects.sparks, c.sparks);
        EXPECT_EQ(effects.flashes, c.flashes);
        EXPECT_EQ(effects.spouts + effects.debris + effects.craters, 0);
        EXPECT_EQ(sim::PendingBlastCount(), blasts);
    }
}

TEST_F(WeaponObjectTest, EveryStoreSlowsUnderDragAndAStoreOfNoTableRowFallsWithoutIt) {
    StartFight();
    static const char* const kNames[] = {"Mk82",   "Mk83", "Mk84",  "Mk82HD",  "Mk82LG",  "Mk84LG", "ECMpod",
                                         "gaspod6", "AIM9L", "AMRAAM", "gainful", "AGM88", "rockeye"};
    for (const char* name : kNames) {
        SCOPED_TRACE(name);
        sim::CWeapon* w = Make(name, At(0, 50000, 0));
        // These four take their store type from their name here; the others keep the one they were
        // made with.
        if (std::string(name) == "AGM88" || std::string(name) == "AIM9L" || std::string(name) == "AMRAAM" ||
            std::string(name) == "gainful")
            w->storeType = static_cast<int8_t>(sim::StoreTypeByText(name));
        w->velocity = {0, 0, 40000};
        // A field of its own, not worked out from the velocity, so both are set by hand.
        w->speed = 2500;
        // Ballistics is called directly, without world ticks, so nothing else changes the
        // velocity.
        for (int i = 0; i < 40; ++i)
            w->Ballistics(0);
        EXPECT_GT(w->ballistic, 0);
        EXPECT_LT(w->velocity.z, 40000);
        w->Destroy();
        delete w;
    }
    // The probe is no store: gravity alone, no coefficient.
    sim::Placement at = At(0, 50000, 0);
    // A local object: it is destroyed at the end but must not be deleted.
    sim::CWeapon loose(Def("probe"), sim::TheWorld()->NextDynamicId(), at);
    EXPECT_EQ(loose.storeType, 0);
    loose.velocity = {0, 0, 40000};
    loose.speed = 2500;
    loose.Ballistics(0);
    EXPECT_EQ(loose.ballistic, 0);
    EXPECT_EQ(loose.velocity.z, 40000);
    // One step from a vertical speed of 0 leaves exactly one step of gravity.
    EXPECT_EQ(loose.velocity.y, -Gravity());
    loose.Destroy();
}

TEST_F(WeaponObjectTest, ALaunchTakesTheLaunchersMotionSlotAndTheNearestListener) {
    StartFight();
    sim::Zev* zev = SpawnZev(0, 30000, 0);
    zev->velocity = {100, -50, 16000};
    // The launch finds its owner slot and player through whoever holds the aircraft, so this must
    // come first.
    Hold(zev);
    sim::CWarningSounds& sounds = sim::WarningSounds();
    // Each row raises a different counter, so clearing them once is enough for every row to expect
    // exactly 1.
    sounds.bombRequest = 0;
    sounds.lightMissileCount = sounds.heavyMissileCount = 0;
    struct Case {
        const char* name;
        int16_t* request;
    } cases[] = {{"Mk82", &sounds.bombRequest}, {"AIM9L", &sounds.lightMissileCount},
                 {"AGM88", &sounds.heavyMissileCount}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sim::CWeapon* w = Make(c.name, zev->placement);
        w->storeType = static_cast<int8_t>(sim::StoreTypeByText(c.name));
        // An offset that is not zero, yet the velocity below must equal the launcher's exactly.
        const int16_t offset[3] = {0, -32, 0};
        w->Launch(zev, offset);
        ASSERT_EQ(sim::ActivateNewObject(w), w);
        EXPECT_EQ(w->ownerId, slot->id);
        EXPECT_EQ(w->launcher, zev);
        EXPECT_EQ(player->lastLaunchedWeapon, w);
        EXPECT_EQ(*c.request, 1);
        EXPECT_EQ(w->velocity.x, 100);
        EXPECT_EQ(w->velocity.y, -50);
        EXPECT_EQ(w->velocity.z, 16000);
        // Gone, it is nobody's last launched weapon.
        w->Destroy();
        EXPECT_EQ(player->lastLaunchedWeapon, nullptr);
        EXPECT_EQ(w->launcher, nullptr);
    }
}

} // namespace
} // namespace weapontest
