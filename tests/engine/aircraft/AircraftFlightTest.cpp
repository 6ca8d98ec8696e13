// The aircraft flown on a flat runway: parked, the take-off run and
// rotation, a turn, a stall, and a belly landing on retracted gear.
#include "AircraftFixture.h"

#include "engine/aircraft/Armament.h"
#include "engine/core/Matrix.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace aircrafttest {
namespace {



TEST_F(FlightTest, AParkedAircraftWithItsBrakesOnStaysOnItsWheelsAndDoesNotDrift) {
    StartRunway();
    sim::Zev* a = SpawnZev(0, 82, -5000);
    // Engines at taxi power (which rolls it without brakes, see the
    // steering test) against the wheel brakes.
    a->StartEnginesNow();
    Throttle(a, -60);
    Brakes(a, 127);
    Run(2 * kTicks);  // settles onto its legs
    const sim::WorldPoint start = a->placement.position;
    int32_t lowest = start.y, highest = start.y;
    for (int t = 0; t < 60 * kTicks; ++t) {
        Tick();
        lowest = std::min(lowest, a->placement.position.y);
        highest = std::max(highest, a->placement.position.y);
    }
    const sim::WorldPoint end = a->placement.position;
    // The body rides its legs below the touchdown height and above the
    // ground, and neither sinks nor creeps.
    EXPECT_LE(highest, sim::ZevConstants().touchdownHeight);
    EXPECT_GE(lowest, 60);
    EXPECT_LE(highest - lowest, 2);
    EXPECT_LE(std::abs(end.x - start.x), 2);
    EXPECT_LE(std::abs(end.z - start.z), 2);
    EXPECT_LT(std::abs(Pitch(a)), 200);
    for (int i = 0; i < a->legCount; ++i)
        EXPECT_FALSE(a->legs[i].flags & sim::kLegBroken) << "leg " << i;
}

TEST_F(FlightTest, FullThrottleOnTheRunwayPasses120KnotsAndTheAircraftRotatesAndClimbs) {
    StartRunway();
    sim::Zev* a = SpawnZev(0, 82, -9000);
    a->StartEnginesNow();
    Throttle(a, 127);
    int passed120 = -1, airborne = -1;
    int32_t zAt120 = 0;
    for (int t = 0; t < 40 * kTicks && airborne < 0; ++t) {
        Tick();
        if (passed120 < 0 && Knots(a->airspeed) >= 120) {
            passed120 = t;
            zAt120 = a->placement.position.z;
        }
        // Rotation: the stick comes back at 125 knots.
        if (Knots(a->airspeed) >= 125)
            a->elevatorCommand = 35;
        if (a->placement.position.y > 200)
            airborne = t;
        // On the runway the nose stays on its centre line.
        if (airborne < 0) {
            ASSERT_LT(std::abs(a->placement.position.x), 200) << "tick " << t;
        }
    }
    // Twin engines at full thrust: 120 knots in 8 to 20 seconds, on the
    // runway.
    ASSERT_GE(passed120, 0);
    EXPECT_GE(passed120, 8 * kTicks);
    EXPECT_LE(passed120, 20 * kTicks);
    EXPECT_LT(zAt120, 10000);
    // It leaves the ground within a few seconds of the pull, nose up.
    ASSERT_GE(airborne, 0);
    EXPECT_LE(airborne - passed120, 8 * kTicks);
    EXPECT_GT(Pitch(a), 300);
    Run(5 * kTicks);
    EXPECT_GT(a->placement.position.y, 1000);  // climbing
    for (int i = 0; i < a->legCount; ++i)
        EXPECT_FALSE(a->legs[i].flags & sim::kLegBroken) << "leg " << i;
}

TEST_F(FlightTest, ABankedTurnAtConstantPowerHoldsItsAltitude) {
    StartRunway();
    // 3000 ft up at 220 knots, gear up, engines running at a fixed throttle.
    sim::Zev* a = SpawnZev(0, 30000, 0);
    a->StartEnginesNow();
    a->gearState = 0;
    a->PoseGear();
    a->velocity = {0, 0, sim::PerTick(220 * 270) * 4};
    Throttle(a, 90);
    const int32_t y0 = a->placement.position.y;
    int32_t lowest = y0, highest = y0;
    int lastBank = 0;
    for (int t = 0; t < 60 * kTicks; ++t) {
        // The test's pilot: the stick holds a 20 degree bank to the left and
        // the vertical speed at zero.
        const int bank = a->placement.matrix.m[0][1];  // sine of the roll
        const int target = t > 5 * kTicks ? -5600 : 0;
        a->aileronCommand = static_cast<int8_t>(std::clamp((target - bank) / 400 - (bank - lastBank) / 4, -30, 30));
        lastBank = bank;
        const int32_t climb = a->velocity.y, above = a->placement.position.y - y0;
        a->elevatorCommand = static_cast<int8_t>(std::clamp(-(climb / 16) - above / 64, -20, 25));
        Tick();
        if (t > 5 * kTicks) {
            lowest = std::min(lowest, a->placement.position.y);
            highest = std::max(highest, a->placement.position.y);
        }
    }
    // It turned through more than 30 degrees, banked all the while, and
    // stayed within 150 ft of where it started.
    sim::BinaryAngle pitch = 0, heading = 0;
    const auto& f = a->placement.matrix.m[2];
    sim::VectorAngles(f[0], f[1], f[2], &pitch, &heading);
    const int turned = std::abs(static_cast<int16_t>(heading));
    EXPECT_GT(turned, 5461);
    EXPECT_LT(a->placement.matrix.m[0][1], -3000);
    EXPECT_GT(lowest, y0 - 1500);
    EXPECT_LT(highest, y0 + 1500);
    EXPECT_FALSE(a->IsDead());
}

// The stick at cruise height, gear up: three seconds of each input from
// level flight.  The elevator commands the load: at 275 knots the Zev flies
// level near 1 g with the stick centred, and the wings' lift table (its peak
// near 12 degrees) lets a full pull reach the 7 g the type is built for; at
// 400 knots the same.  The ailerons roll it at a rate that grows with the
// stick.  (A lift that wraps round in 16 bits instead turns over as the
// angle grows: a full pull then gives under 3 g and the nose hardly rises.)
TEST_F(FlightTest, AtCruiseTheStickCommandsTheLoadAndTheRollRate) {
    StartRunway();
    struct Case {
        int knots, elevator, aileron;
        double leastLoad, mostLoad;  // peak load factor, g
        double leastRoll;            // peak roll rate, degrees a second
    } const cases[] = {
        {275, 0, 0, 0.8, 1.4, 0},      {275, 40, 0, 2.5, 4.0, 0},   {275, 77, 0, 4.0, 6.0, 0},
        {275, 127, 0, 5.5, 8.0, 0},    {400, 127, 0, 5.5, 8.0, 0},  {275, 0, 40, 0.8, 1.4, 45},
        {275, 0, 78, 0.8, 1.4, 90},    {275, 0, 127, 0.8, 1.4, 150},
    };
    int16_t lastPitch = -32768;
    double lastRoll = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.knots << " knots, elevator " << c.elevator << ", aileron " << c.aileron);
        sim::Zev* a = SpawnZev(0, 30000, 0);
        a->StartEnginesNow();
        a->gearState = 0;
        a->PoseGear();
        a->velocity = {0, 0, sim::PerTick(c.knots * 270) * 4};
        Throttle(a, 100);
        double load = -10, roll = 0;
        for (int t = 0; t < 3 * kTicks; ++t) {
            a->elevatorCommand = static_cast<int8_t>(c.elevator);
            a->aileronCommand = static_cast<int8_t>(c.aileron);
            const sim::WorldPoint before = a->velocity;
            Tick();
            // The acceleration along the body's up axis, gravity taken out.
            const auto& up = a->placement.matrix.m[1];
            const double dv[3] = {double(a->velocity.x - before.x), double(a->velocity.y - before.y + Gravity()),
                                  double(a->velocity.z - before.z)};
            load = std::max(load, (dv[0] * up[0] + dv[1] * up[1] + dv[2] * up[2]) / 16384 / Gravity());
            roll = std::max(roll, std::fabs(std::ldexp(double(a->spin.z), a->spin.e)) * kTicks * 57.2958);
        }
        EXPECT_GE(load, c.leastLoad);
        EXPECT_LE(load, c.mostLoad);
        EXPECT_GE(roll, c.leastRoll);
        // At 275 knots more stick lifts the nose higher, or rolls faster.
        if (c.knots == 275 && c.aileron == 0) {
            EXPECT_GT(Pitch(a), lastPitch);
            lastPitch = Pitch(a);
        }
        if (c.aileron != 0) {
            EXPECT_GT(roll, lastRoll);
            lastRoll = roll;
        }
        a->Destroy();
        Tick();
    }
}

TEST_F(FlightTest, AClimbHeldUntilTheSpeedIsGoneStallsAndTheNoseDrops) {
    StartRunway();
    sim::Zev* a = SpawnZev(0, 82, -9000);
    a->StartEnginesNow();
    Throttle(a, 127);
    int16_t highestPitch = -32768;
    int32_t slowest = 32767;
    int16_t afterPeak = 32767;
    for (int t = 0; t < 60 * kTicks; ++t) {
        Tick();
        if (Knots(a->airspeed) >= 125 || a->placement.position.y > 200)
            a->elevatorCommand = 35;
        if (a->placement.position.y > 3000)
            Throttle(a, -127);  // power off in the climb
        const int16_t p = Pitch(a);
        if (p > highestPitch) {
            highestPitch = p;
        } else if (highestPitch > 4000) {
            afterPeak = std::min(afterPeak, p);
            slowest = std::min(slowest, Knots(a->airspeed));
        }
        if (afterPeak < 0)
            break;
    }
    // The nose went up steeply, the speed bled away below flying speed with
    // the stick still back, and the nose fell through the horizon.
    EXPECT_GT(highestPitch, 4000);
    EXPECT_LT(slowest, 100);
    EXPECT_LT(afterPeak, 0);
    EXPECT_GT(a->placement.position.y, 3000);
}

TEST_F(FlightTest, GearRaisedOnTheRunwayLetsTheAirframeScrapeAndStop) {
    StartRunway();
    sim::Zev* a = SpawnZev(0, 82, -5000);
    Run(kTicks);
    a->gearState = static_cast<int8_t>(-a->gearState);  // the gear lever up
    Run(5 * kTicks);
    EXPECT_EQ(a->gearState, 0);
    int scraped = 0;
    for (int t = 0; t < 5 * kTicks; ++t) {
        // The airframe points are the contacts after the legs.
        for (uint8_t i = static_cast<uint8_t>(a->legCount); i < a->contactCount; ++i)
            scraped += a->contacts[i].touching ? 1 : 0;
        Tick();
    }
    EXPECT_GT(scraped, 0);
    // The belly rests below the wheels' height, and the aircraft stays put.
    EXPECT_LT(a->placement.position.y, 60);
    EXPECT_GT(a->placement.position.y, 0);
    EXPECT_FALSE(a->IsDead());
}

// The stores on the stations hang at their pylons while the aircraft is
// drawn with the ordnance to be seen, follow it as it moves, and go after
// 100 ticks without a draw; without the option none is made.
TEST_F(FlightTest, TheVisibleStoresHangAtTheirPylonsWhileTheAircraftIsDrawn) {
    blocks.sim.ticksPerSecond = 20;
    Define("zev", {{"Zev", {}}, {"class", {1}}, {"sta", {uint32_t(-130), uint32_t(-4), uint32_t(-27)}}, {"sta", {0, 20, uint32_t(-42)}}}, 500, 264000,
           1000000000);
    // Type 1 (one on the outer stations) with a definition of its name.
    Define(sim::StoreType(1).name, {{"CWeapon", {}}}, 30, 264000, 1000000000);
    StartWorld();
    runway = Place("runway", 0, 0, 0);
    sim::Zev* a = SpawnZev(0, 82, -5000);
    a->armament.LoadStation(1, 1, 1);
    ASSERT_EQ(a->armament.Station(1)->count, 1);
    Run(1);
    a->PreDraw(0);
    EXPECT_EQ(a->armament.Station(1)->visible, nullptr);  // the option is off

    blocks.sim.optionBits |= zabi::kSimOptVisibleOrdnance;
    a->PreDraw(0);
    const sim::CWorldObject* store = a->armament.Station(1)->visible;
    ASSERT_NE(store, nullptr);
    EXPECT_EQ(a->armament.Station(2)->visible, nullptr);  // an empty station shows nothing
    for (int t = 0; t < 40; ++t) {
        a->PreDraw(0);
        Tick();
    }
    store = a->armament.Station(1)->visible;
    ASSERT_NE(store, nullptr);
    // Under the left wing, where the pylon is (the aircraft sits level).
    EXPECT_NEAR(store->placement.position.x, a->placement.position.x - 130, 2);
    EXPECT_NEAR(store->placement.position.y, a->placement.position.y - 27, 2);
    EXPECT_NEAR(store->placement.position.z, a->placement.position.z - 4, 2);
    for (int t = 0; t < 101; ++t)
        Tick();
    EXPECT_EQ(a->armament.Station(1)->visible, nullptr);
}

// The release program runs in the aircraft's tick: armed with a station
// selected, the store goes (its weapon made from the store's definition),
// the program ends and both release switches come off.
TEST_F(FlightTest, TheReleaseProgramDropsTheSelectedStoreInTheTick) {
    blocks.sim.ticksPerSecond = 20;
    Define("zev", {{"Zev", {}}, {"class", {1}}, {"sta", {uint32_t(-130), uint32_t(-4), uint32_t(-27)}}}, 500,
           264000, 1000000000);
    Define(sim::StoreType(1).name, {{"CWeapon", {}}}, 30, 264000, 1000000000);
    StartWorld();
    runway = Place("runway", 0, 0, 0);
    sim::Zev* a = SpawnZev(0, 20000, 0);
    a->armament.LoadStation(1, 1, 1);
    a->armament.SelectType(1);
    a->armament.SetQuantity(1);
    a->switches = static_cast<uint16_t>(a->switches | sim::kSwMasterArm | sim::kSwReleaseArmed);
    for (int t = 0; t < 10 && (a->switches & (sim::kSwReleaseArmed | sim::kSwReleaseRunning)); ++t)
        Tick();
    EXPECT_EQ(a->armament.Station(1)->count, 0);
    EXPECT_EQ(a->switches & (sim::kSwReleaseArmed | sim::kSwReleaseRunning), 0);
}

// The drawn legs: a part object per extended leg while the aircraft is
// drawn, nested in it at the leg's anchor; gone with the gear, after 100
// ticks without a draw, and with the aircraft.
TEST_F(FlightTest, TheLegsPartsFollowTheGearAndTheDrawing) {
    blocks.sim.ticksPerSecond = kTicks;
    Define("zev", {{"Zev", {}}, {"class", {1}}}, 500, 264000, 1000000000);
    for (const char* leg : {"zevng", "zevlg", "zevrg"})
        Define(leg, {}, 40, 264000, 1000000000);
    StartWorld();
    runway = Place("runway", 0, 0, 0);
    sim::Zev* a = SpawnZev(0, 82, -5000);
    sim::Zev* b = SpawnZev(3000, 82, -5000);
    // Made by the first ticks, so that the first picture shows them.
    Run(1);
    a->PreDraw(0);
    for (int i = 0; i < 3; ++i) {
        const sim::CWorldObject* part = a->legParts[i];
        ASSERT_NE(part, nullptr) << i;
        EXPECT_NE(part->nestLink, nullptr) << i;
        // At the leg's anchor (the aircraft sits level).
        EXPECT_NEAR(part->placement.position.x, a->placement.position.x + a->legs[i].anchor[0], 2) << i;
        EXPECT_NEAR(part->placement.position.z, a->placement.position.z + a->legs[i].anchor[2], 2) << i;
    }
    EXPECT_NE(b->legParts[0], nullptr);
    EXPECT_NE(b->legParts[0], a->legParts[0]);
    EXPECT_NE(a->legParts[0], a->legParts[1]);

    // Drawn every tick they stay; the gear raised takes them away.
    for (int t = 0; t < 120; ++t) {
        a->PreDraw(0);
        Tick();
    }
    EXPECT_NE(a->legParts[1], nullptr);
    a->gearState = static_cast<int8_t>(-a->gearState);
    for (int t = 0; t < 5 * kTicks; ++t) {
        a->PreDraw(0);
        Tick();
    }
    EXPECT_EQ(a->gearState, 0);
    for (sim::CWorldObject* part : a->legParts)
        EXPECT_EQ(part, nullptr);

    // Not drawn for 100 ticks: released; the aircraft's end takes them too.
    Run(100);
    EXPECT_EQ(b->legParts[2], nullptr);
    b->PreDraw(0);
    ASSERT_NE(b->legParts[2], nullptr);
    Run(99);
    EXPECT_NE(b->legParts[2], nullptr);
    Run(2);
    EXPECT_EQ(b->legParts[2], nullptr);
    b->PreDraw(0);
    ASSERT_NE(b->legParts[0], nullptr);
    b->Destroy();
    for (sim::CWorldObject* part : b->legParts)
        EXPECT_EQ(part, nullptr);
    Run(2);
}

} // namespace
} // namespace aircrafttest

namespace aircrafttest {

// A touchdown on the runway's centre line at 125 knots sinking at 1000 ft a
// minute, the stick held a little back and the aileron and rudder neutral
// (the three wheels touch within a tick or two): nothing breaks, and the
// roll-out stays
// straight (within 1 degree of the heading and 50 units of the line for
// five seconds); the legs' side forces do not kick the yaw.
TEST_F(FlightTest, ACentreLineTouchdownWithNeutralControlsRollsOutStraight) {
    StartRunway();
    sim::RotationMatrix noseUp;
    sim::MatrixRotX(500, &noseUp);
    sim::Zev* a = SpawnZev(0, 300, -40000, &noseUp);
    a->StartEnginesNow();
    Throttle(a, -127);
    const int32_t s = 125 * 270 / kTicks;
    const int32_t sink = 1000 * 10 * 64 / 60 / kTicks;  // 1000 ft/min in 1/64 unit a tick
    a->velocity = {0, -sink, s * 4};
    int touchdown = -1;
    double worst = 0;
    int32_t drift = 0;
    for (int t = 0; t < 10 * kTicks; ++t) {
        a->elevatorCommand = 35;
        Tick();
        if (touchdown < 0 && (a->legs[1].compression < 0 || a->legs[2].compression < 0)) {
            touchdown = t;
            EXPECT_GT(Knots(a->airspeed), 118);
        }
        if (touchdown >= 0 && t <= touchdown + 5 * kTicks) {
            const auto& f = a->placement.matrix.m[2];
            worst = std::max(worst, std::abs(std::atan2(f[0], f[2]) * 57.2958));
            drift = std::max(drift, std::abs(a->placement.position.x));
        }
    }
    ASSERT_GE(touchdown, 0);
    EXPECT_LT(worst, 1.0) << "degrees off the heading";
    EXPECT_LT(drift, 50);
    for (int i = 0; i < a->legCount; ++i)
        EXPECT_FALSE(a->legs[i].flags & sim::kLegBroken) << "leg " << i;
}

} // namespace aircrafttest
