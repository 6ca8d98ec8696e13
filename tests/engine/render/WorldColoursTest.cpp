// The palettes over a real world: its colour table is the colour source, and
// its changes reach the display records through the world's services.
#include "../core/WorldFixture.h"
#include "RenderFixture.h"

#include "engine/core/ColourTable.h"
#include "engine/core/Keywords.h"

#include <gmock/gmock.h>

using namespace sim;
using worldtest::ImageBuilder;

namespace {

// Builds a one-group world and a small display, then lets the tests draw in a colour number and
// look up which palette entry the display record gave it.
class WorldColours : public worldtest::WorldTest {
protected:
    // The start group must be in the image before MakeWorld reads it, and the display records must
    // exist before the displays are configured.
    void SetUp() override {
        WorldTest::SetUp();
        b.Child(ImageBuilder::kWorld, b.AddGroup("start0"));
        const char* error = "";
        ASSERT_TRUE(MakeWorld(b.t, &error)) << error;
        CreateDisplayRecords();
        CreateSpanViews();
        display.Describe(32, 24);
        ConfigureDisplays(display.descs);
        // The limits 96 and 127 are the extents of the square in Draw, so none of it is cut off.
        CurrentClipRect() = {0, 0, 96, 127};
    }
    CColourTable& Table() { return world->Colours(); }
    DisplayRecord* Record() { return DisplayRecordAt(0); }
    bool Draw(uint16_t colour) {
        const int16_t square[] = {0, 0, 127, 0, 127, 96, 0, 96};
        CSpanView* view = SpanViewAt(0);
        return view->AddPolygon2D(view->TakePolygon(), colour, 4, square) != nullptr;
    }
    // The low byte of a colour's map word is its palette entry, but it counts only while the
    // colour's stamp equals that entry's owner stamp. A stale mapping gives 0.
    uint8_t IndexOf(uint16_t c) {
        const DisplayRecord* r = Record();
        const uint32_t e = r->mapWords[c] & 0xFF;
        return r->colourStamps[c] == r->ownerStamp[e] ? static_cast<uint8_t>(e) : 0;
    }

    ImageBuilder b;
    rendertest::HostDisplay display;
};

TEST_F(WorldColours, TheWorldsTableFeedsThePalette) {
    ASSERT_NE(ColourSource(), nullptr);
    EXPECT_EQ(Record()->mapSize, Table().IndexSpaceSize());
    ASSERT_TRUE(Draw(1));  // the image's (90, 80, 70)
    const uint8_t e = IndexOf(1);
    EXPECT_EQ(Record()->palette[e].rgb[0], 90);
    EXPECT_EQ(Record()->palette[e].rgb[2], 70);

    // A changed colour is sent again.
    Table().SetColourRgb(1, 11, 22, 33);
    // No draw comes in between: SetColourRgb itself must update the entry already held, and the
    // change list names it once.
    EXPECT_EQ(Record()->palette[e].rgb[1], 22);
    EXPECT_THAT(std::vector<uint8_t>(Record()->changeList, Record()->changeList + Record()->changeCount),
                ::testing::ElementsAre(e));
}

TEST_F(WorldColours, AnonymousColoursGrowTheMapsAndAreApproximated) {
    const uint16_t anon = Keywords().mg2Color;
    const uint32_t before = Record()->mapSize;
    // One step off colour 1 in red and green, (91, 81, 70) against (90, 80, 70).
    const uint16_t shade = Table().ColourIndex(anon, 91, 81, 70, 0);
    EXPECT_GT(Record()->mapSize, before);
    EXPECT_EQ(Record()->mapSize, Table().IndexSpaceSize());
    ASSERT_TRUE(Draw(1));
    ASSERT_TRUE(Draw(shade));
    EXPECT_EQ(IndexOf(shade), IndexOf(1));  // close enough to share

    Table().ResetAnonColours(anon);
    EXPECT_EQ(Record()->colourStamps[shade], 0u);
}

} // namespace
