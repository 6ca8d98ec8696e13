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
#include "frontend/shell/MapDlg.h"
#include "frontend/shell/MissionsDlg.h"
#include "frontend/shell/SplashWindow.h"
#include "frontend/shell/ZevVeskDlg.h"
#include "platform/base/Clock.h"
#include "platform/base/Registry.h"
#include "platform/windows/Desktop.h"
#include "platform/windows/FileDialog.h"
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

    // Ends the run the player paused with Esc: the question whether to
    // end (or quit) the mission is answered Yes; a pause window that
    // shows first is asked with Esc.  True once the question is answered.
    bool EndPausedRun() {
        if (TopLevelOf<CDIBMessageDlg>()) {
            desk.Key(plat::VK_RETURN);  // Yes
            return true;
        }
        CSimulation* run = CSimulation::Current();
        if (run && run->IsPaused() && Now() - lastAsked > 500) {
            desk.Key(plat::VK_ESCAPE);
            lastAsked = Now();
        }
        return false;
    }
    void ClickEntry(CMissionsDlg* list, int entry) {
        const plat::Rect item = list->List().GetItemRect(entry);
        desk.Click(list->List().ClientToScreen(plat::Point{item.left + 40, item.top + item.Height() / 2}));
    }
    // Clicks the list's Start with keys held (Ctrl+Alt records, Ctrl+Shift plays back).
    void StartWith(CMissionsDlg* list, std::initializer_list<uint32_t> held) {
        for (uint32_t k : held) desk.KeyDown(k);
        desk.Click(plat::HeadlessDesktop::CenterOf(list->GetDlgItem(CMissionsDlg::kStart)));
        for (uint32_t k : held) desk.KeyUp(k);
    }

    testsupport::TempDir dir;
    fs::path program = fs::path(dir.path()) / "program";
    uint32_t lastAsked = 0;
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
// Esc (the mission map, and Esc there asks whether to end the mission) ->
// Yes -> the list again -> Close -> the menu -> the quit flap.  Every preference is written back as it was read.
TEST_F(MainMenuRun, AWalkThroughTheMissionListAndARunLeavesTheRegistryAsItWas) {
    Start();
    const std::vector<uint8_t> before = testsupport::ReadBytes(dir / "registry");
    ASSERT_FALSE(before.empty());

    enum Stage { kChoose, kStart, kFly, kQuestion, kBack, kClosed, kDone } stage = kChoose;
    uint32_t mission = 0, frames = 0;
    bool listDisabledDuringRun = false, mapShown = false;
    OnEveryWait([&] {
        CMissionsDlg* list = TopLevelOf<CMissionsDlg>();
        CSimulation* run = CSimulation::Current();
        switch (stage) {
        case kChoose:
            if (!list) return;
            ClickEntry(list, 2);
            stage = kStart;
            return;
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
            mapShown = mapShown || TopLevelOf<CMapDlg>() != nullptr;
            if (EndPausedRun()) stage = kBack;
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
    EXPECT_TRUE(mapShown) << "the pause showed no mission map";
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

// Ctrl+Alt on Start records the run into the file the save dialog names
// (Esc ends the recording); Ctrl+Shift plays it back from the file the open
// dialog names, to its end.
TEST_F(MainMenuRun, ARunRecordedFromTheListPlaysBackFromIt) {
    Start();
    const std::string recording = (fs::path(dir.path()) / "landing").string();
    enum Stage { kOpen, kRecord, kName, kFly, kEnd, kPlay, kOpenName, kWatch, kClose, kDone } stage = kOpen;
    uint32_t recorded = 0, played = 0;
    bool playing = false;
    OnEveryWait([&] {
        CMissionsDlg* list = TopLevelOf<CMissionsDlg>();
        CSimulation* run = CSimulation::Current();
        plat::FileDialog* file = TopLevelOf<plat::FileDialog>();
        switch (stage) {
        case kOpen:
            if (!list) return;
            ClickEntry(list, 1);  // the landing
            stage = kRecord;
            return;
        case kRecord:
            if (!list || list->SelectedEntry() != 1) return;
            StartWith(list, {plat::VK_CONTROL, plat::VK_MENU});
            stage = kName;
            return;
        case kName:
            if (!file) return;
            EXPECT_EQ(file->GetDlgItem(plat::FileDialog::kName)->GetWindowText(), "Mission19");
            file->GetDlgItem(plat::FileDialog::kName)->SetWindowText(recording);
            desk.Key(plat::VK_RETURN);
            stage = kFly;
            return;
        case kFly:
            if (!run) return;
            recorded = run->FrameCounter();
            if (recorded >= 80) {
                desk.Key(plat::VK_ESCAPE);
                stage = kEnd;
            }
            return;
        case kEnd:
            // Esc during a recording ends it at once.
            if (!run) stage = kPlay;
            return;
        case kPlay:
            if (run || !list || !list->IsWindowEnabled()) return;
            StartWith(list, {plat::VK_CONTROL, plat::VK_SHIFT});
            stage = kOpenName;
            return;
        case kOpenName:
            if (!file) return;
            EXPECT_EQ(file->GetDlgItem(plat::FileDialog::kName)->GetWindowText(), "");
            file->GetDlgItem(plat::FileDialog::kName)->SetWindowText(recording + ".rec");
            desk.Key(plat::VK_RETURN);
            stage = kWatch;
            return;
        case kWatch:
            if (run) {
                playing = true;
                played = run->FrameCounter();
                return;
            }
            if (!playing || !list || !list->IsWindowEnabled()) return;
            desk.Click(plat::HeadlessDesktop::CenterOf(list->GetDlgItem(CMissionsDlg::kClose)));
            stage = kDone;
            return;
        default: return;
        }
    });
    desk.Click(plat::HeadlessDesktop::CenterOf(menu->GetDlgItem(CZevVeskDlg::kMissions)));
    desk.Pump();
    EXPECT_EQ(stage, kDone);
    EXPECT_TRUE(fs::exists(recording + ".rec"));
    // The playback runs to the recording's end: the frames flown, give or
    // take the frame the pause took.
    EXPECT_GE(recorded, 80u);
    EXPECT_GE(played + 2, recorded);
    EXPECT_LE(played, recorded + 2);
    EXPECT_FALSE(timedOut);
    app->ExitInstance();
}

} // namespace
} // namespace vesk
