// The computer-flown aircraft types: made by their class names, built with
// their own numbers, their overrides, their coefficient variants, and each
// one flown level at its cruise speed by the computer pilot.
#include "AircraftFixture.h"

#include "engine/aircraft/AircraftServices.h"
#include "engine/aircraft/AeroTables.h"
#include "engine/aircraft/AircraftTypes.h"
#include "engine/core/ClassInfo.h"
#include "engine/core/ObjectLinks.h"
#include "engine/core/WarningSounds.h"
#include "engine/core/WaypointPath.h"
#include "engine/render/ObjectEyepoint.h"

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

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
        sim::StartInFlight(a, speed);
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
        EXPECT_EQ(a->contactCount, 3 + d.layout.airframeCount);
        EXPECT_EQ(a->engineCount, d.layout.engineCount);
        EXPECT_EQ(a->surfaceCount, 5);
        EXPECT_TRUE(a->engineFlags & sim::kEnginesHaveApu);
        EXPECT_EQ(a->GetFuel(nullptr), d.layout.initialFuel);
        EXPECT_GT(a->mass, 0);
    }
}


// Built at 20 ticks a second: the mass shift, and the springs, thrust and
// reach it scales (values worked out from the types' construction tables).
TEST_F(TypesTest, EachTypeIsBuiltWithItsOwnNumbers) {
    StartTypes(20);
    struct Case {
        const char* type;
        uint16_t shift;
        int16_t noseSpring, mainSpring;
        uint16_t thrust;
        int32_t extra;
    } cases[] = {
        {"B727", 6, 75, 300, 600, 421},    {"Mirage", 5, 90, 175, 723, 837}, {"MIG29", 5, 90, 175, 555, 837},
        {"F16", 5, 90, 225, 1111, 837},    {"Tornado", 5, 90, 325, 432, 1116}, {"C130", 7, 37, 100, 175, 421},
        {"F15", 5, 90, 325, 733, 1116},    {"C5b", 8, 93, 281, 537, 421},     {"B52", 7, 312, 312, 425, 421},
        {"SU25", 5, 90, 175, 496, 421},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        sim::CTypedAircraft* a = Spawn(c.type, 0, 5000, 0);
        ASSERT_NE(a, nullptr);
        EXPECT_EQ(a->massShift, c.shift);
        EXPECT_EQ(a->legs[0].spring, c.noseSpring);
        EXPECT_TRUE(a->legs[0].flags & sim::kLegNose);
        EXPECT_EQ(a->legs[1].spring, c.mainSpring);
        EXPECT_EQ(a->legs[2].spring, c.mainSpring);
        for (int i = 0; i < a->engineCount; ++i)
            EXPECT_EQ(a->engines[i].ratedThrust, c.thrust) << "engine " << i;
        const int32_t r = a->radius + c.extra;
        EXPECT_EQ(a->boundingRadius, r + (r >> 3));
    }
    // The gun rates: whole rounds and 1/256 fractions of a tick.
    const sim::AircraftTypeConstants& mirage = sim::TypeConstants(*sim::FindAircraftType("Mirage"));
    EXPECT_EQ(mirage.fastGunRate[0], 1);
    EXPECT_EQ(mirage.fastGunRate[1], 128);
    EXPECT_EQ(mirage.slowGunRate[0], 1);
    EXPECT_EQ(mirage.slowGunRate[1], 128);
    const sim::AircraftTypeConstants& f16 = sim::TypeConstants(*sim::FindAircraftType("F16"));
    EXPECT_EQ(f16.fastGunRate[0], 5);
    EXPECT_EQ(f16.fastGunRate[1], 0);
    EXPECT_EQ(f16.slowGunRate[0], 3);
    EXPECT_EQ(f16.slowGunRate[1], 76);
    // Load limits in multiples of the scenario's gravity.
    EXPECT_EQ(f16.loadLimits[0], 9 * Gravity());
    EXPECT_EQ(f16.loadLimits[1], -3 * Gravity());
    EXPECT_EQ(sim::TypeConstants(*sim::FindAircraftType("C5b")).loadLimits[0], 2 * Gravity());
}

// The jolt coefficients of the gear: every rate for the light types, 20
// ticks a second only for the airliners and bombers; and the run's own
// constants at another rate.
TEST_F(TypesTest, TheHeavyTypesHaveGearJoltOnlyAtTwentyTicks) {
    StartTypes(15);
    const sim::CTypedAircraft* mig = Spawn("MIG29", 0, 5000, 0);
    const sim::CTypedAircraft* b52 = Spawn("B52", 0, 5000, 5000);
    ASSERT_NE(mig, nullptr);
    ASSERT_NE(b52, nullptr);
    EXPECT_EQ(mig->legs[1].jolt[0], -48);
    EXPECT_EQ(mig->legs[1].jolt[1], 13);
    EXPECT_EQ(b52->legs[1].jolt[0], 0);
    EXPECT_EQ(b52->legs[1].jolt[1], 0);
    // The constants are this run's, at its 15 ticks a second (the runs
    // before were at 20).
    EXPECT_EQ(mig->constants->cruiseSpeed, 135000 / 15);
    EXPECT_EQ(mig->constants->fastGunRate[0], 1);
    EXPECT_EQ(mig->constants->fastGunRate[1], 10 * 256 / 15);
    // The gear of the F16 and F15 moves in 2 s, the others' in 3 s.
    EXPECT_EQ(mig->gearTravel, 45);
    EXPECT_EQ(Spawn("F16", 0, 5000, -5000)->gearTravel, 30);
}

// What each type overrides: its loads on re-arm, its station limit, its
// release order and its afterburner's thrust.
TEST_F(TypesTest, EachTypesReArmStationLimitReleaseOrderAndAfterburner) {
    StartTypes(20);
    struct Case {
        const char* type;
        int rounds, chaff, flares;  // rounds -1: left as they were
        int32_t stationLimit;
        std::vector<int> order;     // empty: the armament's default
        uint8_t burnerEngines;
        uint16_t thrustOn, thrustOff;
    } cases[] = {
        {"B727", -1, 0, 0, 0, {1, 2, 3}, 0, 0, 0},
        {"Mirage", 300, 80, 80, 1, {1, 5, 2, 4, 3}, 0x1, 1069, 723},
        {"MIG29", 150, 80, 80, 1, {}, 0x3, 914, 555},
        {"F16", 512, 80, 80, 1, {}, 0x1, 1380, 900},
        {"Tornado", 360, 40, 40, 1, {1, 6, 2, 5, 3, 4}, 0x3, 803, 432},
        {"C130", -1, 160, 160, 1, {}, 0, 0, 0},
        {"F15", 940, 80, 80, 1, {1, 9, 2, 8, 3, 6, 4, 7, 5}, 0x3, 1191, 733},
        {"C5b", -1, 160, 160, 20, {1, 2, 3}, 0, 0, 0},
        {"B52", -1, 160, 160, 20, {1, 2, 3}, 0, 0, 0},
        {"SU25", 260, 80, 80, 1, {1, 10, 2, 9, 3, 8, 4, 7, 5, 6}, 0, 0, 0},
    };
    int32_t z = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        sim::CTypedAircraft* a = Spawn(c.type, 0, 5000, z += 5000);
        ASSERT_NE(a, nullptr);
        a->gunRounds = 7;
        a->chaff = a->flares = 3;
        a->Rearm();
        EXPECT_EQ(a->gunRounds, c.rounds < 0 ? 7 : c.rounds);
        EXPECT_EQ(a->chaff, c.chaff);
        EXPECT_EQ(a->flares, c.flares);
        EXPECT_EQ(a->MaxStoreCount(1, 13), c.stationLimit);
        EXPECT_EQ(a->MaxStoreCount(3, 2), c.stationLimit);
        std::vector<int> order;
        for (const int8_t* o = a->armament.releaseOrder; o && *o; ++o)
            order.push_back(*o);
        EXPECT_EQ(order, c.order);

        const uint16_t built = a->engines[0].ratedThrust;
        a->SetAfterburner(1);
        a->SetAfterburner(1);
        EXPECT_EQ((a->switches & sim::kSwAfterburner) != 0, c.burnerEngines != 0);
        for (int i = 0; i < a->engineCount; ++i) {
            const bool listed = c.burnerEngines & (1 << i);
            EXPECT_EQ(a->engines[i].ratedThrust, listed ? c.thrustOn : built) << "on, engine " << i;
        }
        a->SetAfterburner(0);
        a->SetAfterburner(0);
        EXPECT_FALSE(a->switches & sim::kSwAfterburner);
        for (int i = 0; i < a->engineCount; ++i) {
            const bool listed = c.burnerEngines & (1 << i);
            EXPECT_EQ(a->engines[i].ratedThrust, listed ? c.thrustOff : built) << "off, engine " << i;
        }
    }
}

// The afterburner changes the thrust only when the switch changes: the
// F16, built with its full 1777760, keeps 1440000 once it has been off.
TEST_F(TypesTest, AnAfterburnerAlreadyInThatStateChangesNothing) {
    StartTypes(20);
    sim::CTypedAircraft* mig = Spawn("MIG29", 0, 5000, 0);
    ASSERT_NE(mig, nullptr);
    mig->SetAfterburner(1);
    mig->engines[0].ratedThrust = 1;  // a second "on" must not restore it
    mig->SetAfterburner(1);
    EXPECT_EQ(mig->engines[0].ratedThrust, 1);
    sim::CTypedAircraft* f16 = Spawn("F16", 0, 5000, 5000);
    ASSERT_NE(f16, nullptr);
    f16->SetAfterburner(0);  // already off: stays at its built thrust
    EXPECT_EQ(f16->engines[0].ratedThrust, 1111);
    f16->SetAfterburner(1);
    f16->SetAfterburner(0);
    EXPECT_EQ(f16->engines[0].ratedThrust, 900);
}

int32_t gSelected = -1;
void RecordSelection(int32_t sound) {
    gSelected = sound;
}

// The engine sound: the host's selection and the warning sounds' index,
// the type's own or the base's jet (34, 35 with the afterburner; index 3,
// 4 with it at full spool).  A C5b made from a definition named "B52"
// sounds as the B52 does.
TEST_F(TypesTest, EachTypeSelectsItsEngineSound) {
    blocks.sim.ticksPerSecond = 20;
    blocks.sound.SelectEngineSound = &RecordSelection;
    for (const char* name : {"B727", "C5b", "SU25", "MIG29", "C130"})
        Define(name, {{name, {}}, {"class", {1}}}, 1000, 264000, 1000000000);
    Define("B52", {{"C5b", {}}, {"class", {1}}}, 1000, 264000, 1000000000);
    StartWorld();
    struct Case {
        const char* definition;
        bool burner;
        int32_t selection;
        int16_t index;
    } cases[] = {
        {"B727", false, 37, 5}, {"C5b", false, 36, 5}, {"B52", false, 37, 6}, {"SU25", false, 37, 6},
        {"MIG29", false, 34, 3}, {"MIG29", true, 35, 4}, {"C130", false, 34, 3},
    };
    int32_t z = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.definition);
        sim::CTypedAircraft* a = Spawn(c.definition, 0, 5000, z += 5000);
        ASSERT_NE(a, nullptr);
        a->StartEnginesNow();
        for (int i = 0; i < a->engineCount; ++i)
            a->engines[i].spool = 65536;
        a->SetAfterburner(c.burner ? 1 : 0);
        gSelected = -1;
        a->PlayEngineSound();
        EXPECT_EQ(gSelected, c.selection);
        a->SetEngineSound(1234);
        // (copied out: the record is packed)
        const uint32_t rate = sim::WarningSounds().vehicleRate;
        const int16_t index = sim::WarningSounds().vehicleSoundIndex;
        EXPECT_EQ(rate, 1234u);
        EXPECT_EQ(index, c.index);
    }
}

// The exhaust sparks the B52's physics step asks for.
class SmokeLinks : public sim::CEffectLinks {
public:
    SmokeLinks() : previous_(sim::SetEffectLinks(this)) {}
    ~SmokeLinks() { sim::SetEffectLinks(previous_); }
    void SpawnEmittedSparks(sim::CWorldObject* owner, int16_t, const int32_t point[3], int16_t, const int16_t*,
                            const sim::Placement* at, int16_t mode) override {
        owners.push_back(owner);
        xs.push_back(point[0]);
        placements += at ? 1 : 0;
        modes += mode;
    }
    void SpawnContactSparks(sim::CWorldObject*, uint8_t, const int32_t*, int16_t, const int16_t*, const int16_t*,
                            uint8_t, uint16_t) override {}
    std::vector<sim::CWorldObject*> owners;
    std::vector<int32_t> xs;
    int placements = 0, modes = 0;

private:
    sim::CEffectLinks* previous_;
};

// Above 5 knots every running engine of the B52 that does not burn leaves
// smoke; no other type does.
TEST_F(TypesTest, TheB52LeavesSmokeFromItsRunningEnginesAboveFiveKnots) {
    StartTypes(20);
    SmokeLinks seams;
    sim::CTypedAircraft* b52 = Spawn("B52", 0, 20000, 0);
    sim::CTypedAircraft* c5b = Spawn("C5b", 0, 20000, 20000);
    ASSERT_NE(b52, nullptr);
    ASSERT_NE(c5b, nullptr);
    struct Case {
        const char* what;
        int16_t airspeed;
        uint8_t burning;  // engines burning (bit per engine)
        size_t sparks;
    } cases[] = {
        {"at 300 knots", 300 * 270 / kTicks, 0, 4},
        {"with engine 2 burning", 300 * 270 / kTicks, 0x4, 3},
        {"at 5 knots", 1350 / kTicks, 0, 0},
        {"at 6 knots", 6 * 270 / kTicks, 0, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (sim::CTypedAircraft* a : {b52, c5b}) {
            a->StartEnginesNow();
            for (int i = 0; i < a->engineCount; ++i)
                a->SetEngineBurning(i, (c.burning >> i) & 1);
        }
        seams.owners.clear();
        seams.xs.clear();
        for (sim::CTypedAircraft* a : {b52, c5b}) {
            a->velocity = {0, 0, c.airspeed * 4};
            a->airspeed = c.airspeed;  // as the tick's airflow left it
            a->PhysicsStep();
        }
        size_t fromB52 = 0;
        for (sim::CWorldObject* o : seams.owners)
            fromB52 += o == b52 ? 1 : 0;
        EXPECT_EQ(fromB52, c.sparks);
        EXPECT_EQ(seams.owners.size(), fromB52) << "only the B52 smokes";
    }
    EXPECT_EQ(seams.placements, 0);
    EXPECT_EQ(seams.modes, 0);
}

// The eyepoints: a cockpit and an outside view for the B727, MIG29 and
// B52 (the cockpit current), none for the others; each on its aircraft.
TEST_F(TypesTest, OnlyTheB727MIG29AndB52HaveCockpitViews) {
    StartTypes(20);
    int32_t z = 0;
    for (const sim::AircraftTypeDescriptor& d : sim::kAircraftTypes) {
        SCOPED_TRACE(d.name);
        sim::CTypedAircraft* a = Spawn(d.name, 0, 5000, z += 5000);
        ASSERT_NE(a, nullptr);
        auto* e = dynamic_cast<sim::CObjectEyepoint*>(sim::MakeEyepointFor(a));
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(e->GetObject(), a);
        const bool cockpit = std::string(d.name) == "B727" || std::string(d.name) == "MIG29" ||
                             std::string(d.name) == "B52";
        EXPECT_EQ(e->firstView != nullptr, cockpit);
        EXPECT_EQ(e->secondView != nullptr, cockpit);
        if (cockpit) {
            EXPECT_EQ(e->view, e->firstView);
        }
        delete e;
    }
}

// The two wing families: the thick wing moves its angle by a fixed share of
// the aileron (4 on the C130, 8 elsewhere); the fighter's aileron fades to
// nothing at 357120/f (about 1323 knots), its lift is the tail table's
// doubled and it buffets from 6 degrees.
TEST_F(TypesTest, TheWingFamiliesTurnTheAileronAndBuffetTheirOwnWay) {
    StartTypes(20);
    sim::CTypedAircraft* b727 = Spawn("B727", 0, 5000, 0);
    sim::CTypedAircraft* c130 = Spawn("C130", 0, 5000, 5000);
    sim::CTypedAircraft* f16 = Spawn("F16", 0, 5000, 10000);
    ASSERT_TRUE(b727 && c130 && f16);
    const sim::BinaryAngle t = 1000;
    int16_t lift = 0, drag = 0;
    struct Case {
        sim::CTypedAircraft* a;
        int16_t airspeed;
        int32_t shift;  // the left wing's angle change per aileron step x 100
    } cases[] = {
        {b727, 3000, 800}, {c130, 3000, 400}, {f16, 0, 1000}, {f16, 17856 / 2, 500}, {f16, 17856, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.a->type.name);
        SCOPED_TRACE(c.airspeed);
        c.a->airspeed = c.airspeed;
        c.a->aileron = 20;
        c.a->flaps = 0;
        c.a->speedBrakeDrag = 0;
        const bool thick = c.a->type.wing == sim::WingFamily::kThick;
        const sim::AeroTable& liftTable = thick ? sim::kWingLift : sim::kTailLift;
        const int32_t k = thick ? 1 : 2;
        const int32_t d = 20 * c.shift / 100;
        sim::CTypedAircraft::LeftWingCoefficients(c.a, t, &lift, &drag);
        EXPECT_EQ(lift, static_cast<int16_t>(sim::Interpolate(liftTable, t - d) * k));
        sim::CTypedAircraft::RightWingCoefficients(c.a, t, &lift, &drag);
        EXPECT_EQ(lift, static_cast<int16_t>(sim::Interpolate(liftTable, t + d) * k));
    }
    // Buffet above 50 knots: the fighter's from 1092 (6 degrees), full from
    // 2549; the thick wing's from 1820.
    struct BuffetCase {
        sim::CTypedAircraft* a;
        sim::BinaryAngle t;
        uint8_t buffet;
    } buffets[] = {
        {f16, 1092, 0}, {f16, 1200, 9}, {f16, 2548, 127}, {f16, static_cast<sim::BinaryAngle>(-3000), 127},
        {b727, 1200, 0}, {b727, 2000, 10},
    };
    for (const BuffetCase& c : buffets) {
        SCOPED_TRACE(c.a->type.name);
        SCOPED_TRACE(static_cast<int16_t>(c.t));
        c.a->airspeed = 3000;
        c.a->aileron = 0;
        c.a->buffet = 0;
        sim::CTypedAircraft::LeftWingCoefficients(c.a, c.t, &lift, &drag);
        EXPECT_EQ(c.a->buffet, c.buffet);
    }
    f16->airspeed = 13500 / kTicks;  // 50 knots: none
    f16->buffet = 0;
    sim::CTypedAircraft::LeftWingCoefficients(f16, 2000, &lift, &drag);
    EXPECT_EQ(f16->buffet, 0);
    // The speed brake: the thick wing takes its drag whole, the fighter a
    // quarter; the right wing retracts the flaps above 200 knots.
    for (sim::CTypedAircraft* a : {b727, f16}) {
        a->airspeed = 201 * 270 / kTicks;
        a->speedBrakeDrag = 0;
        int16_t clean = 0;
        sim::CTypedAircraft::LeftWingCoefficients(a, 100, &lift, &clean);
        a->speedBrakeDrag = 800;
        sim::CTypedAircraft::LeftWingCoefficients(a, 100, &lift, &drag);
        EXPECT_EQ(drag - clean, a == b727 ? 800 : 200) << a->type.name;
        a->flapCommand = 40;
        sim::CTypedAircraft::RightWingCoefficients(a, 100, &lift, &drag);
        EXPECT_EQ(a->flapCommand, 0) << a->type.name;
    }
}

// The tail effect over the airspeed: steps of 512 for the airliners, 1024
// for the fighters; from entry 15 on the last entry holds (there is no next
// one to move toward, at any speed the aircraft reaches).
TEST_F(TypesTest, TheTailEffectHoldsItsLastEntryAtHighSpeed) {
    StartTypes(20);
    const sim::CTypedAircraft* b52 = Spawn("B52", 0, 5000, 0);
    const sim::CTypedAircraft* mig = Spawn("MIG29", 0, 5000, 5000);
    ASSERT_TRUE(b52 && mig);
    struct Case {
        const sim::CTypedAircraft* a;
        int32_t speed;
        int32_t effect;
    } cases[] = {
        {b52, 0, 3891},          {b52, 5 * 512 + 256, 2855}, {b52, 14 * 512, 472},
        {b52, 15 * 512 + 500, 472}, {b52, 32767, 472},                   {mig, 4 * 1024 + 512, 2420},
        {mig, 5 * 1024 + 512, 1495}, {mig, 15 * 1024 + 1000, 270}, {mig, 32767, 270},
        {mig, -100, 3048},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.a->TypeTailEffect(c.speed), c.effect) << c.a->type.name << " at " << c.speed;
}

// The tailplane: the pitch trim moves it on the airliners and transports,
// not on the SU25 and the fighters; the C130 has no stability augmentation.
// The fighters and the SU25 damp the yaw with the autopilot or the
// augmentation on; the airliners never.
TEST_F(TypesTest, TheTailAndFinVariants) {
    StartTypes(20);
    int16_t lift = 0, drag = 0;
    int32_t z = 0;
    struct Case {
        const char* type;
        bool trim, pitchDamping, yawDamping;
    } cases[] = {
        {"B727", true, true, false}, {"C130", true, false, false}, {"SU25", false, true, true},
        {"F15", false, true, true},  {"C5b", true, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        sim::CTypedAircraft* a = Spawn(c.type, 0, 5000, z += 5000);
        ASSERT_NE(a, nullptr);
        a->airspeed = 300 * 270 / kTicks;
        a->elevator = 0;
        a->pitchTrim = 0;
        sim::CTypedAircraft::TailCoefficients(a, 100, &lift, &drag);
        const int16_t untrimmed = lift;
        a->pitchTrim = 30;
        sim::CTypedAircraft::TailCoefficients(a, 100, &lift, &drag);
        EXPECT_EQ(lift != untrimmed, c.trim);

        // A pitch rate, the tail angle moving: the augmentation damps it.
        a->switches = sim::kSwStability;
        a->lastTailAngle = 0;
        a->spin.x = 1000;
        sim::CTypedAircraft::TailCoefficients(a, 2000, &lift, &drag);
        EXPECT_EQ(a->spin.x < 1000, c.pitchDamping);

        // The fin with only the autopilot on.
        a->switches = sim::kSwAutopilot;
        a->lastFinAngle = 0;
        a->spin.y = 1000;
        sim::CTypedAircraft::FinCoefficients(a, 2000, &lift, &drag);
        EXPECT_EQ(a->spin.y < 1000, c.yawDamping);
        EXPECT_EQ(lift, sim::Interpolate(sim::kTailLift, 2000));
        // And with neither switch, no type damps.
        a->switches = 0;
        a->lastFinAngle = 0;
        a->spin.y = 1000;
        sim::CTypedAircraft::FinCoefficients(a, 2000, &lift, &drag);
        EXPECT_EQ(a->spin.y, 1000);
    }
}
// A route whose definition and points name no "vel" is flown at the
// pilot's own 200 knots: a Zev and a MIG29 started at 250 knots come down
// to it and fly their routes for two minutes above 3000 (with a commanded
// speed of 0 the throttles closed, the speed brake came out, and both
// stalled into the ground, the Zev within 40 s, the MIG29 within 70 s).
TEST_F(TypesTest, ARouteWithoutASpeedIsFlownAtTwoHundredKnots) {
    Define("zev", {{"Zev", {}}, {"class", {1}}}, 500, 264000, 1000000000);
    StartTypes();
    std::vector<sim::CAircraft*> flown;
    for (const char* name : {"zev", "MIG29"}) {
        SCOPED_TRACE(name);
        const int32_t x = flown.empty() ? 0 : 400000;
        sim::Placement p = sim::kIdentityPlacement;
        p.position = {x, 20000, 0};
        auto* a = dynamic_cast<sim::CAircraft*>(sim::TheWorld()->CreateObject(Def(name), p));
        ASSERT_NE(a, nullptr);
        ASSERT_EQ(sim::ActivateNewObject(a), a);
        EXPECT_EQ(Knots(a->pilot.speed), 200);
        a->SetMode(sim::kModeMoving);
        const int32_t s = 250 * 270 / kTicks;
        a->velocity = {0, 0, s * 4};
        sim::StartInFlight(a, s);
        const sim::WorldPoint route[4] = {
            {x, 20000, 0}, {x, 20000, 200000}, {x + 150000, 20000, 200000}, {x + 150000, 20000, 0}};
        a->path = new sim::CWaypointPath();
        a->path->SetPoints(a, route, &route[1], 4);
        auto* slot = new sim::CPlayerSlot(1);
        ASSERT_EQ(slot->AttachTo(a, 1), 0);
        flown.push_back(a);
    }
    int32_t lowest[2] = {1 << 30, 1 << 30};
    for (int t = 0; t < 120 * kTicks; ++t) {
        Tick();
        for (size_t i = 0; i < flown.size(); ++i) {
            ASSERT_FALSE(flown[i]->IsDead()) << "aircraft " << i << " tick " << t;
            lowest[i] = std::min(lowest[i], flown[i]->placement.position.y);
        }
    }
    for (size_t i = 0; i < flown.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_GT(lowest[i], 3000);
        EXPECT_NEAR(Knots(flown[i]->airspeed), 200, 20);
        EXPECT_EQ(flown[i]->pilot.Mode(), sim::kPilotRoute);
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
