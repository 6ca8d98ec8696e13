// Ambient scenery: the shape a surface takes, the working set's window
// around the eye, and the ground clutter preference in a run of the main
// world (pines on its wooded patches, waves on its lakes, dunes on its
// shores).
#include "support/WorldScene.h"

#include "engine/render/Scenery.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using testsupport::SceneCamera;
using testsupport::WorldScene;

TEST(Scenery, SurfaceKindsChooseTheShape) {
    struct Case {
        uint8_t kind;
        int32_t x, z;     // (x + z) & 255 picks among the desert shapes
        int16_t normalY;  // 16135 and above: flat
        int16_t shape;    // 0 wave, 1 pine, 2 dune, 3 cactus, 4 yucca, 5 tree top, -1 none
    } const cases[] = {
        {1, 0, 0, 16384, 0},       {7, 0, 0, 16384, 1},      {10, 5, 9, 12000, 1},     {11, 0, 0, 16384, 5},
        {3, 0, 0, 16384, -1},      {0, 0, 0, 16384, -1},     {5, 20, 30, 16384, 3},    {5, 20, 30, 16000, 3},
        {5, 40, 60, 16384, 2},     {5, 40, 60, 16000, 3},    {5, 100, 100, 16384, 2},  {5, 100, 100, 16000, -1},
        {5, 10, 9, 16384, 4},      {5, 10, 9, 16135, 4},     {5, 30, 9, 16134, 4},     {5, 30, 9, 16135, 3},
        {5, 256 + 19, 0, 16384, 4}, {5, -1, 0, 16000, -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(sim::ScenerySurfaceShape(c.kind, c.x, c.z, c.normalY), c.shape)
            << "kind " << int(c.kind) << " at " << c.x << ", " << c.z << " normal " << c.normalY;
}

TEST(Scenery, TheWindowHoldsTheCopyNearestTheCamera) {
    struct Case {
        int32_t point;   // tile coordinate (-60000 .. 59999)
        int32_t camera;  // world coordinate
        int32_t d;
        bool in;
        int32_t world;
    } const cases[] = {
        // The camera at tile 0 (world 60000).
        {29000, 60000, 30000, true, 89000},
        {30000, 60000, 30000, true, 90000},
        {30001, 60000, 30000, false, 90001},
        {31000, 60000, 30000, false, 91000},
        {-30000, 60000, 30000, true, 30000},
        // The camera at tile 59000: a point at -59000 stands 2000 beyond it.
        {-59000, 119000, 30000, true, 121000},
        // And at tile -59000 (world -119000 + 120000k): 59000 stands 2000 behind.
        {59000, -119000, 30000, true, -121000},
        // Negative world coordinates: tile of -60000 is 0.
        {1000, -60000, 30000, true, -59000},
    };
    for (const Case& c : cases) {
        int32_t world = 0;
        EXPECT_EQ(sim::SceneryAxis(c.point, c.camera, c.d, &world), c.in) << c.point << " from " << c.camera;
        EXPECT_EQ(world, c.world) << c.point << " from " << c.camera;
    }
}

// 150 ft over the wooded patches and a lake in the south-west of the main
// world, looking north.
const SceneCamera kClutterCamera{{0, 1500, -520000}, 0, -0x180};

struct ClutterRun {
    std::vector<uint8_t> pixels;
    sim::SceneryStatus status;
};

ClutterRun Fly(uint8_t clutter, int frames) {
    ClutterRun run;
    WorldScene scene;
    testsupport::SceneOptions o;
    o.mission = 0;
    o.groundClutter = clutter;
    if (!scene.Start(o)) {
        ADD_FAILURE() << scene.Error();
        return run;
    }
    scene.SetClock(testsupport::kNoonClock);
    for (int i = 0; i < frames; ++i) {
        scene.SetCamera(kClutterCamera);
        scene.Frame();
    }
    run.pixels = scene.Pixels();
    run.status = sim::Scenery();
    return run;
}

TEST(Scenery, TheClutterPreferenceDressesTheGround) {
    // The lookups of the ground's height are spread over ticks (8 a tick):
    // enough frames for every point of the working set.
    constexpr int kFrames = 90;
    const ClutterRun off = Fly(1, kFrames);
    const ClutterRun medium = Fly(2, kFrames);
    const ClutterRun high = Fly(3, kFrames);
    EXPECT_EQ(off.status.working, 0);
    EXPECT_EQ(off.status.spawned, 0);
    EXPECT_EQ(medium.status.viewDistance, 30000);
    EXPECT_EQ(high.status.viewDistance, 52500);
    EXPECT_GT(medium.status.objects, 0);
    EXPECT_GT(high.status.objects, medium.status.objects);
    std::printf("clutter 2: %d points, %d objects; clutter 3: %d points, %d objects\n", medium.status.working,
                medium.status.objects, high.status.working, high.status.objects);
    size_t differ = 0;
    for (size_t i = 0; i < off.pixels.size(); ++i)
        differ += off.pixels[i] != high.pixels[i];
    EXPECT_GT(differ, 1000u) << "the clutter shows";
}

// A move of half the view distance (octagonal x-z distance) keeps the
// working set; a longer one starts it afresh.
TEST(Scenery, ALongMoveRebuildsTheWorkingSet) {
    struct Case {
        int32_t dx, dz;
        int rebuilds;
    } const cases[] = {{15000, 0, 0}, {15001, 0, 1}, {12000, 12000, 0}, {12001, 12000, 1}};
    for (const Case& c : cases) {
        WorldScene scene;
        testsupport::SceneOptions o;
        o.mission = 0;
        o.groundClutter = 2;
        ASSERT_TRUE(scene.Start(o)) << scene.Error();
        scene.SetClock(testsupport::kNoonClock);
        scene.SetCamera(kClutterCamera);
        scene.Frame();
        const int32_t before = sim::Scenery().rebuilds;
        SceneCamera moved = kClutterCamera;
        moved.position.x += c.dx;
        moved.position.z += c.dz;
        scene.SetCamera(moved);
        scene.Frame();
        EXPECT_EQ(sim::Scenery().rebuilds - before, c.rebuilds) << c.dx << ", " << c.dz;
    }
}

} // namespace
