// The sample world's computer-flown aircraft fly their routes: mission 6's
// wingman starts in the air north of the home base and follows its patrol.
#include "support/WorldScene.h"

#include "engine/aircraft/Aircraft.h"
#include "engine/core/PlayerSlot.h"
#include "engine/core/RateConstants.h"
#include "engine/core/WaypointPath.h"
#include "engine/core/World.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

// The wingman (the transports and their escort are computer-flown too).
sim::CAircraft* ComputerFlown() {
    const uint16_t wingman = sim::TheWorld()->InternAtom("wingman");
    for (sim::CAircraft* a : sim::AircraftList()) {
        if (a->ComputerFlown() && a->NameAtom() == wingman)
            return a;
    }
    return nullptr;
}

TEST(ComputerPilotMission, Mission6sWingmanFliesItsPatrol) {
    testsupport::WorldScene scene;
    testsupport::SceneOptions options;
    options.mission = 6;
    options.width = 320;
    options.height = 200;
    ASSERT_TRUE(scene.Start(options)) << scene.Error();
    scene.SetCamera({{0, 20000, -60000}, 0, 0});
    scene.Frame();
    sim::CAircraft* a = ComputerFlown();
    ASSERT_NE(a, nullptr);
    ASSERT_NE(a->path, nullptr);
    EXPECT_EQ(a->pilot.altitude, 15000);
    EXPECT_TRUE(a->switches & sim::kSwRoute);
    // The path's first point is the wingman's own place: it heads for the
    // second, (3000, 100000), 120000 ahead at 300 knots (about 24 s).
    const int16_t first = a->path->CursorIndex();
    EXPECT_EQ(first, 1);
    const int32_t f = sim::TicksPerSecond();
    int32_t lowest = a->placement.position.y;
    for (int i = 0; i < 40 * f && a->path && a->path->CursorIndex() == first; ++i) {
        scene.Frame();
        lowest = std::min(lowest, a->placement.position.y);
    }
    ASSERT_EQ(ComputerFlown(), a);
    ASSERT_NE(a->path, nullptr);
    EXPECT_EQ(a->path->CursorIndex(), 2);
    EXPECT_GT(lowest, 10000);
    EXPECT_GT(a->placement.position.z, 80000);
    EXPECT_EQ(a->pilot.Mode(), sim::kPilotRoute);
    // On to the third point (3000, 220000) and toward the last.
    for (int i = 0; i < 40 * f && a->path && a->path->CursorIndex() == 2; ++i) {
        scene.Frame();
        lowest = std::min(lowest, a->placement.position.y);
    }
    ASSERT_EQ(ComputerFlown(), a);
    ASSERT_NE(a->path, nullptr);
    EXPECT_EQ(a->path->CursorIndex(), 3);
    EXPECT_GT(lowest, 10000);
}

} // namespace
