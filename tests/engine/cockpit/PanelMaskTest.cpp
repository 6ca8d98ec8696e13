// The panel mask's frame sequence, its outlines over every class and view,
// and the raster routines of the panel's instruments.
#include "CockpitFixture.h"

#include "../render/RenderFixture.h"

#include "engine/cockpit/CockpitPanel.h"
#include "engine/cockpit/PanelLayout.h"
#include "engine/cockpit/PanelMask.h"
#include "engine/views/CockpitView.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

using namespace sim;
using cockpittest::Canvas;

namespace {

// A mask that records the steps Render runs.
class SpyMask : public CPanelMask {
public:
    using CPanelMask::CPanelMask;
    void Layout(ViewPane& pane) override {
        log += "L";
        CPanelMask::Layout(pane);
        panelTop = 100;
    }
    void DrawPicture() override { log += "P"; }
    void Update() override { log += "U"; }
    std::string log;
};

class PanelMaskTest : public rendertest::RenderTest {
protected:
    // A full-screen pane; `raise` rows lift its projection centre above the
    // screen's centre, as the cockpit view lifts it.
    void UseScreen(int w, int h, int raise = 0) {
        Configure(w, h);
        rendertest::CentrePane(pane, View(), int16_t(w), int16_t(h));
        pane.upper = int16_t(pane.upper - raise);
        pane.lower = int16_t(pane.lower - raise);
        pane.SetClipLimits();
        pane.ApplyLimits();
        rendertest::MakeCurrentPane(pane);
    }
    void Frame(CPanelMask& mask, uint16_t background) {
        pane.ApplyLimits();
        CurrentClipRect() = pane.clip;
        mask.Render(pane);
        Rect(background, 4 * pane.left, -4 * pane.upper, 4 * pane.right - 1, -4 * pane.lower);
        View()->Flush();
    }
    sim::ViewPane pane;
};

TEST_F(PanelMaskTest, LayoutThenPictureThenUpdatesAndAgainAfterAReset) {
    UseScreen(640, 480);
    const uint16_t sky = colours.Add(90, 160, 250);
    SpyMask mask(nullptr, nullptr, Record());
    mask.maskColour = colours.Add(0, 0, 0, 1);
    for (int f = 0; f < 4; ++f)
        Frame(mask, sky);
    EXPECT_EQ(mask.log, "LPUUU");
    // The picture's frame ends the scene at the panel's first row.
    EXPECT_EQ(View()->Rows(), 100);
    View()->Reset();
    mask.log.clear();
    for (int f = 0; f < 3; ++f)
        Frame(mask, sky);
    EXPECT_EQ(mask.log, "LPUU");
}

TEST_F(PanelMaskTest, NoOutlinesAddNoMaskPolygon) {
    UseScreen(640, 480);
    const uint16_t sky = colours.Add(90, 160, 250);
    const uint16_t maskColour = colours.Add(0, 0, 0, 1);
    PanelOutlineRecord none;  // the view's panel switched off
    const PanelOutlineRecord* records[] = {&none, PanelOutlineFor(0, 0, true)};
    for (const PanelOutlineRecord* record : records) {
        SpyMask mask(record, nullptr, Record());
        mask.maskColour = maskColour;
        View()->Reset();
        for (int f = 0; f < 3; ++f)
            Frame(mask, sky);
        int maskPixels = 0;
        const uint8_t index = IndexOf(maskColour);
        for (uint8_t p : display.pixels)
            maskPixels += index != 0 && p == index;
        if (record == &none) {
            EXPECT_EQ(maskPixels, 0);
        } else {
            EXPECT_GT(maskPixels, 100 * 40);
        }
    }
}

TEST_F(PanelMaskTest, OutlinesCoverThePictureInEveryClassAndView) {
    // With the scene changing colour every frame, every pixel the picture
    // draws must stay: the outlines keep the scene off the panel, about a
    // centred pane and about the pane the cockpit view gives the panel, its
    // projection centre raised.  In that view the scene shows wherever the
    // picture is transparent: the canopy's glass down to the coaming, at
    // least half of the forward view.
    const int widths[4] = {640, 832, 1024, 1152}, heights[4] = {480, 624, 768, 870};
    for (int cls = 0; cls < 4; ++cls)
        for (int variant = 0; variant < 2; ++variant)
            for (bool full : {true, false})
                for (bool raised : {false, true}) {
                    const int raise = raised ? CockpitCentreShift(int16_t(cls), variant) : 0;
                    SCOPED_TRACE("class " + std::to_string(cls) + " variant " + std::to_string(variant) +
                                 (full ? " full" : " cut") + ", centre raised " + std::to_string(raise));
                    UseScreen(widths[cls], heights[cls], raise);
                    ASSERT_EQ(Record()->resolutionClass, cls);
                    const uint16_t a = colours.Add(250, 10, 10), b = colours.Add(10, 10, 250);
                    CCockpitPanel panel(Record(), nullptr, PanelOutlineFor(cls, variant, full), 1,
                                        full ? 1 : 0, 1, uint16_t(variant));
                    panel.maskColour = colours.Add(0, 0, 0, 1);
                    View()->Reset();
                    Frame(panel, a);
                    Frame(panel, b);
                    const std::vector<uint8_t> drawn = display.pixels;
                    std::vector<uint8_t> before;
                    for (int f = 0; f < 4; ++f) {
                        before = display.pixels;
                        Frame(panel, f % 2 ? b : a);
                    }
                    // What the picture drew: pixels that differ from both scene colours.
                    const uint8_t ia = IndexOf(a), ib = IndexOf(b);
                    int kept = 0;
                    for (size_t i = 0; i < drawn.size(); ++i) {
                        if (drawn[i] >= 192 && drawn[i] != ia && drawn[i] != ib) {
                            ++kept;
                            ASSERT_EQ(display.pixels[i], drawn[i])
                                << (i % size_t(display.width)) << "," << (i / size_t(display.width));
                        }
                    }
                    EXPECT_GT(kept, widths[cls] * 100);
                    if (variant == 0 && raised) {
                        // The scene: what the last frame's colour changed
                        // (through the HUD's glass too).
                        int world = 0;
                        for (size_t i = 0; i < before.size(); ++i)
                            world += before[i] != display.pixels[i];
                        EXPECT_GE(world, int(display.pixels.size()) / 2);
                        // Above the coaming every row is the world's but for the
                        // canopy's posts.
                        const int row = panel_layout::kPanelTop[cls] - 1, x = widths[cls] / 2;
                        EXPECT_EQ(display.pixels[size_t(row) * size_t(display.width) + size_t(x)], ib)
                            << "row " << row << " above the coaming";
                    }
                }
}

TEST(PanelRasterTest, NeedlesAreTwoPixelsWideAndEraseFromTheBackground) {
    Canvas c(32, 32, 7);
    DrawNeedle(c.pixels.data(), 32, 5, 5, 5, 5);
    EXPECT_EQ(c.Changed(7), 2);
    EXPECT_EQ(c.Get(5, 5), 192);
    EXPECT_EQ(c.Get(6, 5), 192);

    struct Case {
        int x0, y0, x1, y1, pixels;
    };
    for (const Case n : {Case{2, 2, 20, 6, 38}, Case{20, 2, 4, 25, 48}, Case{10, 28, 10, 3, 52}}) {
        Canvas d(32, 32);
        for (size_t i = 0; i < d.pixels.size(); ++i)
            d.pixels[i] = uint8_t(i % 61);
        const std::vector<uint8_t> background = d.pixels;
        DrawNeedle(d.pixels.data(), 32, n.x0, n.y0, n.x1, n.y1);
        int changed = 0;
        for (size_t i = 0; i < d.pixels.size(); ++i)
            changed += d.pixels[i] == 192 && background[i] != 192;
        EXPECT_EQ(changed, n.pixels) << n.x0 << "," << n.y0;
        EraseNeedle(d.pixels.data(), 32, background.data(), 32, n.x0, n.y0, n.x1, n.y1, 0, 0);
        EXPECT_EQ(d.pixels, background);
    }
}

TEST(PanelRasterTest, OrAndLinesAndMaskChanges) {
    Canvas c(16, 16, 0xF0);
    OrLine(c.pixels.data(), 16, 1, 1, 10, 4, 0x02);
    int ored = 0;
    for (uint8_t p : c.pixels)
        ored += p == 0xF2;
    EXPECT_EQ(ored, 10);
    AndLine(c.pixels.data(), 16, 1, 1, 10, 4, uint8_t(~0x02));
    EXPECT_EQ(c.Changed(0xF0), 0);

    const uint8_t now[2] = {0xF0, 0x0F}, before[2] = {0x3C, 0x0F};
    Canvas d(8, 2, 1), background(8, 2, 9);
    EXPECT_EQ(BlitMaskChange(now, before, d.pixels.data(), 8, background.pixels.data(), 8, 8, 2), 1);
    EXPECT_EQ(std::vector<uint8_t>(d.pixels.begin(), d.pixels.begin() + 8),
              (std::vector<uint8_t>{192, 192, 1, 1, 9, 9, 1, 1}));
    EXPECT_EQ(std::vector<uint8_t>(d.pixels.begin() + 8, d.pixels.end()), std::vector<uint8_t>(8, 1));
    Canvas e(16, 2, 1);
    EXPECT_EQ(BlitMaskChange(now, before, e.pixels.data(), 16, background.pixels.data(), 8, 12, 1), 0);
    EXPECT_EQ(e.Changed(1), 0);
}

TEST(PanelRasterTest, EdgeTablesAndRectangles) {
    EdgeEntry one[1];
    FillEdgeTable(one, 7, 12, 5, 40, 5);
    EXPECT_EQ(one[0].value, 7);
    EXPECT_EQ(one[0].x, 12);
    EdgeEntry e[5];
    FillEdgeTable(e, 3, 0, 10, 8, 14);
    for (int k = 0; k < 5; ++k)
        EXPECT_EQ(e[k].x, 2 * k);
    EdgeEntry back[4];
    FillEdgeTable(back, 3, 9, 0, 0, 3);
    EXPECT_EQ((std::vector<int>{back[0].x, back[1].x, back[2].x, back[3].x}),
              (std::vector<int>{9, 6, 3, 0}));

    Rect16 r;
    SetRect16(&r, 1, 2, 3, 4);
    OffsetRect16(&r, 10, 20);
    EXPECT_EQ((std::vector<int>{r.top, r.left, r.bottom, r.right}),
              (std::vector<int>{22, 11, 24, 13}));
}

} // namespace
