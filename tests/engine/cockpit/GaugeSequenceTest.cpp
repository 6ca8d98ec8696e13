// Seeded value sequences through the panel's gauges on the generated panel
// picture, at every class: after every frame the screen must equal every
// gauge drawn fresh on a clean picture.  The fuel gauge and the altimeter
// (two needles over five digit cells) get sequences of their own: jumps,
// small steps, empty and full tanks, the tanks crossing, the total's and
// the altitude's digits rolling; then every gauge kind at once.
#include "engine/cockpit/CockpitPanel.h"
#include "engine/cockpit/Gauge.h"
#include "engine/cockpit/PanelGauges.h"
#include "engine/cockpit/PanelLayout.h"
#include "engine/render/DisplayRecord.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

using namespace sim;

namespace {

struct Screen {
    int cls, variant, w, h;
    std::vector<uint8_t> pixels;
    DisplayRecord display{};
    Screen(int c, int v) : cls(c), variant(v) {
        w = panel_layout::kScreenW[c];
        h = panel_layout::kScreenH[c];
        pixels.assign(size_t(w) * h, 0x55);
        display.surface = pixels.data();
        display.pitch = uint16_t(w);
        display.width = int16_t(w);
        display.height = int16_t(h);
        display.resolutionClass = int16_t(c);
        Repaint();
    }
    // The panel picture drawn again over the whole screen.
    void Repaint() {
        const int16_t top = int16_t(variant ? panel_layout::kLoweredOffset[cls] : 0);
        const Rect16 clip{top, 0, int16_t(top + h - 1), int16_t(w)};
        BlitRleSprite(Picture(), clip, pixels.data(), w, SpritePos{0, 0}, h);
    }
    const uint8_t* Picture() const { return FindPanelResource("SPDX", uint32_t(901 + cls)); }
    std::unique_ptr<CPanelGauges> Gauges() {
        auto g = std::make_unique<CPanelGauges>(&display);
        g->Layout(GaugeWindow(cls, variant), int16_t(variant));
        g->LoadResources(Picture());
        return g;
    }
};

struct Rng {
    uint32_t seed;
    int32_t Next(int32_t n) {
        seed = seed * 1664525u + 1013904223u;
        return int32_t((seed >> 8) % uint32_t(n));
    }
    int32_t Between(int32_t lo, int32_t hi) { return lo + Next(hi - lo + 1); }
};

// A sequence moves the feed one frame on (the frame number given).
using Step = std::function<void(GaugeFeed&, Rng&, int)>;

// Runs `frames` frames of one seeded sequence at one class and view; an
// empty answer when every frame equalled a fresh drawing, else where the
// first one did not.
std::string RunSequence(int cls, int variant, uint32_t seed, int frames, const Step& step) {
    ResetGaugeShared();
    Screen s(cls, variant);
    auto g = s.Gauges();
    Rng rng{seed};
    GaugeFeed f;
    f.lowered = uint16_t(variant);
    for (int frame = 0; frame < frames; ++frame) {
        f.change = 0;
        const GaugeFeed before = f;
        step(f, rng, frame);
        // Now and then the panel picture is drawn again (the gauges forget
        // what they drew and draw at this update).
        if (frame == 0 || rng.Next(40) == 0) {
            s.Repaint();
            g->Invalidate();
            f.change = 0xFFFFFFFF;
        }
        g->Update(f);
        Screen full(cls, variant);
        {
            CPanelGauges fresh(&full.display);
            fresh.Layout(GaugeWindow(cls, variant), int16_t(variant));
            fresh.LoadResources(full.Picture());
            // The slip ball where it stands (it steps one pixel a frame
            // toward its target: a fresh ball jumps to the first), the
            // clock at the last whole minute it moved to.
            GaugeFeed all = f;
            all.change = 0xFFFFFFFF;
            all.clock = g->clock.lastClock;
            for (all.slip = -256; all.slip < 256; ++all.slip)
                if (((int32_t(g->slip.travel) * (all.slip + 256)) >> 9) == g->slip.position)
                    break;
            fresh.Update(all);
        }
        g->Rebase(&s.display);
        if (s.pixels != full.pixels) {
            size_t k = 0;
            while (s.pixels[k] == full.pixels[k])
                ++k;
            const int x = int(k % size_t(s.w)), y = int(k / size_t(s.w));
            const int dy = variant ? panel_layout::kLoweredOffset[cls] : 0;
            std::ostringstream o;
            for (const auto& p : panel_layout::kGaugePlaces) {
                const auto q = panel_layout::PlaceRect(cls, p);
                if (x >= q.left && x < q.right && y + dy >= q.top && y + dy < q.bottom)
                    o << "gauge " << p.id << ", ";
            }
            o << "class " << cls << " view " << variant << " seed " << seed << " frame " << frame
              << ": pixel " << x << "," << y << " shows " << int(s.pixels[k]) << ", fresh "
              << int(full.pixels[k]) << "; altitude " << before.altitude << " to " << f.altitude
              << ", fuel " << before.fuelLeft << "/" << before.fuelRight << "/" << before.fuelTotal
              << " to " << f.fuelLeft << "/" << f.fuelRight << "/" << f.fuelTotal << ", heading "
              << f.heading << ", airspeed " << f.airspeedNeedle << ", climb " << f.climb;
            return o.str();
        }
    }
    return {};
}

// Every class in the views that show the gauge.
void ExpectEveryFrameFresh(const char* what, std::initializer_list<int> variants, int seeds, int frames,
                           const Step& step) {
    for (int cls = 0; cls < panel_layout::kClasses; ++cls)
        for (int variant : variants)
            for (int k = 0; k < seeds; ++k) {
                const std::string failure =
                    RunSequence(cls, variant, 1000u + 7919u * uint32_t(k), frames, step);
                EXPECT_EQ(failure, "") << what;
                if (!failure.empty())
                    return;
            }
}

// The tanks and the total: a few moves picked at random every frame.
void StepFuel(GaugeFeed& f, Rng& r, int frame) {
    int32_t pods = std::max(0, f.fuelTotal - f.fuelLeft - f.fuelRight);
    switch (frame == 0 ? 0 : r.Next(8)) {
    case 0:  // a jump anywhere, past full too
        f.fuelLeft = r.Next(70001);
        f.fuelRight = r.Next(70001);
        pods = r.Next(3) == 0 ? r.Next(40000) : 0;
        break;
    case 1:  // small steps of both tanks
        f.fuelLeft = std::max(0, f.fuelLeft + r.Between(-400, 400));
        f.fuelRight = std::max(0, f.fuelRight + r.Between(-400, 400));
        break;
    case 2: {  // a tank empty or full
        static constexpr int32_t kEnds[4] = {0, 1, 60000, 70000};
        (r.Next(2) ? f.fuelLeft : f.fuelRight) = kEnds[r.Next(4)];
        break;
    }
    case 3: {  // fuel moved from one tank to the other: the total stays
        const int32_t d = r.Between(-3000, 3000);
        if (f.fuelLeft + d >= 0 && f.fuelRight - d >= 0) {
            f.fuelLeft += d;
            f.fuelRight -= d;
        }
        break;
    }
    case 4: {  // the total's cells rolling: near 1 000, 10 000, 100 000
        static constexpr int32_t kAt[4] = {1000, 10000, 100000, 8765};
        const int32_t total = kAt[r.Next(4)] + r.Between(-30, 30);
        f.fuelLeft = total / 2 - r.Next(total / 4 + 1);
        f.fuelRight = total - f.fuelLeft;
        pods = 0;
        break;
    }
    case 5:  // the total rolling one step
        f.fuelRight = std::max(0, f.fuelRight + r.Between(-3, 3));
        break;
    case 6:  // the pods feed the tanks
        if (pods > 0) {
            const int32_t d = std::min(pods, r.Between(1, 2000));
            pods -= d;
            f.fuelLeft += d / 2;
            f.fuelRight += d - d / 2;
        }
        break;
    default: {
        // A tank at the bounds of the needles' drawing order: 0 and 1, 27 499
        // and 27 500 lie at the same angles, under and over the digits.  A
        // tank on a bound steps across it, half the time with the other
        // tank taking the change (the same total).
        static constexpr int32_t kAt[3] = {0, 27499, 28500};
        const bool l = r.Next(2) != 0;
        int32_t& tank = l ? f.fuelLeft : f.fuelRight;
        int32_t& other = l ? f.fuelRight : f.fuelLeft;
        int32_t v = kAt[r.Next(3)];
        for (int32_t b : kAt)
            if (tank == b || tank == b + 1)
                v = tank == b ? b + 1 : b;
        if (r.Next(2))
            other = std::max(0, other + tank - v);
        tank = v;
        break;
    }
    }
    f.fuelTotal = f.fuelLeft + f.fuelRight + pods;
    f.change |= 0x08;
}

void StepAltitude(GaugeFeed& f, Rng& r, int frame) {
    switch (frame == 0 ? 0 : r.Next(7)) {
    case 0: f.altitude = r.Between(-2000, 1100000); break;
    case 1: f.altitude += r.Between(-60, 60); break;
    case 2: f.altitude += r.Between(-4000, 4000); break;
    case 3: {  // the digits rolling through 1 000, 10 000 and 100 000 feet, the sea
        static constexpr int32_t kAt[5] = {10000, 100000, 1000000, 0, 8765};
        f.altitude = kAt[r.Next(5)] + r.Between(-25, 25);
        break;
    }
    case 4: f.altitude += r.Between(-2, 2); break;
    case 5:  // from above 10 000 feet to the dial's left and back
        // (the long needle at 250 degrees, beside the digit window, over
        // the ten thousands' cell given back)
        f.altitude = f.altitude >= 100000 ? 10000 * r.Between(7, 9) + r.Between(6930, 7070)
                                          : r.Between(100000, 130000);
        break;
    default: break;
    }
    f.altitude = std::clamp(f.altitude, -2000, 1100000);
}

// A uint16 angle: a jump, a step, or one of the values at the ends.
uint16_t MoveAngle(uint16_t a, Rng& r) {
    static constexpr uint16_t kAt[5] = {0, 65535, 32768, 34661, 16384};
    switch (r.Next(6)) {
    case 0: return uint16_t(r.Next(65536));
    case 1: return uint16_t(a + r.Between(-900, 900));
    case 2: return uint16_t(kAt[r.Next(5)] + r.Between(-2, 2));
    case 3: return uint16_t(a + r.Between(-3, 3));
    default: return a;
    }
}

void StepEverything(GaugeFeed& f, Rng& r, int frame) {
    f.airspeedNeedle = MoveAngle(f.airspeedNeedle, r);
    f.heading = MoveAngle(f.heading, r);
    f.gNeedle = MoveAngle(f.gNeedle, r);
    for (uint16_t& n : f.engineNeedles)
        n = MoveAngle(n, r);
    switch (r.Next(4)) {
    case 0: f.climb = r.Between(-70000, 70000); break;
    case 1: f.climb = std::clamp(f.climb + r.Between(-800, 800), -70000, 70000); break;
    default: break;
    }
    f.slip = r.Next(3) == 0 ? r.Between(-300, 300) : f.slip;
    if (r.Next(4) == 0)
        f.clock += 3600 * r.Between(1, 40);
    auto flip = [&](uint8_t& b, int n) { b = uint8_t(r.Next(n) == 0 ? !b : b); };
    flip(f.hudDamaged, 6);
    flip(f.brake, 6);
    flip(f.slow, 6);
    flip(f.buffet, 6);
    flip(f.gunReady, 6);
    flip(f.caution, 6);
    flip(f.threatChanged, 6);
    for (uint8_t& x : f.fire)
        flip(x, 6);
    if (r.Next(3) == 0)
        f.chaff = r.Next(3) ? std::max(0, f.chaff + r.Between(-3, 3)) : r.Next(12000);
    if (r.Next(3) == 0)
        f.flares = r.Next(3) ? std::max(0, f.flares + r.Between(-3, 3)) : r.Next(12000);
    if (r.Next(3) == 0) {
        f.change |= 0x10;
        f.salvo = r.Next(130);
        f.autopilot = uint8_t(r.Next(2));
        f.ecm = uint8_t(r.Next(2));
        f.stability = uint8_t(r.Next(2));
    }
    if (r.Next(3) == 0) {
        f.change |= 0x00010000 | 0x00100000;
        for (uint8_t& x : f.threatLamps)
            x = uint8_t(r.Next(2));
        for (uint8_t& x : f.switchLamps)
            x = uint8_t(r.Next(2));
        f.selectorFrame = uint8_t(r.Next(4));
    }
    if (r.Next(3) == 0) {
        f.change |= 0x04;
        f.gearDown = uint16_t(r.Next(2));
        static constexpr uint32_t kLeg[3] = {1, 2, 4};
        f.gearWord = f.gearDown ? 0x92u : kLeg[r.Next(3)] | kLeg[r.Next(3)] << 3 | kLeg[r.Next(3)] << 6;
        f.flapAngle = r.Next(2) ? r.Between(-500, 18000) : f.flapAngle + r.Between(-3, 3);
    }
    if (f.gearDown)
        f.approach = uint32_t(r.Next(8));
    if (r.Next(3) == 0) {
        f.change |= 0x20;
        f.gunRounds = r.Next(2) ? r.Next(12000) : std::max(0, f.gunRounds + r.Between(-3, 3));
    }
    if (r.Next(3) == 0) {
        f.change |= 0x00080000;
        f.quantity = r.Next(120);
        f.interval = r.Next(120);
        f.releaseFrame = uint8_t(r.Next(5));
        f.masterArm = uint8_t(r.Next(2));
        f.fastGun = uint8_t(r.Next(2));
    }
    if (r.Next(3) == 0) {
        f.change |= 0x00040000;
        static constexpr int8_t kTypes[7] = {0, 2, 12, 15, 20, 99, 23};
        for (int k = 0; k < 11; ++k) {
            f.stationLamps[k] = uint8_t(r.Next(16));
            f.storeTypes[k] = kTypes[r.Next(7)];
        }
    }
    StepAltitude(f, r, frame);
    if (r.Next(2) == 0)
        StepFuel(f, r, frame);
}

} // namespace

TEST(GaugeSequenceTest, FuelGaugeEqualsAFreshDrawingThroughSeededSequences) {
    ExpectEveryFrameFresh("fuel gauge", {1}, 12, 200, StepFuel);
}

TEST(GaugeSequenceTest, AltimeterEqualsAFreshDrawingThroughSeededSequences) {
    ExpectEveryFrameFresh("altimeter", {0, 1}, 8, 200, StepAltitude);
}

TEST(GaugeSequenceTest, EveryGaugeEqualsAFreshDrawingThroughSeededSequences) {
    ExpectEveryFrameFresh("every gauge", {0, 1}, 4, 200, StepEverything);
}

// Values a gauge could take for "nothing drawn yet": every needle's angle
// 34661 and the BCD 0x8765 of an altitude or a fuel total of 8765, reached
// from other values, equal a fresh drawing of them (which must draw them).
TEST(GaugeSequenceTest, NoDrawableValueReadsAsNothingDrawn) {
    ExpectEveryFrameFresh("values 34661 and 8765", {0, 1}, 1, 4, [](GaugeFeed& f, Rng&, int frame) {
        const bool mark = frame % 2 == 1;
        const uint16_t a = mark ? 34661 : 1000;
        f.airspeedNeedle = f.heading = f.gNeedle = a;
        for (uint16_t& n : f.engineNeedles)
            n = a;
        f.altitude = mark ? 8765 : 9000;
        f.change |= 0x08;
        f.fuelLeft = mark ? 4000 : 4100;
        f.fuelRight = 4765;
        f.fuelTotal = f.fuelLeft + f.fuelRight;
    });
}
