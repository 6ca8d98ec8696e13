// The computer pilot: the steering primitives, the altitude and heading
// hold, route flight, and take-off, landing and parking at bases.
#include "AircraftFixture.h"

#include "engine/aircraft/AircraftServices.h"
#include "engine/core/Keywords.h"
#include "engine/core/WaypointPath.h"
#include "formats/ByteIo.h"

#include <string>
#include <utility>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

namespace aircrafttest {
namespace {

class PilotTest : public FlightTest {
protected:
    // A Zev in level flight along +z at the height and speed, its engines
    // running, gear up.
    sim::Zev* Airborne(int32_t y, int32_t knots, int32_t x = 0, int32_t z = 0) {
        sim::Zev* a = SpawnZev(x, y, z);
        const int32_t s = knots * 270 / sim::TicksPerSecond();
        a->velocity = {0, 0, s * 4};
        sim::StartInFlight(a, s);
        return a;
    }
    // A computer pilot takes the aircraft (a slot without a player).
    void Pilot(sim::CAircraft* a, int16_t routeMode) {
        auto* s = new sim::CPlayerSlot(1);
        ASSERT_EQ(s->AttachTo(a, routeMode), 0);
    }
};

// Waypoint commands as the world image carries them: u16 keyword, u16 n,
// n u32 values.
class Commands {
public:
    Commands& Add(uint16_t keyword, std::vector<uint32_t> values = {}) {
        const size_t at = bytes_.size();
        bytes_.resize(at + 4 + 4 * values.size());
        formats::StoreU16(bytes_.data() + at, keyword);
        formats::StoreU16(bytes_.data() + at + 2, static_cast<uint16_t>(values.size()));
        for (size_t i = 0; i < values.size(); ++i)
            formats::StoreU32(bytes_.data() + at + 4 + 4 * i, values[i]);
        ++count_;
        return *this;
    }
    sim::PropertyList List() const {
        return sim::PropertyList(formats::ImageBytes(std::span<const uint8_t>(bytes_)), 0, count_);
    }

private:
    std::vector<uint8_t> bytes_;
    uint16_t count_ = 0;
};

// The take-off keywords in the order a definition or a waypoint gives them:
// "takeOff" sets the take-off time 0 and the rotation speed of 120 knots;
// "time" (hours, minutes, seconds) and "Vr" count only after it.
TEST_F(PilotTest, TakeOffKeywordsCountOnlyAfterTakeOff) {
    StartRunway();
    const sim::KeywordAtoms& k = sim::Keywords();
    const int32_t f = sim::TicksPerSecond();
    struct Case {
        const char* name;
        Commands commands;
        uint8_t mode;
        uint32_t time;
        uint16_t rotation;
    };
    const Case cases[] = {
        {"takeOff alone", Commands().Add(k.takeOff), sim::kPilotTakeOff, 0, uint16_t(32400 / f)},
        {"time and Vr before takeOff", Commands().Add(k.time, {0, 1, 30}).Add(k.Vr, {150}).Add(k.takeOff),
         sim::kPilotTakeOff, 0, uint16_t(32400 / f)},
        {"time h m s after takeOff", Commands().Add(k.takeOff).Add(k.time, {0, 1, 30}), sim::kPilotTakeOff,
         uint32_t(90 * f), uint16_t(32400 / f)},
        {"time h m", Commands().Add(k.takeOff).Add(k.time, {1, 2}), sim::kPilotTakeOff, uint32_t(3720 * f),
         uint16_t(32400 / f)},
        {"Vr after takeOff", Commands().Add(k.takeOff).Add(k.Vr, {150}), sim::kPilotTakeOff, 0,
         uint16_t(150 * 270 / f)},
        {"a time past the tick range", Commands().Add(k.takeOff).Add(k.time, {0x7FFFFFFF}), sim::kPilotTakeOff,
         0x7FFFFFFFu, uint16_t(32400 / f)},
        {"time and Vr without takeOff", Commands().Add(k.time, {0, 0, 5}).Add(k.Vr, {150}), sim::kPilotRoute, 0, 0},
    };
    for (const Case& c : cases) {
        sim::Zev* a = Airborne(5000, 300);
        a->pilot = sim::PilotRecord{};
        a->ApplyPilotKeywords(c.commands.List());
        EXPECT_EQ(a->pilot.Mode(), c.mode) << c.name;
        EXPECT_EQ(a->pilot.takeOffTime, c.time) << c.name;
        EXPECT_EQ(a->pilot.rotationSpeed, c.rotation) << c.name;
    }
    EXPECT_EQ(32400 / f, 1620);  // the figure at the program's 20 ticks a second
}

// The route put aside while a base's path is flown is the aircraft's second
// path: the host's route calls read and replace it there, and resuming flies
// the replacement.
TEST_F(PilotTest, TheRoutePutAsideIsTheSecondPathTheHostSees) {
    StartRunway();
    sim::Zev* a = SpawnZev(0, 82, -9000);
    const sim::WorldPoint route[2] = {{0, 0, 10000}, {0, 0, 20000}};
    auto* own = new sim::CWaypointPath();
    own->SetPoints(a, route, &route[0], 2);
    a->path = own;
    EXPECT_EQ(sim::AircraftSecondPath(a), nullptr);
    a->SaveRoute();
    a->path = new sim::CWaypointPath();
    EXPECT_EQ(sim::AircraftSecondPath(a), own);
    auto* replacement = new sim::CWaypointPath();
    replacement->SetPoints(a, route, &route[1], 2);
    sim::AircraftSetSecondPath(a, replacement);
    sim::CWaypointPath::Release(own);
    a->ResumeRoute();
    EXPECT_EQ(a->path, replacement);
    EXPECT_EQ(sim::AircraftSecondPath(a), nullptr);
}

} // namespace

struct HoldCase {
    int32_t y, knots, climb;  // climb: vertical velocity at the start
};

class PilotHoldTest : public PilotTest, public testing::WithParamInterface<HoldCase> {};

TEST_P(PilotHoldTest, TheHoldKeepsAltitudeHeadingAndSpeedForAMinute) {
    const HoldCase c = GetParam();
    StartRunway();
    sim::Zev* a = Airborne(c.y, c.knots);
    a->velocity.y = c.climb;
    Pilot(a, 0);
    Tick();
    // The hold took the height and heading of its first tick.
    const int32_t y0 = a->pilot.heldAltitude;
    EXPECT_LT(std::abs(y0 - c.y), 100);
    Run(10 * kTicks);
    int32_t lo = y0, hi = y0, slow = 10000, fast = 0, drift = 0;
    for (int t = 0; t < 60 * kTicks; ++t) {
        Tick();
        lo = std::min(lo, a->placement.position.y);
        hi = std::max(hi, a->placement.position.y);
        slow = std::min(slow, Knots(a->airspeed));
        fast = std::max(fast, Knots(a->airspeed));
        drift = std::max(drift, std::abs(a->placement.position.x));
    }
    EXPECT_TRUE(a->switches & sim::kSwAutopilot);
    EXPECT_GT(lo, y0 - 600);
    EXPECT_LT(hi, y0 + 600);
    EXPECT_GT(slow, c.knots - 25);
    EXPECT_LT(fast, c.knots + 10);
    EXPECT_LT(drift, 1500);
    EXPECT_EQ(a->pilot.heldHeading[1], 16384);
}

INSTANTIATE_TEST_SUITE_P(Cruise, PilotHoldTest,
                         testing::Values(HoldCase{10000, 250, 0}, HoldCase{30000, 350, 0}, HoldCase{60000, 300, 0},
                                         HoldCase{5000, 180, 0}, HoldCase{20000, 300, 400},
                                         HoldCase{20000, 300, -400}));

} // namespace aircrafttest

namespace aircrafttest {

// Take-off from one base, three points at the route's speed, the approach
// to the other base that the last point's "land" begins, the touchdown on
// its runway, the roll-out onto its parking path and the parking at its end.
TEST_F(PilotTest, TakesOffFliesAThreePointRouteLandsAndParksAtTheOtherBase) {
    Define("routezev", {{"Zev", {}}, {"class", {1}}, {"takeOff", {}}, {"alt", {1500}}, {"vel", {250}}}, 500, 264000,
           1000000000);
    // Two bases with a runway along +z each, its threshold at the south end:
    // at home 2000 ahead of the aircraft's start, at the other base 10000
    // south of it, where a parking path besides runs on from the runway's
    // line beyond its far end and turns east to the parking spot.
    DefinePart("homerun", {{0, 10000}, {0, -7000}}, sim::kBaseRunway);
    DefinePart("awayrun", {{0, 10000}, {0, -10000}}, sim::kBaseRunway);
    DefinePart("awaypark", {{0, 5000}, {0, 23000}, {2500, 27000}}, sim::kBaseParking);
    DefineBase("home", {"homerun"});
    DefineBase("away", {"awayrun", "awaypark"});
    StartRunway();
    const sim::KeywordAtoms& k = sim::Keywords();
    sim::CBase* home = PlaceBase("home", 0, 0, 0);
    sim::CBase* away = PlaceBase("away", 40000, 0, 400000);
    ASSERT_TRUE(home && away);
    ASSERT_EQ(home->partCount, 1);
    ASSERT_EQ(away->partCount, 2);
    const int32_t unclaimed = home->parts[0].claimTick;
    const sim::WorldPoint parkingEnd{42500, 0, 427000};
    Place("runway", 40000, 0, 400000);
    // Tarmac beyond the far end of the other base's runway, where its roll
    // ends and its parking path turns east.
    for (int32_t x : {40000, 41500, 43000})
        Place("runway", x, 0, 420000);

    sim::Placement p = sim::kIdentityPlacement;
    p.position = {0, 82, -9000};
    auto* a = dynamic_cast<sim::Zev*>(sim::TheWorld()->CreateObject(Def("routezev"), p));
    ASSERT_NE(a, nullptr);
    ASSERT_EQ(sim::ActivateNewObject(a), a);
    EXPECT_EQ(a->pilot.Mode(), sim::kPilotTakeOff);
    EXPECT_EQ(a->pilot.altitude, 15000);

    const sim::WorldPoint route[3] = {{0, 0, 80000}, {40000, 0, 170000}, {40000, 0, 260000}};
    a->path = new sim::CWaypointPath();
    a->path->SetCommands(a, Commands()
                                .Add(Atom("V1"))
                                .Add(Atom("V2"))
                                .Add(Atom("V3"))
                                .Add(k.land)
                                .List());
    a->path->SetPoints(a, route, &route[0], 3);
    Pilot(a, 1);

    // Stage 1: off the ground on the runway's line, route mode within 90 s.
    int t = 0;
    for (; t < 90 * kTicks && a->pilot.Mode() == sim::kPilotTakeOff; ++t) {
        Tick();
        if (a->placement.position.y < 300) {
            EXPECT_LT(std::abs(a->placement.position.x), 300) << "tick " << t;
        }
    }
    ASSERT_EQ(a->pilot.Mode(), sim::kPilotRoute);
    EXPECT_GT(a->placement.position.y, 2000);
    EXPECT_LT(a->placement.position.z, 80000);

    // Stage 2: the three points in turn, near each when it is passed.
    int16_t last = a->path->CursorIndex();
    int reached = 0;
    for (; t < 600 * kTicks && a->pilot.Mode() == sim::kPilotRoute; ++t) {
        Tick();
        ASSERT_GT(a->placement.position.y, 1500) << "tick " << t;
        if (a->path && a->path->CursorIndex() != last) {
            const sim::WorldPoint& r = route[reached];
            const int32_t d = std::max(std::abs(r.x - a->placement.position.x), std::abs(r.z - a->placement.position.z));
            EXPECT_LT(d, 30000) << "point " << reached;
            ++reached;
            last = a->path ? a->path->CursorIndex() : -1;
        }
    }
    ASSERT_EQ(reached, 3);
    ASSERT_EQ(a->pilot.Mode(), sim::kPilotLand);

    // Stage 3: the approach to the other base's runway: the route put aside
    // for the runway path, the threshold at its south end, the runway
    // claimed, the approach speed from the wings and the mass.
    Tick();
    ++t;
    EXPECT_EQ(a->pilot.subState, 1);
    EXPECT_TRUE(a->pilot.mode & sim::kPilotRouteSaved);
    EXPECT_EQ(a->pilot.threshold[2], 390000);
    EXPECT_EQ(a->pilot.threshold[0], 40000);
    const auto claim = static_cast<uint32_t>(away->parts[0].claimTick);
    EXPECT_NE(claim, 0u);
    EXPECT_LE(sim::CurrentScenario()->tick - claim, 1u);
    EXPECT_EQ(home->parts[0].claimTick, unclaimed) << "the home runway is not claimed";
    EXPECT_GT(Knots(a->pilot.approachSpeed), 110);
    EXPECT_LT(Knots(a->pilot.approachSpeed), 180);
    // Toward the centre line: the heading turns toward the threshold.
    for (int i = 0; i < 10 * kTicks; ++i)
        Tick();
    EXPECT_EQ(a->pilot.Mode(), sim::kPilotLand);
    EXPECT_GT(a->placement.position.y, 500);

    // Stage 4: down on the other base's runway, on its centre line, past
    // the threshold and before the far end, without a bounce back into the
    // air.
    int touchdown = -1;
    for (; t < 900 * kTicks && touchdown < 0; ++t) {
        Tick();
        ASSERT_FALSE(a->IsDead()) << "tick " << t;
        if (a->collisionState & sim::kCollTouched)
            touchdown = t;
    }
    ASSERT_GE(touchdown, 0);
    EXPECT_EQ(a->pilot.Mode(), sim::kPilotLand);
    EXPECT_GT(a->placement.position.z, 390000);
    EXPECT_LT(a->placement.position.z, 410000);
    EXPECT_LT(std::abs(a->placement.position.x - 40000), 300);
    EXPECT_LT(Knots(a->airspeed), 160);

    // Stage 5: the roll-out slows it on the runway, and the parking path
    // takes it on as a taxiing aircraft.
    for (; t < 1000 * kTicks && a->pilot.Mode() == sim::kPilotLand; ++t) {
        Tick();
        ASSERT_FALSE(a->IsDead()) << "tick " << t;
        ASSERT_LT(a->placement.position.y, 200) << "tick " << t;
    }
    // (Below 40 knots; the fixture's runway is 2000 ft long, so the roll
    // runs on past its far end onto the tarmac laid there.)
    ASSERT_EQ(a->pilot.Mode(), sim::kPilotTaxi);
    EXPECT_LT(Knots(a->airspeed), 40);
    EXPECT_LT(std::abs(a->placement.position.x - 40000), 300);
    EXPECT_LT(a->placement.position.z, 430000);
    EXPECT_NE(a->pilot.mode & sim::kPilotRouteSaved, 0);
    ASSERT_NE(a->path, nullptr);
    EXPECT_EQ(a->path->CursorIndex(), 1) << "on the parking path's first leg";

    // Stage 6: along the parking path to its end, where it stops its engines
    // and stands parked, the route given back.
    for (; t < 1300 * kTicks && a->Mode() != sim::kModeAtRest; ++t) {
        Tick();
        ASSERT_FALSE(a->IsDead()) << "tick " << t;
    }
    ASSERT_EQ(a->Mode(), sim::kModeAtRest);
    EXPECT_EQ(a->pilot.mode & sim::kPilotRouteSaved, 0);
    for (int i = 0; i < a->engineCount; ++i)
        EXPECT_EQ(a->engines[i].flags & (sim::kEngRunning | sim::kEngStopping), 0) << "engine " << i;
    // Parked with its brakes on, and still so a while later.
    Run(5 * kTicks);
    for (int i = 0; i < a->legCount; ++i)
        EXPECT_EQ(a->legs[i].brakeCommand, 96) << "leg " << i;
    const sim::WorldPoint& end = parkingEnd;
    EXPECT_LT(std::max(std::abs(a->placement.position.x - end.x), std::abs(a->placement.position.z - end.z)), 400);
    EXPECT_LT(a->placement.position.y, 100);
}

} // namespace aircrafttest

namespace aircrafttest {

// Sharp corners at 300 knots: a right angle and then most of the way
// back.  The pilot rolls steeply and pulls round each, holding its height
// within 1000 of the route's and coming out on the new leg's heading.
TEST_F(PilotTest, SharpCornersOfTheRouteAreFlownLevel) {
    StartRunway();
    sim::Zev* a = Airborne(30000, 300);
    const sim::WorldPoint route[3] = {{0, 0, 60000}, {100000, 0, 60000}, {0, 0, 0}};
    a->path = new sim::CWaypointPath();
    a->path->SetPoints(a, route, &route[0], 3);
    Pilot(a, 1);
    a->pilot.altitude = 30000;
    a->pilot.speed = static_cast<uint16_t>(300 * 270 / kTicks);
    int32_t lowest = 1 << 30, highest = -(1 << 30);
    int32_t steepest = 0;  // sine of the bank
    int16_t cursor = a->path->CursorIndex();
    std::vector<int> headings;  // degrees, 10 s after each corner
    int corner = -1;
    for (int t = 0; t < 70 * kTicks; ++t) {
        Tick();
        ASSERT_FALSE(a->IsDead()) << "tick " << t;
        lowest = std::min(lowest, a->placement.position.y);
        highest = std::max(highest, a->placement.position.y);
        steepest = std::max(steepest, std::abs(int32_t{a->placement.matrix.m[0][1]}));
        if (a->path && a->path->cursor && a->path->CursorIndex() != cursor) {
            cursor = a->path->CursorIndex();
            corner = t;
        }
        if (corner >= 0 && t == corner + 10 * kTicks) {
            const auto& f = a->placement.matrix.m[2];
            headings.push_back(static_cast<int>(std::lround(std::atan2(f[0], f[2]) * 57.2958)));
        }
    }
    EXPECT_GT(lowest, 29000);
    EXPECT_LT(highest, 31000);
    EXPECT_GT(steepest, 14189) << "banked beyond 60 degrees";
    ASSERT_EQ(headings.size(), 2u);
    // East along the second leg, then toward the origin: the bearing of
    // (-100000, -60000), about -121 degrees from +z.
    EXPECT_NEAR(headings[0], 90, 15);
    EXPECT_NEAR(headings[1], -121, 15);
}

// The climb command: any rise passes, a drop is cut to the rate limit, and
// of a drop beyond 5963 the excess passes as well.
TEST_F(PilotTest, TheClimbCommandRisesFreelyAndDropsAtTheRateLimit) {
    StartRunway();
    sim::Zev* a = Airborne(30000, 300);
    const int32_t r = sim::ClimbRateLimit6();
    EXPECT_LT(r, 0);
    EXPECT_EQ(r, -(int32_t{sim::SinB(1092)} * 16384) / (int32_t{sim::CosB(1092)} * kTicks));
    struct Case {
        int32_t last, wanted, limit, expected;
    } cases[] = {
        {0, 3000, r, 3000},                                // a rise passes
        {1000, 1000 + r, r, 1000 + r},                     // a drop of exactly |r|
        {1000, 900 + r, r, 1000 + r},                      // a larger drop is cut
        {1000, 1000 - 5963, r, 1000 + r},                  // up to 5963
        {1000, 1000 - 8000, r, 1000 + r - (8000 - 5963)},  // the excess passes
        {1000, -9000, sim::kNoLimit, -9000},               // no limit
    };
    for (const Case& c : cases) {
        a->pilot.lastClimb = c.last;
        a->pilot.pullUp = 0;
        a->FlyToward(0, 16384, c.wanted, c.limit, 0, 0);
        EXPECT_EQ(a->pilot.lastClimb, c.expected) << "last " << c.last << " wanted " << c.wanted;
    }
}

TEST_F(PilotTest, APullUpRaisesTheClimbAndDecaysToNothing) {
    StartRunway();
    sim::Zev* a = Airborne(30000, 300);
    const struct {
        int32_t pull, after;
    } cases[] = {{-1, 0}, {32, 31}, {1000, 968}, {-64, -62}};
    for (const auto& c : cases) {
        a->pilot.pullUp = c.pull;
        a->FlyToward(0, 16384, 0, sim::kNoLimit, 0, 0);
        EXPECT_EQ(a->pilot.pullUp, c.after) << c.pull;
    }
    // With a point to avoid, the aircraft turns away from it: a point to
    // the right (+x) makes it roll left.
    a->pilot.memory[0] = a->pilot.memory[1] = 0;
    a->pilot.pullUp = 100;
    a->pilot.avoidance[0] = 16384;
    a->pilot.avoidance[1] = 0;
    a->FlyToward(16384, 0, 0, sim::kNoLimit, 0, 0);
    EXPECT_GT(a->aileronCommand, 0);
}

// Bank and pitch errors for targets around the aircraft.
TEST_F(PilotTest, TheBankAndPitchErrorsFollowTheTargetsSide) {
    StartRunway();
    sim::Zev* a = Airborne(30000, 300);
    auto fly = [&](int16_t dx, int16_t dz, int32_t climb) {
        for (int16_t& m : a->pilot.memory)
            m = 0;
        a->pilot.lastClimb = 0;
        a->pilot.pullUp = 0;
        a->FlyToward(dx, dz, climb, sim::kNoLimit, 0, 0);
    };
    // Ahead and above: the nose comes up, no roll.
    fly(0, 16384, 4000);
    EXPECT_GT(a->elevatorCommand, 0);
    EXPECT_EQ(a->aileronCommand, 0);
    // Square to the right: negative aileron (right wing down), the rudder
    // with it; the bank error is 90 degrees and more, so the elevator stays
    // 0 until the aircraft has rolled toward the target.
    fly(16384, 0, 0);
    EXPECT_LT(a->aileronCommand, 0);
    EXPECT_EQ(a->rudderCommand, a->aileronCommand);
    EXPECT_EQ(a->elevatorCommand, 0);
    EXPECT_EQ(a->pilot.memory[2], 0);
    // Behind and above, no bank error: the full pitch error g = 8192, not
    // the shaped one.
    fly(0, -16384, 16000);
    EXPECT_EQ(a->pilot.memory[0], 0);
    EXPECT_EQ(a->pilot.memory[2], 8192);
    // Inverted with the target below the up axis: a full roll of +-16383,
    // its sign opposite to that of right . D2.
    a->placement.matrix.m[0][0] = -16384;
    a->placement.matrix.m[1][1] = -16384;
    fly(16384, 4000, 4000);  // right . D2 < 0 with the right axis along -x
    EXPECT_EQ(a->pilot.memory[0], sim::ShapeError(16383));
    fly(-16384, 4000, 4000);
    EXPECT_EQ(a->pilot.memory[0], sim::ShapeError(-16383));
}

// The speed: throttle, afterburner and speed brake by the speed error and
// its change.
TEST_F(PilotTest, TheSpeedSetsThrottleAfterburnerAndSpeedBrake) {
    // A type with afterburners (the Zev has none).
    Define("MIG29", {{"MIG29", {}}, {"class", {1}}}, 500, 264000, 1000000000);
    StartRunway();
    sim::Placement p = sim::kIdentityPlacement;
    p.position = {0, 30000, 0};
    auto* a = dynamic_cast<sim::CAircraft*>(sim::TheWorld()->CreateObject(Def("MIG29"), p));
    ASSERT_NE(a, nullptr);
    ASSERT_EQ(sim::ActivateNewObject(a), a);
    a->SetMode(sim::kModeMoving);
    sim::StartInFlight(a, 300 * 270 / kTicks);
    const int32_t f = kTicks;
    struct Case {
        int16_t airspeed;
        int32_t wanted;
        bool burnerBefore;
        int8_t throttle;
        bool burner;
        uint16_t brake;
    } cases[] = {
        {4000, 3900, true, -127, false, 819},           // too fast: idle, brake out
        {4000, 4100, false, static_cast<int8_t>(100 - 127), false, 0},  // a little slow
        {4000, 4000 + 300, false, 127, false, 0},       // slow, under 13500/f: burner stays off
        {4000, 4000 + 300, true, 127, true, 0},         // ... and an afterburner on stays on
        {4000, 4000 + 700, false, 127, true, 0},        // far too slow: burner on
        {8900, 8950, false, static_cast<int8_t>(50 - 127), true, 0},  // above Mach 1 commanded
    };
    for (const Case& c : cases) {
        a->airspeed = c.airspeed;
        a->pilot.memory[4] = static_cast<int16_t>(c.wanted - c.airspeed);  // no change of the error
        a->switches = static_cast<uint16_t>(c.burnerBefore ? a->switches | sim::kSwAfterburner
                                                           : a->switches & ~sim::kSwAfterburner);
        a->SetSpeed(c.wanted);
        SCOPED_TRACE(testing::Message() << "airspeed " << c.airspeed << " wanted " << c.wanted);
        EXPECT_EQ(a->engines[0].throttleCommand, c.throttle);
        EXPECT_EQ((a->switches & sim::kSwAfterburner) != 0, c.burner);
        EXPECT_EQ(a->speedBrakeDrag, c.brake);
    }
    EXPECT_LT(13500 / f, 700);
    EXPECT_GT(13500 / f, 300);
    // The Zev's speed setting leaves its afterburner switch alone.
    sim::Zev* z = Airborne(30000, 300, 20000);
    z->airspeed = 4000;
    z->pilot.memory[4] = 700;
    z->SetSpeed(4700);
    EXPECT_EQ(z->engines[0].throttleCommand, 127);
    EXPECT_FALSE(z->switches & sim::kSwAfterburner);
}

} // namespace aircrafttest

namespace aircrafttest {

// A base's runway path: its first point is the threshold, the cursor on the
// point down the runway; the approach line runs out from the threshold,
// away from the runway.
TEST_F(PilotTest, ARunwayIsApproachedAlongItsLineThroughTheThreshold) {
    DefinePart("run", {{0, 10000}, {0, -10000}}, sim::kBaseRunway);
    DefineBase("field", {"run"});
    StartRunway();
    ASSERT_NE(PlaceBase("field", 0, 0, 100000), nullptr);
    sim::Zev* a = Airborne(8000, 250, 0, 20000);
    Pilot(a, 1);
    a->pilot.SetMode(sim::kPilotLand);
    a->pilot.subState = 0;
    Tick();
    ASSERT_EQ(a->pilot.Mode(), sim::kPilotLand);
    EXPECT_EQ(a->pilot.subState, 1);
    EXPECT_EQ(a->pilot.threshold[2], 90000);
    ASSERT_NE(a->path, nullptr);
    EXPECT_EQ(a->path->CursorIndex(), 1);
    // The approach runs from the far end toward the threshold.
    EXPECT_EQ(a->pilot.approachDirection[1], -16384);
}

// Wings damaged to nothing, or lost (negative force scales): the approach
// speed stays a number, the fastest the formula gives.
TEST_F(PilotTest, TheApproachSpeedWithoutWingsIsTheFastestNotACrash) {
    StartRunway();
    sim::Zev* a = Airborne(8000, 250);
    const uint16_t whole = a->ApproachSpeed();
    EXPECT_GT(whole, 0);
    const struct {
        int16_t left, right;
    } cases[] = {{0, 0}, {-67, -31}, {-67, 31}, {1, -1}};
    for (const auto& c : cases) {
        a->surfaces[0].forceScale = c.left;
        a->surfaces[1].forceScale = c.right;
        EXPECT_GT(a->ApproachSpeed(), whole) << c.left << " " << c.right;
    }
}

} // namespace aircrafttest

namespace aircrafttest {

// The second form of ClimbToPoint finds its own distance: a point far off
// to one side is steered toward whatever shift the caller gives.
TEST_F(PilotTest, ClimbToAFarPointTurnsTowardItWithAnyShift) {
    StartRunway();
    sim::Zev* a = Airborne(30000, 300);
    const struct {
        int32_t dx;
        int16_t k0;
    } cases[] = {{20000, 0}, {200000, 0}, {200000, 3}, {1500000, 0}, {-200000, 0}, {-1500000, 1}};
    for (const auto& c : cases) {
        for (int16_t& m : a->pilot.memory)
            m = 0;
        a->pilot.lastClimb = 0;
        const sim::WorldPoint p{a->placement.position.x + c.dx, 30000, a->placement.position.z};
        a->ClimbToPoint(p, 0, sim::kNoLimit, 4096, c.k0, 0, 0);
        // Right (+x) is a negative aileron.
        EXPECT_EQ(a->aileronCommand < 0, c.dx > 0) << c.dx << " k0 " << c.k0;
        EXPECT_NE(a->aileronCommand, 0) << c.dx << " k0 " << c.k0;
    }
}

} // namespace aircrafttest

namespace aircrafttest {

// A player's aircraft in fast time: after half a second of ticks without a
// drawn frame the autopilot takes over above 85 knots, and then flies the
// hold; below 85 knots it stays off.
TEST_F(PilotTest, InFastTimeAPlayersAutopilotComesOnAbove85Knots) {
    const struct {
        int32_t knots;
        bool on;
    } cases[] = {{250, true}, {90, true}, {80, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.knots);
        StartRunway();
        sim::Zev* a = Airborne(20000, c.knots);
        Hold(a);
        a->SetAutopilot(0);
        sim::CScenario* s = sim::CurrentScenario();
        s->ticksSinceRender = 0;
        a->ControlledUpdate();
        EXPECT_FALSE(a->switches & sim::kSwAutopilot);
        s->ticksSinceRender = kTicks / 2 - 1;
        a->ControlledUpdate();
        EXPECT_FALSE(a->switches & sim::kSwAutopilot);
        s->ticksSinceRender = kTicks / 2;
        a->ControlledUpdate();
        EXPECT_EQ((a->switches & sim::kSwAutopilot) != 0, c.on);
        if (c.on) {
            // The next update holds height and heading from here.
            a->ControlledUpdate();
            EXPECT_EQ(a->pilot.heldAltitude, a->placement.position.y);
            EXPECT_EQ(a->pilot.lastHoldTick, s->tick);
        }
        TearDown();
        SetUp();
    }
}

} // namespace aircrafttest

namespace aircrafttest {

// The hold begins anew, from the present height, heading and speed,
// whenever a tick went by without it; tick after tick it keeps what it has.
TEST_F(PilotTest, TheHoldBeginsAnewAfterASkippedTick) {
    StartRunway();
    sim::Zev* a = Airborne(20000, 250);
    sim::CScenario* s = sim::CurrentScenario();
    s->tick = 100;
    a->HoldAltitudeHeading();
    EXPECT_EQ(a->pilot.heldAltitude, 20000);
    const struct {
        uint32_t tick;
        int32_t y;
        int32_t held;
    } steps[] = {{101, 21000, 20000}, {102, 22000, 20000}, {104, 23000, 23000}, {105, 24000, 23000},
                 {105, 25000, 23000}, {200, 26000, 26000}};
    for (const auto& st : steps) {
        s->tick = st.tick;
        a->placement.position.y = st.y;
        a->HoldAltitudeHeading();
        EXPECT_EQ(a->pilot.heldAltitude, st.held) << "tick " << st.tick;
    }
    // A new hold takes the present heading, and at least 150 knots.
    a->placement.matrix.m[2][0] = 11585;
    a->placement.matrix.m[2][2] = 11585;
    a->airspeed = 100;
    s->tick = 300;
    a->HoldAltitudeHeading();
    EXPECT_EQ(a->pilot.heldHeading[0], 11585);
    EXPECT_EQ(a->pilot.heldSpeed, 40500 / kTicks);
}

} // namespace aircrafttest

namespace aircrafttest {

// Taxiing a path with a corner: about 25 knots on the straight, slower into
// the corner, which is turned toward the next point, then along the second
// segment.
TEST_F(PilotTest, TaxiesAlongAPathAndTurnsItsCornerTowardTheNextPoint) {
    StartRunway();
    sim::Zev* a = SpawnZev(0, 82, -9000);
    a->StartEnginesNow();
    Run(kTicks);
    const sim::WorldPoint route[3] = {{0, 0, -9000}, {0, 0, 6000}, {8000, 0, 6000}};
    a->path = new sim::CWaypointPath();
    a->path->SetPoints(a, route, &route[1], 3);
    a->pilot.SetMode(sim::kPilotTaxi);
    Pilot(a, 1);
    int fastest = 0, t = 0;
    for (; t < 120 * kTicks && a->path && a->path->CursorIndex() == 1; ++t) {
        Tick();
        fastest = std::max(fastest, Knots(a->airspeed));
        ASSERT_LT(std::abs(a->placement.position.x), 400) << "tick " << t;
    }
    ASSERT_NE(a->path, nullptr);
    EXPECT_EQ(a->path->CursorIndex(), 2);
    EXPECT_GE(fastest, 18);
    EXPECT_LE(fastest, 30);
    EXPECT_GT(a->placement.position.z, 5000);
    const int cornerTick = t;
    int32_t slowest = 100;
    for (; t < 200 * kTicks && a->placement.position.x < 5000; ++t) {
        Tick();
        if (t < cornerTick + 5 * kTicks)
            slowest = std::min(slowest, Knots(a->airspeed));
        // Never to the left of the first segment: the turn is to the right.
        ASSERT_GT(a->placement.position.x, -200) << "tick " << t;
    }
    EXPECT_LT(slowest, 10);
    EXPECT_GE(a->placement.position.x, 5000);
    EXPECT_LT(std::abs(a->placement.position.z - 6000), 400);
    EXPECT_GT(a->placement.matrix.m[2][0], 16000);  // heading east
    for (int i = 0; i < a->legCount; ++i)
        EXPECT_FALSE(a->legs[i].flags & sim::kLegBroken) << "leg " << i;
}

} // namespace aircrafttest
