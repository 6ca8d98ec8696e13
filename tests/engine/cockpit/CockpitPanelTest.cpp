// The cockpit panel over the span writer: the picture stays under the mask,
// the HUD's symbols survive every scene change, and after every frame the
// surface is what a full redraw of that frame with the same HUD gives.
#include "CockpitFixture.h"

#include "../render/RenderFixture.h"

#include "engine/cockpit/CockpitPanel.h"
#include "engine/cockpit/PanelLayout.h"
#include "engine/core/EngineState.h"
#include "engine/render/DisplayRecord.h"
#include "engine/render/PanelRequest.h"
#include "engine/aircraft/Aircraft.h"

#include "abi/Blocks.h"

#include <gtest/gtest.h>

#include <array>
#include <memory>

using namespace sim;

namespace {

class CockpitPanelTest : public rendertest::RenderTest {
protected:
    void SetUp() override {
        RenderTest::SetUp();
        Configure(640, 480);
        rendertest::CentrePane(pane, View(), 640, 480);
        rendertest::MakeCurrentPane(pane);
        // Colours far apart, so that each gets its own palette entry.
        const uint8_t rgb[8][3] = {{250, 10, 10}, {10, 10, 250}, {10, 250, 10}, {250, 250, 10},
                                   {10, 250, 250}, {250, 10, 250}, {120, 120, 120}, {250, 250, 250}};
        for (int k = 0; k < 8; ++k)
            scene[k] = colours.Add(rgb[k][0], rgb[k][1], rgb[k][2]);
    }
    void TearDown() override {
        panel.reset();
        RenderTest::TearDown();
    }

    void MakePanel(const PanelOutlineRecord* outline = PanelOutlineFor(0, 0, true)) {
        panel.reset(new CCockpitPanel(Record(), nullptr, outline, 1, 1, 1, 0));
        ASSERT_TRUE(panel->hud);
        panel->maskColour = maskColour;
    }

    // One frame as the view renderer draws it: the panel first, then the
    // scene (a background and some moving boxes), then the span writer.
    void Frame(int f, const CockpitFeed& feed) {
        pane.SetClipLimits();
        pane.ApplyLimits();
        CurrentClipRect() = pane.clip;
        panel->SetFeed(feed);
        panel->Render(pane);
        // Pane quarter pixels about the centre, as the clip limits are.
        Rect(scene[f % 2], -4 * 320, -4 * 240, 4 * 320 - 1, 4 * 240);
        // Boxes sweeping across the HUD window.
        for (int k = 0; k < 5; ++k) {
            const int x = 150 + (f * (11 + 5 * k) + 40 * k) % 300, y = (f * (7 + 3 * k) + 30 * k) % 220;
            Rect(scene[2 + (f + k) % 6], 4 * (x - 320), 4 * (y - 240), 4 * (x - 260), 4 * (y - 190));
        }
        View()->Flush();
    }

    // The panel's gauges drawn afresh into a 640 x 480 frame with the
    // values the panel shows without an aircraft.
    void DrawGauges(std::vector<uint8_t>& frame) {
        DisplayRecord d;
        d.surface = frame.data();
        d.pitch = 640;
        d.width = 640;
        d.height = 480;
        d.resolutionClass = 0;
        {
            CPanelGauges g(&d);
            g.Layout(GaugeWindow(0, 0), 0);
            g.LoadResources(FindPanelResource("SPDX", 901));
            GaugeFeed all;
            all.change = 0xFFFFFFFF;
            g.Update(all);
        }
        if (panel && panel->gauges)
            panel->gauges->Rebase(Record());
    }

    // A full redraw of the frame just written: its span list painted whole,
    // the panel picture over the mask, the HUD window's glass, and a HUD
    // built afresh with the same state and values.
    std::vector<uint8_t> FullRedraw(const CockpitFeed& feed) {
        std::vector<uint8_t> ref(640 * 480, 0);
        // The scene's rows end where the panel starts.
        const uint32_t* list = View()->PreviousList();
        for (int r = 0; r < View()->Rows(); ++r) {
            const uint32_t n = *list++;
            int x = 0;
            for (uint32_t k = 0; k < n; ++k, ++list) {
                const int end = std::min<int>(int(*list >> 16), 640);
                for (; x < end; ++x)
                    ref[size_t(r) * 640 + x] = uint8_t(*list);
            }
        }
        const uint8_t* picture = FindPanelResource("SPDX", 901);
        BlitRleSprite(picture, Rect16{0, 0, 479, 640}, ref.data(), 640, SpritePos{0, 0}, 480);
        DrawGauges(ref);
        const Rect16 h = panel->hudRect;
        for (int r = 2; r < h.bottom - h.top; ++r) {
            const int inset = r < 20 ? 20 - r : 0;
            for (int x = inset; x <= h.right - h.left - inset - 1; ++x)
                ref[size_t(h.top + r) * 640 + h.left + x] |= 0x40;
        }
        std::unique_ptr<CHud> fresh(new CHud(0, ref.data(), 640));
        fresh->SetMode(feed.hudMode);
        fresh->SetWeaponMode(feed.weaponMode);
        fresh->SlotElement(1)->SetValue(feed.altitude / 10);
        fresh->SlotElement(0)->SetValue(feed.airspeed);
        fresh->SlotElement(2)->SetAngle(feed.heading);
        fresh->throttle->SetAverage(feed.throttle);
        fresh->storeWord->SetValue(feed.storeType);
        fresh->gunCue->SetValue(feed.gunReady);
        return ref;
    }

    sim::ViewPane pane;
    uint16_t scene[8]{};
    uint16_t maskColour = colours.Add(0, 0, 0, 1);
    std::unique_ptr<CCockpitPanel> panel;
};

TEST_F(CockpitPanelTest, EveryFrameEqualsAFullRedrawWithTheSameHud) {
    MakePanel();
    CockpitFeed feed;
    feed.hudMode = CHud::kMsl;
    feed.throttle = 85;  // constant: the readout averages its samples
    int compared = 0;
    for (int f = 0; f < 40; ++f) {
        feed.altitude = 10 * (950 + 37 * f);
        feed.airspeed = 180 + 3 * f;
        feed.heading = uint16_t(0x0400 * f);
        feed.weaponMode = f < 25 ? 0 : 1;
        feed.change = f == 25 ? 0x00100000 : 0;
        if (f == 30)
            View()->Reset();  // a span reset: laid out again, the picture one frame later
        const bool layoutFrame = f == 0 || f == 30;
        Frame(f, feed);
        if (layoutFrame)
            continue;
        const std::vector<uint8_t> ref = FullRedraw(feed);
        ASSERT_EQ(display.pixels, ref) << "frame " << f;
        ++compared;
    }
    EXPECT_GT(compared, 30);
}

TEST_F(CockpitPanelTest, ThePictureIsDrawnOnceAndKeptByTheMask) {
    MakePanel();
    CockpitFeed feed;
    Frame(0, feed);  // layout
    EXPECT_EQ(View()->Rows(), 480);
    Frame(1, feed);  // the picture; the scene ends at the panel's top
    EXPECT_EQ(panel->panelTop, panel_layout::kPanelTop[0]);
    EXPECT_EQ(View()->Rows(), panel_layout::kPanelTop[0]);
    // Where the picture is opaque (the same after blits over two fills).
    const uint8_t* picture = FindPanelResource("SPDX", 901);
    std::vector<uint8_t> a(640 * 480, 0), b(640 * 480, 255);
    BlitRleSprite(picture, Rect16{0, 0, 479, 640}, a.data(), 640, SpritePos{0, 0}, 480);
    BlitRleSprite(picture, Rect16{0, 0, 479, 640}, b.data(), 640, SpritePos{0, 0}, 480);
    // With the gauges over it.
    DrawGauges(a);
    DrawGauges(b);
    int opaque = 0;
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i] == b[i]) {
            ++opaque;
            ASSERT_EQ(display.pixels[i], a[i]) << "pixel " << i % 640 << "," << i / 640;
        }
    EXPECT_GT(opaque, 640 * 171);
    for (int f = 2; f < 14; ++f)
        Frame(f, feed);
    for (size_t i = 0; i < a.size(); ++i) {
        if (a[i] == b[i]) {
            ASSERT_EQ(display.pixels[i], a[i]) << "pixel " << i % 640 << "," << i / 640;
        }
    }
    // The status window holds colour 0xDF.
    EXPECT_EQ(display.At(560, 400), 0xDF);
}

TEST_F(CockpitPanelTest, DeletingThePanelRedrawsTheFrameWhole) {
    MakePanel();
    CockpitFeed feed;
    for (int f = 0; f < 4; ++f)
        Frame(f, feed);
    EXPECT_EQ(View()->BandStart(), panel->hudRect.top);
    EXPECT_EQ(View()->BandEnd(), panel->hudRect.bottom);
    panel.reset();
    // The HUD's glass and symbols go: the next frame writes every pixel and
    // no row is XORed any more.
    EXPECT_TRUE(View()->FullRedrawPending());
    EXPECT_EQ(View()->BandEnd(), 0);
    pane.lower = -240;
    pane.SetClipLimits();
    pane.ApplyLimits();
    CurrentClipRect() = pane.clip;
    Rect(scene[0], -4 * 320, -4 * 240, 4 * 320 - 1, 4 * 240);
    View()->Flush();
    const uint8_t sky = IndexOf(scene[0]);
    for (size_t i = 0; i < display.pixels.size(); ++i)
        ASSERT_EQ(display.pixels[i], sky) << i;
}

TEST_F(CockpitPanelTest, HudColourFollowsTheProgramsColourSet) {
    MakePanel();
    zabi::HudInfo info{};
    zabi::HudInfo* saved = gEngine.blocks.hudInfo;
    gEngine.blocks.hudInfo = &info;
    const std::pair<uint16_t, std::array<uint8_t, 3>> cases[] = {
        {0, {255, 255, 255}}, {1, {0, 255, 215}}, {2, {0, 255, 0}},
        {3, {255, 0, 0}},     {4, {0, 0, 0}},     {9, {0, 0, 0}},  // past the table: its last entry
    };
    for (const auto& [set, rgb] : cases) {
        info.colourSet = set;
        panel->UpdateHudColour();
        EXPECT_EQ((std::array<uint8_t, 3>{panel->hudColour[0], panel->hudColour[1], panel->hudColour[2]}),
                  rgb)
            << set;
    }
    gEngine.blocks.hudInfo = saved;
}

TEST_F(CockpitPanelTest, RelightKeepsTheTableInDaylightAndTintsItAtNight) {
    MakePanel();
    const uint8_t* table = FindPanelResource("CLUT", 901);
    ASSERT_TRUE(table);
    auto entry = [&](int j) {
        const uint8_t* e = table + 2 + 6 * j;
        return std::array<int, 3>{e[0], e[2], e[4]};
    };
    struct Case {
        int light, brightness;
    };
    for (const Case c : {Case{256, 0}, Case{64, 256}, Case{64, 0}, Case{160, 128}}) {
        panel->brightness = uint16_t(c.brightness);
        // Relight with the light level as the scenario would give it.
        const int k = ((256 - c.light) * (256 - c.brightness)) / 256;
        int m[3];
        for (int ch = 0; ch < 3; ++ch)
            m[ch] = ((int(panel->tint[ch]) - 256) * k) / 256 + 256;
        PaletteEntry before[256];
        std::copy(Record()->palette, Record()->palette + 256, before);
        panel->RelightAt(c.light);
        for (int j = 0; j < 56; ++j) {
            const PaletteEntry& p = Record()->palette[192 + j];
            if (192 + j >= 246) {
                // The host's own entries are not written.
                EXPECT_EQ(std::vector<uint8_t>(p.rgb, p.rgb + 3),
                          std::vector<uint8_t>(before[192 + j].rgb, before[192 + j].rgb + 3));
                continue;
            }
            const bool kept = j == 22 || j == 25 || j == 29 || j == 50 || j == 52 || j == 54;
            for (int ch = 0; ch < 3; ++ch) {
                const int want = kept ? entry(j)[ch] : entry(j)[ch] * m[ch] / 256;
                EXPECT_EQ(p.rgb[ch], want) << "entry " << j << " light " << c.light;
            }
            if (c.light == 256 || c.brightness == 256) {
                for (int ch = 0; ch < 3; ++ch)
                    EXPECT_EQ(p.rgb[ch], entry(j)[ch]) << j;
            }
        }
    }
}

} // namespace

namespace {

TEST(CockpitFeedTest, RouteDistanceAndTimeToGo) {
    struct Case {
        int32_t dx, dz, airspeed, distance, time;
    };
    const Case cases[] = {
        {0, 0, 300, 0, 0},
        {7777408, 0, 300, 2096255, 4 * 2096255 / (18 * 300)},  // still computed
        {7777409, 0, 300, 2097152, 4 * 2097152 / (18 * 300)},                         // beyond: 128 miles
        {-40000, 160000, 250, (170000 * 276 + 512) / 1024, 4 * 45820 / (18 * 250)},   // larger + smaller / 4
        {59362, 0, 0, 16000, -1},                                                     // not moving
    };
    for (const Case& c : cases) {
        int32_t d = 0, t = 0;
        RouteReadouts(c.dx, c.dz, c.airspeed, &d, &t);
        EXPECT_EQ(d, c.distance) << c.dx << "," << c.dz;
        EXPECT_EQ(t, c.time) << c.dx << "," << c.dz;
    }
}

} // namespace

// Each switch of the panel's mouse rectangles makes the panel redraw the
// gauges that show it; a click on a switch lamp's rectangle brings the lamp
// up to date at the next frame.
TEST(PanelClickTest, EachRectangleMarksWhatItChanges) {
    struct Case {
        int16_t table, first, last;
        uint32_t marks;
    } cases[] = {
        {1, 1, 11, 0},                 // stations: the armament flags them itself
        {2, 1, 4, 0xC0000},  {2, 5, 6, 0x80000},  {2, 7, 14, 0xC0000},
        {3, 1, 1, 0},                  // engines start or stop: the engines flag it
        {3, 2, 5, kChangeSwitches},
        {4, 1, 3, 0},        {4, 4, 7, 0x100000},
        {5, 1, 5, 0x10000},
        {6, 1, 4, 0x200000}, {6, 5, 5, 0},
        {7, 1, 3, 0},        {7, 4, 4, 0xC0000},
    };
    for (const Case& c : cases)
        for (int16_t e = c.first; e <= c.last; ++e)
            EXPECT_EQ(PanelClickMarks(int16_t(c.table * 100 + e)), c.marks) << c.table << "." << e;
    EXPECT_EQ(PanelClickMarks(0), 0u);
    EXPECT_EQ(PanelClickMarks(815), 0u);
}

TEST_F(CockpitPanelTest, AClickRedrawsTheSwitchLamps) {
    MakePanel();
    CockpitFeed feed;
    Frame(0, feed);
    Frame(1, feed);
    Frame(2, feed);
    CSpriteGauge* lamp = panel->gauges->Lamp(31);
    ASSERT_TRUE(lamp->active);
    EXPECT_EQ(lamp->lastValue, 0);
    GaugeFeed g;
    g.switchLamps[1] = 1;
    panel->SetGaugeFeed(g);
    Frame(3, feed);
    EXPECT_EQ(lamp->lastValue, 0);  // not flagged: not redrawn
    panel->Click(405);
    Frame(4, feed);
    EXPECT_EQ(lamp->lastValue, 1);
}
