/*
 * Drives the preferences property sheet like a user, with scripted clicks and keys on a simulated
 * desk, and checks what it shows and what it stores. The fixture supplies a registry, two
 * joysticks and a record; a test builds a sheet on that record and hands Run a list of steps, the
 * last of which closes the sheet. Afterwards CopyToPrefs moves the confirmed values into the
 * record, which is compared through Fields, while chat texts are checked through the registry. One
 * test walks a table of rows, each holding a starting record, a page, the user's acts and the
 * expected change. The others compare pictures of the pages and check that an unchanged or
 * cancelled sheet alters nothing.
 */
#include "frontend/shell/PrefsPropertySheet.h"
#include "platform/input/Joystick.h"
#include "platform/windows/Button.h"
#include "platform/windows/Edit.h"
#include "frontend/shell/ShellTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <tuple>

using namespace vesk;
using namespace plat;

namespace {

const std::string P = kPrefsKey;

// Ties the members by reference, so two records compare by value with one EXPECT_EQ; the record
// passed in must outlive the result. A member left out of this list could change without a
// comparison noticing. Chat messages are not in it and need their own check.
auto Fields(const CGamePrefs& p) {
    return std::tie(p.soundBits, p.device, p.videoMode, p.sound, p.optionBits, p.terrain, p.groundClutter,
                    p.protocol, p.joystick, p.music, p.tipStartUp, p.tipFilePos, p.tipTimeStamp, p.callSign,
                    p.gameName, p.planeColour, p.reverseRudder, p.invertHat, p.prediction, p.clockFrame,
                    p.statusFrame, p.joinTimeout, p.joystickQueue, p.weather, p.timeOfDay);
}

// The values double as tab indices and are compared with GetActiveIndex, so their order must be
// that of the sheet's pages.
enum Page { kCombat, kGraphics, kSounds, kControls, kChat, kAdvanced, kNetwork };

struct PrefsSheet : ::testing::Test, shelltest::Desk {
    shelltest::Registry registry;
    FakeJoysticks joysticks;
    CGamePrefs prefs;
    // The order matters: the network rows expect "UDP network" at list entry 1 and "Loopback" at
    // entry 0.
    std::vector<std::string> transports{"Loopback", "UDP network"};

    void SetUp() override {
        // Joysticks are numbered from 0 here, while the sheet lists them as "Joystick 1" and
        // "Joystick 2". Numbers such as 9 or 12 in the tests therefore match neither.
        joysticks.Add(0, {});
        joysticks.Add(1, {});
        SetCurrentJoysticks(&joysticks);
        prefs.Load();
        // Written back at once so that the registry file holds a full record before a test reads
        // its bytes or opens a sheet.
        prefs.Save();
    }
    // The current joysticks are set by pointer to an object of the fixture or of a test, so the
    // pointer is dropped before that object is gone.
    void TearDown() override { SetCurrentJoysticks(nullptr); }

    // The cast is unchecked: it relies on the pages of the sheet deriving from CPrefsPage.
    CPrefsPage& PageOf(CPrefsPropertySheet& s, int i) { return *static_cast<CPrefsPage*>(s.GetPage(i)); }
    Window* Ctl(CPrefsPropertySheet& s, uint32_t id) { return s.GetActivePage()->GetDlgItem(id); }

    // Runs the sheet: each step runs once the sheet waits for input (after
    // the input of the step before was handled).  Returns the result.
    int Run(CPrefsPropertySheet& s, std::vector<std::function<void()>> steps) {
        // The script has to be in place before DoModal, which does not return until the sheet
        // closes. For that reason the last step of a list must be one that closes it: OK, Cancel
        // or Escape.
        desk.Script(std::move(steps));
        return s.DoModal();
    }
    // The page number is copied, so a loop variable may be passed. The sheet is held by reference
    // and must live until Run returns.
    std::function<void()> Tab(CPrefsPropertySheet& s, int page) {
        return [this, &s, page] { ClickTab(s.GetTabControl(), page); };
    }
    std::function<void()> Ok(CPrefsPropertySheet& s) {
        return [this, &s] { Click(s.GetDlgItem(IDOK)); };
    }
};

// The record is given a mix of switches, levels and texts, so that the pictures cover more than
// the default state of the controls.
TEST_F(PrefsSheet, EachPageIsDrawnAsItsGoldenPicture) {
    prefs.optionBits = kOptSunBlinding | kOptEasyWeaponHits | kOptClouds | kOptHaze | kOptAircraftDebris;
    prefs.terrain = 3;
    prefs.videoMode = 3;
    prefs.soundBits = kSoundEngineNoise;
    prefs.device = 3;
    prefs.joystick = 1;
    prefs.SetChatMessage(1, "Check six!");
    prefs.SetChatMessage(2, "Going in");
    prefs.SetProtocol("UDP network");
    CPrefsPropertySheet sheet(prefs, transports);
    // Indexed by page number, so the order follows Page; entry 0 leads to the file
    // prefs_combat.png.
    const char* names[] = {"combat", "graphics", "sounds", "controls", "chat_keys", "advanced", "network"};
    std::vector<std::function<void()>> steps;
    for (int i = 0; i < 7; ++i) {
        // The first page is already showing when the sheet opens. With one step for it, two for
        // each of the other six and the final Escape, the script has 14 steps.
        if (i > 0) steps.push_back(Tab(sheet, i));
        // The index is captured by value because the loop has ended by the time the steps run; the
        // sheet and the names are still alive then, as Run returns before they go. A failed ASSERT
        // leaves just this step, so the script still reaches the Escape that closes the sheet.
        steps.push_back([this, &sheet, i, &names] {
            ASSERT_EQ(sheet.GetActiveIndex(), i);
            // The screenshot shows the whole desk; cutting it to the window's rectangle leaves the
            // sheet alone to be compared.
            Surface shot = shelltest::CutOut(desk.Screenshot(), sheet.GetWindowRect());
            std::string message;
            EXPECT_TRUE(MatchesGolden(shot, std::string(ZEV_SOURCE_DIR "/tests/frontend/shell/golden/prefs_") + names[i] + ".png",
                                      &message))
                << message;
        });
    }
    steps.push_back([this] { desk.Key(VK_ESCAPE); });
    EXPECT_EQ(Run(sheet, steps), IDCANCEL);
}

using Act = std::function<void(PrefsSheet&, CPrefsPropertySheet&)>;

// Gives -1 when the id is missing from the active page or is no button, so an expectation of 0 or
// 1 fails with a message instead of the test crashing.
int CheckOf(CPrefsPropertySheet& s, uint32_t id) {
    auto* b = dynamic_cast<Button*>(s.GetActivePage()->GetDlgItem(id));
    return b ? b->GetCheck() : -1;
}
bool EnabledOf(CPrefsPropertySheet& s, uint32_t id) { return s.GetActivePage()->GetDlgItem(id)->IsWindowEnabled(); }
// The id must be that of a combo box on the active page. A result of -1 means that no entry is
// selected.
int ComboOf(CPrefsPropertySheet& s, uint32_t id) {
    return dynamic_cast<ComboBox*>(s.GetActivePage()->GetDlgItem(id))->GetCurSel();
}
std::string TextOf(CPrefsPropertySheet& s, uint32_t id) { return s.GetActivePage()->GetDlgItem(id)->GetWindowText(); }

// The user's acts on the page shown.
Act ClickOn(uint32_t id) {
    // The control is looked up when the act runs, not when it is made: the table of rows is built
    // before there is a sheet, and the id is searched on whichever page is active by then.
    return [id](PrefsSheet& t, CPrefsPropertySheet& s) { t.Click(s.GetActivePage()->GetDlgItem(id)); };
}
// Two acts, because the list must have dropped down before an entry in it can be clicked. As
// separate steps, the input that opens it is handled before the second one starts.
std::vector<Act> Choose(uint32_t id, int entry) {
    return {[id](PrefsSheet& t, CPrefsPropertySheet& s) { t.OpenCombo(dynamic_cast<ComboBox*>(s.GetActivePage()->GetDlgItem(id))); },
            [id, entry](PrefsSheet& t, CPrefsPropertySheet& s) {
                auto* c = dynamic_cast<ComboBox*>(s.GetActivePage()->GetDlgItem(id));
                // Leaves only this act if the list did not open; the OK step that follows still
                // closes the sheet.
                ASSERT_TRUE(c->GetDroppedState());
                t.ClickDroppedEntry(c, entry);
            }};
}
// A list box shows its entries without being opened, so one act is enough, unlike in Choose.
Act ChooseInList(uint32_t id, int entry) {
    return [id, entry](PrefsSheet& t, CPrefsPropertySheet& s) {
        t.ClickListEntry(dynamic_cast<ListBox*>(s.GetActivePage()->GetDlgItem(id)), entry);
    };
}
Act TypeInto(uint32_t id, std::string text) {
    return [id, text](PrefsSheet& t, CPrefsPropertySheet& s) {
        t.Click(s.GetActivePage()->GetDlgItem(id));
        // Selecting the old text makes the typing replace it: with "40" in the box, typing "25"
        // gives "25" and not a mixture of both.
        t.SelectAll();
        t.Type(text);
    };
}
std::vector<Act> Acts(std::initializer_list<Act> a) { return a; }

// One case of the table test. An empty function means there is nothing to do or check at that
// point, and an empty list of acts means that OK is pressed on the page as it opened.
struct Row {
    const char* name;
    std::function<void(CGamePrefs&)> stored;  // the record before (on top of the defaults), saved to the registry
    int page;
    std::function<void(CPrefsPropertySheet&)> shows;  // what the page shows when it opens
    // Run in order, each as a step of its own, so that an act sees the effect of the one before.
    std::vector<Act> acts;
    std::function<void(CGamePrefs&)> changes;          // what OK changes in the record (none: nothing)
    // Needed for the chat texts, which Fields does not compare.
    std::function<void(const CGamePrefs&)> registry = nullptr;  // what else OK left in the registry
    // Replaces the fixture's two joysticks by an empty set for this row.
    bool noJoystick = false;
};

// Reads the registry at the moment of the call. The option rows call it while their sheet is open;
// they store nothing of their own, so the registry then holds the defaults.
uint32_t DefaultOptions() {
    CGamePrefs p;
    p.Load();
    return p.optionBits;
}

// A check box of an option bit: shown with the sense of its bit, and a
// click flips just that bit.
Row OptionRow(const char* name, int page, uint32_t id, uint32_t bit, bool tickedWhenSet) {
    // The box is expected ticked when the state of the bit equals tickedWhenSet. For wind, which
    // passes false, a set bit gives 0 (unticked) and a clear bit gives 1. The expected change is
    // an exclusive or, so it is right whichever state the default has.
    return {name, nullptr, page,
            [=](CPrefsPropertySheet& s) { EXPECT_EQ(CheckOf(s, id), ((DefaultOptions() & bit) != 0) == tickedWhenSet ? 1 : 0); },
            Acts({ClickOn(id)}), [=](CGamePrefs& p) { p.optionBits ^= bit; }};
}

} // namespace

// Each row starts from an empty registry, saves its record, runs a sheet on it and compares the
// result with the loaded record plus the row's change.
TEST_F(PrefsSheet, EveryPreferenceIsShownAndConfirmedThroughItsControl) {
    // Chat messages are numbered from 1 and their edit boxes have consecutive ids, so message 3 is
    // at the first id plus 2.
    const uint32_t kChat3 = CChatKeysPage::kFirstEdit + 2;
    // Combo entries count from 0 but the stored values do not: terrain entry 2 is stored as 3 and
    // clutter entry 0 as 1. Screen sizes leave a gap, with entry 0 stored as 1 and entry 1 as 3.
    // Rows without a change expect OK to keep the record, even where the control shows a
    // different, nearest value.
    const std::vector<Row> rows = {
        // Combat and graphics switches (the registry's defaults have each bit in its default state).
        OptionRow("wind", kCombat, CCombatPage::kWind, kOptWind, false),
        OptionRow("sun blinding", kCombat, CCombatPage::kSun, kOptSunBlinding, false),
        OptionRow("blackouts", kCombat, CCombatPage::kBlackouts, kOptBlackouts, false),
        OptionRow("mid-air collisions", kCombat, CCombatPage::kMidAir, kOptMidAirCollisions, false),
        OptionRow("easy aiming", kCombat, CCombatPage::kEasyAiming, kOptEasyWeaponHits, true),
        OptionRow("unlimited rounds", kCombat, CCombatPage::kUnlimited, kOptUnlimitedRounds, true),
        OptionRow("indestructible", kCombat, CCombatPage::kIndestructible, kOptIndestructibleAircraft, true),
        OptionRow("haze", kGraphics, CGraphicsPage::kHaze, kOptHaze, true),
        OptionRow("clouds", kGraphics, CGraphicsPage::kClouds, kOptClouds, true),
        OptionRow("stars", kGraphics, CGraphicsPage::kStars, kOptStars, true),
        OptionRow("visible ordnance", kGraphics, CGraphicsPage::kOrdnance, kOptVisibleOrdnance, true),
        OptionRow("high complexity", kGraphics, CGraphicsPage::kComplexity, kOptHighComplexity, true),
        OptionRow("aircraft debris", kGraphics, CGraphicsPage::kDebris, kOptAircraftDebris, false),
        OptionRow("snap view", kGraphics, CGraphicsPage::kSnapView, kOptSnapView, false),
        // Levels and the screen size.
        {"terrain far stores 3", [](CGamePrefs& p) { p.terrain = 1; }, kGraphics,
         [](CPrefsPropertySheet& s) { EXPECT_EQ(ComboOf(s, CGraphicsPage::kTerrain), 0); },
         Choose(CGraphicsPage::kTerrain, 2), [](CGamePrefs& p) { p.terrain = 3; }},
        {"ground clutter none stores 1", [](CGamePrefs& p) { p.groundClutter = 3; }, kGraphics,
         [](CPrefsPropertySheet& s) { EXPECT_EQ(ComboOf(s, CGraphicsPage::kClutter), 2); },
         Choose(CGraphicsPage::kClutter, 0), [](CGamePrefs& p) { p.groundClutter = 1; }},
        {"1024x768 stores 3", [](CGamePrefs& p) { p.videoMode = 1; }, kGraphics,
         [](CPrefsPropertySheet& s) { EXPECT_EQ(ComboOf(s, CGraphicsPage::kScreenSize), 0); },
         Choose(CGraphicsPage::kScreenSize, 1), [](CGamePrefs& p) { p.videoMode = 3; }},
        {"640x480 stores 1", [](CGamePrefs& p) { p.videoMode = 3; }, kGraphics,
         [](CPrefsPropertySheet& s) { EXPECT_EQ(ComboOf(s, CGraphicsPage::kScreenSize), 1); },
         Choose(CGraphicsPage::kScreenSize, 0), [](CGamePrefs& p) { p.videoMode = 1; }},
        // Sounds.
        {"no sound clears the three sound switches", nullptr, kSounds,
         [](CPrefsPropertySheet& s) {
             // By default sound is on and the three switches are ticked, so the click on "no
             // sound" has something to clear.
             EXPECT_EQ(CheckOf(s, CSoundsPage::kSound), 1);
             EXPECT_EQ(CheckOf(s, CSoundsPage::kTurbofans), 1);
             EXPECT_EQ(CheckOf(s, CSoundsPage::kOtherSounds), 1);
             EXPECT_EQ(CheckOf(s, CSoundsPage::kMusic), 1);
         },
         Acts({ClickOn(CSoundsPage::kNoSound),
               [](PrefsSheet&, CPrefsPropertySheet& s) {
                   // Looked at while the sheet is still open: the switches must be cleared and
                   // disabled at the click, not just when OK is pressed.
                   for (uint32_t id : {CSoundsPage::kTurbofans, CSoundsPage::kOtherSounds, CSoundsPage::kMusic}) {
                       EXPECT_EQ(CheckOf(s, id), 0);
                       EXPECT_FALSE(EnabledOf(s, id));
                   }
               }}),
         [](CGamePrefs& p) {
             p.sound = 0;
             // Just these two bits go; other bits of the word are expected to stay.
             p.soundBits &= ~(kSoundEngineNoise | kSoundEffects);
             p.music = 0;
         }},
        {"sound after no sound keeps the switches cleared until ticked", [](CGamePrefs& p) { p.sound = 0; }, kSounds,
         [](CPrefsPropertySheet& s) {
             // Only the sound member was set to 0, so the stored switches still have their
             // defaults. The cleared boxes come from the page and not from the record.
             EXPECT_EQ(CheckOf(s, CSoundsPage::kNoSound), 1);
             EXPECT_FALSE(EnabledOf(s, CSoundsPage::kTurbofans));
             EXPECT_EQ(CheckOf(s, CSoundsPage::kTurbofans), 0);
         },
         Acts({ClickOn(CSoundsPage::kSound), ClickOn(CSoundsPage::kOtherSounds)}),
         [](CGamePrefs& p) {
             // Turning sound on again does not bring back the stored switches: engine noise and
             // music stay off, and only the switch ticked afterwards is stored.
             p.sound = 1;
             p.soundBits = kSoundEffects;
             p.music = 0;
         }},
        {"turbofans", nullptr, kSounds, nullptr, Acts({ClickOn(CSoundsPage::kTurbofans)}),
         [](CGamePrefs& p) { p.soundBits &= ~kSoundEngineNoise; }},
        {"other sounds", nullptr, kSounds, nullptr, Acts({ClickOn(CSoundsPage::kOtherSounds)}),
         [](CGamePrefs& p) { p.soundBits &= ~kSoundEffects; }},
        {"background music", nullptr, kSounds, nullptr, Acts({ClickOn(CSoundsPage::kMusic)}),
         [](CGamePrefs& p) { p.music = 0; }},
        // Controls.
        {"keyboard stores 2 and disables the joystick settings", nullptr, kControls,
         [](CPrefsPropertySheet& s) {
             // The mouse is the default device, so the joystick list starts disabled although two
             // joysticks are present.
             EXPECT_EQ(CheckOf(s, CControlsPage::kMouse), 1);
             EXPECT_FALSE(EnabledOf(s, CControlsPage::kJoystickList));
         },
         Acts({ClickOn(CControlsPage::kKeyboard),
               [](PrefsSheet&, CPrefsPropertySheet& s) { EXPECT_FALSE(EnabledOf(s, CControlsPage::kReverseRudder)); }}),
         [](CGamePrefs& p) { p.device = 2; }},
        {"joystick stores 3 and enables its settings", nullptr, kControls, nullptr,
         Acts({ClickOn(CControlsPage::kJoystickRadio),
               [](PrefsSheet&, CPrefsPropertySheet& s) {
                   for (uint32_t id : {CControlsPage::kJoystickList, CControlsPage::kCalibrate, CControlsPage::kReverseRudder,
                                       CControlsPage::kInvertHat})
                       EXPECT_TRUE(EnabledOf(s, id));
               }}),
         [](CGamePrefs& p) { p.device = 3; }},
        {"joystick 2 is listed and chosen by its number", [](CGamePrefs& p) { p.device = 3; p.joystick = 1; }, kControls,
         [](CPrefsPropertySheet& s) {
             auto* c = dynamic_cast<ComboBox*>(s.GetActivePage()->GetDlgItem(CControlsPage::kJoystickList));
             // An ASSERT, so the entries are not read unless both are there. The stored joystick 1
             // is the second entry, labelled "Joystick 2".
             ASSERT_EQ(c->GetCount(), 2);
             EXPECT_EQ(c->GetLBText(0), "Joystick 1");
             EXPECT_EQ(c->GetLBText(1), "Joystick 2");
             EXPECT_EQ(c->GetCurSel(), 1);
         },
         Choose(CControlsPage::kJoystickList, 0), [](CGamePrefs& p) { p.joystick = 0; }},
        {"reverse rudder", [](CGamePrefs& p) { p.device = 3; }, kControls, nullptr,
         Acts({ClickOn(CControlsPage::kReverseRudder)}), [](CGamePrefs& p) { p.reverseRudder = 1; }},
        {"invert hat", [](CGamePrefs& p) { p.device = 3; p.invertHat = 1; }, kControls,
         [](CPrefsPropertySheet& s) { EXPECT_EQ(CheckOf(s, CControlsPage::kInvertHat), 1); },
         Acts({ClickOn(CControlsPage::kInvertHat)}), [](CGamePrefs& p) { p.invertHat = 0; }},
        // Chat keys: the text goes straight to the registry, at most 40 characters.
        {"chat message", [](CGamePrefs& p) { p.SetChatMessage(3, "Hello"); }, kChat,
         [=](CPrefsPropertySheet& s) { EXPECT_EQ(TextOf(s, kChat3), "Hello"); },
         Acts({TypeInto(kChat3, "Break left, break left! There is a bandit on your six")}), nullptr,
         [](const CGamePrefs& p) {
             // The typed text has 53 characters and the 40th is the "i" of "bandit", so the rest
             // is dropped.
             EXPECT_EQ(p.GetChatMessage(3), "Break left, break left! There is a bandi");
             // The surplus characters must not end up in the next message either.
             EXPECT_EQ(p.GetChatMessage(4), "");
         }},
        // Advanced settings.
        {"clock timing", nullptr, kAdvanced,
         [](CPrefsPropertySheet& s) { EXPECT_EQ(TextOf(s, CNetSettingsPage::kClockFrame), "40"); },
         Acts({TypeInto(CNetSettingsPage::kClockFrame, "25")}), [](CGamePrefs& p) { p.clockFrame = 25; }},
        {"status timing", nullptr, kAdvanced, nullptr, Acts({TypeInto(CNetSettingsPage::kStatusFrame, "3")}),
         [](CGamePrefs& p) { p.statusFrame = 3; }},
        {"prediction: two characters, read up to the first that is no digit", nullptr, kAdvanced, nullptr,
         Acts({TypeInto(CNetSettingsPage::kPrediction, "7x9")}), [](CGamePrefs& p) { p.prediction = 7; }},
        {"non-numeric text reads as 0", nullptr, kAdvanced, nullptr, Acts({TypeInto(CNetSettingsPage::kClockFrame, "-")}),
         [](CGamePrefs& p) { p.clockFrame = 0; }},
        {"joystick queue 0 is stored as 1", nullptr, kAdvanced, nullptr,
         Acts({TypeInto(CNetSettingsPage::kJoystickQueue, "0")}), [](CGamePrefs& p) { p.joystickQueue = 1; }},
        {"joystick queue 20 is stored as 15", nullptr, kAdvanced, nullptr,
         Acts({TypeInto(CNetSettingsPage::kJoystickQueue, "20")}), [](CGamePrefs& p) { p.joystickQueue = 15; }},
        {"defaults", [](CGamePrefs& p) { p.clockFrame = 9; p.statusFrame = 9; p.prediction = 9; p.joinTimeout = 9; p.joystickQueue = 9; },
         kAdvanced, nullptr, Acts({ClickOn(CNetSettingsPage::kDefaults)}),
         [](CGamePrefs& p) { p.clockFrame = 40; p.statusFrame = 1; p.prediction = 5; p.joinTimeout = 2; p.joystickQueue = 4; }},
        // Network.
        {"transport", [](CGamePrefs& p) { p.SetProtocol("UDP network"); }, kNetwork,
         [](CPrefsPropertySheet& s) {
             EXPECT_EQ(dynamic_cast<ListBox*>(s.GetActivePage()->GetDlgItem(CNetworkPage::kTransports))->GetCurSel(), 1);
         },
         Acts({ChooseInList(CNetworkPage::kTransports, 0)}), [](CGamePrefs& p) { p.SetProtocol("Loopback"); }},
        // Values out of range are shown as the nearest choice and kept as they are.
        {"terrain 7 shows far", [](CGamePrefs& p) { p.terrain = 7; p.groundClutter = 0; }, kGraphics,
         [](CPrefsPropertySheet& s) {
             // Terrain 7 lies above the last level and shows as entry 2; clutter 0 lies below the
             // first and shows as entry 0. Since the row names no change, 7 and 0 must still be in
             // the record after OK.
             EXPECT_EQ(ComboOf(s, CGraphicsPage::kTerrain), 2);
             EXPECT_EQ(ComboOf(s, CGraphicsPage::kClutter), 0);
         }, {}, nullptr},
        {"video mode 2 shows 640x480", [](CGamePrefs& p) { p.videoMode = 2; }, kGraphics,
         [](CPrefsPropertySheet& s) { EXPECT_EQ(ComboOf(s, CGraphicsPage::kScreenSize), 0); }, {}, nullptr},
        {"sound 5 shows sound, music 7 ticked", [](CGamePrefs& p) { p.sound = 5; p.music = 7; }, kSounds,
         [](CPrefsPropertySheet& s) {
             EXPECT_EQ(CheckOf(s, CSoundsPage::kSound), 1);
             EXPECT_EQ(CheckOf(s, CSoundsPage::kMusic), 1);
         }, {}, nullptr},
        {"no sound shows the switches cleared and keeps them", [](CGamePrefs& p) { p.sound = 0; }, kSounds,
         [](CPrefsPropertySheet& s) { EXPECT_EQ(CheckOf(s, CSoundsPage::kOtherSounds), 0); }, {}, nullptr},
        {"device 4 shows joystick", [](CGamePrefs& p) { p.device = 4; }, kControls,
         [](CPrefsPropertySheet& s) { EXPECT_EQ(CheckOf(s, CControlsPage::kJoystickRadio), 1); }, {}, nullptr},
        {"device 9 shows mouse", [](CGamePrefs& p) { p.device = 9; }, kControls,
         [](CPrefsPropertySheet& s) { EXPECT_EQ(CheckOf(s, CControlsPage::kMouse), 1); }, {}, nullptr},
        {"a joystick that is not there is not chosen", [](CGamePrefs& p) { p.device = 3; p.joystick = 9; }, kControls,
         [](CPrefsPropertySheet& s) { EXPECT_EQ(ComboOf(s, CControlsPage::kJoystickList), -1); }, {}, nullptr},
        {"without joysticks a joystick device shows as mouse", [](CGamePrefs& p) { p.device = 3; }, kControls,
         [](CPrefsPropertySheet& s) {
             // Only the display falls back to the mouse; the stored device 3 must survive OK, so
             // that the choice is still there once a joystick is connected.
             EXPECT_EQ(CheckOf(s, CControlsPage::kMouse), 1);
             EXPECT_FALSE(EnabledOf(s, CControlsPage::kJoystickRadio));
             EXPECT_FALSE(EnabledOf(s, CControlsPage::kJoystickList));
         }, {}, nullptr, nullptr, true},
        {"joystick queue 20 shows 15", [](CGamePrefs& p) { p.joystickQueue = 20; p.clockFrame = 1234; }, kAdvanced,
         [](CPrefsPropertySheet& s) {
             // The box shows the limit of 15, yet the record must keep 20 because the user did not
             // touch it. Typing 20, in the row further up, does store 15.
             EXPECT_EQ(TextOf(s, CNetSettingsPage::kJoystickQueue), "15");
             EXPECT_EQ(TextOf(s, CNetSettingsPage::kClockFrame), "1234");
         }, {}, nullptr},
        {"an unknown transport shows the first", [](CGamePrefs& p) { p.SetProtocol("Modem"); }, kNetwork,
         [](CPrefsPropertySheet& s) {
             // "Modem" is not among the transports, so entry 0 is selected, while the record must
             // keep "Modem".
             EXPECT_EQ(dynamic_cast<ListBox*>(s.GetActivePage()->GetDlgItem(CNetworkPage::kTransports))->GetCurSel(), 0);
         }, {}, nullptr},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Without this a row would start from the record or the chat text that the row before left
        // behind.
        std::filesystem::remove(registry.file);
        SetRegistryPath(registry.file);  // an empty registry again
        CGamePrefs fresh;
        fresh.Load();
        if (row.stored) row.stored(fresh);
        fresh.Save();
        // The sheet's record is read back from the registry into a new object, so nothing of the
        // previous row remains in it.
        prefs = CGamePrefs();
        prefs.Load();
        // Copied before the sheet runs: the expectation is the record as loaded, with the row's
        // change on top.
        CGamePrefs expected = prefs;
        if (row.changes) row.changes(expected);
        // Declared before the sheet so that it outlives it. The joysticks are set again on every
        // pass, since the previous one may have pointed to its own empty set.
        FakeJoysticks none;
        SetCurrentJoysticks(row.noJoystick ? &none : &joysticks);

        CPrefsPropertySheet sheet(prefs, transports);
        std::vector<std::function<void()>> steps;
        // The combat page is showing when the sheet opens and needs no click on its tab.
        if (row.page != kCombat) steps.push_back(Tab(sheet, row.page));
        steps.push_back([&] {
            ASSERT_EQ(sheet.GetActiveIndex(), row.page);
            if (row.shows) row.shows(sheet);
        });
        // The act is copied into the step, while the sheet and the fixture are captured by
        // reference; Run ends before this pass does, so they are still valid.
        for (const Act& a : row.acts) steps.push_back([&, a] { a(*this, sheet); });
        steps.push_back(Ok(sheet));
        ASSERT_EQ(Run(sheet, steps), IDOK);
        // Only the advanced page writes into the record before the caller copies back.
        if (row.page != kAdvanced) {
            // The registry still holds the record saved at the start of the pass, so loading it
            // again gives the state before the sheet.
            CGamePrefs before;
            before.Load();
            EXPECT_EQ(Fields(prefs), Fields(before));
        }
        sheet.CopyToPrefs();
        EXPECT_EQ(Fields(prefs), Fields(expected));
        if (row.registry) row.registry(prefs);
    }
}

// Opens every page, presses OK and saves, once with joysticks and once without. Values that the
// controls cannot show exactly must come through unaltered, in the record as well as in the bytes
// of the file.
TEST_F(PrefsSheet, OkWithoutAChangeLeavesTheRecordAndTheRegistryFileAsTheyWere) {
    // A record with values out of every range the pages offer.
    prefs.terrain = 0;
    prefs.groundClutter = 9;
    prefs.videoMode = 7;
    prefs.sound = 0;
    // Named bits are mixed with bits given as plain numbers, here and in the options. The whole
    // word is compared, so writing a page back must not disturb bits it has no change for.
    prefs.soundBits = kSoundEngineNoise | 0x40;
    prefs.music = 3;
    prefs.device = 3;
    prefs.joystick = 12;
    prefs.reverseRudder = 5;
    prefs.optionBits = 0x8 | kOptWind | kOptAircraftDebris | 0x400000;
    // A typed 0 would be stored as 1, but an untouched 0 has to stay 0.
    prefs.joystickQueue = 0;
    prefs.clockFrame = -5;
    prefs.joinTimeout = 70;
    prefs.SetProtocol("Modem");
    prefs.Save();
    // Goes to the registry without a Save. At 60 characters it is longer than the 40 that can be
    // typed, so opening the chat page and pressing OK must not shorten it.
    prefs.SetChatMessage(2, std::string(60, 'x'));
    // Read after both the record and the chat message have been written, so that the baseline
    // contains them.
    const std::vector<uint8_t> before = testsupport::ReadBytes(registry.file);
    const CGamePrefs record = prefs;
    // Both passes use the same record, so the second also depends on the first having left it
    // alone. Without joysticks the stored device 3 cannot be shown as such but must be kept.
    for (bool joystickThere : {true, false}) {
        SCOPED_TRACE(joystickThere ? "with joysticks" : "without");
        FakeJoysticks none;
        SetCurrentJoysticks(joystickThere ? &joysticks : &none);
        CPrefsPropertySheet sheet(prefs, transports);
        std::vector<std::function<void()>> steps;
        // Starts at 1 because page 0 opens by itself.
        for (int i = 1; i < sheet.GetPageCount(); ++i) steps.push_back(Tab(sheet, i));
        steps.push_back(Ok(sheet));
        ASSERT_EQ(Run(sheet, steps), IDOK);
        // Guards the point of the test: a page that had not been opened would leave its values
        // alone without proving anything.
        for (int i = 0; i < sheet.GetPageCount(); ++i) EXPECT_TRUE(PageOf(sheet, i).WasOpened()) << i;
        sheet.CopyToPrefs();
        EXPECT_EQ(Fields(prefs), Fields(record));
        // Saving the copied record must reproduce the file byte for byte, which also covers the
        // chat message that Fields leaves out.
        prefs.Save();
        EXPECT_EQ(testsupport::ReadBytes(registry.file), before);
    }
}

TEST_F(PrefsSheet, CancelAndUnopenedPagesWriteNothing) {
    // Written before the bytes are read, so the baseline contains the text that the cancelled edit
    // tries to replace.
    prefs.SetChatMessage(1, "Tally ho");
    const std::vector<uint8_t> before = testsupport::ReadBytes(registry.file);
    const CGamePrefs record = prefs;
    {
        // Changes on pages, then Cancel.
        CPrefsPropertySheet sheet(prefs, transports);
        // The acts are made and called on the spot, with the fixture and the sheet as arguments.
        // The first edit box is message 1, so "Changed" would replace "Tally ho" if Cancel let
        // anything through.
        ASSERT_EQ(Run(sheet, {[&] { ClickOn(CCombatPage::kWind)(*this, sheet); }, Tab(sheet, kChat),
                              [&] { TypeInto(CChatKeysPage::kFirstEdit, "Changed")(*this, sheet); },
                              [&] { Click(sheet.GetDlgItem(IDCANCEL)); }}),
                  IDCANCEL);
    }
    // CopyToPrefs is not called after Cancel, so this shows that the sheet itself left the record
    // alone.
    EXPECT_EQ(Fields(prefs), Fields(record));
    EXPECT_EQ(testsupport::ReadBytes(registry.file), before);
    {
        // OK from the first page: the chat and advanced pages were never made.
        CPrefsPropertySheet sheet(prefs, transports);
        ASSERT_EQ(Run(sheet, {Ok(sheet)}), IDOK);
        EXPECT_FALSE(sheet.m_chatKeys.WasOpened());
        // Has to cope with pages whose controls were not created, and must leave the values
        // belonging to them as they are.
        sheet.CopyToPrefs();
    }
    EXPECT_EQ(Fields(prefs), Fields(record));
    EXPECT_EQ(testsupport::ReadBytes(registry.file), before);
}
