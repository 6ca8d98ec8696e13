// The panel's gauges on the built-in panel picture: each kind at its limits
// and across its wrap, and a long run of changing values in which the frame
// always equals a full redraw and changes only where a gauge's value did.
#include "engine/cockpit/CockpitPanel.h"
#include "engine/cockpit/Gauge.h"
#include "engine/cockpit/PanelGauges.h"
#include "engine/cockpit/PanelLayout.h"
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
    } cases[] = {
        {"airspeed past 600 kts",
         [](GaugeFeed& f, int32_t v) { f.airspeedNeedle = uint16_t(int64_t(v) * 1789133 / 16384); },
         {0, 300, 599, 660},
         60},
        {"heading across north",
         [](GaugeFeed& f, int32_t v) { f.heading = uint16_t(v); },
         {65000, 65535, 0, 65536 + 200},
         200},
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
        PanelScreen moved(0), fresh(0);
        GaugeFeed f;
        {
            auto g = moved.Gauges();
            for (int32_t v : c.values) {
                c.feed(f, v);
                g->Update(f);
            }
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
    default:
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
        Walk w;
        GaugeFeed f, last;
        f.change = 0xFFFFFFFF;
        f.clock = 10 * 216000;
        int hardTurnFrames = 0;
        for (int frame = 0; frame < 2000; ++frame) {
            last = f;
            f.change = uint32_t(w.Next(4) == 0 ? 0x10 : 0) | uint32_t(w.Next(8) == 0 ? 0x04 : 0) |
                       uint32_t(w.Next(8) == 0 ? 0x00110000 : 0);
            if (frame == 0)
                f.change = 0xFFFFFFFF;
            // A hard turn for a stretch: every needle moves each frame.
            const bool hard = (frame / 250) % 2 == 1;
            hardTurnFrames += hard;
            const int32_t step = hard ? 900 : 40;
            f.heading = uint16_t(f.heading + (hard ? 700 : w.Next(3) - 1));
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

            const std::vector<uint8_t> before = s.pixels;
            g->Update(f);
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
                            (ValueChanged(id, last, f) || id == 55 || id == 58))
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
