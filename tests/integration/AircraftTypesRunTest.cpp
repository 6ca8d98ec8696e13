// Mission 5 of the sample world: the aircraft types parked at the home base
// stay at rest, and the fighters on patrol and the heavy aircraft on their
// course west fly their routes at their height and speed.
#include "support/WorldScene.h"

#include "engine/aircraft/AircraftTypes.h"
#include "engine/core/RateConstants.h"
#include "engine/core/WaypointPath.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

TEST(AircraftTypesRun, Mission5sTypesParkAndFlyTheirRoutes) {
    testsupport::WorldScene scene;
    testsupport::SceneOptions options;
    options.mission = 5;
    options.width = 320;
    options.height = 200;
    ASSERT_TRUE(scene.Start(options)) << scene.Error();
    scene.SetCamera({{0, 20000, -60000}, 0, 0});
    scene.Frame();
    std::vector<sim::CTypedAircraft*> parked, flying;
    for (sim::CAircraft* a : sim::AircraftList())
        if (auto* t = dynamic_cast<sim::CTypedAircraft*>(a))
            (a->ComputerFlown() ? flying : parked).push_back(t);
    ASSERT_EQ(parked.size(), 10u);
    ASSERT_EQ(flying.size(), 5u);
    struct Start {
        sim::WorldPoint at;
        int16_t cursor;
    };
    std::vector<Start> starts;
    for (sim::CTypedAircraft* a : flying) {
        ASSERT_NE(a->path, nullptr) << a->type.name;
        starts.push_back({a->placement.position, a->path->CursorIndex()});
    }
    std::vector<sim::WorldPoint> rest;
    for (const sim::CTypedAircraft* a : parked)
        rest.push_back(a->placement.position);

    const int32_t f = sim::TicksPerSecond();
    std::vector<int32_t> lowest(flying.size(), 1 << 30), highest(flying.size(), 0);
    std::vector<int32_t> slowest(flying.size(), 1 << 30);
    std::vector<int64_t> flown(flying.size(), 0);
    // The first minute: the heavy aircraft zoom from the climb-out their
    // take-off step commands for one tick (its climb memory running down
    // at the climb-rate limit) and settle; then a minute on the route.
    for (int i = 0; i < 60 * f; ++i)
        scene.Frame();
    for (int i = 0; i < 60 * f; ++i) {
        scene.Frame();
        for (size_t k = 0; k < flying.size(); ++k) {
            lowest[k] = std::min(lowest[k], flying[k]->placement.position.y);
            highest[k] = std::max(highest[k], flying[k]->placement.position.y);
            slowest[k] = std::min<int32_t>(slowest[k], flying[k]->airspeed);
            flown[k] += std::abs(flying[k]->velocity.x) + std::abs(flying[k]->velocity.z);
        }
    }
    for (size_t k = 0; k < flying.size(); ++k) {
        const sim::CTypedAircraft* a = flying[k];
        SCOPED_TRACE(std::string(a->type.name) + " #" + std::to_string(k));
        ASSERT_FALSE(a->IsDead());
        // Within 300 ft of the commanded height (the fighters 3000 ft, the
        // others 2000 ft) all the second minute.
        const int32_t wanted = a->pilot.altitude;
        EXPECT_GT(lowest[k], wanted - 3000);
        EXPECT_LT(highest[k], wanted + 3000);
        // Moving on along the route, at no less than 40 knots under its
        // speed in the second minute.
        // (velocity in 1/64 unit a tick: at least the route's speed over the
        // minute, the x and z parts summed)
        EXPECT_GT(flown[k] / 64, 60 * f * a->pilot.speed / 16);
        EXPECT_GT(slowest[k] * f / 270, a->pilot.speed * f / 270 - 40);
        ASSERT_NE(a->path, nullptr);
        EXPECT_GT(a->path->CursorIndex(), starts[k].cursor);
    }
    for (size_t k = 0; k < parked.size(); ++k) {
        SCOPED_TRACE(parked[k]->type.name);
        EXPECT_EQ(parked[k]->placement.position.x, rest[k].x);
        EXPECT_EQ(parked[k]->placement.position.y, rest[k].y);
        EXPECT_EQ(parked[k]->placement.position.z, rest[k].z);
    }
}

} // namespace
