#include "platform/display/Display.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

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

// The window's pixels come back from the renderer as they were shown: the
// frame through the palette, black where a smaller frame leaves the mode's
// area empty; nothing before a frame of the current mode was shown.
TEST(SdlDisplaySmoke, ReadPictureGivesBackTheShownWindow) {
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    SdlDisplayOptions opt;
    opt.fullscreen = false;
    SdlDisplay dev(opt);
    std::vector<uint32_t> argb;
    int32_t w = 0, h = 0;
    EXPECT_FALSE(dev.ReadPicture(argb, w, h));
    ASSERT_TRUE(dev.SetMode({640, 480, 8})) << dev.error();
    EXPECT_FALSE(dev.ReadPicture(argb, w, h));
    const PaletteEntry colours[2] = {{255, 0, 0, 0}, {0, 0, 255, 0}};
    dev.SetPaletteEntries(249, 2, colours);
    Surface8 frame(320, 240);
    frame.Fill(249);
    for (int32_t y = 120; y < 240; ++y)
        for (int32_t x = 0; x < 320; ++x) frame.row(y)[x] = 250;
    ASSERT_TRUE(dev.Present(frame)) << dev.error();
    ASSERT_TRUE(dev.ReadPicture(argb, w, h)) << dev.error();
    ASSERT_EQ(w, 640);
    ASSERT_EQ(h, 480);
    ASSERT_EQ(argb.size(), size_t(w) * size_t(h));
    auto at = [&](int32_t x, int32_t y) { return argb[size_t(y) * size_t(w) + size_t(x)] & 0xFFFFFF; };
    EXPECT_EQ(at(0, 0), 0xFF0000u);
    EXPECT_EQ(at(319, 119), 0xFF0000u);
    EXPECT_EQ(at(0, 120), 0x0000FFu);
    EXPECT_EQ(at(319, 239), 0x0000FFu);
    EXPECT_EQ(at(320, 0), 0u);
    EXPECT_EQ(at(639, 479), 0u);
    // Reading does not change what the next read sees.
    std::vector<uint32_t> again;
    ASSERT_TRUE(dev.ReadPicture(again, w, h));
    EXPECT_EQ(again, argb);
    // A new mode has shown nothing yet.
    ASSERT_TRUE(dev.SetMode({1024, 768, 8})) << dev.error();
    EXPECT_FALSE(dev.ReadPicture(argb, w, h));
    dev.RestoreMode();
    EXPECT_FALSE(dev.ReadPicture(argb, w, h));
}

// A frame the size of the mode is what the window shows, pixel for pixel:
// read back it is the frame through the palette of its present, whatever
// became of the frame and the palette afterwards, and a smaller frame
// shown between two full ones leaves nothing of itself behind.
TEST(SdlDisplaySmoke, AFrameFillingTheWindowReadsBackAsItsConversion) {
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    SdlDisplayOptions opt;
    opt.fullscreen = false;
    SdlDisplay dev(opt);
    ASSERT_TRUE(dev.SetMode({640, 480, 8})) << dev.error();
    Surface8 frame(640, 480);
    for (int32_t y = 0; y < 480; ++y)
        for (int32_t x = 0; x < 640; ++x) frame.row(y)[x] = uint8_t((x * 7) ^ y);
    const PaletteEntry grey{0x40, 0x80, 0xC0, 0};
    dev.SetPaletteEntries(10, 1, &grey);
    const auto converted = [](const Surface8& f, const Palette& p) {
        std::vector<uint32_t> out(size_t(f.width()) * size_t(f.height()));
        ConvertFrame(f, p, out.data(), f.width());
        return out;
    };
    std::vector<uint32_t> argb;
    int32_t w = 0, h = 0;

    ASSERT_TRUE(dev.Present(frame)) << dev.error();
    const std::vector<uint32_t> first = converted(frame, dev.palette());
    const Palette firstPalette = dev.palette();
    frame.Fill(10);
    const PaletteEntry red{255, 0, 0, 0};
    dev.SetPaletteEntries(10, 1, &red);
    ASSERT_TRUE(dev.ReadPicture(argb, w, h)) << dev.error();
    ASSERT_EQ(w, 640);
    ASSERT_EQ(h, 480);
    EXPECT_TRUE(argb == first) << "the window does not show the presented frame";

    Surface8 small(320, 240);
    small.Fill(10);
    ASSERT_TRUE(dev.Present(small)) << dev.error();
    ASSERT_TRUE(dev.ReadPicture(argb, w, h)) << dev.error();
    EXPECT_EQ(argb[0], 0xFFFF0000u);
    EXPECT_EQ(argb[size_t(479) * 640 + 639] & 0xFFFFFFu, 0u);

    ASSERT_TRUE(dev.Present(frame)) << dev.error();
    ASSERT_TRUE(dev.ReadPicture(argb, w, h)) << dev.error();
    EXPECT_TRUE(argb == converted(frame, dev.palette())) << "the smaller frame is still seen";
    EXPECT_NE(converted(frame, dev.palette()), converted(frame, firstPalette));
    std::vector<uint32_t> again;
    ASSERT_TRUE(dev.ReadPicture(again, w, h));
    EXPECT_EQ(again, argb);
}

} // namespace
} // namespace plat
