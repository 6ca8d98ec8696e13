// The XOR fonts, readouts, clipping and lines.
#include "CockpitFixture.h"

#include "engine/cockpit/HudDraw.h"

#include <gtest/gtest.h>

#include <functional>

using namespace sim;
using cockpittest::Canvas;
using cockpittest::Cells;
using cockpittest::Glyphs;

namespace {

// Draws digits, strings, bitmaps and lines into small in-memory canvases and checks the resulting
// bytes, either against a picture assembled glyph by glyph or by counting and probing pixels.
// SetUp prepares the fonts before each test, since the number and bitmap tests read their glyphs
// from Fonts(). Drawing is by XOR, which shapes the checks: a pixel hit twice cancels out, so a
// pixel count also shows double hits, and repeating a call must bring back the old surface.
// Clipping and outcodes are tested on plain coordinates, without a canvas.
class HudDrawTest : public ::testing::Test {
protected:
    void SetUp() override { SetupFonts(); }
};

TEST_F(HudDrawTest, GlyphsFollowTheSegmentRules) {
    // The large digits: 5 wide, 11 rows from the cell's second row; the minus
    // a 3-pixel bar in row 6; the point two pixels in column 3.
    for (char c = '0'; c <= '9'; ++c) {
        const uint8_t* g = Fonts().font8x15[int(c)];
        EXPECT_EQ(g[0], 0) << c;
        // With row 0 and rows 12 to 14 empty, a digit can light only rows 1 to 11.
        EXPECT_EQ(g[12] | g[13] | g[14], 0) << c;
        // The low three bits are the three rightmost columns, so a clear 0x07 leaves 5 of the 8
        // columns for the digit and the rest as spacing.
        for (int r = 0; r < 15; ++r)
            EXPECT_EQ(g[r] & 0x07, 0) << c << " row " << r;
    }
    const uint8_t* minus = Fonts().font8x15[int('-')];
    const uint8_t* point = Fonts().font8x15[int('.')];
    for (int r = 0; r < 15; ++r) {
        EXPECT_EQ(minus[r], r == 6 ? 0x70 : 0) << r;
        EXPECT_EQ(point[r], r == 10 || r == 11 ? 0x10 : 0) << r;
    }
    // The small digits keep the low four bits clear, so they are at most 4 pixels wide and can be
    // set 6 pixels apart.
    for (int d = 0; d < 10; ++d)
        for (int r = 0; r < 9; ++r)
            EXPECT_EQ(Fonts().digits6x9[d][r] & 0x0F, 0) << d;
    // Codes below 32 draw the blank.
    EXPECT_EQ(Fonts().font8x15[5], Fonts().font8x15[32]);
    // The checks on the digits above look for empty rows and columns, which a blank font would
    // also pass; this one needs a lit top row in the 8.
    EXPECT_NE(Fonts().font8x15[int('8')][1], 0);
}

// The pointer given to DrawNumber is the cell of the last digit, and the number grows leftward
// from there. The result counts the cells used, the minus included, so -7 gives 2. Nine digits are
// refused: 100000000 returns 0 and leaves the canvas blank.
TEST_F(HudDrawTest, DrawNumberCellsAndCount) {
    struct Case {
        int32_t value;
        int16_t cells;
        std::string text;  // as drawn, ending in the given cell
    };
    const Case cases[] = {
        {0, 1, "0"}, {-7, 2, "-7"}, {100000000, 0, ""}, {99999999, 8, "99999999"},
        {-99999999, 9, "-99999999"}, {1205, 4, "1205"},
    };
    for (const Case& c : cases) {
        Canvas got(96, 16);
        EXPECT_EQ(DrawNumber(got.At(80, 0), 96, c.value, 0xC0), c.cells) << c.value;
        // The last cell starts at 80 and ends at 88, so the text starts 8 pixels per character
        // before 88: "1205" starts at 56 and its 5 lands on 80.
        const Canvas want = Glyphs(96, 16, Cells(88 - 8 * int(c.text.size()), c.text), 0, 0xC0);
        EXPECT_EQ(got.pixels, want.pixels) << c.value;
    }
}

TEST_F(HudDrawTest, DrawSmallNumberPadsToTwoDigitsAndLiftsTheMinus) {
    auto small = [](Canvas& c, int x, int y, int d) {
        XorBitmap1(Fonts().digits6x9[d], nullptr, c.At(x, y), c.width, 1, 1, 9, 0xC0, false);
    };
    Canvas got(40, 20), want(40, 20);
    EXPECT_EQ(DrawSmallNumber(got.At(24, 8), 40, 5, 0xC0), 2);
    small(want, 24, 8, 5);
    // The padding zero sits one 6-pixel step to the left of the units digit, 24 - 6 = 18, and
    // counts as a cell in the result.
    small(want, 18, 8, 0);
    EXPECT_EQ(got.pixels, want.pixels);

    Canvas neg(40, 20), wantNeg(40, 20);
    EXPECT_EQ(DrawSmallNumber(neg.At(24, 8), 40, -5, 0xC0), 3);
    small(wantNeg, 24, 8, 5);
    small(wantNeg, 18, 8, 0);
    // The minus comes from the large font. Its bar is in glyph row 6, so starting at y 4 puts it
    // on y 10, beside the digits that begin at y 8; its lit columns 1 to 3 fall on x 14 to 16,
    // clear of the zero at 18.
    XorBitmap1(Fonts().font8x15[int('-')], nullptr, wantNeg.At(13, 4), 40, 1, 1, 15, 0xC0, false);
    EXPECT_EQ(neg.pixels, wantNeg.pixels);
}

TEST_F(HudDrawTest, DrawFix14ShowsWholePartPointAndTenth) {
    // Value, then the cells (x relative to the tenths digit at 40).
    struct Case {
        int32_t value;
        std::vector<std::pair<int, char>> cells;
    };
    // 16384 stands for 1.0, so 20480 is 1.25 and shows 1.2. The point's cell at 32 overlaps the
    // units cell at 28, but the digit ends at x 32 and the point's pixels are at x 35, so the XOR
    // cancels nothing. The -10.0 case has no fraction: the tenth must stay 0 and the whole part
    // 10.
    const Case cases[] = {
        {-8192, {{20, '-'}, {28, '0'}, {32, '.'}, {40, '5'}}},   // -0.5
        {20480, {{28, '1'}, {32, '.'}, {40, '2'}}},              // 1.25
        {-24576, {{20, '-'}, {28, '1'}, {32, '.'}, {40, '5'}}},  // -1.5
        // Negative values show the digits of their magnitude, truncated.
        {-31744, {{20, '-'}, {28, '1'}, {32, '.'}, {40, '9'}}},  // -1.9375
        {-18432, {{20, '-'}, {28, '1'}, {32, '.'}, {40, '1'}}},  // -1.125
        {-163840, {{12, '-'}, {20, '1'}, {28, '0'}, {32, '.'}, {40, '0'}}},  // -10.0
    };
    for (const Case& c : cases) {
        Canvas got(64, 16);
        DrawFix14(got.At(40, 0), 64, c.value, 0xC0);
        EXPECT_EQ(got.pixels, Glyphs(64, 16, c.cells, 0, 0xC0).pixels) << c.value;
    }
}

TEST_F(HudDrawTest, DrawTenthsComplementsANegativeFraction) {
    // The fraction byte of a negative value's low bits: 0.75 of the way up
    // is a quarter below, shown as 3 (10 - 7).
    Canvas got(32, 16);
    // 192 of 256 is 0.75, whose tenths digit is 7, and 10 - 7 gives 3. This differs from
    // DrawFix14, which truncates the magnitude and would show a quarter as 2.
    DrawTenths(got.At(16, 0), 32, 192, true, 0xC0);
    EXPECT_EQ(got.pixels, Glyphs(32, 16, {{8, '.'}, {16, '3'}}, 0, 0xC0).pixels);
}

TEST_F(HudDrawTest, ClipLineKeepsTheInsideOrRejects) {
    // The fields run top, left, bottom, right, so x spans 10 to 60 and y spans 10 to 50.
    const Rect16 r{10, 10, 50, 60};
    // Both ends lie left of x 10, so no part can be visible. A rejected line must also leave the
    // caller's four coordinates as they were.
    int32_t x0 = 0, y0 = 20, x1 = 5, y1 = 40;
    EXPECT_EQ(ClipLine(&x0, &y0, &x1, &y1, r), 0);
    EXPECT_EQ((std::vector<int32_t>{x0, y0, x1, y1}), (std::vector<int32_t>{0, 20, 5, 40}));

    // Both ends are outside, yet the middle crosses the rectangle: the line enters through the top
    // near x 11.7 and leaves through the bottom near x 58.3, so both ends have to move.
    x0 = 0, y0 = 0, x1 = 70, y1 = 60;
    EXPECT_EQ(ClipLine(&x0, &y0, &x1, &y1, r), 1);
    for (auto [x, y] : {std::pair{x0, y0}, std::pair{x1, y1}}) {
        EXPECT_TRUE(PointInRect(x, y, r)) << x << "," << y;
        EXPECT_TRUE(x == r.left || x == r.right || y == r.top || y == r.bottom) << x << "," << y;
    }
    // Far-off end points do not wrap the products.
    x0 = 30, y0 = 30, x1 = 2000000000, y1 = 30 + 1000000;
    // The line falls about 1 pixel in 2000, so at x 60 it has moved only 0.015 and y stays 30.
    // Cutting at the bottom edge first would need 20 * 1999999970, which does not fit in 32 bits.
    EXPECT_EQ(ClipLine(&x0, &y0, &x1, &y1, r), 1);
    EXPECT_EQ(x1, 60);
    EXPECT_EQ(y1, 30);
}

// The corner cases fix the bits: left is 1, top 2, right 4 and bottom 8. For example, (70, 0) is
// right of 60 and above 10, giving 4 + 2 = 6.
TEST_F(HudDrawTest, OutcodeBits) {
    const Rect16 r{10, 10, 50, 60};
    EXPECT_EQ(Outcode(30, 30, r), 0);
    EXPECT_EQ(Outcode(0, 0, r), 3);
    EXPECT_EQ(Outcode(70, 0, r), 6);
    EXPECT_EQ(Outcode(0, 60, r), 9);
    EXPECT_EQ(Outcode(70, 60, r), 12);
}

// The line functions differ at the far end: XorLine includes it, while XorHLine and
// XorLineSubpixel leave it out. Callers that join lines depend on this, because a shared pixel
// drawn twice vanishes.
TEST_F(HudDrawTest, LineEnds) {
    Canvas c(80, 20);
    XorLine(c.pixels.data(), 80, 5, 5, 5, 5, 0xC0);
    EXPECT_EQ(c.Changed(), 1);
    EXPECT_EQ(c.Get(5, 5), 0xC0);

    Canvas h(80, 20);
    XorHLine(h.pixels.data(), 80, 7, 7, 3, 0xC0);
    EXPECT_EQ(h.Changed(), 0);
    XorHLine(h.pixels.data(), 80, 9, 4, 3, 0xC0);  // 4..8, the larger end left out
    EXPECT_EQ(h.Changed(), 5);
    EXPECT_EQ(h.Get(4, 3), 0xC0);
    EXPECT_EQ(h.Get(9, 3), 0);

    Canvas s(80, 20);
    // Coordinates are in sixteenths of a pixel, so 64 is column 4; that column is left out and 0
    // to 3 are drawn.
    XorLineSubpixel(s.pixels.data(), 80, 0, 0, 64, 0, 0xC0);
    EXPECT_EQ(s.Changed(), 4);
    for (int x = 0; x < 4; ++x)
        EXPECT_EQ(s.Get(x, 0), 0xC0);

    // A whole-pixel line draws both ends and every row or column once.
    Canvas d(80, 20);
    XorLine(d.pixels.data(), 80, 2, 18, 30, 3, 0xC0);
    // The longer extent is 28 columns, plus one for the included end. A column drawn twice on the
    // same pixel would cancel and lower the count.
    EXPECT_EQ(d.Changed(), 29);
    EXPECT_EQ(d.Get(2, 18), 0xC0);
    EXPECT_EQ(d.Get(30, 3), 0xC0);
}

TEST_F(HudDrawTest, SubpixelLinesOfEveryDirectionStepOnePixelAlongTheMajorAxis) {
    // From the centre pixel (40, 40) to end pixels in every octant: the
    // pixels drawn are one per major step, joined, and stop short of the end.
    const std::pair<int, int> ends[] = {{70, 50}, {50, 70}, {30, 70}, {10, 50},
                                        {10, 30}, {30, 10}, {50, 10}, {70, 30}};
    for (auto [ex, ey] : ends) {
        Canvas c(80, 80);
        // Multiplying by 16 and adding 8 puts both ends at pixel centres.
        XorLineSubpixel(c.pixels.data(), 80, 40 * 16 + 8, 40 * 16 + 8, ex * 16 + 8, ey * 16 + 8,
                        0xC0);
        const int major = std::max(std::abs(ex - 40), std::abs(ey - 40));
        EXPECT_EQ(c.Changed(), major) << ex << "," << ey;
        EXPECT_EQ(c.Get(40, 40), 0xC0);
        EXPECT_EQ(c.Get(ex, ey), 0) << ex << "," << ey;
        // Every drawn pixel is within one pixel of the ideal line.
        for (int y = 0; y < 80; ++y)
            for (int x = 0; x < 80; ++x)
                if (c.Get(x, y)) {
                    // t is the progress along the longer axis, which spans 30 pixels for these
                    // ends, so the divisor is not zero. The check on the shorter axis is the one
                    // that catches a wrong slope.
                    const double t = std::abs(ex - 40) >= std::abs(ey - 40)
                                         ? double(x - 40) / (ex - 40)
                                         : double(y - 40) / (ey - 40);
                    EXPECT_NEAR(40 + t * (ex - 40), x, 1.0);
                    EXPECT_NEAR(40 + t * (ey - 40), y, 1.0);
                }
    }
}

TEST_F(HudDrawTest, PatternLineTakesTheColourBytesInTurn) {
    Canvas c(16, 2);
    // The bytes are used from the lowest up, starting again after four. The line ends at column 6,
    // which is left out and stays 0.
    XorLinePattern(c.pixels.data(), 16, 0, 0, 6 * 16, 0, 0x04030201);
    EXPECT_EQ((std::vector<uint8_t>(c.pixels.begin(), c.pixels.begin() + 7)),
              (std::vector<uint8_t>{1, 2, 3, 4, 1, 2, 0}));
}

TEST_F(HudDrawTest, DrawingTwiceRestoresTheSurface) {
    const std::function<void(uint8_t*)> draws[] = {
        [](uint8_t* p) { DrawString(p + 64 * 2 + 3, 64, "HUD 123.5%", 0xC0); },
        [](uint8_t* p) { DrawNumber(p + 64 * 2 + 50, 64, -31205, 0xC0); },
        [](uint8_t* p) { DrawSmallNumber(p + 64 * 8 + 50, 64, -42, 0xC0); },
        [](uint8_t* p) { DrawFix14(p + 64 * 2 + 50, 64, -123456, 0xC0); },
        [](uint8_t* p) { XorLine(p, 64, 60, 1, 2, 30, 0xC0); },
        [](uint8_t* p) { XorVLine(p, 64, 9, 30, 2, 0xC0); },
        [](uint8_t* p) { XorLineSubpixel(p, 64, 900, 20, 37, 470, 0xC0); },
        [](uint8_t* p) { XorLinePattern(p, 64, 17, 470, 990, 33, 0xC0C00000); },
    };
    for (size_t k = 0; k < std::size(draws); ++k) {
        Canvas c(64, 32);
        // 37 is odd, so any 256 consecutive pixels hold 256 different bytes, and a draw that
        // overwrites instead of XORing will show.
        for (size_t i = 0; i < c.pixels.size(); ++i)
            c.pixels[i] = uint8_t(i * 37 + 11);
        const std::vector<uint8_t> before = c.pixels;
        draws[k](c.pixels.data());
        // Without this check, a call that draws nothing would pass the restore check below.
        EXPECT_NE(c.pixels, before) << k;
        draws[k](c.pixels.data());
        EXPECT_EQ(c.pixels, before) << k;
    }
}

TEST_F(HudDrawTest, TwoBitmapBlitTurnsTheOldPictureIntoTheNew) {
    Canvas c(16, 15);
    XorBitmap1(Fonts().font8x15[int('1')], nullptr, c.pixels.data(), 16, 1, 1, 15, 0xC0, false);
    // Given both bitmaps, one pass applies the difference of old and new: pixels shared by 1 and 7
    // are left alone, the rest of the 1 goes out and the rest of the 7 comes on.
    XorBitmap1(Fonts().font8x15[int('7')], Fonts().font8x15[int('1')], c.pixels.data(), 16, 1, 1,
               15, 0xC0, true);
    EXPECT_EQ(c.pixels, Glyphs(16, 15, {{0, '7'}}, 0, 0xC0).pixels);
    // Height 0 draws nothing.
    Canvas e(16, 15);
    XorBitmap1(Fonts().font8x15[int('8')], nullptr, e.pixels.data(), 16, 1, 1, 0, 0xC0, false);
    EXPECT_EQ(e.Changed(), 0);
}

} // namespace
