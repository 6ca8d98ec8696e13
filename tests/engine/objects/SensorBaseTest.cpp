// Sensors (the detection roll, the candidate list, the beam, the radar
// dish's sweep and emission) and air bases (the nearest base, stocks,
// runway, parking and taxi point choice).
#include "GroundFixture.h"

#include "engine/aircraft/AircraftServices.h"
#include "engine/game/BlockFunctions.h"
#include "engine/core/Scenario.h"

#include "engine/core/WaypointPath.h"
#include "engine/objects/Base.h"
#include "engine/render/SceneManager.h"

#include <gtest/gtest.h>

namespace groundtest {
namespace {

class SensorTest : public GroundTest {};

// Candidates at the sensor itself once divided by zero, and more of them
// than the scan's list and the count byte hold once overflowed.
TEST_F(SensorTest, EveryCandidateCountAndDistanceIsScannedSafely) {
    StartGround();
    const struct {
        int count;
        int32_t distance;  // of the first candidate
        int kept;          // left in the list after the first probe
    } cases[] = {{1, 0, 0}, {2, 0, 1}, {300, 500, 254}, {900, 500, 254}};
    for (const auto& c : cases) {
        auto* gun = MakeAs<sim::CGun>("aasite", 0, 0, 0, 1);
        std::vector<sim::CWorldObject*> seen;
        for (int i = 0; i < c.count; ++i)
            seen.push_back(Make("truck", i == 0 ? 0 : 300 + (i % 30) * 40, 0, i == 0 ? c.distance : (i / 30) * 40, 3));
        seen.push_back(gun);
        gun->sensor.nextScan = 0;
        EXPECT_EQ(gun->sensor.Scan(gun, seen.data(), static_cast<int16_t>(seen.size())), 1);
        EXPECT_EQ(gun->sensor.candidateCount, c.kept) << c.count;
        EXPECT_TRUE(seen[0]->flags & sim::kObjSeen) << c.count;
        EXPECT_EQ(sim::PulsesInFlight(), 1) << "one probe at a time";
        for (sim::CWorldObject* o : seen)
            o->Destroy();
        TickHeld(sim::PulseLife() + 2);
        EXPECT_EQ(sim::PulsesInFlight(), 0);
    }
}

// Guns, radar dishes and aircraft are asked by the sensing pass: they are
// scanners, and nothing else is.
TEST_F(SensorTest, GunsRadarDishesAndAircraftAreScanners) {
    Define("dish", {{"CRadarDish", {}}, {"class", {6}}, {"detectable", {}}, {"radar", {}}, {"targets", {1}}}, 120,
           1000000, 1000000000);
    StartGround();
    sim::CWorldObject* scanners[] = {MakeAs<sim::CGun>("aasite", 0, 0, 0, 1), MakeAs<sim::CRadarDish>("dish", 3000, 0, 0, 3),
                                     SpawnZev(0, 20000, 0)};
    for (sim::CWorldObject* o : scanners) {
        ASSERT_NE(o, nullptr);
        EXPECT_TRUE(sim::IsScanner(o)) << o->Definition()->name;
    }
    EXPECT_FALSE(sim::IsScanner(Make("truck", 6000, 0, 0, 3)));
}

TEST_F(SensorTest, TheBeamAndTheSector) {
    StartGround();
    auto* gun = MakeAs<sim::CGun>("aasite", 0, 0, 0, 1);
    sim::CWorldObject* ahead = Make("truck", 0, 500, 20000, 3);
    sim::CWorldObject* behind = Make("truck", 0, 500, -20000, 3);
    sim::CWorldObject* low = Make("truck", 0, 0, 400000, 3);
    sim::CSensor& s = gun->sensor;
    const struct {
        uint16_t sector;
        int32_t nearRange, ceiling;
        bool ahead, behind, low;
    } cases[] = {
        {32768, 1000000, 1000000000, true, true, true},  // all round: no sector test
        {5461, 1000000, 1000000000, true, false, true},  // 30 degrees either side
        {32768, 158400, 1000000000, true, true, false},  // the floor rises beyond the near range
        {32768, 1000000, 400, false, false, true},       // below the ceiling only
    };
    for (const auto& c : cases) {
        s.sector = c.sector;
        s.nearRange = c.nearRange;
        s.ceiling = c.ceiling;
        EXPECT_EQ(s.InBeam(gun, ahead, 20000), c.ahead) << c.sector << " " << c.nearRange;
        EXPECT_EQ(s.InBeam(gun, behind, 20000), c.behind) << c.sector << " " << c.nearRange;
        EXPECT_EQ(s.InBeam(gun, low, 400000), c.low) << c.sector << " " << c.nearRange;
    }
}

TEST_F(SensorTest, ARadarDishRadiatesWhileItStandsAndSweepsBackAtItsSectorEdge) {
    Define("dish", {{"CRadarDish", {}}, {"class", {6}}, {"detectable", {}}, {"radar", {}}, {"targets", {1}},
                    {"spin", {90}}, {"yaw", {30}}},
           120, 1000000, 1000000000);
    StartGround();
    auto* dish = MakeAs<sim::CRadarDish>("dish", 0, 0, 0, 3);
    sim::CScenario* scenario = sim::CurrentScenario();
    EXPECT_EQ(scenario->IsActiveRadar(dish), 1);
    EXPECT_EQ(sim::RadarEmitting(dish), 1);
    EXPECT_EQ(dish->sensor.sector, 30 * 65536 / 360);
    EXPECT_EQ(dish->sensor.sweep, 90 * 65536 / 360 / aircrafttest::kTicks);
    int reversals = 0;
    int16_t sweep = dish->sensor.sweep;
    int32_t widest = 0;
    for (int i = 0; i < 4 * aircrafttest::kTicks; ++i) {
        Tick();
        const int32_t off = std::abs(static_cast<int16_t>(dish->sensor.sweepAngle - dish->sensor.referenceHeading));
        widest = std::max(widest, off);
        if (dish->sensor.sweep != sweep)
            ++reversals;
        sweep = dish->sensor.sweep;
    }
    EXPECT_GE(reversals, 2);
    EXPECT_LE(widest, dish->sensor.sector + std::abs(dish->sensor.sweep));
    EXPECT_GT(widest, dish->sensor.sector - std::abs(dish->sensor.sweep));
    dish->Destroy();
    EXPECT_EQ(scenario->IsActiveRadar(dish), 0);
}

TEST_F(SensorTest, ADetectorsTargetIsTakenByItsGun) {
    Define("dish", {{"CRadarDish", {}}, {"class", {6}}, {"detectable", {}}, {"radar", {}}, {"targets", {1}},
                    {"nondirectional", {60000}}},
           120, 1000000, 1000000000);
    Define("laidgun", {{"CGun", {}}, {"class", {5}}, {"detectable", {}}, {"radar", {}}, {"targets", {1}},
                       {"gun", {5}}, {"rounds", {50}}, {"detector", {}}, {"dish", {}}},
           120, 1000000, 1000000000);
    StartGround();
    auto* dish = MakeAs<sim::CRadarDish>("dish", 0, 0, 0, 3);
    auto* gun = MakeAs<sim::CGun>("laidgun", 3000, 0, 0, 3);
    EXPECT_EQ(gun->detector, dish);
    sim::Zev* zev = HoverZev(0, 8000, 30000);
    for (int i = 0; i < 60 * aircrafttest::kTicks && gun->sensor.target != zev; ++i)
        TickHeld(1);
    EXPECT_EQ(dish->sensor.target, zev);
    EXPECT_EQ(gun->sensor.target, zev);
    EXPECT_NE(zev->threats.Find(dish), -1) << "the dish's track shows on the Zev's list";
}

TEST_F(SensorTest, ARadarTakesAJammingAircraftInside158400AlwaysAndBeyondOnOneTryInSeven) {
    StartGround();
    auto* gun = MakeAs<sim::CGun>("aasite", 0, 0, 0, 3);
    sim::Zev* zev = HoverZev(0, 8000, 100000);
    const struct {
        bool jamming, visual;
        int32_t z;
        int lowPercent, highPercent;  // of the tries that take it
    } cases[] = {
        {true, false, 100000, 100, 100},
        {true, false, 300000, 11, 19},  // 15 % (Random16 >= 55705)
        {false, false, 300000, 100, 100},
        {true, true, 300000, 100, 100},  // a visual sensor is not jammed
    };
    for (const auto& c : cases) {
        zev->placement.position = {0, 8000, c.z};
        zev->switches = static_cast<uint16_t>(c.jamming ? (zev->switches | sim::kSwEcm) : (zev->switches & ~sim::kSwEcm));
        gun->sensor.flags = static_cast<uint8_t>(c.visual ? (gun->sensor.flags | sim::kSensorVisual)
                                                          : (gun->sensor.flags & ~sim::kSensorVisual));
        int taken = 0;
        constexpr int kTries = 2000;
        for (int i = 0; i < kTries; ++i) {
            gun->sensor.SelectTarget(nullptr, gun);
            taken += gun->sensor.SelectTarget(zev, gun);
        }
        EXPECT_GE(taken * 100, c.lowPercent * kTries) << c.z << " " << c.jamming << c.visual;
        EXPECT_LE(taken * 100, c.highPercent * kTries) << c.z << " " << c.jamming << c.visual;
    }
}

// The detection roll by distance, size and the light: a visual sensor at
// night sees at 13107 / 32768 of its daytime chance.
TEST_F(SensorTest, TheDetectionRollFallsWithDistanceAndAtNight) {
    StartGround(false);
    auto* gun = MakeAs<sim::CGun>("aasite", 0, 0, 0, 1);
    gun->sensor.flags |= sim::kSensorVisual;
    gun->sensor.range = gun->sensor.nearRange = 528000;
    sim::CWorldObject* truck = Make("truck", 0, 0, 200000, 3);
    sim::CWorldObject* list[] = {truck};
    // radius 120, d 200000: ((32768 x 26400 / d) x 120 / 100) x 2 = 10380
    // of 65536 by day, 4152 at night.
    const struct {
        uint16_t night;
        int32_t z;
        int lowPermille, highPermille;
    } cases[] = {{0, 200000, 140, 178}, {1, 200000, 50, 77}, {0, 30000, 1000, 1000}, {1, 0, 1000, 1000}};
    for (const auto& c : cases) {
        sim::CurrentScenario()->night = c.night;
        truck->placement.position = {0, 0, c.z};
        int seen = 0;
        constexpr int kScans = 3000;
        for (int i = 0; i < kScans; ++i) {
            truck->flags &= ~sim::kObjSeen;
            gun->sensor.nextScan = 0;
            ASSERT_EQ(gun->sensor.Scan(gun, list, 1), 1);
            seen += (truck->flags & sim::kObjSeen) != 0;
            gun->sensor.Reset();
        }
        EXPECT_GE(seen * 1000, c.lowPermille * kScans) << c.night << " " << c.z;
        EXPECT_LE(seen * 1000, c.highPermille * kScans) << c.night << " " << c.z;
    }
}

class BaseTest : public GroundTest {
protected:
    void DefineBase(const char* name, const char* part, std::initializer_list<Prop> stock = {}) {
        GroundTest::DefineBase(name, {part}, stock);
    }
    sim::CBase* Base(const char* name) { return MakeAs<sim::CBase>(name, 0, 0, 0, 1); }
};

TEST_F(BaseTest, TheTakeoffRunwayLiesAheadFartherThan1000AndRunsTheAircraftsWay) {
    const struct {
        const char* name;
        std::vector<std::pair<int16_t, int16_t>> points;  // the run goes from the last toward the one before
        bool chosen;
    } cases[] = {
        {"r900", {{0, 9000}, {0, 900}}, false},
        {"r1100", {{0, 9000}, {0, 1100}}, true},
        {"behind", {{0, 9000}, {0, -2000}}, false},
        {"against", {{0, 1100}, {0, 9000}}, false},
        {"wide", {{20000, 9000}, {9000, 1100}}, false},  // more than 70 degrees off the nose
    };
    for (const auto& c : cases) {
        DefinePart(c.name, c.points, sim::kBaseRunway);
        DefineBase((std::string("b") + c.name).c_str(), c.name);
    }
    // A runway of one point has no run, even with the aircraft lined up
    // behind it.
    DefinePart("single", {{0, -3000}}, sim::kBaseRunway);
    DefineBase("bsingle", "single");
    StartGround();
    sim::Placement behind = sim::kIdentityPlacement;
    behind.position = {0, 0, -5000};
    EXPECT_EQ(Base("bsingle")->FindTakeoffRunway(behind), nullptr);
    sim::Placement aircraft = sim::kIdentityPlacement;  // at the origin, nose along +z
    for (const auto& c : cases) {
        sim::CBase* b = Base((std::string("b") + c.name).c_str());
        ASSERT_EQ(b->partCount, 1) << c.name;
        EXPECT_EQ(b->FindTakeoffRunway(aircraft) != nullptr, c.chosen) << c.name;
        b->Destroy();
    }
}

// The computer pilots' paths of a base: the runway from its threshold (the
// part's last point) down the runway with the claim word, the taxiway's
// points with the segment nearest to a point, the parking place.
TEST_F(BaseTest, ThePilotsPathsComeFromTheBasesParts) {
    DefinePart("run", {{0, 9000}, {0, 2000}}, sim::kBaseRunway);
    DefinePart("taxi", {{100, 200}, {100, 4000}, {2000, 4000}}, sim::kBaseTaxiway);
    DefinePart("park", {{0, 6000}, {300, 6300}}, sim::kBaseParking);
    DefineBase("field", "run");
    Define("mover", {{"CMovingObject", {}}}, 50, 1000000, 1000000000);
    StartGround();
    sim::CBase* b = Base("field");
    // The part list of a base names one part; the others are added the way
    // its definition would give them.
    ASSERT_EQ(b->partCount, 1);
    auto* mover = MakeAs<sim::CMovingObject>("mover", 0, 0, 0, 2);
    ASSERT_NE(mover, nullptr);
    auto* runway = new sim::CWaypointPath();
    uint32_t* claim = sim::BaseTakeoffRunway(b, mover, runway);
    ASSERT_NE(claim, nullptr);
    ASSERT_EQ(runway->pointCount, 2);
    EXPECT_EQ(runway->points[0].z, 2000);  // the threshold
    ASSERT_NE(runway->cursor, nullptr);
    EXPECT_EQ(runway->cursor->z, 9000);  // down the runway
    *claim = 77;
    EXPECT_EQ(*sim::BaseTakeoffRunway(b, mover, runway), 77u) << "one claim word per runway";
    sim::CWaypointPath::Release(runway);
    // A base without a taxiway or parking gives neither.
    auto* other = new sim::CWaypointPath();
    EXPECT_EQ(BaseTaxiwayPath(b, {0, 0, 0}, mover, other), -1);
    EXPECT_FALSE(sim::BaseParkingPath(b, mover, other));
    EXPECT_EQ(sim::BaseTakeoffRunway(nullptr, mover, other), nullptr);
    sim::CWaypointPath::Release(other);
    b->Destroy();
}

TEST_F(BaseTest, ParkingIsTheNearestPlaceAheadFrom2501To52799) {
    const struct {
        const char* name;
        int16_t z;
        bool chosen;
    } cases[] = {{"p2500", 2500, false}, {"p2501", 2501, true}, {"p30000", 30000, true}, {"pback", -3000, false}};
    for (const auto& c : cases) {
        DefinePart(c.name, {{0, 0}, {0, c.z}}, sim::kBaseParking);
        DefineBase((std::string("b") + c.name).c_str(), c.name);
    }
    StartGround();
    for (const auto& c : cases) {
        sim::CBase* b = Base((std::string("b") + c.name).c_str());
        EXPECT_EQ(b->FindParking(sim::kIdentityPlacement) != nullptr, c.chosen) << c.name;
        sim::ClearBaseParking(b);
        EXPECT_EQ(b->FindParking(sim::kIdentityPlacement), nullptr) << "closed";
        b->Destroy();
    }
}

TEST_F(BaseTest, TheNearestBaseWithinReachAndItsStock) {
    DefinePart("taxi", {{100, 200}, {100, 4000}, {2000, 4000}}, sim::kBaseTaxiway);
    DefineBase("stocked", "taxi", {{"Mk82", {12}}, {"AIM9L", {0}}});
    StartGround();
    sim::CBase* b = Base("stocked");
    // The plane distance: the larger of |dx|, |dz| and a quarter of the other.
    const struct {
        int32_t x, z;
        bool found;
    } reach[] = {{422399, 0, true}, {422400, 0, false}, {0, -422399, true}, {330000, 330000, true},
                 {340000, 340000, false}};
    for (const auto& r : reach)
        EXPECT_EQ(sim::FindNearestBase({r.x, 5000, r.z}, 422400) == b, r.found) << r.x << " " << r.z;
    const struct {
        int16_t type;
        int16_t stock;
    } stock[] = {{13, 12}, {15, 0}, {1, 32767}, {25, 32767}};
    for (const auto& s : stock)
        EXPECT_EQ(BaseStock(b, s.type), s.stock) << s.type;
    sim::WorldPoint taxi{};
    sim::Placement at = sim::kIdentityPlacement;
    at.position = {5000, 0, 5000};
    ASSERT_TRUE(BaseNearestTaxiPoint(b, at, &taxi));
    EXPECT_EQ(taxi.x, 100);
    EXPECT_EQ(taxi.z, 200);
    b->Destroy();
    EXPECT_EQ(sim::FindNearestBase({0, 0, 0}, 422400), nullptr) << "a base leaves the list with its removal";
}

// "path" as a base's last property names no part: the base has none, and
// what came before it stands.
TEST_F(BaseTest, APathAtTheEndOfTheDefinitionAddsNoPart) {
    const uint32_t d = Define("open", {{"Mk82", {12}}, {"path", {}}}, 100, 1000000, 1000000000);
    auto& props = image.t.nodes[d].properties;
    props.insert(props.begin(), formats::Property{image.Atom("CBase"), {}});
    StartGround();
    sim::CBase* b = Base("open");
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->partCount, 0);
    EXPECT_EQ(sim::BaseStock(b, 13), 12);
    EXPECT_EQ(b->FindTakeoffRunway(sim::kIdentityPlacement), nullptr);
}

TEST_F(BaseTest, WhatMayBeLoadedNearABaseIsCutToItsStock) {
    DefinePart("taxi", {{100, 200}, {100, 4000}}, sim::kBaseTaxiway);
    DefineBase("stocked", "taxi", {{"Mk82", {2}}, {"Mk84", {0}}});
    StartGround();
    Base("stocked");
    sim::Zev* zev = SpawnZev(0, 0, 3000);
    blocks.load.aircraftId = static_cast<uint32_t>(zev->id);
    const struct {
        const char* store;
        int16_t type;
        int32_t stock;
    } cases[] = {{"Mk82", 13, 2}, {"Mk84", 11, 0}, {"Mk83", 12, 32767}, {"AIM9L", 15, 32767}};
    int allowedSomewhere = 0;
    for (const auto& c : cases) {
        for (int16_t station = 1; station <= sim::AircraftStationCount(zev); ++station) {
            const int32_t most = zev->MaxStoreCount(station, c.type);
            const int32_t allowed = sim::LoadAllowedCount(station, Atom(c.store));
            EXPECT_EQ(allowed, std::min(most, c.stock)) << c.store << " station " << station;
            allowedSomewhere += allowed > 0;
        }
    }
    EXPECT_GT(allowedSomewhere, 0);
    // Loading and re-arming take nothing out of the stock: it caps what each
    // station may carry, load after load.
    sim::CBase* base = Base("stocked");
    for (int load = 0; load < 3; ++load) {
        sim::LoadSetStation(3, Atom("Mk82"), 2);
        sim::AircraftRearm(zev);
        EXPECT_EQ(zev->armament.CountOfType(13), 2);
        EXPECT_EQ(sim::BaseStock(base, 13), 2);
        EXPECT_EQ(sim::LoadAllowedCount(4, Atom("Mk82")), std::min<int32_t>(zev->MaxStoreCount(4, 13), 2));
    }
    // Far from every base nothing may be loaded.
    zev->placement.position = {0, 0, 500000};
    EXPECT_EQ(sim::LoadAllowedCount(1, Atom("Mk83")), 0);
}

} // namespace
} // namespace groundtest
