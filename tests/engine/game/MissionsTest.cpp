// The missions' constructors and objective rules.  Each world has one start
// named after its mission with a group of tagged targets (the "token"
// keyword fills the target list as the world build makes them); a case kills
// some of them between objective checks and expects the latched result.
#include "engine/core/ScenarioFixture.h"

#include "engine/game/Missions.h"
#include "engine/aircraft/Aircraft.h"
#include "engine/objects/Base.h"
#include "engine/objects/Vehicle.h"
#include "engine/core/MovingObject.h"
#include "engine/core/ObjectLists.h"
#include "engine/core/RateConstants.h"
#include "engine/core/WaypointPath.h"
#include "engine/game/WorldBuild.h"
#include "engine/core/World.h"

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>

namespace scenariotest {
namespace {

using sim::CScenario;

// Ids of the world: WORLD 1, the start 2, the targets group 3, then the
// tok1 targets, then the tok2 targets.
constexpr int32_t kFirstTarget = 4;

struct Place {
    int32_t x, y, z;
};

class MissionTest : public StartedTest {
protected:
    // The start "start<n>" with tok1 and tok2 targets at the places (all at
    // the origin by default).
    bool StartMission(int16_t number, std::vector<Place> tok1, std::vector<Place> tok2) {
        const std::string name = "start" + std::to_string(number);
        const uint32_t start = AddStart(name.c_str());
        const uint32_t t1 = Define("t1", {{"class", {3}}, {"side", {3}}});
        const uint32_t t2 = Define("t2", {{"class", {4}}, {"side", {3}}});
        const uint32_t group = image.AddGroup(
            "targets", {{"alwaysActive", {}}, {"token", {}}, {"tok1", {}}, {"t1", {}}, {"token", {}}, {"tok2", {}},
                        {"t2", {}}},
            0, 0, 5000000);
        image.Child(start, group);
        for (const Place& p : tok1)
            image.Child(group, t1, worldtest::ImageBuilder::At(p.x, p.y, p.z));
        for (const Place& p : tok2)
            image.Child(group, t2, worldtest::ImageBuilder::At(p.x, p.y, p.z));
        tok1Count = static_cast<int32_t>(tok1.size());
        if (!Start(0))
            return false;
        s = sim::CurrentScenario();
        return s != nullptr;
    }

    int32_t Tok1(int i) const { return kFirstTarget + i; }
    int32_t Tok2(int i) const { return kFirstTarget + tok1Count + i; }
    void Destroy(int32_t id) { Object(id)->Kill(); }
    void Remove(int32_t id) { Object(id)->KillQuiet(); }
    uint16_t Check() {
        s->CheckObjectives();
        return s->result;
    }
    // An object of a definition made after the start at the place and
    // listed as a target of the tag (1 tok1, 2 tok2).  The definition's far
    // range must make it always present: the missions' worlds have no
    // eyepoint to take it.
    template <class T>
    T* MakeTarget(const char* name, Place p, int tag) {
        sim::CWorld* world = sim::TheWorld();
        sim::Placement at = sim::kIdentityPlacement;
        at.position = {p.x, p.y, p.z};
        auto* o = dynamic_cast<T*>(world->CreateObject(world->FindDefinition(Atom(name)), at));
        EXPECT_NE(o, nullptr) << name;
        if (!o)
            return nullptr;
        EXPECT_EQ(sim::ActivateNewObject(o), o);
        sim::TagId(sim::TargetList(), o->id, sim::TargetTagAtom(tag));
        return o;
    }
    static int ParkingPlaces(const sim::CBase* b) {
        int n = 0;
        for (uint16_t i = 0; i < b->partCount; ++i)
            n += sim::CBase::PartKind(b->parts[i]) == sim::kBaseParking;
        return n;
    }

    CScenario* s = nullptr;
    int32_t tok1Count = 0;
};

constexpr uint16_t kNone = sim::kResultNone;
constexpr uint16_t kWin = sim::kResultSuccess;
constexpr uint16_t kLose = sim::kResultFailure;

std::vector<Place> At0(int n) {
    return std::vector<Place>(static_cast<size_t>(n), Place{0, 0, 0});
}

// One case: targets, then rounds of kills each followed by a check.
struct Round {
    std::vector<int> tok1Destroyed, tok2Destroyed, tok1Removed, tok2Removed;
    uint16_t expected;
};
struct CountCase {
    int16_t mission;
    int tok1, tok2;
    std::vector<Round> rounds;
};

void PrintTo(const CountCase& c, std::ostream* os) {
    *os << "mission " << c.mission << ", " << c.tok1 << " tok1, " << c.tok2 << " tok2, " << c.rounds.size()
        << " rounds";
}

class CountRules : public MissionTest, public ::testing::WithParamInterface<CountCase> {};

TEST_P(CountRules, LatchAsTheTargetsFall) {
    const CountCase& c = GetParam();
    ASSERT_TRUE(StartMission(c.mission, At0(c.tok1), At0(c.tok2)));
    ASSERT_EQ(sim::TargetList().Count(), c.tok1 + c.tok2);
    int round = 0;
    for (const Round& r : c.rounds) {
        for (int i : r.tok1Destroyed)
            Destroy(Tok1(i));
        for (int i : r.tok2Destroyed)
            Destroy(Tok2(i));
        for (int i : r.tok1Removed)
            Remove(Tok1(i));
        for (int i : r.tok2Removed)
            Remove(Tok2(i));
        EXPECT_EQ(Check(), r.expected) << "mission " << c.mission << " round " << round;
        ++round;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Missions, CountRules,
    ::testing::Values(
        // 0: one tok1 and three tok2 destroyed; objects removed without a
        // release are not destroyed.
        CountCase{0, 1, 4, {{{0}, {0, 1}, {}, {}, kNone}, {{}, {}, {}, {2}, kNone}, {{}, {3}, {}, {}, kWin}}},
        // 1: three destroyed tok1 lose; four destroyed tok2 win.  Two trucks
        // falling in each window step over "three": the loss still comes.
        CountCase{1, 4, 4, {{{0, 1}, {}, {}, {}, kNone}, {{2, 3}, {}, {}, {}, kLose}}},
        CountCase{1, 4, 5, {{{}, {0, 1}, {}, {}, kNone}, {{}, {2, 3, 4}, {}, {}, kWin}}},
        CountCase{1, 4, 4, {{{0, 1, 2}, {0, 1, 2, 3}, {}, {}, kLose}}},
        // 5, 9, 20: counts of destroyed targets.
        CountCase{5, 1, 6, {{{}, {0, 1, 2, 3, 4}, {}, {}, kNone}, {{0}, {}, {}, {}, kWin}}},
        CountCase{9, 10, 4, {{{0, 1, 2, 3, 4, 5, 6, 7, 8}, {0, 1, 2, 3}, {}, {}, kNone}, {{9}, {}, {}, {}, kWin}}},
        CountCase{20, 8, 0, {{{0, 1, 2, 3}, {}, {4}, {}, kNone}, {{5}, {}, {}, {}, kWin}}},
        // 10, 11: any tok1 destroyed; tok2 do not count.
        CountCase{10, 2, 1, {{{}, {0}, {}, {}, kNone}, {{1}, {}, {}, {}, kWin}}},
        CountCase{11, 1, 0, {{{}, {}, {0}, {}, kNone}}},
        // 8: more than half of the tok1 gone or dead (3 / 2 = 1).
        CountCase{8, 3, 0, {{{0}, {}, {}, {}, kNone}, {{}, {}, {1}, {}, kWin}}},
        CountCase{8, 0, 2, {{{}, {0, 1}, {}, {}, kNone}}},
        // 21: two entries of either tag gone or dead; three gone in one
        // window still end the mission.
        CountCase{21, 1, 1, {{{}, {}, {0}, {}, kNone}, {{}, {0}, {}, {}, kWin}}},
        CountCase{21, 2, 1, {{{0}, {0}, {1}, {}, kWin}}},
        // 6 (no aircraft among the targets): more than half of the tok1 and
        // three tok2 gone or dead; five tok2 falling at once still win.
        CountCase{6, 5, 5, {{{0, 1}, {0, 1, 2}, {}, {}, kNone}, {{}, {}, {2}, {}, kWin}}},
        CountCase{6, 2, 5, {{{0, 1}, {0, 1, 2, 3, 4}, {}, {}, kWin}}}),
    [](const ::testing::TestParamInfo<CountCase>& info) {
        return "Mission" + std::to_string(info.param.mission) + "Case" + std::to_string(info.index);
    });

TEST_F(MissionTest, Mission1TheConvoyAtTheReliefPointWinsBeforeItsLosses) {
    ASSERT_TRUE(StartMission(1, {{-380752 + 105599, 0, -1467976}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}}, At0(4)));
    for (int i = 1; i < 4; ++i)
        Destroy(Tok1(i));
    EXPECT_EQ(Check(), kWin);
    EXPECT_EQ(Host().results, (std::vector<int32_t>{1}));
}

TEST_F(MissionTest, Mission2TheDepotLosesAndAColumnWithoutRoutesWins) {
    ASSERT_TRUE(StartMission(2, {{-480023, 0, -1516188 - 52799}}, {}));
    EXPECT_EQ(Check(), kLose);
}

TEST_F(MissionTest, Mission2WinsOnceNoTruckFollowsItsRoute) {
    ASSERT_TRUE(StartMission(2, {}, {}));
    // A live truck on its route keeps the mission open.
    sim::CWorld* world = sim::TheWorld();
    auto* mover = new sim::CMovingObject(world->FindDefinition(Atom("t1")), world->NextDynamicId(),
                                         sim::kIdentityPlacement);
    mover->path = new sim::CWaypointPath();
    const sim::WorldPoint points[2] = {{0, 0, 0}, {1000, 0, 0}};
    mover->path->SetPoints(nullptr, points, points, 2);
    sim::TagId(sim::TargetList(), mover->id, sim::TargetTagAtom(1));
    EXPECT_EQ(Check(), kNone);
    mover->Kill();
    EXPECT_EQ(Check(), kWin);
}

TEST_F(MissionTest, Mission2WithoutTargetsWinsAtTheFirstCheck) {
    ASSERT_TRUE(StartMission(2, {}, {}));
    EXPECT_EQ(Check(), kWin);
}

TEST_F(MissionTest, Mission3TheColumnCrossingWhileItWaitsLoses) {
    Define("convoy", {{"CVehicle", {}}, {"class", {4}}, {"side", {3}}}, 120, 40000, 1000000000);
    ASSERT_TRUE(StartMission(3, {{2361864, 0, 0}, {0, 0, 0}}, At0(1)));
    // A vehicle of the column across the river, waiting until tick 100.
    auto* waiting = MakeTarget<sim::CVehicle>("convoy", {2361864, 0, 0}, 1);
    ASSERT_NE(waiting, nullptr);
    waiting->startTick = 100;
    s->tick = 101;
    EXPECT_EQ(Check(), kNone);  // its wait is over
    s->tick = 100;
    EXPECT_EQ(Check(), kLose);
}

TEST_F(MissionTest, Mission3TheBridgeWinsWhileNoTruckIsAcross) {
    ASSERT_TRUE(StartMission(3, {{2361864, 0, 0}, {0, 0, 0}}, At0(1)));
    Destroy(Tok2(0));
    EXPECT_EQ(Check(), kNone);  // one truck is across the river
    Destroy(Tok1(0));
    EXPECT_EQ(Check(), kWin);
}

TEST_F(MissionTest, Mission3EveryTruckGoneWins) {
    ASSERT_TRUE(StartMission(3, At0(2), At0(1)));
    Destroy(Tok1(0));
    EXPECT_EQ(Check(), kNone);
    Remove(Tok1(1));
    EXPECT_EQ(Check(), kWin);
}

TEST_F(MissionTest, Mission4WinsFourSecondsAfterTheRadarFalls) {
    ASSERT_TRUE(StartMission(4, At0(1), At0(2)));
    s->tick = 31;
    EXPECT_EQ(Check(), kNone);
    Destroy(Tok1(0));
    s->tick = 63;
    EXPECT_EQ(Check(), kNone);
    s->tick = 63 + sim::DurationTicks(sim::kFourSeconds) - 1;
    EXPECT_EQ(Check(), kNone);
    s->tick = 63 + sim::DurationTicks(sim::kFourSeconds);
    EXPECT_EQ(Check(), kWin);
}

TEST_F(MissionTest, Mission4TheFriendlyCampLostLosesEvenWhenTheTimeHasCome) {
    ASSERT_TRUE(StartMission(4, At0(1), At0(2)));
    Destroy(Tok1(0));
    s->tick = 31;
    EXPECT_EQ(Check(), kNone);
    s->tick = 31 + 80;
    Destroy(Tok2(1));
    EXPECT_EQ(Check(), kLose);
}

TEST_F(MissionTest, Mission6ATransportThatDroppedItsTroopsLoses) {
    Define("transport", {{"Zev", {}}, {"class", {1}}, {"side", {3}}}, 500, 264000, 1000000000);
    ASSERT_TRUE(StartMission(6, At0(2), At0(3)));
    // A tok2 aircraft with a paratroop store on a station.
    auto* transport = MakeTarget<sim::CAircraft>("transport", {0, 0, 0}, 2);
    ASSERT_NE(transport, nullptr);
    sim::StoreStation* station = transport->armament.Station(1);
    ASSERT_NE(station, nullptr);
    station->storeType = 25;
    station->count = 1;
    EXPECT_EQ(Check(), kNone);
    station->count = 0;
    EXPECT_EQ(Check(), kLose);
}

TEST_F(MissionTest, Mission7TheRescueTruckLostLosesAndAtTheCrewWins) {
    ASSERT_TRUE(StartMission(7, {{720606, 0, -431352 + 52800}}, {}));
    EXPECT_EQ(Check(), kNone);  // 52800 is not below 52800
    Object(Tok1(0))->placement.position.z -= 1;
    EXPECT_EQ(Check(), kWin);
}

TEST_F(MissionTest, Mission7TheRescueTruckGoneLoses) {
    ASSERT_TRUE(StartMission(7, At0(1), {}));
    Remove(Tok1(0));
    EXPECT_EQ(Check(), kLose);
}

TEST_F(MissionTest, Mission18TheTraineeClimbsAboveTwoThousandFeet) {
    ASSERT_TRUE(StartMission(18, {{0, 20000, 0}}, {}));
    EXPECT_EQ(Check(), kNone);
    Object(Tok1(0))->placement.position.y = 20001;
    EXPECT_EQ(Check(), kWin);
}

TEST_F(MissionTest, Mission19LandsAndComesToRestAtTheBase) {
    Define("trainee", {{"Zev", {}}, {"class", {1}}, {"side", {1}}}, 500, 264000, 1000000000);
    DefinePart("fieldpark", {{0, 0}, {0, 3000}}, sim::kBaseParking);
    DefineBase("field", {"fieldpark"});
    ASSERT_TRUE(StartMission(19, {{618444, 249, -319796}}, {}));
    // Bases at the plane distances 422399 and 422400 from the point the
    // mission looks near: the first check closes the parking of the one
    // within reach only.
    sim::CWorld* world = sim::TheWorld();
    const auto placeBase = [&](int32_t x, int32_t z) {
        sim::Placement at = sim::kIdentityPlacement;
        at.position = {x, 0, z};
        auto* b = dynamic_cast<sim::CBase*>(world->CreateObject(world->FindDefinition(Atom("field")), at));
        EXPECT_NE(b, nullptr);
        if (b) {
            EXPECT_EQ(sim::ActivateNewObject(b), b);
            EXPECT_EQ(ParkingPlaces(b), 1);
        }
        return b;
    };
    sim::CBase* within = placeBase(618444 + 422399, -319796);
    sim::CBase* beyond = placeBase(618444, -319796 - 422400);
    ASSERT_TRUE(within && beyond);
    // Not an aircraft: its speed and rest cannot be asked.
    EXPECT_EQ(Check(), kNone);
    EXPECT_EQ(ParkingPlaces(within), 0);
    EXPECT_EQ(ParkingPlaces(beyond), 1);
    // The base is looked for on the first check only: one placed at the
    // point afterwards keeps its parking.
    sim::CBase* later = placeBase(618444, -319796);
    ASSERT_NE(later, nullptr);
    auto* trainee = MakeTarget<sim::CAircraft>("trainee", {618444, 249, -319796}, 1);
    ASSERT_NE(trainee, nullptr);
    trainee->airspeed = static_cast<int16_t>(sim::PerTick(1350));
    ASSERT_TRUE(trainee->Settled());
    EXPECT_EQ(Check(), kNone);  // not slower than 1350 / f
    trainee->airspeed = static_cast<int16_t>(sim::PerTick(1350) - 1);
    const uint8_t legFlags = trainee->legs[2].flags;
    trainee->legs[2].flags |= sim::kLegBroken;
    EXPECT_EQ(Check(), kNone);
    trainee->legs[2].flags = legFlags;
    EXPECT_EQ(Check(), kWin);
    EXPECT_EQ(ParkingPlaces(later), 1);
}

struct ConstructorCase {
    int16_t mission;
    uint32_t clock;
    uint8_t land[3];
    uint8_t surface;
    uint16_t overcast;
    int16_t wind;
    uint16_t direction;
};

class Constructors : public MissionTest, public ::testing::WithParamInterface<ConstructorCase> {};

TEST_P(Constructors, SetTheMissionsTimeWeatherAndLand) {
    const ConstructorCase& c = GetParam();
    const std::string name = "start" + std::to_string(c.mission);
    AddStart(name.c_str());
    ASSERT_TRUE(Start(0));
    CScenario* s = sim::CurrentScenario();
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(Val(blocks.sim.worldClock), c.clock);
    EXPECT_EQ(s->groundColour.rgb[0], c.land[0]);
    EXPECT_EQ(s->groundColour.rgb[1], c.land[1]);
    EXPECT_EQ(s->groundColour.rgb[2], c.land[2]);
    EXPECT_EQ(s->defaultSurface, c.surface);
    EXPECT_EQ(s->overcast, c.overcast);
    EXPECT_EQ(s->windSpeed, c.wind);
    EXPECT_EQ(s->windDirection, c.direction);
    // Every constructor ends with a relight at its own clock.
    EXPECT_EQ(s->clockAtRelight, static_cast<int32_t>(c.clock));
}

INSTANTIATE_TEST_SUITE_P(
    Missions, Constructors,
    ::testing::Values(ConstructorCase{0, 1512000, {0, 66, 82}, 1, 0, 108, 12743},
                      ConstructorCase{1, 3690000, {0, 66, 82}, 1, 0, 108, 12743},
                      ConstructorCase{7, 4032000, {0, 66, 82}, 1, 0, 108, 12743},
                      ConstructorCase{11, 3564000, {0, 66, 82}, 1, 0, 108, 12743},
                      ConstructorCase{14, 1836000, {158, 158, 112}, 5, 0, 108, 12743},
                      ConstructorCase{15, 1836000, {0, 66, 82}, 1, 1, 810, 910},
                      ConstructorCase{16, 3708000, {51, 89, 27}, 10, 0, 162, 3640},
                      ConstructorCase{17, 1512000, {0, 0, 0}, 0, 0, 0, 0},
                      ConstructorCase{18, 3348000, {158, 158, 112}, 5, 0, 135, 24576},
                      ConstructorCase{19, 1620000, {158, 158, 112}, 5, 0, 67, 57344},
                      ConstructorCase{20, 2592000, {158, 158, 112}, 5, 0, 67, 24576},
                      ConstructorCase{21, 2592000, {158, 158, 112}, 5, 0, 0, 32768}),
    [](const ::testing::TestParamInfo<ConstructorCase>& info) {
        return "Mission" + std::to_string(info.param.mission);
    });

TEST_F(MissionTest, TheMeteorFieldIsAlwaysNightWithLowGravity) {
    AddStart("start17");
    ASSERT_TRUE(Start(0));
    CScenario* s = sim::CurrentScenario();
    EXPECT_EQ(s->night, 1);
    EXPECT_EQ(s->rendererNight, 1);
    EXPECT_EQ(s->gravity[0], 51 / 3);
    EXPECT_EQ(s->gravity[1], 3 * 51);
    EXPECT_EQ(s->nightColour, sim::TheWorld()->Colours().DefaultIndex());
}

TEST_F(MissionTest, NetworkArenas) {
    struct Case {
        int16_t mission;
        sim::WorldPoint point;
        int32_t outside;
    };
    const Case cases[] = {
        {14, {3168000, 0, 3168000}, -422400},
        {14, {3168000 + 422400, 0, 3168000}, 0},
        {15, {3168000, 0, -3168000 - 500000}, 77600},
        {16, {-3168000 + 10, 0, -3168000 - 20}, -422380},
        {17, {-3168000 - 422401, 0, 3168000}, 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(sim::ArenaDistanceOutside(c.mission, c.point), c.outside) << c.mission;
}

TEST_F(MissionTest, MissionsTwelveAndThirteenDoNotExistAndTheStartFails) {
    AddStart("start12");
    EXPECT_FALSE(Start(0));
    EXPECT_EQ(sim::CurrentScenario(), nullptr);
}

} // namespace
} // namespace scenariotest

namespace scenariotest {
namespace {

// Above 143 ticks a second 20480 / f / f is 0: gravity is kept at 1.
TEST_F(MissionTest, GravityStaysAtLeastOneUnitAtHighTickRates) {
    blocks.sim.ticksPerSecond = 200;
    AddStart("start0");
    ASSERT_TRUE(Start(0));
    EXPECT_EQ(sim::CurrentScenario()->gravity[0], 1);
    EXPECT_EQ(sim::CurrentScenario()->gravity[3], -2);
}

} // namespace
} // namespace scenariotest
