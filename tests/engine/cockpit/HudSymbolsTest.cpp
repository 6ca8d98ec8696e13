// The HUD's scales, ladder, markers, cues and flag words: each at its limits
// and across its wrap, erased byte for byte by drawing it again, and brought
// by its redraws to the picture a fresh element shows.
#include "CockpitFixture.h"

#include "../core/EngineFixture.h"

#include "engine/cockpit/Hud.h"
#include "engine/core/Matrix.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace sim;
using cockpittest::Canvas;

namespace {

constexpr int kW = 640, kH = 480;
constexpr int kHudLeft = 220, kHudTop = 7;  // class 0

// A frame with something in every pixel, so that a stray write shows.
void Fill(Canvas& c) {
    for (size_t i = 0; i < c.pixels.size(); ++i)
        c.pixels[i] = uint8_t((i * 7 + i / kW * 13) & 0x3F);
}

class HudSymbolsTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        Fill(canvas);
        hud.reset(new CHud(0, canvas.pixels.data(), kW));
        ASSERT_TRUE(hud->Complete());
    }
    void TearDown() override {
        hud.reset();
        EngineTest::TearDown();
    }
    // The element shown without the HUD's switching.
    void Show(CHudElement* e) { e->visible = 1; }
    // The pixels of the HUD window that differ from the filled frame.
    std::vector<std::pair<int, int>> Lit(const Canvas& c) const {
        Canvas ref(kW, kH);
        Fill(ref);
        std::vector<std::pair<int, int>> out;
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x)
                if (c.Get(x, y) != ref.Get(x, y))
                    out.emplace_back(x - kHudLeft, y - kHudTop);
        return out;
    }

    Canvas canvas{kW, kH};
    std::unique_ptr<CHud> hud;
};

// The HUD of a second frame holding one element with the given values: what
// a fresh element shows.
struct FreshHud {
    Canvas canvas{kW, kH};
    std::unique_ptr<CHud> hud;
    CHud* back;
    explicit FreshHud(CHud* restore) : back(restore) {
        Fill(canvas);
        hud.reset(new CHud(0, canvas.pixels.data(), kW));
    }
    ~FreshHud() {
        hud.reset();
        back->Rebase(nullptr, 0);
    }
};

TEST_F(HudSymbolsTest, EachSymbolAtItsLimitsIsErasedByDrawingItAgain) {
    const int32_t ahead[3] = {300, -2000, 20000}, behind[3] = {300, -2000, -20000};
    const int32_t farSide[3] = {2000000000, -2000000000, 100}, under[3] = {0, 0, 0};
    struct Case {
        std::string name;
        CHudElement* element;
        std::function<void()> set;
    };
    CHud& h = *hud;
    const Case cases[] = {
        {"speed 0", h.speedScale, [&] { h.speedScale->SetValue(0); }},
        {"speed 999", h.speedScale, [&] { h.speedScale->SetValue(999); }},
        {"speed -40", h.speedScale, [&] { h.speedScale->SetValue(-40); }},
        {"altitude -50", h.altitudeScale, [&] { h.altitudeScale->SetValue(-50); }},
        {"altitude 99990", h.altitudeScale, [&] { h.altitudeScale->SetValue(99990); }},
        {"climb up past the top", h.climbScale, [&] { h.climbScale->SetValue(200000); }},
        {"climb level", h.climbScale, [&] { h.climbScale->SetValue(0); }},
        {"climb down past the bottom", h.climbScale, [&] { h.climbScale->SetValue(-200000); }},
        {"heading 0", h.headingScale, [&] { h.headingScale->SetAngle(0); }},
        {"heading 0xFFFF", h.headingScale, [&] { h.headingScale->SetAngle(0xFFFF); }},
        {"ladder level", h.pitchLadder, [&] { h.pitchLadder->SetAttitude(0, 0); }},
        {"ladder +90", h.pitchLadder, [&] { h.pitchLadder->SetAttitude(16384, 0); }},
        {"ladder -90 banked", h.pitchLadder, [&] { h.pitchLadder->SetAttitude(-16384, 10923); }},
        {"ladder inverted", h.pitchLadder, [&] { h.pitchLadder->SetAttitude(-32768, 32767); }},
        {"marker far off", h.flightPathMarker, [&] { h.flightPathMarker->SetPosition(-5000, 9000); }},
        {"marker far off the other way", h.flightPathMarker,
         [&] { h.flightPathMarker->SetPosition(9000, -5000); }},
        {"steering edge", h.steeringCue, [&] {
             h.steeringCue->SetPosition(-5000, 9000);
             h.steeringCue->SetValue(3);
         }},
        {"bomb cue ahead", h.bombCue, [&] { h.bombCue->SetPoints(ahead, ahead); }},
        {"bomb cue behind", h.bombCue, [&] { h.bombCue->SetPoints(behind, behind); }},
        {"bomb cue far to the side", h.bombCue, [&] { h.bombCue->SetPoints(farSide, farSide); }},
        {"bomb cue on the aircraft", h.bombCue, [&] { h.bombCue->SetPoints(under, under); }},
        {"gun cue", h.gunCue, [&] { h.gunCue->SetValue(1); }},
        {"release", h.releaseCue, [&] { h.releaseCue->SetValue(1); }},
        {"delivery CCIP", h.deliveryWord, [&] { h.deliveryWord->SetValue(2); }},
        {"store SAFE", h.storeWord, [&] { h.storeWord->SetValue(-1); }},
        {"store Rock", h.storeWord, [&] { h.storeWord->SetValue(23); }},
        {"altitude caption AGL", h.altitudeCaption, [&] { h.altitudeCaption->SetValue(2); }},
    };
    for (const Case& c : cases) {
        Fill(canvas);
        const std::vector<uint8_t> before = canvas.pixels;
        Show(c.element);
        c.set();
        if (c.name != "bomb cue on the aircraft") {
            EXPECT_EQ(c.element->drawn, 1) << c.name;
            EXPECT_FALSE(Lit(canvas).empty()) << c.name;
        }
        for (auto [x, y] : Lit(canvas)) {
            ASSERT_TRUE(x >= 0 && x < 200 && y >= 0 && y < 200)
                << c.name << ": pixel " << x << "," << y << " outside the HUD window";
        }
        if (c.element->drawn)
            c.element->Draw();
        EXPECT_EQ(canvas.pixels, before) << c.name;
        c.element->visible = 0;
    }
}

TEST_F(HudSymbolsTest, RedrawsReachThePictureOfAFreshSymbol) {
    // A walk of values for each moving symbol: after every step the HUD
    // shows what a symbol drawn once with that value shows.
    struct Walk {
        const char* name;
        std::function<CHudElement*(CHud&)> element;
        std::function<void(CHud&, int)> set;
    };
    const Walk walks[] = {
        {"speed", [](CHud& h) { return h.speedScale; },
         [](CHud& h, int i) { h.speedScale->SetValue((i * 37) % 700 - 20); }},
        {"altitude", [](CHud& h) { return h.altitudeScale; },
         [](CHud& h, int i) { h.altitudeScale->SetValue((i * 731) % 30000 - 200); }},
        {"climb", [](CHud& h) { return h.climbScale; },
         [](CHud& h, int i) { h.climbScale->SetValue((i % 5) * 9000 - 40000 + i); }},
        {"heading", [](CHud& h) { return h.headingScale; },
         [](CHud& h, int i) { h.headingScale->SetAngle(uint16_t(i * 4099)); }},
        {"ladder", [](CHud& h) { return h.pitchLadder; },
         [](CHud& h, int i) { h.pitchLadder->SetAttitude(int16_t(i * 2711), int16_t(i * 1777)); }},
        {"marker", [](CHud& h) { return h.flightPathMarker; },
         [](CHud& h, int i) { h.flightPathMarker->SetPosition((i * 53) % 260 - 30, (i * 31) % 230); }},
    };
    for (const Walk& w : walks) {
        Fill(canvas);
        hud.reset(new CHud(0, canvas.pixels.data(), kW));
        Show(w.element(*hud));
        for (int i = 0; i < 40; ++i) {
            w.set(*hud, i);
            std::vector<uint8_t> fresh;
            {
                FreshHud f(hud.get());
                Show(w.element(*f.hud));
                w.set(*f.hud, i);
                fresh = f.canvas.pixels;
            }
            hud->Rebase(canvas.pixels.data(), kW);
            ASSERT_EQ(canvas.pixels, fresh) << w.name << " step " << i;
        }
    }
}

TEST_F(HudSymbolsTest, SpeedLabelsOnlyForValuesFromZero) {
    CSpeedScale& s = *hud->speedScale;
    Show(&s);
    s.SetValue(0);
    // The mark of value 0 sits at the centre row less a mark; nothing is
    // written left of the major marks above its label.
    const int32_t zeroRow = s.rect.top + 9 + 9 * ((s.markCount - 1) / 2);
    int above = 0, at = 0;
    for (auto [x, y] : Lit(canvas)) {
        if (x < s.rect.right - 13 && x >= s.rect.left) {
            if (y < zeroRow - 7)
                ++above;
            else if (y < zeroRow + 8)
                ++at;
        }
    }
    EXPECT_EQ(above, 0);
    EXPECT_GT(at, 0) << "the 0 label";
}

TEST_F(HudSymbolsTest, HeadingScaleShowsNorthAtTheCentreAndWrapsPast360) {
    hud->SetMode(CHud::kScales);
    hud->SetWeaponMode(0);
    ASSERT_EQ(hud->headingScale->setNumber, 5);
    // Three headings whose pixel offsets are 0 and 1440 (a whole turn) give
    // the same picture; one pixel short of the turn moves everything.
    auto picture = [&](uint16_t a) {
        Fill(canvas);
        hud.reset(new CHud(0, canvas.pixels.data(), kW));
        hud->SetMode(CHud::kScales);
        hud->SetWeaponMode(0);
        hud->headingScale->SetAngle(a);
        return Lit(canvas);
    };
    const uint16_t offset = uint16_t(HudTables(0).headingOffset);
    const auto north = picture(uint16_t(0 - offset));
    EXPECT_EQ(CHeadingScale::PixelOffset(uint16_t(0xFFFF)), 1440);
    EXPECT_EQ(picture(uint16_t(0xFFFF - offset)), north);
    EXPECT_NE(picture(uint16_t(0xFFFF - offset - 46)), north);
    // Heading 0: the mark at the centre column carries "00".
    picture(0);
    CHeadingScale& t = *hud->headingScale;
    Canvas label(kW, kH);
    DrawSmallNumber(label.At(kHudLeft + t.centreColumn + 1, kHudTop + t.rect.bottom - 16), kW, 0,
                    0xC0);
    int missing = 0, inLabel = 0;
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x)
            if (label.Get(x, y)) {
                ++inLabel;
                Canvas base(kW, kH);
                Fill(base);
                missing += canvas.Get(x, y) == base.Get(x, y);
            }
    EXPECT_GT(inLabel, 10);
    EXPECT_EQ(missing, 0);
}

TEST_F(HudSymbolsTest, LadderRungsAngleAndTipsByPitch) {
    CPitchLadder& l = *hud->pitchLadder;
    struct Case {
        int16_t pitch;
        int32_t k;  // upper rung 5k degrees
    };
    const Case cases[] = {{0, 1}, {909, 1}, {911, 2}, {-1, 0}, {-1000, -1}, {16384, 19}, {-16384, -17}};
    for (const Case& c : cases)
        EXPECT_EQ(l.Compute(c.pitch, 0).k, c.k) << c.pitch;
    struct Fold {
        int32_t in, out;
    };
    for (Fold f : {Fold{0, 0}, {90, 90}, {95, 85}, {180, 0}, {270, -90}, {275, -85}, {-5, -5},
                   {-90, -90}, {-95, -85}, {-180, 0}, {-175, -5}})
        EXPECT_EQ(CPitchLadder::Fold(f.in), f.out) << f.in;
    // Over every pitch the label index stays within the 37 labels.
    for (int32_t p = -32768; p < 32768; p += 7) {
        const int32_t k = l.Compute(int16_t(p), 0).k;
        for (int32_t a : {5 * k, 5 * k - 5}) {
            const int32_t index = (CPitchLadder::Fold(a) + 90) / 5;
            ASSERT_TRUE(index >= 0 && index <= 36) << p;
        }
    }
    // Level flight: +5 above the centre and 0 at it, both solid; the tips
    // of a climbing rung point down and of a diving one up.
    auto tips = [&](int16_t pitch, int32_t rungY, int* up, int* down) {
        Fill(canvas);
        hud.reset(new CHud(0, canvas.pixels.data(), kW));
        Show(hud->pitchLadder);
        hud->pitchLadder->SetAttitude(pitch, 0);
        const int32_t x = hud->pitchLadder->centreX - HudTables(0).halfWidth;
        *up = *down = 0;
        for (auto [px, py] : Lit(canvas))
            if (px == x && std::abs(py - rungY) <= 6) {
                *up += py < rungY;
                *down += py > rungY;
            }
    };
    const int32_t cy = l.centreY;
    int up = 0, down = 0;
    tips(0, cy - 70, &up, &down);  // +5 at -70 rows; 0 one spacing lower is solid too
    EXPECT_EQ(up, 0);
    EXPECT_GT(down, 0);
    tips(-1000, cy - 7, &up, &down);  // -5 at -7 rows, dashed
    EXPECT_GT(up, 0);
    EXPECT_EQ(down, 0);
}

TEST_F(HudSymbolsTest, LadderTurnsWithTheHorizonInABank) {
    // The rungs are parallel to the world's horizon as the camera of a
    // banked aircraft projects it, for banks both ways.
    for (int32_t roll : {10923, -10923, 4000, -30000}) {
        RotationMatrix m;
        MatrixFromAngles(0, 0, BinaryAngle(roll), &m);
        auto project = [&](int64_t x) {
            const int64_t p[3] = {x, 0, 100000};
            int64_t e[3];
            ToEyeFrame(m, p, e);
            return std::pair<double, double>(754.0 * e[0] / e[2], -754.0 * e[1] / e[2]);
        };
        const auto a = project(-20000), b = project(20000);
        const double horizon = std::atan2(b.second - a.second, b.first - a.first);
        const CPitchLadder::Picture p = hud->pitchLadder->Compute(0, int16_t(roll));
        const double rung = std::atan2(double(p.y[1] - p.y[0]), double(p.x[1] - p.x[0]));
        EXPECT_NEAR(rung, horizon, 0.02) << roll;
        EXPECT_NEAR(rung, roll * M_PI / 32768, 0.02) << roll;
    }
}

TEST_F(HudSymbolsTest, MarkerIsClampedToItsRectangleAndHidingOnlyErases) {
    CFlightPathMarker& m = *hud->flightPathMarker;
    Show(&m);
    struct Case {
        int32_t x, y, ex, ey;
    };
    const Rect16 r = m.rect;
    for (Case c : {Case{-900, 100, r.left, 100}, {900, -900, r.right, r.top},
                   {100, 9000, 100, r.bottom}, {50, 60, 50, 60}}) {
        m.SetPosition(c.x, c.y);
        EXPECT_EQ(m.x, c.ex);
        EXPECT_EQ(m.y, c.ey);
        for (auto [x, y] : Lit(canvas))
            ASSERT_TRUE(x >= 0 && x < 200 && y >= 0 && y < 200) << c.x << "," << c.y;
    }
    m.SetVisible(0);
    EXPECT_TRUE(Lit(canvas).empty());
    m.SetVisible(1);
    EXPECT_TRUE(Lit(canvas).empty()) << "comes back with the next position";
    m.SetPosition(100, 100);
    EXPECT_FALSE(Lit(canvas).empty());
}

// A marker with no place yet draws nothing, however it is asked to.
TEST_F(HudSymbolsTest, AMarkerWithoutAPlaceIsNotDrawn) {
    CFlightPathMarker& m = *hud->flightPathMarker;
    Show(&m);
    m.Redraw();
    m.Draw();
    EXPECT_EQ(m.drawn, 0);
    EXPECT_TRUE(Lit(canvas).empty());
    m.SetPosition(0, 0);
    EXPECT_EQ(m.drawn, 1);
    EXPECT_FALSE(Lit(canvas).empty());
}

TEST_F(HudSymbolsTest, ClimbPointerRows) {
    CClimbScale& c = *hud->climbScale;
    const int32_t mid = c.centreRow;
    struct Case {
        int32_t v, row;
    };
    for (Case k : {Case{0, mid}, {10000, mid - 6}, {-10000, mid + 6}, {9999, mid - 5},
                   {50000, mid - 30}, {60000, c.rect.top}, {-999999, c.rect.bottom}})
        EXPECT_EQ(c.PointerRow(k.v), k.row) << k.v;
    EXPECT_EQ((c.rect.bottom - c.rect.top) % 60, 0);
}

TEST_F(HudSymbolsTest, FlagWordsByValue) {
    struct Case {
        int32_t type;
        const char* name;
    };
    for (Case c : {Case{-1, "SAFE"}, {1, "HARM"}, {7, "Drndl"}, {15, "AIM9L"}, {19, "ECM"},
                   {23, "Rock"}, {0, nullptr}, {16, nullptr}, {24, nullptr}, {-2, nullptr}}) {
        const char* n = CStoreWord::NameOf(c.type);
        EXPECT_EQ(n ? std::string(n) : std::string(), c.name ? std::string(c.name) : std::string())
            << c.type;
    }
    // The store word shows the name in the 8x15 font at its rectangle's
    // corner, nothing for an unknown type; hiding forgets the value.
    CStoreWord& w = *hud->storeWord;
    Show(&w);
    w.SetValue(16);
    EXPECT_TRUE(Lit(canvas).empty());
    w.SetValue(2);
    Canvas expect(kW, kH);
    Fill(expect);
    DrawString(expect.At(kHudLeft + w.rect.left, kHudTop + w.rect.top), kW, "AGM65E", 0xC0);
    EXPECT_EQ(canvas.pixels, expect.pixels);
    w.SetVisible(0);
    EXPECT_TRUE(Lit(canvas).empty());
    EXPECT_EQ(w.value, 0);
    // The delivery word: weapon mode 0, 1, 2 gives NAV, PAVE, CCIP.
    Fill(canvas);
    hud.reset(new CHud(0, canvas.pixels.data(), kW));
    Canvas pave(kW, kH);
    CDeliveryWord& d = *hud->deliveryWord;
    Show(&d);
    d.SetValue(1);
    Fill(pave);
    DrawString(pave.At(kHudLeft + d.rect.left, kHudTop + d.rect.top), kW, "PAVE", 0xC0);
    EXPECT_EQ(canvas.pixels, pave.pixels);
}

} // namespace

#include "engine/objects/GroundFixture.h"

namespace {

// The cues that look into the world: the steering cue and the air-target
// diamonds, with the eye on a Zev held in the air looking north (+z).
class HudWorldCueTest : public groundtest::GroundTest {
protected:
    void SetUp() override {
        GroundTest::SetUp();
        StartGround();
        zev = HoverZev(0, 10000, 0);
        hud.reset(new CHud(0, canvas.pixels.data(), kW));
        Hud().camera = kIdentityMatrix;
        Hud().eye = zev->placement.position;
    }
    void TearDown() override {
        hud.reset();
        GroundTest::TearDown();
    }
    Canvas canvas{kW, kH};
    std::unique_ptr<CHud> hud;
    sim::Zev* zev = nullptr;
};

TEST_F(HudWorldCueTest, SteeringCueTowardTheWaypointAndToAnEdgeBehind) {
    CSteeringCue& s = *hud->steeringCue;
    s.visible = 1;
    const Rect16 r = s.rect;
    struct Case {
        const char* name;
        WorldPoint point;
        int32_t x, y;  // -1: the cue's boresight column
        int16_t octant;
    };
    const int32_t fallback = 123;
    const Case cases[] = {
        {"ahead", {0, 10000, 50000}, -1, -1, 0},
        {"behind, a little left", {-100, 10000, -50000}, r.left, fallback, 4},
        {"behind, a little right", {100, 10000, -50000}, r.right, fallback, 4},
        {"ahead and far left", {-50000, 10000, 50000}, r.left, -1, 1},
        {"ahead and far right", {50000, 10000, 50000}, r.right, -1, 7},
        {"due left", {-50000, 10000, 0}, r.left, fallback, 2},
    };
    for (const Case& c : cases) {
        s.Steer(zev, fallback, &c.point, 0);
        EXPECT_EQ(s.x, c.x < 0 ? s.cx : c.x) << c.name;
        if (c.y != -1) {
            EXPECT_EQ(s.y, c.y) << c.name;
        } else {
            EXPECT_EQ(s.y, s.cy) << c.name;
        }
        EXPECT_EQ(s.octant, c.octant) << c.name;
    }
    // Hiding erases it; the frame is as it was.
    s.SetVisible(0);
    Canvas clean(kW, kH);
    EXPECT_EQ(canvas.pixels, clean.pixels);
}

TEST_F(HudWorldCueTest, TargetsBehindArePushedToTheInnerBoundsAndNeverShownInTheMiddle) {
    CTargetDiamonds& d = *hud->targetDiamonds;
    d.visible = 1;
    sim::CWorldObject* ahead = Make("truck", 0, 8000, 50000, 3);
    sim::CWorldObject* behind = Make("truck", 0, 10000, -50000, 3);
    sim::CWorldObject* behindLeft = Make("truck", -20000, 10000, -50000, 3);
    for (sim::CWorldObject* o : {ahead, behind, behindLeft})
        zev->WarnAttack(o, 0, 0, 1);
    ASSERT_EQ(zev->threats.Count(), 3);
    d.Update(zev);
    ASSERT_EQ(d.count, 3);
    const Rect16 in = d.inner;
    // Ahead and below: inside the field, below the boresight.
    EXPECT_EQ(d.entries[0].x, d.cx);
    EXPECT_GT(d.entries[0].y, d.cy);
    EXPECT_LT(d.entries[0].y, in.bottom);
    // Straight behind: counts as one pixel below the boresight, so it goes
    // to the bottom bound.
    EXPECT_EQ(d.entries[1].x, d.cx);
    EXPECT_EQ(d.entries[1].y, in.bottom);
    // Behind and far to the left: off the field on the left, at that bound.
    EXPECT_EQ(d.entries[2].x, in.left);
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(zev->threats.Entry(int16_t(i)).flags & kThreatInHud) << i;
    // Drawing again erases every diamond.
    EXPECT_EQ(d.drawn, 1);
    d.Draw();
    Canvas clean(kW, kH);
    EXPECT_EQ(canvas.pixels, clean.pixels);
}

} // namespace
