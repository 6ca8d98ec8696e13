#include "WorldFixture.h"
#include "../render/RenderFixture.h"

#include "engine/render/DisplayRecord.h"
#include "engine/render/SpanView.h"

#include <array>
#include <vector>

using namespace sim;
using worldtest::ImageBuilder;

namespace {

// The image's table: 0 black, 1 (90, 80, 70), 2 (10, 20, 30) flag 1 named
// "sky1"; S = 3, so named colours start at 3 and anonymous ones at 1027.
// One display of 32 x 24 shows what the table tells the displays.
class ColourTable : public worldtest::WorldTest {
protected:
    void SetUp() override {
        WorldTest::SetUp();
        b.t.colours.push_back({10, 20, 30, 1, b.Atom("sky1")});
        b.Child(ImageBuilder::kWorld, b.AddGroup("start0"));
        const char* error = "";
        ASSERT_TRUE(MakeWorld(b.t, &error)) << error;
        mg = Keywords().mgColor;
        anon = Keywords().mg2Color;
        CreateDisplayRecords();
        CreateSpanViews();
        display.Describe(32, 24);
        ConfigureDisplays(display.descs);
        CurrentClipRect() = {0, 0, 96, 127};
    }

    CColourTable& T() { return world->Colours(); }
    // Draws a square of the colour; the colour's palette entry then shows
    // what the display was told of it.
    const uint8_t* Shown(uint16_t colour) {
        const int16_t square[] = {0, 0, 127, 0, 127, 96, 0, 96};
        CSpanView* view = SpanViewAt(0);
        if (!view->AddPolygon2D(view->TakePolygon(), colour, 4, square))
            return nullptr;
        const DisplayRecord* r = DisplayRecordAt(0);
        return r->palette[r->mapWords[colour] & 0xFF].rgb;
    }

    ImageBuilder b;
    rendertest::HostDisplay display;
    uint16_t mg = 0, anon = 0;
};

TEST_F(ColourTable, StoredColoursAreTheImagesInPlace) {
    EXPECT_EQ(T().StoredCount(), 3u);
    EXPECT_EQ(T().IndexSpaceSize(), 3u + 1024);
    ColourEntry* e = T().ColourEntryAt(2);
    EXPECT_EQ(e->rgb[2], 30);
    EXPECT_EQ(e->flag, 1);
    EXPECT_EQ(e->name, Atom("sky1"));
    EXPECT_EQ(static_cast<void*>(e), static_cast<void*>(host->desc.colours + 12)) << "the program's copy";

    // Stored entry 0 is never answered; a stored match is.
    EXPECT_EQ(T().ColourIndex(mg, 90, 80, 70, 0), 1);
    EXPECT_EQ(T().ColourIndex(Atom("sky1"), 10, 20, 30, 1), 2);
    const uint16_t black = T().ColourIndex(mg, 0, 0, 0, 0);
    EXPECT_EQ(black, 3);
    // A plain colour not stored is added at every call; a named one once.
    EXPECT_EQ(T().ColourIndex(mg, 0, 0, 0, 0), 4);
    EXPECT_EQ(T().ColourIndex(Atom("altColor"), 255, 184, 105, 1), 5);
    EXPECT_EQ(T().ColourIndex(Atom("altColor"), 255, 184, 105, 1), 5);
    EXPECT_EQ(T().ColourIndex(Atom("altColor"), 255, 184, 105, 0), 6) << "another flag";
    EXPECT_EQ(T().NamedCount(), 4);
}

TEST_F(ColourTable, AnonymousShadesAreShared) {
    const uint16_t a = T().ColourIndex(anon, 10, 10, 10, 0);
    EXPECT_EQ(a, 1027);
    EXPECT_EQ(T().ColourIndex(anon, 10, 10, 10, 0), a);
    EXPECT_EQ(T().ColourIndex(anon, 10, 10, 10, 1), 1028) << "another flag is another shade";
    // Sums 30, 31 and 94 fall into one bucket; each shade keeps its index.
    EXPECT_EQ(T().ColourIndex(anon, 10, 10, 11, 0), 1029);
    EXPECT_EQ(T().ColourIndex(anon, 30, 30, 34, 0), 1030);
    EXPECT_EQ(T().ColourIndex(anon, 10, 10, 11, 0), 1029);
    EXPECT_EQ(T().ColourIndex(anon, 30, 30, 34, 0), 1030);
    EXPECT_EQ(T().ColourIndex(anon, 10, 10, 10, 0), a);
    EXPECT_EQ(T().ColourEntryAt(1030)->rgb[2], 34);
    EXPECT_EQ(T().ColourEntryAt(1030)->name, anon);

    // The first growth of the anonymous array (to 15) raises the index space
    // to S + 1039 and tells the displays once (their maps grow); the next at
    // the 16th.
    EXPECT_EQ(Palettes().indexSpaceSize, 3u + 1039);
    EXPECT_EQ(DisplayRecordAt(0)->mapSize, 3u + 1039);
    Palettes().indexSpaceSize = 0;
    for (int i = 0; i < 11; ++i)
        T().ColourIndex(anon, 100, static_cast<uint8_t>(i), 0, 0);
    EXPECT_EQ(T().AnonCount(), 15);
    EXPECT_EQ(Palettes().indexSpaceSize, 0u) << "not told again";
    T().ColourIndex(anon, 200, 0, 0, 0);
    EXPECT_EQ(Palettes().indexSpaceSize, 3u + 1054);
    EXPECT_EQ(DisplayRecordAt(0)->mapSize, 3u + 1054);

    // An index beyond the anonymous colours reads the default colour.
    T().SetDefaultIndex(1);
    EXPECT_EQ(T().ColourEntryAt(1027 + 16), T().ColourEntryAt(1));
    EXPECT_EQ(T().ColourEntryAt(3 + 5), T().ColourEntryAt(1)) << "a named place not yet used";

    // Dropping them: nothing else resets, the index space stays; the
    // displays' maps are invalidated (the palette clock moves on 16 frames).
    const uint32_t frames = Palettes().frameCounter;
    T().ResetAnonColours(mg);
    EXPECT_EQ(Palettes().frameCounter, frames);
    EXPECT_EQ(T().AnonCount(), 16);
    T().ResetAnonColours(anon);
    EXPECT_EQ(Palettes().frameCounter, frames + 16);
    EXPECT_EQ(T().AnonCount(), 0);
    EXPECT_EQ(T().IndexSpaceSize(), 3u + 1054);
    EXPECT_EQ(T().ColourIndex(anon, 30, 30, 34, 0), 1027) << "numbered from S + 1024 again";
}

// Thousands of shades, as the relight of the scenery around a start point
// asks for them: each keeps the index of its first request through the
// index's growth, asked again in another order, and the displays' maps
// grow with the index space, keeping what they hold and zeroing the rest.
TEST_F(ColourTable, ManyShadesKeepTheIndexOfTheirFirstRequest) {
    const auto shade = [](int k) {
        return std::array<uint8_t, 4>{uint8_t(k % 37), uint8_t(k / 37 % 41), uint8_t(k * 7 % 253), uint8_t(k / 1517)};
    };
    const uint16_t early = T().ColourIndex(anon, 200, 100, 50, 0);
    ASSERT_EQ(early, 1027);
    ASSERT_NE(Shown(early), nullptr);
    const DisplayRecord* r = DisplayRecordAt(0);
    const uint16_t earlyWord = r->mapWords[early];
    ASSERT_NE(earlyWord, 0);

    constexpr int kShades = 6000;
    for (int k = 0; k < kShades; ++k) {
        const auto c = shade(k);
        ASSERT_EQ(T().ColourIndex(anon, c[0], c[1], c[2], c[3]), 1028 + k) << k;
    }
    EXPECT_EQ(T().AnonCount(), kShades + 1);
    for (int k = kShades - 1; k >= 0; k -= 7) {
        const auto c = shade(k);
        ASSERT_EQ(T().ColourIndex(anon, c[0], c[1], c[2], c[3]), 1028 + k) << k;
    }
    EXPECT_EQ(T().ColourIndex(anon, 200, 100, 50, 0), early);
    EXPECT_EQ(T().AnonCount(), kShades + 1) << "nothing made twice";
    EXPECT_EQ(T().ColourEntryAt(1028 + 4321)->rgb[2], shade(4321)[2]);

    ASSERT_EQ(r->mapSize, T().IndexSpaceSize());
    EXPECT_EQ(r->mapWords[early], earlyWord) << "kept through the maps' growth";
    const uint32_t last = 1027 + kShades;
    EXPECT_EQ(r->mapWords[last], 0);
    EXPECT_EQ(r->colourStamps[last], 0u);
    ASSERT_NE(Shown(static_cast<uint16_t>(last)), nullptr);
    EXPECT_EQ(Shown(static_cast<uint16_t>(last))[1], shade(kShades - 1)[1]);

    // Dropped and made again: numbered afresh, the old shades no longer found.
    T().ResetAnonColours(anon);
    EXPECT_EQ(T().ColourIndex(anon, shade(10)[0], shade(10)[1], shade(10)[2], shade(10)[3]), 1027);
    EXPECT_EQ(T().ColourIndex(anon, 200, 100, 50, 0), 1028);
    EXPECT_EQ(T().ColourIndex(anon, shade(10)[0], shade(10)[1], shade(10)[2], shade(10)[3]), 1027);
    EXPECT_EQ(T().AnonCount(), 2);
}

TEST_F(ColourTable, PrivateColoursAreRecycled) {
    const uint16_t i = T().AllocColour(1, 2, 3, 0);
    const uint16_t j = T().AllocColour(4, 5, 6, 1);
    EXPECT_EQ(i, 3);
    EXPECT_EQ(j, 4);
    EXPECT_EQ(T().ColourEntryAt(j)->name, static_cast<uint16_t>(-4)) << "minus its own index";
    ASSERT_NE(Shown(j), nullptr);
    EXPECT_EQ(Shown(j)[2], 6);
    T().FreeColour(0);
    T().FreeColour(i);
    T().FreeColour(j);
    EXPECT_EQ(T().AllocColour(7, 8, 9, 0), j) << "the last freed first";
    EXPECT_EQ(Shown(j)[2], 9) << "the displays are told of an allocated colour";
    EXPECT_EQ(T().AllocColour(7, 8, 9, 0), i);
    EXPECT_EQ(T().AllocColour(7, 8, 9, 0), 5) << "freeing index 0 gave nothing back";
    EXPECT_EQ(T().ColourEntryAt(i)->rgb[0], 7);
    // Indices that are no private colour are not taken back.
    T().FreeColour(1);
    T().FreeColour(1027);
    EXPECT_EQ(T().AllocColour(0, 0, 0, 0), 6);
    EXPECT_EQ(T().ColourEntryAt(1)->rgb[0], 90) << "a stored colour stays what it is";
}

TEST_F(ColourTable, OnlyAHeldPrivateColourComesBack) {
    // A named colour is shared by everything that asked for its name; a
    // private colour comes back once, however often its owner returns it.
    const uint16_t shared = T().ColourIndex(Atom("lamp"), 200, 100, 0, 0);
    const uint16_t own = T().AllocColour(1, 2, 3, 0);
    ASSERT_EQ(shared, 3);
    ASSERT_EQ(own, 4);
    struct Case {
        const char* what;
        uint16_t index;
    };
    const Case returns[] = {{"the named colour", shared}, {"the private colour", own}, {"it again", own},
                            {"past the named ones", 5}, {"the first anonymous place", 1027}};
    for (const Case& c : returns)
        T().FreeColour(c.index);
    EXPECT_EQ(T().AllocColour(9, 9, 9, 0), own) << "the private colour is reused";
    const uint16_t next = T().AllocColour(8, 8, 8, 0);
    EXPECT_EQ(next, 5) << "a new place: nothing else came back";
    EXPECT_EQ(T().ColourIndex(Atom("lamp"), 200, 100, 0, 0), shared);
    EXPECT_EQ(T().ColourEntryAt(shared)->rgb[0], 200) << "the named colour keeps its shade";
    EXPECT_EQ(T().ColourEntryAt(own)->rgb[0], 9);
    // A reused place is held again, and returns once more.
    T().FreeColour(own);
    T().FreeColour(own);
    EXPECT_EQ(T().AllocColour(7, 7, 7, 0), own);
    EXPECT_EQ(T().AllocColour(7, 7, 7, 0), 6);
}

TEST_F(ColourTable, ChangesReachTheDisplaysOnlyWhenTheyChangeSomething) {
    ASSERT_NE(Shown(2), nullptr);
    // A mark in the display's entry stays unless the display is told.
    DisplayRecord* r = DisplayRecordAt(0);
    uint8_t* shown = r->palette[r->mapWords[2] & 0xFF].rgb;
    shown[0] = 99;
    T().SetColourRgb(2, 10, 20, 30);
    EXPECT_EQ(shown[0], 99);
    T().SetColourRgb(2, 11, 20, 30);
    EXPECT_EQ(shown[0], 11);
    const ColourEntry* e = T().ColourEntryAt(2);
    EXPECT_EQ(e->rgb[0], 11);
    EXPECT_EQ(e->flag, 1);
    EXPECT_EQ(e->name, Atom("sky1"));
}

TEST_F(ColourTable, TheNamedRangeEndsAt1024) {
    T().SetDefaultIndex(1);
    for (int k = 0; k < 1024; ++k)
        ASSERT_EQ(T().ColourIndex(mg, 1, 1, 1, 0), 3 + k);
    EXPECT_EQ(T().ColourIndex(mg, 1, 1, 1, 0), 1) << "full: the default colour";
    EXPECT_EQ(T().AllocColour(1, 1, 1, 0), 0);
    EXPECT_EQ(T().ColourIndex(anon, 1, 1, 1, 0), 1027) << "anonymous colours are not affected";
}

} // namespace
