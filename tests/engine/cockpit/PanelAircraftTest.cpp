// The panel's gauges read from the aircraft seen from the cockpit: the Zev's
// own panel switches, delivery selector and display page, and nothing of
// them from another type.
#include "../aircraft/AircraftFixture.h"

#include "engine/aircraft/Armament.h"
#include "engine/cockpit/CockpitPanel.h"
#include "engine/cockpit/Hud.h"
#include "engine/cockpit/HudElement.h"
#include "engine/cockpit/HudSymbols.h"
#include "engine/cockpit/PanelLayout.h"
#include "engine/core/Matrix.h"
#include "engine/core/Scenario.h"
#include "engine/core/WarningSounds.h"
#include "engine/render/DisplayRecord.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using namespace sim;

namespace {

class PanelAircraftTest : public aircrafttest::FlightTest {
protected:
    // A 640 x 480 display with the full cockpit panel of the normal view
    // (or the lowered one).
    std::unique_ptr<CCockpitPanel> MakePanel(uint16_t variant = 0) {
        pixels.assign(640 * 480, 0);
        d.surface = pixels.data();
        d.pitch = 640;
        d.width = 640;
        d.height = 480;
        d.resolutionClass = 0;
        return std::unique_ptr<CCockpitPanel>(new CCockpitPanel(
            &d, nullptr, PanelOutlineFor(0, variant, true), 1, 1, variant ? 0 : 1, variant));
    }
    // Stations 1..11 of the aircraft, loaded with (type, count) pairs.
    static void Load(CAircraft* a, std::vector<std::pair<int16_t, int16_t>> stores) {
        ASSERT_TRUE(a->armament.StationCount() == 11 || a->armament.MakeStations(11));
        // Straight into the stations (what the type's racks allow is not
        // the point here).
        for (size_t i = 0; i < stores.size(); ++i) {
            StoreStation* st = a->armament.Station(int16_t(i + 1));
            st->storeType = int8_t(stores[i].first);
            st->count = uint8_t(stores[i].second);
        }
    }
    std::vector<uint8_t> pixels;
    DisplayRecord d;
};

} // namespace

TEST_F(PanelAircraftTest, TheZevsSwitchesAndPageReachTheGaugesAndOtherTypesShowThemDark) {
    StartRunway();
    Zev* zev = SpawnZev(0, 40, 100);
    ASSERT_NE(zev, nullptr);
    std::vector<uint8_t> pixels(640 * 480, 0);
    DisplayRecord d;
    d.surface = pixels.data();
    d.pitch = 640;
    d.width = 640;
    d.height = 480;
    d.resolutionClass = 0;
    std::unique_ptr<CCockpitPanel> panel(
        new CCockpitPanel(&d, nullptr, PanelOutlineFor(0, 0, true), 1, 1, 1, 0));
    zev->threats.panelSwitches = 0x15;
    zev->threats.selector = 2;
    zev->threats.mfdPage = 2;
    zev->malfunctions = 0x00200000;
    const GaugeFeed g = panel->ReadGaugeFeed(zev);
    EXPECT_EQ(g.switchLamps[0], 1);
    EXPECT_EQ(g.switchLamps[1], 0);
    EXPECT_EQ(g.switchLamps[2], 1);
    EXPECT_EQ(g.switchLamps[4], 1);
    EXPECT_EQ(g.selectorFrame, 3);
    EXPECT_EQ(g.status.mfdPage, 2);
    EXPECT_EQ(g.hudDamaged, 1);
    EXPECT_TRUE(g.change & 0x00100000u);
    // The caution light came on with the change of the malfunctions.
    EXPECT_EQ(g.caution, 1);

    // An aircraft of the base type with the same definition: no threat list.
    Placement p = kIdentityPlacement;
    p.position = {500, 40, 100};
    std::unique_ptr<CAircraft> other(new CAircraft(Def("zev"), 4242, p));
    ASSERT_NE(other, nullptr);
    other->malfunctions = 0x00200000;
    const GaugeFeed o = panel->ReadGaugeFeed(other.get());
    EXPECT_EQ(o.hudDamaged, 1);
    for (uint8_t lamp : o.switchLamps)
        EXPECT_EQ(lamp, 0);
    EXPECT_EQ(o.status.mfdPage, 0);
    EXPECT_EQ(o.threatLamps[0], 0);
}

// The station lights: the next release simulated on the armament lights the
// lamps of the stations it takes (a second store from the same station its
// second lamp), selected stations their third lamp (empty ones the fourth
// as well), without master arm no release lamp; the stores and the release
// cursor are as they were afterwards, and the seeker picture's palette
// follows the first store of the release.
TEST_F(PanelAircraftTest, StationLightsSimulateTheNextReleaseAndPutEverythingBack) {
    StartRunway();
    Zev* zev = SpawnZev(0, 40, 100);
    ASSERT_NE(zev, nullptr);
    auto panel = MakePanel();
    Load(zev, {{0, 0}, {3, 1}, {12, 2}, {12, 4}, {0, 0}, {12, 0}});
    CArmament& arm = zev->armament;
    for (int16_t n : {2, 4, 6})
        arm.Station(n)->flags |= kStationSelected;
    arm.releaseMode = 0;
    arm.quantity = 3;
    struct Case {
        bool armed;
        int8_t cursor;
        uint8_t lamps[6];
        uint16_t tvPalette;
    } cases[] = {
        // From station 2: 2 (its only store), 4, then 4 again.
        {true, 0, {0, 0x05, 0, 0x07, 0, 0x0C}, 1},
        // From station 4: 4, then 2, then 4.
        {true, 3, {0, 0x05, 0, 0x07, 0, 0x0C}, 0},
        {false, 0, {0, 0x04, 0, 0x04, 0, 0x0C}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cursor * 10 + c.armed);
        zev->switches = uint16_t(c.armed ? zev->switches | kSwMasterArm : zev->switches & ~kSwMasterArm);
        arm.cursor = c.cursor;
        GaugeFeed g;
        panel->ReadStations(zev, &g);
        for (int i = 0; i < 6; ++i)
            EXPECT_EQ(g.stationLamps[i], c.lamps[i]) << "station " << i + 1;
        EXPECT_EQ(g.storeTypes[1], 3);
        EXPECT_EQ(g.storeTypes[2], 12);
        EXPECT_EQ(arm.Station(2)->count, 1);
        EXPECT_EQ(arm.Station(3)->count, 2);
        EXPECT_EQ(arm.Station(4)->count, 4);
        EXPECT_EQ(arm.cursor, c.cursor);
        EXPECT_EQ(CurrentScenario()->cockpitLight, c.tvPalette);
    }
}

// The failing HUD blinks in bursts: a damaged HUD asks for a burst of 5 to
// 14 frames (the count is a signed byte, 255 asks), toggles at random within
// it and then pauses 3 to 42 seconds; the HUD is dark (weapon mode -1) while
// the blink state is on.
TEST_F(PanelAircraftTest, ADamagedHudBlinksInBurstsThenPauses) {
    StartRunway();
    Zev* zev = SpawnZev(0, 40, 100);
    ASSERT_NE(zev, nullptr);
    auto panel = MakePanel();
    CThreatList& t = zev->threats;
    panel->RunHudFailure(zev);
    EXPECT_EQ(t.hudFlickerCount, 255) << "an undamaged HUD stays as it is";
    zev->malfunctions = 0x00200000;
    const int32_t f = TicksPerSecond();
    int bursts = 0;
    for (int frame = 0; frame < 20000 && bursts < 6; ++frame) {
        if (t.hudFlickerCount == 255 && t.hudFailureCountdown == 0) {
            panel->RunHudFailure(zev);
            ASSERT_GE(t.hudFlickerCount, 5);
            ASSERT_LE(t.hudFlickerCount, 14);
            int toggles = 0, frames = 0;
            while (t.hudFlickerCount != 0) {
                const uint8_t was = t.hudFlickerState;
                panel->RunHudFailure(zev);
                toggles += t.hudFlickerState != was;
                EXPECT_EQ(WarningSounds().electricLevel, t.hudFlickerState);
                ++frames;
            }
            EXPECT_LE(toggles, frames);
            panel->RunHudFailure(zev);
            EXPECT_EQ(t.hudFlickerCount, 255);
            EXPECT_GE(t.hudFailureCountdown, 3 * f);
            EXPECT_LE(t.hudFailureCountdown, 42 * f);
            EXPECT_EQ(WarningSounds().electricLevel, 0);
            ++bursts;
        } else {
            panel->RunHudFailure(zev);
        }
    }
    EXPECT_EQ(bursts, 6);
    // While the blink state is on the HUD shows nothing of the weapon modes.
    t.hudFlickerState = 1;
    t.selector = 2;
    EXPECT_EQ(ReadCockpitFeed(zev).weaponMode, -1);
    t.hudFlickerState = 0;
    EXPECT_EQ(ReadCockpitFeed(zev).weaponMode, 2);
}

// The HUD's cues follow the Zev: the delivery selector picks the weapon
// mode, CCIP shows the bomb cue at a designated target and its height, and
// without a designation hides it; the store word shows the store selected
// while armed.
TEST_F(PanelAircraftTest, TheHudCuesFollowTheSelectorAndTheDesignation) {
    StartRunway();
    Zev* zev = SpawnZev(0, 4000, 100);
    ASSERT_NE(zev, nullptr);
    auto panel = MakePanel();
    panel->SetAircraft(zev);
    ASSERT_TRUE(panel->hud && panel->hud->Complete());
    CThreatList& t = zev->threats;
    for (uint8_t pos = 0; pos < 4; ++pos) {
        t.selector = pos;
        EXPECT_EQ(ReadCockpitFeed(zev).weaponMode, SelectorWeaponMode(pos));
    }
    EXPECT_EQ(SelectorWeaponMode(0), -1);
    EXPECT_EQ(SelectorWeaponMode(1), 0);
    EXPECT_EQ(SelectorWeaponMode(2), 2);
    EXPECT_EQ(SelectorWeaponMode(3), 1);
    zev->switches |= kSwMasterArm;
    zev->displayStoreType = 12;
    t.selector = 2;
    t.panelSwitches = 0x0D;  // scales, MSL, ladder
    t.designationValid = 1;
    t.designationPoint = WorldPoint{zev->placement.position.x - 300, 0, zev->placement.position.z + 9000};
    for (int frame = 0; frame < 3; ++frame)
        panel->Update();
    EXPECT_EQ(panel->hud->WeaponMode(), 2);
    EXPECT_EQ(panel->hud->storeWord->value, 12);
    EXPECT_EQ(panel->hud->designationHeight->Value(), 0);
    EXPECT_TRUE(panel->hud->bombCue->designationShown);
    EXPECT_TRUE(panel->hud->bombCue->impactShown);
    t.designationValid = 0;
    panel->Update();
    EXPECT_FALSE(panel->hud->bombCue->designationShown);
    EXPECT_EQ(panel->hud->designationHeight->Value(), -10001);
    // The Zev's panel switch 0x10 dims the HUD's colour, and back.
    for (uint8_t sw : {uint8_t(0x1D), uint8_t(0x0D)}) {
        t.panelSwitches = sw;
        panel->UpdateHudColour();
        const uint8_t c = (sw & 0x10) ? 128 : 255;
        EXPECT_EQ(panel->hudColour[0], c);
        EXPECT_EQ(panel->hudColour[2], c);
    }
    // Safe: the store word says so.
    zev->switches &= uint16_t(~kSwMasterArm);
    panel->Update();
    EXPECT_EQ(panel->hud->storeWord->value, -1);
}

// A cockpit of another type: its panel runs frame after frame on what the
// type has (switches, armament, fuel, gauges) and reads nothing of the
// Zev's: no HUD blinking, no weapon cues, no seeker, no store shown.
TEST_F(PanelAircraftTest, AnotherTypesCockpitShowsWhatAppliesToIt) {
    StartRunway();
    Placement p = kIdentityPlacement;
    p.position = {500, 4000, 100};
    std::unique_ptr<CAircraft> other(new CAircraft(Def("zev"), 4243, p));
    ASSERT_NE(other, nullptr);
    ASSERT_EQ(dynamic_cast<Zev*>(other.get()), nullptr);
    Load(other.get(), {{12, 2}, {20, 1}});
    other->armament.Station(1)->flags |= kStationSelected;
    other->switches |= kSwMasterArm;
    other->malfunctions = 0x00200000;
    for (uint16_t variant : {0, 1}) {
        SCOPED_TRACE(variant);
        auto panel = MakePanel(variant);
        panel->SetAircraft(other.get());
        for (int frame = 0; frame < 40; ++frame) {
            other->changeFlags |= 0x00040000u;
            panel->Update();
        }
        const CockpitFeed f = ReadCockpitFeed(other.get());
        EXPECT_EQ(f.weaponMode, 0);
        EXPECT_EQ(f.storeType, 0);
        EXPECT_EQ(f.shoot, 0);
        if (variant == 0) {
            EXPECT_EQ(panel->hud->WeaponMode(), 0);
        } else {
            // The lowered view: its station lamps and labels drawn.
            EXPECT_EQ(panel->gauges->stations[0].lastValue, 0x05);
            EXPECT_EQ(panel->gauges->labels[0].lastValue, CStoreLabel::LabelOf(12));
            EXPECT_EQ(panel->gauges->labels[1].lastValue, CStoreLabel::LabelOf(20));
        }
    }
}

// The lowered view's round displays fed by the panel from the aircraft seen
// from the cockpit: the Zev's attitude turns the attitude and bank displays
// and its radar threat draws a line on the sector display; another type's
// attitude turns the two horizon displays and leaves the sector display as
// the picture has it.  After the picture is drawn again they are drawn
// whole.
TEST_F(PanelAircraftTest, TheLowerPanelsRoundDisplaysFollowTheAircraft) {
    namespace pl = panel_layout;
    StartRunway();
    RotationMatrix banked;
    MatrixFromAngles(910, 0, -5461, &banked);  // 5 degrees nose up, 30 right
    Zev* zev = SpawnZev(0, 4000, 100, &banked);
    ASSERT_NE(zev, nullptr);
    Placement p = kIdentityPlacement;
    p.position = {500, 4000, 30000};
    p.matrix = banked;
    std::unique_ptr<CAircraft> other(new CAircraft(Def("zev"), 4243, p));
    zev->WarnAttack(other.get(), 200, 0, 0);
    zev->threats.threatFlags = kThreatDisplayOn;
    auto count = [&](int which, auto pred) {
        const auto q = pl::RoundRect(0, which);
        const int dy = pl::kLoweredOffset[0];
        int n = 0;
        for (int y = q.top - dy; y < q.bottom - dy; ++y)
            for (int x = q.left; x < q.right; ++x)
                n += pred(pixels[size_t(y) * 640 + x]);
        return n;
    };
    auto sky = [](uint8_t v) { return (v & ~0x08) == 0xE0; };
    auto ground = [](uint8_t v) { return (v & ~0x08) == 0xE4; };
    for (CAircraft* a : {static_cast<CAircraft*>(zev), other.get()}) {
        SCOPED_TRACE(a == zev ? "zev" : "other");
        auto panel = MakePanel(1);
        panel->SetAircraft(a);
        panel->DrawPicture();
        for (int frame = 0; frame < 5; ++frame)
            panel->Update();
        EXPECT_GT(count(pl::kAttitude, sky), 1500);
        EXPECT_GT(count(pl::kAttitude, ground), 1500);
        EXPECT_GT(count(pl::kBank, sky), 400);
        EXPECT_GT(count(pl::kBank, ground), 400);
        // The right bank raises the horizon's right end: above the centre
        // on the right, ground.
        const auto q = pl::RoundRect(0, pl::kAttitude);
        const int cx = q.left + (q.right - q.left) / 2, cy = q.top - pl::kLoweredOffset[0] + (q.bottom - q.top) / 2;
        EXPECT_TRUE(ground(pixels[size_t(cy - 8) * 640 + cx + 30]));
        EXPECT_TRUE(sky(pixels[size_t(cy + 6) * 640 + cx - 30]));
        // The picture drawn again over them (a full redraw): the next frame
        // shows them as they were.
        const std::vector<uint8_t> shown = pixels;
        panel->DrawPicture();
        EXPECT_EQ(count(pl::kAttitude, sky), 0);
        panel->Update();
        for (int which : {pl::kAttitude, pl::kBank, pl::kSector}) {
            const auto r = pl::RoundRect(0, which);
            const int dy = pl::kLoweredOffset[0];
            int differ = 0;
            for (int y = r.top - dy; y < r.bottom - dy; ++y)
                for (int x = r.left; x < r.right; ++x)
                    differ += pixels[size_t(y) * 640 + x] != shown[size_t(y) * 640 + x];
            EXPECT_EQ(differ, 0) << "display " << which;
        }
        if (a == zev) {
            EXPECT_GT(count(pl::kSector, [](uint8_t v) { return v == 0xF0; }), 4000) << "the face";
            EXPECT_GT(count(pl::kSector, [](uint8_t v) { return v == 0xF2; }), 15) << "the radar's line";
        } else {
            EXPECT_EQ(count(pl::kSector, [](uint8_t v) { return v == 0xDF; }), 97 * 97);
        }
    }
}

// Standing still the aircraft has no flight path: the marker stays off the
// HUD (it sat on the "NAV" word at the window's corner) until the aircraft
// first moves, then follows the velocity and keeps its last place when the
// aircraft stops again.
TEST_F(PanelAircraftTest, TheFlightPathMarkerWaitsForAPathBeforeItIsDrawn) {
    StartRunway();
    Zev* zev = SpawnZev(0, 40, 100);
    ASSERT_NE(zev, nullptr);
    auto panel = MakePanel();
    ASSERT_TRUE(panel->hud && panel->hud->Complete());
    panel->SetAircraft(zev);
    panel->hud->SetWeaponMode(0);
    CFlightPathMarker& m = *panel->hud->flightPathMarker;
    ASSERT_EQ(m.visible, 1);
    zev->velocity = {0, 0, 0};
    const std::vector<uint8_t> before = pixels;
    for (int f = 0; f < 10; ++f)
        panel->FeedHudScales();
    EXPECT_EQ(m.drawn, 0);
    EXPECT_TRUE(pixels == before) << "the marker was drawn while the aircraft stood still";

    // Rolling straight ahead (the aircraft's nose along +z): the marker at
    // the middle of the HUD window's width.
    zev->velocity = {0, 0, 4000};
    for (int f = 0; f < 10; ++f)
        panel->FeedHudScales();
    ASSERT_EQ(m.drawn, 1);
    const Rect16 h = panel->hudRect;
    EXPECT_NEAR(m.x, (h.right - h.left) / 2, 2);
    const int32_t x = m.x, y = m.y;
    zev->velocity = {0, 0, 0};
    panel->FeedHudScales();
    EXPECT_EQ(m.drawn, 1);
    EXPECT_EQ(m.x, x);
    EXPECT_EQ(m.y, y);
}
