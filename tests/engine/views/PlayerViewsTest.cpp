// The player's views in a started engine: the Zev on a runway, held by the
// local player through its slot, looking through the aircraft's own
// eyepoint (the cockpit view first, the outside view second); the view keys
// go through the input record as in a run.
#include "engine/aircraft/AircraftFixture.h"

#include "engine/cockpit/CockpitPanel.h"
#include "engine/core/Heap.h"
#include "engine/core/Matrix.h"
#include "engine/core/Scenario.h"
#include "engine/aircraft/Armament.h"
#include "engine/views/CockpitView.h"
#include "engine/render/DisplayRecord.h"
#include "engine/views/ExternalView.h"
#include "engine/render/ObjectEyepoint.h"
#include "engine/render/PanelRequest.h"
#include "engine/views/TowerView.h"
#include "engine/views/ViewKeys.h"
#include "support/ScreenDesc.h"

#include <gtest/gtest.h>

#include <functional>

#include <optional>
#include <string>
#include <vector>

using namespace sim;

namespace {

constexpr BinaryAngle kDeg25 = 0x11C7;

// Counts what the views make, delete and click of the real cockpit panels.
struct PanelLog final : IPanelProbe {
    int made = 0, deleted = 0, clicks = 0;
    std::vector<int16_t> modes, classes;
    std::vector<int16_t> clickEntries;

    void Made(const PanelRequest& r) override {
        ++made;
        modes.push_back(r.mode);
        classes.push_back(r.resolutionClass);
        EXPECT_NE(r.outline, nullptr);
        EXPECT_EQ(r.display, DisplayRecordAt(0));
    }
    void Deleted() override { ++deleted; }
    void Clicked(int16_t entry) override {
        ++clicks;
        clickEntries.push_back(entry);
    }
};

class PlayerViews : public aircrafttest::FlightTest {
protected:
    // The runway world, a control tower beside it, the Zev at its south end
    // held by the local player (slot first, then the player: the aircraft
    // makes its own eyepoint).
    void Fly(bool tower = true) {
        if (tower) {
            const uint32_t t = Define("tower", {{"CTower", {}}}, 100, 40000, 1000000000);
            image.Child(worldtest::ImageBuilder::kWorld, t, worldtest::ImageBuilder::At(3000, 0, -7000));
        }
        StartRunway();
        // Display 0: 640 x 480, 8 bits.
        pixels.assign(640 * 480, 0);
        displays[0] = testsupport::ScreenDesc(pixels.data(), 640, 480, 640);
        ConfigureDisplays(displays);
        zev = SpawnZev(0, 100, -9000);
        SetSide(zev, 1);
        blocks.sim.inputRecords[0] = &input;
        player = new CPlayer(0);
        std::vector<const char*> names(kChannelNames, nullptr);
        player->SetNames(names.data());
        slot = new CPlayerSlot(0);
        ASSERT_EQ(slot->AttachTo(zev, 0), 0);
        slot->LinkPlayer(player);
        own = dynamic_cast<CObjectEyepoint*>(player->eyepoint);
        ASSERT_NE(own, nullptr) << "the Zev's eyepoint";
        cockpit = dynamic_cast<CCockpitView*>(own->firstView);
        outside = dynamic_cast<CExternalView*>(own->secondView);
        ASSERT_NE(cockpit, nullptr);
        ASSERT_NE(outside, nullptr);
        Tick();
    }
    CEngineView* Current() const { return player->eyepoint ? player->eyepoint->view : nullptr; }
    std::string Seen() const {
        if (player->eyepoint == own)
            return own->view == cockpit ? "cockpit" : own->view == outside ? "outside" : "?";
        if (player->eyepoint && player->eyepoint == TowerCamera())
            return "tower";
        if (player->eyepoint && player->eyepoint == TargetCamera())
            return "target";
        if (player->eyepoint && player->eyepoint == MainTrackingCamera())
            return "tracking";
        return "none";
    }

    static void SetSide(CWorldObject* o, uint16_t side) {
        o->classWord = static_cast<uint16_t>((o->classWord & ~0x780u) | (side << 7));
    }

    // The panels counted for the whole test: the panes still own panels
    // when the fixture ends the run.
    void UseCountingPanels() { SetPanelProbe(&panels); }
    void TearDown() override {
        aircrafttest::FlightTest::TearDown();
        SetPanelProbe(nullptr);
    }
    CCockpitPanel* PanelOf(int pane) const { return AsCockpitPanel(cockpit->panes[pane].panel); }

    PanelLog panels;
    std::vector<uint8_t> pixels;
    zabi::DisplayDesc displays[zabi::kDisplayCount]{};
    Zev* zev = nullptr;
    CObjectEyepoint* own = nullptr;
    CCockpitView* cockpit = nullptr;
    CExternalView* outside = nullptr;
};

TEST_F(PlayerViews, TheRunStartsInTheCockpitLookingAheadAtThePilotsEye) {
    Fly();
    EXPECT_EQ(MainEyepoint(), own);
    EXPECT_EQ(cockpit->enabled, 1);
    EXPECT_EQ(cockpit->mode, kCockpitForward);
    // The pilot's eye 44 above and 169 ahead of the aircraft's origin.
    EXPECT_EQ(own->placement.position.x, zev->placement.position.x);
    EXPECT_EQ(own->placement.position.y, zev->placement.position.y + 44);
    EXPECT_EQ(own->placement.position.z, zev->placement.position.z + 169);
    // The projection centre sits 134 pixels above the middle of 640 x 480.
    EXPECT_EQ(cockpit->panes[0].upper, 240 - 134);
    EXPECT_EQ(cockpit->panes[0].lower, -240 - 134);
}

// Looking round in the cockpit the pilot sees the outer wing stores: the
// loaded ones among the three outermost stations on each side become eye
// objects, and go when the head comes forward again.
TEST_F(PlayerViews, LookingRoundShowsTheOuterWingStores) {
    Define(sim::StoreType(1).name, {{"CWeapon", {}}}, 30, 264000, 1000000000);
    // The free-look interior, which holds the eye objects' place.
    Define("zevcpito4", {}, 300, 264000, 1000000000);
    blocks.sim.optionBits |= kOptionEyeObjects;
    Fly();
    zev->armament.LoadStation(1, 1, 1);
    zev->armament.LoadStation(11, 1, 1);
    zev->armament.LoadStation(4, 1, 1);  // fourth from the left: not shown
    CScenario* sc = CurrentScenario();
    ASSERT_NE(sc, nullptr);
    const uint16_t before = sc->eyeObjectCount;
    Key(viewkey::kUp, true);
    Key(viewkey::kUp, false);
    ASSERT_EQ(cockpit->mode, kCockpitFreeLook);
    EXPECT_EQ(sc->eyeObjectCount, 2);
    Key('1', true);
    Key('1', false);
    EXPECT_EQ(sc->eyeObjectCount, before);
}

// Each row: the key pressed in turn, then what the player sees, the cockpit's
// mode and the head's wanted angles.
TEST_F(PlayerViews, TheViewKeysSwitchViewsAndMoveTheHead) {
    Fly();
    // An aircraft of the other side for "5" to find.
    SetSide(SpawnZev(2000, 3000, 20000), 3);
    struct Step {
        uint8_t key;
        uint8_t buttons;
        const char* seen;
        int32_t mode;
        BinaryAngle pitch, heading;
    };
    const Step steps[] = {
        {'2', 0, "cockpit", kCockpitPanelView, static_cast<BinaryAngle>(-kDeg25), 0},
        {'1', 0, "cockpit", kCockpitForward, 0, 0},
        {viewkey::kUp, 0, "cockpit", kCockpitFreeLook, kDeg25, 0},
        {viewkey::kUp, 0, "cockpit", kCockpitFreeLook, 2 * kDeg25, 0},
        {viewkey::kUp, 0, "cockpit", kCockpitFreeLook, 2 * kDeg25, 0},
        {'1', 0, "cockpit", kCockpitForward, 0, 0},
        // "R" begins a typed release word of the Zev's keyboard controller,
        // which comes first and takes it; with no word going on with a
        // second "R" the key is the view's: look back, and forward again.
        {'R', 0, "cockpit", kCockpitForward, 0, 0},
        {'R', 0, "cockpit", kCockpitFreeLook, 0, 0x8000},
        {'R', 0, "cockpit", kCockpitFreeLook, 0, 0x8000},
        {'R', 0, "cockpit", kCockpitForward, 0, 0},
        {viewkey::kLeft, 0, "cockpit", kCockpitFreeLook, 0, 0x2000},
        {'1', 0, "cockpit", kCockpitForward, 0, 0},
        {'3', 0, "outside", kCockpitForward, 0, 0},
        {'3', 0, "cockpit", kCockpitForward, 0, 0},
        {'6', 0, "tower", kCockpitForward, 0, 0},
        {'6', 0, "cockpit", kCockpitForward, 0, 0},
        {'5', 0, "target", kCockpitForward, 0, 0},
        {'5', 0, "cockpit", kCockpitForward, 0, 0},
        {'3', 0, "outside", kCockpitForward, 0, 0},
        {'2', 0, "cockpit", kCockpitPanelView, static_cast<BinaryAngle>(-kDeg25), 0},
    };
    int row = 0;
    for (const Step& s : steps) {
        Key(s.key, true, s.buttons);
        Key(s.key, false, s.buttons);
        EXPECT_EQ(Seen(), s.seen) << "row " << row;
        EXPECT_EQ(cockpit->mode, s.mode) << "row " << row;
        EXPECT_EQ(cockpit->wantedPitch, s.pitch) << "row " << row;
        EXPECT_EQ(cockpit->wantedHeading, s.heading) << "row " << row;
        ++row;
    }
}

// "4" looks at the nearest friendly aircraft; Tab steps to the next one
// farther from the own aircraft and after the farthest wraps to the nearest;
// one 528000 or more away is never offered.
TEST_F(PlayerViews, TabStepsThroughTheAircraftByDistance) {
    Fly();
    const WorldPoint at = zev->placement.position;
    std::vector<Zev*> friends;
    for (int32_t d : {30000, 10000, 20000}) {
        friends.push_back(SpawnZev(at.x + d, 3000, at.z));
        SetSide(friends.back(), 1);
    }
    SetSide(SpawnZev(at.x + 540000, 3000, at.z), 1);
    SetSide(SpawnZev(at.x + 5000, 3000, at.z), 3);  // an enemy: not for "4"
    Key('4');
    ASSERT_EQ(Seen(), "target");
    CTargetEyepoint* t = TargetCamera();
    const Zev* expected[] = {friends[1], friends[2], friends[0], friends[1], friends[2]};
    for (size_t i = 0; i < std::size(expected); ++i) {
        EXPECT_EQ(t->target, expected[i]) << "step " << i;
        EXPECT_EQ(t->second, zev);
        Key(viewkey::kTab);
    }
    // "5" switches to the enemies: the one enemy, again after Tab.
    Key('5');
    ASSERT_EQ(Seen(), "target");
    EXPECT_EQ(t->enemies, 1);
    const CWorldObject* enemy = t->target;
    EXPECT_EQ(enemy->Side(), 3);
    Key(viewkey::kTab);
    EXPECT_EQ(t->target, enemy);
    // "5" again: back to the own eyepoint.
    Key('5');
    EXPECT_EQ(Seen(), "cockpit");
}

TEST_F(PlayerViews, WithoutATowerTheTowerKeyDoesNothing) {
    Fly(false);
    Key('6');
    EXPECT_EQ(Seen(), "cockpit");
    EXPECT_EQ(TowerCamera(), nullptr);
}

TEST_F(PlayerViews, TheTowerCameraTurnsToTheAircraftAndZooms) {
    Fly();
    Key('6');
    ASSERT_EQ(Seen(), "tower");
    CTowerEyepoint* t = TowerCamera();
    EXPECT_EQ(t->placement.position.x, 3000);
    EXPECT_EQ(t->placement.position.z, -7000);
    // The forward axis points from the tower toward the aircraft (-x, -z).
    EXPECT_LT(t->placement.matrix.m[2][0], 0);
    EXPECT_LT(t->placement.matrix.m[2][2], 0);
    for (uint16_t want : {1, 2, 3, 4, 4}) {
        Key(viewkey::kDown);
        EXPECT_EQ(t->view->depthShift, want);
    }
    Key(viewkey::kUp);
    EXPECT_EQ(t->view->depthShift, 3);
}

TEST_F(PlayerViews, ThePanelIsMadeInTheForwardAndPanelViewsOnly) {
    UseCountingPanels();
    Fly();
    ASSERT_EQ(panels.made, 1);
    EXPECT_EQ(panels.modes.back(), kCockpitForward);
    EXPECT_EQ(panels.classes.back(), 0) << "640 x 480";
    ASSERT_NE(cockpit->panes[0].panel, nullptr);

    Key('2');
    EXPECT_EQ(panels.modes.back(), kCockpitPanelView);
    EXPECT_EQ(cockpit->panes[0].upper, 240 - 324);
    const int madeBefore = panels.made;
    Key(viewkey::kLeft);  // free look: no panel
    EXPECT_EQ(cockpit->mode, kCockpitFreeLook);
    EXPECT_EQ(cockpit->panes[0].panel, nullptr);
    EXPECT_EQ(panels.made, madeBefore);
    EXPECT_EQ(panels.made, panels.deleted);

    Key('1');
    ASSERT_NE(PanelOf(0), nullptr);
    EXPECT_EQ(PanelOf(0)->laidOut, 0);
    cockpit->RenderView(own);
    EXPECT_EQ(PanelOf(0)->laidOut, 1) << "the mask goes in before the scene";

    CurrentScenario()->paletteMode = 200;
    Key('L');
    EXPECT_EQ(PanelOf(0)->brightness, 56);

    Key('3');  // the outside view: the cockpit's panels go
    EXPECT_EQ(panels.made, panels.deleted);
}

// The panel's switches act on the aircraft: each row clicks one switch of
// one table from the aircraft's state at the start and checks what changed
// and the sound (1, 2, 3; 0 none).
TEST_F(PlayerViews, ThePanelSwitchesActOnTheAircraft) {
    Fly();
    struct Row {
        int16_t table, entry;
        int16_t sound;
        std::function<bool(sim::Zev&)> changed;
        const char* what;
    };
    const Row rows[] = {
        {2, 1, 3, [](sim::Zev& z) { return z.armament.releaseMode == 2; }, "selector 1 -> 2"},
        {2, 2, 3, [](sim::Zev& z) { return z.armament.releaseMode == 1; }, "selector stays at 1"},
        {2, 3, 1, [](sim::Zev& z) { return (z.switches & kSwMasterArm) != 0; }, "master arm on"},
        {2, 6, 2, [](sim::Zev& z) { return (z.switches & kSwFastGun) == 0; }, "slow gun"},
        {2, 7, 1, [](sim::Zev& z) { return z.armament.quantity == 12; }, "quantity + 10"},
        {2, 14, 2, [](sim::Zev& z) { return z.armament.rippleInterval == 24; }, "interval - 1"},
        {3, 2, 1, [](sim::Zev& z) { return z.settingC == 10; }, "setting C + 10"},
        {3, 5, 2, [](sim::Zev& z) { return z.settingC == 0; }, "setting C stays at 0"},
        {4, 5, 1, [](sim::Zev& z) { return (z.threats.panelSwitches & 0x04) == 0; }, "probe switch off"},
        {4, 7, 2, [](sim::Zev& z) { return (z.threats.panelSwitches & 0x10) != 0; }, "second HUD colours"},
        {5, 1, 1, [](sim::Zev& z) { return (z.threats.threatFlags & 0x01) == 0; }, "threat display off"},
        {6, 1, 2, [](sim::Zev& z) { return z.threats.mfdPage == 0; }, "display off"},
        {6, 3, 2, [](sim::Zev& z) { return z.threats.mfdPage == 2; }, "page 2"},
        {7, 4, 0, [](sim::Zev& z) { return (z.switches & kSwReleaseArmed) == 0; }, "no jettison unarmed"},
    };
    for (const Row& r : rows) {
        // Each from the same state: the switches and settings as built.
        zev->switches = static_cast<uint16_t>(zev->switches & ~(kSwMasterArm | kSwReleaseArmed | kSwReleaseRunning));
        zev->switches = static_cast<uint16_t>(zev->switches | kSwFastGun);
        zev->armament.SetReleaseMode(1);
        zev->armament.SetQuantity(2);
        zev->armament.SetRippleInterval(25);
        zev->settingC = 0;
        zev->threats.panelSwitches = 0x0D;
        zev->threats.threatFlags = 0x01;
        zev->threats.mfdPage = 1;
        EXPECT_EQ(cockpit->ClickAction(r.table, r.entry), r.sound) << r.what;
        EXPECT_TRUE(r.changed(*zev)) << r.what;
    }
}

TEST_F(PlayerViews, AMousePressOnASwitchActsOnce) {
    UseCountingPanels();
    Fly();
    // The engine switch (table 3, entry 1: panel pixels (602, 290) to
    // (631, 319)) lies low on the panel: the panel view's offset of 190
    // pixels (100 mouse units) brings it up into the screen.
    Key('2');
    input.channels[6] = static_cast<int8_t>((300 - 320) * 127 / 320);
    input.channels[7] = static_cast<int8_t>((615 - 240) * 127 / 240 - 100);
    const uint8_t look = zabi::kInputLook;
    Run(2);
    input.buttons = look;
    Run(3);  // armed, then button up
    input.buttons = look | zabi::kInputButtonHeld;
    Run(10);  // held for ten ticks
    input.buttons = look;
    Run(3);
    EXPECT_EQ(panels.clicks, 1);
    ASSERT_EQ(panels.clickEntries.size(), 1u);
    EXPECT_EQ(panels.clickEntries[0], 301);
    input.buttons = look | zabi::kInputButtonHeld;
    Run(2);
    input.buttons = 0;
    Run(1);
    EXPECT_EQ(panels.clicks, 2) << "a second press acts again";
}

TEST_F(PlayerViews, AViewWithoutAPanelOrInteriorStillDraws) {
    // The first panel goes and the heap is too full for another; the world
    // has no interiors.
    Fly();
    cockpit->panes[0].DeletePanel();
    void* fill = HeapAlloc(kHeapLimit - HeapLiveBytes() - 256, HeapScope::Run);
    ASSERT_NE(fill, nullptr);
    for (uint8_t key : std::vector<uint8_t>{'2', '1', viewkey::kLeft, '3', '1'}) {
        Key(key);
        EXPECT_EQ(cockpit->panes[0].panel, nullptr);
        EXPECT_EQ(cockpit->interiorA, nullptr);
        Current()->RenderView(player->eyepoint);
    }
    EXPECT_EQ(Seen(), "cockpit");
    MemFree(fill);
}

// The outside view alone, over the runway world.
class OutsideView : public PlayerViews {};

TEST_F(OutsideView, ItOrbitsBehindAndAboveTheAircraft) {
    Fly();
    Key('3');
    ASSERT_EQ(Seen(), "outside");
    Run(3);
    // 10 degrees down, straight behind, 40000 / 16 = 2500 away.
    const WorldPoint& e = own->placement.position;
    const WorldPoint& a = zev->placement.position;
    EXPECT_GT(a.z - e.z, 2400);
    EXPECT_LT(a.z - e.z, 2500);
    EXPECT_GT(e.y - a.y, 400);
    EXPECT_LT(e.y - a.y, 500);
    EXPECT_EQ(e.x, a.x);
}

TEST_F(OutsideView, ZoomStopsAtItsLimits) {
    Fly();
    Key('3');
    Key(viewkey::kUp, true, zabi::kInputShift);
    for (int i = 0; i < 400 && outside->distance > kExternalDistanceMin; ++i)
        Tick();
    EXPECT_EQ(outside->distance, kExternalDistanceMin);
    Key(viewkey::kUp, false, zabi::kInputShift);
    EXPECT_EQ(outside->zoomRate, 0);
    Key(viewkey::kDown, true, zabi::kInputShift);
    for (int i = 0; i < 4000 && outside->distance < kExternalDistanceMax; ++i)
        Tick();
    EXPECT_EQ(outside->distance, kExternalDistanceMax);
}

TEST_F(OutsideView, OverTheGroundTheCameraIsHeldAboveIt) {
    Fly();
    Key('3');
    // Looking up from below the aircraft: the eye would go under the runway.
    outside->wantedPitch = outside->pitch = static_cast<BinaryAngle>(0x2000);
    Tick();
    EXPECT_EQ(own->placement.position.y, kExternalSurfaceClearance);
    EXPECT_TRUE(outside->flags & CExternalView::kHeldAbove);
    const BinaryAngle held = outside->wantedPitch;
    Key(viewkey::kDown);  // pitch up: not while held
    EXPECT_EQ(outside->wantedPitch, held);
}

TEST(ExternalViewPitch, StepsLandOnTheStops) {
    CExternalView v(nullptr, 0);
    struct Case {
        int16_t from;
        int16_t direction;
        int16_t to;
    };
    const Case cases[] = {
        {0, 0, -910},       {-910, 0, -3640},  {-11832, 0, -11832}, {10012, 0, 7281},
        {7645, 0, 4551},    {7646, 0, 7281},   {0, 1, 1820},        {1820, 1, 4551},
        {10012, 1, 10012},  {-11832, 1, -9102}, {-9466, 1, -6371},  {-9467, 1, -9102},
    };
    for (const Case& c : cases) {
        v.travelPitch = 0;
        v.flags = 0;
        v.wantedPitch = static_cast<BinaryAngle>(c.from);
        v.StepPitch(c.direction);
        EXPECT_EQ(static_cast<int16_t>(v.wantedPitch), c.to) << c.from << " " << c.direction;
    }
    // The stops are absolute: the travel pitch is taken off.
    v.travelPitch = 1000;
    v.wantedPitch = static_cast<BinaryAngle>(-1000);
    v.StepPitch(1);
    EXPECT_EQ(static_cast<int16_t>(v.wantedPitch), 1820 - 1000);
}

TEST_F(PlayerViews, TheFreeCameraSpeedsUpInSteps) {
    Fly();
    ToggleFreeCamera();
    CFreeEyepoint* f = FreeCamera();
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(player->eyepoint, f);
    for (int32_t want : {800, 1600, 2400, 3600}) {
        Key(viewkey::kNumpad8);
        EXPECT_EQ(f->speed, want);
        EXPECT_EQ(f->axis, 2);
    }
    Key(viewkey::kNumpad5);
    EXPECT_EQ(f->speed, 0);
    Key(viewkey::kNumpad8);
    Key(viewkey::kNumpad2);
    EXPECT_EQ(f->speed, -800) << "800 - 800 is 0, which moves backward";
    Key(viewkey::kNumpad8);
    EXPECT_EQ(f->speed, -800) << "-800 + 800 is 0, which stays backward";
    const WorldPoint before = f->placement.position;
    Run(8);
    EXPECT_NE(f->placement.position.z, before.z);
    ToggleFreeCamera();
    EXPECT_EQ(Seen(), "cockpit");
}

} // namespace

// The cockpit view keeps the load on the pilot's seat every tick (the
// aircraft's acceleration with gravity added, in the aircraft's axes): the
// panel's g-meter and slip ball read it, and the g tint follows it.
TEST_F(PlayerViews, TheCockpitViewKeepsTheLoadOnTheSeatForThePanel) {
    Fly();
    CScenario* s = CurrentScenario();
    ASSERT_NE(s, nullptr);
    const int16_t g = s->gravity[0];
    ASSERT_GT(g, 0);
    struct Case {
        BinaryAngle roll;
        int16_t ay;  // the aircraft's vertical acceleration, in g
        int16_t lateral, vertical;
    } cases[] = {
        {0, 0, 0, g},
        {0, 6, 0, int16_t(7 * g)},
        // A quarter roll either way: the weight lies along the wings, to
        // one side and to the other.
        {BinaryAngle(16384), 0, g, 0},
        {BinaryAngle(-16384), 0, int16_t(-g), 0},
        {BinaryAngle(32768), 0, 0, int16_t(-g)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.roll);
        MatrixFromAngles(0, 0, c.roll, &zev->placement.matrix);
        zev->acceleration[0] = zev->acceleration[2] = 0;
        zev->acceleration[1] = int16_t(c.ay * g);
        cockpit->UpdateGTint();
        EXPECT_NEAR(cockpit->gLoad[0], c.lateral, 1);
        EXPECT_NEAR(cockpit->gLoad[1], c.vertical, 1);
        EXPECT_NEAR(cockpit->gLoad[2], 0, 1);
    }
    // The g-meter of a panel on this view: one g is a twelfth of a turn
    // past the third of a turn the dial starts from.
    MatrixFromAngles(0, 0, 0, &zev->placement.matrix);
    zev->acceleration[1] = 0;
    cockpit->UpdateGTint();
    CCockpitPanel panel(DisplayRecordAt(0), cockpit, PanelOutlineFor(0, 0, true), 1, 1, 1, 0);
    panel.lastGunRounds = uint16_t(zev->gunRounds);  // no shake from the gun
    const GaugeFeed f = panel.ReadGaugeFeed(zev);
    EXPECT_NEAR(int16_t(f.gNeedle), 5461 - 21845, 2);
    // Level and balanced: the slip ball stays in the middle.
    EXPECT_EQ(f.slip, 0);
}

// The seeker page: with a TV-guided store next to release the panel opens
// the seeker's picture on the status window, slews the picture and its mark
// with the seeker (which stops at its reach) and closes it on another page.
TEST_F(PlayerViews, TheSeekerPageShowsTheSeekersPictureInTheStatusWindow) {
    Fly();
    CCockpitPanel* panel = AsCockpitPanel(cockpit->panes[0].panel);
    ASSERT_NE(panel, nullptr);
    CArmament& arm = zev->armament;
    ASSERT_TRUE(arm.StationCount() > 1 || arm.MakeStations(11));
    StoreStation* st = arm.Station(2);
    st->storeType = 3;
    st->count = 1;
    st->flags |= kStationSelected;
    zev->switches |= kSwMasterArm;
    CThreatList& t = zev->threats;
    t.mfdPage = 1;
    zev->changeFlags |= 0x00040000u;
    panel->Update();
    EXPECT_EQ(CurrentScenario()->cockpitLight, 1);
    ASSERT_NE(cockpit->inset, nullptr);
    // The status window of 640 x 480: {350, 507, 471, 629}.
    ViewPane& inset = *cockpit->inset;
    EXPECT_EQ(inset.right - inset.left, 629 - 507);
    EXPECT_EQ(inset.upper - inset.lower, 471 - 350);
    EXPECT_EQ(inset.left, -(629 - 507) / 2);
    EXPECT_EQ(panel->gauges->status.boxShown, 1);

    t.seekerRateX = 64;
    t.seekerRateY = -64;
    for (int frame = 0; frame < 100; ++frame)
        panel->Update();
    EXPECT_EQ(t.seekerX, 4096);
    EXPECT_EQ(t.seekerY, -4096);
    // At the right edge of its reach the picture looks a HUD's width to the
    // right; the marks, which run three quarters of the window per reach,
    // stay at the window's edges.
    EXPECT_EQ(inset.left, 200 - 61);
    EXPECT_EQ(inset.upper - inset.lower, 121);
    EXPECT_EQ(panel->gauges->status.markX, 121);
    EXPECT_EQ(panel->gauges->status.markY, 120);
    // Back inside two thirds of the reach they follow the seeker.
    t.seekerRateX = -64;
    t.seekerRateY = 64;
    for (int frame = 0; frame < 64 + 32; ++frame)
        panel->Update();
    EXPECT_EQ(t.seekerX, 4096 - 96 * 64);
    EXPECT_EQ(panel->gauges->status.markX, (3 * 122 / 4 * t.seekerX) / 4096 + 61);
    EXPECT_EQ(panel->gauges->status.markY, 121 - (3 * 121 / 4 * t.seekerY) / 4096 - 60);

    t.mfdPage = 2;
    zev->changeFlags |= 0x00200000u;
    panel->Update();
    EXPECT_EQ(cockpit->inset, nullptr);
}
