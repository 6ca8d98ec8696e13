/*
 * Checks drawing through device contexts pixel by pixel, along with the surfaces, text conversion
 * and palettes beside it. Small pictures whose pixel values are all different are drawn into
 * memory contexts or onto a surface, and the colour read back tells which source pixel landed
 * there. Text tests rely on the built-in font's fixed six-pixel cell, so widths and glyph
 * positions can be worked out by hand.
 */
#include "platform/windows/DeviceContext.h"
#include "platform/windows/Font.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace plat;

namespace {

// A 4 by 2 picture, bottom row first: top row 1 2 3 4, bottom row 5 6 7 8.
struct Pic {
    uint8_t bits[8] = {5, 6, 7, 8, 1, 2, 3, 4};
    // The view refers to this object's own bytes, so the picture must outlive it.
    DibView view() const {
        DibView v;
        v.bits = bits;
        v.width = 4;
        v.height = 2;
        v.bitCount = 8;
        return v;
    }
};

// Red equals the index, so reading a pixel's red gives back the palette index that was drawn. Blue
// wraps at 256.
LogPalette Numbered() {
    std::vector<PaletteEntry> e(256);
    for (int i = 0; i < 256; ++i) e[size_t(i)] = {uint8_t(i), uint8_t(255 - i), uint8_t(i * 3), 0};
    return LogPalette(e);
}

TEST(DeviceContext, DrawsPaletteIndicesAtSizeAndStretched) {
    LogPalette pal = Numbered();
    Pic pic;
    MemoryDC dc(20, 10);
    dc.SelectPalette(&pal);
    dc.SetDibToDevice(1, 1, 4, 2, 0, 0, pic.view(), DIB_PAL_COLORS);
    auto at = [&](int x, int y) { return RedOf(dc.GetPixel(x, y)); };
    EXPECT_EQ(at(1, 1), 1);
    EXPECT_EQ(at(4, 1), 4);
    EXPECT_EQ(at(1, 2), 5);
    EXPECT_EQ(at(4, 2), 8);
    // Doubling the size makes each source pixel a 2 by 2 block: x = 17 comes from column (17 - 10)
    // / 2 = 3 and y = 3 from the bottom row, giving 8.
    dc.StretchDib(10, 0, 8, 4, 0, 0, 4, 2, pic.view(), DIB_PAL_COLORS);
    EXPECT_EQ(at(10, 0), 1);
    EXPECT_EQ(at(11, 1), 1);
    EXPECT_EQ(at(12, 0), 2);
    EXPECT_EQ(at(17, 3), 8);
    EXPECT_EQ(at(17, 2), 8);
    // A block of the source.
    MemoryDC part(4, 4);
    part.SelectPalette(&pal);
    // The source block starts at column 2, row 1, with rows counted from the top although the bits
    // are stored bottom row first. That selects 7 and 8.
    part.SetDibToDevice(0, 0, 2, 1, 2, 1, pic.view(), DIB_PAL_COLORS);
    EXPECT_EQ(RedOf(part.GetPixel(0, 0)), 7);
    EXPECT_EQ(RedOf(part.GetPixel(1, 0)), 8);
}

TEST(DeviceContext, ColourTableDrawingAndClipping) {
    Pic pic;
    // Nine entries of four bytes, with red at offset 2, cover the pixel values up to 8.
    uint8_t table[9 * 4] = {};
    for (int i = 0; i < 9; ++i) table[i * 4 + 2] = uint8_t(i * 10);  // red
    DibView v = pic.view();
    v.colours = table;
    v.colourCount = 9;
    Surface s(10, 10);
    // The origin shifts logical coordinates by (2, 2), while the clip is given in surface
    // coordinates with its right and bottom edges excluded. Surface (5, 3) is thus untouched, and
    // the clip box reads back as 1 to 3.
    DC dc(&s, {2, 2}, Rect{3, 3, 5, 5});
    dc.SetDibToDevice(0, 0, 4, 2, 0, 0, v, DIB_RGB_COLORS);
    EXPECT_EQ(s.at(3, 3), ArgbOf(Rgb(60, 0, 0)));  // logical (1, 1): bottom row, value 6
    EXPECT_EQ(s.at(2, 2), 0xFF000000u);              // outside the clip
    EXPECT_EQ(s.at(5, 3), 0xFF000000u);
    EXPECT_EQ(dc.GetClipBox(), (Rect{1, 1, 3, 3}));
}

TEST(DeviceContext, WordWrappedTextIsMeasuredAndCentred) {
    std::unique_ptr<Font> f = CreateBuiltinFont();
    MemoryDC dc(200, 100);
    dc.SelectFont(f.get());
    struct Case {
        const char* text;
        int width;
        int lines;
    } cases[] = {
        {"one two three", 200, 1},
        {"one two three", 48, 2},       // "one two" is 7 cells of 6 = 42
        {"one two three", 20, 3},
        {"a\nb\r\nc", 200, 3},
        {"averyveryverylongword", 30, 1},  // a word is not broken
        {"", 100, 1},
    };
    for (const Case& c : cases) {
        Rect r{0, 0, c.width, 0};
        // With DT_CALCRECT the text is only measured and the rectangle, passed with zero height,
        // receives the result. Empty text still takes one line, and "\r\n" is a single break.
        int h = dc.DrawText(c.text, r, DT_WORDBREAK | DT_CALCRECT);
        EXPECT_EQ(h, c.lines * f->Height()) << c.text << " " << c.width;
        EXPECT_EQ(r.Height(), h);
    }
    dc.SetTextColor(Rgb(0, 255, 0));
    dc.SetBkMode(TRANSPARENT);
    Rect r{0, 0, 60, 40};
    dc.DrawText("I", r, DT_CENTER | DT_WORDBREAK);
    // The "I" glyph's stem is its middle column: x = (60 - 6) / 2 + 2.
    EXPECT_EQ(dc.GetPixel(29, 2), Rgb(0, 255, 0));
    EXPECT_EQ(dc.GetPixel(28, 3), Rgb(0, 0, 0));
}

// The built-in face draws the degree sign as a small ring at the top of the
// cell; another code outside printable ASCII is a box.
TEST(DeviceContext, TheBuiltInFaceHasADegreeSign) {
    std::unique_ptr<Font> f = CreateBuiltinFont();
    MemoryDC dc(12, 12);
    dc.SelectFont(f.get());
    dc.SetTextColor(Rgb(0, 255, 0));
    dc.SetBkMode(TRANSPARENT);
    // The second character's cell starts at x = 6, so the box checked below occupies columns 6 to
    // 10.
    dc.TextOut(0, 0, "\xB0\xB1");
    const ColorRef ink = Rgb(0, 255, 0), none = Rgb(0, 0, 0);
    // Ring: rows 1 to 4 of the cell, columns 0 to 3, hollow; nothing below it.
    EXPECT_EQ(dc.GetPixel(1, 1), ink);
    EXPECT_EQ(dc.GetPixel(0, 2), ink);
    EXPECT_EQ(dc.GetPixel(1, 2), none);
    EXPECT_EQ(dc.GetPixel(3, 3), ink);
    EXPECT_EQ(dc.GetPixel(1, 7), none);
    // The box beside it: a full bottom row.
    for (int x = 6; x < 11; ++x) EXPECT_EQ(dc.GetPixel(x, 7), ink) << x;
}

TEST(DeviceContext, PrefixCharactersAreHiddenUnlessAskedNotTo) {
    std::unique_ptr<Font> f = CreateBuiltinFont();
    MemoryDC dc(200, 20);
    dc.SelectFont(f.get());
    Rect a{0, 0, 200, 20}, b{0, 0, 200, 20}, c{0, 0, 200, 20};
    // A single & is left out of the width, giving 3 * 6 = 18, and && counts as one character. With
    // DT_NOPREFIX all four characters count: 24.
    dc.DrawText("&Yes", a, DT_CALCRECT | DT_SINGLELINE);
    dc.DrawText("&Yes", b, DT_CALCRECT | DT_SINGLELINE | DT_NOPREFIX);
    dc.DrawText("a&&b", c, DT_CALCRECT | DT_SINGLELINE);
    EXPECT_EQ(a.Width(), 18);
    EXPECT_EQ(b.Width(), 24);
    EXPECT_EQ(c.Width(), 18);
}

TEST(Surfaces, PngRoundTrip) {
    // The fill's red, green and blue differ, so a channel order that differed between saving and
    // loading would show.
    Surface s(7, 5, 0xFF102030u);
    s.set(3, 2, 0xFFFF0080u);
    std::string path = (std::filesystem::temp_directory_path() / "zev_surface_test.png").string();
    ASSERT_TRUE(s.SavePng(path));
    EXPECT_EQ(Surface::LoadPng(path), s);
    std::filesystem::remove(path);
}

TEST(Text, Cp1252AndUtf8ConvertBothWays) {
    // Bytes 0x80 and 0x9F map to code points unrelated to their byte values, so they need a table;
    // 0xE9 keeps its number.
    std::string cp = "A\x80\xE9\x9F";
    std::string u = Cp1252ToUtf8(cp);
    EXPECT_EQ(u, "A\xE2\x82\xAC\xC3\xA9\xC5\xB8");
    EXPECT_EQ(Utf8ToCp1252(u), cp);
    // One character without a CP1252 code becomes one question mark, not one per UTF-8 byte.
    EXPECT_EQ(Utf8ToCp1252("\xE4\xB8\xAD"), "?");
}

TEST(Palettes, SystemPaletteKeepsTheStaticColoursAndCountsChanges) {
    SystemPalette sp;
    sp.setPaletteDevice(true);
    std::vector<PaletteEntry> e(256);
    for (int i = 0; i < 256; ++i) e[size_t(i)] = {uint8_t(i), 1, 2, 0};
    LogPalette p(e);
    // The 20 static colours keep their places, leaving 256 - 20 = 236 entries to change. Realizing
    // the same palette again changes nothing and returns 0.
    EXPECT_EQ(sp.Realize(p), 236u);
    EXPECT_EQ(sp.Realize(p), 0u);
    EXPECT_EQ(sp.entries()[0], StaticColors()[0]);
    EXPECT_EQ(sp.entries()[255], StaticColors()[19]);
    EXPECT_EQ(sp.entries()[100].red, 100);
    sp.setPaletteDevice(false);
    EXPECT_EQ(sp.Realize(LogPalette(std::vector<PaletteEntry>(256))), 0u);
}

} // namespace
