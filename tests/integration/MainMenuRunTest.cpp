// The program's main menu with the real engine and data bases, on the
// headless desktop and its virtual clock: left alone it plays a
// demonstration of the build's Missions folder on the 91st second and comes
// back to the menu at its end (a key at second 60 puts the next one off to
// second 151); and a user's walk from the menu to the mission list, a
// training mission flown and ended, back to the menu and out through the
// quit flap, after which the registry is as it was, byte for byte.
#include "frontend/host/AppDevices.h"
#include "frontend/host/GamePrefs.h"
#include "frontend/host/Mission.h"
#include "frontend/host/Simulation.h"
#include "frontend/host/ZevVeskApp.h"
#include "frontend/shell/DIBMessageDlg.h"
#include "frontend/shell/MissionsDlg.h"
#include "frontend/shell/SplashWindow.h"
#include "frontend/shell/ZevVeskDlg.h"
#include "platform/base/Clock.h"
#include "platform/base/Registry.h"
#include "platform/windows/Desktop.h"
#include "platform/windows/Headless.h"
#include "platform/windows/VirtualKeys.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

namespace vesk {
namespace {

namespace fs = std::filesystem;

template <class T> T* TopLevelOf() {
    for (plat::Window* w : plat::Desktop::Get().TopLevels())
        if (auto* t = dynamic_cast<T*>(w); t && t->IsWindowVisible()) return t;
    return nullptr;
}

uint32_t Now() { return plat::CurrentClock().Milliseconds(); }

// A copy of the program's folder (the data bases linked, the demonstrations
// chosen by the test) with a registry of its own, started as zevvesk starts.
class MainMenuRun : public ::testing::Test {
protected:
    void SetUp() override {
        const fs::path bin = ZEV_BIN_DIR;
        fs::create_directories(program / "Missions");
        for (const char* db : {"VeskModels.db", "VeskTerrain.db", "VeskTrainingModels.db", "VeskTrainingTerrain.db"})
            fs::create_symlink(bin / db, program / db);
        plat::SetRegistryPath(dir / "registry");
        // The preferences as a user has them who turned the tip of the day off.
        CGamePrefs prefs;
        prefs.Load();
        prefs.tipStartUp = 0;
        prefs.Save();
    }
    void TearDown() override { plat::SetRegistryPath(dir / "gone"); }

    void AddDemo(const char* name) { fs::copy_file(fs::path(ZEV_BIN_DIR) / "Missions" / name, program / "Missions" / name); }

    // The start-up; the splash is sent away with a key.
    void Start() {
        app = std::make_unique<CZevVeskApp>(MakeAppDevices(true, false), &shell);
        app->SetProgramPath((program / "zevvesk").string());
        app->SetInstanceFolder(dir.path().string());
        ASSERT_TRUE(app->InitInstance());
        menu = dynamic_cast<CZevVeskDlg*>(app->MainDialog());
        ASSERT_NE(menu, nullptr);
        started = Now();
        desk.RunFor(50);
        desk.Key(plat::VK_SPACE);
        desk.Pump();
        ASSERT_EQ(CSplashWindow::Current(), nullptr);
    }

    // Every wait of a loop (a modal screen's or a run's) calls this: it does
    // the test's step and lets 10 ms of virtual time pass.  A walk that does
    // not finish in 20 minutes of virtual time fails, and the loops give up.
    void OnEveryWait(std::function<void()> step) {
        desk.OnIdle([this, step] {
            if (Now() - started > 20 * 60 * 1000) {
                if (!timedOut) ADD_FAILURE() << "the walk did not finish";
                timedOut = true;
                return false;
            }
            step();
            desk.Advance(10);
            return true;
        });
    }

    testsupport::TempDir dir;
    fs::path program = fs::path(dir.path()) / "program";
    plat::HeadlessDesktop desk;
    CZevVeskShell shell;
    std::unique_ptr<CZevVeskApp> app;
    CZevVeskDlg* menu = nullptr;
    uint32_t started = 0;
    bool timedOut = false;
};

TEST_F(MainMenuRun, LeftAloneItPlaysADemonstrationOnThe91stSecondAndComesBackAtItsEnd) {
    AddDemo("Mission00.dmo");
    AddDemo("Mission18.dmo");
    Start();
    struct Seen {
        uint32_t first = 0, last = 0, frames = 0, mission = 0;
        bool training = false, menuEnabled = true;
    };
    std::vector<Seen> demos;
    OnEveryWait([&] {
        CSimulation* run = CSimulation::Current();
        if (!run) return;
        // A run is a new one when more than a frame period has passed since
        // the last wait of the one before.
        if (demos.empty() || Now() - demos.back().last > 1000) {
            demos.push_back({Now(), Now(), 0, run->Mission()->Number(),
                             run->Mission()->Models().Path().find("Training") != std::string::npos, menu->IsWindowEnabled()});
        }
        demos.back().last = Now();
        demos.back().frames = run->FrameCounter();
    });

    desk.RunFor(90 * 1000 - 100, 100);
    EXPECT_TRUE(demos.empty()) << "a demonstration before the 91st second";
    desk.RunFor(1200, 100);
    ASSERT_EQ(demos.size(), 1u);
    const uint32_t firstAt = demos[0].first - started;
    EXPECT_GE(firstAt, 91000u);
    EXPECT_LE(firstAt, 91100u);
    // One of the two, on the pair its number names.
    EXPECT_TRUE(demos[0].mission == 0 || demos[0].mission == 18) << demos[0].mission;
    EXPECT_EQ(demos[0].training, demos[0].mission == 18);
    EXPECT_FALSE(demos[0].menuEnabled);
    // The recording's 400 frames, then the menu again, counting from 0.
    EXPECT_GE(demos[0].frames, 399u);
    EXPECT_EQ(CSimulation::Current(), nullptr);
    EXPECT_TRUE(menu->IsWindowEnabled());
    EXPECT_TRUE(menu->IsWindowVisible());
    EXPECT_LE(menu->IdleSeconds(), 1);

    // A key at second 60 puts the next one off to second 151.
    desk.RunFor(60 * 1000, 100);
    desk.Key('K');
    desk.Pump();
    desk.RunFor(90 * 1000, 100);
    EXPECT_EQ(demos.size(), 1u);
    desk.RunFor(2000, 100);
    ASSERT_EQ(demos.size(), 2u);
    EXPECT_TRUE(demos[1].mission == 0 || demos[1].mission == 18) << demos[1].mission;
    EXPECT_EQ(demos[1].training, demos[1].mission == 18);
    // Counted from the end of the first one, when the menu set its timer again.
    EXPECT_GE(demos[1].first - demos[0].last, 150900u);
    EXPECT_LE(demos[1].first - demos[0].last, 151200u);
    EXPECT_FALSE(timedOut);
    app->ExitInstance();
}

// Main menu -> mission list -> a training mission chosen and started ->
// Esc, which asks whether to quit the mission (this build's runs have no
// pause window), Yes -> the list again -> Close -> the menu -> the quit
// flap.  Every preference is written back as it was read.
TEST_F(MainMenuRun, AWalkThroughTheMissionListAndARunLeavesTheRegistryAsItWas) {
    Start();
    const std::vector<uint8_t> before = testsupport::ReadBytes(dir / "registry");
    ASSERT_FALSE(before.empty());

    enum Stage { kChoose, kStart, kFly, kQuestion, kBack, kClosed, kDone } stage = kChoose;
    uint32_t mission = 0, frames = 0;
    bool listDisabledDuringRun = false;
    OnEveryWait([&] {
        CMissionsDlg* list = TopLevelOf<CMissionsDlg>();
        CSimulation* run = CSimulation::Current();
        switch (stage) {
        case kChoose: {
            if (!list) return;
            const plat::Rect item = list->List().GetItemRect(2);
            desk.Click(list->List().ClientToScreen(plat::Point{item.left + 40, item.top + item.Height() / 2}));
            stage = kStart;
            return;
        }
        case kStart:
            if (!list || list->SelectedEntry() != 2) return;
            desk.Click(plat::HeadlessDesktop::CenterOf(list->GetDlgItem(CMissionsDlg::kStart)));
            stage = kFly;
            return;
        case kFly:
            if (!run) return;
            mission = run->Mission()->Number();
            listDisabledDuringRun = list && !list->IsWindowEnabled();
            frames = run->FrameCounter();
            if (frames >= 100) {
                desk.Key(plat::VK_ESCAPE);
                stage = kQuestion;
            }
            return;
        case kQuestion:
            if (!TopLevelOf<CDIBMessageDlg>()) return;
            desk.Key(plat::VK_RETURN);  // Yes
            stage = kBack;
            return;
        case kBack:
            if (run || !list || !list->IsWindowEnabled()) return;
            desk.Click(plat::HeadlessDesktop::CenterOf(list->GetDlgItem(CMissionsDlg::kClose)));
            stage = kClosed;
            return;
        default: return;
        }
    });

    desk.Click(plat::HeadlessDesktop::CenterOf(menu->GetDlgItem(CZevVeskDlg::kMissions)));
    desk.Pump();
    EXPECT_EQ(stage, kClosed);
    EXPECT_EQ(mission, 20u);  // entry 2: the gunnery range
    EXPECT_GE(frames, 100u);
    EXPECT_TRUE(listDisabledDuringRun);
    EXPECT_EQ(TopLevelOf<CMissionsDlg>(), nullptr);
    ASSERT_TRUE(menu->IsWindowEnabled());

    // The flap opens on the first click on its lower part and is pulled by the second.
    const plat::Window* flap = menu->GetDlgItem(CZevVeskDlg::kQuit);
    const plat::Point lower = flap->ClientToScreen(plat::Point{90, 180});
    desk.Click(lower);
    desk.Pump();
    desk.Click(lower);
    desk.Pump();
    EXPECT_FALSE(menu->IsWindow());
    plat::Msg msg;
    EXPECT_EQ(plat::Desktop::Get().FetchMessage(msg, false), plat::Desktop::Fetch::Quit);
    EXPECT_FALSE(timedOut);
    app->ExitInstance();
    const std::vector<uint8_t> after = testsupport::ReadBytes(dir / "registry");
    EXPECT_TRUE(after == before) << testsupport::ReadText(dir / "registry");
}

} // namespace
} // namespace vesk
