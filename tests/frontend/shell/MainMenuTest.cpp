// The main menu, the about box and the mission list on the headless desktop:
// their pictures, the keys and clicks that close (or do not close) them, the
// idle count of the attract mode, the demonstration's mission, and how a
// mission's start maps the list entry, asks for a recording file and lends
// mission 5 the medium terrain detail.
#include "frontend/host/ZevVeskApp.h"
#include "frontend/shell/MissionsDlg.h"
#include "frontend/shell/PrefsPropertySheet.h"
#include "frontend/shell/TipOfDayDlg.h"
#include "frontend/shell/SplashWindow.h"
#include "frontend/shell/NetworkDlg.h"
#include "frontend/shell/ZevVeskDlg.h"
#include "frontend/shell/DIBMessageDlg.h"
#include "platform/windows/Application.h"
#include "platform/windows/Desktop.h"
#include "platform/windows/FileDialog.h"
#include "frontend/shell/ShellTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <limits>

namespace vesk {
namespace {

using plat::Surface;

template <class T> T* TopLevelOf() {
    for (plat::Window* w : plat::Desktop::Get().TopLevels())
        if (auto* t = dynamic_cast<T*>(w); t && t->IsWindowVisible()) return t;
    return nullptr;
}

void ExpectGolden(const Surface& shot, const char* name) {
    std::string message;
    EXPECT_TRUE(MatchesGolden(shot, std::string(ZEV_SOURCE_DIR "/tests/frontend/shell/golden/") + name + ".png", &message))
        << message;
}

// Messages the screens show, answered with OK.
class Messages : public plat::Application {
public:
    int DoMessageBox(std::string_view text, uint32_t type, uint32_t) override {
        texts.emplace_back(text);
        types.push_back(type);
        return plat::IDOK;
    }
    std::vector<std::string> texts;
    std::vector<uint32_t> types;
};

struct MainMenu : ::testing::Test, shelltest::Desk {
    shelltest::Registry registry;
    Messages app;
    std::unique_ptr<plat::Window> made;
    CZevVeskDlg* menu = nullptr;

    // The menu as the start-up makes it, with the splash taken away and shown.
    void SetUp() override {
        CZevVeskShell shell;
        made = shell.CreateMainDialog();
        ASSERT_NE(made, nullptr);
        menu = dynamic_cast<CZevVeskDlg*>(made.get());
        ASSERT_NE(menu, nullptr);
        app.mainWindow = menu;
        plat::Desktop::Get().SetMainWindow(menu);
        CSplashWindow::HideSplashScreen();
        menu->ShowWindow(plat::SW_SHOW);
        menu->SetActiveWindow();
        desk.Pump();
    }
    void TearDown() override { app.mainWindow = nullptr; }
    bool QuitPosted() {
        plat::Msg msg;
        return plat::Desktop::Get().FetchMessage(msg, false) == plat::Desktop::Fetch::Quit;
    }
};

TEST_F(MainMenu, IsLaidOutFromItsLayoutAndDrawnAsTheGoldenPicture) {
    struct Case {
        uint32_t id;
        plat::Rect at;
    } cases[] = {
        {CZevVeskDlg::kDemo, plat::Rect::FromSize(95, 30, 220, 84)},
        {CZevVeskDlg::kMissions, plat::Rect::FromSize(95, 143, 220, 84)},
        {CZevVeskDlg::kNetwork, plat::Rect::FromSize(95, 261, 220, 84)},
        {CZevVeskDlg::kPreferences, plat::Rect::FromSize(95, 376, 220, 84)},
        {CZevVeskDlg::kCredits, plat::Rect::FromSize(478, 68, 140, 44)},
        {CZevVeskDlg::kQuit, plat::Rect::FromSize(447, 179, 180, 246)},
    };
    for (const Case& c : cases) EXPECT_EQ(menu->GetDlgItem(c.id)->GetRectInParent(), c.at) << c.id;
    EXPECT_EQ(menu->GetWindowText(), "Zev Vesk! for Windows 95");
    ExpectGolden(desk.Screenshot(), "main_menu");
}

TEST(MainMenuStart, LaysTheSplashOverTheMenuUntilAKey) {
    shelltest::Registry registry;
    shelltest::Desk d;
    CZevVeskShell shell;
    std::unique_ptr<plat::Window> made = shell.CreateMainDialog();
    ASSERT_NE(made, nullptr);
    CSplashWindow* splash = CSplashWindow::Current();
    ASSERT_NE(splash, nullptr);
    // Over the menu's window, whole: 3, 1 in from its corner as far as the
    // menu's right and bottom edges leave room for the picture.
    const plat::Rect menuRect = made->GetWindowRect();
    EXPECT_EQ(splash->GetWindowRect().TopLeft(),
              (plat::Point{menuRect.left + std::min(3, menuRect.Width() - 640),
                           menuRect.top + std::min(1, menuRect.Height() - 480)}));
    EXPECT_EQ(splash->GetWindowRect().Width(), 640);
    EXPECT_FALSE(made->IsWindowEnabled());
    d.desk.RunFor(50);  // the splash takes the keyboard back from the menu
    d.desk.Key(plat::VK_SPACE);
    d.desk.Pump();
    EXPECT_EQ(CSplashWindow::Current(), nullptr);
    EXPECT_TRUE(made->IsWindowEnabled());
}

TEST_F(MainMenu, ClosingTheProgramsWindowQuits) {
    menu->PostMessage(plat::WM_CLOSE);
    desk.Pump();
    EXPECT_FALSE(menu->IsWindow());
    EXPECT_TRUE(QuitPosted());
}

TEST_F(MainMenu, EnterAndEscDoNotCloseItTheQuitFlapDoes) {
    for (uint32_t key : {plat::VK_ESCAPE, plat::VK_RETURN}) {
        desk.Key(key);
        desk.Pump();
        EXPECT_TRUE(menu->IsWindow()) << key;
        EXPECT_FALSE(QuitPosted()) << key;
    }
    // The flap opens on the first click on its lower part and is pulled by the second.
    const plat::Window* flap = menu->GetDlgItem(CZevVeskDlg::kQuit);
    const plat::Point lower = flap->ClientToScreen(plat::Point{90, 180});
    desk.Click(lower);
    desk.Pump();
    EXPECT_TRUE(menu->IsWindow());
    desk.Click(lower);
    desk.Pump();
    EXPECT_FALSE(menu->IsWindow());
    EXPECT_TRUE(QuitPosted());
}

// Timer 9 counts idle seconds; at 90 it plays a demonstration (none here:
// nothing shows) and counts again from 0.  Key-downs and moves of the menu
// clear the count, the mouse does not.
TEST_F(MainMenu, TheIdleCountIsClearedByKeysAndMovesButNotByTheMouse) {
    struct Case {
        const char* name;
        std::function<void()> act;
        bool clears;
    } cases[] = {
        {"a key", [&] { desk.Key('A'); }, true},
        {"Alt", [&] { desk.Key(plat::VK_MENU); }, true},
        {"moving the menu", [&] { menu->MoveWindow(1, 0, menu->GetWindowRect().Width(), menu->GetWindowRect().Height()); }, true},
        {"the mouse over the menu", [&] { desk.MouseMove({300, 420}); desk.MouseMove({320, 440}); }, false},
        {"a click on the background", [&] { desk.Click({20, 470}); }, false},
    };
    for (const Case& c : cases) {
        desk.Key('Z');
        desk.Pump();
        ASSERT_EQ(menu->IdleSeconds(), 0) << c.name;
        desk.RunFor(60 * 1000, 50);
        EXPECT_EQ(menu->IdleSeconds(), 60) << c.name;
        c.act();
        desk.Pump();
        EXPECT_EQ(menu->IdleSeconds() == 0, c.clears) << c.name;
        // Without the clearing, the 91st tick finds 90 and starts again from 0
        // (no demonstrations here: nothing shows).
        desk.RunFor(31 * 1000, 50);
        if (c.clears) EXPECT_EQ(menu->IdleSeconds(), 31) << c.name;
        else EXPECT_EQ(menu->IdleSeconds(), 0) << c.name;
        EXPECT_TRUE(app.texts.empty()) << c.name;
    }
}

// The attract mode goes by the clock, not by the timer's ticks: ticks that
// come late (a busy program, here one every 2.1 s) or twice (here 40 more
// posted at once) start the demonstration 90 s after the last key all the
// same.  A demonstration started (none here) counts the idle seconds from 0.
TEST_F(MainMenu, TheAttractModeStartsNinetySecondsAfterTheLastKeyHoweverTheTicksCome) {
    desk.Key('Z');
    desk.Pump();
    desk.RunFor(84 * 1000, 2100);
    const int32_t late = menu->IdleSeconds();
    EXPECT_GE(late, 83);
    EXPECT_LE(late, 85);
    desk.RunFor(10 * 1000, 2100);  // 94 s: started after 90
    EXPECT_LT(menu->IdleSeconds(), 5);

    desk.Key('Z');
    desk.Pump();
    desk.RunFor(60 * 1000, 50);
    for (int i = 0; i < 40; ++i) menu->PostMessage(plat::WM_TIMER, CZevVeskDlg::kIdleTimer);
    desk.Pump();
    EXPECT_EQ(menu->IdleSeconds(), 60) << "extra ticks counted";
    desk.RunFor(29 * 1000, 50);
    EXPECT_EQ(menu->IdleSeconds(), 89);
    desk.RunFor(2 * 1000, 50);
    EXPECT_LE(menu->IdleSeconds(), 1) << "the demonstration did not start after 90 s";
    EXPECT_TRUE(app.texts.empty());
}

TEST_F(MainMenu, TheDemonstrationButtonWithoutDemonstrationsSaysSo) {
    desk.Click(plat::HeadlessDesktop::CenterOf(menu->GetDlgItem(CZevVeskDlg::kDemo)));
    desk.Pump();
    ASSERT_EQ(app.texts.size(), 1u);
    EXPECT_EQ(app.texts[0], "Demo could not be run.  Demo files are missing or corrupt.");
    EXPECT_EQ(app.types[0], plat::MB_ICONSTOP | plat::MB_OK);
    EXPECT_TRUE(menu->RepaintsOnPaletteChange());
    EXPECT_EQ(menu->IdleSeconds(), 0);
}

TEST_F(MainMenu, TheCreditsShowTheAboutBoxWhichAnyKeyOrAClickCloses) {
    const std::function<void()> closers[] = {
        [&] { desk.Key('X'); },
        [&] { desk.Key(plat::VK_ESCAPE); },
        [&] { desk.Key(plat::VK_SHIFT); },
        [&] { desk.Click({320, 240}); },
    };
    bool first = true;
    for (const auto& close : closers) {
        bool shown = false, repaintHeld = true;
        desk.Script({[&] {
            auto* about = TopLevelOf<CAboutDlg>();
            shown = about != nullptr;
            repaintHeld = !menu->RepaintsOnPaletteChange();
            if (about && first) ExpectGolden(desk.Screenshot(), "about_box");
            close();
        }});
        desk.Click(plat::HeadlessDesktop::CenterOf(menu->GetDlgItem(CZevVeskDlg::kCredits)));
        desk.Pump();
        EXPECT_TRUE(shown);
        EXPECT_TRUE(repaintHeld);
        EXPECT_EQ(TopLevelOf<CAboutDlg>(), nullptr);
        EXPECT_TRUE(menu->RepaintsOnPaletteChange());
        first = false;
    }
}

TEST_F(MainMenu, TheNetworkButtonOpensTheNetworkGameScreenAndTheMenuCarriesOnAfterIt) {
    desk.RunFor(10 * 1000, 100);
    bool shown = false;
    desk.Script({[&] {
        auto* screen = TopLevelOf<CNetworkDlg>();
        shown = screen != nullptr;
        desk.Key(plat::VK_ESCAPE);
    }});
    desk.Click(plat::HeadlessDesktop::CenterOf(menu->GetDlgItem(CZevVeskDlg::kNetwork)));
    desk.Pump();
    EXPECT_TRUE(shown);
    EXPECT_EQ(TopLevelOf<CNetworkDlg>(), nullptr);
    EXPECT_EQ(menu->IdleSeconds(), 0);
    EXPECT_TRUE(menu->IsWindowEnabled());
    EXPECT_TRUE(app.texts.empty());
}

// The screens with the application whose preferences they use.
struct MainMenuWithApp : MainMenu {
    CZevVeskApp zapp{AppDevices{}, nullptr};
};

TEST_F(MainMenuWithApp, ThePreferencesButtonOpensTheSheetOnTheProgramsPreferences) {
    zapp.Prefs().music = 1;
    bool opened = false;
    desk.RunFor(5000, 100);
    // On the sounds page the user clicks the Music box off, then OK.
    desk.Script({[&] {
                     auto* sheet = TopLevelOf<CPrefsPropertySheet>();
                     if (!sheet) return;
                     opened = true;
                     // The repaint flag stays while the sheet is up.
                     EXPECT_TRUE(menu->RepaintsOnPaletteChange());
                     ASSERT_TRUE(sheet->SetActivePage(2));
                     plat::Window* music = sheet->m_sounds.GetDlgItem(CSoundsPage::kMusic);
                     ASSERT_NE(music, nullptr);
                     desk.Click(plat::HeadlessDesktop::CenterOf(music));
                 },
                 [&] { desk.Key(plat::VK_RETURN); }});
    desk.Click(plat::HeadlessDesktop::CenterOf(menu->GetDlgItem(CZevVeskDlg::kPreferences)));
    desk.Pump();
    desk.OnIdle(nullptr);
    EXPECT_TRUE(opened);
    EXPECT_EQ(zapp.Prefs().music, 0);
    EXPECT_EQ(menu->IdleSeconds(), 0);
}

TEST_F(MainMenuWithApp, TheTipOfTheDayShowsAtTheStartOnlyWhenItsPreferenceAsks) {
    CZevVeskShell shell;
    for (int startUp : {1, 0}) {
        zapp.Prefs().tipStartUp = startUp;
        zapp.Prefs().tipFilePos = 0;
        bool shown = false;
        desk.Script({[&] {
            shown = TopLevelOf<CTipOfDayDlg>() != nullptr;
            desk.Key(plat::VK_ESCAPE);
        }});
        shell.ShowStartupTip(nullptr);
        desk.OnIdle(nullptr);
        EXPECT_EQ(shown, startUp == 1);
        // A tip that did not show is not skipped.
        if (!startUp) {
            EXPECT_EQ(zapp.Prefs().tipFilePos, 0);
        }
    }
}

TEST(DemonstrationFiles, NameTheirMissionByTheFirstNumberInTheName) {
    struct Case {
        const char* name;
        uint32_t mission;
        bool training;
    } cases[] = {
        {"Mission05.dmo", 5, false},
        {"Mission17.dmo", 17, false},
        {"Mission18.dmo", 18, true},
        {"Mission21.dmo", 21, true},
        {"demo.dmo", 0, false},
        {"run 7 of 12.dmo", 7, false},
        {"a1b2.dmo", 1, false},
        {"Mission99999999999.dmo", std::numeric_limits<uint32_t>::max(), true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(DemoMissionNumber(c.name), c.mission) << c.name;
        EXPECT_EQ(UsesTrainingPair(DemoMissionNumber(c.name)), c.training) << c.name;
    }
}

TEST(MissionTable, EachListEntryHasItsMissionPicturesAndDataBases) {
    struct Case {
        int entry;
        uint32_t mission;
        const char* description;
        const char* smallMap;
        const char* briefing;
    } cases[] = {
        {0, 18, "MISDESC0", "MISSMLTRAINMAP1", "MISMAP0"},
        {3, 21, "MISDESC3", "MISSMLTRAINMAP1", "MISMAP3"},
        {4, 0, "MISDESC4", "MISSMLMAP1", "MISMAP4"},
        {11, 7, "MISDESC11", "MISSMLMAP1", "MISMAP11"},
        {15, 11, "MISDESC15", "MISSMLMAP1", "MISMAP15"},
        {16, 0, "MISDESC0", "MISSMLMAP1", "MISMAP1"},
        {-1, 0, "MISDESC0", "MISSMLMAP1", "MISMAP1"},
    };
    for (const Case& c : cases) {
        const MissionEntry m = MissionOfEntry(c.entry);
        EXPECT_EQ(m.mission, c.mission) << c.entry;
        EXPECT_EQ(m.description, c.description) << c.entry;
        EXPECT_EQ(m.smallMap, c.smallMap) << c.entry;
        EXPECT_EQ(m.briefingMap, c.briefing) << c.entry;
    }
    EXPECT_TRUE(ModelsDataBaseOf(18).ends_with("/VeskTrainingModels.db"));
    EXPECT_TRUE(TerrainDataBaseOf(18).ends_with("/VeskTrainingTerrain.db"));
    EXPECT_TRUE(ModelsDataBaseOf(0).ends_with("/VeskModels.db"));
    EXPECT_TRUE(TerrainDataBaseOf(17).ends_with("/VeskTerrain.db"));
}

TEST(MissionTable, DataBasesAreLookedForInTheMissionsFolderFirst) {
    testsupport::TempDir dir;
    std::filesystem::create_directories(dir / "Missions");
    testsupport::WriteBytes(dir / "Missions/VeskModels.db", {1});
    EXPECT_EQ(FindDataBase(dir / "Missions", dir.path().string(), "VeskModels.db"), dir / "Missions/VeskModels.db");
    EXPECT_EQ(FindDataBase(dir / "Missions", dir.path().string(), "VeskTerrain.db"), dir / "VeskTerrain.db");
    EXPECT_EQ(FindDataBase("", "/opt/zev", "VeskModels.db"), "/opt/zev/VeskModels.db");
}

// ---- The mission list ---------------------------------------------------------------

struct MissionList : ::testing::Test, shelltest::Desk {
    shelltest::Registry registry;
    Messages app;

    // Shows the list modally and runs the steps in it.
    int Run(CMissionsDlg& dlg, std::vector<std::function<void()>> steps) {
        desk.Script(std::move(steps));
        return dlg.DoModal();
    }
};

TEST_F(MissionList, ShowsATrainingAndACombatMissionAsTheirGoldenPictures) {
    CMissionsDlg dlg;
    plat::Rect where;
    std::vector<std::function<void()>> steps = {
        [&] {
            where = dlg.GetWindowRect();
            EXPECT_EQ(dlg.List().GetCurSel(), 0);
            EXPECT_EQ(dlg.List().GetCount(), 16);
            EXPECT_FALSE(dlg.GetDlgItem(CMissionsDlg::kDescriptionFrame)->IsWindowVisible());
            EXPECT_EQ(dlg.GetDlgItem(CMissionsDlg::kList)->GetRectInParent(), plat::Rect::FromSize(20, 90, 272, 142));
            EXPECT_EQ(dlg.GetDlgItem(CMissionsDlg::kStart)->GetRectInParent(), plat::Rect::FromSize(473, 439, 128, 26));
            ExpectGolden(shelltest::CutOut(desk.Screenshot(), where), "missions_training");
            ClickListEntry(&dlg.List(), 5);
        },
        [&] {
            EXPECT_EQ(dlg.SelectedEntry(), 5);
            ExpectGolden(shelltest::CutOut(desk.Screenshot(), where), "missions_combat");
            desk.Key(plat::VK_ESCAPE);
        },
    };
    EXPECT_EQ(Run(dlg, steps), plat::IDCANCEL);
}

TEST_F(MissionList, TheSelectionBringsTheEntrysPictures) {
    CMissionsDlg dlg;
    int width = 0, height = 0;
    const uint8_t* firstDescription = nullptr;
    std::vector<std::function<void()>> steps = {
        [&] {
            firstDescription = dlg.Description().Bits();
            width = dlg.SmallMap().GetWidth();
            height = dlg.SmallMap().GetHeight();
            ClickListEntry(&dlg.List(), 6);
        },
        [&] {
            EXPECT_NE(dlg.Description().Bits(), firstDescription);
            EXPECT_EQ(dlg.Description().GetWidth(), 286);
            EXPECT_EQ(dlg.Description().GetHeight(), 295);
            desk.Click(plat::HeadlessDesktop::CenterOf(dlg.GetDlgItem(CMissionsDlg::kClose)));
        },
    };
    EXPECT_EQ(Run(dlg, steps), plat::IDCANCEL);
    EXPECT_EQ(width, 272);
    EXPECT_EQ(height, 187);
}

// Ctrl+Alt asks where to record, preset to the mission's name; Ctrl+Shift
// asks which recording to play; cancelling either starts nothing.
TEST_F(MissionList, RecordAndPlayBackKeysAskForTheFileAndCancelStartsNothing) {
    struct Case {
        std::vector<uint32_t> held;
        int entry;
        const char* title;
        const char* name;
    } cases[] = {
        {{plat::VK_CONTROL, plat::VK_MENU}, 11, "Save Mission Recording As", "Mission07"},
        {{plat::VK_CONTROL, plat::VK_MENU}, 0, "Save Mission Recording As", "Mission18"},
        {{plat::VK_CONTROL, plat::VK_SHIFT}, 11, "Open Mission Recording", ""},
        // All three: the open dialog with the save title (and a playback).
        {{plat::VK_CONTROL, plat::VK_MENU, plat::VK_SHIFT}, 4, "Save Mission Recording As", "Mission00"},
    };
    for (const Case& c : cases) {
        CMissionsDlg dlg;
        std::string title, name;
        bool open = false;
        const size_t before = app.texts.size();
        Run(dlg, {[&] {
                      for (uint32_t k : c.held) desk.KeyDown(k);
                      desk.Pump();
                      dlg.StartMission(c.entry);
                      for (uint32_t k : c.held) desk.KeyUp(k);
                      desk.Pump();
                      desk.Key(plat::VK_ESCAPE);
                  },
                  [&] {
                      auto* file = TopLevelOf<plat::FileDialog>();
                      ASSERT_NE(file, nullptr) << c.title;
                      title = file->GetWindowText();
                      name = file->GetDlgItem(plat::FileDialog::kName)->GetWindowText();
                      open = file->GetDlgItem(plat::IDOK)->GetWindowText().find("Open") != std::string::npos;
                      desk.Key(plat::VK_ESCAPE);
                  }});
        EXPECT_EQ(title, c.title);
        EXPECT_EQ(name, c.name) << c.title;
        EXPECT_EQ(open, std::find(c.held.begin(), c.held.end(), plat::VK_SHIFT) != c.held.end()) << c.title;
        // No run: no message of a run that could not start.
        EXPECT_EQ(app.texts.size(), before) << c.title;
    }
}

// Mission 5 runs with at least the medium terrain detail; the preference
// reads as before afterwards, and no other mission touches it.  (The run
// here fails at its start, which shows its message while the run's
// preference is in force.)
TEST_F(MissionList, MissionFiveLendsTheMediumTerrainDetailForItsRunOnly) {
    struct Case {
        int entry;
        uint8_t terrain, during;
    } cases[] = {{9, 1, 2}, {9, 2, 2}, {9, 3, 3}, {8, 1, 1}, {0, 1, 1}};
    for (const Case& c : cases) {
        shelltest::Registry ownRegistry;
        CZevVeskApp zapp(AppDevices{}, nullptr);
        zapp.Prefs().terrain = c.terrain;
        CMissionsDlg dlg;
        uint8_t seen = 0;
        Run(dlg, {[&] { dlg.StartMission(c.entry); },
                  [&] {
                      // The message box of the run that could not start.
                      ASSERT_NE(TopLevelOf<CDIBMessageDlg>(), nullptr);
                      seen = zapp.Prefs().terrain;
                      desk.Key(plat::VK_RETURN);
                  },
                  [&] { desk.Key(plat::VK_ESCAPE); }});
        EXPECT_EQ(seen, c.during) << c.entry << " at " << int(c.terrain);
        EXPECT_EQ(zapp.Prefs().terrain, c.terrain) << c.entry;
        EXPECT_TRUE(dlg.IsEnded());
    }
}

TEST_F(MissionList, TheBriefingMapShowsTheEntrysMapAndOkClosesIt) {
    struct Case {
        int entry;
        const char* map;
    } cases[] = {{2, "MISMAP2"}, {15, "MISMAP15"}, {16, "MISMAP1"}};
    for (const Case& c : cases) {
        CBriefingMapDlg map(c.entry);
        desk.Script({[&] {
            EXPECT_FALSE(map.GetDlgItem(CBriefingMapDlg::kMapFrame)->IsWindowVisible());
            EXPECT_EQ(map.GetDlgItem(plat::IDOK)->GetRectInParent().TopLeft(), (plat::Point{502, 437}));
            Click(map.GetDlgItem(plat::IDOK));
        }});
        EXPECT_EQ(map.DoModal(), plat::IDOK) << c.map;
        EXPECT_EQ(MissionOfEntry(c.entry).briefingMap, c.map);
    }
}

} // namespace
} // namespace vesk
