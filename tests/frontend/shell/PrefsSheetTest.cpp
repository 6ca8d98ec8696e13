#include "frontend/shell/PrefsPropertySheet.h"
#include "platform/input/Joystick.h"
#include "platform/windows/Button.h"
#include "platform/windows/Edit.h"
#include "frontend/shell/ShellTestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <tuple>

using namespace vesk;
using namespace plat;

namespace {

const std::string P = kPrefsKey;

[[maybe_unused]] auto Fields(const CGamePrefs& p) {
    return std::tie(p.soundBits, p.device, p.videoMode, p.sound, p.optionBits, p.terrain, p.groundClutter,
                    p.protocol, p.joystick, p.music, p.tipStartUp, p.tipFilePos, p.tipTimeStamp, p.callSign,
                    p.gameName, p.planeColour, p.reverseRudder, p.invertHat, p.prediction, p.clockFrame,
                    p.statusFrame, p.joinTimeout, p.joystickQueue, p.weather, p.timeOfDay);
}

enum Page { kCombat, kGraphics, kSounds, kControls, kChat, kAdvanced, kNetwork };

struct PrefsSheet : ::testing::Test, shelltest::Desk {
    shelltest::Registry registry;
    FakeJoysticks joysticks;
    CGamePrefs prefs;
    std::vector<std::string> transports{"Loopback", "UDP network"};

    void SetUp() override {
        joysticks.Add(0, {});
        joysticks.Add(1, {});
        SetCurrentJoysticks(&joysticks);
        prefs.Load();
        prefs.Save();
    }
    void TearDown() override { SetCurrentJoysticks(nullptr); }

    CPrefsPage& PageOf(CPrefsPropertySheet& s, int i) { return *static_cast<CPrefsPage*>(s.GetPage(i)); }
    Window* Ctl(CPrefsPropertySheet& s, uint32_t id) { return s.GetActivePage()->GetDlgItem(id); }

    // Runs the sheet: each step runs once the sheet waits for input (after
    // the input of the step before was handled).  Returns the result.
    int Run(CPrefsPropertySheet& s, std::vector<std::function<void()>> steps) {
        desk.Script(std::move(steps));
        return s.DoModal();
    }
    std::function<void()> Tab(CPrefsPropertySheet& s, int page) {
        return [this, &s, page] { ClickTab(s.GetTabControl(), page); };
    }
    std::function<void()> Ok(CPrefsPropertySheet& s) {
        return [this, &s] { Click(s.GetDlgItem(IDOK)); };
    }
};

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
    const char* names[] = {"combat", "graphics", "sounds", "controls", "chat_keys", "advanced", "network"};
    std::vector<std::function<void()>> steps;
    for (int i = 0; i < 7; ++i) {
        if (i > 0) steps.push_back(Tab(sheet, i));
        steps.push_back([this, &sheet, i, &names] {
            ASSERT_EQ(sheet.GetActiveIndex(), i);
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

} // namespace
