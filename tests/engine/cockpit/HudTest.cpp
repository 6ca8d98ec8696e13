// The head-up display: which elements show by HUD mode word and weapon
// mode, and the screen left clean by every switch.
#include "CockpitFixture.h"

#include "../core/EngineFixture.h"

#include "engine/cockpit/Hud.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>

using namespace sim;
using cockpittest::Canvas;

namespace {

// The HUD draws straight into the canvas's pixels through a raw pointer. The canvas is therefore
// declared before the HUD, and TearDown drops the HUD before the base fixture is torn down.
class HudTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        hud.reset(new CHud(0, canvas.pixels.data(), 640));
        ASSERT_TRUE(hud->Complete());
    }
    void TearDown() override {
        hud.reset();
        EngineTest::TearDown();
    }

    // The names of the elements whose visible flag is set, so that a failed comparison prints
    // readable names. The name table is indexed by element number and must stay in the order CHud
    // numbers its elements. Entry 0 only fills its place and is not reported.
    std::set<std::string> Visible() const {
        static const char* const kNames[CHud::kElements] = {
            "blank", "speedScale", "speedReadout", "altitudeScale", "altitudeReadout",
            "headingScale", "headingReadout", "waypointNumber", "timeToGo", "waypointDistance",
            "pitchLadder", "designationHeight", "deliveryWord", "boresight", "climbScale",
            "bombCue", "targetDiamonds", "storeWord", "gunCue", "releaseCue", "throttle",
            "speedCaption", "altitudeCaption", "steeringCue", "flightPathMarker", "shootCue"};
        std::set<std::string> out;
        for (int k = 1; k < CHud::kElements; ++k)
            if (hud->Element(k)->visible)
                out.insert(kNames[k]);
        return out;
    }
    // The values the panel would feed.
    void Feed(int32_t step) {
        // The first three values go in by slot, not by element name, because the mode word decides
        // which element sits in a slot.
        hud->SlotElement(0)->SetValue(300 + step);
        hud->SlotElement(1)->SetValue(4500 + 37 * step);
        // The cast wraps the angle past a full turn: step 14 gives 65240, step 15 gives 69900 -
        // 65536 = 4364.
        hud->SlotElement(2)->SetAngle(uint16_t(0x1234 * step));
        hud->throttle->SetAverage(70 + step);
        hud->waypointNumber->SetValue(step % 3);
        hud->timeToGo->SetValue(50 + 7 * step);
        hud->waypointDistance->SetValue(40000 + 999 * step);
        // Odd steps feed a large negative height, even ones an ordinary height; step 1 gives
        // -10001, step 2 gives 802.
        hud->designationHeight->SetValue(step % 2 ? -10001 : 800 + step);
    }

    Canvas canvas{640, 480};
    std::unique_ptr<CHud> hud;
};

// What each weapon mode shows whatever the mode word. Six elements are common to all three sets;
// mode 0 adds the flight-path marker, mode 1 the target diamonds and release cue, mode 2 the bomb
// cue and designation height.
const std::set<std::string> kWeapon0 = {"deliveryWord", "boresight", "flightPathMarker",
                                        "gunCue",       "throttle",  "storeWord", "shootCue"};
const std::set<std::string> kWeapon1 = {"deliveryWord", "boresight", "gunCue",   "targetDiamonds",
                                        "throttle",     "storeWord", "shootCue", "releaseCue"};
const std::set<std::string> kWeapon2 = {"deliveryWord", "boresight",         "gunCue",
                                        "bombCue",      "storeWord",         "throttle",
                                        "designationHeight", "shootCue"};
const std::set<std::string> kReadouts = {"speedReadout", "altitudeReadout", "headingReadout"};
// Bit 0x01 shows these in place of the readouts. The climb scale is kept apart because it joins
// them in weapon mode 0 only.
const std::set<std::string> kScales = {"speedScale", "altitudeScale", "headingScale",
                                       "speedCaption", "altitudeCaption"};
const std::set<std::string> kNavigation = {"steeringCue", "waypointNumber", "timeToGo",
                                           "waypointDistance"};

std::set<std::string> Join(std::initializer_list<std::set<std::string>> parts) {
    std::set<std::string> out;
    for (const auto& p : parts)
        out.insert(p.begin(), p.end());
    return out;
}

TEST_F(HudTest, ElementsByModeWordAndWeaponMode) {
    struct Case {
        uint16_t word;
        int16_t weapon;
        std::set<std::string> visible;
    };
    const std::set<std::string> climb = {"climbScale"}, ladder = {"pitchLadder"};
    // Bit 0x02 adds the navigation elements and 0x08 the ladder, while 0x04 alone leaves the
    // visible set as it was. Weapon mode -1 is the HUD off, so nothing shows even with every bit
    // set.
    const Case cases[] = {
        {0x00, 0, Join({kWeapon0, kReadouts})},
        {0x04, 0, Join({kWeapon0, kReadouts})},
        {0x01, 0, Join({kWeapon0, kScales, climb})},
        {0x01, 1, Join({kWeapon1, kScales})},  // no climb scale in the weapon modes
        {0x01, 2, Join({kWeapon2, kScales})},
        {0x02, 0, Join({kWeapon0, kReadouts, kNavigation})},
        {0x02, 2, Join({kWeapon2, kReadouts, kNavigation})},
        {0x08, 1, Join({kWeapon1, kReadouts, ladder})},
        {0x0F, 0, Join({kWeapon0, kScales, climb, kNavigation, ladder})},
        {0x0F, 1, Join({kWeapon1, kScales, kNavigation, ladder})},
        {0x06, 7, Join({kWeapon0, kReadouts, kNavigation})},  // an unknown mode counts as 0
        {0x0F, -1, {}},
    };
    for (const Case& c : cases) {
        // Set from scratch: mode word while off, then the weapon mode.
        hud.reset(new CHud(0, canvas.pixels.data(), 640));
        hud->SetMode(c.word);
        hud->SetWeaponMode(c.weapon);
        EXPECT_EQ(Visible(), c.visible) << "word " << c.word << " weapon " << c.weapon;
        // And reached from another state by switching the mode word while on.
        hud.reset(new CHud(0, canvas.pixels.data(), 640));
        // Mode -1 would leave the HUD off during the switching, so such a case runs in mode 0 and
        // is turned off at the end.
        hud->SetWeaponMode(c.weapon == -1 ? 0 : c.weapon);
        // Starting from the complement makes all four bits flip on the way to the word: 0x02 is
        // reached from 0x0D.
        hud->SetMode(uint16_t(~c.word & 0x0F));
        hud->SetMode(c.word);
        if (c.weapon == -1)
            hud->SetWeaponMode(-1);
        EXPECT_EQ(Visible(), c.visible) << "switched: word " << c.word << " weapon " << c.weapon;
    }
}

TEST_F(HudTest, WeaponModeMovesTheHeadingElements) {
    hud->SetWeaponMode(0);
    EXPECT_EQ(hud->headingReadout->setNumber, 6);
    EXPECT_EQ(hud->headingScale->setNumber, 5);
    // A copy, since the mode switch below changes the element's own rectangle.
    const Rect16 bottom = hud->headingReadout->rect;
    hud->SetWeaponMode(1);
    EXPECT_EQ(hud->headingReadout->setNumber, 18);
    EXPECT_EQ(hud->headingScale->setNumber, 17);
    EXPECT_LT(hud->headingReadout->rect.top, bottom.top);
    hud->SetWeaponMode(0);
    EXPECT_EQ(hud->headingReadout->rect.top, bottom.top);
}

TEST_F(HudTest, SameModeWordTwiceAndModeChangesWhileOff) {
    hud->SetMode(0x02);  // off: only the slots change
    EXPECT_EQ(hud->SlotElement(4), hud->waypointNumber);
    EXPECT_TRUE(Visible().empty());
    EXPECT_EQ(canvas.Changed(), 0);
    hud->SetWeaponMode(0);
    Feed(1);
    const std::vector<uint8_t> before = canvas.pixels;
    // Drawing a symbol a second time erases it, so a repeated word that drew again without erasing
    // first would show up here as missing pixels.
    hud->SetMode(0x02);
    EXPECT_EQ(canvas.pixels, before);
}

TEST_F(HudTest, MslBitAloneChangesOnlyTheAltitudeCaption) {
    hud->SetMode(0x02);
    hud->SetWeaponMode(0);
    Feed(1);
    const std::set<std::string> visible = Visible();
    const std::vector<uint8_t> before = canvas.pixels;
    hud->SetMode(0x06);
    EXPECT_EQ(Visible(), visible);
    // Only pixels of the altitude readout's rectangle changed.
    const Rect16 r = hud->altitudeReadout->rect;
    // Element rectangles are relative to the HUD window, so its origin is taken off the frame
    // coordinates before comparing.
    const HudContext& h = Hud();
    int changed = 0;
    for (int y = 0; y < 480; ++y)
        for (int x = 0; x < 640; ++x)
            if (canvas.Get(x, y) != before[size_t(y) * 640 + x]) {
                ++changed;
                const int hx = x - h.originX, hy = y - h.originY;
                EXPECT_TRUE(hx >= r.left && hx < r.right && hy >= r.top && hy < r.bottom)
                    << hx << "," << hy;
            }
    // Without this the loop would also pass if the bit changed nothing.
    EXPECT_GT(changed, 0);
}

TEST_F(HudTest, EverySwitchKeepsTheScreenInStepAndOffLeavesItClean) {
    // Random walks through mode words, weapon modes and values: when the HUD
    // goes off, everything it drew has been erased.
    uint32_t seed = 12345;
    // A fixed seed and wrapping unsigned arithmetic repeat the same walk on every run. The upper
    // bits are returned because the low bits of such a generator repeat after short cycles.
    auto next = [&seed] {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 16) & 0x7FFF;
    };
    for (int walk = 0; walk < 20; ++walk) {
        for (int step = 0; step < 30; ++step) {
            switch (next() % 4) {
            case 0: hud->SetMode(uint16_t(next() & 0x0F)); break;
            // Gives -1 to 3, so the walk also turns the HUD off and tries a mode beyond the three
            // known ones.
            case 1: hud->SetWeaponMode(int16_t(int(next() % 5) - 1)); break;
            default: Feed(int32_t(next() % 50)); break;
            }
        }
        // The walk may have ended with the HUD off. Turning it on first makes the next call a real
        // switch-off that has to erase what is drawn.
        hud->SetWeaponMode(0);
        hud->SetWeaponMode(-1);
        ASSERT_EQ(canvas.Changed(), 0) << "walk " << walk;
    }
}

} // namespace
