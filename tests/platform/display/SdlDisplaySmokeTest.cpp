#include "platform/display/Display.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>

namespace plat {
namespace {

// SDL's dummy video driver: a window, renderer and streaming texture that
// draw nowhere.
TEST(SdlDisplaySmoke, DummyDriverSetsModesAndPresents) {
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    SdlDisplayOptions opt;
    opt.fullscreen = false;
    SdlDisplay dev(opt);
    ASSERT_EQ(ProgramModes(dev.Modes()).size(), 2u);
    ASSERT_TRUE(dev.SetMode({640, 480, 8})) << dev.error();
    EXPECT_NE(dev.window(), nullptr);
    EXPECT_NE(dev.renderer(), nullptr);
    Surface8 frame(640, 480);
    frame.Fill(249);
    const PaletteEntry red{255, 0, 0, 0};
    dev.SetPaletteEntries(249, 1, &red);
    EXPECT_TRUE(dev.Present(frame)) << dev.error();
    EXPECT_FALSE(dev.Present(Surface8(1024, 768)));  // larger than the mode
    dev.Hide();
    dev.Show();
    EXPECT_FALSE(dev.IsLost());
    ASSERT_TRUE(dev.SetMode({1024, 768, 8})) << dev.error();
    EXPECT_TRUE(dev.Present(Surface8(1024, 768)));
    dev.RestoreMode();
    EXPECT_FALSE(dev.Present(frame));
}

} // namespace
} // namespace plat
