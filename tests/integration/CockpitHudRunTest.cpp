// The training mission in zevrun from the cockpit: the panel's picture under
// the scene and the head-up display's symbols in its window, at 640 x 480
// and 1024 x 768.
#include "support/TempDir.h"

#include "engine/cockpit/PanelLayout.h"
#include "engine/cockpit/PanelResources.h"
#include "platform/display/Png.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/wait.h>
#include <vector>

using testsupport::TempDir;

namespace {

struct Shot {
    int32_t width = 0, height = 0;
    std::vector<uint32_t> rgb;
    uint32_t At(int x, int y) const { return rgb[size_t(y) * size_t(width) + size_t(x)] & 0xFFFFFF; }
};

Shot RunCockpit(const TempDir& dir, int videoMode) {
    const std::string shot = dir / ("cockpit" + std::to_string(videoMode) + ".png");
    // The HUD is dark with the delivery selector at its first position: one
    // step ('0') switches it to navigation.
    const std::string script = dir / "selector.txt";
    if (FILE* f = std::fopen(script.c_str(), "w")) {
        std::fputs("5 down 0\n6 up 0\n", f);
        std::fclose(f);
    }
    const std::string cmd = "env ZEVVESK_REGISTRY='" + std::string(dir / "registry") + "' '" +
                            std::string(ZEV_BIN_DIR) + "/zevrun' --mission 18 --frames 40 --video-mode " +
                            std::to_string(videoMode) + " --script '" + script + "' --screenshot '" + shot +
                            "' >/dev/null 2>&1";
    const int status = std::system(cmd.c_str());
    Shot s;
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0)
        plat::ReadPngArgb(shot, s.width, s.height, s.rgb);
    return s;
}

bool Bright(uint32_t c) {
    return (c >> 16 & 0xFF) > 200 && (c >> 8 & 0xFF) > 200 && (c & 0xFF) > 200;
}

TEST(CockpitHudRun, TheCockpitShowsThePanelAndTheHud) {
    TempDir dir;
    struct Case {
        int videoMode, cls, width, height;
    };
    for (const Case c : {Case{1, 0, 640, 480}, Case{3, 2, 1024, 768}}) {
        SCOPED_TRACE(c.width);
        const Shot s = RunCockpit(dir, c.videoMode);
        ASSERT_EQ(s.width, c.width);
        ASSERT_EQ(s.height, c.height);
        // The status window of the panel picture: one dark colour (black as
        // the panel's light shows it).
        const int* sw = sim::panel_layout::kStatusWindow[c.cls];
        const uint32_t dark = s.At(sw[1] + 2, sw[0] + 2);
        EXPECT_LT(dark >> 16 & 0xFF, 0x40u);
        for (int y = sw[0] + 2; y < sw[2] - 2; y += 5)
            for (int x = sw[1] + 2; x < sw[3] - 2; x += 5)
                ASSERT_EQ(s.At(x, y), dark) << x << "," << y;
        // Its frame is light.
        EXPECT_GT(s.At(sw[1] - 2, sw[0] + 10) >> 16 & 0xFF, 0x80u);
        // The boresight: a white bar along its rectangle's top row, broken
        // at the middle column, in the HUD window.
        sim::Rect16 hud{}, bore{};
        ASSERT_TRUE(sim::LoadPanelRect(12000, c.cls + 1, &hud));
        ASSERT_TRUE(sim::LoadPanelRect(12013, c.cls + 1, &bore));
        const int y = hud.top + bore.top, cx = hud.left + (bore.left + bore.right) / 2;
        for (int x = hud.left + bore.left; x < cx; ++x)
            EXPECT_TRUE(Bright(s.At(x, y))) << std::hex << s.At(x, y) << " at " << std::dec << x;
        EXPECT_FALSE(Bright(s.At(cx, y)));
        EXPECT_TRUE(Bright(s.At(cx, y + 4)));
        // Just above it, the glass shows the scene, not the symbol.
        EXPECT_FALSE(Bright(s.At(cx - 2, y - 1)));
    }
}

} // namespace
