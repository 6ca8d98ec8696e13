// The computer-flown aircraft types: made by their class names, built with
// their own numbers, their overrides, their coefficient variants, and each
// one flown level at its cruise speed by the computer pilot.
#include "AircraftFixture.h"

#include "engine/aircraft/AircraftTypes.h"
#include "engine/core/ClassInfo.h"
#include "engine/core/EngineHooks.h"
#include "engine/render/ObjectEyepoint.h"

#include <algorithm>
#include <cstdlib>
#include <string>

namespace aircrafttest {
namespace {

class TypesTest : public FlightTest {
protected:
    // A world with one definition per type, named after its class.
    void StartTypes(int16_t ticksPerSecond = 20) {
        blocks.sim.ticksPerSecond = ticksPerSecond;
        for (const sim::AircraftTypeDescriptor& d : sim::kAircraftTypes)
            Define(d.name, {{d.name, {}}, {"class", {1}}}, 1000, 264000, 1000000000);
        StartWorld();
        runway = Place("runway", 0, 0, 0);
    }
    sim::CTypedAircraft* Spawn(const char* name, int32_t x = 0, int32_t y = 0, int32_t z = 0) {
        sim::Placement p = sim::kIdentityPlacement;
        p.position = {x, y, z};
        auto* a = dynamic_cast<sim::CTypedAircraft*>(sim::TheWorld()->CreateObject(Def(name), p));
        EXPECT_NE(a, nullptr) << name;
        if (!a)
            return nullptr;
        EXPECT_EQ(sim::ActivateNewObject(a), a);
        a->SetMode(sim::kModeMoving);
        return a;
    }
    // In level flight along +z at the height and speed (1/16 unit a tick),
    // engines running, gear up, flown by a computer pilot.
    sim::CTypedAircraft* Flying(const char* name, int32_t y, int32_t speed) {
        sim::CTypedAircraft* a = Spawn(name, 0, y, 0);
        if (!a)
            return nullptr;
        a->velocity = {0, 0, speed * 4};
        sim::Hooks().AircraftStartInFlight(a, speed);
        auto* s = new sim::CPlayerSlot(1);
        EXPECT_EQ(s->AttachTo(a, 0), 0);
        return a;
    }
};

TEST_F(TypesTest, EveryTypeIsMadeByItsClassNameWithItsOwnRecords) {
    StartTypes();
    for (const sim::AircraftTypeDescriptor& d : sim::kAircraftTypes) {
        SCOPED_TRACE(d.name);
        sim::CTypedAircraft* a = Spawn(d.name);
        ASSERT_NE(a, nullptr);
        EXPECT_EQ(&a->type, &d);
        EXPECT_EQ(sim::FindAircraftType(d.name), &d);
        EXPECT_EQ(a->legCount, 3);
        EXPECT_EQ(a->contactCount, 3 + d.airframeCount);
        EXPECT_EQ(a->engineCount, d.engineCount);
        EXPECT_EQ(a->surfaceCount, 5);
        EXPECT_TRUE(a->engineFlags & sim::kEnginesHaveApu);
        EXPECT_EQ(a->GetFuel(nullptr), d.initialFuel);
        EXPECT_GT(a->mass, 0);
    }
}

} // namespace

struct CruiseCase {
    const char* type;
    int32_t y;
};

class TypeCruiseTest : public TypesTest, public testing::WithParamInterface<CruiseCase> {};

// Level at the type's cruise speed the computer pilot holds the height
// within 600 units (60 ft) and the speed within 25 knots for a minute.
TEST_P(TypeCruiseTest, HoldsHeightAndSpeedAtCruiseForAMinute) {
    const CruiseCase c = GetParam();
    StartTypes();
    const sim::AircraftTypeDescriptor* d = sim::FindAircraftType(c.type);
    ASSERT_NE(d, nullptr);
    const int32_t cruise = d->cruiseSpeed / kTicks;
    sim::CTypedAircraft* a = Flying(c.type, c.y, cruise);
    ASSERT_NE(a, nullptr);
    ASSERT_EQ(a->constants->cruiseSpeed, cruise);
    Tick();
    const int32_t y0 = a->pilot.heldAltitude;
    Run(10 * kTicks);
    int32_t lo = y0, hi = y0, slow = 100000, fast = 0, drift = 0;
    for (int t = 0; t < 60 * kTicks; ++t) {
        Tick();
        lo = std::min(lo, a->placement.position.y);
        hi = std::max(hi, a->placement.position.y);
        slow = std::min(slow, Knots(a->airspeed));
        fast = std::max(fast, Knots(a->airspeed));
        drift = std::max(drift, std::abs(a->placement.position.x));
    }
    const int32_t knots = Knots(cruise);
    EXPECT_GT(lo, y0 - 600);
    EXPECT_LT(hi, y0 + 600);
    EXPECT_GT(slow, knots - 25);
    EXPECT_LT(fast, knots + 25);
    EXPECT_LT(drift, 3000);
}

INSTANTIATE_TEST_SUITE_P(Types, TypeCruiseTest,
                         testing::Values(CruiseCase{"B727", 20000}, CruiseCase{"Mirage", 20000},
                                         CruiseCase{"MIG29", 20000}, CruiseCase{"F16", 20000},
                                         CruiseCase{"Tornado", 20000}, CruiseCase{"C130", 20000},
                                         CruiseCase{"F15", 20000}, CruiseCase{"C5b", 20000},
                                         CruiseCase{"B52", 20000}, CruiseCase{"SU25", 20000}),
                         [](const testing::TestParamInfo<CruiseCase>& i) { return std::string(i.param.type); });

} // namespace aircrafttest
