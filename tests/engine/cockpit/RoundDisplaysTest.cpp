// The round displays: the attitude and bank displays written by span
// difference stay equal to a fresh drawing of their state, the sky is above
// and the ground below, and the sector display's lines, erasing and
// self-test.
#include "CockpitFixture.h"

#include "../core/EngineFixture.h"

#include "engine/cockpit/PanelLayout.h"
#include "engine/cockpit/RoundDisplays.h"
#include "engine/core/RateConstants.h"
#include "engine/core/Scenario.h"
#include "engine/objects/GroundFixture.h"
#include "engine/render/DisplayRecord.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

using namespace sim;

namespace {

constexpr int kW = 240, kH = 160, kPitch = 248;
const Rect16 kDisc{20, 30, 116, 126};  // 96 x 96

struct Surface {
    std::vector<uint8_t> pixels;
    DisplayRecord record{};
    // 0xDF under the horizon displays; 0xF0 the sector display's face.
    explicit Surface(uint8_t fill = 0xDF) : pixels(size_t(kPitch) * kH, fill) {
        record.surface = pixels.data();
        record.pitch = kPitch;
        record.width = kW;
        record.height = kH;
        record.resolutionClass = 0;
    }
    uint8_t At(int x, int y) const { return pixels[size_t(y) * kPitch + x]; }
};

class RoundDisplaysTest : public EngineTest {};

TEST_F(RoundDisplaysTest, LevelFlightSkyAboveGroundBelowOutsideUntouched) {
    Surface s;
    CHorizonScope h;
    h.SetDisplay(&s.record);
    ASSERT_TRUE(h.SetRect(kDisc));
    h.Update(0, 0);
    const int cx = kDisc.left + 48, cy = kDisc.top + 48;
    // Clear of the ladder's axis and rungs, which turn sky into 0xE8 and
    // ground into 0xEC.
    EXPECT_EQ(s.At(cx - 30, cy - 20), 0xE0);
    EXPECT_EQ(s.At(cx + 30, cy + 20), 0xE4);
    EXPECT_EQ(s.At(cx, cy - 3), 0xE8) << "the axis over the sky";
    EXPECT_EQ(s.At(cx, cy + 3), 0xEC) << "the axis over the ground";
    // The corners of the rectangle lie outside the disc.
    EXPECT_EQ(s.At(kDisc.left + 1, kDisc.top + 1), 0xDF);
    EXPECT_EQ(s.At(kDisc.right - 2, kDisc.bottom - 2), 0xDF);
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x)
            if (x < kDisc.left || x >= kDisc.right || y < kDisc.top || y >= kDisc.bottom) {
                ASSERT_EQ(s.At(x, y), 0xDF) << x << "," << y;
            }
}

TEST_F(RoundDisplaysTest, APitchBeyondTheDiscGivesOneColourPerRowAndNoRung) {
    for (int16_t pitch : {int16_t(16000), int16_t(-16000)}) {
        Surface s;
        CHorizonScope h;
        h.SetDisplay(&s.record);
        ASSERT_TRUE(h.SetRect(kDisc));
        h.Update(pitch, 3000);
        const uint8_t want = pitch > 0 ? 0xE0 : 0xE4;
        int inDisc = 0;
        for (int y = kDisc.top; y < kDisc.bottom; ++y)
            for (int x = kDisc.left; x < kDisc.right; ++x) {
                const uint8_t p = s.At(x, y);
                // Outside the disc (a ladder end may round one pixel past
                // the circle there) stays 0xDF.
                if (uint8_t(p | 0x08) != 0xDF) {
                    ++inDisc;
                    ASSERT_EQ(uint8_t(p & ~0x08), want) << pitch << " at " << x << "," << y;
                }
            }
        EXPECT_GT(inDisc, 6000);
    }
}

TEST_F(RoundDisplaysTest, IncrementalUpdatesEqualAFreshDrawingOfEachState) {
    Surface s;
    CHorizonScope h;
    CHorizonSpriteScope b;
    const Rect16 ring{20, 130, 116, 226};  // clear of the attitude display
    h.SetDisplay(&s.record);
    b.SetDisplay(&s.record);
    ASSERT_TRUE(h.SetRect(kDisc));
    ASSERT_TRUE(b.SetRect(ring));
    uint32_t seed = 12345;
    auto next = [&seed] {
        seed = seed * 1103515245u + 12345u;
        return int16_t(seed >> 16);
    };
    for (int step = 0; step < 200; ++step) {
        // Small moves mostly, a jump now and then, the limits on the way.
        int16_t pitch = step % 37 == 0 ? int16_t(16384) : int16_t(next() / (step % 5 == 0 ? 1 : 8));
        int16_t roll = step % 41 == 0 ? int16_t(-32768) : next();
        h.Update(pitch, roll);
        b.Update(roll);
        Surface fresh;
        CHorizonScope fh;
        CHorizonSpriteScope fb;
        fh.SetDisplay(&fresh.record);
        fb.SetDisplay(&fresh.record);
        ASSERT_TRUE(fh.SetRect(kDisc));
        ASSERT_TRUE(fb.SetRect(ring));
        fh.Update(pitch, roll);
        fb.Update(roll);
        ASSERT_EQ(s.pixels, fresh.pixels) << "step " << step << " pitch " << pitch << " roll " << roll;
    }
}

TEST_F(RoundDisplaysTest, TheBankRingLeavesItsInnerCircleAlone) {
    Surface s;
    CHorizonSpriteScope b;
    b.SetDisplay(&s.record);
    ASSERT_TRUE(b.SetRect(kDisc));
    // The face alone on the picture's black.
    Surface face;
    const uint8_t* sprite = FindPanelResource("SPDX", 911);
    ASSERT_TRUE(sprite);
    BlitRleSprite(sprite, Rect16{0, 0, 96, 96}, &face.pixels[size_t(kDisc.top) * kPitch + kDisc.left],
                  kPitch, SpritePos{0, 0});
    for (int16_t roll : {int16_t(0), int16_t(5000), int16_t(-20000)}) {
        b.Update(roll);
        const int cx = kDisc.left + 48, cy = kDisc.top + 48;
        // Inside the inner circle (radius 48 - 8): the face, never written
        // by the ring.
        for (int y = -39; y <= 39; ++y)
            for (int x = -39; x <= 39; ++x)
                if (x * x + y * y < 39 * 39) {
                    ASSERT_EQ(s.At(cx + x, cy + y), face.At(cx + x, cy + y)) << roll;
                }
    }
    // Level: the ring's top is sky, its bottom ground.
    b.Update(0);
    EXPECT_EQ(s.At(kDisc.left + 48, kDisc.top + 3), 0xE0);
    EXPECT_EQ(s.At(kDisc.left + 48, kDisc.bottom - 4), 0xE4);
}

// The displays turn as the world seen from the cockpit does (positive pitch
// nose up, negative roll a right bank): nose up drops the horizon below the
// centre, a right bank raises its right end, on the attitude display and on
// the bank display's ring alike.
TEST_F(RoundDisplaysTest, TheDisplaysTurnAsTheWorldDoes) {
    const Rect16 ring{20, 130, 116, 226};
    struct Case {
        const char* what;
        int16_t pitch, roll;
        // Points {dx, dy} about the centre (screen rows grow downward) and
        // what the attitude display shows there.
        int dx, dy;
        uint8_t attitude;
    } cases[] = {
        {"nose up 10: the centre is sky", 1820, 0, 0, 4, 0xE0},
        {"nose up 10: the horizon lower", 1820, 0, 20, 8, 0xE0},
        {"nose down 10: the centre is ground", -1820, 0, -20, -4, 0xE4},
        {"right bank 30: the right end rises", 0, -5461, 20, -5, 0xE4},
        {"right bank 30: the left end falls", 0, -5461, -20, 5, 0xE0},
        {"left bank 30: the left end rises", 0, 5461, -20, -5, 0xE4},
        {"left bank 30: the right end falls", 0, 5461, 20, 5, 0xE0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Surface s;
        CHorizonScope h;
        CHorizonSpriteScope b;
        h.SetDisplay(&s.record);
        b.SetDisplay(&s.record);
        ASSERT_TRUE(h.SetRect(kDisc));
        ASSERT_TRUE(b.SetRect(ring));
        h.Update(c.pitch, c.roll);
        b.Update(c.roll);
        // (The ladder turns sky and ground into 0xE8 and 0xEC.)
        EXPECT_EQ(s.At(kDisc.left + 48 + c.dx, kDisc.top + 48 + c.dy) & ~0x08, c.attitude);
        if (c.roll != 0) {
            // On the ring, 15 degrees off the wings' line on the same side.
            const int rx = c.dx > 0 ? 42 : -42, ry = c.dy > 0 ? 11 : -11;
            EXPECT_EQ(s.At(ring.left + 48 + rx, ring.top + 48 + ry), c.attitude);
        }
    }
}

TEST_F(RoundDisplaysTest, SideColoursByCase) {
    struct Case {
        ScopePoint a, b;
        uint16_t c[4];
    };
    const uint16_t S = kScopeSky, G = kScopeGround;
    const Case cases[] = {
        {{10, 0}, {10, 96}, {S, S, G, G}},  // level: sky above, ground below
        {{5, 0}, {20, 96}, {G, S, S, G}},
        {{5, 10}, {20, 20}, {G, S, S, S}},
        {{5, 60}, {20, 90}, {G, G, S, G}},
        {{5, 90}, {20, 0}, {G, G, S, S}},
        {{20, 10}, {5, 20}, {S, G, G, G}},
        {{20, 60}, {5, 90}, {S, S, G, S}},
        {{20, 90}, {5, 0}, {S, G, G, S}},
    };
    for (const Case& k : cases) {
        uint16_t c[4];
        CRoundScope::SideColours(k.a, k.b, 48, c);
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(c[i], k.c[i]) << k.a.y << "," << k.a.x << " " << k.b.y << "," << k.b.x << " c" << i;
    }
}

TEST_F(RoundDisplaysTest, FifthStrongestSignal) {
    const uint8_t a[] = {10, 200, 30, 250, 90, 5, 70};
    EXPECT_EQ(CSectorScope::FifthStrongest(a, 7), 30);
    EXPECT_EQ(CSectorScope::FifthStrongest(a, 3), 10) << "the smallest of fewer than five";
    EXPECT_EQ(CSectorScope::FifthStrongest(a, 0), 0);
}

class SectorDisplayTest : public groundtest::GroundTest {
protected:
    void SetUp() override {
        GroundTest::SetUp();
        StartGround();
        zev = HoverZev(0, 10000, 0);
        scope.SetDisplay(&surface.record);
        scope.SetRect(kDisc);
    }
    int Lit() const {
        int n = 0;
        for (uint8_t p : surface.pixels)
            n += (p & 0x06) != 0;
        return n;
    }
    Surface surface{0xF0};
    CSectorScope scope;
    sim::Zev* zev = nullptr;
};

TEST_F(SectorDisplayTest, RadarLinesOffSwitchAndSelfTest) {
    sim::CWorldObject* radar = Make("truck", 0, 0, 50000, 3);
    zev->WarnAttack(radar, 0, 0, 0);  // a radar entry of signal 0
    ASSERT_EQ(zev->threats.Count(), 1);
    zev->threats.threatFlags = kThreatDisplayOn;
    scope.Update(zev, 0, 0x00010000);
    // Signal 0 still draws width / 10 pixels toward the radar, ahead (up).
    const int cx = kDisc.left + 48, cy = kDisc.top + 48;
    EXPECT_EQ(surface.At(cx, cy - 9) & 0x02, 0x02);
    EXPECT_EQ(surface.At(cx, cy - 12) & 0x06, 0);
    EXPECT_GT(Lit(), 0);
    // Display off: every line erased.
    zev->threats.threatFlags = 0;
    scope.Update(zev, 0, 0);
    EXPECT_EQ(Lit(), 0);
    // The self-test sweeps from 0, and restarts at 0 when switched on again.
    zev->threats.threatFlags = kThreatDisplayOn | 0x20;
    for (int i = 0; i < 5; ++i)
        scope.Update(zev, 0, 0);
    EXPECT_EQ(scope.spokes[0].signal, 4);
    EXPECT_GT(Lit(), 0);
    zev->threats.threatFlags = kThreatDisplayOn;
    scope.Update(zev, 0, 0x00010000);
    zev->threats.threatFlags = kThreatDisplayOn | 0x20;
    scope.Update(zev, 0, 0);
    EXPECT_EQ(scope.spokes[0].signal, 0);
}

} // namespace

namespace {

// A 640 x 480 screen of the lowered view with the sector display of the
// lower panel (NRCT 11006 row 6) on it.
struct SectorScreen {
    std::vector<uint8_t> pixels = std::vector<uint8_t>(640 * 480, 0xDF);
    DisplayRecord record{};
    CSectorScope scope;
    SectorScreen() {
        record.surface = pixels.data();
        record.pitch = 640;
        record.width = 640;
        record.height = 480;
        record.resolutionClass = 0;
        scope.SetDisplay(&record);
        scope.SetRectFromTable(1);
    }
};

} // namespace

// A long run of radars coming and going, growing and fading, selected and
// filtered while the aircraft turns: every frame equals the display drawn
// afresh for the same threat list, on the built-in face.
TEST_F(SectorDisplayTest, EveryFrameOfALongRunEqualsAFreshDrawing) {
    SectorScreen run;
    const auto q = panel_layout::RoundRect(0, panel_layout::kSector);
    ASSERT_TRUE(run.scope.face);
    ASSERT_EQ(run.scope.top, q.top - panel_layout::kLoweredOffset[0]);
    ASSERT_EQ(run.scope.left, q.left);
    ASSERT_EQ(run.scope.width, 97);
    std::vector<sim::CWorldObject*> radars;
    for (int k = 0; k < 7; ++k)
        radars.push_back(Make("truck", 30000 * ((k % 3) - 1) + 7000 * k, 0, 40000 - 15000 * k, 3));
    uint32_t seed = 99;
    auto next = [&seed](uint32_t n) {
        seed = seed * 1664525u + 1013904223u;
        return (seed >> 8) % n;
    };
    uint16_t heading = 0;
    int multiLineFrames = 0, markerFrames = 0;
    for (int frame = 0; frame < 2000; ++frame) {
        CThreatList& list = zev->threats;
        uint32_t change = frame == 0 ? 0x00010000u : 0u;
        if (next(4) == 0) {
            const uint32_t k = next(uint32_t(radars.size()));
            zev->WarnAttack(radars[k], int16_t(next(300)), int16_t(next(5) == 0), 0);
            change |= 0x00010000;
        }
        const uint32_t now = CurrentScenario()->tick + 1;
        CurrentScenario()->tick = now;
        for (int16_t i = 0; i < list.count; ++i) {
            ThreatEntry& e = list.entries[i];
            if (next(10) == 0)
                e.lastSeen = now - next(20 * uint32_t(TicksPerSecond()));
            if (next(15) == 0)
                e.signal = uint8_t(next(256));
            if (next(40) == 0)
                e.flags = uint8_t(e.flags ^ kThreatSelected);
        }
        if (next(60) == 0) {
            list.threatFlags = uint8_t(list.threatFlags ^ (0x04 << next(2)));
            change |= 0x00010000;
        }
        if (next(150) == 0)
            list.threatFlags = uint8_t(list.threatFlags ^ kThreatDisplayOn);
        if (frame == 0)
            list.threatFlags = kThreatDisplayOn;
        heading = uint16_t(heading + (frame / 300 % 2 ? 900 : int(next(200)) - 100));
        run.scope.Update(zev, heading, change);

        SectorScreen fresh;
        fresh.scope.Update(zev, heading, change);
        if (run.pixels != fresh.pixels) {
            for (size_t k = 0; k < run.pixels.size(); ++k)
                if (run.pixels[k] != fresh.pixels[k]) {
                    ADD_FAILURE() << "first difference at " << k % 640 << "," << k / 640 << ": "
                                  << int(run.pixels[k]) << " for " << int(fresh.pixels[k]);
                    break;
                }
            FAIL() << "frame " << frame;
        }
        int lines = 0;
        for (int16_t i = 0; i < list.count; ++i)
            lines += (list.entries[i].flags & kThreatOnScope) != 0;
        multiLineFrames += (list.threatFlags & kThreatDisplayOn) && lines >= 3;
        markerFrames += run.scope.markerShown;
    }
    // Nothing outside the display's rectangle was written.
    for (int y = 0; y < 480; ++y)
        for (int x = 0; x < 640; ++x)
            if (y < run.scope.top || y >= run.scope.top + run.scope.height || x < run.scope.left ||
                x >= run.scope.left + run.scope.width) {
                ASSERT_EQ(run.pixels[size_t(y) * 640 + x], 0xDF) << x << "," << y;
            }
    EXPECT_GT(multiLineFrames, 500);
    EXPECT_GT(markerFrames, 100);
}
