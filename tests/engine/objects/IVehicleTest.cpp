// Wheeled vehicles: the corner plans, Ackermann angles and surface rules as
// functions; then trucks driven by the engine's own tick over a tarmac yard
// (contacts, rigid body, driver): the wait before the start, a convoy round
// the corners of a square road, two trucks meeting head on, a crater made
// ahead, a skid, and water and marsh under the wheels.
#include "VehicleFixture.h"

#include "engine/core/FixedMath.h"
#include "engine/core/Geometry.h"
#include "engine/core/Keywords.h"
#include "engine/objects/Articulate.h"
#include "engine/objects/Crater.h"
#include "engine/objects/Effect.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <deque>
#include <span>

namespace vehicletest {
namespace {

using sim::WorldPoint;

TEST(VehicleRules, CornerPlans) {
    // Cruise 675 (13500 / 20), g 51, wheelbase 68, steering up to 8192.
    struct Case {
        int16_t angle;
        int32_t radius;
        int16_t turnIn;
        int16_t speed;
    } const cases[] = {
        {0, 0, 200, 675},  // no turn: cruise speed, turn-in 200
        // 90 degrees: s = sin 45 = 11585, R = 80 s / (16384 - s) = 193,
        // turn-in c R / s = R, speed ISqrt(51 x 193 x 64 / 3) / 4.
        {16384, 193, 193, 114},
        {-16384, 193, 193, 114},  // the side does not matter
        // Nearly straight on: the corner speed would pass the cruise speed,
        // so R comes from the cruise speed (675^2 x 3 / 51 / 4).
        {32000, 6700, 246, 675},
    };
    for (const Case& c : cases) {
        const sim::CornerPlan p = sim::PlanCornerFor(c.angle, 80, 675, 51, 68, 8192);
        EXPECT_EQ(p.turnIn, c.turnIn) << c.angle;
        EXPECT_EQ(p.speed, c.speed) << c.angle;
        if (c.radius) {
            EXPECT_NEAR(p.radius, c.radius, 1) << c.angle;
        }
    }
    // The steering for the 90-degree corner: AtanB(68 x 16384 / 193), within
    // the limit; a tight limit cuts it.
    const sim::CornerPlan p = sim::PlanCornerFor(16384, 80, 675, 51, 68, 8192);
    EXPECT_EQ(p.steer, static_cast<int16_t>(sim::AtanB(68 * 16384 / 193)));
    EXPECT_EQ(sim::PlanCornerFor(16384, 80, 675, 51, 68, 1000).steer, 1000);
}

TEST(VehicleRules, AckermannTurnsTheInnerWheelMore) {
    sim::BinaryAngle a = 1, b = 1;
    sim::AckermannAngles(0, 68, 16, &a, &b);
    EXPECT_EQ(a, 0);
    EXPECT_EQ(b, 0);
    for (int16_t d : {2000, -2000, 6000, -8192}) {
        sim::AckermannAngles(static_cast<sim::BinaryAngle>(d), 68, 16, &a, &b);
        const int first = static_cast<int16_t>(a), second = static_cast<int16_t>(b);
        EXPECT_EQ(first > 0, d > 0) << d;
        EXPECT_EQ(second > 0, d > 0) << d;
        // Turning towards -x the first (left) wheel is inside, towards +x
        // the second.
        if (d > 0) {
            EXPECT_GT(std::abs(first), std::abs(second)) << d;
        } else {
            EXPECT_GT(std::abs(second), std::abs(first)) << d;
        }
    }
    // A turn so tight that its centre falls on the inner wheel's line turns
    // that wheel a quarter instead of dividing by zero; beyond the table's
    // range the arctangent goes on to the quarter.
    int16_t s = 0, c = 0;
    sim::SinCosB(8192, &s, &c);
    const int32_t R = 68 * c / s;
    sim::AckermannAngles(8192, 68, R, &a, &b);
    EXPECT_EQ(static_cast<int16_t>(a), 16384);
    EXPECT_EQ(static_cast<int16_t>(sim::AtanWide(16384)), static_cast<int16_t>(sim::AtanB(16384)));
    EXPECT_GT(static_cast<int16_t>(sim::AtanWide(40000)), static_cast<int16_t>(sim::AtanB(16384)));
    EXPECT_LT(static_cast<int16_t>(sim::AtanWide(400000)), 16385);
    EXPECT_EQ(static_cast<int16_t>(sim::AtanWide(-400000)), -static_cast<int16_t>(sim::AtanWide(400000)));
}

TEST(VehicleRules, SurfaceUnderTheWheel) {
    struct Case {
        uint8_t kind;
        bool floats, splash, soft;
        int32_t sinkLimit;
        int16_t support;
        bool bumps;
    } const cases[] = {
        {0, false, false, false, 0, 0, true},     // tarmac: bumps
        {8, false, false, false, 0, 0, true},     // deck
        {1, true, true, false, 0, 0, false},      // water floats
        {6, true, true, false, 0, 0, false},      // sea floats too
        {9, false, true, false, 0, 320, false},   // marsh: less support
        {3, false, false, false, 1280, 0, false}, // grass sinks
        {10, false, false, false, 1280, 0, false},
        {5, false, true, true, 1280, 0, false},   // sand: soft, slower sinking
        {7, false, false, false, 2560, 0, false},
        {4, false, true, false, 0, 0, false},
        {2, false, false, false, 0, 0, false},
    };
    for (const Case& c : cases) {
        const sim::WheelSurfaceEffect e = sim::WheelSurfaceRule(c.kind, 20);
        EXPECT_EQ(e.floats, c.floats) << int{c.kind};
        EXPECT_EQ(e.splash, c.splash) << int{c.kind};
        EXPECT_EQ(e.soft, c.soft) << int{c.kind};
        EXPECT_EQ(e.sinkLimit, c.sinkLimit) << int{c.kind};
        EXPECT_EQ(e.support, c.support) << int{c.kind};
        EXPECT_EQ(e.bumps, c.bumps) << int{c.kind};
    }
    EXPECT_EQ(sim::WheelSurfaceRule(5, 20).sinkScale, 135000 / 20);
    EXPECT_EQ(sim::WheelSurfaceRule(3, 20).sinkScale, 27000 / 20);
}

class DriveTest : public VehicleTest {
protected:
    void SetUp() override {
        VehicleTest::SetUp();
        yard = Place("yard", 0, 0, 0);
        Tick();
    }
    void Apply(CIVehicle* v, const char* keyword, std::vector<uint32_t> values) {
        // One entry as in the world image: keyword, count, values.
        std::vector<uint8_t> bytes;
        const auto put16 = [&](uint16_t w) {
            bytes.push_back(static_cast<uint8_t>(w));
            bytes.push_back(static_cast<uint8_t>(w >> 8));
        };
        put16(Atom(keyword));
        put16(static_cast<uint16_t>(values.size()));
        for (uint32_t x : values)
            for (int i = 0; i < 4; ++i)
                bytes.push_back(static_cast<uint8_t>(x >> (8 * i)));
        entries.push_back(bytes);
        v->ApplyProperties(sim::PropertyList(formats::ImageBytes(std::span<const uint8_t>(entries.back())), 0, 1));
    }
    static int32_t Now() { return sim::EffectTick(); }
    sim::CWorldObject* yard = nullptr;
    std::deque<std::vector<uint8_t>> entries;
};

TEST_F(DriveTest, AStraightRunReachesCruiseSpeedAndKeepsToTheLine) {
    CIVehicle* v = Vehicle(0, -3000, 0, {{0, 0, -3500}, {0, 0, 40000}}, "truck", 1);
    ASSERT_NE(v, nullptr);
    int32_t fastest = 0, wander = 0;
    for (int i = 0; i < 500; ++i) {
        Tick();
        fastest = std::max<int32_t>(fastest, v->speed);
        wander = std::max(wander, std::abs(v->placement.position.x));
    }
    // On the grass beyond the yard the throttle's law holds it somewhat
    // below its cruise speed.
    EXPECT_GE(v->speed, v->cruiseSpeed * 3 / 4);
    EXPECT_LE(fastest, v->cruiseSpeed + v->cruiseSpeed / 20);
    EXPECT_LT(wander, 20);
    EXPECT_EQ(v->path->CursorIndex(), 1);
}

TEST_F(DriveTest, WaitingKeywords) {
    CIVehicle* v = Vehicle(0, -3000, 0, {{0, 0, 0}, {0, 0, 3500}});
    ASSERT_NE(v, nullptr);
    const int32_t now = Now();
    Apply(v, "wait", {0, 0, 5});
    EXPECT_EQ(v->startTick, now + 100);
    uint32_t tick = 0;
    // What the missions ask.
    EXPECT_TRUE(sim::CarrierWaitUntil(v, &tick));
    EXPECT_EQ(tick, static_cast<uint32_t>(now + 100));
    // It stands until the tick and drives after it.
    const WorldPoint start = v->placement.position;
    Run(99);
    EXPECT_LT(std::abs(v->placement.position.z - start.z), 3);
    Run(40);
    EXPECT_GT(v->placement.position.z - start.z, 20);

    // "rwait 5": within five seconds; "rwait 5 2", whose end comes before
    // its start, waits the five.
    for (int i = 0; i < 20; ++i) {
        Apply(v, "rwait", {5});
        EXPECT_GE(v->startTick, Now());
        EXPECT_LE(v->startTick, Now() + 100);
    }
    Apply(v, "rwait", {5, 2});
    EXPECT_EQ(v->startTick, Now() + 100);
}

TEST_F(DriveTest, DriveKeywordsAndTheWheels) {
    CIVehicle* v = Vehicle(0, 0, 0, {});
    ASSERT_NE(v, nullptr);
    ASSERT_EQ(v->wheelCount, 4);
    EXPECT_EQ(v->hullCount, 4);
    EXPECT_EQ(v->wheelbase, 68);  // the diagonal of 32 x 60
    EXPECT_EQ(v->halfTrack, 16);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(v->wheels[i].flags, i < 2 ? 0xC0 : 0x00) << i;
    EXPECT_GT(v->wheels[0].spring, 0);
    EXPECT_LT(v->wheels[0].damping, 0);
    Apply(v, "fourWheelDrive", {});
    EXPECT_EQ(v->wheels[0].flags, 0x40);
    EXPECT_EQ(v->wheels[1].flags, 0x40);
    Apply(v, "vel", {20});
    EXPECT_EQ(v->cruiseSpeed, 20 * 270 / 20);
    Apply(v, "turnAngle", {90});
    EXPECT_EQ(v->maxSteer, 16384 / 20);
    Apply(v, "pathDist", {12});
    EXPECT_EQ(v->pathDist, 120);
    Apply(v, "smokeStack", {1, 2, 3});
    EXPECT_EQ(v->smokeStack[0], 16);
    EXPECT_EQ(v->smokeStack[1], 48);
    EXPECT_EQ(v->smokeStack[2], 32);
    v->vehicleFlags |= sim::kVehicleGivingWay | sim::kVehicleStopForVehicle;
    Apply(v, "avoid", {0});
    EXPECT_EQ(v->vehicleFlags & 0x2C, 0);
    Apply(v, "avoid", {1});
    EXPECT_EQ(v->vehicleFlags & 0x20, 0x20);

    // A single wheel: four-wheel drive changes nothing, nothing divides by
    // the missing second wheel.
    CIVehicle* one = Vehicle(300, 0, 0, {}, "truck1w");
    ASSERT_NE(one, nullptr);
    ASSERT_EQ(one->wheelCount, 1);
    EXPECT_EQ(one->wheels[0].flags, 0xC0);
    EXPECT_EQ(one->halfTrack, 0);
    Run(20);
}

TEST_F(DriveTest, AVehicleWithoutWheelsStandsParkedWhereItWasPut) {
    CIVehicle* v = Vehicle(0, 0, 0, {{0, 0, -3500}, {0, 0, 3500}}, "nowheels", 1);
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->wheelCount, 0);
    const WorldPoint at = v->placement.position;
    Run(100);
    ASSERT_FALSE(v->IsDead());
    EXPECT_EQ(v->Mode(), sim::kModeAtRest);
    EXPECT_EQ(v->placement.position.y, at.y);
    EXPECT_EQ(v->placement.position.z, at.z);
}

TEST_F(DriveTest, ARouteOfOnePointIsDrivenToAndStoppedAt) {
    // A route of one point: its leg has no length and no direction.
    CIVehicle* v = Vehicle(0, -2000, 0, {{0, 0, 0}});
    ASSERT_NE(v, nullptr);
    int32_t furthest = -1 << 30;
    for (int t = 0; t < 600; ++t) {
        Tick();
        furthest = std::max(furthest, v->placement.position.z);
    }
    ASSERT_FALSE(v->IsDead());
    EXPECT_GT(v->placement.position.z, -400) << "it drove towards the point";
    EXPECT_LT(furthest, 200) << "and stopped at it";
    EXPECT_LT(v->speed, 20);
}

TEST_F(DriveTest, ASpeedAboveTheTargetReversesAndRaisesTheBrakes) {
    CIVehicle* v = Vehicle(0, -3000, 0, {{0, 0, 0}, {0, 0, 3500}});
    ASSERT_NE(v, nullptr);
    Run(200);
    ASSERT_GT(v->speed, 300);
    // Below cruise speed: it pulls; above a target of 0: reversing.
    EXPECT_FALSE(v->ThrottleFor(0));
    EXPECT_EQ(v->throttle, -127);
    EXPECT_NE(v->vehicleFlags & sim::kVehicleReversing, 0);
    // A stop for a vehicle ahead: the brake targets climb by 32 a tick.
    std::vector<int> targets;
    for (int i = 0; i < 5; ++i) {
        v->vehicleFlags |= sim::kVehicleStopForVehicle;
        v->vehicleCheckTick = Now() + 1000;
        Tick();
        targets.push_back(v->wheels[2].brakeTarget);
    }
    EXPECT_EQ(targets, (std::vector<int>{32, 64, 96, 127, 127}));
}

// The road: a square of side 5000 on the yard, driven anticlockwise.
const std::vector<WorldPoint> kSquare = {{-2500, 0, -2500}, {2500, 0, -2500}, {2500, 0, 2500}, {-2500, 0, 2500}};

// The distance of p from the nearest side of the square.
int32_t OffRoad(const WorldPoint& p) {
    const int32_t dx = std::abs(std::abs(p.x) - 2500), dz = std::abs(std::abs(p.z) - 2500);
    return std::min(std::abs(p.x) <= 2500 ? dz : 1 << 30, std::abs(p.z) <= 2500 ? dx : 1 << 30);
}

TEST_F(DriveTest, AConvoyPlansItsCornersAndKeepsToTheSquare) {
    // Three trucks along the first side, heading +x, each 600 behind the
    // one before; the cursor on the second corner.
    std::vector<CIVehicle*> convoy;
    for (int i = 0; i < 3; ++i) {
        CIVehicle* v = Vehicle(-1000 - 600 * i, -2500, static_cast<sim::BinaryAngle>(-16384), kSquare, "truck", 1);
        ASSERT_NE(v, nullptr);
        convoy.push_back(v);
    }
    std::vector<int32_t> worst(3, 0), corners(3, 0);
    std::vector<bool> braked(3, false);
    std::vector<int16_t> cursor(3, 1);
    std::vector<int16_t> slowest(3, 32767);
    for (int t = 0; t < 1600; ++t) {
        Tick();
        for (int i = 0; i < 3; ++i) {
            CIVehicle* v = convoy[i];
            ASSERT_FALSE(v->IsDead());
            worst[i] = std::max(worst[i], OffRoad(v->placement.position));
            if (v->vehicleFlags & sim::kVehicleCornerBrake)
                braked[i] = true;
            if (v->path->CursorIndex() != cursor[i]) {
                cursor[i] = v->path->CursorIndex();
                ++corners[i];
            }
            if (t > 200)
                slowest[i] = std::min(slowest[i], v->speed);
        }
    }
    for (int i = 0; i < 3; ++i) {
        // Round the square at least once: four corners passed.
        EXPECT_GE(corners[i], 4) << i;
        // The corners are planned: the driver brakes for them and takes
        // them at the planned speed, not at cruise speed.
        EXPECT_TRUE(braked[i]) << i;
        EXPECT_LT(slowest[i], convoy[i]->cruiseSpeed / 2) << i;
        // A corner's arc cuts inside the square by the turn-in distance at
        // most; nobody leaves the road by more than that.
        EXPECT_LT(worst[i], 400) << i;
    }
    // In order behind each other: nobody ran into the one in front.
    for (int i = 0; i + 1 < 3; ++i)
        EXPECT_GT(sim::ApproxDistance(&convoy[i]->placement.position, &convoy[i + 1]->placement.position), 80);
}

TEST_F(DriveTest, MeetingHeadOnExactlyOneGivesWay) {
    // Two trucks on one line, nose to nose, closing at speed 500 each: the
    // avoidance of both, run at the same tick.  Close, the one that yields
    // also steers away from the other; a little further it only stops.
    struct Case {
        int32_t apart;
        uint8_t yielderFlags;
    } const cases[] = {
        {90, sim::kVehicleGivingWay | sim::kVehicleStopForVehicle},
        {600, sim::kVehicleStopForVehicle},
    };
    for (const Case& c : cases) {
        CIVehicle* a = Vehicle(1000, -c.apart / 2, 0, {{1000, 0, -3500}, {1000, 0, 3500}}, "truck", 1);
        CIVehicle* b = Vehicle(1000, c.apart / 2, static_cast<sim::BinaryAngle>(32768),
                               {{1000, 0, 3500}, {1000, 0, -3500}}, "truck", 1);
        ASSERT_NE(a, nullptr);
        ASSERT_NE(b, nullptr);
        a->velocity = {0, 0, 2000};
        b->velocity = {0, 0, -2000};
        a->speed = b->speed = 500;
        a->Avoidance();
        b->Avoidance();
        const uint8_t mask = sim::kVehicleGivingWay | sim::kVehicleStopForVehicle;
        const uint8_t fa = a->vehicleFlags & mask, fb = b->vehicleFlags & mask;
        EXPECT_TRUE((fa == 0) != (fb == 0)) << c.apart << ": exactly one gives way";
        EXPECT_EQ(fa | fb, c.yielderFlags) << c.apart;
        if (fa & sim::kVehicleGivingWay) {
            // It steers away: its away vector points at the other.
            EXPECT_GT(a->away[1], 0);
        }
        if (fb & sim::kVehicleGivingWay) {
            EXPECT_LT(b->away[1], 0);
        }
        a->Destroy();
        b->Destroy();
    }
}

TEST_F(DriveTest, HeadOnExactlyOneGivesWay) {
    // Two trucks driving at each other on lines 40 apart: within the sum of
    // their radii, so each sees the other on a collision course, though
    // their hulls clear each other.  (On lines 20 apart or less they meet:
    // the one that gives way stops and steers aside only once the gap is
    // below its radius, and the other drives on.)  They run until they have
    // passed.
    CIVehicle* a = Vehicle(0, -1500, 0, {{0, 0, -3500}, {0, 0, 3500}}, "truck", 1);
    CIVehicle* b =
        Vehicle(40, 1500, static_cast<sim::BinaryAngle>(32768), {{40, 0, 3500}, {40, 0, -3500}}, "truck", 1);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    ASSERT_LT(40, a->radius + b->radius);
    // When they first see each other exactly one gives way (stops or steers
    // away): the one that has the other more nearly ahead, the later made on
    // a tie.  (Each decides again at its own check ticks, so once they are
    // side by side the roles may change hands.)
    const uint8_t yielding = sim::kVehicleGivingWay | sim::kVehicleStopForVehicle;
    int first = -1;  // 0: a alone, 1: b alone, 2: both
    bool steered = false;
    int32_t closest = 1 << 30;
    int t = 0;
    for (; t < 600 && a->placement.position.z < b->placement.position.z + 200; ++t) {
        Tick();
        ASSERT_FALSE(a->IsDead());
        ASSERT_FALSE(b->IsDead());
        const bool ay = (a->vehicleFlags & yielding) != 0, by = (b->vehicleFlags & yielding) != 0;
        if (first < 0 && (ay || by))
            first = ay && by ? 2 : (ay ? 0 : 1);
        steered |= ((a->vehicleFlags | b->vehicleFlags) & sim::kVehicleGivingWay) != 0;
        closest = std::min(closest, sim::ApproxDistance(&a->placement.position, &b->placement.position));
    }
    EXPECT_LT(t, 600) << "they passed each other";
    EXPECT_TRUE(first == 0 || first == 1) << first;
    EXPECT_TRUE(steered) << "the one giving way steers away";
    EXPECT_GT(closest, 40) << "they never met";
}

TEST_F(DriveTest, ACraterMadeAheadStopsTheFirstTruckBeforeIt) {
    std::vector<CIVehicle*> convoy;
    for (int i = 0; i < 2; ++i) {
        CIVehicle* v = Vehicle(0, -3000 - 500 * i, 0, {{0, 0, -3900}, {0, 0, 3900}}, "truck", 1);
        ASSERT_NE(v, nullptr);
        convoy.push_back(v);
    }
    Run(150);
    CIVehicle* first = convoy[0];
    ASSERT_GT(first->speed, 300);
    // A crater 3000 ahead of it: more than it needs to stop from its speed
    // on tarmac (grip 0.6: about 1400 at speed 550) once its checks, which
    // come when half the slack over 1000 is used, have seen it.
    sim::Placement at = sim::kIdentityPlacement;
    at.position = {0, 8, first->placement.position.z + 3000};
    const int32_t craterZ = at.position.z;
    ASSERT_EQ(sim::SpawnCrater(at, {0, 16384, 0}, 1, 0, 60, 0, 0), 1);
    ASSERT_GE(sim::CraterCount(), 1);
    // Its notice brings both checks forward: the truck looks at the ground
    // at its next tick.
    EXPECT_LE(first->vehicleCheckTick, Now());
    EXPECT_EQ(first->craterCheckTick, 0);
    Tick();
    EXPECT_GE(first->craterCheckTick, Now());
    // Still far enough to drive on; it stops once its braking distance
    // reaches the crater.
    EXPECT_EQ(first->vehicleFlags & sim::kVehicleStopForCrater, 0);
    int32_t furthest = 0;
    bool stopping = false;
    for (int t = 0; t < 300; ++t) {
        Tick();
        furthest = std::max(furthest, first->placement.position.z);
        stopping |= (first->vehicleFlags & sim::kVehicleStopForCrater) != 0;
    }
    EXPECT_TRUE(stopping);
    EXPECT_LT(furthest, craterZ);
    // It stands: the last 50 ticks moved it nowhere (what is left of its
    // speed is the springs' play, under a unit a tick).
    const sim::WorldPoint stood = first->placement.position;
    Run(50);
    EXPECT_EQ(first->placement.position.z, stood.z);
    EXPECT_EQ(first->placement.position.x, stood.x);
    EXPECT_LE(first->speed, 4);
    // The second stops behind the first.
    EXPECT_LT(convoy[1]->placement.position.z, first->placement.position.z);
}

TEST_F(DriveTest, ASidewaysSlideSkidsHardAndAsksForSpeedZero) {
    CIVehicle* v = Vehicle(0, 0, 0, {{0, 0, -3500}, {0, 0, 3500}}, "truck", 1);
    ASSERT_NE(v, nullptr);
    Run(60);
    // Flung sideways fast.
    v->velocity.x = 3000;
    bool hard = false;
    int16_t throttleThen = 0;
    for (int t = 0; t < 6 && !hard; ++t) {
        Tick();
        for (int w = 2; w < 4; ++w) {
            if (v->wheels[w].flags & sim::kWheelSkidHard) {
                hard = true;
                throttleThen = v->throttle;
            }
        }
    }
    ASSERT_TRUE(hard) << "a rear wheel slides";
    EXPECT_EQ(throttleThen, -127);
    // The slide slows it: sliding friction acts against the motion.
    Run(60);
    EXPECT_LT(std::abs(v->velocity.x), 1000);
}

TEST_F(DriveTest, WaterGivesTheWheelsNoSupportMarshLess) {
    CIVehicle* dry = Vehicle(0, 0, 0, {});
    CIVehicle* wet = Vehicle(6000, 0, 0, {});
    CIVehicle* marsh = Vehicle(-6000, 0, 0, {});
    Place("pond", 0, 0, 0);
    Place("marsh", 0, 0, 0);
    ASSERT_NE(wet, nullptr);
    Run(60);
    EXPECT_EQ(dry->wheels[2].surface, 0);
    EXPECT_EQ(marsh->wheels[2].surface, 9);
    // On tarmac it rests on its springs; in the marsh lower; on the water
    // the wheels carry nothing, and only the hull holds it, lower still
    // (or it has gone under).
    EXPECT_LT(marsh->placement.position.y, dry->placement.position.y);
    EXPECT_TRUE(wet->IsDead() || wet->placement.position.y < marsh->placement.position.y);
}

} // namespace
} // namespace vehicletest
