// The player's type's keyboard controller: release words, the trigger,
// station keys, the cockpit keys and their clicks, the stall easing.
#include "AircraftFixture.h"

#include "abi/InputRecord.h"
#include "engine/aircraft/ZevController.h"
#include "engine/core/Matrix.h"
#include "engine/core/WarningSounds.h"

#include <string>
#include <vector>

namespace aircrafttest {
namespace {

// The cockpit's actions, as the controller takes them.
class CActionLog : public sim::IZevActionProbe {
public:
    CActionLog() : previous_(sim::SetZevActionProbe(this)) {}
    ~CActionLog() { sim::SetZevActionProbe(previous_); }
    CActionLog(const CActionLog&) = delete;
    CActionLog& operator=(const CActionLog&) = delete;
    void Action(sim::Zev&, int16_t action) override { actions.push_back(action); }
    std::vector<int16_t> actions;

private:
    sim::IZevActionProbe* previous_;
};

// The armament's release setting (mode, quantity or interval).
int16_t Setting(const sim::Zev* a, int16_t which) {
    return sim::ReleaseSettingOf(*a, which);
}
// The stations selected, a bit each.
uint32_t Selected(const sim::Zev* a) {
    uint32_t bits = 0;
    for (int16_t i = 0; i < a->armament.stationCount; ++i)
        if (a->armament.stations[i].flags & sim::kStationSelected)
            bits |= 1u << i;
    return bits;
}

class ZevKeysTest : public FlightTest {
protected:
    sim::Zev* Flying(std::vector<const char*> names = {}) {
        StartRunway();
        sim::Zev* a = SpawnZev(0, 3000, 0);
        a->velocity = {0, 0, 64 * 400};
        Hold(a, names);
        // The dispatch gives the player its input record.
        Tick();
        return a;
    }
    // One key event straight to the controller, as the input dispatch
    // offers it; what the switch click asked of the warning sounds.
    uint16_t Press(sim::Zev* a, uint8_t key, bool down = true, uint8_t buttons = 0) {
        sim::WarningSounds().switchRequest = 0;
        input.keyCode = key;
        input.keyDown = down ? 1 : 0;
        input.buttons = buttons;
        const int16_t taken = a->flightController->Poll(player);
        input.keyCode = 0;
        input.keyDown = 0;
        input.buttons = 0;
        return static_cast<uint16_t>(taken);
    }
    void Type(sim::Zev* a, const char* text) {
        for (const char* c = text; *c; ++c)
            Press(a, static_cast<uint8_t>(*c));
    }
    sim::CZevController* Controller(sim::Zev* a) { return static_cast<sim::CZevController*>(a->flightController); }
    CActionLog seams;
};

TEST_F(ZevKeysTest, TheZevFliesWithItsOwnKeyboardController) {
    sim::Zev* a = Flying();
    EXPECT_NE(dynamic_cast<sim::CZevController*>(a->flightController), nullptr);
    EXPECT_EQ(slot->inputHandler, a->flightController);
}

TEST_F(ZevKeysTest, ReleaseWordsTakeTwoDigitsAndChangeTheSetUp) {
    sim::Zev* a = Flying();
    Type(a, "RQ99");
    EXPECT_EQ(Setting(a, sim::kReleaseQuantity), 99);
    EXPECT_EQ(a->changeFlags & 0xC0000u, 0xC0000u);
    // A third digit is an ordinary key again: '9' steps the selector down.
    seams.actions.clear();
    Press(a, '9');
    ASSERT_EQ(seams.actions.size(), 1u);
    EXPECT_EQ(seams.actions[0], sim::kZevSelectorDown);

    struct Case {
        const char* word;
        int which;
        int16_t value;
    } cases[] = {{"RI05", sim::kRippleInterval, 5},
                 {"RC12", sim::kReleaseQuantity, 12},
                 {"RMJ", sim::kReleaseMode, 0},
                 {"RMRS", sim::kReleaseMode, 3},
                 {"RMRP", sim::kReleaseMode, 4},
                 {"RMP", sim::kReleaseMode, 2},
                 {"RMS", sim::kReleaseMode, 1}};
    for (const Case& c : cases) {
        Type(a, c.word);
        EXPECT_EQ(Setting(a, c.which), c.value) << c.word;
    }
    // A release mode that is already set: no click, no change flag.
    a->changeFlags = 0;
    Type(a, "RM");
    EXPECT_EQ(Press(a, 'S'), 1);
    EXPECT_EQ(sim::WarningSounds().switchRequest, 0);
    EXPECT_EQ(a->changeFlags, 0u);
    Type(a, "RM");
    Press(a, 'P');
    EXPECT_EQ(sim::WarningSounds().switchRequest, 3);
    EXPECT_EQ(a->changeFlags & 0xC0000u, 0xC0000u);
    // "RT" goes to the cockpit.
    seams.actions.clear();
    Type(a, "RT");
    ASSERT_EQ(seams.actions.size(), 1u);
    EXPECT_EQ(seams.actions[0], sim::kZevToggleRt);
}

TEST_F(ZevKeysTest, TheGunKeyFiresOnlyWithMasterArmOn) {
    sim::Zev* a = Flying();
    a->switches = static_cast<uint16_t>(a->switches & ~sim::kSwMasterArm);
    const uint16_t rounds = a->gunRounds;
    Key(sim::vk::kNumpad0);
    Run(kTicks);
    EXPECT_EQ(a->gunKeyHeld, 1);
    EXPECT_EQ(a->gunRounds, rounds);
    Key('M');
    EXPECT_NE(a->switches & sim::kSwMasterArm, 0);
    Run(2);
    EXPECT_LT(a->gunRounds, rounds);
    Key(sim::vk::kNumpad0, false);
    EXPECT_EQ(a->gunKeyHeld, 0);
    // The trigger pulled on the key's own tick fires at the next shot.
    Run(2);
    const uint16_t left = a->gunRounds;
    Run(kTicks);
    EXPECT_EQ(a->gunRounds, left);
    // The fire button does the same.
    input.buttons = zabi::kInputFire;
    Run(2);
    input.buttons = 0;
    EXPECT_LT(a->gunRounds, left);
}

TEST_F(ZevKeysTest, NumpadKeysPickStationsOnlyWhenAStickFlies) {
    {
        sim::Zev* a = Flying();
        a->armament.LoadStation(5, 13, 1);
        Press(a, sim::vk::kNumpad5);
        EXPECT_EQ(a->armament.Station(5)->flags & 0x10, 0);
        EXPECT_EQ(Controller(a)->Channel(Controller(a)->elevatorChannel).value, 127);
        // Function keys pick stations in any case.
        EXPECT_EQ(Press(a, sim::vk::kF1 + 4), 1);
        EXPECT_NE(a->armament.Station(5)->flags & 0x10, 0);
        EXPECT_EQ(sim::WarningSounds().switchRequest, 2);
    }
}

TEST_F(ZevKeysTest, WithAStickTheNumpadTogglesStationsAndTheirClicks) {
    sim::Zev* a = Flying({"aileron", "elevator"});
    Press(a, sim::vk::kNumpad5);
    EXPECT_NE(a->armament.Station(5)->flags & 0x10, 0);
    EXPECT_EQ(sim::WarningSounds().switchRequest, 2);
    EXPECT_NE(a->changeFlags & 0x40000u, 0u);
    Press(a, sim::vk::kNumpad5);
    EXPECT_EQ(a->armament.Station(5)->flags & 0x10, 0);
    EXPECT_EQ(sim::WarningSounds().switchRequest, 1);
    struct Case {
        uint8_t key;
        int16_t station;
    } cases[] = {{sim::vk::kNumpad1, 1}, {sim::vk::kNumpad9, 9}, {sim::vk::kSelect, 10}, {sim::vk::kDivide, 11}};
    for (const Case& c : cases) {
        Press(a, c.key);
        EXPECT_NE(a->armament.Station(c.station)->flags & 0x10, 0) << int(c.key);
    }
    // Station 12 clears them all.
    EXPECT_EQ(Controller(a)->ToggleStation(12), 1);
    for (int16_t s = 1; s <= 11; ++s)
        EXPECT_EQ(a->armament.Station(s)->flags & 0x10, 0) << s;
    // Shift leaves the numpad to the flight keys.
    Press(a, sim::vk::kNumpad5, true, zabi::kInputShift);
    EXPECT_EQ(a->armament.Station(5)->flags & 0x10, 0);
}

TEST_F(ZevKeysTest, EnterDesignatesFirstThenStartsTheRelease) {
    sim::Zev* a = Flying();
    // Nose down, designating by the height (no probe pulse), so that the
    // designation finds the ground ahead at once.
    a->threats.panelSwitches = static_cast<uint8_t>(a->threats.panelSwitches & ~sim::kPanelProbeDesignation);
    sim::MatrixHeadingPitchRoll(static_cast<sim::BinaryAngle>(-2048), 0, 0, &a->placement.matrix);
    if (a->placement.matrix.m[2][1] >= 0)
        sim::MatrixHeadingPitchRoll(2048, 0, 0, &a->placement.matrix);
    ASSERT_LT(a->placement.matrix.m[2][1], 0);
    a->threats.selector = 2;
    Press(a, sim::vk::kEnter);
    EXPECT_TRUE(seams.actions.empty());  // master arm off: nothing
    a->switches |= sim::kSwMasterArm;
    Press(a, sim::vk::kEnter);
    ASSERT_EQ(seams.actions.size(), 1u);
    EXPECT_EQ(seams.actions[0], sim::kZevDesignate);
    EXPECT_EQ(a->threats.designationValid, 1);
    EXPECT_EQ(a->switches & sim::kSwReleaseArmed, 0);
    Press(a, sim::vk::kEnter);
    EXPECT_NE(a->switches & sim::kSwReleaseArmed, 0);
    EXPECT_EQ(seams.actions.size(), 1u);
}

TEST_F(ZevKeysTest, AltJJettisonsOnlyWithMasterArmOn) {
    sim::Zev* a = Flying();
    const uint32_t all = (1u << a->armament.stationCount) - 1;
    a->armament.stations[0].flags = static_cast<uint8_t>(a->armament.stations[0].flags & ~sim::kStationSelected);
    const uint32_t before = Selected(a);
    ASSERT_NE(before, all);
    EXPECT_EQ(Press(a, 'J', true, zabi::kInputAlt), 1);
    EXPECT_EQ(Selected(a), before);
    EXPECT_EQ(a->switches & sim::kSwReleaseArmed, 0);
    // Without Alt the key is not the cockpit's.
    EXPECT_EQ(Press(a, 'J'), 0);
    a->switches |= sim::kSwMasterArm;
    Press(a, 'J', true, zabi::kInputAlt);
    EXPECT_EQ(Selected(a), all);
    EXPECT_EQ(Setting(a, sim::kReleaseQuantity), 99);
    EXPECT_EQ(Setting(a, sim::kRippleInterval), 25);
    EXPECT_EQ(Setting(a, sim::kReleaseMode), 0);
    EXPECT_NE(a->switches & sim::kSwReleaseArmed, 0);
    EXPECT_EQ(sim::WarningSounds().switchRequest, 3);
}

TEST_F(ZevKeysTest, CockpitSwitchesClickOnAndOff) {
    sim::Zev* a = Flying();
    struct Case {
        uint8_t key;
        int16_t click;  // switchRequest after the key
    } cases[] = {
        {'M', 1},  // master arm was off
        {'M', 2},
        {'C', 1},  // the gun rate was slow
        {'C', 2},
        {'B', 1},  // designate by probe was on (panel switches 0x0D)
        {'B', 2},
        {sim::vk::kMultiply, 2},
        {sim::vk::kMultiply, 0},  // already on page 0: no click
        {sim::vk::kAdd, 2},
        {sim::vk::kSubtract, 2},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Press(a, c.key), 1) << int(c.key);
        EXPECT_EQ(sim::WarningSounds().switchRequest, c.click) << int(c.key);
    }
    EXPECT_EQ(a->threats.mfdPage, 2);
    EXPECT_NE(a->changeFlags & 0x300000u, 0u);
}

TEST_F(ZevKeysTest, StabilityExtinguishersDecoysAndTaunts) {
    sim::Zev* a = Flying();
    // 'S' toggles the augmentation unless a surface is damaged.
    const uint16_t sas = a->switches & sim::kSwStability;
    Press(a, 'S');
    EXPECT_NE(a->switches & sim::kSwStability, sas);
    a->malfunctions |= sim::kMalSurfaceDamaged;
    Press(a, 'S');
    EXPECT_NE(a->switches & sim::kSwStability, sas);

    // Two charges: a burning engine is put out, one charge used; a cold one
    // only clicks.
    a->engines[1].flags |= sim::kEngBurning;
    Press(a, 'X');
    EXPECT_NE(a->engines[1].flags & sim::kEngExtinguished, 0);
    EXPECT_EQ((a->switches & sim::kSwExtinguisherMask) >> 12, 1);
    Press(a, 'Z');
    EXPECT_EQ(a->engines[0].flags & sim::kEngExtinguished, 0);
    EXPECT_EQ((a->switches & sim::kSwExtinguisherMask) >> 12, 1);
    EXPECT_EQ(sim::WarningSounds().switchRequest, 2);

    const uint16_t chaff = a->chaff, flares = a->flares;
    Press(a, sim::vk::kSemicolon);
    Press(a, sim::vk::kQuote);
    EXPECT_LT(a->chaff, chaff);
    EXPECT_LT(a->flares, flares);

    Press(a, sim::vk::kF1 + 2, true, zabi::kInputShift);
    EXPECT_EQ(sim::WarningSounds().exclusiveSound, 45);
}

TEST_F(ZevKeysTest, ThePanelsRouteSwitchFollowsTheRouteMode) {
    sim::Zev* a = Flying();
    EXPECT_EQ(a->threats.panelSwitches, 0x0D);
    Press(a, 'T');
    EXPECT_NE(a->switches & sim::kSwRoute, 0);
    EXPECT_EQ(a->threats.panelSwitches, 0x0F);
    EXPECT_NE(a->changeFlags & 0x100000u, 0u);
    Press(a, 'T');
    EXPECT_EQ(a->switches & sim::kSwRoute, 0);
    EXPECT_EQ(a->threats.panelSwitches, 0x0D);
}

TEST_F(ZevKeysTest, NearTheStallTheAugmentationEasesTheStick) {
    sim::Zev* a = Flying({"aileron", "elevator"});
    sim::CZevController* c = Controller(a);
    struct Case {
        uint8_t buffet;
        bool sas;
        int8_t stick, command;
    } cases[] = {
        {30, true, 100, 95}, {30, true, -100, -95}, {30, true, 0, -5},
        {20, true, 100, 100}, {30, false, 100, 100}, {127, true, 100, 47},
    };
    for (const Case& k : cases) {
        a->buffet = k.buffet;
        a->switches = static_cast<uint16_t>(k.sas ? a->switches | sim::kSwStability : a->switches & ~sim::kSwStability);
        c->Channel(c->elevatorChannel).value = k.stick;
        c->Apply();
        EXPECT_EQ(a->elevatorCommand, k.command) << int(k.buffet) << " " << int(k.stick);
    }
}

} // namespace
} // namespace aircrafttest
