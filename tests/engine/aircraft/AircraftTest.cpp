// The aircraft's parts one at a time: the coefficient tables, the air, the
// fuel, the engines, the gear, the list, the run's constants, and what the
// missions ask of an aircraft.
#include "AircraftFixture.h"

#include "engine/aircraft/AeroTables.h"
#include "engine/aircraft/AircraftServices.h"
#include "engine/core/EffectProbe.h"
#include "engine/core/WarningSounds.h"
#include "engine/game/BlockFunctions.h"

#include <algorithm>
#include <cstdlib>
#include <iterator>
#include <vector>

namespace aircrafttest {
namespace {

using sim::AeroTable;

struct Row {
    const char* table;
    const AeroTable* t;
    int first;
    std::vector<int> values;
};

TEST(AeroTables, TheMeasuredRowsStandAsGiven) {
    const Row rows[] = {
        {"wing lift", &sim::kWingLift, 240, {-2600, -3213, -3901, -4709, -5363, -5692, -5840, -5496, -5058, -4279,
                                             -3484, -2601, -1716, -818, 79, 962}},
        {"wing lift", &sim::kWingLift, 0, {1845, 2624, 3402, 4110, 4813, 5477, 6136, 6555, 6930, 6975, 6930, 6380,
                                           5647, 4487, 3124, 2239, 1640, 1187, 843, 645, 586, 540, 510, 473, 429}},
        {"wing lift", &sim::kWingLift, 119, {-3486}},
        {"wing lift", &sim::kWingLift, 128, {-922}},
        {"wing lift", &sim::kWingLift, 138, {2921}},
        {"wing lift", &sim::kWingLift, 152, {332}},
        {"wing lift", &sim::kWingLift, 64, {0}},
        {"wing lift", &sim::kWingLift, 192, {0}},
        {"wing drag", &sim::kWingDrag, 0, {41, 43, 45, 50, 56, 67, 78, 129}},
        {"wing drag", &sim::kWingDrag, 128, {41, 42, 43, 48, 53, 74, 96, 171}},
        {"wing drag", &sim::kWingDrag, 64, {4816}},
        {"wing drag", &sim::kWingDrag, 192, {4817}},
        {"tail lift", &sim::kTailLift, 0, {0, 545, 1089, 1710, 2335, 2826, 3301, 3465, 3569, 3455, 3281, 2683, 1931,
                                           1359, 872, 596, 445}},
        {"tail lift", &sim::kTailLift, 120, {-1783}},
        {"tail lift", &sim::kTailLift, 128, {0}},
        {"tail drag", &sim::kTailDrag, 0, {35, 38, 41, 75}},
        {"tail drag", &sim::kTailDrag, 128, {35, 38, 41, 115}},
        {"tail drag", &sim::kTailDrag, 64, {4821}},
        {"tail drag", &sim::kTailDrag, 192, {4822}},
        {"body lift", &sim::kBodyLift, 0, {4096}},
        {"body lift", &sim::kBodyLift, 128, {0}},
        {"body lift", &sim::kBodyLift, 64, {3547}},  // 4096 x sqrt(3/4)
        {"body drag", &sim::kBodyDrag, 0, {1434, 1426}},
        {"body drag", &sim::kBodyDrag, 128, {410}},
    };
    for (const Row& r : rows) {
        for (size_t k = 0; k < r.values.size(); ++k)
            EXPECT_EQ((*r.t)[r.first + k], r.values[k]) << r.table << " entry " << r.first + k;
    }
}

TEST(AeroTables, EveryTableClosesOnItsFirstEntryAndKeepsItsSymmetries) {
    for (const AeroTable* t : {&sim::kWingLift, &sim::kWingDrag, &sim::kTailLift, &sim::kTailDrag, &sim::kBodyLift,
                               &sim::kBodyDrag})
        EXPECT_EQ((*t)[256], (*t)[0]);
    for (const AeroTable* t : {&sim::kWingDrag, &sim::kTailDrag}) {
        for (int k = 1; k <= 64; ++k) {
            EXPECT_EQ((*t)[64 + k], (*t)[64 - k]) << k;
            EXPECT_EQ((*t)[192 + k], (*t)[192 - k]) << k;
        }
    }
    for (int i = 1; i < 256; ++i) {
        const int sum = sim::kTailLift[i] + sim::kTailLift[256 - i];
        EXPECT_TRUE(sum >= 0 && sum <= 2) << i;
        EXPECT_EQ(sim::kBodyLift[i], sim::kBodyLift[256 - i]) << i;
    }
    for (int i = 32; i <= 96; ++i)
        EXPECT_EQ(sim::kTailLift[i], 0) << i;
    // The wing's lift changes sign where the rows say.
    for (int i = 65; i <= 130; ++i)
        EXPECT_LT(sim::kWingLift[i], 0) << i;
    for (int i = 131; i < 192; ++i)
        EXPECT_GT(sim::kWingLift[i], 0) << i;
    // The drag lines: each entry within one unit of its straight line.
    struct Line {
        const AeroTable* t;
        int i0, v0, i1, v1;
    };
    for (const Line& l : {Line{&sim::kWingDrag, 7, 129, 64, 4816}, Line{&sim::kWingDrag, 135, 171, 192, 4817},
                          Line{&sim::kTailDrag, 3, 75, 64, 4821}, Line{&sim::kTailDrag, 131, 115, 192, 4822}}) {
        for (int i = l.i0; i <= l.i1; ++i) {
            const double exact = l.v0 + double(l.v1 - l.v0) * (i - l.i0) / (l.i1 - l.i0);
            EXPECT_LE(std::abs((*l.t)[i] - exact), 1.0) << i;
        }
    }
}

TEST(AeroTables, AnglesFormedBelowZeroWrapIntoTheTable) {
    // -256 is the angle of entry 255; -128 lies halfway from 255 to 256.
    EXPECT_EQ(sim::Interpolate(sim::kWingLift, -256), sim::kWingLift[255]);
    EXPECT_EQ(sim::Interpolate(sim::kWingLift, -128), (962 + 1845) / 2);
    EXPECT_EQ(sim::Interpolate(sim::kTailLift, 65536 + 512), sim::kTailLift[2]);
}

TEST(AeroTables, TheTailEffectHoldsItsLastEntryAtEveryReachableSpeed) {
    struct Case {
        int32_t airspeed, effect;
    };
    for (const Case& c : {Case{0, 3072}, Case{3584, 2708}, Case{3584 + 256, (2708 + 1930) / 2}, Case{5120, 949},
                          Case{7679, 949}, Case{7680, 949}, Case{7936, 949}, Case{20000, 949}, Case{32767, 949}})
        EXPECT_EQ(sim::TailEffect(c.airspeed), c.effect) << c.airspeed;
}

TEST(AirDensity, TheDivisorFollowsItsTableWithHeight) {
    struct Case {
        int32_t y;
        int16_t d;
    };
    for (const Case& c : {Case{0, 421}, Case{65536, 511}, Case{-65536, 348}, Case{32768, 466},
                          Case{6 * 65536, 1646}, Case{6 * 65536 + 32768, 2134}, Case{7 * 65536, 1646},
                          Case{-3 * 65536, 243}})
        EXPECT_EQ(sim::AirDensityDivisor(c.y), c.d) << c.y;
}

class AircraftTest : public FlightTest {};

TEST_F(AircraftTest, TheZevIsMadeByItsClassNameWithItsTypeBuilt) {
    StartRunway();
    sim::Zev* a = SpawnZev(0, 82, 0);
    EXPECT_EQ(a->Class(), sim::kClassPlane);
    EXPECT_EQ(a->legCount, 3);
    EXPECT_EQ(a->contactCount, 11);
    EXPECT_EQ(a->surfaceCount, 5);
    EXPECT_EQ(a->engineCount, 2);
    EXPECT_EQ(a->gunRounds, 1350);
    EXPECT_EQ(a->armament.StationCount(), 11);
    EXPECT_EQ(a->GetFuel(nullptr), 27728);
    EXPECT_EQ(a->gearState, a->gearTravel);
    EXPECT_EQ(a->gearTravel, 60);  // three seconds at 20 ticks a second
    EXPECT_TRUE(a->legs[0].flags & sim::kLegNose);
    // The load-out's weights: the fuel carried and the two tanks' capacity,
    // in pounds (not the fixed mass, 27485).
    blocks.load.aircraftId = static_cast<uint32_t>(a->id);
    int32_t fuel = -1, capacity = -1;
    sim::LoadAircraftWeights(&fuel, &capacity);
    EXPECT_EQ(fuel, 27728 >> 3);
    EXPECT_EQ(capacity, 10630);
}

TEST_F(AircraftTest, RoundsAndStoresAddTheirMass) {
    StartRunway();
    sim::Zev* a = SpawnZev(0, 82, 0);
    const int16_t loaded = a->mass;
    // 1350 rounds weigh 21996 eighths of a pound.
    EXPECT_EQ(a->FixedMass(), 197888 + 21996);
    a->gunRounds = 0;
    a->UpdateMass();
    EXPECT_EQ(loaded - a->mass, 21996 >> a->massShift);
    // Two Mk84 on station 4 take only one (the station's allowance).
    a->armament.LoadStation(4, 11, 2);
    EXPECT_EQ(a->armament.CountOfType(11), 1);
    a->UpdateMass();
    EXPECT_EQ(a->FixedMass(), 197888 + 15897);
}

TEST_F(AircraftTest, FuelFillsBothTanksKeepsTheOverflowAndEmptyTanksStopTheEngines) {
    StartRunway();
    sim::Zev* a = SpawnZev(0, 82, 0);
    int32_t capacity = 0;
    a->SetFuel(1000000);
    EXPECT_EQ(a->GetFuel(&capacity), 2 * 42521);
    EXPECT_EQ(capacity, 2 * 42521);
    EXPECT_TRUE(a->engineFlags & sim::kEnginesFuel);
    // A fuel pod takes what the tanks leave.
    a->armament.LoadStation(6, sim::kFuelPodType, 1);
    a->AddFuel(40000);
    EXPECT_EQ(a->armament.Station(6)->fuel, 31005);
    a->StartEnginesNow();
    ASSERT_TRUE(a->engines[0].flags & sim::kEngRunning);
    // No fuel at all: no fuel flag, and the running engines stop.
    a->SetFuel(0);
    EXPECT_EQ(a->GetFuel(nullptr), 0);
    EXPECT_FALSE(a->engineFlags & sim::kEnginesFuel);
    EXPECT_FALSE(a->engines[0].flags & sim::kEngRunning);
    EXPECT_TRUE(a->engines[0].flags & sim::kEngStopping);
    a->StartEngines();
    EXPECT_FALSE(a->engines[sim::kApu].flags & sim::kEngStarting);
}

TEST_F(AircraftTest, ThrustFollowsTheThrottleAndADamagedEngineGivesHalf) {
    StartRunway();
    sim::Zev* a = SpawnZev(0, 82, 0);
    a->StartEnginesNow();
    const int32_t rated = a->engines[0].ratedThrust;
    struct Case {
        int8_t throttle;
        bool damaged;
        int32_t low, high;  // summed thrust of both engines
    };
    for (const Case& c : {Case{-127, false, 0, 0}, Case{127, false, 2 * rated * 250 / 256, 2 * rated},
                          Case{127, true, rated * 250 / 256, rated}}) {
        for (int i = 0; i < 2; ++i) {
            a->engines[i].throttle = c.throttle;
            a->engines[i].flags = static_cast<uint8_t>(sim::kEngRunning | (c.damaged ? sim::kEngDamaged : 0));
        }
        a->forceSum[2] = 0;
        a->EngineThrust(421);
        EXPECT_GE(a->forceSum[2], c.low) << int(c.throttle);
        EXPECT_LE(a->forceSum[2], c.high) << int(c.throttle);
    }
    // A damaged engine spools to three quarters.
    a->engines[0].flags = sim::kEngDamaged;
    a->engines[0].spool = 0;
    a->StartEngine(0);
    for (int t = 0; t < 200; ++t)
        a->SpoolEngine(0);
    EXPECT_EQ(a->engines[0].spool, 49152u);
    EXPECT_TRUE(a->engines[0].flags & sim::kEngRunning);
    // With every engine failed the aircraft only falls.
    a->SetEngineFailed(0, true);
    a->SetEngineFailed(1, true);
    a->EngineThrust(421);
    EXPECT_EQ(a->Mode(), sim::kModeStopped);
}

TEST_F(AircraftTest, TheNoseWheelTurnsWithTheStickAndStraightensWithSpeed) {
    StartRunway();
    sim::Zev* a = SpawnZev(0, 82, 0);
    const int32_t k25 = sim::PerTick(6750), k100 = sim::PerTick(27000);
    struct Case {
        int32_t airspeed;
        int32_t angle;  // the wheel's turn, binary angle
    };
    const int32_t mid = (k25 + k100) / 2;
    const int32_t fade = ((100 * (k100 - mid) / (k100 - k25)) * (k100 - mid) * 78) / (k100 - k25);
    for (const Case& c : {Case{0, 7800}, Case{k25, 7800}, Case{mid, fade}, Case{k100, 0}, Case{k100 + 1, 0}}) {
        a->aileron = 100;
        a->airspeed = static_cast<int16_t>(c.airspeed);
        a->collisionState |= sim::kCollTouched;
        a->PhysicsStep();
        int16_t s, co;
        sim::SinCosB(static_cast<sim::BinaryAngle>(c.angle), &s, &co);
        EXPECT_EQ(a->legs[0].rolling[0], c.angle == 0 ? 16384 : co) << c.airspeed;
        EXPECT_EQ(a->legs[0].rolling[2], c.angle == 0 ? 0 : s) << c.airspeed;
    }
}

TEST_F(AircraftTest, AShorterGearTimeClampsTheGearState) {
    StartRunway();
    sim::Zev* a = SpawnZev(0, 82, 0);
    a->gearState = static_cast<int8_t>(-a->gearTravel);
    a->SetGearTime(10);
    EXPECT_EQ(a->gearTravel, 20);
    EXPECT_EQ(a->gearState, -20);
    a->gearState = 20;
    a->SetGearTime(5);
    EXPECT_EQ(a->gearState, 10);
}

TEST_F(AircraftTest, RemovingAnAircraftFromTheMiddleKeepsTheOrderOfTheOthers) {
    StartRunway();
    sim::Zev* a = SpawnZev(0, 82, -2000);
    sim::Zev* b = SpawnZev(0, 82, 0);
    sim::Zev* c = SpawnZev(0, 82, 2000);
    ASSERT_EQ(sim::AircraftList().Count(), 3);
    b->Destroy();
    ASSERT_EQ(sim::AircraftList().Count(), 2);
    EXPECT_EQ(sim::AircraftList()[0], a);
    EXPECT_EQ(sim::AircraftList()[1], c);
}

TEST_F(AircraftTest, ASecondRunAtAnotherTickRateStartsFromItsOwnConstants) {
    StartRunway(20);
    SpawnZev(0, 82, 0);
    EXPECT_EQ(sim::ZevConstants().fuelFlow, 175287 / (60 * 20));
    EXPECT_EQ(sim::SpoolStep(), 65536u / 60);
    EXPECT_EQ(sim::AircraftList().Count(), 1);

    sim::ResetEngineRun();
    blocks.sim.ticksPerSecond = 25;
    ASSERT_TRUE(Start(0));
    MakeEye();
    EXPECT_EQ(sim::AircraftList().Count(), 0);
    sim::Zev* a = SpawnZev(0, 82, 0);
    EXPECT_EQ(sim::ZevConstants().fuelFlow, 175287 / (60 * 25));
    EXPECT_EQ(sim::ZevConstants().muzzleSpeed, 140000 / 25);
    EXPECT_EQ(sim::SpoolStep(), 65536u / 75);
    EXPECT_EQ(a->gearTravel, 75);
    EXPECT_EQ(a->legs[1].jolt[0], -95);
}

// The gun's recoil pushes back along the body's z by the negated force
// shifted down by the mass shift: rounded toward minus infinity, -889 (not
// -888) at 15 ticks a second.
TEST_F(AircraftTest, TheGunsRecoilIsTheNegatedForceShiftedByTheMassShift) {
    StartRunway(15);
    sim::Zev* a = SpawnZev(0, 30000, 0);
    ASSERT_EQ(a->recoil, 800000 / 15 * 8 / 15);
    ASSERT_EQ(a->massShift, 5);
    a->forceSum[0] = a->forceSum[1] = a->forceSum[2] = 0;
    a->FireGunRound();
    EXPECT_EQ(a->forceSum[0], 0);
    EXPECT_EQ(a->forceSum[1], 0);
    EXPECT_EQ(a->forceSum[2], -889);
}

TEST_F(AircraftTest, TheMissionQuestionsAreAnsweredByTheAircraft) {
    StartRunway();
    sim::Zev* a = SpawnZev(0, 82, 0);
    ASSERT_TRUE(sim::IsAircraft(a));
    EXPECT_FALSE(sim::IsAircraft(runway));
    // Mission 6 counts the paratroop stores an aircraft still carries.
    EXPECT_EQ(sim::CountOfStoreType(a, 25), 0);
    a->armament.stations[0].storeType = 25;
    a->armament.stations[0].count = 4;
    EXPECT_EQ(sim::CountOfStoreType(a, 25), 4);
    // Mission 19: speed and the settled state.
    a->airspeed = 500;
    EXPECT_EQ(sim::AircraftSpeed(a), 500);
    EXPECT_TRUE(sim::AircraftSettled(a));
    a->legs[2].flags |= sim::kLegBroken;
    EXPECT_FALSE(sim::AircraftSettled(a));
    a->legs[2].flags = 0;
    a->SetEngineBurning(1, true);
    EXPECT_FALSE(sim::AircraftSettled(a));
}

} // namespace
} // namespace aircrafttest

namespace aircrafttest {
namespace {

TEST_F(AircraftTest, TheGunFiresAtItsRateAndNeverRunsBelowZeroRounds) {
    StartRunway();
    sim::Zev* a = SpawnZev(0, 30000, 0);  // in the air: the nose leg is off the ground
    a->velocity = {0, 0, sim::PerTick(250 * 270) * 4};
    a->StartEnginesNow();
    sim::CScenario* s = sim::CurrentScenario();
    // The slow rate fires on odd ticks only; an even tick keeps the trigger
    // for the next.
    Run(kTicks);
    if ((s->tick + 1) % 2 != 0)
        Tick();  // the next tick is even
    const uint16_t before = a->gunRounds;
    a->switches |= sim::kSwTrigger;
    Tick();
    EXPECT_EQ(a->gunRounds, before);
    EXPECT_TRUE(a->switches & sim::kSwTrigger);
    Tick();
    EXPECT_LT(a->gunRounds, before);
    EXPECT_FALSE(a->switches & sim::kSwTrigger);
    // The fast rate with three rounds left: the count stops at zero, and
    // with none left the trigger is let go without a shot.
    a->gunRounds = 3;
    a->switches |= sim::kSwFastGun;
    for (int i = 0; i < 4; ++i) {
        a->switches |= sim::kSwTrigger;
        Tick();
    }
    EXPECT_EQ(a->gunRounds, 0);
    EXPECT_FALSE(a->CanFireGun());
    a->switches |= sim::kSwTrigger;
    Tick();
    EXPECT_FALSE(a->switches & sim::kSwTrigger);
}

TEST_F(AircraftTest, WindIsFeltByHeightAfterTheNoseWheelLeftTheGround) {
    StartRunway();
    sim::Zev* a = SpawnZev(0, 30000, 0);
    sim::CScenario* s = sim::CurrentScenario();
    s->windSpeed = 100;
    s->wind = {0, 0, -400};  // a head wind along the runway
    struct Case {
        int32_t height;
        bool noseRecent;
        int16_t flowZ;  // the airflow's forward component with the aircraft at rest
    };
    for (const Case& c : {Case{100, true, 0}, Case{250, true, 0}, Case{1125, true, -200}, Case{2000, true, -400},
                          Case{5000, true, -400}, Case{100, false, -400}}) {
        a->placement.position.y = c.height;
        a->velocity = {0, 0, 0};
        a->legs[0].lastContactTick = c.noseRecent ? s->tick : s->tick - 11 * sim::TicksPerSecond();
        a->collisionState = 0;
        a->ComputeAirflow();
        a->PhysicsStep();
        EXPECT_EQ(a->airflow[2], c.flowZ) << c.height << " " << c.noseRecent;
    }
}

TEST_F(AircraftTest, StoresOffTheCentreMoveTheCentreOfGravityAndTheBodyPointsFollow) {
    StartRunway();
    sim::Zev* a = SpawnZev(0, 82, 0);
    const int16_t wheel = a->contacts[1].local[2];
    const int16_t tail = a->surfaces[3].position[2];
    // A heavy store far forward: the centre moves forward, so every body
    // point lies further back from it by the same amount, and the gear keeps
    // that when it is posed again.
    sim::StoreStation* s = a->armament.Station(4);
    s->offset[2] = 3200;
    a->armament.LoadStation(4, 11, 1);
    a->UpdateMass();
    // The moment (mass x offset, both in the body's scaled units) over the new mass.
    const int32_t shift = (int32_t{15897} * 3200 >> a->massShift) / a->mass;
    ASSERT_GT(shift, 0);
    EXPECT_EQ(a->CentreOffset(2), shift);
    EXPECT_EQ(a->contacts[1].local[2], wheel - shift);
    EXPECT_EQ(a->surfaces[3].position[2], tail - shift);
    a->PoseGear();
    EXPECT_EQ(a->contacts[1].local[2], wheel - shift);
    // Taking the store off brings everything back.
    a->armament.LoadStation(4, 0, 0);
    a->UpdateMass();
    EXPECT_EQ(a->contacts[1].local[2], wheel);
    EXPECT_EQ(a->surfaces[3].position[2], tail);
}

TEST_F(AircraftTest, TheStickSteersTheNoseWheelWhileTaxiing) {
    StartRunway();
    sim::Zev* a = SpawnZev(0, 82, -5000);
    a->StartEnginesNow();
    Throttle(a, -60);
    Run(10 * kTicks);
    ASSERT_GT(Knots(a->airspeed), 3);
    a->aileronCommand = 100;
    Run(8 * kTicks);
    sim::BinaryAngle pitch = 0, heading = 0;
    const auto& f = a->placement.matrix.m[2];
    sim::VectorAngles(f[0], f[1], f[2], &pitch, &heading);
    // Turned by more than 20 degrees, rolling off the way it turned, and
    // still on its wheels.
    EXPECT_GT(std::abs(static_cast<int16_t>(heading)), 3641);
    EXPECT_GT(static_cast<int32_t>(f[0]) * a->placement.position.x, 0);
    for (int i = 0; i < a->legCount; ++i)
        EXPECT_FALSE(a->legs[i].flags & sim::kLegBroken) << i;
}

} // namespace
} // namespace aircrafttest

namespace aircrafttest {
namespace {

TEST_F(AircraftTest, StartingTheEnginesRunsTheAuxiliaryUnitFirstAndItStartsTheEngines) {
    StartRunway();
    sim::Zev* a = SpawnZev(0, 82, 0);
    a->StartEngines();
    EXPECT_TRUE(a->engines[sim::kApu].flags & sim::kEngStarting);
    EXPECT_FALSE(a->engines[0].flags & (sim::kEngStarting | sim::kEngRunning));
    // A full spool takes three seconds: the unit, then both engines.
    Run(3 * kTicks + 2);
    EXPECT_TRUE(a->engines[sim::kApu].flags & sim::kEngRunning);
    EXPECT_TRUE(a->engines[0].flags & sim::kEngStarting);
    EXPECT_TRUE(a->engines[1].flags & sim::kEngStarting);
    Run(3 * kTicks + 2);
    for (int i = 0; i < 2; ++i) {
        EXPECT_TRUE(a->engines[i].flags & sim::kEngRunning) << i;
        EXPECT_EQ(a->engines[i].spool, 65536u) << i;
    }
    EXPECT_TRUE(a->engineFlags & sim::kEnginesRunning);
    // Stopping: the engines and the unit spool down and stop.
    EXPECT_EQ(a->StopEngines(), 1);
    Run(4 * kTicks);
    for (int i : {0, 1, sim::kApu}) {
        EXPECT_EQ(a->engines[i].flags & (sim::kEngRunning | sim::kEngStopping), 0) << i;
        EXPECT_EQ(a->engines[i].spool, 0u) << i;
    }
}

} // namespace
} // namespace aircrafttest

namespace aircrafttest {
namespace {

// The player's named channels become the commands each tick; the gear key
// turns a travelling gear back from where it stands.
TEST_F(AircraftTest, ThePlayersChannelsBecomeTheCommandsAndTheGearTurnsBackWhereItStands) {
    StartRunway();
    sim::Zev* a = SpawnZev(0, 30000, 0);
    Hold(a, {"aileron", "elevator", "rudder", "throttle1", "brake1"});
    EXPECT_EQ(slot->inputHandler, a->flightController);
    const int8_t channels[8] = {40, -50, 30, 100, 90, 0, 0, 0};
    std::copy(std::begin(channels), std::end(channels), input.channels);
    Tick();
    EXPECT_EQ(a->aileronCommand, -40);  // the stick's x turns the other way
    EXPECT_EQ(a->elevatorCommand, -50);
    EXPECT_EQ(a->rudderCommand, 30);
    EXPECT_EQ(a->engines[0].throttleCommand, 100);
    EXPECT_EQ(a->engines[1].throttleCommand, 100);
    for (int i = 0; i < a->legCount; ++i)
        EXPECT_EQ(a->legs[i].brakeCommand, 90) << i;
    // The surfaces on bound channels move at their full rates.
    EXPECT_EQ(a->aileron, -16);
    EXPECT_EQ(a->elevator, -16);
    EXPECT_EQ(a->rudder, 12);
    // Flaps down a notch ('F').
    Key('F');
    EXPECT_EQ(a->flapCommand, 42);
    EXPECT_EQ(a->flaps, 4);
    // Gear up ('G'): it folds over the whole travel; lowered again a third
    // of the way up, it comes back down from where it stands.
    const int travel = a->gearTravel;
    Key('G');
    EXPECT_EQ(a->gearState, -travel + 1);
    Run(travel / 3 - 1);
    EXPECT_EQ(a->gearState, -travel + travel / 3);
    Key('G');
    EXPECT_EQ(a->gearState, travel - travel / 3 + 1);
    Run(travel);
    EXPECT_EQ(a->gearState, travel);
    Key('G');
    Run(travel);
    EXPECT_EQ(a->gearState, 0);
    for (int i = 0; i < a->legCount; ++i)
        EXPECT_FALSE(a->legs[i].flags & sim::kLegExtended) << i;
}

// Without channel names the stick is the keyboard's: the keys set the
// channels and the surfaces slew at a quarter of the rate.  The autopilot
// hands back below 85 knots with the channels loaded from the commands, so
// flying by hand goes on from where it stood.
TEST_F(AircraftTest, KeyboardSurfacesSlewSlowlyAndTheAutopilotHandsBackItsCommands) {
    StartRunway();
    sim::Zev* a = SpawnZev(0, 30000, 0);
    Hold(a);
    Key(sim::vk::kNumpad2);  // stick back
    EXPECT_EQ(a->elevatorCommand, 127);
    EXPECT_EQ(a->elevator, 4);
    Key(sim::vk::kNumpad6);
    EXPECT_EQ(a->aileronCommand, -127);
    EXPECT_EQ(a->aileron, -4);
    EXPECT_EQ(a->elevator, 8);

    a->switches |= sim::kSwAutopilot;
    a->elevatorCommand = 20;
    a->aileronCommand = -30;
    a->airspeed = 0;
    Tick();
    EXPECT_FALSE(a->switches & sim::kSwAutopilot);
    EXPECT_EQ(a->elevatorCommand, 20);
    EXPECT_EQ(a->aileronCommand, -30);
    EXPECT_EQ(a->flightController->Channel(a->flightController->elevatorChannel).value, 20);
}

// A slot that lets go of the aircraft no longer polls its controller, and
// the aircraft can go while the slot lives on.
TEST_F(AircraftTest, AReleasedSlotKeepsNoControllerOfTheAircraft) {
    StartRunway();
    sim::Zev* a = SpawnZev(0, 30000, 0);
    Hold(a);
    slot->Release();
    EXPECT_EQ(slot->inputHandler, nullptr);
    EXPECT_EQ(a->controller, nullptr);
    a->Destroy();
    Key('G');  // the input dispatch still runs for the player
    sim::CPlayerSlot* kept = slot;
    slot = nullptr;
    delete kept;
}

} // namespace
} // namespace aircrafttest

namespace aircrafttest {
namespace {

// Records the ticks at which decoys are released.
class DecoySpy : public sim::IEffectProbe {
public:
    DecoySpy() : previous_(sim::SetEffectProbe(this)) {}
    ~DecoySpy() { sim::SetEffectProbe(previous_); }
    void Spawned(const sim::EffectRequest& request) override {
        if (request.what == sim::EffectSpawn::Chaff)
            chaff.push_back(sim::CurrentScenario()->tick);
        if (request.what == sim::EffectSpawn::Flare)
            flares.push_back(sim::CurrentScenario()->tick);
    }
    std::vector<uint32_t> chaff, flares;

private:
    sim::IEffectProbe* previous_;
};

std::vector<uint32_t> Every16From(uint32_t first, int n) {
    std::vector<uint32_t> v;
    for (int i = 0; i < n; ++i)
        v.push_back(first + 16u * static_cast<uint32_t>(i));
    return v;
}

TEST_F(AircraftTest, DecoySalvosLeaveEvery16TicksAndFlaresSevenAfterTheChaff) {
    StartRunway();
    sim::Zev* a = SpawnZev(0, 30000, 0);
    a->velocity = {0, 0, sim::PerTick(250 * 270) * 4};
    DecoySpy spy;
    Run(kTicks);
    const uint32_t now = sim::CurrentScenario()->tick;
    const uint32_t T = now + 1;  // the tick the aircraft steps next

    // Chaff alone: at T, T + 16, ..., T + 64; the salvo then ends.
    sim::CurrentScenario()->tick = T;  // drop as the next tick's controls would
    a->DropChaff();
    sim::CurrentScenario()->tick = now;
    Run(80);
    EXPECT_EQ(spy.chaff, Every16From(T, 5));
    EXPECT_TRUE(spy.flares.empty());
    EXPECT_EQ(a->salvoStart, 0u);
    EXPECT_EQ(a->chaff, 160 - 5);

    // Flares alone: the same times from their own start; then chaff added
    // to the running flare salvo leaves 9 ticks after each flare.
    spy.chaff.clear();
    const uint32_t U = sim::CurrentScenario()->tick + 1;
    sim::CurrentScenario()->tick = U;
    a->DropFlares();
    a->DropChaff();
    sim::CurrentScenario()->tick = U - 1;
    Run(80);
    EXPECT_EQ(spy.flares, Every16From(U, 5));
    EXPECT_EQ(spy.chaff, Every16From(U + 9, 5));
    EXPECT_EQ(a->flares, 160 - 5);

    // Fewer left than the salvo size: the salvo is what is left.
    a->chaff = 2;
    a->DropChaff();
    EXPECT_EQ(a->chaffToRelease, 2);
    EXPECT_EQ(a->chaff, 0);
    a->DropChaff();
    EXPECT_EQ(a->chaffToRelease, 2);
}

} // namespace
} // namespace aircrafttest

namespace aircrafttest {
namespace {

TEST_F(AircraftTest, TheListenedAircraftRequestsItsEngineWindGearAndFlapSounds) {
    StartRunway();
    sim::Zev* a = SpawnZev(0, 30000, 0);
    // The arbiter listens to the aircraft the local player holds.
    Hold(a);
    sim::CWarningSounds& w = sim::WarningSounds();

    // Engines off at 250 knots: the wind.
    a->velocity = {0, 0, sim::PerTick(250 * 270) * 4};
    Tick();
    const int32_t windRate = (int32_t{a->airspeed} << 17) / 7200;
    EXPECT_EQ(w.vehicleSoundIndex, 1);
    EXPECT_EQ(scenariotest::Val(w.vehicleRate), static_cast<uint32_t>(windRate * 4 / 3 + 16384));

    // Two engines at the same speed: the type's engine sound at that speed.
    a->StartEnginesNow();
    Run(10);
    EXPECT_EQ(w.vehicleSoundIndex, 2);
    const int32_t rpm = a->EngineRpm(0);
    EXPECT_EQ(a->EngineRpm(1), rpm);
    // (smoothed over the last 8 ticks, while the airspeed still changes)
    EXPECT_NEAR(static_cast<int32_t>(w.vehicleRate), rpm * 7 / 8 + rpm / 8, rpm / 100);

    // The flap motor: from the 42 notch toward 85 it sounds once, on the
    // tick the flaps reach 46.  (Below 200 knots: faster, the wing retracts
    // them.)
    a->velocity = {0, 0, sim::PerTick(150 * 270) * 4};
    a->flaps = a->flapCommand = 42;
    Tick();
    a->flapCommand = 85;
    int requests = 0;
    for (int t = 0; t < 12; ++t) {
        w.flapsRequest = 0;
        Tick();
        if (w.flapsRequest == 2) {
            ++requests;
            EXPECT_EQ(a->flaps, 46);
        }
    }
    EXPECT_EQ(requests, 1);

    // A gear that starts lowering asks for the gear sound once, on its
    // second tick.
    a->gearState = 0;
    a->PoseGear();
    a->gearState = 1;  // the gear lever down
    int gearTicks = 0, asked = 0;
    for (int t = 0; t < 5; ++t) {
        w.gearRequest = 0;
        Tick();
        ++gearTicks;
        if (w.gearRequest == 1) {
            ++asked;
            EXPECT_EQ(a->gearState, 2);
        }
    }
    EXPECT_EQ(asked, 1);
}

} // namespace
} // namespace aircrafttest
