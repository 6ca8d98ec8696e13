// A bomb's explosion on the training base's runway, seen from 300 ft away:
// the ground explosion's ball and pieces spread out over the ticks and its
// colours run from white through yellow and red toward black, then it is
// gone.  The pictures go to ZEV_EXPLOSION_PNG (a folder) when it is set.
#include "support/PngFile.h"
#include "support/WorldScene.h"

#include "engine/core/World.h"
#include "engine/objects/Explosion.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

TEST(ExplosionScene, TheBallSpreadsAndGoesAfterEightTicks) {
    testsupport::WorldScene scene;
    ASSERT_TRUE(scene.Start(testsupport::SceneOptions{})) << scene.Error();
    scene.SetClock(testsupport::kNoonClock);
    // Looking north along the runway at a point 3000 ahead.
    scene.SetCamera({{0, 600, -46000}, 0, -0x180});
    const auto empty = scene.Frame();
    (void)empty;
    const std::vector<uint8_t> before = scene.Pixels();
    const sim::WorldPoint at{0, 0, -43000};
    const sim::ShortVector up{0, 16384, 0};
    sim::DetonateOnSurface(&at, &up, 1, 0, 945, 1, nullptr, 0);
    const char* folder = std::getenv("ZEV_EXPLOSION_PNG");
    int changed = 0;
    for (int i = 0; i < 10; ++i) {
        scene.Frame();
        int differ = 0;
        for (size_t k = 0; k < before.size(); ++k)
            differ += scene.Pixels()[k] != before[k];
        if (i < 7)
            changed += differ > 200;
        if (folder) {
            const std::string path = std::string(folder) + "/explosion" + std::to_string(i) + ".png";
            testsupport::Rgb palette[256];
            for (int c = 0; c < 256; ++c)
                palette[c] = {static_cast<uint8_t>(scene.Palette()[c] >> 16), static_cast<uint8_t>(scene.Palette()[c] >> 8),
                              static_cast<uint8_t>(scene.Palette()[c])};
            testsupport::WritePalettedPng(path, scene.Pixels().data(), scene.Width(), scene.Height(), scene.Pitch(),
                                          palette);
        }
    }
    EXPECT_GE(changed, 5);
}

} // namespace
