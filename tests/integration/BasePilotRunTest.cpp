// Computer pilots at the sample world's air bases, drawn from the built data
// bases by the static engine: at every base a computer-flown Zev starts on
// the apron, taxis along the taxiway to the runway, takes off along it,
// flies a route round and back, lands on the runway, and taxis to the
// parking place, where it stands parked with its brakes on.  At the combat
// home base the route's last leg also meets the runway's line at 45 degrees
// one to three miles short of the threshold (a short final joined at an
// angle).
#include "support/WorldScene.h"

#include "engine/aircraft/Zev.h"
#include "engine/game/FrameHooks.h"
#include "engine/core/Keywords.h"
#include "engine/core/Matrix.h"
#include "engine/core/PlayerSlot.h"
#include "engine/core/WaypointPath.h"
#include "engine/core/World.h"
#include "engine/render/SceneManager.h"
#include "formats/ByteIo.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

namespace {

using testsupport::SceneCamera;
using testsupport::WorldScene;

// Waypoint commands as the world image carries them: u16 keyword, u16 n
// (no values here).
class Commands {
public:
    Commands& Add(uint16_t keyword) {
        const size_t at = bytes_.size();
        bytes_.resize(at + 4);
        formats::StoreU16(bytes_.data() + at, keyword);
        formats::StoreU16(bytes_.data() + at + 2, 0);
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

struct BaseCase {
    const char* name;
    uint32_t mission;
    const char* models;  // data base names in the build's bin folder
    const char* terrain;
    int32_t x, z;        // the base's place
    int16_t heading;     // degrees
    bool parking;        // mission 19's rule closes its base's parking
};

void PrintTo(const BaseCase& c, std::ostream* os) {
    *os << c.name;
}

// The bases of the sample world where computer pilots fly
// (worlds/training.zw, main.zw): the home base of the training missions and
// mission 19's, the home base of the combat missions and mission 4's field
// base, whose runway lies on the flat ground of its pad by the sea.  (The
// network arenas' bases have the home base's layout, but their data base
// has no computer-flown type.)
const BaseCase kBases[] = {
    {"TrainingHome", 20, "VeskTrainingModels", "VeskTrainingTerrain", 0, 0, 0, true},
    {"Mission19Base", 19, "VeskTrainingModels", "VeskTrainingTerrain", 618444, -319796, 0, false},
    {"CombatHome", 4, "VeskModels", "VeskTerrain", 0, 0, 0, true},
    {"Mission4Field", 4, "VeskModels", "VeskTerrain", 400000, -150000, 0, true},
};

// The route's last two points (base axes): the last leg, at whose end the
// pilot is told to land, flown in toward the runway's line from the south.
struct FinalCase {
    const char* name;  // empty: the route every base is tried with
    double x3, z3, x4, z4;
};

// 45 degrees to the line, from the east or the west, meeting it 1, 2 or 3
// nautical miles (6076 ft) short of the threshold (0, -45000).
constexpr double kNm = 60761, kLeg = 70711;  // a leg of 10 000 ft
const FinalCase kStandardFinal = {"", 60000, -250000, 0, -200000};
const FinalCase kShortFinals[] = {
    {"East1nm", kLeg, -45000 - kNm - kLeg, 0, -45000 - kNm},
    {"East2nm", kLeg, -45000 - 2 * kNm - kLeg, 0, -45000 - 2 * kNm},
    {"West2nm", -kLeg, -45000 - 2 * kNm - kLeg, 0, -45000 - 2 * kNm},
    {"East3nm", kLeg, -45000 - 3 * kNm - kLeg, 0, -45000 - 3 * kNm},
    {"West3nm", -kLeg, -45000 - 3 * kNm - kLeg, 0, -45000 - 3 * kNm},
};

void PrintTo(const FinalCase& c, std::ostream* os) {
    *os << (*c.name ? c.name : "the route round");
}

using RunCase = std::tuple<BaseCase, FinalCase>;

// The base's layout (content/models/shapes/taxiway.shp, runway.shp,
// parking.shp) in its own axes: x east, z north along the runway.
// The taxi out: from the start on the apron to the taxiway's first point,
// then along it.
constexpr double kTaxiway[6][2] = {{2500, -15500}, {2500, -20000}, {1500, -45000}, {900, -48000}, {0, -48500}, {0, -46000}};
constexpr double kSpot[2] = {2500, -9000};

class BasePilotRun : public testing::TestWithParam<RunCase> {
protected:
    static const BaseCase& Base() { return std::get<0>(GetParam()); }
    // Base axes to world and back.
    sim::WorldPoint World(double x, double z) const {
        const BaseCase& c = Base();
        const double h = c.heading * M_PI / 180;
        return {static_cast<int32_t>(std::lround(c.x + x * std::cos(h) + z * std::sin(h))), 0,
                static_cast<int32_t>(std::lround(c.z - x * std::sin(h) + z * std::cos(h)))};
    }
    void Local(const sim::WorldPoint& p, double* x, double* z) const {
        const BaseCase& c = Base();
        const double h = c.heading * M_PI / 180, dx = p.x - c.x, dz = p.z - c.z;
        *x = dx * std::cos(h) - dz * std::sin(h);
        *z = dx * std::sin(h) + dz * std::cos(h);
    }
    // Distance from the taxiway's polyline (base axes).
    static double FromTaxiway(double x, double z) {
        double best = 1e12;
        for (int i = 0; i + 1 < 6; ++i) {
            const double ax = kTaxiway[i][0], az = kTaxiway[i][1], bx = kTaxiway[i + 1][0], bz = kTaxiway[i + 1][1];
            const double sx = bx - ax, sz = bz - az, l2 = sx * sx + sz * sz;
            const double t = std::clamp(((x - ax) * sx + (z - az) * sz) / l2, 0.0, 1.0);
            best = std::min(best, std::hypot(x - ax - t * sx, z - az - t * sz));
        }
        return best;
    }
    double Heading(const sim::CAircraft* a) const {
        const auto& f = a->placement.matrix.m[2];
        return std::atan2(f[0], f[2]) * 180 / M_PI - Base().heading;
    }
};

double Wrap(double degrees) {
    while (degrees > 180)
        degrees -= 360;
    while (degrees < -180)
        degrees += 360;
    return degrees;
}

TEST_P(BasePilotRun, TaxisTakesOffFliesLandsAndParks) {
    const BaseCase& c = Base();
    const FinalCase& final = std::get<1>(GetParam());
    WorldScene scene;
    testsupport::SceneOptions options;
    options.mission = c.mission;
    options.models = std::string(ZEV_BIN_DIR) + "/" + c.models + ".db";
    options.terrain = std::string(ZEV_BIN_DIR) + "/" + c.terrain + ".db";
    ASSERT_TRUE(scene.Start(options)) << scene.Error();
    sim::CWorld* world = sim::TheWorld();
    // The mission's own aircraft (the player's on the runway's south end,
    // mission 4's raiders passing the field base) are removed: the base is
    // what is tried here.
    std::vector<sim::CDistance*> others;
    for (int b = 0; b < sim::CWorld::kBuckets; ++b)
        for (sim::CDistance* o = world->Bucket(b); o; o = o->hashLink)
            if (dynamic_cast<sim::CAircraft*>(o))
                others.push_back(o);
    for (sim::CDistance* o : others)
        o->Kill();
    const sim::WorldPoint start = World(2500, -15500);
    scene.SetCamera(SceneCamera{{start.x, 600, start.z}, 0, 0});
    scene.Frame();

    // On the apron, facing the taxiway's first point (south in base axes).
    sim::Placement p = sim::kIdentityPlacement;
    sim::MatrixRotY(static_cast<sim::BinaryAngle>((180 + c.heading) * 65536 / 360), &p.matrix);
    p.position = {start.x, 80, start.z};
    sim::CWorldObject* made = world->CreateObject(world->FindDefinition(world->InternAtom("zev")), p);
    auto* a = dynamic_cast<sim::Zev*>(made);
    ASSERT_NE(a, nullptr);
    ASSERT_EQ(sim::ActivateNewObject(a), a);
    a->SetMode(sim::kModeMoving);
    a->pilot.SetMode(sim::kPilotTakeOff);
    a->pilot.subState = 0;
    // The route: north past the base, east, back south beyond it and in
    // toward the runway's line from the south, to land at the last point.
    const sim::WorldPoint route[5] = {start, World(0, 150000), World(60000, 100000), World(final.x3, final.z3),
                                      World(final.x4, final.z4)};
    a->path = new sim::CWaypointPath();
    a->path->SetCommands(a, Commands().Add(world->InternAtom("V5")).Add(sim::Keywords().land).List());
    a->path->SetPoints(a, route, &route[1], 5);
    auto* slot = new sim::CPlayerSlot(1);
    ASSERT_EQ(slot->AttachTo(a, 1), 0);

    enum Stage { kTaxiOut, kTakeOffRoll, kAirborne, kRolledOut, kParked } stage = kTaxiOut;
    double worstTaxi = 0, liftOffX = 0, liftOffZ = 0;
    int touchdown = -1, reached = 0;
    double touchHeading = 0, touchX = 0, touchZ = 0, kick = 0;
    int16_t cursor = a->path->CursorIndex();
    bool sawTaxi = false;
    int t = 0;
    for (; t < 20 * 1200 && stage != kParked; ++t) {
        if (t % 10 == 0)
            scene.SetCamera(
                SceneCamera{{a->placement.position.x, a->placement.position.y + 500, a->placement.position.z - 2000}, 0, 0});
        sim::ScenarioTick(1);
        if (std::getenv("BASE_TRACE") && t % std::atoi(std::getenv("BASE_TRACE")) == 0)
            std::printf("  t=%d mode=%d sub=%d at %d,%d,%d kt=%d avoid=%d,%d\n", t, a->pilot.mode, a->pilot.subState,
                        a->placement.position.x, a->placement.position.y, a->placement.position.z,
                        a->airspeed * 20 / 270, a->pilot.avoidance[0], a->pilot.avoidance[1]);
        ASSERT_FALSE(a->IsDead()) << "tick " << t;
        double x = 0, z = 0;
        Local(a->placement.position, &x, &z);
        const int32_t height = a->placement.position.y - 80;
        switch (stage) {
        case kTaxiOut:
            if (a->pilot.Mode() == sim::kPilotTaxi) {
                sawTaxi = true;
                worstTaxi = std::max(worstTaxi, FromTaxiway(x, z));
            } else if (sawTaxi && a->pilot.Mode() == sim::kPilotTakeOff) {
                stage = kTakeOffRoll;
            }
            ASSERT_LT(height, 200) << "off the ground before the runway, tick " << t;
            break;
        case kTakeOffRoll:
            if (height > 200) {
                liftOffX = x;
                liftOffZ = z;
                stage = kAirborne;
            } else {
                ASSERT_LT(std::abs(x), 300) << "off the runway's line, tick " << t;
            }
            break;
        case kAirborne:
            if (a->path && a->pilot.Mode() == sim::kPilotRoute && a->path->CursorIndex() != cursor) {
                cursor = a->path->CursorIndex();
                ++reached;
            }
            if (touchdown < 0 && height < 100 && (a->collisionState & sim::kCollTouched)) {
                touchdown = t;
                touchHeading = Heading(a);
                touchX = x;
                touchZ = z;
            }
            if (touchdown >= 0 && t <= touchdown + 10)
                kick = std::max(kick, std::abs(Wrap(Heading(a) - touchHeading)));
            if (touchdown >= 0 && a->pilot.Mode() == sim::kPilotTaxi)
                stage = kRolledOut;
            if (!c.parking && touchdown >= 0 && t > touchdown + 30 * 20)
                t = 1 << 30;  // landed; nothing to park at
            break;
        case kRolledOut:
            if (a->Mode() == sim::kModeAtRest)
                stage = kParked;
            if (c.parking) {
                ASSERT_LT(height, 200) << "in the air again, tick " << t;
            }
            break;
        case kParked:
            break;
        }
    }
    std::printf("%s%s%s: taxi within %.0f of the taxiway; lift-off at %.0f, %.0f; touchdown at tick %d, %.0f from "
                "the centre line at %.0f, heading %.2f, change in 10 ticks %.2f deg; parked at tick %d\n",
                c.name, *final.name ? " " : "", final.name, worstTaxi, liftOffX, liftOffZ, touchdown, touchX, touchZ, touchHeading, kick, t);
    ASSERT_TRUE(sawTaxi) << "never taxied";
    EXPECT_LT(worstTaxi, 400) << "off the taxiway";
    ASSERT_GE(stage, kAirborne) << "never took off";
    EXPECT_LT(std::abs(liftOffX), 300);
    EXPECT_GT(liftOffZ, -46000);
    EXPECT_LT(liftOffZ, 50000) << "lifted off past the runway's end";
    EXPECT_GE(reached, 3) << "the route's points";
    ASSERT_GE(touchdown, 0) << "never touched down";
    EXPECT_LT(std::abs(touchX), 300) << "touched down off the centre line";
    EXPECT_GT(touchZ, -50000) << "touched down short of the runway";
    EXPECT_LT(touchZ, 40000);
    EXPECT_LT(kick, 2.0) << "the heading kicked at the touchdown";
    if (!c.parking) {
        // The mission closed the base's parking: the pilot, finding none,
        // flies on (its route, which has run out).
        EXPECT_NE(stage, kParked);
        return;
    }
    ASSERT_EQ(stage, kParked) << "never parked";
    double x = 0, z = 0;
    Local(a->placement.position, &x, &z);
    EXPECT_LT(std::hypot(x - kSpot[0], z - kSpot[1]), 500) << "parked off the spot";
    for (int i = 0; i < a->legCount; ++i)
        EXPECT_EQ(a->legs[i].brakeCommand, 96) << "leg " << i;
}

std::string RunName(const testing::TestParamInfo<RunCase>& i) {
    return std::string(std::get<0>(i.param).name) + std::get<1>(i.param).name;
}

INSTANTIATE_TEST_SUITE_P(SampleWorld, BasePilotRun,
                         testing::Combine(testing::ValuesIn(kBases), testing::Values(kStandardFinal)), RunName);
INSTANTIATE_TEST_SUITE_P(ShortFinals, BasePilotRun,
                         testing::Combine(testing::Values(kBases[2]), testing::ValuesIn(kShortFinals)), RunName);

} // namespace
