// The objective rules of the combat missions 0 to 7 on their real worlds: each
// case starts the mission from the build's data bases in-process, does to the
// mission's own tagged targets what the case says (destroys some, or takes a
// transport's paratroops away), lets the engine run past the next objective
// checks and expects the result the mission's rule gives.  So each mission's
// losing cases (the convoy lost in mission 1, the camp hit in mission 4, the
// paratroops dropped in mission 6, the rescue truck lost in mission 7) and
// its win are shown on the targets the world really makes, and every target
// a rule needs is there, alive, when the mission starts.
#include "support/WorldScene.h"

#include "engine/aircraft/Aircraft.h"
#include "engine/aircraft/Armament.h"
#include "engine/core/ObjectLists.h"
#include "engine/core/Scenario.h"
#include "engine/core/World.h"
#include "engine/game/WorldBuild.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace {

using sim::CWorldObject;

// What a case does to a mission's targets: with the tag (1 or 2), the first
// `count` of them in the target list.
enum class Act { kDestroy, kDropParatroops };

struct Step {
    int tag;
    int count;
    Act act = Act::kDestroy;
};

struct RuleCase {
    int mission;
    std::vector<Step> steps;
    uint16_t result;  // sim::kResultNone, kResultSuccess or kResultFailure
    const char* what;
};

std::ostream& operator<<(std::ostream& out, const RuleCase& c) {
    return out << "mission " << c.mission << ": " << c.what;
}

// The live objects of the target list with the tag, in the list's order.
std::vector<CWorldObject*> Targets(int tag) {
    std::vector<CWorldObject*> out;
    const uint16_t atom = sim::TargetTagAtom(tag);
    for (const sim::TaggedId& e : sim::TargetList()) {
        if (e.tag != atom) continue;
        auto* o = dynamic_cast<CWorldObject*>(sim::TheWorld()->FindObject(e.id));
        if (o && !o->IsDead()) out.push_back(o);
    }
    return out;
}

// The tagged targets each mission's rule counts, as the world makes them.
struct Census {
    int mission, tok1, tok2;
};
constexpr Census kCensus[] = {{0, 1, 4}, {1, 4, 4}, {2, 3, 0}, {3, 3, 1}, {4, 1, 2}, {5, 1, 6}, {6, 2, 3}, {7, 1, 0}};

class MissionRuleContent : public ::testing::TestWithParam<RuleCase> {};

TEST_P(MissionRuleContent, TheRealTargetsDecideAsTheRuleSays) {
    const RuleCase& c = GetParam();
    testsupport::WorldScene scene;
    testsupport::SceneOptions options;
    options.mission = uint32_t(c.mission);
    options.width = 320;
    options.height = 200;
    ASSERT_TRUE(scene.Start(options)) << scene.Error();
    scene.SetCamera({{0, 800, -47000}, 0, 0});
    scene.Frame();

    // Every target the rule counts is there and alive at the start.
    for (const Census& n : kCensus) {
        if (n.mission != c.mission) continue;
        EXPECT_EQ(int(Targets(1).size()), n.tok1) << c;
        EXPECT_EQ(int(Targets(2).size()), n.tok2) << c;
    }

    for (const Step& s : c.steps) {
        const std::vector<CWorldObject*> targets = Targets(s.tag);
        ASSERT_GE(int(targets.size()), s.count) << c;
        for (int i = 0; i < s.count; ++i) {
            if (s.act == Act::kDestroy) {
                targets[size_t(i)]->Destroy();
                continue;
            }
            auto* aircraft = dynamic_cast<sim::CAircraft*>(targets[size_t(i)]);
            ASSERT_NE(aircraft, nullptr) << c;
            bool carried = false;
            for (int16_t n = 1; n <= aircraft->armament.StationCount(); ++n) {
                sim::StoreStation* st = aircraft->armament.Station(n);
                if (st && st->storeType == 25 && st->count > 0) {  // "guybmb"
                    st->count = 0;
                    carried = true;
                }
            }
            EXPECT_TRUE(carried) << c << ": the transport carries no paratroops";
        }
    }
    // Past two objective checks (every 32 ticks) and mission 4's four
    // seconds after its radar falls.
    for (int f = 0; f < 160; ++f) scene.Frame();
    ASSERT_NE(sim::CurrentScenario(), nullptr);
    EXPECT_EQ(sim::CurrentScenario()->result, c.result) << c;
}

// An aircraft a rule counts must take part in the sensing pass: otherwise no
// sensor sees it, so the player's air-to-air missiles find no target (and
// its own sensor never looks), and the mission cannot be won in the air.
TEST(MissionRuleContentAircraft, EveryTaggedAircraftIsSeenBySensors) {
    for (const Census& n : kCensus) {
        testsupport::WorldScene scene;
        testsupport::SceneOptions options;
        options.mission = uint32_t(n.mission);
        options.width = 320;
        options.height = 200;
        ASSERT_TRUE(scene.Start(options)) << scene.Error();
        scene.Frame();
        for (int tag : {1, 2}) {
            for (CWorldObject* o : Targets(tag)) {
                if (o->Class() != sim::kClassPlane) continue;
                EXPECT_TRUE(o->flags & sim::kObjDetectable)
                    << "mission " << n.mission << ": tok" << tag << " aircraft " << o->id << " is not detectable";
            }
        }
    }
}

// Mission 6 is won in the air with the Zev's four Sidewinders: one that
// strikes (its warhead, no armour in the way) must bring a fighter to the
// crippling hit, two a transport.
TEST(MissionRuleContentAircraft, SidewindersBringMission6AircraftDown) {
    testsupport::WorldScene scene;
    testsupport::SceneOptions options;
    options.mission = 6;
    options.width = 320;
    options.height = 200;
    ASSERT_TRUE(scene.Start(options)) << scene.Error();
    scene.Frame();
    const int32_t warhead = sim::StoreType(sim::StoreTypeByText("AIM9L")).warhead;
    ASSERT_GT(warhead, 0);
    for (const auto& [tag, hits] : {std::pair{1, 1}, std::pair{2, 2}}) {
        ASSERT_FALSE(Targets(tag).empty());
        for (CWorldObject* o : Targets(tag)) {
            EXPECT_EQ(o->Armour(), 0) << "tok" << tag << " aircraft " << o->id;
            EXPECT_GT(o->hitPoints, 0) << "tok" << tag << " aircraft " << o->id;
            EXPECT_LE(o->hitPoints, hits * warhead) << "tok" << tag << " aircraft " << o->id;
        }
    }
}

constexpr uint16_t kOpen = sim::kResultNone;
constexpr uint16_t kWin = sim::kResultSuccess;
constexpr uint16_t kLose = sim::kResultFailure;

INSTANTIATE_TEST_SUITE_P(
    Missions, MissionRuleContent,
    ::testing::Values(
        RuleCase{0, {}, kOpen, "nothing destroyed"},
        RuleCase{0, {{1, 1}, {2, 2}}, kOpen, "the headquarters and two tanks are not enough"},
        RuleCase{0, {{1, 1}, {2, 3}}, kWin, "the headquarters and three tanks"},
        RuleCase{1, {{1, 2}}, kOpen, "two convoy trucks lost"},
        RuleCase{1, {{1, 3}}, kLose, "three convoy trucks lost"},
        RuleCase{1, {{2, 4}}, kWin, "the four ambush tanks destroyed"},
        RuleCase{2, {{1, 2}}, kOpen, "two of the column's trucks destroyed"},
        RuleCase{2, {{1, 3}}, kWin, "the whole supply column destroyed"},
        RuleCase{3, {{1, 3}}, kWin, "the armoured column destroyed"},
        RuleCase{3, {{2, 1}}, kWin, "the bridge down before the column crossed"},
        RuleCase{4, {{2, 1}}, kLose, "a bunker of the friendly camp hit"},
        RuleCase{4, {{1, 1}}, kWin, "the radar destroyed, four seconds on"},
        RuleCase{4, {{1, 1}, {2, 1}}, kLose, "the radar destroyed and the camp hit"},
        RuleCase{5, {{1, 1}, {2, 4}}, kOpen, "the factory and four lorries"},
        RuleCase{5, {{1, 1}, {2, 5}}, kWin, "the factory and five lorries"},
        RuleCase{6, {{2, 1, Act::kDropParatroops}}, kLose, "a transport has dropped its paratroops"},
        RuleCase{6, {{2, 3}, {1, 1}}, kOpen, "the transports and one fighter of two"},
        RuleCase{6, {{2, 3}, {1, 2}}, kWin, "the transports and both fighters"},
        RuleCase{7, {}, kOpen, "the rescue truck on its way"},
        RuleCase{7, {{1, 1}}, kLose, "the rescue truck destroyed"}),
    [](const ::testing::TestParamInfo<RuleCase>& info) {
        return "Mission" + std::to_string(info.param.mission) + "Case" + std::to_string(info.index);
    });

}  // namespace
