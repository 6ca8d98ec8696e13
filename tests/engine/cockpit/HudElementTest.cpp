// The HUD's readouts: their texts, the glyph-by-glyph redraw, the captions
// and the visibility protocol.
#include "CockpitFixture.h"

#include "../core/EngineFixture.h"

#include "engine/cockpit/HudElement.h"

#include <gtest/gtest.h>

#include <memory>

using namespace sim;
using cockpittest::Canvas;
using cockpittest::Cells;
using cockpittest::Glyphs;

namespace {

// Drives the HUD elements through SetValue, SetStyle and SetVisible and checks both the text they
// hold and the pixels they leave on a 160 by 40 canvas. The fixture points the shared Hud()
// context at that canvas, so elements draw there without being handed a surface. Expected pictures
// are composed afresh from glyphs and captions, so a leftover from an earlier value shows up as a
// difference. An element has to be made visible before it accepts a value, and hiding it must XOR
// its picture away again.
constexpr int kW = 160, kH = 40;

class HudElementTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        SetupFonts();
        HudContext& h = Hud();
        // The context holds a bare pointer into the canvas's storage, so canvas.pixels must not be
        // resized or replaced while elements draw.
        h.frame = canvas.pixels.data();
        h.pitch = kW;
        h.originX = 0;
        h.originY = 0;
    }
    // Returns an element ready to take values: SetVisible(1) comes before any SetValue because
    // hidden elements ignore values. The default rectangle is top 10, left 20, bottom 25, right
    // 140, the numbers that the expected pictures rely on.
    template <class E>
    std::unique_ptr<E> Make(Rect16 r = Rect16{10, 20, 25, 140}) {
        std::unique_ptr<E> e(new E);
        e->SetRect(r);
        e->SetVisible(1);
        return e;
    }
    Canvas canvas{kW, kH};
};

// Counts XOR passes: every pixel the element touches in one call.
struct Touches {
    explicit Touches(const Canvas& c) : before(c.pixels) {}
    // Compares with the copy taken at construction, so build the object just before the call to be
    // measured.
    int Since(const Canvas& c) const {
        int n = 0;
        for (size_t i = 0; i < before.size(); ++i)
            n += before[i] != c.pixels[i];
        return n;
    }
    std::vector<uint8_t> before;
};

TEST_F(HudElementTest, ReadoutTexts) {
    struct Case {
        const char* what;
        int32_t value;
        const char* text;
    };
    auto altitude = Make<CAltitudeReadout>();
    auto time = Make<CTimeToGo>();
    auto waypoint = Make<CWaypointNumber>();
    auto designation = Make<CDesignationHeight>();
    auto distance = Make<CFixedNumberElement>();
    distance->SetSuffix("nm");
    auto number = Make<CNumberElement>();
    number->SetSuffix("%");
    // The cases sit on the borders between formats. Altitude cuts rather than rounds, so 9999 is
    // 9.9k, and drops the decimal from 10000 up. Time goes to the nearest minute with the half
    // going down: 90 is 1min, 91 is 2min. Distance counts 16384 as one, so 20480 is 1.25 and shows
    // as 1.2. An empty text stands for a value that is not shown.
    const std::pair<CNumberElement*, std::vector<Case>> table[] = {
        {altitude.get(),
         {{"altitude", 999, "999"}, {"altitude", 1000, "1.0k"}, {"altitude", 4500, "4.5k"},
          {"altitude", 9999, "9.9k"}, {"altitude", 10000, "10k"}, {"altitude", 12000, "12k"},
          {"altitude", -40, "-40"}, {"altitude", 0, "0"}}},
        {time.get(),
         {{"time", 59, "59sec"}, {"time", 0, "0sec"}, {"time", 60, "1min"}, {"time", 89, "1min"},
          {"time", 90, "1min"}, {"time", 91, "2min"}, {"time", 3600, "60min"}, {"time", -1, ""}}},
        {waypoint.get(), {{"waypoint", 0, "IN"}, {"waypoint", 3, "3"}, {"waypoint", 12, "12"}}},
        {designation.get(),
         {{"designation", -20001, ""}, {"designation", -19999, "xxxx'MSL"},
          {"designation", -10000, "xxxx'MSL"}, {"designation", -9999, "-9999'MSL"},
          {"designation", 1200, "1200'MSL"}}},
        {distance.get(),
         {{"distance", 0, "0.0nm"}, {"distance", 20480, "1.2nm"}, {"distance", 2097152, "128.0nm"},
          {"distance", 16383, "0.9nm"}, {"distance", -8192, "-0.5nm"}}},
        {number.get(), {{"integer", 0, "0%"}, {"integer", -7, "-7%"}, {"integer", 100, "100%"}}},
    };
    // One element takes all its cases in order, so each text must also be free of anything from
    // the previous value.
    for (const auto& [element, cases] : table)
        for (const Case& c : cases) {
            element->SetValue(c.value);
            EXPECT_STREQ(element->Text(), c.text) << c.what << " " << c.value;
        }
    // Two decimals keep both digits.
    distance->SetDecimals(2);
    // 16384 + 4096 is 1.25, which one decimal would cut to 1.2.
    distance->SetValue(16384 + 4096);
    EXPECT_STREQ(distance->Text(), "1.25nm");
}

TEST_F(HudElementTest, HeadingAndThrottle) {
    auto heading = Make<CHeadingReadout>();
    // A full circle is 65536 steps: 0x2000 is 8192 * 360 / 65536 = 45. 0xFFFF lies just under 360
    // and is cut to 359, so 360 does not appear.
    const std::pair<uint16_t, const char*> angles[] = {
        {0, "0"}, {0x4000, "90"}, {0x8000, "180"}, {0xFFFF, "359"}, {0x2000, "45"}};
    for (auto [a, text] : angles) {
        heading->SetAngle(a);
        EXPECT_STREQ(heading->Text(), text) << a;
    }
    auto throttle = Make<CThrottleReadout>();
    throttle->SetAverage(80);  // the first sample fills the ring
    EXPECT_STREQ(throttle->Text(), "80%");
    // One new sample replaces one of sixteen: (15 * 80 + 96) / 16 = 81.
    throttle->SetAverage(96);
    EXPECT_STREQ(throttle->Text(), "81%");
    // Fifteen more samples push out the last 80, leaving an average of exactly 96.
    for (int k = 0; k < 15; ++k)
        throttle->SetAverage(96);
    EXPECT_STREQ(throttle->Text(), "96%");
}

TEST_F(HudElementTest, ScreenShowsTheTextAfterEveryChange) {
    auto e = Make<CNumberElement>();
    // The sequence covers a shrinking text, a repeated value, a growing one, a minus sign and
    // zero, each drawn over the one before.
    for (int32_t v : {12, 7, 7, 1234, -5, 0, 99}) {
        e->SetValue(v);
        const std::string text = std::to_string(v);
        EXPECT_EQ(canvas.pixels, Glyphs(kW, kH, Cells(20, text), 10, 0xC0).pixels) << v;
    }
    e->SetVisible(0);
    EXPECT_EQ(canvas.Changed(), 0);
}

TEST_F(HudElementTest, RedrawTouchesOnlyTheGlyphsThatDiffer) {
    auto e = Make<CNumberElement>();
    e->SetValue(12);
    // Setting the same value again must leave the picture alone; a single extra XOR would erase
    // it.
    Touches same(canvas);
    e->SetValue(12);
    EXPECT_EQ(same.Since(canvas), 0);

    // 12 then 7: the first cell turns 1 into 7 in one pass, the 2 is erased.
    Touches t(canvas);
    e->SetValue(7);
    const Canvas one = Glyphs(kW, kH, {{20, '1'}}, 10, 0xC0);
    const Canvas seven = Glyphs(kW, kH, {{20, '7'}}, 10, 0xC0);
    const Canvas two = Glyphs(kW, kH, {{28, '2'}}, 10, 0xC0);
    // Adds the pixels where 1 and 7 differ to the lit pixels of the 2. The two cells do not
    // overlap, so no pixel is counted twice.
    int expected = 0;
    for (size_t i = 0; i < one.pixels.size(); ++i)
        expected += (one.pixels[i] != seven.pixels[i]) + (two.pixels[i] != 0);
    EXPECT_EQ(t.Since(canvas), expected);
}

TEST_F(HudElementTest, RightAlignedTextEndsAtItsGap) {
    auto d = Make<CDesignationHeight>();  // ends 8 pixels left of the right edge (140)
    d->SetValue(1200);
    // The text ends at 140 - 8 = 132 and has eight characters, so it starts at 132 - 64 = 68.
    EXPECT_EQ(canvas.pixels, Glyphs(kW, kH, Cells(132 - 8 * 8, "1200'MSL"), 10, 0xC0).pixels);
    // This value has an empty text, so the old one must be erased with nothing put in its place.
    d->SetValue(-20001);
    EXPECT_EQ(canvas.Changed(), 0);
}

TEST_F(HudElementTest, CaptionFollowsALeftAlignedTextAndStaysAtARightAlignedOne) {
    auto captionPixels = [](int x, int y, int style) {
        Canvas c(kW, kH);
        const int which = style;
        // The caption bitmaps are two bytes wide and 7 rows high, unlike the one-byte glyphs.
        XorBitmap1(CaptionBitmap(which), nullptr, c.At(x, y), kW, 2, 2, 7, 0xC0, false);
        return c;
    };
    // Combines text and caption by XOR, as on the screen. The first canvas is taken by value, so
    // the caller's picture is not changed.
    auto merge = [](Canvas a, const Canvas& b) {
        for (size_t i = 0; i < a.pixels.size(); ++i)
            a.pixels[i] ^= b.pixels[i];
        return a;
    };
    auto speed = Make<CCaptionNumberElement>();
    speed->SetStyle(0);
    speed->SetValue(95);
    // Two characters from x 20 end at 36, where the caption begins; it sits 5 rows below the
    // text's top, at y 15.
    EXPECT_EQ(canvas.pixels,
              merge(Glyphs(kW, kH, Cells(20, "95"), 10, 0xC0), captionPixels(36, 15, kCaptionKts))
                  .pixels);
    speed->SetValue(105);  // one more character: the caption moves 8 pixels right
    EXPECT_EQ(canvas.pixels,
              merge(Glyphs(kW, kH, Cells(20, "105"), 10, 0xC0), captionPixels(44, 15, kCaptionKts))
                  .pixels);
    speed->SetVisible(0);
    EXPECT_EQ(canvas.Changed(), 0);

    auto altitude = Make<CAltitudeReadout>();
    altitude->SetStyle(1);
    // The caption takes the last 16 pixels before the right edge, from 140 - 16 = 124, and the
    // three characters end there, starting at 100.
    altitude->SetValue(950);
    EXPECT_EQ(canvas.pixels, merge(Glyphs(kW, kH, Cells(124 - 24, "950"), 10, 0xC0),
                                   captionPixels(124, 15, kCaptionMsl))
                                 .pixels);
    altitude->SetValue(12000);  // "12k": the text grows leftward, the caption stays
    EXPECT_EQ(canvas.pixels, merge(Glyphs(kW, kH, Cells(124 - 24, "12k"), 10, 0xC0),
                                   captionPixels(124, 15, kCaptionMsl))
                                 .pixels);
    // No SetValue follows, so SetStyle itself has to swap the caption on the screen.
    altitude->SetStyle(2);  // AGL: the caption changes, the text stays
    EXPECT_EQ(canvas.pixels, merge(Glyphs(kW, kH, Cells(124 - 24, "12k"), 10, 0xC0),
                                   captionPixels(124, 15, kCaptionAgl))
                                 .pixels);
}

TEST_F(HudElementTest, HiddenElementsIgnoreValuesAndAppearWithTheirText) {
    // Built by hand because Make would already have made it visible.
    std::unique_ptr<CNumberElement> e(new CNumberElement);
    e->SetRect(Rect16{10, 20, 25, 140});
    e->SetValue(5);  // hidden: not taken
    EXPECT_EQ(canvas.Changed(), 0);
    EXPECT_STREQ(e->Text(), "");
    e->SetVisible(1);
    // Only 42 may appear; a trace of the 5 given while hidden would break the comparison.
    e->SetValue(42);
    EXPECT_EQ(canvas.pixels, Glyphs(kW, kH, Cells(20, "42"), 10, 0xC0).pixels);
}

TEST_F(HudElementTest, AnElementMarkedVisibleAndHiddenBeforeItsFirstValueLeavesNothing) {
    std::unique_ptr<CNumberElement> e(new CNumberElement);
    e->SetRect(Rect16{10, 20, 25, 140});
    e->SetVisible(1);
    e->SetValue(42);
    e->SetVisible(0);
    EXPECT_EQ(canvas.Changed(), 0);
    // Marked visible without drawing (as a weapon-mode switch does), then
    // hidden again before a value came: the screen must stay clean.
    e->visible = 1;
    // Erasing is the same XOR as drawing, so removing a text that is not there would paint it.
    // Hiding must therefore go by what was drawn, not by the visible flag.
    e->SetVisible(0);
    EXPECT_EQ(canvas.Changed(), 0);
    // The drawn mark must agree with the blank screen, or a later hide or redraw would start from
    // a picture that does not exist.
    EXPECT_EQ(e->drawn, 0);
}

} // namespace
