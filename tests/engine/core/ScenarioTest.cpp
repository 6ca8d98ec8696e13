// The scenario: side and class rules, the result latch, the tick with its
// order and its pause, fast time, the wind, the debug keys, the kill score
// and the lighting.
#include "ScenarioFixture.h"

#include "engine/game/BlockFunctions.h"
#include "engine/core/ClassInfo.h"
#include "engine/game/EngineExports.h"
#include "engine/game/FrameStep.h"
#include "engine/core/MovingObject.h"
#include "engine/core/Player.h"
#include "engine/core/PlayerSlot.h"
#include "engine/core/Random.h"
#include "engine/core/RateConstants.h"
#include "engine/core/World.h"
#include "engine/render/SceneManager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace scenariotest {
namespace {

using sim::CScenario;
using sim::CurrentScenario;

// Where Note writes; while null, notes are dropped. A test that points it at a local list must set
// it back to null before the list goes.
std::vector<std::string>* gMissionLog = nullptr;

void Note(const std::string& s) {
    if (gMissionLog)
        gMissionLog->push_back(s);
}

// A mission of the tests' own (number 99) that tells what the tick calls.
class CLoggedMission final : public CScenario {
public:
    CLoggedMission() { Relight(); }
    void TickBefore(uint16_t render) override { Note("before " + std::to_string(render)); }
    void TickAfter(uint16_t render) override { Note("after " + std::to_string(render)); }
    // Logs the counter too, so a test can see at which tick the check ran.
    void CheckObjectives() override { Note("check " + std::to_string(tick)); }
};

class CLoggedRecord final : public sim::CMissionInfo {
public:
    CScenario* Create() override { return new CLoggedMission; }
    int16_t Number() override { return 99; }
};
// No test names this object. Its number matches the digits of "start99", and a start of that name
// gets its scenario from Create.
CLoggedRecord gLoggedRecord;

// A moving object that tells when it ticks and moves.
class CProbe final : public sim::CMovingObject {
public:
    using CMovingObject::CMovingObject;
    // Tick and Move only log here and do not call the base, so the probe stays where it was put.
    void Tick() override { Note("tick " + std::to_string(id)); }
    void Move() override { Note("move " + std::to_string(id)); }
};

class ScenarioTest : public StartedTest {
protected:
    // A world with one start of the given name; the scenario it makes.
    CScenario* StartMission(const char* name) {
        // Tests that need definitions of their own add the start themselves and call Start last,
        // because the image is written at that point.
        AddStart(name);
        if (!Start(0))
            return nullptr;
        return CurrentScenario();
    }
    // Each call is one tick while running, three in fast time and none while frozen; the clock
    // moves by 3 for each call when running normally or frozen.
    void Tick(int n = 1) {
        for (int i = 0; i < n; ++i)
            SIM_ProcessEvent(0, 1, nullptr, 0);
    }
};

// Sides 1, 2 and 7 act as one camp, and 1 against 3 or 7 against 4 are enemies. Side 0 has no
// enemies in these pairs, and there the order of the arguments counts: 0 towards 3 answers ally,
// while 3 towards 0 answers neither.
TEST(SideRules, CampsAndSideZero) {
    struct Case {
        uint16_t a, b;
        int16_t enemies, allies;
    };
    const Case cases[] = {
        {0, 0, 0, 1}, {0, 3, 0, 1}, {3, 0, 0, 0}, {0, 1, 0, 0}, {1, 0, 0, 0}, {1, 2, 0, 1},
        {1, 7, 0, 1}, {2, 7, 0, 1}, {1, 3, 1, 0}, {7, 4, 1, 0}, {3, 4, 0, 1}, {5, 15, 0, 1},
        {15, 2, 1, 0}, {6, 6, 0, 1},
    };
    // There is no fixture here, so the test resets the engine's state itself, before and after.
    // The inner scope ends the scenario before the second reset.
    sim::ResetEngineRun();
    {
        CScenario s;
        for (const Case& c : cases) {
            EXPECT_EQ(s.AreEnemies(c.a, c.b), c.enemies) << c.a << " " << c.b;
            EXPECT_EQ(s.AreAllies(c.a, c.b), c.allies) << c.a << " " << c.b;
        }
    }
    sim::ResetEngineRun();
}

TEST_F(ScenarioTest, TheResultLatchesOnceAndTheHostHearsTheFirst) {
    CScenario* s = StartMission("start21");
    ASSERT_NE(s, nullptr);
    // The first call latches failure and reports 0 to the host; the second changes neither the
    // result nor the host's list.
    s->SetResult(0);
    s->SetResult(1);
    EXPECT_EQ(s->result, sim::kResultFailure);
    EXPECT_EQ(Host().results, (std::vector<int32_t>{0}));
    // Once latched, the objective check is not run again.
    Tick(64);
    EXPECT_EQ(Host().results.size(), 1u);
}

TEST_F(ScenarioTest, ATickRunsItsStepsInOrder) {
    AddStart("start99");
    // The huge far range keeps the probe present in the scene although no eyepoint is near it.
    Define("probe", {}, 200, 40000, 1000000000);
    ASSERT_TRUE(Start(0));
    sim::CWorld* world = sim::TheWorld();
    auto* probe = new CProbe(world->FindDefinition(Atom("probe")), world->NextDynamicId(), sim::kIdentityPlacement);
    probe->SetMoving(1);
    probe->collisionState = sim::kCollMoved;
    ASSERT_EQ(sim::ActivateNewObject(probe), probe);
    const std::string id = std::to_string(probe->id);

    // Tick 31 checks the objectives; the hooks and the scenario are logged
    // in one list.
    CScenario* s = CurrentScenario();
    // The counter is raised before the objectives are checked, so starting from 30 the check logs
    // 31.
    s->tick = 30;
    // Drops what starting the engine and activating the probe may have logged, as the whole list
    // is compared below.
    hooks.log.clear();
    // The hooks' log and the mission's are the same list for this tick.
    gMissionLog = &hooks.log;
    Tick(1);
    gMissionLog = nullptr;
    // The object ticks before flak and blasts but moves after them, and contacts are resolved once
    // it has moved. The objective check follows TickAfter, and the warning sounds come last. The 1
    // is the render argument that Tick passes to SIM_ProcessEvent.
    EXPECT_EQ(hooks.log, (std::vector<std::string>{"poll", "before 1", "tick " + id, "flak", "blasts", "move " + id,
                                                   "resolve", "purge", "age", "contact", "after 1", "check 31",
                                                   "sounds"}));
}

TEST_F(ScenarioTest, WhilePausedTheClockRunsAndTheTickStands) {
    CScenario* s = StartMission("start99");
    ASSERT_NE(s, nullptr);
    std::vector<std::string> log;
    gMissionLog = &log;
    // A counter at which the check is due, so the frozen ticks show whether it still runs.
    s->tick = 31;
    blocks.sim.runWord = zabi::kRunFrozen;
    const uint32_t clock = blocks.sim.worldClock;
    hooks.log.clear();
    Tick(3);
    gMissionLog = nullptr;
    // Three calls at 3 clock units each.
    EXPECT_EQ(Val(blocks.sim.worldClock), clock + 9);
    EXPECT_EQ(s->tick, 31u);
    // A check due at the standing counter runs on every paused tick; the
    // scene only clears the warning requests.
    EXPECT_EQ(log, (std::vector<std::string>{"before 1", "after 1", "check 31", "before 1", "after 1", "check 31",
                                             "before 1", "after 1", "check 31"}));
    // The scene's log is kept apart from the mission's here and only counted: one clear for each
    // call, and no flak step.
    EXPECT_EQ(std::count(hooks.log.begin(), hooks.log.end(), "clear"), 3);
    EXPECT_EQ(std::count(hooks.log.begin(), hooks.log.end(), "flak"), 0);
}

TEST_F(ScenarioTest, FastTimeRunsThreeTicksAndTheKeyActsOnce) {
    CScenario* s = StartMission("start21");
    ASSERT_NE(s, nullptr);
    // Keys reach the scenario through a player's record, so without a player the "N" below would
    // do nothing.
    zabi::SimPlayer* player = sim::SimCreatePlayer(0);
    ASSERT_NE(player, nullptr);
    blocks.sim.runWord = zabi::kRunFast;
    const uint32_t clock = blocks.sim.worldClock;
    const uint32_t tick = s->tick;
    blocks.input.keyCode = 'N';
    blocks.input.keyDown = 1;
    SIM_ProcessEvent(0, 1, nullptr, 0);
    EXPECT_EQ(s->tick, tick + 3);
    // Three ticks give 9, and one press of "N" gives 108000. Acting in each of the three ticks,
    // the key would have added 324000.
    EXPECT_EQ(Val(blocks.sim.worldClock), clock + 9 + 108000);
    // The record is the program's again, key included.
    EXPECT_EQ(Val(blocks.input.keyCode), 'N');
    EXPECT_EQ(Val(blocks.input.keyDown), 1);
    // Of the three ticks, two count as run since the last rendered one.
    EXPECT_EQ(s->ticksSinceRender, 2u);
}

TEST_F(ScenarioTest, WithoutWindTheTickDrawsNoRandomNumber) {
    CScenario* s = StartMission("start21");
    ASSERT_NE(s, nullptr);
    ASSERT_EQ(s->windSpeed, 0);
    // A copy of the generator's whole state. A single draw would change it, so equal bytes after
    // 40 ticks mean that nothing was drawn.
    const sim::RandomState before = sim::gEngine.random;
    Tick(40);
    EXPECT_EQ(std::memcmp(&before, &sim::gEngine.random, sizeof before), 0);

    // With wind the gusts walk, and stay within their bounds.
    s->SetWind(160, 16384);
    for (int i = 0; i < 200; ++i) {
        // Called directly, so the 200 steps need no ticks and nothing else in a tick can change
        // the gusts.
        s->WalkGusts();
        EXPECT_LE(std::abs(s->gustSpeed), 80);
        // With 16384 to a quarter turn, 2730 is just under 15 degrees to either side.
        EXPECT_LE(std::abs(s->gustAngle), 2730);
    }
    EXPECT_NE(std::memcmp(&before, &sim::gEngine.random, sizeof before), 0);
}

TEST_F(ScenarioTest, WindVectorAndTheNoWindOption) {
    CScenario* s = StartMission("start21");
    ASSERT_NE(s, nullptr);
    // Heading a quarter turn: the wind blows along +x.
    s->SetWind(1000, 16384);
    // SetWind takes a speed and a direction; the vector is read only after UpdateWind has worked
    // it out from them.
    s->UpdateWind();
    EXPECT_EQ(s->wind.x, 1000);
    EXPECT_EQ(s->wind.y, 0);
    EXPECT_EQ(s->wind.z, 0);
    // Direction 0 blows along +z.
    s->SetWind(1000, 0);
    s->UpdateWind();
    EXPECT_EQ(s->wind.z, 1000);
    // With this bit set the wind is off: SetWind stores zeros whatever it is given, and the 1000
    // from the call before is gone too.
    blocks.sim.optionBits = zabi::kSimOptWind;
    s->SetWind(1000, 16384);
    EXPECT_EQ(s->windSpeed, 0);
    EXPECT_EQ(s->windDirection, 0);
}

TEST_F(ScenarioTest, DebugKeys) {
    CScenario* s = StartMission("start21");
    ASSERT_NE(s, nullptr);
    // consumed is what HandleKey returns. Alt+"S" toggles the free camera and still answers 0, so
    // the key counts as not taken.
    struct Case {
        uint8_t key, buttons, down;
        int16_t runBefore;
        int16_t consumed;
        int32_t clockChange;
        int16_t runAfter;
        bool freeCamera;
    };
    // Alt+"P" swaps run words 1 and 0, and Alt+"T" swaps 1 and 2. "N" moves the clock by 108000,
    // half an hour at 60 units a second, forward or with Shift back.
    const Case cases[] = {
        {'N', 0, 1, 1, 1, 108000, 1, false},
        {'N', zabi::kInputShift, 1, 1, 1, -108000, 1, false},
        {'N', 0, 0, 1, 0, 0, 1, false},  // key up
        {'P', zabi::kInputAlt, 1, 1, 1, 0, 0, false},
        {'P', zabi::kInputAlt, 1, 0, 1, 0, 1, false},
        {'P', 0, 1, 1, 0, 0, 1, false},
        {'T', zabi::kInputAlt, 1, 1, 1, 0, 2, false},
        {'T', zabi::kInputAlt, 1, 2, 1, 0, 1, false},
        {'T', 0, 1, 1, 0, 0, 1, false},
        {'S', zabi::kInputAlt, 1, 1, 0, 0, 1, true},
        {'S', 0, 1, 1, 0, 0, 1, false},
        {'Q', zabi::kInputAlt, 1, 1, 0, 0, 1, false},
    };
    for (const Case& c : cases) {
        zabi::InputRecord record{};
        record.keyCode = c.key;
        record.buttons = c.buttons;
        record.keyDown = c.down;
        // HandleKey takes the address of a record pointer, the same form in which a player's input
        // is handed on.
        zabi::InputRecord* pointer = &record;
        blocks.sim.runWord = c.runBefore;
        // Starting at 108000 lets Shift+"N" land exactly on 0; going below zero is tested apart,
        // after the loop.
        blocks.sim.worldClock = 108000;
        hooks.log.clear();
        EXPECT_EQ(s->HandleKey(&pointer), c.consumed) << c.key << " " << int(c.buttons);
        EXPECT_EQ(static_cast<int32_t>(Val(blocks.sim.worldClock)), 108000 + c.clockChange) << c.key;
        EXPECT_EQ(Val(blocks.sim.runWord), c.runAfter) << c.key << " " << int(c.buttons);
        // Handling a key directly runs no tick, so an entry in this log can only be the free
        // camera's.
        EXPECT_EQ(!hooks.log.empty(), c.freeCamera) << c.key;
    }
    // Shift+"N" at midnight takes the clock below zero.
    blocks.sim.worldClock = 0;
    zabi::InputRecord back{0, zabi::kInputShift, {}, 'N', 1};
    zabi::InputRecord* pointer = &back;
    s->HandleKey(&pointer);
    // The clock is not wrapped round to the evening before; Clock answers it as a signed number.
    EXPECT_EQ(CScenario::Clock(), -108000);
}

TEST_F(ScenarioTest, KillsScoreByClassAndSide) {
    AddStart("start21");
    // Class and side come from the definition, and the objects made from it below carry them.
    const uint32_t tank = Define("tank", {{"class", {3}}, {"side", {3}}});
    const uint32_t truck = Define("truck", {{"class", {4}}, {"side", {1}}});
    const uint32_t weapon = Define("bomb", {{"class", {8}}, {"side", {3}}});
    (void)tank;
    (void)truck;
    (void)weapon;
    ASSERT_TRUE(Start(0));
    sim::CWorld* world = sim::TheWorld();
    auto make = [&](const char* name) {
        return world->CreateObject(world->FindDefinition(Atom(name)), sim::kIdentityPlacement);
    };
    sim::CWorldObject* enemyTank = make("tank");
    sim::CWorldObject* ownTruck = make("truck");
    sim::CWorldObject* bomb = make("bomb");
    auto* slot = new sim::CPlayerSlot(0);
    // The kills are judged from this side: the tank's side 3 is an enemy of 1, and the truck
    // shares it.
    slot->side = 1;
    CScenario* s = CurrentScenario();
    s->ScoreKill(slot->id, enemyTank);
    s->ScoreKill(slot->id, ownTruck);
    s->ScoreKill(slot->id, bomb);            // worth nothing
    // An id without a slot is ignored: no score and no failure.
    s->ScoreKill(slot->id + 1, enemyTank);  // no such slot
    const std::string id = std::to_string(slot->id);
    // Each entry reads slot, points, class. The enemy tank brings 500 and reports its class 3; the
    // truck of the slot's own side costs 200 and reports class 0 instead of its 4.
    EXPECT_EQ(Host().scores, (std::vector<std::string>{id + " 500 3", id + " -200 0"}));
    delete slot;
}

TEST_F(ScenarioTest, TheGunneryRangeReportsNoKills) {
    AddStart("start20");
    Define("tank", {{"class", {3}}, {"side", {3}}});
    ASSERT_TRUE(Start(0));
    sim::CWorld* world = sim::TheWorld();
    sim::CWorldObject* tank = world->CreateObject(world->FindDefinition(Atom("tank")), sim::kIdentityPlacement);
    auto* slot = new sim::CPlayerSlot(0);
    slot->side = 1;
    // The same kill that brings 500 under "start21" reaches the host not at all under "start20".
    CurrentScenario()->ScoreKill(slot->id, tank);
    EXPECT_TRUE(Host().scores.empty());
    delete slot;
}

TEST_F(ScenarioTest, ClassRules) {
    AddStart("start21");
    // These definitions name no class; make sets it on each object, so one definition serves
    // several cases.
    for (const char* name : {"plane", "ship", "runway", "weapon", "tank"})
        Define(name);
    ASSERT_TRUE(Start(0));
    sim::CWorld* world = sim::TheWorld();
    CScenario* s = CurrentScenario();
    auto make = [&](const char* name, uint16_t cls, int32_t y) {
        sim::Placement at = sim::kIdentityPlacement;
        at.position.y = y;
        sim::CWorldObject* o = world->CreateObject(world->FindDefinition(Atom(name)), at);
        o->SetClass(cls);
        return o;
    };
    // After the inputs come the expected answers, one for each rule and in the order the loop asks
    // them.
    struct Case {
        const char* name;
        uint16_t cls;
        int32_t height;
        uint32_t flags;
        int16_t radar, airborne, combat, targetable, runway, marked;
    };
    // A plane at 250 still counts as on the ground and at 251 as airborne. A dead or hidden object
    // fails every rule here. A laser mark counts only when the object has been seen too, and a
    // runway can be targeted without being a combat unit.
    const Case cases[] = {
        {"plane", 1, 250, 0, 1, 0, 1, 1, 0, 0},
        {"plane", 1, 251, 0, 1, 1, 1, 1, 0, 0},
        {"plane", 2, 249, 0, 0, 0, 1, 1, 0, 0},
        {"ship", 7, 0, 0, 1, 0, 1, 1, 0, 0},
        {"tank", 3, 0, sim::kObjDead, 0, 0, 0, 0, 0, 0},
        {"tank", 3, 0, sim::kObjHiddenMember, 0, 0, 0, 0, 0, 0},
        {"tank", 3, 0, sim::kObjSeen | sim::kObjLaserMarked, 0, 0, 1, 1, 0, 1},
        {"tank", 3, 0, sim::kObjLaserMarked, 0, 0, 1, 1, 0, 0},
        {"weapon", 8, 1000, 0, 0, 0, 0, 0, 0, 0},
        {"runway", 9, 0, 0, 0, 0, 0, 1, 1, 0},
    };
    for (const Case& c : cases) {
        sim::CWorldObject* o = make(c.name, c.cls, c.height);
        // Added to the flags the object already has, so those set at its making stay.
        o->flags |= c.flags;
        EXPECT_EQ(s->IsRadarVisible(o), c.radar) << c.name << " " << c.height;
        EXPECT_EQ(s->IsAirborne(o), c.airborne) << c.name << " " << c.height;
        EXPECT_EQ(s->IsCombatUnit(o), c.combat) << c.name;
        EXPECT_EQ(s->IsTargetable(o), c.targetable) << c.name;
        EXPECT_EQ(s->IsRunway(o), c.runway) << c.name;
        EXPECT_EQ(s->IsMarked(o), c.marked) << c.name;
    }
    // Null is an accepted argument for these two and answers no.
    EXPECT_EQ(s->CanLoadStores(nullptr), 0);
    EXPECT_EQ(s->IsLocalVehicle(nullptr), 0);
    EXPECT_EQ(s->IsLocalObject(12345), 1);
}

TEST_F(ScenarioTest, OnlyAMovingObjectOfThePlayersTypeRearms) {
    AddStart("start21");
    Define("zev", {{"Zev", {}}, {"class", {1}}, {"side", {1}}});
    Define("mover", {{"CMovingObject", {}}, {"class", {1}}, {"side", {1}}});
    ASSERT_TRUE(Start(0));
    sim::CWorld* world = sim::TheWorld();
    CScenario* s = CurrentScenario();
    // The class name is the player's type, but the object is no moving
    // object (a plain world object made from the definition): it has no
    // slot and no velocity to ask.
    auto* still = new sim::CWorldObject(world->FindDefinition(Atom("zev")), world->NextDynamicId(),
                                        sim::kIdentityPlacement);
    // Makes sure the object really is of the mismatched kind; otherwise the zeros below could come
    // from another rule.
    ASSERT_EQ(dynamic_cast<sim::CMovingObject*>(still), nullptr);
    EXPECT_EQ(s->CanRearm(still), 0);
    EXPECT_EQ(s->CanLoadStores(still), 0);
    // A moving object of another type does not rearm either.
    sim::CWorldObject* mover = world->CreateObject(world->FindDefinition(Atom("mover")), sim::kIdentityPlacement);
    ASSERT_NE(dynamic_cast<sim::CMovingObject*>(mover), nullptr);
    EXPECT_EQ(s->CanRearm(mover), 0);
}

TEST_F(ScenarioTest, ThePlayersAircraftRearmsSlowAtAFriendlyBaseOrUnderItsOwnSlot) {
    AddStart("start21");
    Define("zev", {{"Zev", {}}, {"class", {1}}, {"side", {1}}});
    // Always present: the scene takes them without an eyepoint near.
    Define("depot", {{"CBase", {}}, {"side", {2}}}, 120, 40000, 1000000000);
    Define("enemydepot", {{"CBase", {}}, {"side", {3}}}, 120, 40000, 1000000000);
    ASSERT_TRUE(Start(0));
    sim::CWorld* world = sim::TheWorld();
    CScenario* s = CurrentScenario();
    // Built directly, so the definition carries the player's type name while the object is a plain
    // CMovingObject. It is never activated; the test places it and sets its velocity by hand.
    auto* zev = new sim::CMovingObject(world->FindDefinition(Atom("zev")), world->NextDynamicId(),
                                       sim::kIdentityPlacement);
    zev->SetSide(1);
    // Two bases far apart; the aircraft is put at the one a case names, or
    // far from both.
    sim::Placement enemyAt = sim::kIdentityPlacement;
    // Far enough that the midpoint at 1000000, used for the cases without a base, lies outside the
    // 422400 reach of both.
    enemyAt.position.x = 2000000;
    sim::CWorldObject* depot = world->CreateObject(world->FindDefinition(Atom("depot")), sim::kIdentityPlacement);
    sim::CWorldObject* enemy = world->CreateObject(world->FindDefinition(Atom("enemydepot")), enemyAt);
    ASSERT_TRUE(depot && enemy);
    // Side 2 is not the aircraft's own side 1 but an ally of it, which is enough for a friendly
    // base.
    depot->SetSide(2);
    enemy->SetSide(3);
    ASSERT_EQ(sim::ActivateNewObject(depot), depot);
    ASSERT_EQ(sim::ActivateNewObject(enemy), enemy);
    const auto putAt = [&](int32_t x) { zev->placement.position = {x, 0, 0}; };
    // The shift drops the two low bits: with P for PerTick(1350), 4P + 3 still gives P and passes,
    // while 4P + 4 gives P + 1 and is too fast.
    const int32_t limit = sim::PerTick(1350) * 4;  // velocity units, shifted right by 2
    struct Case {
        sim::CWorldObject* base;
        int32_t speed;
        int slot;  // 0 none, 1 kind 0, 2 kind 1, 3 with a player
        int16_t rearm;
    };
    // Away from any base, a slot without a player is enough: kind 0 needs the aircraft slow, kind
    // 1 takes any speed. A slot with a player refuses even at rest beside the friendly depot.
    const Case cases[] = {
        {depot, 0, 0, 1},         {depot, limit + 3, 0, 1}, {depot, limit + 4, 0, 0}, {enemy, 0, 0, 0},
        {nullptr, 0, 0, 0},       {nullptr, 0, 1, 1},       {nullptr, limit + 4, 1, 0}, {nullptr, limit + 4, 2, 1},
        {depot, 0, 3, 0},
    };
    zabi::SimPlayer* player = sim::SimCreatePlayer(0);
    for (const Case& c : cases) {
        putAt(c.base == depot ? 0 : c.base == enemy ? 2000000 : 1000000);
        zev->velocity = {0, 0, c.speed};
        sim::CPlayerSlot* slot = c.slot ? new sim::CPlayerSlot(c.slot == 2 ? 1 : 0) : nullptr;
        if (slot) {
            // AttachTo answers 0 on success. The aircraft must be attached before it is asked,
            // since CanRearm is given only the aircraft and has to find the slot from it.
            ASSERT_EQ(slot->AttachTo(zev, 0), 0);
        }
        if (c.slot == 3)
            slot->LinkPlayer(sim::CPlayer::FromHandle(player));
        EXPECT_EQ(s->CanRearm(zev), c.rearm) << (c.base == depot) << " " << c.speed << " " << c.slot;
        // Each case starts without a slot, so none carries over into the next.
        delete slot;
    }
    // A friendly base counts within 422400 (the plane distance) for
    // re-arming.
    zev->velocity = {0, 0, 0};
    // The limit itself is outside. The depot stands at the origin and the aircraft moves along x
    // only, so x is the distance; no slot is attached any more, so the base alone decides.
    for (const auto& [x, rearm] : {std::pair{422399, 1}, std::pair{422400, 0}}) {
        putAt(x);
        EXPECT_EQ(s->CanRearm(zev), rearm) << x;
    }
    // Loading stores: slow, on the ground, within 105600 of a friendly base.
    for (const auto& [x, load] : {std::pair{105599, 1}, std::pair{105600, 0}}) {
        putAt(x);
        EXPECT_EQ(s->CanLoadStores(zev), load) << x;
    }
    putAt(0);
    EXPECT_EQ(s->CanLoadStores(zev), 1);
    // One above the 250 that still counts as on the ground, with the aircraft otherwise in place
    // at the depot.
    zev->placement.position.y = 251;
    EXPECT_EQ(s->CanLoadStores(zev), 0);
    // The option lifts the height rule as well: the aircraft is still at 251 when this passes.
    blocks.sim.optionBits = zabi::kSimOptStoresAnywhere;
    EXPECT_EQ(s->CanLoadStores(zev), 1);
}

TEST_F(ScenarioTest, RelightByTheClock) {
    CScenario* s = StartMission("start99");
    ASSERT_NE(s, nullptr);
    sim::CColourTable& colours = sim::TheWorld()->Colours();
    struct Case {
        int32_t clock;
        uint16_t night, dusk;
        uint16_t ambient;
        uint8_t sun[3];
    };
    // The clock counts 216000 to the hour, so these are midnight, 15:00 and 18:00.
    const Case cases[] = {
        {0, 1, 0, 64, {0, 0, 0}},
        {3240000, 0, 0, 256, {255, 255, 200}},
        {3888000, 0, 1, 157, {255, 200, 0}},
    };
    for (const Case& c : cases) {
        CScenario::SetClock(c.clock);
        // Puts the last relight 10000 units back, past the 7200 that Relight lets go by without
        // acting.
        s->clockAtRelight = c.clock - 10000;
        // Blackened first, so a colour left from the case before cannot pass for a new one.
        for (uint16_t i : {s->sunColour, s->skyColour[0]})
            colours.SetColourRgb(i, 0, 0, 0);
        s->Relight();
        EXPECT_EQ(s->night, c.night) << c.clock;
        EXPECT_EQ(s->dusk, c.dusk) << c.clock;
        EXPECT_EQ(s->ambient, c.ambient) << c.clock;
        const sim::ColourEntry* sun = colours.ColourEntryAt(s->sunColour);
        EXPECT_EQ(sun->rgb[0], c.sun[0]) << c.clock;
        EXPECT_EQ(sun->rgb[1], c.sun[1]) << c.clock;
        EXPECT_EQ(sun->rgb[2], c.sun[2]) << c.clock;
    }
    // 15:00: day without low sun; the sky bands in the colour table.
    CScenario::SetClock(3240000);
    // Relight has just run at another time of day; this makes the next call act whatever it left
    // behind.
    s->clockAtRelight = -10000;
    s->Relight();
    const uint8_t bands[3][3] = {{152, 208, 248}, {172, 220, 248}, {194, 233, 248}};
    for (int b = 0; b < 3; ++b) {
        const sim::ColourEntry* e = colours.ColourEntryAt(s->skyColour[b]);
        EXPECT_EQ(e->rgb[0], bands[b][0]) << b;
        EXPECT_EQ(e->rgb[1], bands[b][1]) << b;
        EXPECT_EQ(e->rgb[2], bands[b][2]) << b;
    }
    // Two minutes or less of clock do not relight; more do.
    s->relit = 0;
    CScenario::SetClock(3240000 + 7200);
    s->Relight();
    EXPECT_EQ(s->relit, 0);
    // Measured from the relight at 3240000, not from the refused call: 7201 units have passed
    // since then, though only 1 since that call.
    CScenario::SetClock(3240000 + 7201);
    s->Relight();
    EXPECT_EQ(s->relit, 1);
}

} // namespace
} // namespace scenariotest
