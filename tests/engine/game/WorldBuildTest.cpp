// The world build: rate constants, the start's mission number, the marker
// and tag names, the choice of start, the always-active objects, the
// subsystems' start-up order and the starts it refuses.
#include "engine/core/ScenarioFixture.h"

#include "engine/game/EngineExports.h"
#include "engine/core/RateConstants.h"
#include "engine/core/World.h"
#include "engine/game/WorldBuild.h"
#include "engine/render/SceneManager.h"

#include <gtest/gtest.h>

namespace scenariotest {
namespace {

// The figures are global state: each ComputeRateConstants call replaces those of the call before.
// A check therefore belongs directly after the rate it is about, and moving one past the next call
// changes what it reads.
TEST(RateConstants, PerTickFiguresAndDurations) {
    struct Case {
        int16_t f;
        int32_t k;
        int16_t perTick;
    };
    // The quotient is cut, not rounded: 1350 / 20 is 67.5 and gives 67, 1000 / 7 is 142.86 and
    // gives 142. The amount needs 32 bits even where the result fits in 16, as with 446400 / 20 =
    // 22320.
    const Case cases[] = {{20, 1350, 67}, {20, 135000, 6750}, {20, 22950, 1147}, {20, 270, 13},
                          {20, 178560, 8928}, {20, 446400, 22320}, {20, 1000, 50}, {30, 270, 9},
                          {30, 1350, 45}, {7, 1000, 142}};
    for (const Case& c : cases) {
        sim::ComputeRateConstants(c.f);
        EXPECT_EQ(sim::PerTick(c.k), c.perTick) << c.f << " " << c.k;
    }
    sim::ComputeRateConstants(20);
    // Ticks at 20 a second: 10 is half a second, 2400 two minutes. The position in the array is
    // the enum value, so the figures must keep the order of sim::Duration. A duration added at the
    // end of the enum without a figure here would be expected as 0.
    const int16_t twenty[sim::kDurationCount] = {10, 15, 20, 30, 40, 60, 80, 100, 120,
                                                 160, 200, 240, 300, 400, 600, 1200, 2400};
    for (int d = 0; d < sim::kDurationCount; ++d)
        EXPECT_EQ(sim::DurationTicks(static_cast<sim::Duration>(d)), twenty[d]) << d;
    sim::ComputeRateConstants(30);
    // 0.75 * 30 is 22.5, cut to 22.
    EXPECT_EQ(sim::DurationTicks(sim::kThreeQuarterSecond), 22);
    EXPECT_EQ(sim::DurationTicks(sim::kTwoMinutes), 3600);
    // 120f is twice the 16-bit 60f: it wraps as that product does.
    sim::ComputeRateConstants(300);
    // 60 * 300 is 18000 and still fits in 16 bits. Twice that does not: 36000 - 65536 gives
    // -29536.
    EXPECT_EQ(sim::DurationTicks(sim::kSixtySeconds), 18000);
    EXPECT_EQ(sim::DurationTicks(sim::kTwoMinutes), static_cast<int16_t>(36000));
    // No division by zero.
    sim::ComputeRateConstants(0);
    // With a rate of 0 the amount comes back undivided.
    EXPECT_EQ(sim::PerTick(1350), 1350);
    sim::ResetEngineRun();
}

TEST(MissionNumbers, TheDigitsOfTheStartsName) {
    struct Case {
        const char* name;
        int16_t number;
    };
    // The first run of digits counts and what follows is ignored, so a12b34 gives 12. Leading
    // zeros do no harm, and a name without digits gives the second argument, 5 here. A number too
    // big for 16 bits wraps: 99999 - 131072 is -31073.
    const Case cases[] = {{"start18", 18}, {"m7x", 7}, {"a12b34", 12}, {"007", 7}, {"nodigits", 5},
                          {"", 5},         {"99999", static_cast<int16_t>(99999)}};
    for (const Case& c : cases)
        EXPECT_EQ(sim::MissionNumberOfName(c.name, 5), c.number) << c.name;
}

class WorldBuildTest : public StartedTest {};

TEST_F(WorldBuildTest, MarkerAndTagNames) {
    AddStart("start21");
    ASSERT_TRUE(Start(0));
    sim::CWorld* world = sim::TheWorld();
    struct Case {
        int n;
        const char* marker;
        const char* tag;
    };
    // Markers count from 1 and tags from 0, so n = 0 has a tag but no marker. A number outside the
    // range gives atom 0, which stands for no name; 50 is the last marker, as the check of 51
    // below shows.
    const Case cases[] = {{0, nullptr, "tok0"}, {1, "V1", "tok1"}, {9, "V9", "tok9"},
                          {10, "V10", "tok10"}, {19, "V19", "tok19"}, {50, "V50", nullptr}};
    for (const Case& c : cases) {
        if (c.marker)
            EXPECT_STREQ(world->AtomText(sim::WaypointMarkerAtom(c.n)), c.marker);
        else
            EXPECT_EQ(sim::WaypointMarkerAtom(c.n), 0);
        if (c.tag)
            EXPECT_STREQ(world->AtomText(sim::TargetTagAtom(c.n)), c.tag);
        else
            EXPECT_EQ(sim::TargetTagAtom(c.n), 0);
    }
    EXPECT_EQ(sim::WaypointMarkerAtom(51), 0);
    EXPECT_EQ(sim::TargetTagAtom(-1), 0);
}

TEST_F(WorldBuildTest, TheChosenStartAloneTakesPart) {
    AddStart("start0");
    const uint32_t chosen = AddStart("m18");
    AddStart("start20");
    // The property makes the object exist as soon as the start is built, so it can be looked up
    // below without running a tick.
    const uint32_t thing = Define("thing", {{"alwaysActive", {}}});
    image.Child(chosen, thing, worldtest::ImageBuilder::At(10, 20, 30));
    ASSERT_TRUE(Start(1));
    // The start's name gives the mission: 18.
    EXPECT_EQ(Val(blocks.sim.worldClock), 3348000u);
    sim::GroupNode* alternatives = sim::TheWorld()->WorldGroup();
    // The image holds three starts, but only the chosen one is built. It was picked by index 1 and
    // still sits at index 0 here.
    EXPECT_EQ(alternatives->childCount, 1);
    EXPECT_EQ(alternatives->children[0].node->name, Atom("m18"));
    // Numbered as chosen: the start 2, its child 3.
    sim::CWorldObject* o = Object(3);
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(o->placement.position.z, 30);
    // A second start in one load is refused.
    EXPECT_EQ(SIM_Start(7), 0u);
}

// An always-active group passes its effect down through nested groups: inner lacks the property,
// yet its box exists because outer has it. The ids follow the tree, each parent before its
// children, so a node added under outer would shift the ids of all that come after it.
TEST_F(WorldBuildTest, AlwaysActiveObjectsExistFromTheStart) {
    const uint32_t start = AddStart("start21");
    const uint32_t outer = image.AddGroup("outer", {{"alwaysActive", {}}}, 0, 0, 5000000);
    const uint32_t inner = image.AddGroup("inner", {}, 0, 0, 5000000);
    const uint32_t box = image.AddDefinition("box", {}, 100, 40000, 80000);
    const uint32_t beacon = image.AddDefinition("beacon", {}, 100, 40000, 999999999);
    const uint32_t mast = image.AddDefinition("mast", {}, 100, 40000, 1000000000);
    image.Child(start, outer);             // 3
    image.Child(outer, box);               // 4
    image.Child(outer, inner);             // 5
    image.Child(inner, box);               // 6: nested inside the range
    image.Child(start, box);               // 7: outside every range
    image.Child(start, beacon);            // 8: just short of always present
    image.Child(start, mast);              // 9: always present by itself
    ASSERT_TRUE(Start(0));
    struct Case {
        int32_t id;
        bool exists;
    };
    // Objects 4, 6 and 7 share the definition box, so their place in the tree decides, not the
    // definition. Beacon and mast differ by 1 in their last range: 1000000000 is enough to be
    // present by itself, 999999999 is not.
    for (const Case& c : {Case{4, true}, Case{6, true}, Case{7, false}, Case{8, false}, Case{9, true}}) {
        sim::CWorldObject* o = Object(c.id);
        EXPECT_EQ(o != nullptr, c.exists) << c.id;
        // The box's definition says 80000, so for 4 and 6 the build must have raised the range on
        // the object.
        if (o) {
            // Never out of reach, whatever the definition says, and in the scene.
            EXPECT_EQ(o->farRange, sim::kAlwaysPresent) << c.id;
            EXPECT_TRUE(sim::InRing(sim::Scene().activeRing, o)) << c.id;
        }
    }
}

// A probe that logs the subsystems' start-up.
class StartupLog : public sim::IStartupProbe {
public:
    // Registers itself and keeps the probe it replaces, which the destructor puts back, so probes
    // must go in the reverse order of their making. The log is declared before previous_ and is
    // therefore constructed before the probe can be called.
    StartupLog() : previous_(sim::SetStartupProbe(this)) {}
    ~StartupLog() { sim::SetStartupProbe(previous_); }
    void Starting(sim::StartupStep step) override {
        // Indexed by the value of the step without a check, so the names must keep the order of
        // sim::StartupStep and a new step needs a name here.
        static const char* const kNames[] = {"display records", "span views", "scenery",     "big index",
                                             "tracers",         "terrain",    "store shapes"};
        log.push_back(kNames[static_cast<int>(step)]);
    }
    std::vector<std::string> log;

private:
    sim::IStartupProbe* previous_;
};

TEST_F(WorldBuildTest, SubsystemsStartInOrderAndTheColoursAreLookedUp) {
    AddStart("start21");
    // Must be made before Start, since the subsystems report while the start is being built.
    StartupLog startup;
    ASSERT_TRUE(Start(0));
    // Compares the whole log, so a step that is missing, repeated or out of place fails.
    EXPECT_EQ(startup.log, (std::vector<std::string>{"display records", "span views", "scenery",
                                                     "big index", "tracers", "terrain", "store shapes"}));
    sim::CColourTable& colours = sim::TheWorld()->Colours();
    const sim::ColourEntry* black = colours.ColourEntryAt(colours.DefaultIndex());
    EXPECT_EQ(black->name, Atom("mgColor"));
    EXPECT_EQ(black->rgb[0] + black->rgb[1] + black->rgb[2], 0);
    const sim::ColourEntry* alt = colours.ColourEntryAt(sim::AltColourIndex());
    EXPECT_EQ(alt->rgb[0], 255);
    EXPECT_EQ(alt->rgb[1], 184);
    EXPECT_EQ(alt->rgb[2], 105);
    EXPECT_EQ(alt->flag, 1);
}

// Each case has one reason to be refused: missions 12 and 13 by name, mission 12 by the field, an
// index past the last start, and a negative index.
TEST_F(WorldBuildTest, StartsWithoutAMissionOrBeyondTheAlternativesFail) {
    struct Case {
        const char* name;
        int16_t field;
    };
    // A name without digits takes the field's number: 12 here.
    for (const Case& c : {Case{"start12", 0}, Case{"start13", 0}, Case{"nodigits", 12}, Case{"start21", 1},
                          Case{"start21", -1}}) {
        // Every case needs a fresh fixture and an empty image; otherwise the starts of the case
        // before would still be there and shift the indices.
        SetUp();
        image = worldtest::ImageBuilder();
        image.t.nodes[worldtest::ImageBuilder::kWorld].farRange = 5000000;
        // Puts as many starts ahead as the field says, so that the named one lands on that index.
        // With field 12, nodigits is the thirteenth start and does exist: its refusal comes from
        // the mission number, not from the index.
        for (int i = 0; c.field > 0 && i < c.field; ++i)
            AddStart("start0");
        AddStart(c.name);
        // Cuts the world back to its first start, which leaves index 1 just past the end.
        if (c.field == 1)
            image.t.nodes[worldtest::ImageBuilder::kWorld].children.resize(1);
        EXPECT_FALSE(Start(c.field)) << c.name << " " << c.field;
        EXPECT_EQ(sim::CurrentScenario(), nullptr) << c.name;
    }
    // Without a world image nothing can be built.
    SetUp();
    blocks.table.worldImage = nullptr;
    // Init accepts a table without a world image; the refusal comes only from the start.
    ASSERT_EQ(SIM_Init(&blocks.table), 1u);
    EXPECT_EQ(SIM_Start(1), 0u);
}

TEST_F(WorldBuildTest, OneLibraryLoadServesOneRun) {
    AddStart("start21");
    Define("tank", {{"class", {3}}});
    ASSERT_TRUE(Start(0));
    sim::CWorld* world = sim::TheWorld();
    sim::CScenario* scenario = sim::CurrentScenario();
    ASSERT_NE(scenario, nullptr);
    sim::CWorldObject* tank = world->CreateObject(world->FindDefinition(Atom("tank")), sim::kIdentityPlacement);
    // The id is kept so that later lookups can show the object is still registered, and still the
    // same one.
    const int32_t id = tank->id;

    // A second table, valid in itself, is refused while the run's objects
    // live: the state they belong to stays, and no second world is built.
    testsupport::HostBlocks other;
    // With a world image of its own the second table lacks nothing, so its refusal can only come
    // from the run in progress.
    other.table.worldImage = &host->desc;
    EXPECT_EQ(SIM_Init(&other.table), 0u);
    // A refused Init must leave both the table and the block pointers on the first host's memory.
    EXPECT_EQ(sim::gEngine.hostTable, &blocks.table);
    EXPECT_EQ(sim::gEngine.blocks.simInfo, &blocks.sim);
    EXPECT_EQ(SIM_Init(&blocks.table), 0u) << "the same table again as well";
    EXPECT_EQ(SIM_Start(99), 0u);
    EXPECT_EQ(sim::TheWorld(), world);
    EXPECT_EQ(sim::CurrentScenario(), scenario);
    EXPECT_EQ(world->FindObject(id), tank);
    // The engine must still take an event after the refusals, with its objects intact.
    SIM_ProcessEvent(0, 0, nullptr, 0);
    EXPECT_EQ(world->FindObject(id), tank);
}

} // namespace
} // namespace scenariotest
