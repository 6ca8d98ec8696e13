// The panel's gauges on the built-in panel picture: each kind at its limits
// and across its wrap, and a long run of changing values in which the frame
// always equals a full redraw and changes only where a gauge's value did.
#include "engine/cockpit/CockpitPanel.h"
#include "engine/cockpit/Gauge.h"
#include "engine/cockpit/PanelGauges.h"
#include "engine/cockpit/PanelLayout.h"
#include "engine/cockpit/PanelFeed.h"
#include "engine/cockpit/RoundDisplays.h"
#include "engine/core/EngineState.h"
#include "engine/render/DisplayRecord.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

using namespace sim;

namespace {

// A display of one class with the panel picture drawn into it.
struct PanelScreen {
    int cls;
    int variant;
    int w, h;
    std::vector<uint8_t> pixels;
    DisplayRecord display{};
    explicit PanelScreen(int c, int v = 0) : cls(c), variant(v) {
        w = panel_layout::kScreenW[c];
        h = panel_layout::kScreenH[c];
        pixels.assign(size_t(w) * h, 0x55);
        display.surface = pixels.data();
        display.pitch = uint16_t(w);
        display.width = int16_t(w);
        display.height = int16_t(h);
        display.resolutionClass = int16_t(c);
        const uint8_t* picture = Picture();
        const int16_t top = int16_t(v ? panel_layout::kLoweredOffset[c] : 0);
        const Rect16 clip{top, 0, int16_t(top + h - 1), int16_t(w)};
        BlitRleSprite(picture, clip, pixels.data(), w, SpritePos{0, 0}, h);
    }
    const uint8_t* Picture() const { return FindPanelResource("SPDX", uint32_t(901 + cls)); }
    std::unique_ptr<CPanelGauges> Gauges() {
        auto g = std::make_unique<CPanelGauges>(&display);
        g->Layout(GaugeWindow(cls, variant), int16_t(variant));
        g->LoadResources(Picture());
        return g;
    }
    uint8_t At(int x, int y) const { return pixels[size_t(y) * w + x]; }
};

class GaugeTest : public ::testing::Test {
protected:
    void SetUp() override { ResetGaugeShared(); }
    void TearDown() override { ResetGaugeShared(); }
};

// Pixels that differ between two screens, inside a rectangle.
int Differ(const PanelScreen& a, const PanelScreen& b, const Rect16& r) {
    int n = 0;
    for (int y = r.top; y < r.bottom; ++y)
        for (int x = r.left; x < r.right; ++x)
            n += a.At(x, y) != b.At(x, y);
    return n;
}

bool SameScreen(const PanelScreen& a, const PanelScreen& b) {
    return a.pixels == b.pixels;
}

} // namespace

TEST(GaugeMathTest, BinaryToBcdAndBack) {
    struct Case {
        uint32_t v, bcd;
        const char* text;
    } cases[] = {
        {0, 0, "00000000"},
        {9, 0x9, "00000009"},
        {10, 0x10, "00000010"},
        {9999, 0x9999, "00009999"},
        {99999999, 0x99999999, "99999999"},
        {100000000, 0xFFFFFFFF, nullptr},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(BinaryToBcd(c.v), c.bcd) << c.v;
        if (c.text) {
            char out[9];
            BcdToAscii(c.bcd, out);
            EXPECT_STREQ(out, c.text);
        }
    }
}

TEST(GaugeMathTest, ClockHandsAndClimbScale) {
    // Clock in 1/60 s: the hour hand turns once in 12 hours (104/4096 a
    // sixtieth, slightly fast), the minute hand once an hour.
    EXPECT_EQ(CClockGauge::HourAngle(0), 0);
    EXPECT_EQ(CClockGauge::MinuteAngle(0), 0);
    EXPECT_EQ(CClockGauge::MinuteAngle(54000), uint16_t((54000LL * 311) >> 10));
    // Past 12 hours the hands read as 12 hours earlier; past a full turn
    // of the hour hand the angle wraps.
    for (int32_t c : {0, 3600, 54000, 1000000, 2591999}) {
        EXPECT_EQ(CClockGauge::HourAngle(c + 2592000), CClockGauge::HourAngle(c)) << c;
        EXPECT_EQ(CClockGauge::MinuteAngle(c + 2592000), CClockGauge::MinuteAngle(c)) << c;
    }
    // The minute hand closes its turn at the hour.
    EXPECT_EQ(CClockGauge::MinuteAngle(215999 - 59), uint16_t(((215999LL - 59) * 311) >> 10));
    EXPECT_EQ(CClockGauge::MinuteAngle(216000), 0);

    // Climb: 1 000 ft/min steps, each narrower, limited at 6 000 ft/min.
    struct ClimbCase {
        int32_t climb, angle;
    } climbs[] = {
        {0, 0},           {10000, 9102},     {20000, 15474},    {30000, 20024},
        {40000, 23665},   {50000, 27306},    {60000, 30947},    {90000, 30947},
        {-10000, -9102},  {-90000, -30947},  {5000, 4551},
    };
    for (const ClimbCase& c : climbs)
        EXPECT_EQ(CClimbNeedleGauge::ClimbAngle(c.climb), c.angle) << c.climb;
}

TEST_F(GaugeTest, NeedlesAtTheirLimitsAndPastFullScale) {
    // Each needle kind: the same angle twice draws nothing, full scale and
    // past it equal their wrapped angle, and a fresh gauge at the final
    // value leaves the same pixels as one moved there step by step.
    struct Case {
        const char* name;
        void (*feed)(GaugeFeed&, int32_t);
        int32_t values[4];
        int32_t equalTo;  // a value that must draw the same as values[3]
        int variant = 0;
    } cases[] = {
        {"airspeed past 600 kts",
         [](GaugeFeed& f, int32_t v) { f.airspeedNeedle = uint16_t(int64_t(v) * 1789133 / 16384); },
         {0, 300, 599, 660},
         60},
        // The heading dial and the compass strip (XORed: only the change
        // between the old and the new window) past 360 degrees.
        {"heading and compass strip across north",
         [](GaugeFeed& f, int32_t v) { f.heading = uint16_t(v); },
         {65000, 65535, 0, 65536 + 200},
         200},
        {"flap dial past full flaps",
         [](GaugeFeed& f, int32_t v) {
             f.change = 0x04;
             f.flapAngle = v;
         },
         {0, 8000, 16383, 20000},
         16384},
        {"flap dial below up", [](GaugeFeed& f, int32_t v) {
             f.change = 0x04;
             f.flapAngle = v;
         },
         {16384, 300, 0, -500},
         0},
        // The altimeter: both needles and the digits through 10 000 feet
        // (the short needle's turn), and past 100 000 feet where the five
        // cells show the feet below the next 100 000.
        {"altimeter past 10 000 ft", [](GaugeFeed& f, int32_t v) { f.altitude = v; },
         {95000, 99990, 100000, 100130},
         100130},
        {"altimeter past 100 000 ft", [](GaugeFeed& f, int32_t v) { f.altitude = v; },
         {999000, 999999, 1000000, 1000500},
         1000500},
        // The fuel gauge (lowered view): empty, full and past full (the
        // needles stop at 60 000), the total's cells past 99 999.
        {"fuel at empty and past full",
         [](GaugeFeed& f, int32_t v) {
             f.change = 0x08;
             f.lowered = 1;
             f.fuelLeft = f.fuelRight = v;
             f.fuelTotal = 100000 + std::min(v, 60000) / 10;
         },
         {0, 60000, 1, 70000},
         60000,
         1},
        {"climb past 6000 ft/min", [](GaugeFeed& f, int32_t v) { f.climb = v; },
         {0, 59000, 60000, 120000},
         60000},
        {"descent past 6000 ft/min", [](GaugeFeed& f, int32_t v) { f.climb = v; },
         {0, -30000, -60000, -99999},
         -60000},
        {"g-meter", [](GaugeFeed& f, int32_t v) { f.gNeedle = uint16_t(v); },
         {0, 21845, 43690, 65536 + 100},
         100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ResetGaugeShared();
        PanelScreen moved(0, c.variant), fresh(0, c.variant);
        GaugeFeed f;
        {
            auto g = moved.Gauges();
            for (int32_t v : c.values) {
                c.feed(f, v);
                g->Update(f);
            }
            // The gauge drew (it lies in the view's window).
            EXPECT_NE(moved.pixels, PanelScreen(0, c.variant).pixels);
            // Repeating the last value changes nothing.
            const std::vector<uint8_t> before = moved.pixels;
            g->Update(f);
            EXPECT_EQ(moved.pixels, before);
        }
        ResetGaugeShared();
        {
            GaugeFeed e;
            c.feed(e, c.equalTo);
            auto g = fresh.Gauges();
            g->Update(e);
        }
        EXPECT_TRUE(SameScreen(moved, fresh));
    }
}

TEST_F(GaugeTest, ClockMovesOnlyOnWholeMinutesAndRedrawsBothHands) {
    PanelScreen s(0);
    auto g = s.Gauges();
    GaugeFeed f;
    f.clock = 12 * 216000 - 30 * 3600;  // 11:30
    g->Update(f);
    const std::vector<uint8_t> at1130 = s.pixels;
    // Less than a minute of clock: nothing moves.
    f.clock += 3599;
    g->Update(f);
    EXPECT_EQ(s.pixels, at1130);
    // 30 minutes later, past 12: both hands move; the result is that of a
    // clock drawn fresh at that time (the hands cross and neither loses
    // pixels to the other's erase).
    f.clock = 12 * 216000 + 3599;
    g->Update(f);
    EXPECT_NE(s.pixels, at1130);
    PanelScreen fresh(0);
    ResetGaugeShared();
    auto h = fresh.Gauges();
    h->Update(f);
    EXPECT_TRUE(SameScreen(s, fresh));
    // Hands moved one at a time across each other, every minute for two
    // hours, still equal a fresh drawing.
    for (int m = 0; m < 120; ++m) {
        f.clock += 3600;
        g->Update(f);
    }
    PanelScreen fresh2(0);
    auto h2 = fresh2.Gauges();
    h2->Invalidate();
    h2->Update(f);
    EXPECT_TRUE(SameScreen(s, fresh2));
}

TEST_F(GaugeTest, ReadoutsShowTheirDigitsAcrossTheRoll) {
    // Counters and the two-digit readout: a value drawn after a run of
    // others (9 to 10 and back, 9999, the two-digit limit) equals it drawn
    // on a clean panel, and cells a longer number used go back to the
    // panel's own picture.
    struct Case {
        const char* name;
        std::vector<int32_t> run;
        int32_t equalTo;
    } cases[] = {
        {"9 to 10 and back", {9, 10, 9}, 9},
        {"999 and then 0", {999, 1000, 0}, 0},
        {"counting past 99", {98, 99, 100, 101}, 101},
        {"counting down past 100", {100, 99}, 99},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PanelScreen a(0), b(0);
        {
            auto g = a.Gauges();
            GaugeFeed f;
            for (int32_t v : c.run) {
                f.chaff = v;
                f.salvo = v;
                f.change = 0x10;
                g->Update(f);
            }
        }
        {
            auto g = b.Gauges();
            GaugeFeed f;
            f.chaff = c.equalTo;
            f.salvo = c.equalTo;
            f.change = 0x10;
            g->Update(f);
        }
        // The chaff counter has three cells: 1000 shows 000.
        const Rect16 chaff = [&] {
            CPanelGauges tmp(&a.display);
            return tmp.chaffLeft.rect;
        }();
        EXPECT_EQ(Differ(a, b, chaff), 0);
    }
    // The two-digit readout shows 99 for 150, and a counter of 0 one digit.
    PanelScreen s99(0), s150(0), s0(0);
    for (auto [screen, v] : {std::pair{&s99, 99}, std::pair{&s150, 150}, std::pair{&s0, 0}}) {
        auto g = screen->Gauges();
        GaugeFeed f;
        f.salvo = v;
        f.chaff = v;
        f.change = 0x10;
        g->Update(f);
    }
    CPanelGauges tmp(&s99.display);
    EXPECT_EQ(Differ(s99, s150, tmp.salvo.rect), 0);
    EXPECT_GT(Differ(s99, s0, tmp.salvo.rect), 0);
    PanelScreen clean(0);
    // 0 draws in the rightmost cell only.
    const Rect16 r = tmp.chaffLeft.rect;
    const Rect16 left{r.top, r.left, r.bottom, int16_t(r.right - 8)};
    const Rect16 right{r.top, int16_t(r.right - 8), r.bottom, r.right};
    EXPECT_EQ(Differ(s0, clean, left), 0);
    EXPECT_GT(Differ(s0, clean, right), 0);
}

TEST_F(GaugeTest, DigitRollCarriesOnlyThroughNines) {
    PanelScreen s(0);
    auto g = s.Gauges();
    CDigitReadout& d = g->chaffLeft;
    ASSERT_TRUE(d.Prepare(d.rect));
    const int gh = CDigitReadout::GlyphHeight(1);
    const uint8_t* strip = CDigitReadout::DigitStrip(1);
    // 19 with a half roll: the 9 and the 1 both move half a glyph; 18 with
    // the same roll moves only the 8.
    struct Case {
        uint32_t v;
        int rolls[3];
        int digits[3];
    } cases[] = {
        {(0x19u << 4) | 5, {5, 5, 0}, {9, 1, 0}},
        {(0x18u << 4) | 5, {5, 0, 0}, {8, 1, 0}},
        {(0x99u << 4) | 5, {5, 5, 5}, {9, 9, 0}},
        {(0x7u << 4), {0, 0, 0}, {7, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.v);
        d.Draw(c.v);
        for (int k = 0; k < 3; ++k)
            EXPECT_EQ(d.glyphs[k], strip + (1 + c.digits[k]) * gh + c.rolls[k]) << k;
    }
}

TEST_F(GaugeTest, LampsKnobsAndIndicators) {
    PanelScreen s(0);
    auto g = s.Gauges();
    CSpriteGauge* lamp = g->Lamp(46);
    ASSERT_TRUE(lamp->active);
    PanelScreen clean(0);
    GaugeFeed f;
    f.gunReady = 1;
    g->Update(f);
    const int lit = Differ(s, clean, lamp->rect);
    EXPECT_GT(lit, 0);
    // Off again: the lamp's dark frame covers the same pixels.
    f.gunReady = 0;
    g->Update(f);
    const std::vector<uint8_t> dark = s.pixels;
    g->Update(f);
    EXPECT_EQ(s.pixels, dark);
    // A frame past the count draws nothing.
    lamp->DrawFrame(2);
    EXPECT_EQ(s.pixels, dark);
    // The knob's four frames differ.
    std::vector<std::vector<uint8_t>> knob;
    for (uint8_t k = 0; k < 4; ++k) {
        f.change = 0x00100000;
        f.selectorFrame = k;
        g->Update(f);
        knob.push_back(s.pixels);
    }
    for (int a = 0; a < 4; ++a)
        for (int b = a + 1; b < 4; ++b)
            EXPECT_NE(knob[a], knob[b]) << a << " " << b;
    // Gear lamps: up, down, moving for each leg; a field of 0 keeps a lamp.
    f.change = 0x04;
    f.gearWord = 2 | 2 << 3 | 2 << 6;
    g->Update(f);
    const std::vector<uint8_t> down = s.pixels;
    f.gearWord = 0;
    g->Update(f);
    EXPECT_EQ(s.pixels, down);
    f.gearWord = 1 | 4 << 3 | 2 << 6;
    g->Update(f);
    EXPECT_NE(s.pixels, down);
    // Leg 2 stayed down: its lamp as before; legs 0 and 1 changed.
    PanelScreen downScreen(0);
    downScreen.pixels = down;
    EXPECT_EQ(Differ(s, downScreen, g->gear.lamps[2]), 0);
    EXPECT_GT(Differ(s, downScreen, g->gear.lamps[0]), 0);
    EXPECT_GT(Differ(s, downScreen, g->gear.lamps[1]), 0);
}

TEST_F(GaugeTest, SlipBallJumpsThenStepsOnePixel) {
    PanelScreen s(0);
    auto g = s.Gauges();
    CSlipBall& b = g->slip;
    ASSERT_TRUE(b.active);
    GaugeFeed f;
    f.slip = 256;
    g->Update(f);
    EXPECT_EQ(b.position, b.travel);
    f.slip = -256;
    for (int k = 1; k <= b.travel; ++k) {
        g->Update(f);
        EXPECT_EQ(b.position, b.travel - k);
    }
    g->Update(f);
    EXPECT_EQ(b.position, 0);
    // Resting at the left equals a ball drawn there fresh.
    PanelScreen fresh(0);
    ResetGaugeShared();
    auto h = fresh.Gauges();
    h->Update(f);
    EXPECT_EQ(Differ(s, fresh, b.rect), 0);
}

TEST_F(GaugeTest, GaugesOutsideTheWindowStayDark) {
    PanelScreen s(0);
    CPanelGauges g(&s.display);
    // The panel's gauges lie within both views' windows; one above row 190
    // is off in the lowered view, one below row 480 in the normal view.
    g.Layout(GaugeWindow(0, 1), 1);
    EXPECT_TRUE(g.airspeed.active);
    EXPECT_TRUE(g.engine[0].active);
    EXPECT_TRUE(g.rounds.active);
    g.Layout(GaugeWindow(0, 0), 0);
    EXPECT_FALSE(g.engine[0].active);
    EXPECT_FALSE(g.rounds.active);
    EXPECT_FALSE(g.Lamp(76)->active);
    g.Layout(GaugeWindow(0, 1), 1);
    g.gMeter.SetRect(Rect16{100, 10, 150, 60});
    EXPECT_EQ(g.gMeter.SetActiveWithin(GaugeWindow(0, 1)), 0);
    EXPECT_EQ(g.gMeter.SetActiveWithin(GaugeWindow(0, 0)), 1);
    g.gMeter.SetRect(Rect16{500, 10, 550, 60});
    EXPECT_EQ(g.gMeter.SetActiveWithin(GaugeWindow(0, 0)), 0);
    EXPECT_EQ(g.gMeter.SetActiveWithin(GaugeWindow(0, 1)), 1);
    g.Layout(GaugeWindow(0, 0), 0);
    EXPECT_TRUE(g.airspeed.active);
    // A needle poking out of the window never draws.
    g.airspeed.SetRect(Rect16{-5, 10, 40, 60});
    EXPECT_EQ(g.airspeed.SetActiveWithin(GaugeWindow(0, 0)), 0);
}

TEST_F(GaugeTest, AnotherClassRebuildsBackgroundsAndFrames) {
    PanelScreen a(0);
    auto g0 = a.Gauges();
    const uint8_t* lamp0 = GaugeShared().sprites[19];
    const uint8_t* bg0 = GaugeShared().backgrounds[2];
    ASSERT_NE(lamp0, nullptr);
    ASSERT_NE(bg0, nullptr);
    g0.reset();
    PanelScreen b(2);
    auto g2 = b.Gauges();
    EXPECT_NE(GaugeShared().sprites[19], lamp0);
    EXPECT_EQ(SpriteWidth(GaugeShared().sprites[19]),
              panel_layout::GaugeScaled(2, panel_layout::kLampSize));
    ASSERT_NE(GaugeShared().backgrounds[2], nullptr);
    // 42 and 44 share their art: one slot.
    EXPECT_EQ(g2->Lamp(42)->firstSlot, g2->Lamp(44)->firstSlot);
}

// ---- a long flight ------------------------------------------------------

namespace {

struct Walk {
    uint32_t seed = 12345;
    int32_t Next(int32_t n) {
        seed = seed * 1664525u + 1013904223u;
        return int32_t((seed >> 8) % uint32_t(n));
    }
};

// The gauge whose rectangle holds a pixel, and whether its value changed.
bool ValueChanged(int id, const GaugeFeed& a, const GaugeFeed& b) {
    switch (id) {
    case 1: return a.clock / 3600 != b.clock / 3600;
    case 2: return a.airspeedNeedle != b.airspeedNeedle;
    case 3: return a.heading != b.heading;
    case 4: return a.climb != b.climb;
    case 18: return a.gNeedle != b.gNeedle;
    case 37: return a.hudDamaged != b.hudDamaged;
    case 46: return a.gunReady != b.gunReady;
    case 47: return a.slow != b.slow;
    case 48: return a.buffet != b.buffet;
    case 49: return a.caution != b.caution;
    case 53: return a.brake != b.brake;
    case 61: return a.fire[0] != b.fire[0];
    case 62: return a.fire[1] != b.fire[1];
    case 63: return a.fire[2] != b.fire[2];
    case 60: return a.slip != b.slip;
    case 77: return a.chaff != b.chaff;
    case 78: return a.flares != b.flares;
    case 79: return a.salvo != b.salvo;
    case 75: return a.autopilot != b.autopilot;
    case 45: return a.ecm != b.ecm;
    case 50: return a.stability != b.stability;
    case 91: return a.threatChanged != b.threatChanged;
    case 35: return a.selectorFrame != b.selectorFrame;
    case 55: return a.gearWord != b.gearWord;
    case 58: return a.approach != b.approach || a.gearDown != b.gearDown;
    case 15: return a.gunRounds != b.gunRounds;
    case 16: return a.quantity != b.quantity;
    case 17: return a.interval != b.interval;
    case 41: return false;
    case 42: return a.fastGun != b.fastGun;
    case 44: return a.masterArm != b.masterArm;
    case 76: return a.releaseFrame != b.releaseFrame;
    case 0: return a.flapAngle != b.flapAngle;
    case 5: return a.altitude != b.altitude;
    case 14: return a.fuelTotal != b.fuelTotal;
    case 19: return a.heading != b.heading;
    default:
        if (id >= 64 && id <= 74) return a.stationLamps[id - 64] != b.stationLamps[id - 64];
        if (id >= 80 && id <= 90) return a.storeTypes[id - 80] != b.storeTypes[id - 80];
        if (id >= 20 && id <= 24) return a.threatLamps[id - 20] != b.threatLamps[id - 20];
        if (id >= 25 && id <= 28) return a.pageLamps[id - 25] != b.pageLamps[id - 25];
        if (id >= 30 && id <= 34) return a.switchLamps[id - 30] != b.switchLamps[id - 30];
        if (id >= 6 && id <= 13) return a.engineNeedles[id - 6] != b.engineNeedles[id - 6];
        return true;
    }
}

} // namespace

TEST_F(GaugeTest, TwoThousandFramesEqualAFullRedrawAndChangeOnlyWhatChanged) {
    for (auto [cls, variant] : {std::pair{0, 0}, std::pair{2, 0}, std::pair{0, 1}, std::pair{3, 1}}) {
        SCOPED_TRACE(cls * 10 + variant);
        ResetGaugeShared();
        PanelScreen s(cls, variant);
        auto g = s.Gauges();
        std::vector<std::pair<int, Rect16>> rects;
        for (const auto& p : panel_layout::kGaugePlaces) {
            const auto q = panel_layout::PlaceRect(cls, p);
            // Screen rows: the lowered view shows the picture moved up.
            const int dy = variant ? panel_layout::kLoweredOffset[cls] : 0;
            rects.push_back({p.id, Rect16{int16_t(q.top - dy), int16_t(q.left), int16_t(q.bottom - dy),
                                          int16_t(q.right)}});
        }
        // The attitude and bank displays (ids of their own here), on the
        // lower panel: drawn in the lowered view only.  The ladder's rungs
        // end on the chord's ends and its axis on the disc's edge, rounded
        // to the pixel: up to one pixel past the attitude display's
        // rectangle, on its bezel.
        for (int k = 0; k < 2; ++k) {
            const auto q = panel_layout::RoundRect(cls, k);
            const int dy = variant ? panel_layout::kLoweredOffset[cls] : 0, past = k == 0 ? 1 : 0;
            rects.push_back({1000 + k, Rect16{int16_t(q.top - dy - past), int16_t(q.left - past),
                                              int16_t(q.bottom - dy + past), int16_t(q.right + past)}});
        }
        Walk w;
        GaugeFeed f, last;
        f.change = 0xFFFFFFFF;
        f.clock = 10 * 216000;
        f.altitude = 95000;
        int hardTurnFrames = 0;
        // The attitude: pitch and roll as signed 16-bit angles.
        int16_t pitch = 0, roll = 0, lastPitch = 0, lastRoll = 0;
        Walk aw;
        aw.seed = 777;
        for (int frame = 0; frame < 2000; ++frame) {
            last = f;
            lastPitch = pitch;
            lastRoll = roll;
            f.change = uint32_t(w.Next(4) == 0 ? 0x10 : 0) | uint32_t(w.Next(8) == 0 ? 0x04 : 0) |
                       uint32_t(w.Next(8) == 0 ? 0x00110000 : 0);
            if (frame == 0)
                f.change = 0xFFFFFFFF;
            // A hard turn for a stretch: every needle moves each frame.
            const bool hard = (frame / 250) % 2 == 1;
            hardTurnFrames += hard;
            const int32_t step = hard ? 900 : 40;
            f.heading = uint16_t(f.heading + (hard ? 700 : w.Next(3) - 1));
            // Rolling through every bank in the hard turns, looping now and
            // then; level stretches keep still.
            // (A walk of their own: the gauges' stays as it was.)
            if (hard || aw.Next(3) == 0) {
                roll = int16_t(roll + (hard ? 1100 : aw.Next(201) - 100));
                pitch = int16_t(std::clamp(pitch + (hard ? 600 : 40) * (aw.Next(3) - 1), -16384, 16383));
            }
            if (aw.Next(300) == 0)
                pitch = int16_t(aw.Next(2) ? 16383 : -16384);
            f.airspeedNeedle = uint16_t(f.airspeedNeedle + w.Next(2 * step + 1) - step);
            f.gNeedle = uint16_t(f.gNeedle + w.Next(2 * step + 1) - step);
            f.climb = std::clamp(f.climb + w.Next(2001) - 1000, -70000, 70000);
            f.slip = std::clamp(f.slip + w.Next(9) - 4, -256, 256);
            if (w.Next(5) == 0)
                f.clock += 3600 * (1 + w.Next(3));
            if (w.Next(400) == 0)
                f.clock += 108000;
            f.hudDamaged = uint8_t(w.Next(50) == 0 ? !f.hudDamaged : f.hudDamaged);
            f.gunReady = uint8_t(w.Next(30) == 0 ? !f.gunReady : f.gunReady);
            f.slow = uint8_t(w.Next(40) == 0 ? !f.slow : f.slow);
            f.buffet = uint8_t(w.Next(20) == 0 ? !f.buffet : f.buffet);
            f.caution = uint8_t(w.Next(60) == 0 ? !f.caution : f.caution);
            f.brake = uint8_t(w.Next(70) == 0 ? !f.brake : f.brake);
            for (uint8_t& x : f.fire)
                x = uint8_t(w.Next(90) == 0 ? !x : x);
            if (w.Next(10) == 0)
                f.chaff = std::max(0, f.chaff + w.Next(41) - 20 + 5);
            if (w.Next(10) == 0)
                f.flares = w.Next(1200);
            if (f.change & 0x10) {
                f.salvo = w.Next(130);
                f.autopilot = uint8_t(w.Next(2));
                f.ecm = uint8_t(w.Next(2));
                f.stability = uint8_t(w.Next(2));
            }
            if (f.change & 0x00010000)
                for (uint8_t& x : f.threatLamps)
                    x = uint8_t(w.Next(2));
            if (f.change & 0x00100000) {
                for (uint8_t& x : f.switchLamps)
                    x = uint8_t(w.Next(2));
                f.selectorFrame = uint8_t(w.Next(4));
            }
            if (f.change & 0x04) {
                f.gearDown = uint16_t(w.Next(2));
                static constexpr uint32_t kLeg[3] = {1, 2, 4};
                f.gearWord = f.gearDown ? 0x92u
                                        : kLeg[w.Next(3)] | kLeg[w.Next(3)] << 3 | kLeg[w.Next(3)] << 6;
            }
            if (f.gearDown)
                f.approach = uint32_t(w.Next(8));
            f.threatChanged = uint8_t(w.Next(25) == 0 ? !f.threatChanged : f.threatChanged);
            f.lowered = uint16_t(variant);
            if (w.Next(6) == 0) {
                f.change |= 0x20;
                f.gunRounds = std::max(0, f.gunRounds + w.Next(3000) - 1000);
            }
            if (w.Next(12) == 0) {
                f.change |= 0x00080000;
                f.quantity = w.Next(120);
                f.interval = w.Next(120);
                f.releaseFrame = uint8_t(w.Next(5));
                f.masterArm = uint8_t(w.Next(2));
                f.fastGun = uint8_t(w.Next(2));
            }
            for (uint16_t& n : f.engineNeedles)
                n = uint16_t(n + w.Next(2 * step + 1) - step);
            // The altimeter climbs and falls through 10 000 feet and below
            // the sea; the flaps, the fuel and the stations change with
            // their change bits.
            f.altitude = std::clamp(f.altitude + (hard ? 400 : 7) * (w.Next(21) - 9), -2000, 1100000);
            if (f.change & 0x04)
                f.flapAngle = w.Next(18000);
            if (w.Next(9) == 0) {
                f.change |= 0x08;
                f.fuelLeft = w.Next(70000);
                f.fuelRight = w.Next(70000);
                f.fuelTotal = f.fuelLeft + f.fuelRight + (w.Next(3) == 0 ? w.Next(40000) : 0);
            }
            if (w.Next(7) == 0) {
                f.change |= 0x00040000;
                static constexpr int8_t kTypes[6] = {0, 2, 12, 15, 20, 99};
                for (int k = 0; k < 11; ++k) {
                    f.stationLamps[k] = uint8_t(w.Next(16));
                    f.storeTypes[k] = kTypes[w.Next(6)];
                }
            }

            const std::vector<uint8_t> before = s.pixels;
            g->Update(f);
            FeedSpriteHorizon(g->round, roll);
            FeedHorizon(g->round, pitch, roll);
            // Pixels changed only inside gauges whose value changed.
            // (The first frame draws every gauge.)
            int stray = frame == 0 ? 5 : 0;
            for (int y = 0; y < s.h && stray < 5; ++y)
                for (int x = 0; x < s.w; ++x) {
                    const size_t k = size_t(y) * s.w + x;
                    if (before[k] == s.pixels[k])
                        continue;
                    bool ok = false;
                    for (const auto& [id, r] : rects)
                        if (x >= r.left && x < r.right && y >= r.top && y < r.bottom &&
                            (ValueChanged(id, last, f) || id == 55 || id == 58 ||
                             (id == 1000 && (pitch != lastPitch || roll != lastRoll)) ||
                             (id == 1001 && roll != lastRoll)))
                            ok = true;
                    if (!ok) {
                        ADD_FAILURE() << "frame " << frame << ": pixel " << x << "," << y;
                        ++stray;
                    }
                }
            // The frame equals every gauge drawn fresh on a clean picture
            // (the slip ball where it stands: it steps one pixel a frame).
            PanelScreen full(cls, variant);
            CPanelGauges fresh(&full.display);
            fresh.Layout(GaugeWindow(cls, variant), int16_t(variant));
            fresh.LoadResources(full.Picture());
            fresh.slip.started = 1;
            fresh.slip.position = g->slip.position;
            GaugeFeed all = f;
            all.change = 0xFFFFFFFF;
            // The clock shows the last whole minute it moved to.
            all.clock = g->clock.lastClock;
            fresh.Update(all);
            FeedSpriteHorizon(fresh.round, roll);
            FeedHorizon(fresh.round, pitch, roll);
            g->Rebase(&s.display);
            if (!SameScreen(s, full)) {
                for (size_t k = 0; k < s.pixels.size(); ++k)
                    if (s.pixels[k] != full.pixels[k]) {
                        ADD_FAILURE() << "first difference at " << k % size_t(s.w) << ","
                                      << k / size_t(s.w);
                        break;
                    }
                FAIL() << "frame " << frame;
            }
        }
        EXPECT_GT(hardTurnFrames, 500);
        // The two horizon displays drew in the lowered view, and only there
        // (the normal view does not show the lower panel).
        {
            int sky = 0;
            for (int k = 0; k < 2; ++k) {
                const auto q = panel_layout::RoundRect(cls, k);
                const int dy = panel_layout::kLoweredOffset[cls];
                if (variant)
                    for (int y = q.top - dy; y < q.bottom - dy; ++y)
                        for (int x = q.left; x < q.right; ++x)
                            sky += (s.At(x, y) & ~0x0C) == 0xE0;
            }
            if (variant) {
                EXPECT_GT(sky, 1000);
            }
            EXPECT_EQ(g->round->horizon.Ready(), variant == 1);
            EXPECT_EQ(g->round->bank.Ready(), variant == 1);
        }
        // The flight reached past 10 000 feet and the new gauges drew.
        EXPECT_GT(g->altimeter.lastValue, int32_t(BinaryToBcd(100000)));
        EXPECT_EQ(g->altimeter.first.drawn, 1);
        if (variant == 1) {
            EXPECT_EQ(g->fuel.left.drawn, 1);
            EXPECT_NE(g->stations[3].lastValue, CGauge::kUnset);
        } else {
            EXPECT_EQ(g->compass.drawn, 1);
            EXPECT_EQ(g->flap.drawn, 1);
        }
    }
}

// The altimeter's and the fuel gauge's digits: which glyph each cell holds
// (the rightmost altimeter cell rolls a 0 with the feet), needles' angles,
// and a reading below the sea shown as 1 000 000 tenths less.
TEST_F(GaugeTest, AltimeterAndFuelGaugeDigits) {
    // One turn per 1 000 feet and per 10 000 feet.
    struct AngleCase {
        int32_t tenths;
        uint16_t first, second;
    } angles[] = {
        {0, 0, 0},           {2500, 16384, 1638},  {5000, 32768, 3277},
        {10000, 0, 6554},    {50000, 0, 32770},    {99990, 65470, 65533},
        {100000, 0, 0},
    };
    for (const AngleCase& a : angles) {
        EXPECT_EQ(CAltimeter::FirstAngle(a.tenths), a.first) << a.tenths;
        EXPECT_EQ(CAltimeter::SecondAngle(a.tenths), a.second) << a.tenths;
    }
    // The fuel needles part from the bottom and stop at 60 000.
    EXPECT_EQ(CFuelGauge::LeftAngle(0), 34768);
    EXPECT_EQ(CFuelGauge::RightAngle(0), 30768);
    EXPECT_EQ(CFuelGauge::LeftAngle(60000), CFuelGauge::LeftAngle(90000));
    EXPECT_EQ(CFuelGauge::RightAngle(-5), CFuelGauge::RightAngle(0));

    for (int cls : {0, 3}) {
        SCOPED_TRACE(cls);
        const int16_t index = int16_t(cls + 1);
        const int gh = CDigitReadout::GlyphHeight(index);
        const uint8_t* strip = CDigitReadout::DigitStrip(index);
        const uint8_t* zeros = CAltimeter::ZeroStrip(index);
        auto glyph = [&](int d) { return strip + (1 + d) * gh; };
        struct Case {
            int32_t tenths;
            int cells;
            int digits[4];  // tens, hundreds, thousands, ten thousands (-1 blank)
            int feet;
        } cases[] = {
            {84500, 4, {5, 4, 8, -1}, 0},
            {999900, 5, {9, 9, 9, 9}, 0},
            {123470, 5, {4, 3, 2, 1}, 7},
            {30, 1, {-1, -1, -1, -1}, 3},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.tenths);
            ResetGaugeShared();
            PanelScreen s(cls);
            auto g = s.Gauges();
            GaugeFeed f;
            f.altitude = c.tenths;
            g->Update(f);
            const CAltimeter& alt = g->altimeter;
            EXPECT_EQ(alt.shownCells, c.cells);
            EXPECT_EQ(alt.glyphs[0], zeros + (c.feet * gh + 5) / 10);
            for (int k = 0; k < 4; ++k) {
                if (c.digits[k] >= 0) {
                    EXPECT_EQ(alt.glyphs[k + 1], glyph(c.digits[k])) << k;
                }
            }
        }
        // 50 tenths below the sea reads as 999 950 tenths.
        ResetGaugeShared();
        PanelScreen below(cls), wrapped(cls);
        {
            auto g = below.Gauges();
            GaugeFeed f;
            f.altitude = -50;
            g->Update(f);
        }
        ResetGaugeShared();
        {
            auto g = wrapped.Gauges();
            GaugeFeed f;
            f.altitude = 1000000 - 50;
            g->Update(f);
        }
        EXPECT_TRUE(SameScreen(below, wrapped));

        // The fuel total: its last digit is the roll of the last cell.
        ResetGaugeShared();
        PanelScreen low(cls, 1);
        auto g = low.Gauges();
        GaugeFeed f;
        f.lowered = 1;
        f.change = 0x08;
        f.fuelLeft = 5000;
        f.fuelRight = 4000;
        f.fuelTotal = 12345;
        g->Update(f);
        EXPECT_EQ(g->fuel.shownCells, 4);
        EXPECT_EQ(g->fuel.glyphs[0], glyph(4) + CDigitReadout::Roll(index, 5));
        EXPECT_EQ(g->fuel.glyphs[3], glyph(1));
        EXPECT_EQ(g->fuel.left.drawn, 1);
        EXPECT_EQ(g->fuel.right.drawn, 1);
    }
}

// The compass strip on the screen: at each heading the window's centre
// column carries the 30-degree mark of the heading, and every window is the
// strip's XOR 0x0F over the white window.
TEST_F(GaugeTest, CompassStripShowsTheHeadingAtItsCentre) {
    for (int cls = 0; cls < 4; ++cls) {
        SCOPED_TRACE(cls);
        ResetGaugeShared();
        PanelScreen s(cls);
        auto g = s.Gauges();
        const panel_layout::GaugeRect r = panel_layout::DrumRect(cls);
        const int rows = panel_layout::kDrumRows[cls], w = r.right - r.left;
        GaugeFeed f;
        for (int deg : {0, 90, 180, 270, 330, 30, 0}) {
            f.heading = uint16_t(deg * 65536 / 360);
            g->Update(f);
            const int bottom = r.top + rows - 1, cx = r.left + w / 2;
            const int marked = (s.At(cx - 1, bottom) == 0xCF) + (s.At(cx, bottom) == 0xCF) +
                               (s.At(cx + 1, bottom) == 0xCF);
            EXPECT_GE(marked, 1) << deg;
            for (int y = r.top; y < r.bottom; ++y)
                for (int x = r.left; x < r.right; ++x)
                    ASSERT_TRUE(s.At(x, y) == 0xC0 || s.At(x, y) == 0xCF) << x << "," << y;
        }
        // The strip's degrees at the window's centre are the heading's.
        const int p = CDrumCounter::Position(int16_t(cls + 1), f.heading);
        EXPECT_EQ(panel_layout::DrumDegrees(cls + 1, p + w / 2) / 5, 0);
    }
}

// The station indicators' lamps by their word and the store labels by the
// station's type (lowered view, where the store panel lies).
TEST_F(GaugeTest, StationIndicatorsAndStoreLabels) {
    for (int cls : {0, 2, 3}) {
        SCOPED_TRACE(cls);
        ResetGaugeShared();
        PanelScreen s(cls, 1);
        auto g = s.Gauges();
        const int dy = panel_layout::kLoweredOffset[cls];
        const CStationIndicator& st = g->stations[4];
        ASSERT_EQ(st.active, 1);
        auto lampColour = [&](int k) {
            const Rect16& l = st.lamps[k].rect;
            return s.At((l.left + l.right) / 2, (l.top + l.bottom) / 2 - dy);
        };
        GaugeFeed f;
        f.change = 0x00040000;
        uint8_t off[4];
        g->Update(f);
        for (int k = 0; k < 4; ++k)
            off[k] = lampColour(k);
        for (uint8_t word : {0x01, 0x03, 0x04, 0x0C, 0x0F, 0x00}) {
            f.stationLamps[4] = word;
            g->Update(f);
            for (int k = 0; k < 4; ++k)
                EXPECT_EQ(lampColour(k) != off[k], ((word >> k) & 1) != 0) << int(word) << " lamp " << k;
        }
        // Labels: a type in the table draws its word, an empty station and a
        // type without a label leave the plate blank.
        const CStoreLabel& label = g->labels[4];
        const Rect16& lr = label.rect;
        auto lit = [&]() {
            int n = 0;
            for (int y = lr.top; y < lr.bottom; ++y)
                for (int x = lr.left; x < lr.right; ++x)
                    n += s.At(x, y - dy) == 192;
            return n;
        };
        EXPECT_EQ(lit(), 0);
        const PanelScreen clean(cls, 1);
        for (int8_t type : {int8_t(2), int8_t(12), int8_t(0), int8_t(15), int8_t(17)}) {
            f.storeTypes[4] = type;
            g->Update(f);
            const int32_t n = CStoreLabel::LabelOf(type);
            EXPECT_EQ(lit() > 0, n > 0) << int(type);
            if (n <= 0) {
                EXPECT_EQ(Differ(s, clean, Rect16{int16_t(lr.top - dy), lr.left, int16_t(lr.bottom - dy), lr.right}), 0);
            }
        }
        EXPECT_EQ(CStoreLabel::LabelOf(1), 14);
        EXPECT_EQ(CStoreLabel::LabelOf(23), 18);
        EXPECT_EQ(CStoreLabel::LabelOf(16), -1);
    }
}

TEST_F(GaugeTest, ACountPastEightDigitsShowsNinesAndReadsNoFurther) {
    // Past 99999999 the BCD word is all ones: every nibble shows 9 instead
    // of a glyph beyond the digit strip (at every class).
    for (int cls = 0; cls < 4; ++cls) {
        SCOPED_TRACE(cls);
        ResetGaugeShared();
        PanelScreen big(cls), nines(cls);
        {
            auto g = big.Gauges();
            GaugeFeed f;
            f.flares = 2000000000;
            g->Update(f);
            const int gh = CDigitReadout::GlyphHeight(int16_t(cls + 1));
            const uint8_t* strip = CDigitReadout::DigitStrip(int16_t(cls + 1));
            for (int k = 0; k < 3; ++k)
                EXPECT_EQ(g->flaresLeft.glyphs[k], strip + 10 * gh) << k;
        }
        {
            auto g = nines.Gauges();
            GaugeFeed f;
            f.flares = 999;
            g->Update(f);
        }
        EXPECT_TRUE(SameScreen(big, nines));
    }
}
