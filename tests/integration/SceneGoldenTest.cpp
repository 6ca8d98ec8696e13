// The sample world of training mission 18 drawn by the engine from fixed
// cameras at noon, at dusk and at night, at 640 x 480 and 1024 x 768, and
// compared exactly with its golden pictures (tests/golden/scene_*.png,
// written through the frame's palette as the program shows it; regenerate
// with ZEV_UPDATE_GOLDEN=1).
#include "support/WorldScene.h"

#include "platform/windows/Headless.h"
#include "platform/windows/Surface.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

namespace {

using testsupport::SceneCamera;
using testsupport::WorldScene;

struct NamedCamera {
    const char* name;
    SceneCamera camera;
};

// The air base's runway runs along z from -50000 to 50000 (10 units a foot);
// the tower, the hangars and the fuel tanks stand east of it (+x), the
// trainee's aircraft on its south end.  The sun sets toward +x.
const NamedCamera kCameras[] = {
    // Behind the aircraft on the runway's south end, looking north along it.
    {"runway", {{0, 300, -49000}, 0, -0x200}},
    // 3000 ft up, south of the base, looking north at the horizon.
    {"altitude", {{0, 30000, -160000}, 0, -0x300}},
    // 250 ft up, west of the base, looking east across it at the hangars
    // (the tower stands 25 degrees to the left, just outside the view) and
    // at dusk toward the setting sun.
    {"east", {{-15000, 2500, -8000}, 0x4000, -0x300}},
};

struct NamedClock {
    const char* name;
    int32_t clock;
};

const NamedClock kClocks[] = {
    {"noon", testsupport::kNoonClock},
    {"dusk", testsupport::kDuskClock},
    {"night", testsupport::kNightClock},
};

struct Size {
    int width, height;
};

const Size kSizes[] = {{640, 480}, {1024, 768}};

struct SceneCase {
    NamedCamera camera;
    NamedClock clock;
    Size size;
};

std::string NameOf(const SceneCase& c) {
    return std::string(c.camera.name) + "_" + c.clock.name + "_" + std::to_string(c.size.width) + "x" +
           std::to_string(c.size.height);
}

void PrintTo(const SceneCase& c, std::ostream* os) {
    *os << NameOf(c);
}

plat::Surface ToSurface(const WorldScene& scene) {
    plat::Surface s(scene.Width(), scene.Height());
    const std::vector<uint32_t> rgb = scene.Rgb();
    for (int y = 0; y < scene.Height(); ++y)
        for (int x = 0; x < scene.Width(); ++x)
            s.set(x, y, rgb[size_t(y) * size_t(scene.Width()) + size_t(x)]);
    return s;
}

size_t DifferingPixels(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
    if (a.size() != b.size())
        return std::max(a.size(), b.size());
    size_t n = 0;
    for (size_t i = 0; i < a.size(); ++i)
        n += a[i] != b[i];
    return n;
}

class SceneGolden : public ::testing::TestWithParam<SceneCase> {};

void MatchGolden(const SceneCase& c, testsupport::SceneOptions options, const std::string& name, int warmUp = 0);

TEST_P(SceneGolden, MatchesItsGolden) {
    MatchGolden(GetParam(), testsupport::SceneOptions{}, NameOf(GetParam()));
}

void MatchGolden(const SceneCase& c, testsupport::SceneOptions options, const std::string& name, int warmUp) {
    WorldScene scene;
    options.width = c.size.width;
    options.height = c.size.height;
    ASSERT_TRUE(scene.Start(options)) << scene.Error();
    scene.SetClock(c.clock.clock);
    scene.SetCamera(c.camera.camera);
    // The ambient scenery learns the ground's height under its points 8 a
    // tick: with clutter, the picture is still once they all stand.
    for (int i = 0; i < warmUp; ++i)
        scene.Frame();
    // The first frame brings the objects in reach into the scene, relights
    // them and sets up their drawing; from a camera that stands still every
    // frame, the first included, is the same.
    const testsupport::SceneFrameStats first = scene.Frame();
    EXPECT_GT(first.polygons, 0u);
    const std::vector<uint8_t> firstPixels = scene.Pixels();
    for (int frame = 2; frame <= 3; ++frame) {
        const testsupport::SceneFrameStats later = scene.Frame();
        EXPECT_EQ(later.polygons, first.polygons) << "frame " << frame;
        EXPECT_EQ(DifferingPixels(scene.Pixels(), firstPixels), 0u)
            << "frame " << frame << " of a still camera differs from the first";
    }

    // Every camera looks a little down at the horizon: the top row is the
    // sky alone, and the middle of the bottom row is something else.
    const std::vector<uint32_t> rgb = scene.Rgb();
    const int w = scene.Width(), h = scene.Height();
    for (int x = 0; x < w; ++x)
        ASSERT_EQ(rgb[size_t(x)], rgb[0]) << "top row, x " << x;
    EXPECT_NE(rgb[size_t(h - 1) * size_t(w) + size_t(w / 2)], rgb[0]) << "the bottom shows the sky";

    std::string message;
    const std::string golden = std::string(ZEV_SOURCE_DIR) + "/tests/golden/scene_" + name + ".png";
    EXPECT_TRUE(plat::MatchesGolden(ToSurface(scene), golden, &message)) << message;
}

std::vector<SceneCase> AllCases() {
    std::vector<SceneCase> cases;
    for (const Size& s : kSizes)
        for (const NamedClock& t : kClocks)
            for (const NamedCamera& cam : kCameras)
                cases.push_back({cam, t, s});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(SampleWorld, SceneGolden, ::testing::ValuesIn(AllCases()),
                         [](const ::testing::TestParamInfo<SceneCase>& info) { return NameOf(info.param); });

// The main world's land around its air base (mission 0, terrain detail 1,
// the preferences' default): from the runway, from 2 000 ft and from
// 20 000 ft at noon, and from 150 ft over wooded ground at dusk with the
// ground clutter at its highest.
const NamedCamera kMainCameras[] = {
    {"runway", {{0, 300, -49000}, 0, -0x200}},
    // 2 000 ft south of the base, looking north over it at the hills.
    {"2000ft", {{0, 20000, -120000}, 0, -0x400}},
    // 20 000 ft south-west of the base, looking north-east across the land.
    {"20000ft", {{-300000, 200000, -300000}, 0x2000, -0x1000}},
};

struct MainCase {
    SceneCase scene;
    uint8_t clutter;
};

std::string MainName(const MainCase& c) {
    return "main_" + NameOf(c.scene);
}

void PrintTo(const MainCase& c, std::ostream* os) {
    *os << MainName(c);
}

class MainWorldGolden : public ::testing::TestWithParam<MainCase> {};

TEST_P(MainWorldGolden, MatchesItsGolden) {
    testsupport::SceneOptions options;
    options.mission = 0;
    options.groundClutter = GetParam().clutter;
    MatchGolden(GetParam().scene, options, MainName(GetParam()), 100);
}

std::vector<MainCase> MainCases() {
    std::vector<MainCase> cases;
    for (const Size& s : kSizes)
        for (const NamedCamera& cam : kMainCameras)
            cases.push_back({{cam, kClocks[0], s}, 3});
    // 150 ft over wooded patches and shores south of the base, at dusk, the
    // ground clutter at its highest.
    const NamedCamera wooded{"wooded", {{0, 1500, -520000}, 0, -0x180}};
    cases.push_back({{wooded, kClocks[1], kSizes[0]}, 3});
    cases.push_back({{wooded, kClocks[1], kSizes[1]}, 3});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Land, MainWorldGolden, ::testing::ValuesIn(MainCases()),
                         [](const ::testing::TestParamInfo<MainCase>& info) { return MainName(info.param); });

} // namespace
