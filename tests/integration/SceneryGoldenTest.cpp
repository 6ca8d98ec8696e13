// Water spouts and their wakes on the training ground's lake, a field of
// craters beside the home base, and the spillway west of the landing base's
// runway, drawn by the engine in runs of training missions 18 and 19 and
// compared exactly with their golden pictures (tests/golden/scenery_*.png; regenerate with
// ZEV_UPDATE_GOLDEN=1).
#include "support/WorldScene.h"

#include "engine/core/SurfacePlanes.h"
#include "engine/objects/Crater.h"
#include "engine/objects/Effect.h"
#include "engine/objects/Spout.h"
#include "platform/windows/Headless.h"
#include "platform/windows/Surface.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using testsupport::SceneCamera;
using testsupport::WorldScene;

plat::Surface ToSurface(const WorldScene& scene) {
    plat::Surface s(scene.Width(), scene.Height());
    const std::vector<uint32_t> rgb = scene.Rgb();
    for (int y = 0; y < scene.Height(); ++y)
        for (int x = 0; x < scene.Width(); ++x)
            s.set(x, y, rgb[size_t(y) * size_t(scene.Width()) + size_t(x)]);
    return s;
}

void ExpectGolden(const WorldScene& scene, const char* name) {
    std::string message;
    const std::string golden = std::string(ZEV_SOURCE_DIR) + "/tests/golden/scenery_" + name + ".png";
    EXPECT_TRUE(plat::MatchesGolden(ToSurface(scene), golden, &message)) << message;
}

struct Ground {
    int32_t height;
    uint16_t colour;
    uint8_t kind;
    sim::ShortVector normal;
};
Ground GroundAt(int32_t x, int32_t z) {
    Ground g{};
    g.height = sim::SurfaceAt(x, z, &g.colour, &g.kind, &g.normal, 1);
    g.kind &= 0xF;
    return g;
}

// The pixels of the picture that differ from a still frame before the
// effects came.
size_t Changed(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
    size_t n = 0;
    for (size_t i = 0; i < a.size() && i < b.size(); ++i)
        n += a[i] != b[i];
    return n;
}

TEST(SceneryGolden, SpoutsAndWakesOnTheLake) {
    WorldScene scene;
    ASSERT_TRUE(scene.Start(testsupport::SceneOptions{})) << scene.Error();
    scene.SetClock(testsupport::kNoonClock);
    // On the lake's east shore, 150 ft up, looking west over the water.
    scene.SetCamera(SceneCamera{{-272000, 1500, -20000}, int16_t(0xC000), -0x280});
    scene.Frame();
    const std::vector<uint8_t> still = scene.Frame().polygons ? scene.Pixels() : std::vector<uint8_t>{};
    const struct {
        int32_t x, z;
        int16_t size;
        int frameBefore;  // frames after the previous spout
    } spouts[] = {{-282000, -21500, 512, 0}, {-283500, -18800, 384, 6}, {-281000, -19200, 256, 4}};
    int made = 0;
    for (const auto& s : spouts) {
        for (int i = 0; i < s.frameBefore; ++i)
            scene.Frame();
        const Ground g = GroundAt(s.x, s.z);
        ASSERT_EQ(g.kind, 1) << "the lake at " << s.x << ", " << s.z;
        const uint32_t before = sim::EffectStats().spawned;
        sim::SpawnSpout({s.x, g.height, s.z}, g.normal, g.colour, s.size);
        made += static_cast<int>(sim::EffectStats().spawned - before);
    }
    EXPECT_EQ(made, 6) << "three spouts and three wakes";
    for (int i = 0; i < 8; ++i)
        scene.Frame();
    EXPECT_GT(Changed(scene.Pixels(), still), 500u);
    ExpectGolden(scene, "spouts_640x480");
}

TEST(SceneryGolden, ACraterFieldBesideTheBase) {
    WorldScene scene;
    ASSERT_TRUE(scene.Start(testsupport::SceneOptions{})) << scene.Error();
    scene.SetClock(testsupport::kNoonClock);
    // 200 ft up west of the field, looking east and down at it.
    scene.SetCamera(SceneCamera{{-24000, 2000, -30000}, 0x4000, -0x900});
    scene.Frame();
    int made = 0, refused = 0;
    for (int i = 0; i < 24; ++i) {
        const int32_t x = -18000 + (i % 6) * 1400 + (i * 377) % 500;
        const int32_t z = -33000 + (i / 6) * 1700 + (i * 211) % 600;
        const Ground g = GroundAt(x, z);
        const sim::Placement on = sim::PlacementOnSurface({x, g.height, z}, g.normal);
        const auto size = static_cast<int16_t>(160 + (i * 53) % 200);
        if (sim::SpawnCrater(on, g.normal, g.colour, g.kind, size, 0, 1))
            ++made;
        else
            ++refused;
        scene.Frame();
    }
    EXPECT_EQ(made, 24);
    EXPECT_EQ(refused, 0);
    EXPECT_EQ(sim::CraterCount(), 24);
    ExpectGolden(scene, "craters_640x480");

    // A crater asked for on the lake is refused.
    const Ground lake = GroundAt(-300000, -20000);
    ASSERT_EQ(lake.kind, 1);
    const sim::Placement water = sim::PlacementOnSurface({-300000, lake.height, -20000}, lake.normal);
    EXPECT_EQ(sim::SpawnCrater(water, lake.normal, lake.colour, lake.kind, 256, 0, 1), 0);
}

TEST(SceneryGolden, TheSpillwayPours) {
    WorldScene scene;
    testsupport::SceneOptions options;
    options.mission = 19;
    ASSERT_TRUE(scene.Start(options)) << scene.Error();
    scene.SetClock(testsupport::kNoonClock);
    // South of the spillway (which stands at -12000, -36000 from the landing
    // base, turned 20 degrees), 40 ft up, looking at its face.
    scene.SetCamera(SceneCamera{{618444 - 10300, 400, -319796 - 40700}, int16_t(-20 * 65536 / 360), 0});
    // The sheets start within 1000 ticks of the first view, one after
    // another, and take a few seconds to fall.
    std::vector<uint8_t> previous;
    size_t moving = 0;
    for (int i = 0; i < 600; ++i) {
        scene.Frame();
        if (i >= 590) {
            moving += previous.empty() ? 0 : Changed(scene.Pixels(), previous);
            previous = scene.Pixels();
        }
    }
    EXPECT_GT(moving, 0u) << "the water moves from frame to frame";
    ExpectGolden(scene, "spillway_640x480");
}

} // namespace
