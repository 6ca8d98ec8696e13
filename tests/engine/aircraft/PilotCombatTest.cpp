// The computer pilot in combat: two fighters in a duel, a missile evaded
// with decoys, a bombing run on a ground target, collision avoidance, and
// the pieces they are made of (the rescan schedule, the line of fire, the
// choice of attack, the aim at low airspeed, the dive slope at height).
#include "engine/aircraft/AircraftServices.h"
#include "engine/objects/WeaponFixture.h"

#include "engine/aircraft/AircraftIndex.h"
#include "engine/core/Random.h"
#include "engine/core/Distance.h"
#include "engine/core/Geometry.h"
#include "engine/objects/Decoy.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <vector>

namespace weapontest {
namespace {

using aircrafttest::kTicks;

class PilotCombatTest : public WeaponTest {
protected:
    void Begin(uint32_t seed = 7) {
        Define("chaff", {{"CChaff", {}}}, 20, 400000, 1000000000);
        Define("mig29", {{"MIG29", {}}, {"class", {1}}, {"detectable", {}}}, 500, 264000, 1000000000);
        Define("tracer", {{"CTracer", {}}}, 10, 1000000, 1000000000);
        Define("LOSpulse", {{"CPulse", {}}}, 10, 1000000, 1000000000);
        StartFight();
        sim::SeedRandom(seed);
    }
    // A computer-flown Zev in level flight at the height and speed, its
    // nose along the heading (binary angle, 0 along +z), on the side, its
    // sensor looking for aircraft (class 1) or ground targets.
    sim::CAircraft* Fighter(int32_t x, int32_t y, int32_t z, int32_t knots, sim::BinaryAngle heading,
                            uint16_t side, uint32_t classMask = 1u << 1, const char* type = "mig29") {
        sim::RotationMatrix m;
        sim::MatrixRotY(heading, &m);
        sim::Placement p = sim::kIdentityPlacement;
        p.position = {x, y, z};
        p.matrix = m;
        auto* a = dynamic_cast<sim::CAircraft*>(sim::TheWorld()->CreateObject(Def(type), p));
        EXPECT_NE(a, nullptr);
        EXPECT_EQ(sim::ActivateNewObject(a), a);
        a->SetMode(sim::kModeMoving);
        a->SetSide(side);
        a->flags |= sim::kObjDetectable;
        const int32_t s = knots * 270 / sim::TicksPerSecond();
        a->velocity = {(m.m[2][0] * s * 4) >> 14, 0, (m.m[2][2] * s * 4) >> 14};
        sim::StartInFlight(a, s);
        auto* slot = new sim::CPlayerSlot(static_cast<int16_t>(10 + fighters_++));
        EXPECT_EQ(slot->AttachTo(a, 0), 0);
        a->Sensor()->classMask = classMask;
        return Keep(a);
    }
    static int32_t Gap(const sim::CWorldObject* a, const sim::CWorldObject* b) {
        return sim::OctagonalDistance(a->placement.position, b->placement.position);
    }
    int fighters_ = 0;
};

} // namespace

// Two computer-flown fighters of opposite sides, one 4000 ft behind the
// other at 6000 ft: the hunter finds the other, the distance closes, the
// gun fires only within 52800 with the target in the aim cone, and the
// other goes down under its rounds within a minute.  (The one ahead looks
// for ground targets only: two that turn to fight each other end in a
// mid-air collision, see docs/computer-pilot.md.)
TEST_F(PilotCombatTest, AFighterShootsDownAnotherWithItsGunInsideTheLimits) {
    Begin();
    sim::CAircraft* blue = Fighter(0, 60000, 0, 300, 0, 1, 1u << 1, "zev");
    sim::CAircraft* red = Fighter(0, 60000, 40000, 300, 0, 3, 1u << 4, "mig29");
    const int32_t start = Gap(blue, red);
    int32_t closest = start;
    int shots = 0, outside = 0, t = 0;
    int16_t rounds = static_cast<int16_t>(blue->gunRounds);
    int32_t d = 0, c = 0;
    bool attacked = false;
    for (; t < 60 * kTicks && !red->IsDead(); ++t) {
        // The geometry the pilot saw when it pulled the trigger.
        uint16_t shift = 0;
        d = sim::Distance3(&blue->placement.position, &red->placement.position, &shift);
        c = sim::CosToPointKnown(&blue->placement, &red->placement.position, d, static_cast<uint8_t>(shift));
        Tick();
        attacked = attacked || blue->pilot.actionGroup == sim::kActionAirAttack;
        closest = std::min(closest, Gap(blue, red));
        if (blue->gunRounds != static_cast<uint16_t>(rounds)) {
            ++shots;
            // The trigger's cone is about the led aim point: the target
            // itself lies within a few degrees of it.
            if (d >= 52801 || c < 16000)
                ++outside;
            rounds = static_cast<int16_t>(blue->gunRounds);
        }
    }
    EXPECT_TRUE(attacked);
    EXPECT_LT(closest, start / 2);
    EXPECT_GT(shots, 0);
    EXPECT_EQ(outside, 0);
    ASSERT_TRUE(red->IsDead()) << "after " << t << " ticks, hit points " << red->hitPoints;
    EXPECT_EQ(red->lastAttacker, blue->controller->id);
    EXPECT_FALSE(blue->IsDead());
}

// An infra-red missile fired at a computer-flown fighter from 1.5 miles off
// its rear quarter: the seeker's warnings make the pilot drop flares (and
// now and then jink), and a flare draws the missile off in a share of the
// seeded runs; without flares the same shots hit every time.
TEST_F(PilotCombatTest, AMissileIsEvadedWithFlaresInAShareOfSeededRuns) {
    constexpr int kRuns = 20;
    int evaded[2] = {}, dropped[2] = {}, decoyed[2] = {};
    constexpr int32_t RX = -60000, RZ = -60000;
    for (int decoys = 0; decoys < 2; ++decoys) {
        for (int seed = 1; seed <= kRuns; ++seed) {
            Restart();
            fighters_ = 0;
            Begin(static_cast<uint32_t>(seed));
            sim::CAircraft* blue = Fighter(0, 60000, 0, 300, 0, 1, 1u << 4, "zev");
            if (!decoys)
                blue->flares = 0;
            // The shooter's nose on the fighter.
            const sim::BinaryAngle h = sim::Atan2B(static_cast<int16_t>(-RX / 4), static_cast<int16_t>(-RZ / 4));
            sim::CAircraft* red = Fighter(RX, 60000, RZ, 300, h, 3, 0, "zev");
            red->armament.LoadStation(1, 15, 1);  // an AIM9L
            red->armament.SelectType(15);
            ASSERT_EQ(red->armament.Fire() & 1, 1);
            const sim::SceneRing& ring = sim::Scene().activeRing;
            sim::CWeapon* missile = nullptr;
            for (sim::CWorldObject* o = sim::RingNext(ring, ring.low); o && o != ring.high; o = sim::RingNext(ring, o))
                if (sim::CWeapon* w = sim::AsWeapon(o); w && w->launcher == red)
                    missile = Keep(w);
            ASSERT_NE(missile, nullptr);
            missile->SetTarget(blue);
            const uint16_t flares = blue->flares;
            bool drawnOff = false;
            for (int t = 0; t < 15 * kTicks && !missile->IsDead(); ++t) {
                Tick();
                drawnOff = drawnOff || (missile->target && missile->target != blue);
            }
            evaded[decoys] += !blue->IsDead() && blue->hitPoints == 200 ? 1 : 0;
            dropped[decoys] += blue->flares < flares ? 1 : 0;
            decoyed[decoys] += drawnOff ? 1 : 0;
        }
    }
    std::printf("with flares: evaded %d of %d (flares dropped in %d, drawn off in %d); without: evaded %d\n",
                evaded[1], kRuns, dropped[1], decoyed[1], evaded[0]);
    // Measured: 7 of 20 with flares (17 salvos, 4 missiles drawn off), 3
    // of 20 without.
    EXPECT_GE(dropped[1], kRuns * 3 / 4);
    EXPECT_EQ(dropped[0], 0);
    EXPECT_GT(decoyed[1], 0);
    EXPECT_GT(evaded[1], evaded[0]);
    EXPECT_GE(evaded[1], kRuns / 4);
}

// A computer-flown fighter with bombs finds a bunker 2 miles ahead, flies
// the release run at between 500 and 1500 ft above it, drops when the
// predicted impact comes within reach, and its bombs fall on the bunker
// (within the armament's release tolerance) and damage it.
TEST_F(PilotCombatTest, AFighterBombsAGroundTarget) {
    Begin();
    CWorldObject* bunker = Target("bunker", 0, 0, 120000, 11, 4200);
    ASSERT_NE(bunker, nullptr);
    bunker->SetSide(3);
    bunker->flags |= sim::kObjDetectable;
    const int16_t hitPoints = bunker->hitPoints;
    sim::CAircraft* blue = Fighter(0, 12000, 0, 300, 0, 1, 1u << 11, "zev");
    const int16_t mk82 = sim::StoreTypeByText("Mk82");
    for (int16_t station : {1, 2, 3, 9, 10, 11})
        blue->armament.LoadStation(station, mk82, 1);
    int run = -1, released = -1, phase = -1;
    int32_t lowest = 1000000, highest = 0, nearest = 1000000;
    for (int t = 0; t < 40 * kTicks; ++t) {
        Tick();
        if (run < 0 && blue->pilot.actionGroup == sim::kActionReleaseRun)
            run = t;
        if (released < 0 && blue->armament.CountOfType(mk82) < 6) {
            released = t;
            phase = blue->pilot.actionPhase;
        }
        if (blue->pilot.actionGroup == sim::kActionReleaseRun && blue->pilot.actionPhase >= 1) {
            lowest = std::min(lowest, blue->placement.position.y);
            highest = std::max(highest, blue->placement.position.y);
        }
        // Where the bombs come down.
        const sim::SceneRing& ring = sim::Scene().activeRing;
        for (CWorldObject* o = sim::RingNext(ring, ring.low); o && o != ring.high; o = sim::RingNext(ring, o))
            if (sim::CWeapon* w = sim::AsWeapon(o); w && w->placement.position.y < 300)
                nearest = std::min(nearest, sim::OctagonalDistance(w->placement.position, bunker->placement.position));
    }
    EXPECT_GE(run, 0);
    EXPECT_GT(released, run);
    // The store left in the run's release phase; the run then ended.
    EXPECT_EQ(phase, 3);
    EXPECT_EQ(blue->pilot.actionGroup, 0);
    EXPECT_GT(lowest, 5000);
    EXPECT_LT(highest, 16000);
    EXPECT_LT(nearest, 2500);
    EXPECT_LT(bunker->hitPoints, hitPoints);
    EXPECT_FALSE(blue->IsDead());
}

// Two computer-flown aircraft of one side on one line at one height, the
// one behind faster by 50 or 100 knots: without avoidance it flies into the
// other.  Its avoidance scans find the other ahead, it pulls away, and they
// pass clear of each other; both are still flying 20 s on.
TEST_F(PilotCombatTest, AircraftOnACollisionCourseDoNotCollide) {
    for (const int32_t knots : {300, 350}) {
        Restart();
        fighters_ = 0;
        Begin();
        sim::CAircraft* a = Fighter(0, 60000, 0, knots, 0, 1, 0, "zev");
        sim::CAircraft* b = Fighter(0, 60000, 15000, 250, 0, 1, 0, "zev");
        int32_t closest = Gap(a, b);
        int avoided = 0;
        for (int t = 0; t < 20 * kTicks && !a->IsDead() && !b->IsDead(); ++t) {
            Tick();
            closest = std::min(closest, Gap(a, b));
            avoided += a->pilot.avoidance[0] != 0 || a->pilot.avoidance[1] != 0 ? 1 : 0;
        }
        EXPECT_FALSE(a->IsDead()) << knots;
        EXPECT_FALSE(b->IsDead()) << knots;
        EXPECT_GT(avoided, 0) << knots;
        EXPECT_GT(closest, a->radius) << knots;
    }
}

// The avoidance scan's schedule follows the nearest gap (distance less
// three quarters of both radii), for an aircraft abeam at one speed.
TEST_F(PilotCombatTest, TheAvoidanceRescanFollowsTheNearestGap) {
    struct Case {
        int32_t gap;
        uint32_t ticks;
    };
    const Case cases[] = {{2000, 2}, {2999, 2}, {5000, 4}, {10000, 8}, {30000, 2 * kTicks},
                          {80000, 4 * kTicks}, {200000, 10 * kTicks}};
    Begin();
    sim::CAircraft* a = Fighter(0, 60000, 0, 300, 0, 1, 0, "zev");
    sim::CAircraft* b = Fighter(0, 60000, 0, 300, 0, 1, 0, "zev");
    const int32_t radii = 3 * (a->radius + b->radius) / 4;
    for (const Case& c : cases) {
        b->placement.position = {c.gap + radii, 60000, 0};
        a->AvoidCollisions();
        EXPECT_EQ(a->pilot.nextAvoidanceScan - sim::CurrentScenario()->tick, c.ticks) << c.gap;
        EXPECT_EQ(a->pilot.avoidance[0], 0);
        EXPECT_EQ(a->pilot.avoidance[1], 0);
    }
    // Close ahead: the point is avoided, the next scan in 4 ticks.
    b->placement.position = {0, 60000, 1200};
    a->AvoidCollisions();
    EXPECT_EQ(a->pilot.nextAvoidanceScan - sim::CurrentScenario()->tick, 4u);
    EXPECT_GT(a->pilot.avoidance[1], 16000);
}

// The line of fire is blocked by a friend in the cones the gun may not
// cross; an enemy there, or a friend outside them, leaves it clear.
TEST_F(PilotCombatTest, TheLineOfFireIsBlockedOnlyByFriendsInItsCones) {
    struct Case {
        int32_t d;
        int16_t degrees;  // off the nose
        uint16_t side;
        uint16_t clear;
    };
    const Case cases[] = {
        {100000, 3, 1, 0},  {100000, 7, 1, 1}, {10000, 7, 1, 0}, {12000, 7, 1, 1}, {5000, 15, 1, 0},
        {6000, 15, 1, 1},   {2500, 25, 1, 0},  {3000, 25, 1, 1}, {150, 80, 1, 0},  {150, 100, 1, 1},
        {170000, 0, 1, 1},  {50000, 0, 3, 1},
    };
    Begin();
    sim::CAircraft* a = Fighter(0, 60000, 0, 300, 0, 1, 0, "zev");
    sim::CAircraft* b = Fighter(0, 60000, 0, 300, 0, 1, 0, "zev");
    for (const Case& c : cases) {
        int16_t s = 0, co = 0;
        sim::SinCosB(static_cast<sim::BinaryAngle>(c.degrees * 65536 / 360), &s, &co);
        b->placement.position = {static_cast<int32_t>(int64_t{c.d} * s / 16384), 60000,
                                 static_cast<int32_t>(int64_t{c.d} * co / 16384)};
        b->SetSide(c.side);
        EXPECT_EQ(a->LineOfFireClear(), c.clear) << c.d << " at " << c.degrees;
    }
}

// The index of the aircraft near a point gives every aircraft within the
// reach on each axis, in the list's order: random fleets spread over both
// signs and across its columns, queried at random points with reaches from
// none to more than the columns it searches, against a look at every one.
TEST_F(PilotCombatTest, TheNearAircraftIndexGivesEveryAircraftWithinReach) {
    Begin();
    std::mt19937 random(11);
    const auto within = [&](int32_t span) {
        return std::uniform_int_distribution<int32_t>(-span, span)(random);
    };
    std::vector<sim::CAircraft*> fleet;
    for (int i = 0; i < 120; ++i) {
        // Half in a block a few columns wide, half scattered far out.
        const int32_t span = i % 2 ? 300000 : 20000000;
        fleet.push_back(Fighter(within(span), 60000 + within(span / 10), within(span), 300, 0, 1));
    }
    // Some on the columns' edges.
    fleet[0]->placement.position = {131072, 60000, 0};
    fleet[1]->placement.position = {131071, 60000, 0};
    fleet[2]->placement.position = {-131072, 60000, 0};
    sim::AircraftsMoved();
    const int64_t reaches[] = {0, 1, 1000, 105600, 158400, 131072, 400000, 3000000};
    std::vector<int32_t> near;
    for (int q = 0; q < 400; ++q) {
        const sim::WorldPoint at = q < 3 ? fleet[q]->placement.position
                                         : sim::WorldPoint{within(400000), 60000 + within(40000), within(400000)};
        for (const int64_t reach : reaches) {
            sim::AircraftsNear(at, reach, &near);
            ASSERT_TRUE(std::is_sorted(near.begin(), near.end()));
            std::vector<int32_t> found = near;
            found.erase(std::unique(found.begin(), found.end()), found.end());
            ASSERT_EQ(found.size(), near.size()) << "each aircraft once";
            const auto& list = sim::AircraftList();
            for (int32_t i = 0; i < list.Count(); ++i) {
                const sim::WorldPoint& p = list[i]->placement.position;
                const bool in = std::llabs(int64_t{p.x} - at.x) < reach && std::llabs(int64_t{p.y} - at.y) < reach &&
                                std::llabs(int64_t{p.z} - at.z) < reach;
                if (in) {
                    EXPECT_TRUE(std::binary_search(near.begin(), near.end(), i))
                        << "aircraft " << i << " at " << p.x << "," << p.y << "," << p.z << " from " << at.x << ","
                        << at.y << "," << at.z << " reach " << reach;
                }
            }
        }
    }
}

// The avoidance scan and the line of fire answer from the near aircraft as
// they did from the whole list: fleets of computer-flown fighters of both
// sides packed close in random places, flown with the index and again
// without it, keep every pilot's state, every line of fire and the random
// draws the same on every tick; with the check on, no aircraft within reach
// is ever left out (the index follows the moves, the deaths and the newcomers).
TEST_F(PilotCombatTest, TheScansOfNearAircraftAnswerAsTheWholeListDoes) {
    const auto fly = [&](uint32_t seed, bool index) {
        Restart();
        fighters_ = 0;
        Begin(seed);
        sim::SetAircraftIndexUse(index);
        sim::SetAircraftIndexCheck(index);
        std::mt19937 random(seed);
        const auto within = [&](int32_t span) {
            return std::uniform_int_distribution<int32_t>(-span, span)(random);
        };
        std::vector<sim::CAircraft*> fleet;
        const auto add = [&] {
            const bool blue = random() % 2;
            fleet.push_back(Fighter(within(150000), 60000 + within(8000), within(150000), 250 + within(100),
                                    static_cast<sim::BinaryAngle>(random()), blue ? 1 : 3, 1u << 1,
                                    blue ? "zev" : "mig29"));
        };
        for (int i = 0; i < 60; ++i)
            add();
        std::vector<uint32_t> trace;
        for (int t = 0; t < 30 * kTicks; ++t) {
            if (t % kTicks == 0)
                add();  // a newcomer each second
            Tick();
            for (sim::CAircraft* a : fleet) {
                if (a->IsDead()) {
                    trace.push_back(0xDEAD);
                    continue;
                }
                const sim::CWorldObject* target = a->Sensor()->target;
                trace.insert(trace.end(),
                             {static_cast<uint32_t>(a->placement.position.x), static_cast<uint32_t>(a->placement.position.y),
                              static_cast<uint32_t>(a->placement.position.z), a->pilot.nextAvoidanceScan,
                              static_cast<uint32_t>(a->pilot.avoidance[0]), static_cast<uint32_t>(a->pilot.avoidance[1]),
                              static_cast<uint32_t>(target ? target->id : -1), a->LineOfFireClear()});
            }
            trace.push_back(sim::Random16());
        }
        EXPECT_EQ(sim::AircraftIndexMisses(), 0) << "seed " << seed;
        sim::SetAircraftIndexUse(true);
        sim::SetAircraftIndexCheck(false);
        return trace;
    };
    for (const uint32_t seed : {3u, 8u, 21u}) {
        const std::vector<uint32_t> plain = fly(seed, false);
        const std::vector<uint32_t> indexed = fly(seed, true);
        ASSERT_EQ(plain.size(), indexed.size()) << "seed " << seed;
        const auto differ = std::mismatch(plain.begin(), plain.end(), indexed.begin());
        EXPECT_TRUE(differ.first == plain.end())
            << "seed " << seed << ": first difference at " << (differ.first - plain.begin());
    }
}

// Without stores only gun attacks are taken: any aircraft in the air, and
// a ground target with fewer than 150 hit points and armour below the gun's
// damage.
TEST_F(PilotCombatTest, WithoutStoresOnlyGunAttacksAreTaken) {
    struct Case {
        int16_t hitPoints;
        uint16_t armour;
        int16_t accepted;
    };
    const Case cases[] = {{100, 2, 1}, {149, 4, 1}, {150, 2, 0}, {100, 5, 0}, {100, 10, 0}};
    Begin();
    sim::CAircraft* a = Fighter(0, 60000, 0, 300, 0, 1, 1u << 11, "zev");
    CWorldObject* ground = Target("bunker", 0, 0, 200000, 11, 4300);
    ground->SetSide(3);
    Run(3);  // the gun fires only a tick after the wheels touched
    for (const Case& c : cases) {
        a->ClearAction();
        ground->hitPoints = c.hitPoints;
        ground->SetArmour(c.armour);
        EXPECT_EQ(a->ChooseAttack(ground), c.accepted) << c.hitPoints << " " << c.armour;
        EXPECT_EQ(a->pilot.actionGroup, c.accepted ? sim::kActionStrafe : 0) << c.hitPoints << " " << c.armour;
    }
    sim::CAircraft* enemy = Fighter(0, 60000, 100000, 300, 0, 3, 0, "zev");
    a->ClearAction();
    EXPECT_EQ(a->ChooseAttack(enemy), 1);
    EXPECT_EQ(a->pilot.actionGroup, sim::kActionAirAttack);
    // Out of rounds: nothing.
    a->ClearAction();
    a->gunRounds = 0;
    EXPECT_EQ(a->ChooseAttack(enemy), 0);
    EXPECT_EQ(a->ChooseAttack(ground), 0);
}

// A missile warning at a high level starts the jinks; the pilot goes back
// to its attack no sooner than 4 seconds on.
TEST_F(PilotCombatTest, AnEvasionStartedByAMissileWarningRunsAtLeastFourSeconds) {
    Begin();
    sim::CAircraft* a = Fighter(0, 60000, 0, 300, 0, 1, 1u << 1, "zev");
    sim::CAircraft* enemy = Fighter(0, 60000, 150000, 300, 32768, 3, 0, "zev");
    (void)enemy;
    // Till the sensor has the enemy and the attack runs.
    for (int t = 0; t < 30 * kTicks && a->pilot.actionGroup != sim::kActionAirAttack; ++t)
        Tick();
    ASSERT_EQ(a->pilot.actionGroup, sim::kActionAirAttack);
    // Warnings while no flares wait to go: salvos, and the jinks now and then.
    const uint16_t flares = a->flares;
    for (int i = 0; i < 50 && a->pilot.action != sim::kActionJinks; ++i) {
        a->flaresToRelease = 0;
        a->WarnMissile(nullptr, 2, 255);
    }
    ASSERT_EQ(a->pilot.action, sim::kActionJinks);
    EXPECT_LT(a->flares, flares);
    int ticks = 0;
    while (a->pilot.action == sim::kActionJinks && ticks < 20 * kTicks && !a->IsDead()) {
        Tick();
        ++ticks;
    }
    EXPECT_GE(ticks, 4 * kTicks);
    EXPECT_LE(ticks, 8 * kTicks + 1);
}

// At an airspeed under 4 the time of flight has no speed to divide by: the
// aim stays on the target (and the run goes on) instead of a division by 0.
TEST_F(PilotCombatTest, AimingAtAnAirspeedUnderFourKeepsThePointOnTheTarget) {
    Begin();
    sim::CAircraft* a = Fighter(0, 60000, 0, 300, 0, 1, 0, "zev");
    sim::CMovingObject* drone = Drone(0, 1000, 50000, 200 * 64);
    const int16_t mk82 = sim::StoreTypeByText("Mk82");
    a->armament.LoadStation(1, mk82, 1);
    a->armament.chosenType = static_cast<uint8_t>(mk82);
    for (const int16_t speed : {0, 1, 3}) {
        a->airspeed = speed;
        sim::WorldPoint p = drone->placement.position;
        const int16_t c = a->AimPoint(drone, &p, 0);
        EXPECT_EQ(p.x, drone->placement.position.x) << speed;
        EXPECT_EQ(p.z, drone->placement.position.z) << speed;
        EXPECT_EQ(c, sim::CosToPoint(&a->placement, &drone->placement.position)) << speed;
        sim::WorldPoint q = drone->placement.position;
        a->LeadForRelease(drone, &q);
        EXPECT_EQ(q.z, drone->placement.position.z) << speed;
    }
    // At speed the moving target is led and the bomb's drop raises the aim.
    a->airspeed = 4000;
    sim::WorldPoint p = drone->placement.position;
    a->AimPoint(drone, &p, 0);
    EXPECT_GT(p.z, drone->placement.position.z);
    EXPECT_GT(p.y, drone->placement.position.y);
}

// A strafing pass from more than 13 000 ft above the target: the dive
// slope (height x 16384 / distance) is worked out without overflowing, so
// a steep dive stays the firing pass instead of turning into a pop-up.
TEST_F(PilotCombatTest, AStrafingPassFromHighAboveKeepsItsDiveSlope) {
    Begin();
    sim::CAircraft* a = Fighter(0, 150000, 0, 300, 0, 1, 0, "zev");
    CWorldObject* ground = Target("bunker", 0, 0, 100000, 11, 4400);
    a->pilot.actionGroup = a->pilot.action = sim::kActionStrafe;
    a->pilot.actionPhase = 2;
    int32_t c = 0;
    a->StrafeRun(ground, 180000, &c);
    EXPECT_EQ(a->pilot.actionPhase, 2);
    EXPECT_GT(c, 0);
}

} // namespace weapontest
