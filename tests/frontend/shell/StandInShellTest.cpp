// The stand-in main menu: where it finds the data bases, a training mission
// that cannot start leaves the menu up with one message, the splash it lays
// over the screen, the tip of the day and the preference sheet it opens.
#include "frontend/shell/StandInShell.h"

#include "frontend/host/Mission.h"
#include "frontend/host/ZevVeskApp.h"
#include "frontend/shell/PrefsPropertySheet.h"
#include "frontend/shell/SplashWindow.h"
#include "frontend/shell/TipOfDayDlg.h"
#include "platform/base/Registry.h"
#include "platform/windows/Desktop.h"
#include "platform/windows/VirtualKeys.h"
#include "platform/windows/Application.h"
#include "platform/windows/Headless.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <functional>

namespace vesk {
namespace {

// A data base found in the missions folder wins; otherwise the path in the program directory is
// returned without a check that the file is there. VeskTerrain.db exists in neither place and
// still gets a path.
TEST(StandInShell, DataBasesAreLookedForInTheMissionsFolderFirst) {
    testsupport::TempDir dir;
    std::filesystem::create_directories(dir / "Missions");
    // One byte is enough, as the lookup goes by the file's presence and not by a valid content.
    testsupport::WriteBytes(dir / "Missions/VeskModels.db", {1});
    struct Case {
        const char* name;
        std::string found;
    } cases[] = {
        {"VeskModels.db", dir / "Missions/VeskModels.db"},
        {"VeskTerrain.db", dir / "VeskTerrain.db"},  // not there: the program directory
    };
    for (const Case& c : cases) EXPECT_EQ(FindDataBase(dir / "Missions", dir.path().string(), c.name), c.found);
    // With no missions folder given, the program directory is used at once.
    EXPECT_EQ(FindDataBase("", "/opt/zev", "VeskModels.db"), "/opt/zev/VeskModels.db");
}

// Takes the place of the message box: it keeps the text and answers OK, so no box waits for a user
// during the test.
class Messages : public plat::Application {
public:
    int DoMessageBox(std::string_view text, uint32_t, uint32_t) override {
        texts.emplace_back(text);
        return plat::IDOK;
    }
    std::vector<std::string> texts;
};

TEST(StandInShell, ATrainingMissionWithoutItsDataBasesSaysSoAndTheMenuStays) {
    plat::HeadlessDesktop desk;
    Messages app;
    CStandInShell shell;
    std::unique_ptr<plat::Window> menu = shell.CreateMainDialog();
    ASSERT_NE(menu, nullptr);
    app.mainWindow = menu.get();
    auto* standIn = dynamic_cast<CStandInMainMenu*>(menu.get());
    ASSERT_NE(standIn, nullptr);
    standIn->FlyTraining();
    // Exactly one message: a second one for the same failed start would fail here.
    ASSERT_EQ(app.texts.size(), 1u);
    EXPECT_TRUE(menu->IsWindow());
    // The menu is declared after app and destroyed before it, so the pointer is taken back while
    // it is still valid.
    app.mainWindow = nullptr;
}

// The stand-in screens with the application whose preferences they use.
class StandInScreens : public ::testing::Test {
protected:
    StandInScreens() { plat::SetRegistryPath(dir / "registry"); }
    // The destructor's body runs before the members are destroyed, so the registry path leaves the
    // file while its directory still exists.
    ~StandInScreens() override { plat::SetRegistryPath(dir / "gone"); }

    // Gives the first top-level window of type T, or null. The scripted steps need it to find a
    // dialog that the shell opened and to which the test has no pointer.
    template <class T> T* TopLevelOf() const {
        for (plat::Window* w : plat::Desktop::Get().TopLevels())
            if (auto* t = dynamic_cast<T*>(w)) return t;
        return nullptr;
    }

    testsupport::TempDir dir;
    plat::HeadlessDesktop desk;
    CStandInShell shell;
    // Declared last because it takes the shell's address: the shell is built before it and
    // outlives it.
    CZevVeskApp app{AppDevices{}, &shell};
};

TEST_F(StandInScreens, TheMenuLaysTheSplashOverTheScreenUntilAKey) {
    std::unique_ptr<plat::Window> menu = shell.CreateMainDialog();
    ASSERT_NE(menu, nullptr);
    // The test never calls ShowSplashScreen; creating the main dialog is what puts the splash up.
    CSplashWindow* splash = CSplashWindow::Current();
    ASSERT_NE(splash, nullptr);
    EXPECT_EQ(splash->GetWindowRect().TopLeft(), (plat::Point{0, 0}));
    EXPECT_EQ(splash->GetWindowRect().Width(), 640);
    EXPECT_FALSE(menu->IsWindowEnabled());
    desk.RunFor(50);  // the splash takes the keyboard back from the menu
    desk.Key(plat::VK_SPACE);
    desk.Pump();
    EXPECT_EQ(CSplashWindow::Current(), nullptr);
    EXPECT_TRUE(menu->IsWindowEnabled());
}

TEST_F(StandInScreens, TheTipOfTheDayShowsAtTheStartOnlyWhenItsPreferenceAsks) {
    for (int startUp : {1, 0}) {
        app.Prefs().tipStartUp = startUp;
        app.Prefs().tipFilePos = 0;
        bool shown = false;
        // The step is set beforehand, because an open dialog holds ShowStartupTip until Esc closes
        // it. With tipStartUp 0 no dialog comes up and shown stays false.
        desk.Script({[&] {
            shown = TopLevelOf<CTipOfDayDlg>() != nullptr;
            desk.Key(plat::VK_ESCAPE);
        }});
        shell.ShowStartupTip(nullptr);
        // The step refers to this round's shown, so the idle callback is cleared before that
        // variable goes away.
        desk.OnIdle(nullptr);
        EXPECT_EQ(shown, startUp == 1);
        // A tip that did not show is not skipped.
        if (!startUp) {
            EXPECT_EQ(app.Prefs().tipFilePos, 0);
        }
    }
}

TEST_F(StandInScreens, EscDoesNotCloseTheMenuQuitAndClosingTheWindowDo) {
    std::unique_ptr<plat::Window> menu = shell.CreateMainDialog();
    ASSERT_NE(menu, nullptr);
    // The splash keeps the menu disabled while it is up, and these cases need a menu that takes
    // keys and clicks.
    CSplashWindow::HideSplashScreen();
    menu->ShowWindow(plat::SW_SHOW);
    menu->SetActiveWindow();
    struct Case {
        const char* name;
        std::function<void()> act;
        bool quits;
    } cases[] = {
        {"Esc", [&] { desk.Key(plat::VK_ESCAPE); }, false},
        {"Alt+Q", [&] { desk.KeyDown(plat::VK_MENU); desk.Key('Q'); desk.KeyUp(plat::VK_MENU); }, true},
        {"the Quit button", [&] { desk.Click(plat::HeadlessDesktop::CenterOf(menu->GetDlgItem(CStandInMainMenu::kQuitButton))); }, true},
        {"closing the window", [&] { menu->PostMessage(plat::WM_CLOSE); }, true},
    };
    for (const Case& c : cases) {
        c.act();
        desk.Pump();
        plat::Msg msg;
        // Pump leaves the quit for FetchMessage to report. Fetching it here also takes it away, so
        // that one case's quit is not counted for the next.
        EXPECT_EQ(plat::Desktop::Get().FetchMessage(msg, false) == plat::Desktop::Fetch::Quit, c.quits) << c.name;
        // Even WM_CLOSE only asks the program to quit; the window itself lives on until its
        // unique_ptr destroys it.
        EXPECT_TRUE(menu->IsWindow()) << c.name;
    }
}

TEST_F(StandInScreens, ThePreferencesButtonOpensTheSheetOnTheProgramsPreferences) {
    std::unique_ptr<plat::Window> menu = shell.CreateMainDialog();
    ASSERT_NE(menu, nullptr);
    CSplashWindow::HideSplashScreen();
    menu->ShowWindow(plat::SW_SHOW);
    // Starts at 1, so that the single click on the box must bring it to 0.
    app.Prefs().music = 1;
    bool opened = false;
    // On the sounds page the user clicks the Music box off, then OK.
    desk.Script({[&] {
                     auto* sheet = TopLevelOf<CPrefsPropertySheet>();
                     // Without a sheet the step gives up and opened stays false, which fails the
                     // test below instead of following a null pointer.
                     if (!sheet) return;
                     opened = true;
                     // The sounds page has to be the active one before its Music box can be
                     // clicked. A failed ASSERT in here leaves only this step, not the test.
                     ASSERT_TRUE(sheet->SetActivePage(2));
                     plat::Window* music = sheet->m_sounds.GetDlgItem(CSoundsPage::kMusic);
                     ASSERT_NE(music, nullptr);
                     desk.Click(plat::HeadlessDesktop::CenterOf(music));
                 },
                 [&] { desk.Key(plat::VK_RETURN); }});
    // Both steps are in place before this click, since the sheet has to be worked while it is
    // open.
    desk.Click(plat::HeadlessDesktop::CenterOf(menu->GetDlgItem(CStandInMainMenu::kPreferencesButton)));
    desk.Pump();
    desk.OnIdle(nullptr);
    EXPECT_TRUE(opened);
    // OK has written the change to the application's own preferences object, not just to a copy
    // held by the sheet.
    EXPECT_EQ(app.Prefs().music, 0);
}

} // namespace
} // namespace vesk
