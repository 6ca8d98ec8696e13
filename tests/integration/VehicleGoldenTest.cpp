// A night approach to the home runway of mission 2: the approach strobes
// before the south threshold run toward it, one step of 1000 a tick, and
// jump back every tenth tick.  The picture of one tick is compared exactly
// with its golden picture (tests/golden/vehicles_night_approach.png;
// regenerate with ZEV_UPDATE_GOLDEN=1).
#include "support/WorldScene.h"

#include "engine/core/World.h"
#include "engine/objects/Articulate.h"
#include "platform/windows/Headless.h"
#include "platform/windows/Surface.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using testsupport::WorldScene;

plat::Surface ToSurface(const WorldScene& scene) {
    plat::Surface s(scene.Width(), scene.Height());
    const std::vector<uint32_t> rgb = scene.Rgb();
    for (int y = 0; y < scene.Height(); ++y)
        for (int x = 0; x < scene.Width(); ++x)
            s.set(x, y, rgb[size_t(y) * size_t(scene.Width()) + size_t(x)]);
    return s;
}

// The lowest screen row holding a strobe's colour: the nearer the strobe,
// the lower it stands in the picture.
int LowestBright(const WorldScene& scene) {
    const std::vector<uint32_t> rgb = scene.Rgb();
    int lowest = -1;
    for (int y = 0; y < scene.Height(); ++y)
        for (int x = 0; x < scene.Width(); ++x) {
            const uint32_t c = rgb[size_t(y) * size_t(scene.Width()) + size_t(x)];
            if (((c >> 16) & 0xFF) > 240 && ((c >> 8) & 0xFF) > 240 && (c & 0xFF) > 240)
                lowest = y;
        }
    return lowest;
}

TEST(VehicleGolden, StrobesRunTowardTheThresholdByNight) {
    WorldScene scene;
    testsupport::SceneOptions options;
    options.mission = 2;
    ASSERT_TRUE(scene.Start(options)) << scene.Error();
    scene.SetClock(testsupport::kNightClock);
    // On the approach, 1500 up, 9000 short of the first strobe's start.
    scene.SetCamera({{0, 1500, -78000}, 0, -0x300});
    std::vector<int> rows;
    for (int t = 0; t < 12; ++t) {
        scene.Frame();
        rows.push_back(LowestBright(scene));
    }
    // The strobe runs away from the eye for nine ticks (rising in the
    // picture) and is back at its nearest every ten.
    EXPECT_EQ(rows[0], rows[10]);
    EXPECT_EQ(rows[1], rows[11]);
    for (int t = 1; t < 9; ++t)
        EXPECT_LT(rows[t + 1], rows[t]) << t;
    EXPECT_GT(rows[0], rows[9]);
    std::string message;
    const std::string golden = std::string(ZEV_SOURCE_DIR) + "/tests/golden/vehicles_night_approach.png";
    EXPECT_TRUE(plat::MatchesGolden(ToSurface(scene), golden, &message)) << message;
}

} // namespace
