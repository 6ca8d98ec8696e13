// The targets of the missions' objective rules as the mission's world places
// them: every tok1/tok2 target the rule counts is in the world, stands on
// the ground under it (not buried in a hill nor floating above it) and is
// still standing a minute into the run, before the player could reach it.
#include "support/WorldScene.h"

#include "engine/core/ObjectLists.h"
#include "engine/core/RateConstants.h"
#include "engine/core/Scenario.h"
#include "engine/core/SurfacePlanes.h"
#include "engine/core/World.h"
#include "engine/game/WorldBuild.h"
#include "engine/core/WorldObject.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <utility>
#include <string>

namespace {

struct MissionTargets {
    uint32_t mission;
    int tok1;  // the tok1 and tok2 targets the mission's world tags
    int tok2;
};

class MissionTargetsTest : public ::testing::TestWithParam<MissionTargets> {};

// A target's object in the world (null when it is gone).
sim::CWorldObject* Present(int32_t id) {
    sim::CWorld* world = sim::TheWorld();
    return world ? dynamic_cast<sim::CWorldObject*>(world->FindObject(id)) : nullptr;
}

// The height of the ground at (x, z): the highest the surface query finds
// there and a few units around (the query misses the terrain's face at some
// points, on a face's edge, and answers the plane y = 0 there).
int32_t GroundAt(int32_t x, int32_t z) {
    int32_t ground = sim::SurfaceAt(x, z, nullptr, nullptr, nullptr, 0);
    for (const auto& d : {std::pair{40, 0}, std::pair{-40, 0}, std::pair{0, 40}, std::pair{0, -40}})
        ground = std::max(ground, sim::SurfaceAt(x + d.first, z + d.second, nullptr, nullptr, nullptr, 0));
    return ground;
}

TEST_P(MissionTargetsTest, EveryTargetStandsOnTheGroundAndIsStandingAMinuteIn) {
    const MissionTargets m = GetParam();
    testsupport::WorldScene scene;
    testsupport::SceneOptions options;
    options.mission = m.mission;
    options.width = 320;
    options.height = 200;
    ASSERT_TRUE(scene.Start(options)) << scene.Error();
    const uint16_t tok1 = sim::TargetTagAtom(1), tok2 = sim::TargetTagAtom(2);
    // The eye over the first target, so that the terrain around it comes
    // into the scene.
    sim::CWorldObject* first = nullptr;
    for (const sim::TaggedId& e : sim::TargetList())
        if ((first = Present(e.id))) break;
    ASSERT_NE(first, nullptr);
    const sim::WorldPoint at = first->placement.position;
    scene.SetCamera({{at.x, at.y + 20000, at.z - 30000}, 0, -0x800});
    for (int i = 0; i < 4; ++i) scene.Frame();

    int tok1Count = 0, tok2Count = 0;
    for (const sim::TaggedId& e : sim::TargetList()) {
        if (e.tag != tok1 && e.tag != tok2) continue;
        (e.tag == tok1 ? tok1Count : tok2Count)++;
        sim::CWorldObject* o = Present(e.id);
        ASSERT_NE(o, nullptr) << "target " << e.id;
        const sim::WorldPoint& p = o->placement.position;
        const int32_t ground = GroundAt(p.x, p.z);
        EXPECT_LE(std::abs(p.y - ground), 120)
            << "target " << e.id << " at x " << p.x << " z " << p.z << ": y " << p.y << ", the ground " << ground;
    }
    EXPECT_EQ(tok1Count, m.tok1);
    EXPECT_EQ(tok2Count, m.tok2);

    // A minute on, with nobody flying: every target still stands.
    for (int32_t i = 0; i < 60 * sim::TicksPerSecond(); ++i) scene.Frame();
    for (const sim::TaggedId& e : sim::TargetList()) {
        if (e.tag != tok1 && e.tag != tok2) continue;
        sim::CWorldObject* o = Present(e.id);
        ASSERT_NE(o, nullptr) << "target " << e.id << " is gone";
        EXPECT_FALSE(o->IsDead()) << "target " << e.id << " is dead";
    }
}

// The missions whose rule counts ground targets: the missile sites, the tank
// depot, the road bridge, the power station, the gunnery and the bombing
// ranges.
INSTANTIATE_TEST_SUITE_P(Missions, MissionTargetsTest,
                         ::testing::Values(MissionTargets{8, 6, 0}, MissionTargets{9, 12, 4},
                                           MissionTargets{10, 1, 0}, MissionTargets{11, 1, 0},
                                           MissionTargets{20, 8, 0}, MissionTargets{21, 1, 1}),
                         [](const ::testing::TestParamInfo<MissionTargets>& info) {
                             return "Mission" + std::to_string(info.param.mission);
                         });

} // namespace
