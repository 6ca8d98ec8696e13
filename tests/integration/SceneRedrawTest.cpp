// The span view's differential writer over a moving camera: every frame of a
// flight over the sample world, written as the changes against the frame
// before, is exactly the frame drawn in full onto a cleared surface by a
// second run over the same start.
#include "support/WorldScene.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <vector>

namespace {

using testsupport::WorldScene;

struct RecordedFrame {
    std::vector<uint8_t> pixels;
    std::vector<uint32_t> palette;
    testsupport::SceneFrameStats stats;
};

// Runs the scripted path at the clock; `full`: every frame a full redraw.
std::vector<RecordedFrame> Fly(int width, int height, int32_t clock, int frames, bool full) {
    std::vector<RecordedFrame> out;
    WorldScene scene;
    testsupport::SceneOptions options;
    options.width = width;
    options.height = height;
    if (!scene.Start(options)) {
        ADD_FAILURE() << scene.Error();
        return out;
    }
    scene.SetClock(clock);
    for (int i = 0; i < frames; ++i) {
        scene.SetCamera(testsupport::ScriptedCamera(i, frames));
        if (full)
            scene.ResetView();
        RecordedFrame f;
        f.stats = scene.Frame();
        f.pixels = scene.Pixels();
        f.palette.assign(scene.Palette(), scene.Palette() + 256);
        out.push_back(std::move(f));
    }
    return out;
}

struct RedrawCase {
    int width, height;
    int32_t clock;
    const char* name;
};

void PrintTo(const RedrawCase& c, std::ostream* os) {
    *os << c.name;
}

class SceneRedraw : public ::testing::TestWithParam<RedrawCase> {};

TEST_P(SceneRedraw, EveryDifferentialFrameIsTheFullRedraw) {
    const RedrawCase& c = GetParam();
    constexpr int kFrames = 60;
    const std::vector<RecordedFrame> written = Fly(c.width, c.height, c.clock, kFrames, false);
    const std::vector<RecordedFrame> redrawn = Fly(c.width, c.height, c.clock, kFrames, true);
    ASSERT_EQ(written.size(), size_t{kFrames});
    ASSERT_EQ(redrawn.size(), size_t{kFrames});
    int moved = 0;
    for (int i = 0; i < kFrames; ++i) {
        const RecordedFrame& a = written[i];
        const RecordedFrame& b = redrawn[i];
        EXPECT_EQ(a.stats.polygons, b.stats.polygons) << "frame " << i;
        EXPECT_EQ(a.palette, b.palette) << "frame " << i;
        size_t differ = 0, first = a.pixels.size();
        for (size_t p = 0; p < a.pixels.size(); ++p) {
            if (a.pixels[p] != b.pixels[p]) {
                ++differ;
                first = std::min(first, p);
            }
        }
        EXPECT_EQ(differ, 0u) << "frame " << i << ": " << differ << " pixels differ, the first at x "
                              << first % size_t(c.width) << " y " << first / size_t(c.width);
        if (i > 0 && a.pixels != written[i - 1].pixels)
            ++moved;
    }
    // The path moves the picture nearly every frame.
    EXPECT_GT(moved, kFrames / 2);
}

INSTANTIATE_TEST_SUITE_P(SampleWorld, SceneRedraw,
                         ::testing::Values(RedrawCase{640, 480, testsupport::kNoonClock, "noon_640x480"},
                                           RedrawCase{1024, 768, testsupport::kDuskClock, "dusk_1024x768"},
                                           RedrawCase{640, 480, testsupport::kNightClock, "night_640x480"}),
                         [](const ::testing::TestParamInfo<RedrawCase>& info) { return info.param.name; });

} // namespace
