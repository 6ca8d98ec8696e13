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

} // namespace aircrafttest
