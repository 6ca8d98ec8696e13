// What follows a store's release from an aircraft: the weapon's target by
// who flies the aircraft and by the weapon's guidance, the engagement record
// and the sensor's target, the ECM switch after an ECM pod went, the
// last-release tick; a TV-guided missile aimed at the target; the targets a
// player's infra-red and TV weapons find ahead; and the eyepoint's object
// readied when the player looks through the aircraft's own eyepoint.
#include "engine/objects/WeaponFixture.h"

#include "engine/core/Distance.h"
#include "engine/core/Matrix.h"
#include "engine/core/Player.h"
#include "engine/core/PlayerSlot.h"
#include "engine/core/Scenario.h"
#include "engine/objects/Sensor.h"
#include "engine/render/ObjectEyepoint.h"
#include "engine/render/SceneManager.h"

#include <gtest/gtest.h>

#include <cmath>

namespace weapontest {
namespace {

constexpr int32_t kHeight = 20000;

class AircraftStoresTest : public WeaponTest {
protected:
    // A Zev in level flight along +z at (0, kHeight, 0) with one store of the
    // type on the station.
    sim::Zev* Loaded(int16_t type, int16_t station = 3) {
        sim::Zev* zev = SpawnZev(0, kHeight, 0);
        zev->velocity = {0, 0, 250 * 64};
        zev->airspeed = 250 * 16;
        zev->armament.LoadStation(station, type, 1);
        EXPECT_EQ(zev->armament.CountOfType(type), 1);
        return zev;
    }
    // The aircraft's station released as its release program does (the
    // aircraft's slot 22); the weapon it made.
    sim::CWeapon* ReleaseFrom(sim::Zev* zev, int16_t station = 3) {
        const int32_t before = Newest(0) ? Newest(0)->id : 0;
        const int16_t type = zev->armament.Station(station)->storeType;
        zev->ReleaseStore(station);
        EXPECT_EQ(zev->armament.CountOfType(type), 0);
        return Keep(Newest(before));
    }
    // A drone standing at the point: a moving Plane-class object, of its own
    // id, flown by a slot (a computer pilot takes on no aircraft nobody
    // flies).
    sim::CMovingObject* DroneAt(int32_t x, int32_t y, int32_t z) {
        sim::Placement at = sim::kIdentityPlacement;
        at.position = {x, y, z};
        auto* d = dynamic_cast<sim::CMovingObject*>(sim::TheWorld()->GetOrCreateObject(Def("drone"), at, nextId_++));
        EXPECT_NE(d, nullptr);
        if (!d)
            return nullptr;
        d->SetMoving(1);
        auto* drone = Keep(dynamic_cast<sim::CMovingObject*>(sim::ActivateNewObject(d)));
        if (drone) {
            EXPECT_EQ((new sim::CPlayerSlot(1))->AttachTo(drone, 0), 0);
        }
        return drone;
    }

private:
    int32_t nextId_ = 4200;
    // The live weapon of the highest id above `after`, or null.
    static sim::CWeapon* Newest(int32_t after) {
        sim::CWeapon* newest = nullptr;
        const sim::SceneRing& ring = sim::Scene().activeRing;
        for (CWorldObject* o = sim::RingNext(ring, ring.low); o && o != ring.high; o = sim::RingNext(ring, o)) {
            if (sim::CWeapon* w = sim::AsWeapon(o); w && !w->IsDead() && w->id > after &&
                                                    (!newest || w->id > newest->id))
                newest = w;
        }
        return newest;
    }
};

// A computer pilot's weapon takes the sensor's target by its guidance; a
// laser-guided one only a laser-marked target.  The anti-radiation missile
// leaves the target to itself: the engagement is remembered and the sensor
// lets go of it.  A store that leaves in a release run records the
// engagement too.  Every release sets the last-release tick.
TEST_F(AircraftStoresTest, AComputerPilotsWeaponTakesTheTargetItsGuidanceSuits) {
    StartFight();
    const struct {
        const char* name;
        int16_t type, station;
        bool marked;
        bool handed;
        bool remembered;  // the engagement recorded
        bool letGo;       // the sensor drops the target
    } cases[] = {
        // A bomb leaves in a release run, which moves on and records the
        // engagement; the sensor keeps its target.
        {"Mk82LG at a marked target", 10, 3, true, true, true, false},
        {"Mk82LG at an unmarked target", 10, 3, false, false, true, false},
        {"AIM9L", 15, 1, false, true, false, false},
        {"AGM88", 1, 3, false, true, true, true},
        {"Mk82", 13, 3, true, false, true, false},
    };
    int32_t x = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        x += 20000;
        // The air-to-air missile's drone flies at the Zev's height.
        sim::CWorldObject* target = DroneAt(x, c.type == 15 ? kHeight : 0, 60000);
        ASSERT_NE(target, nullptr);
        if (c.marked)
            target->flags |= sim::kObjLaserMarked;
        sim::Zev* zev = Loaded(c.type, c.station);
        zev->placement.position.x = x;
        for (int i = 0; i < 3; ++i)
            Tick();
        // Selected just before the release: the pilot's own re-checks of
        // its target would otherwise take part.
        zev->threats.sensor.SelectTarget(target, zev);
        ASSERT_EQ(zev->threats.sensor.target, target);
        const uint32_t now = sim::CurrentScenario()->tick;
        const int16_t engagements = sim::EngagementCount();
        sim::CWeapon* w = ReleaseFrom(zev, c.station);
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(w->target == target, c.handed);
        EXPECT_EQ(sim::EngagementCount() == engagements + 1, c.remembered);
        EXPECT_EQ(zev->threats.sensor.target == nullptr, c.letGo);
        EXPECT_EQ(zev->pilot.lastReleaseTick, now);
        zev->threats.sensor.Reset();
        zev->KillQuiet();
    }
}

// A TV-guided missile released by a computer pilot leaves turned toward the
// target, 30 degrees off the nose, within its scatter of 49 binary-angle
// units; without a target it leaves along the nose.
TEST_F(AircraftStoresTest, ATvGuidedMissileIsAimedAtTheTarget) {
    StartFight();
    sim::CWorldObject* target = DroneAt(30000, 0, 52000);  // about 30 degrees right, below
    const sim::WorldPoint from{0, kHeight, 0};
    for (bool withTarget : {true, false}) {
        SCOPED_TRACE(withTarget ? "with a target" : "without");
        sim::Zev* zev = Loaded(3);  // AGM65B
        if (withTarget) {
            zev->threats.sensor.SelectTarget(target, zev);
        }
        auto* m = dynamic_cast<sim::CMissile*>(ReleaseFrom(zev));
        ASSERT_NE(m, nullptr);
        // The seeker's line: the designation placement's forward axis.
        const sim::Fix14* f = m->designation.matrix.m[2];
        const sim::WorldPoint& t = target->placement.position;
        const double dx = t.x - from.x, dy = t.y - from.y, dz = t.z - from.z;
        const double cosine = (dx * f[0] + dy * f[1] + dz * f[2]) / 16384.0 / std::sqrt(dx * dx + dy * dy + dz * dz);
        if (withTarget) {
            EXPECT_EQ(m->freeFlight, 0);
            EXPECT_GT(cosine, std::cos(2 * 49 * 3.14159265 / 32768) - 0.002);
        } else {
            EXPECT_EQ(f[2], 16384);
            EXPECT_LT(cosine, 0.9);
        }
        zev->threats.sensor.Reset();
        zev->KillQuiet();
    }
}

// A player's infra-red missile takes the best air target of the threat list;
// a TV missile the targetable object ahead in its cone (not the aircraft
// behind it, nor what lies behind); a weapon of neither kind none.
TEST_F(AircraftStoresTest, APlayersInfraRedAndTvWeaponsFindTheirTargetsAhead) {
    StartFight();
    // The aircraft's nose, and the TV missile's seeker with it, look down
    // the line of two drones: one 60000 ahead, one as far behind.
    sim::RotationMatrix down{};
    sim::MatrixPitchHeading(static_cast<sim::BinaryAngle>(-3000), 0, &down);
    sim::Zev* zev = SpawnZev(0, kHeight, 0, &down);
    zev->velocity = {0, 0, 250 * 64};
    const sim::Fix14* f = zev->placement.matrix.m[2];
    auto along = [&](int32_t d) {
        return DroneAt(f[0] * d / 16384, kHeight + f[1] * d / 16384, f[2] * d / 16384);
    };
    sim::CMovingObject* ahead = along(60000);
    sim::CMovingObject* behind = along(-60000);
    sim::CMovingObject* plane = DroneAt(2000, kHeight + 3000, 30000);
    ASSERT_NE(ahead, nullptr);
    ASSERT_NE(behind, nullptr);
    ASSERT_NE(plane, nullptr);
    ASSERT_GT(ahead->placement.position.y, 0);
    Hold(zev);
    zev->WarnAttack(plane, 0, 0, 2);  // the threat list's aircraft entry
    const struct {
        const char* name;
        int16_t type, station;
        CWorldObject* target;
    } cases[] = {{"AIM9L", 15, 1, plane}, {"AGM65B", 3, 3, ahead}, {"Mk82", 13, 3, nullptr}};
    const sim::Placement start = zev->placement;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        zev->placement = start;  // the nose down the line again
        zev->armament.LoadStation(c.station, c.type, 1);
        sim::CWeapon* w = ReleaseFrom(zev, c.station);
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(w->target, c.target);
        Tick();
    }
}

// An ECM pod that leaves re-checks the ECM switch: with the last pod gone it
// goes off; with one pod left it stays on.
TEST_F(AircraftStoresTest, AnEcmPodThatGoesSwitchesTheEcmOffWithTheLastPod) {
    StartFight();
    for (int pods : {1, 2}) {
        SCOPED_TRACE(pods);
        sim::Zev* zev = Loaded(sim::kEcmPodType, 1);
        if (pods == 2)
            zev->armament.LoadStation(11, sim::kEcmPodType, 1);
        zev->SetEcm(1);
        ASSERT_TRUE(zev->switches & sim::kSwEcm);
        zev->ReleaseStore(1);
        ASSERT_EQ(zev->armament.CountOfType(sim::kEcmPodType), pods - 1);
        EXPECT_EQ((zev->switches & sim::kSwEcm) != 0, pods == 2);
        zev->KillQuiet();
    }
}

// A store released while the player looks through the aircraft's own
// eyepoint readies the aircraft for drawing (its pre-draw keeps the legs and
// stores for another 100 ticks); looking through another eyepoint it does
// not.
TEST_F(AircraftStoresTest, AReleaseSeenFromTheAircraftsOwnEyepointReadiesTheAircraft) {
    StartFight();
    sim::Zev* zev = Loaded(13);
    zev->armament.LoadStation(4, 13, 1);
    Hold(zev);
    auto* own = new sim::CObjectEyepoint(zev);
    auto* elsewhere = new sim::CObjectEyepoint(runway);
    elsewhere->AddUser();
    slot->SetEyepoint(own);
    for (bool looking : {false, true}) {
        SCOPED_TRACE(looking ? "through its own eyepoint" : "elsewhere");
        player->SetEyepoint(looking ? static_cast<sim::CEyepoint*>(own) : elsewhere);
        zev->legPartsTimer = 0;
        ASSERT_NE(zev->armament.Station(looking ? 4 : 3)->Release(zev, &sim::kIdentityPlacement, 1), nullptr);
        EXPECT_EQ(zev->legPartsTimer, looking ? 100 : 0);
    }
    player->SetEyepoint(nullptr);
    slot->SetEyepoint(nullptr);
    elsewhere->RemoveUser();
}

// A Zev whose acceptance of targets the test decides.
class ChoosyZev : public sim::Zev {
public:
    using sim::Zev::Zev;
    int16_t CanEngage(CWorldObject*) override { return accept; }
    int16_t accept = 1;
};

// When the release program ends, a target the aircraft no longer takes on is
// dropped from its sensor; one it still takes on stays.
TEST_F(AircraftStoresTest, TheEndOfTheReleaseProgramDropsATargetNoLongerTakenOn) {
    StartFight();
    sim::CWorldObject* target = DroneAt(0, 0, 60000);
    for (int16_t accept : {1, 0}) {
        SCOPED_TRACE(accept ? "still taken on" : "refused");
        sim::Placement at = sim::kIdentityPlacement;
        at.position = {0, kHeight, 0};
        auto* zev = new ChoosyZev(Def("zev"), 4300 + accept, at);
        ASSERT_EQ(sim::ActivateNewObject(zev), zev);
        zev->SetMode(sim::kModeMoving);
        zev->velocity = {0, 0, 250 * 64};
        zev->airspeed = 250 * 16;
        zev->threats.sensor.SelectTarget(target, zev);
        ASSERT_EQ(zev->threats.sensor.target, target);
        zev->accept = accept;
        zev->armament.LoadStation(3, 13, 1);
        zev->armament.SelectType(13);
        zev->switches |= sim::kSwMasterArm | sim::kSwReleaseArmed;
        Tick();
        EXPECT_EQ(zev->armament.CountOfType(13), 0);
        EXPECT_FALSE(zev->switches & (sim::kSwReleaseArmed | sim::kSwReleaseRunning));
        EXPECT_EQ(zev->threats.sensor.target == target, accept == 1);
        zev->threats.sensor.Reset();
        zev->KillQuiet();
    }
}

} // namespace
} // namespace weapontest
