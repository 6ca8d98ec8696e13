/*
 * Checks the picture class and its palette on bitmaps built in memory: reading and writing files,
 * loading from resources, mapping colours, copying and drawing. Pixel values are computed from
 * their position, so a flipped, shifted or badly padded picture shows up as a wrong value. Files
 * store their rows from the bottom up while pixels are addressed from the top, and several
 * expected values rest on that. Tests that load resources need a KitDesk, which installs the
 * archive and empties the resource caches.
 */
#include "KitFixtures.h"

#include "frontend/dibkit/DIB.h"
#include "frontend/dibkit/DIBPalette.h"

#include <gtest/gtest.h>

using namespace vesk;
using kittest::Bmp;
using kittest::KitDesk;

namespace {

// At 16 by 16 this holds each value from 0 to 255 once, with v at column v % 16 and row v / 16.
// The mapping tests rely on that.
std::vector<uint8_t> Ramp(int w, int h) {
    return Bmp(w, h, [](int x, int y) { return uint8_t((x + 16 * y) & 0xFF); });
}

TEST(DIB, WriteThenReadGivesTheSameBytesAndPixels) {
    std::vector<uint8_t> file = Ramp(13, 7);  // rows padded to 16 bytes
    CDIB a;
    ASSERT_TRUE(a.Read(file));
    EXPECT_FALSE(a.IsPlaceholder());
    std::vector<uint8_t> out;
    ASSERT_TRUE(a.Write(out));
    EXPECT_EQ(out, file);
    // The pixels start after the file header, the info header and 256 colours of 4 bytes: 14 + 40
    // + 1024 = 1078.
    EXPECT_EQ(formats::LoadU32(out.data() + 10), 1078u);
    CDIB b;
    ASSERT_TRUE(b.Read(out));
    EXPECT_EQ(b.GetWidth(), 13);
    EXPECT_EQ(b.GetHeight(), 7);
    EXPECT_EQ(*b.GetPixelAddress(12, 6), uint8_t(12 + 96));
    EXPECT_EQ(b.GetPixelAddress(13, 0), nullptr);
    EXPECT_EQ(b.GetPixelAddress(0, -1), nullptr);
}

// A top-down file (negative height, top row first) is the same picture as
// the bottom-up one: read from a file and attached as a resource.
TEST(DIB, TopDownFilesGiveTheSamePicture) {
    const std::vector<uint8_t> bottomUp = Ramp(13, 7);
    std::vector<uint8_t> topDown = bottomUp;
    const size_t row = 16, bits = formats::LoadU32(bottomUp.data() + 10);
    for (int y = 0; y < 7; ++y)
        std::copy_n(bottomUp.begin() + long(bits + size_t(6 - y) * row), row, topDown.begin() + long(bits + size_t(y) * row));
    // The height field lies at offset 22, 14 for the file header plus 8. The loop above has
    // already reversed the rows, so the negative height makes the file describe the same picture.
    formats::StoreU32(topDown.data() + 22, uint32_t(-7));

    CDIB a, b;
    ASSERT_TRUE(a.Read(bottomUp));
    ASSERT_TRUE(b.Read(topDown));
    KitDesk kit;
    kit.Dib("TOPDOWN", topDown);
    // Declared after the kit, so both pictures are gone before its destructor clears the resource
    // caches.
    CDIB c, again;
    ASSERT_TRUE(c.LoadNamedResource("TOPDOWN"));
    for (const CDIB* dib : {&b, &c}) {
        ASSERT_EQ(dib->GetHeight(), 7);
        ASSERT_EQ(dib->GetWidth(), 13);
        for (int y = 0; y < 7; ++y)
            for (int x = 0; x < 13; ++x) ASSERT_EQ(*dib->GetPixelAddress(x, y), *a.GetPixelAddress(x, y)) << x << "," << y;
    }
    // Written back, it is the usual bottom-up file.
    std::vector<uint8_t> out;
    ASSERT_TRUE(b.Write(out));
    EXPECT_EQ(out, bottomUp);
    // The resource is turned round once: loaded again it is the same picture.
    ASSERT_TRUE(again.LoadNamedResource("TOPDOWN"));
    EXPECT_EQ(again.GetHeight(), 7);
    // Turned round a second time, row 6 would hold row 0 of the picture, and this pixel would be
    // 12 instead of 12 + 96 = 108.
    EXPECT_EQ(*again.GetPixelAddress(12, 6), *a.GetPixelAddress(12, 6));
}

TEST(DIB, FreshPictureIsAFourByFourPlaceholder) {
    CDIB a;
    EXPECT_TRUE(a.IsPlaceholder());
    EXPECT_EQ(a.GetWidth(), 4);
    EXPECT_EQ(a.GetHeight(), 4);
    EXPECT_EQ(a.ColorTable()[4 * 200], 200);
}

TEST(DIB, HostileFilesAreRefusedAndLeaveThePictureAlone) {
    std::vector<uint8_t> good = Ramp(8, 4);
    // Each case breaks one thing in a good 8 by 4 file of 1078 + 32 = 1110 bytes. Cutting to 600
    // bytes, for example, ends inside the colours, which run from 54 to 1078.
    struct Case {
        const char* what;
        std::function<void(std::vector<uint8_t>&)> spoil;
    } cases[] = {
        {"signature", [](auto& f) { f[0] = 'X'; }},
        {"cut in the file header", [](auto& f) { f.resize(10); }},
        {"cut in the info header", [](auto& f) { f.resize(30); }},
        {"cut in the colours", [](auto& f) { f.resize(600); }},
        {"cut in the pixels", [](auto& f) { f.resize(f.size() - 1); }},
        {"pixel offset past the end", [](auto& f) { formats::StoreU32(f.data() + 10, uint32_t(f.size() + 1)); }},
        {"pixel offset inside the colours", [](auto& f) { formats::StoreU32(f.data() + 10, 60); }},
        {"header size", [](auto& f) { formats::StoreU32(f.data() + 14, 0xFFFFFFF0u); }},
        {"huge width", [](auto& f) { formats::StoreU32(f.data() + 18, 0x40000000u); }},
        {"height above the bounds", [](auto& f) { formats::StoreU32(f.data() + 22, 16385); }},
        {"top-down height beyond the bounds", [](auto& f) { formats::StoreU32(f.data() + 22, uint32_t(-16385)); }},
        {"the most negative height", [](auto& f) { formats::StoreU32(f.data() + 22, 0x80000000u); }},
        {"top-down with more rows than pixels", [](auto& f) { formats::StoreU32(f.data() + 22, uint32_t(-5)); }},
        {"zero width", [](auto& f) { formats::StoreU32(f.data() + 18, 0); }},
        {"depth", [](auto& f) { formats::StoreU16(f.data() + 28, 5); }},
        {"compression", [](auto& f) { formats::StoreU32(f.data() + 30, 1); }},
        {"colour count", [](auto& f) { formats::StoreU32(f.data() + 46, 100000); }},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> f = good;
        c.spoil(f);
        // A new picture for each case, so that a refused file can be seen to leave the placeholder
        // in place. CheckBmp must refuse the same bytes, which keeps the two checks in step.
        CDIB a;
        EXPECT_FALSE(a.Read(f)) << c.what;
        EXPECT_TRUE(a.IsPlaceholder()) << c.what;
        EXPECT_THROW(formats::CheckBmp(f), formats::FormatError) << c.what;
    }
    // A hostile resource is refused too.
    KitDesk kit;
    std::vector<uint8_t> bad = good;
    bad.resize(bad.size() - 3);
    kit.Dib("BAD", bad);
    CDIB r;
    EXPECT_FALSE(r.LoadNamedResource("BAD"));
    EXPECT_FALSE(r.LoadNamedResource("MISSING"));
    EXPECT_TRUE(r.IsPlaceholder());
}

TEST(DIB, OldStyleHeadersAreWidenedToTheFullForm) {
    formats::ByteWriter w;
    w.string("BM");
    // File header, 12-byte info header, 256 colours of 3 bytes and two pixel rows, each padded
    // from 2 to 4 bytes.
    w.u32(14 + 12 + 768 + 8);
    w.u32(0);
    w.u32(14 + 12 + 768);
    w.u32(12);
    w.u16(2);
    w.u16(2);
    w.u16(1);
    w.u16(8);
    for (int i = 0; i < 256; ++i) {
        w.u8(uint8_t(i));      // blue
        w.u8(0);
        w.u8(uint8_t(255 - i));  // red
    }
    // The bottom row comes first in the file, so 3, 4 is the top row and pixel (0, 0) is 3.
    for (uint8_t v : {1, 2, 0, 0, 3, 4, 0, 0}) w.u8(v);
    CDIB a;
    ASSERT_TRUE(a.Read(w.data()));
    EXPECT_EQ(a.GetColorCount(), 256u);
    // Colours have grown from 3 to 4 bytes, so entry 3 now starts at byte 12, with blue 3 and red
    // 255 - 3 = 252.
    EXPECT_EQ(a.ColorTable()[4 * 3 + 0], 3);
    EXPECT_EQ(a.ColorTable()[4 * 3 + 2], 252);
    EXPECT_EQ(*a.GetPixelAddress(0, 0), 3);
    EXPECT_EQ(*a.GetPixelAddress(1, 1), 2);
}

TEST(DIB, PicturesOfOneResourceShareTheirPixelsAndMappingToTheirOwnPaletteKeepsThem) {
    KitDesk kit;
    kit.Dib("RAMP", Ramp(16, 16));
    CDIB a, b;
    ASSERT_TRUE(a.LoadNamedResource("RAMP"));
    ASSERT_TRUE(b.LoadNamedResource("RAMP"));
    EXPECT_FALSE(a.OwnsBits());
    CDIBPalette own;
    ASSERT_TRUE(own.CreateFromDIB(&a));
    // The palette was made from this picture's own colours, so each value maps to itself. The
    // write through a below then shows up in b, which proves that the mapping did not give a its
    // own copy.
    ASSERT_TRUE(a.MapToPalette(&own));
    for (int v = 0; v < 256; ++v) EXPECT_EQ(*a.GetPixelAddress(v % 16, v / 16), v);
    *a.GetPixelAddress(3, 3) = 77;
    EXPECT_EQ(*b.GetPixelAddress(3, 3), 77);
}

TEST(DIB, MappingLeavesTheReservedValuesAndRemapsTheRest) {
    CDIB a;
    ASSERT_TRUE(a.Read(Ramp(16, 16)));
    // A palette whose entries are the image's colours in reverse order.
    std::vector<plat::PaletteEntry> rev(256);
    for (int i = 0; i < 256; ++i) kittest::ColourOf(255 - i, rev[size_t(i)].red, rev[size_t(i)].green, rev[size_t(i)].blue);
    CDIB holder;
    ASSERT_TRUE(holder.Create(1, 1, nullptr));
    CDIBPalette pal;
    ASSERT_TRUE(pal.CreateFromDIB(&a));
    // Build the reversed palette through a picture that carries it.
    std::vector<uint8_t> revFile = Ramp(1, 1);
    for (int i = 0; i < 256; ++i) {
        // The colour table starts at 14 + 40 = 54, and an entry is stored as blue, green, red.
        uint8_t* e = revFile.data() + 54 + i * 4;
        e[2] = rev[size_t(i)].red;
        e[1] = rev[size_t(i)].green;
        e[0] = rev[size_t(i)].blue;
    }
    CDIB carrier;
    ASSERT_TRUE(carrier.Read(revFile));
    CDIBPalette reversed;
    ASSERT_TRUE(reversed.CreateFromDIB(&carrier));
    ASSERT_TRUE(a.MapToPalette(&reversed));
    for (int v = 0; v < 256; ++v) {
        uint8_t now = *a.GetPixelAddress(v % 16, v / 16);
        // Values 0 to 9 and 245 to 255 stay as they are. The others go to the entry that holds
        // their old colour: 20 becomes 235, as entry 235 of the reversed palette has colour 20.
        if (v <= 9 || v >= 245) EXPECT_EQ(now, v) << v;
        else EXPECT_EQ(now, 255 - v) << v;
    }
    // The colour table is the palette's now.
    EXPECT_EQ(a.ColorTable()[4 * 20 + 2], rev[20].red);
    EXPECT_FALSE(a.MapToPalette(nullptr));
}

TEST(DIB, CopyRectSkipsTheTransparentValue) {
    CDIB src, dst;
    ASSERT_TRUE(src.Read(Bmp(4, 4, [](int x, int y) { return uint8_t((x + y) % 2 ? 0 : 5); })));
    ASSERT_TRUE(dst.Read(kittest::Solid(6, 6, 9)));
    // The last argument is the value to skip. Source pixel (1, 0) is 0, so the target keeps its 9
    // at (2, 1), while the 5 at (0, 0) arrives at (1, 1).
    src.CopyRect(&dst, 1, 1, 4, 4, 0, 0, 0);
    EXPECT_EQ(*dst.GetPixelAddress(1, 1), 5);
    EXPECT_EQ(*dst.GetPixelAddress(2, 1), 9);
    EXPECT_EQ(*dst.GetPixelAddress(0, 0), 9);
    // With -1 no value is skipped, so zeros are copied too. From (4, 4) only 2 by 2 pixels fit in
    // the 6 by 6 target.
    src.CopyRect(&dst, 4, 4, 4, 4, 0, 0, -1);  // partly outside: clipped
    EXPECT_EQ(*dst.GetPixelAddress(5, 4), 0);
    EXPECT_EQ(*dst.GetPixelAddress(4, 4), 5);
    src.CopyRect(&dst, 0, 0, 0, 4, 0, 0, -1);
}

TEST(DIB, DrawsAtItsOwnSizeOrStretched) {
    plat::HeadlessDesktop desk;
    CDIB a;
    ASSERT_TRUE(a.Read(Bmp(2, 2, [](int x, int y) { return uint8_t(10 + x + 2 * y); })));
    CDIBPalette pal;
    ASSERT_TRUE(pal.CreateFromDIB(&a));
    plat::MemoryDC dc(8, 8);
    dc.SelectPalette(pal.GetHandle());
    a.Draw(dc, 0, 0);
    // Stretched to 4 by 6, each source pixel covers 2 columns and 3 rows. Target (5, 7) is 3
    // columns and 5 rows in, which is source pixel (1, 1), value 10 + 1 + 2 = 13.
    a.Draw(dc, 2, 2, 4, 6);
    auto red = [&](int x, int y) { return plat::RedOf(dc.GetPixel(x, y)); };
    EXPECT_EQ(red(1, 1), 13);
    EXPECT_EQ(red(2, 0), 0);
    EXPECT_EQ(red(3, 4), 10);
    EXPECT_EQ(red(4, 4), 11);
    EXPECT_EQ(red(5, 7), 13);
}

} // namespace
