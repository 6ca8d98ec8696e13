#include "platform/display/Display.h"
#include "platform/display/Png.h"
#include "platform/display/TextDC.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace plat {
namespace {

// A frame whose every pixel differs from its neighbours, as the engine leaves it.
Surface8 Pattern(int32_t w, int32_t h, int32_t pitch = 0) {
    Surface8 s(w, h, pitch);
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) s.row(y)[x] = uint8_t(x * 7 + y * 13 + (x * y) % 5);
    return s;
}

std::string TempPath(const std::string& name) {
    return (std::filesystem::temp_directory_path() / ("zev_display_" + name)).string();
}

TEST(Palette, SetClipsAtTheEnd) {
    Palette p;
    PaletteEntry e[10];
    for (int i = 0; i < 10; ++i) e[i] = {uint8_t(i), uint8_t(i + 1), uint8_t(i + 2), 0};
    EXPECT_EQ(p.Set(250, 10, e), 6);
    EXPECT_EQ(p[255], e[5]);
    EXPECT_EQ(p[249], PaletteEntry{});
    EXPECT_EQ(p.Set(256, 1, e), 0);
    EXPECT_EQ(p.Set(-1, 1, e), 0);
    EXPECT_EQ(p.Set(0, 0, e), 0);
}

TEST(Palette, NearestEntry) {
    const Palette sys = SystemPalette();
    struct Case { Rgb colour; uint8_t index; };
    const Case cases[] = {
        {MakeRgb(0, 0, 0), 0},          {MakeRgb(255, 0, 0), 249},     {MakeRgb(255, 255, 255), 255},
        {MakeRgb(240, 10, 10), 249},    {MakeRgb(130, 130, 130), 248}, {MakeRgb(0, 0, 140), 4},
        {MakeRgb(190, 195, 190), 7},
    };
    for (const Case& c : cases) EXPECT_EQ(sys.Nearest(c.colour), c.index) << std::hex << c.colour;
    // Equal distances: the lowest index wins.
    Palette p;
    p[3] = {10, 10, 10, 0};
    p[7] = {10, 10, 10, 0};
    for (int i = 0; i < 256; ++i)
        if (i != 3 && i != 7) p[i] = {255, 255, 255, 0};
    EXPECT_EQ(p.Nearest(MakeRgb(12, 12, 12)), 3);
}

TEST(Surface, LockLostAndRestore) {
    Surface8 s(10, 4);
    EXPECT_EQ(s.pitch(), 12);
    uint8_t* p = s.Lock();
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(s.Lock(), nullptr);  // already locked
    s.Unlock();
    s.MarkLost();
    EXPECT_EQ(s.Lock(), nullptr);
    s.Restore();
    EXPECT_EQ(s.Lock(), p);
    s.Unlock();
    EXPECT_EQ(Surface8(640, 480, 1024).pitch(), 1024);
    EXPECT_EQ(Surface8().Lock(), nullptr);
}

TEST(Surface, BlitClipsToBothSurfaces) {
    struct Case { Rect src; int32_t x, y; int32_t changed; };
    const Case cases[] = {
        {{0, 0, 4, 4}, 0, 0, 16},     {{0, 0, 4, 4}, 6, 6, 4},     {{0, 0, 4, 4}, -2, -3, 2},
        {{-2, -2, 2, 2}, 0, 0, 4},    {{2, 2, 10, 10}, 0, 0, 4},   {{0, 0, 4, 4}, 8, 0, 0},
        {{3, 3, 1, 1}, 0, 0, 0},      {{0, 0, 4, 4}, 0, -4, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.x << "," << c.y);
        Surface8 src(4, 4);
        src.Fill(9);
        Surface8 dst(8, 8);
        dst.Blit(src, c.src, c.x, c.y);
        int32_t n = 0;
        for (int32_t y = 0; y < 8; ++y)
            for (int32_t x = 0; x < 8; ++x) n += dst.At(x, y) == 9;
        EXPECT_EQ(n, c.changed);
    }
}

TEST(FrameBand, PuttingTheBandBackLeavesTheFrameByteIdentical) {
    const Palette sys = SystemPalette();
    struct Case { int32_t w, h, pitch; };
    for (const Case& c : {Case{640, 480, 0}, Case{1024, 768, 1040}, Case{64, 30, 0}}) {
        SCOPED_TRACE(::testing::Message() << c.w << "x" << c.h);
        Surface8 frame = Pattern(c.w, c.h, c.pitch);
        const Surface8 engine = frame;  // what the engine left after its step
        FrameBand band;
        EXPECT_FALSE(band.Restore(frame));
        band.Save(frame);
        // The chat lines, drawn over the band after the save.
        TextDC dc(frame, sys);
        dc.SetBkColor(MakeRgb(0, 0, 0));
        dc.SetTextColor(MakeRgb(255, 0, 0));
        dc.TextOut(4, 1, "Viper: on your six, 2 miles");
        dc.TextOut(4, 15, "-negative, climbing");
        frame.FillRect({0, 30, c.w, 40}, 77);
        EXPECT_FALSE(frame.SamePixels(engine));
        ASSERT_TRUE(band.Restore(frame));
        EXPECT_TRUE(frame.SamePixels(engine));
        // Rows below the band were never touched by either copy.
        EXPECT_EQ(band.surface().height(), std::min(c.h, kBandRows));
        EXPECT_EQ(band.surface().width(), c.w);
    }
}

TEST(FrameBand, EachSaveReplacesTheLast) {
    Surface8 frame = Pattern(640, 480);
    FrameBand band;
    band.Save(frame);
    frame.FillRect({0, 0, 640, 40}, 5);  // the engine's next frame changed the band
    const Surface8 second = frame;
    band.Save(frame);
    frame.FillRect({0, 0, 640, 40}, 6);
    band.Restore(frame);
    EXPECT_TRUE(frame.SamePixels(second));
}

TEST(TextDC, DrawsGlyphsWithNearestColours) {
    Palette pal = SystemPalette();
    Surface8 s(40, 20);
    s.Fill(100);
    TextDC dc(s, pal);
    EXPECT_EQ(dc.SetBkMode(BackgroundMode::Opaque), BackgroundMode::Opaque);
    dc.SetBkColor(MakeRgb(0, 0, 0));
    const Rgb oldText = dc.SetTextColor(MakeRgb(250, 5, 5));
    EXPECT_EQ(dc.SetTextColor(MakeRgb(250, 5, 5)), MakeRgb(250, 5, 5));
    EXPECT_NE(oldText, MakeRgb(250, 5, 5));
    ASSERT_TRUE(dc.TextOut(2, 3, "A"));
    // 'A' row 0 is .###. and row 4 is #####; the cell starts one row above.
    const char* expect[] = {
        "      ", " ###  ", "#   # ", "#   # ", "#   # ", "##### ", "#   # ", "#   # ", "      ", "      ",
    };
    for (int r = 0; r < 10; ++r)
        for (int c = 0; c < 6; ++c)
            EXPECT_EQ(s.At(2 + c, 3 + r), expect[r][c] == '#' ? 249 : 0) << r << "," << c;
    EXPECT_EQ(s.At(1, 3), 100);   // outside the cell
    EXPECT_EQ(s.At(8, 3), 100);
    EXPECT_EQ(s.At(2, 13), 100);

    // Transparent: only the glyph's pixels change.
    s.Fill(100);
    dc.SetBkMode(BackgroundMode::Transparent);
    dc.TextOut(0, 0, "-");
    EXPECT_EQ(s.At(0, 0), 100);
    EXPECT_EQ(s.At(0, 4), 249);  // row 3 of '-' is #####
    EXPECT_EQ(s.At(5, 4), 100);  // the spacing column stays
    EXPECT_EQ(dc.TextExtent("abc"), (TextSize{18, 10}));
}

TEST(TextDC, ClipsAtEveryEdge) {
    const Palette pal = SystemPalette();
    Surface8 s(16, 8);
    TextDC dc(s, pal);
    for (auto [x, y] : {std::pair{-7, -3}, {-100, 0}, {10, 5}, {0, -9}, {15, 7}, {1000, 1000}, {-3, 2}})
        EXPECT_TRUE(dc.TextOut(x, y, "Wide text with \x01 control \xE9 bytes"));
    Surface8 none;
    TextDC empty(none, pal);
    EXPECT_FALSE(empty.TextOut(0, 0, "x"));
}

TEST(HeadlessDisplay, OffersProgramModesAndPresentsThroughThePalette) {
    HeadlessDisplay dev;
    EXPECT_EQ(ProgramModes(dev.Modes()), (std::vector<DisplayMode>{{640, 480, 8}, {1024, 768, 8}}));
    EXPECT_TRUE(ProgramModes(HeadlessDisplay({{800, 600, 8}, {640, 480, 16}}).Modes()).empty());
    Surface8 frame = Pattern(640, 480);
    EXPECT_FALSE(dev.Present(frame));  // no mode yet
    EXPECT_FALSE(dev.SetMode({640, 480, 24}));
    ASSERT_TRUE(dev.SetMode({640, 480, 8}));
    EXPECT_TRUE(dev.shown());

    PaletteEntry ramp[236];
    for (int k = 0; k < 236; ++k) ramp[k] = {uint8_t(k), uint8_t(255 - k), uint8_t(k * 3), 0};
    dev.SetPaletteEntries(10, 236, ramp);
    EXPECT_EQ(dev.paletteUploads(), 1u);
    ASSERT_TRUE(dev.Present(frame));
    const Palette& pal = dev.palette();
    EXPECT_EQ(pal[9], SystemPalette()[9]);  // reserved entries untouched
    for (int32_t y : {0, 1, 239, 479})
        for (int32_t x : {0, 5, 321, 639}) {
            const PaletteEntry& e = pal[frame.At(x, y)];
            const uint32_t want = 0xFF000000u | (uint32_t(e.red) << 16) | (uint32_t(e.green) << 8) | e.blue;
            EXPECT_EQ(dev.picture()[size_t(y) * 640 + size_t(x)], want);
        }

    // Saved as PNG and read back: the same picture.
    const std::string path = TempPath("present.png");
    ASSERT_TRUE(dev.SavePicture(path));
    int32_t w = 0, h = 0;
    std::vector<uint32_t> back;
    ASSERT_TRUE(ReadPngArgb(path, w, h, back));
    EXPECT_EQ(w, 640);
    EXPECT_EQ(h, 480);
    EXPECT_EQ(back, dev.picture());
    std::remove(path.c_str());

    // The 8-bit frame with its palette, as a palettised PNG.
    const std::string indexed = TempPath("indexed.png");
    ASSERT_TRUE(WritePngIndexed(indexed, frame, pal));
    ASSERT_TRUE(ReadPngArgb(indexed, w, h, back));
    EXPECT_EQ(back, dev.picture());
    std::remove(indexed.c_str());

    dev.Hide();
    EXPECT_FALSE(dev.shown());
    dev.Show();
    EXPECT_TRUE(dev.shown());
    dev.RestoreMode();
    EXPECT_FALSE(dev.Present(frame));
    EXPECT_EQ(dev.presents(), 1u);
}

// The two ways a present keeps its frame give the same pictures, a switch
// either way keeps the frame last presented, and a presented surface whose
// size changed gives no picture.
TEST(HeadlessDisplay, PictureFromThePresentedSurfaceMatchesTheCopy) {
    HeadlessDisplay copying, referring;
    referring.PictureFromPresentedSurface(true);
    for (HeadlessDisplay* d : {&copying, &referring}) ASSERT_TRUE(d->SetMode({640, 480, 8}));
    Surface8 frame = Pattern(640, 480);
    PaletteEntry ramp[236];
    for (int k = 0; k < 236; ++k) ramp[k] = {uint8_t(k), uint8_t(255 - k), uint8_t(k * 3), 0};
    for (HeadlessDisplay* d : {&copying, &referring}) {
        d->SetPaletteEntries(10, 236, ramp);
        ASSERT_TRUE(d->Present(frame));
    }
    // A palette change after the present belongs to the next frame.
    for (HeadlessDisplay* d : {&copying, &referring}) d->SetPaletteEntries(10, 1, ramp + 100);
    EXPECT_EQ(referring.picture(), copying.picture());
    EXPECT_EQ(referring.pictureWidth(), 640);
    EXPECT_EQ(referring.presents(), 1u);

    // The next frame drawn and presented: both show it.
    frame.FillRect({10, 10, 300, 200}, 77);
    for (HeadlessDisplay* d : {&copying, &referring}) ASSERT_TRUE(d->Present(frame));
    EXPECT_EQ(referring.picture(), copying.picture());
    EXPECT_EQ(referring.picture()[size_t(20) * 640 + 20], copying.picture()[size_t(20) * 640 + 20]);

    // Switched back to copies before its picture is asked for, the device
    // keeps the last frame as presented.
    frame.FillRect({0, 0, 50, 50}, 5);
    for (HeadlessDisplay* d : {&copying, &referring}) ASSERT_TRUE(d->Present(frame));
    referring.PictureFromPresentedSurface(false);
    frame.Fill(3);
    EXPECT_EQ(referring.picture(), copying.picture());

    // Switched on after a copied present whose picture was not asked for
    // yet, the device still converts that present's frame.
    frame.FillRect({100, 100, 200, 200}, 9);
    for (HeadlessDisplay* d : {&copying, &referring}) ASSERT_TRUE(d->Present(frame));
    copying.PictureFromPresentedSurface(true);
    const std::vector<uint32_t> shown = referring.picture();
    frame.Fill(4);
    EXPECT_EQ(copying.picture(), shown);

    // A surface that no longer has the presented size gives no picture.
    HeadlessDisplay gone;
    gone.PictureFromPresentedSurface(true);
    ASSERT_TRUE(gone.SetMode({640, 480, 8}));
    ASSERT_TRUE(gone.Present(frame));
    frame = Surface8();
    EXPECT_TRUE(gone.picture().empty());
    std::vector<uint32_t> argb;
    int32_t w = 0, h = 0;
    EXPECT_FALSE(gone.ReadPicture(argb, w, h));
}

TEST(HeadlessDisplay, ConvertFrameHonoursBothPitches) {
    Palette p;
    for (int i = 0; i < 256; ++i) p[i] = {uint8_t(i), 0, uint8_t(255 - i), 0};
    const Surface8 frame = Pattern(5, 3, 8);
    std::vector<uint32_t> out(7 * 3, 0xDEADBEEF);
    ConvertFrame(frame, p, out.data(), 7);
    for (int32_t y = 0; y < 3; ++y) {
        for (int32_t x = 0; x < 5; ++x)
            EXPECT_EQ(out[size_t(y * 7 + x)], 0xFF000000u | (uint32_t(frame.At(x, y)) << 16) | (255u - frame.At(x, y)));
        EXPECT_EQ(out[size_t(y * 7 + 5)], 0xDEADBEEFu);  // past the width: untouched
    }
}

// Both conversions (the one kept for pictures and the one streamed to a
// window) go eight pixels at a time: rows of every width around that step,
// outputs at every alignment and pitch, and the copy the streamed one keeps.
TEST(HeadlessDisplay, ConversionsMatchThePaletteAtEveryWidthAndAlignment) {
    Palette p;
    for (int i = 0; i < 256; ++i) p[i] = {uint8_t(i * 3), uint8_t(i), uint8_t(255 - i), 0};
    for (int32_t w : {1, 3, 7, 8, 9, 15, 16, 17, 31, 33, 64}) {
        for (int32_t shift : {0, 1, 2, 3}) {
            const int32_t h = 3, pitch = w + 5;
            Surface8 frame(w, h, w + 3);
            for (int32_t y = 0; y < h; ++y)
                for (int32_t x = 0; x < w; ++x) frame.row(y)[x] = uint8_t(x * 37 + y * 101 + w);
            for (bool stream : {false, true}) {
                SCOPED_TRACE(testing::Message() << "width " << w << ", shift " << shift << (stream ? ", streamed" : ""));
                std::vector<uint32_t> buffer(size_t(pitch) * h + 8, 0xDEADBEEF);
                uint32_t* out = buffer.data() + shift;
                Surface8 kept(2, 2);
                if (stream)
                    StreamFrame(frame, p, out, pitch, &kept);
                else
                    ConvertFrame(frame, p, out, pitch);
                for (int32_t y = 0; y < h; ++y) {
                    for (int32_t x = 0; x < w; ++x) ASSERT_EQ(out[size_t(y * pitch + x)], p.Argb(frame.At(x, y)));
                    for (int32_t x = w; x < pitch; ++x) ASSERT_EQ(out[size_t(y * pitch + x)], 0xDEADBEEFu);
                }
                for (int32_t i = 0; i < shift; ++i) ASSERT_EQ(buffer[size_t(i)], 0xDEADBEEFu);
                if (!stream) continue;
                ASSERT_EQ(kept.width(), w);
                ASSERT_EQ(kept.height(), h);
                for (int32_t y = 0; y < h; ++y)
                    for (int32_t x = 0; x < w; ++x) ASSERT_EQ(kept.At(x, y), frame.At(x, y));
            }
        }
    }
}

} // namespace
} // namespace plat
