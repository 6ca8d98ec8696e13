// The program's main menu with the real engine and data bases, on the
// headless desktop and its virtual clock: left alone it plays a
// demonstration of the build's Missions folder 90 seconds after the last
// input (by the clock, at the first tick past it) and comes back to the menu
// at its end (a key 60 seconds later puts the next one off to 90 seconds
// after that key); a user's walk from the menu to the mission list, the
// load-out screen, a training mission flown, paused into the map, measured
// on, resumed and ended, back to the menu and out through the quit flap,
// after which the registry is as it was, byte for byte; and a load-out saved
// in one run of the program, loaded in another and flown there.
#include "frontend/host/AppDevices.h"
#include "frontend/host/GamePrefs.h"
#include "frontend/host/LoadOut.h"
#include "frontend/host/MapInfo.h"
#include "frontend/host/Mission.h"
#include "frontend/host/Simulation.h"
#include "frontend/host/ZevVeskApp.h"
#include "frontend/host/WindowsInfo.h"
#include "frontend/shell/DIBMessageDlg.h"
#include "frontend/shell/LoadOutDlg.h"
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

#include <array>
#include <filesystem>
#include <functional>

#include <sys/wait.h>
#include <unistd.h>

namespace vesk {
namespace {

namespace fs = std::filesystem;

template <class T> T* TopLevelOf() {
    for (plat::Window* w : plat::Desktop::Get().TopLevels())
        if (auto* t = dynamic_cast<T*>(w); t && t->IsWindowVisible()) return t;
    return nullptr;
}

uint32_t Now() { return plat::CurrentClock().Milliseconds(); }

// What hangs on a station of the player's aircraft, as the engine says.
struct Carried {
    std::string store;  // the store's name, "Empty" for none
    int32_t count = 0;
    bool operator==(const Carried&) const = default;
};
std::ostream& operator<<(std::ostream& os, const Carried& c) { return os << c.store << " x" << c.count; }

// The stations 1 to 11 of the player's aircraft in a run, asked of the
// engine through its "loadinfo" block; fuel: the pounds it holds.
std::array<Carried, kStationCount> StoresOnAircraft(CSimulation& run, int32_t* fuel = nullptr) {
    std::array<Carried, kStationCount> out{};
    CWindowsInfo* blocks = run.Blocks();
    const CChitDope* marker = blocks ? blocks->Map().PlayerMarker() : nullptr;
    if (!marker) {
        ADD_FAILURE() << "no player's aircraft";
        return out;
    }
    zabi::LoadInfo& load = blocks->Load().Record();
    const zabi::SimInfo& sim = blocks->Sim().Record();
    load.aircraftId = marker->objectId;
    for (int s = 1; s <= kStationCount; ++s) {
        uint16_t atom = 0;
        int32_t count = 0, mass = 0;
        load.LoadGetStation(s, &atom, &count, &mass);
        Carried& c = out[size_t(s - 1)];
        c.count = count;
        c.store = count == 0 ? "Empty" : "?" + std::to_string(atom);
        for (uint8_t t = 1; t < kStoreTypeCount && count != 0; ++t)
            if (sim.SimInternName(StoreTypeName(t).c_str()) == atom) c.store = StoreTypeName(t);
    }
    if (fuel) {
        int32_t capacity = 0;
        load.LoadAircraftWeights(fuel, &capacity);
    }
    return out;
}

// What a load-out puts on the stations: each store with the count its
// station takes.
std::array<Carried, kStationCount> StoresOf(const CLoadOut& l) {
    std::array<Carried, kStationCount> out{};
    for (int s = 0; s < kStationCount; ++s) {
        const int32_t count = StationCapacity(l.stations[size_t(s)], s);
        out[size_t(s)] = {count == 0 ? "Empty" : StoreTypeName(l.stations[size_t(s)]), count};
    }
    return out;
}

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

    // Chooses entry `entry` of a station's list on the load-out screen as
    // the user does: Home, then Down once an entry.
    void ChooseStore(CLoadOutDlg* screen, int station, int entry) {
        screen->StationList(station).SetFocus();
        desk.Key(plat::VK_HOME);
        for (int i = 0; i < entry; ++i) desk.Key(plat::VK_DOWN);
        desk.Pump();
    }
    // A click on the fuel bar `x` pixels from its left: (x - 18) * 50 pounds.
    void ClickFuel(CLoadOutDlg* screen, int x) {
        CDIBSliderCtrl& bar = screen->FuelBar();
        desk.Click(bar.ClientToScreen(plat::Point{x, bar.GetClientRect().Height() / 2}));
    }
    void Press(plat::Window* w, uint16_t id) { desk.Click(plat::HeadlessDesktop::CenterOf(w->GetDlgItem(id))); }
    // Types a path into the open file dialog's name field and presses Enter.
    void NameFile(plat::FileDialog* file, const std::string& path) {
        file->GetDlgItem(plat::FileDialog::kName)->SetWindowText(path);
        desk.Key(plat::VK_RETURN);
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

TEST_F(MainMenuRun, LeftAloneItPlaysADemonstrationNinetySecondsAfterTheLastInputAndComesBackAtItsEnd) {
    AddDemo("Mission18.dmo");
    AddDemo("Mission19.dmo");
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

    // The last input is the start (the space that closed the splash went to
    // the splash).
    desk.RunFor(90 * 1000 - 100, 100);
    EXPECT_TRUE(demos.empty()) << "a demonstration before 90 seconds";
    desk.RunFor(1200, 100);
    ASSERT_EQ(demos.size(), 1u);
    const uint32_t firstAt = demos[0].first - started;
    EXPECT_GE(firstAt, 90000u);
    EXPECT_LE(firstAt, 91100u);
    // One of the two, on the pair its number names.
    EXPECT_TRUE(demos[0].mission == 18 || demos[0].mission == 19) << demos[0].mission;
    EXPECT_TRUE(demos[0].training);
    EXPECT_FALSE(demos[0].menuEnabled);
    // The recording's frames (1 250 or 1 710), then the menu again,
    // counting from 0.
    EXPECT_GE(demos[0].frames, 1249u);
    EXPECT_EQ(CSimulation::Current(), nullptr);
    EXPECT_TRUE(menu->IsWindowEnabled());
    EXPECT_TRUE(menu->IsWindowVisible());
    EXPECT_LE(menu->IdleSeconds(), 1);

    // A key 60 seconds after the end puts the next one off to 90 seconds
    // after the key.
    desk.RunFor(60 * 1000, 100);
    desk.Key('K');
    const uint32_t keyAt = Now();
    desk.Pump();
    desk.RunFor(89 * 1000, 100);
    EXPECT_EQ(demos.size(), 1u);
    desk.RunFor(3000, 100);
    ASSERT_EQ(demos.size(), 2u);
    EXPECT_TRUE(demos[1].mission == 18 || demos[1].mission == 19) << demos[1].mission;
    EXPECT_TRUE(demos[1].training);
    EXPECT_GE(demos[1].first - keyAt, 90000u);
    EXPECT_LE(demos[1].first - keyAt, 91100u);
    EXPECT_FALSE(timedOut);
    app->ExitInstance();
}

// Main menu -> mission list -> a training mission chosen -> the load-out
// screen (a store and the fuel changed, OK) -> Start -> Esc (the mission
// map) -> a measurement dragged from the marker -> Resume -> flying on ->
// Esc -> End -> Yes -> the list again -> Close -> the menu -> the quit flap.
// The load-out edited is the one the aircraft carries, and every preference
// is written back as it was read.
TEST_F(MainMenuRun, AWalkThroughTheListTheLoadOutAndAPausedRunLeavesTheRegistryAsItWas) {
    Start();
    const std::vector<uint8_t> before = testsupport::ReadBytes(dir / "registry");
    ASSERT_FALSE(before.empty());

    enum Stage {
        kChoose, kWeapons, kLoadOut, kAccept, kStart, kFly, kMeasure, kMeasuring, kMeasured, kResume, kFlyOn, kEnd, kQuestion,
        kBack, kClosed
    } stage = kChoose;
    uint32_t mission = 0, frames = 0, resumedAt = 0, flownOn = 0;
    bool listDisabledDuringRun = false, measuring = false, measuringAfterUp = true, resumed = false;
    CLoadOut edited;
    std::array<Carried, kStationCount> carried{};
    int32_t fuel = -1;
    MeasureReadout readout, expected;
    plat::Point dragEnd;
    OnEveryWait([&] {
        CMissionsDlg* list = TopLevelOf<CMissionsDlg>();
        CLoadOutDlg* screen = TopLevelOf<CLoadOutDlg>();
        CMapDlg* map = TopLevelOf<CMapDlg>();
        CSimulation* run = CSimulation::Current();
        switch (stage) {
        case kChoose:
            if (!list) return;
            ClickEntry(list, 2);
            stage = kWeapons;
            return;
        case kWeapons:
            if (!list || list->SelectedEntry() != 2) return;
            Press(list, CMissionsDlg::kWeapons);
            stage = kLoadOut;
            return;
        case kLoadOut:
            if (!screen) return;
            ChooseStore(screen, 5, 7);   // Mk84 on the centre-left station
            ChooseStore(screen, 3, 5);   // helfir instead of AGM65B
            ClickFuel(screen, 48);       // 1500 pounds
            stage = kAccept;
            return;
        case kAccept:
            edited = CLoadOut();
            for (int s = 1; s <= kStationCount; ++s) edited.stations[size_t(s - 1)] = screen->ShownStore(s);
            Press(screen, plat::IDOK);
            stage = kStart;
            return;
        case kStart:
            if (screen || !list || !list->IsWindowEnabled()) return;
            Press(list, CMissionsDlg::kStart);
            stage = kFly;
            return;
        case kFly:
            if (!run) return;
            mission = run->Mission()->Number();
            listDisabledDuringRun = list && !list->IsWindowEnabled();
            frames = run->FrameCounter();
            if (frames >= 100) {
                carried = StoresOnAircraft(*run, &fuel);
                desk.Key(plat::VK_ESCAPE);
                stage = kMeasure;
            }
            return;
        case kMeasure: {
            if (!map) return;
            // From the marker towards a point right of and below the map's
            // centre, in two moves.
            const plat::Rect f = map->MapFrame();
            const plat::Point marker{f.left + map->PlayerPosition().x, f.top + map->PlayerPosition().y};
            const plat::Point to{f.left + f.Width() / 2 + 37, f.top + f.Height() / 2 + 23};
            expected = CMapDlg::Readout(to.x - marker.x, to.y - marker.y, true, 0);
            desk.LButtonDown(map->ClientToScreen(marker));
            desk.MouseMove(map->ClientToScreen(plat::Point{(marker.x + to.x) / 2, (marker.y + to.y) / 2}));
            dragEnd = map->ClientToScreen(to);
            desk.MouseMove(dragEnd);
            stage = kMeasuring;
            return;
        }
        case kMeasuring:
            if (!map) return;
            measuring = map->IsMeasuring();
            readout = map->LastReadout();
            desk.LButtonUp(dragEnd);
            stage = kMeasured;
            return;
        case kMeasured:
            if (!map) return;
            measuringAfterUp = map->IsMeasuring();
            Press(map, CMapDlg::kResume);
            resumedAt = run ? run->FrameCounter() : 0;
            stage = kResume;
            return;
        case kResume:
            if (!run || run->IsPaused() || map) return;
            resumed = true;
            stage = kFlyOn;
            return;
        case kFlyOn:
            flownOn = run->FrameCounter() - resumedAt;
            if (flownOn >= 20) {
                desk.Key(plat::VK_ESCAPE);
                stage = kEnd;
            }
            return;
        case kEnd:
            if (!map) return;
            Press(map, CMapDlg::kEnd);
            stage = kQuestion;
            return;
        case kQuestion:
            if (!TopLevelOf<CDIBMessageDlg>()) return;
            desk.Key(plat::VK_RETURN);  // Yes
            stage = kBack;
            return;
        case kBack:
            if (run || !list || !list->IsWindowEnabled()) return;
            Press(list, CMissionsDlg::kClose);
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
    // The screen's choices reached the aircraft: the edited stores, the
    // rest of the default load-out, and the fuel less what 100 frames burnt.
    CLoadOut wanted;
    wanted.stations[4] = 15;  // Mk84
    wanted.stations[2] = 7;   // helfir
    EXPECT_EQ(edited.stations, wanted.stations);
    EXPECT_EQ(carried, StoresOf(wanted));
    EXPECT_LE(fuel, 1500);
    EXPECT_GT(fuel, 1400);
    // The measurement: the line and readout while the button was down, gone after.
    EXPECT_TRUE(measuring);
    EXPECT_EQ(readout.headingText, expected.headingText);
    EXPECT_EQ(readout.rangeText, expected.rangeText);
    EXPECT_FALSE(measuringAfterUp);
    EXPECT_TRUE(resumed) << "Resume did not resume the run";
    EXPECT_GE(flownOn, 20u);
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

// A load-out saved from the load-out screen in one run of the program (a
// process of its own, which ends) is loaded from its file in the next run,
// whose own load-out starts as the default one, and flown there: the stores
// and the fuel of the file are on the aircraft.
TEST_F(MainMenuRun, ALoadOutSavedInOneRunIsLoadedAndFlownInTheNext) {
    const std::string file = (fs::path(dir.path()) / "strike.lod").string();
    CLoadOut wanted;
    wanted.stations = {1, 8, 4, 10, 13, 0, 11, 9, 5, 8, 2};  // an entry of each station's list
    wanted.fuel = 1000;

    // The first run: the list, the load-out screen, the stores chosen, Save...
    const pid_t first = ::fork();
    ASSERT_GE(first, 0);
    if (first == 0) {
        Start();
        enum Stage { kWeapons, kChoose, kSave, kName, kAccept, kClose, kDone } stage = kWeapons;
        OnEveryWait([&] {
            CMissionsDlg* list = TopLevelOf<CMissionsDlg>();
            CLoadOutDlg* screen = TopLevelOf<CLoadOutDlg>();
            plat::FileDialog* dialog = TopLevelOf<plat::FileDialog>();
            switch (stage) {
            case kWeapons:
                if (!list) return;
                Press(list, CMissionsDlg::kWeapons);
                stage = kChoose;
                return;
            case kChoose:
                if (!screen) return;
                for (int s = 1; s <= kStationCount; ++s)
                    ChooseStore(screen, s, CLoadOutDlg::EntryOf(s, wanted.stations[size_t(s - 1)]));
                ClickFuel(screen, 38);  // 1000 pounds
                stage = kSave;
                return;
            case kSave:
                Press(screen, CLoadOutDlg::kSave);
                stage = kName;
                return;
            case kName:
                if (!dialog) return;
                NameFile(dialog, file);
                stage = kAccept;
                return;
            case kAccept:
                if (dialog || !screen) return;
                Press(screen, plat::IDOK);
                stage = kClose;
                return;
            case kClose:
                if (screen || !list) return;
                Press(list, CMissionsDlg::kClose);
                stage = kDone;
                return;
            default: return;
            }
        });
        desk.Click(plat::HeadlessDesktop::CenterOf(menu->GetDlgItem(CZevVeskDlg::kMissions)));
        desk.Pump();
        app->ExitInstance();
        std::fflush(nullptr);
        ::_exit(stage == kDone && !timedOut && !::testing::Test::HasFailure() ? 0 : 1);
    }
    int status = -1;
    ASSERT_EQ(::waitpid(first, &status, 0), first);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the first run failed: " << status;
    CLoadOut saved;
    ASSERT_EQ(saved.Load(file), 1);
    EXPECT_EQ(saved.stations, wanted.stations);
    EXPECT_EQ(saved.fuel, wanted.fuel);

    // The next run (this process, which has run nothing of the program yet):
    // the list, a mission chosen, Load... on the load-out screen, OK, Start.
    Start();
    enum Stage { kChoose, kWeapons, kLoad, kName, kAccept, kStart, kFly, kEnd, kBack, kClosed } stage = kChoose;
    std::array<Carried, kStationCount> shown{}, carried{};
    int32_t fuel = -1;
    uint32_t mission = 0;
    OnEveryWait([&] {
        CMissionsDlg* list = TopLevelOf<CMissionsDlg>();
        CLoadOutDlg* screen = TopLevelOf<CLoadOutDlg>();
        plat::FileDialog* dialog = TopLevelOf<plat::FileDialog>();
        CSimulation* run = CSimulation::Current();
        switch (stage) {
        case kChoose:
            if (!list) return;
            ClickEntry(list, 3);
            stage = kWeapons;
            return;
        case kWeapons:
            if (!list || list->SelectedEntry() != 3) return;
            Press(list, CMissionsDlg::kWeapons);
            stage = kLoad;
            return;
        case kLoad:
            if (!screen) return;
            Press(screen, CLoadOutDlg::kLoad);
            stage = kName;
            return;
        case kName:
            if (!dialog) return;
            NameFile(dialog, file);
            stage = kAccept;
            return;
        case kAccept:
            if (dialog || !screen) return;
            for (int s = 1; s <= kStationCount; ++s) {
                const uint8_t t = screen->ShownStore(s);
                shown[size_t(s - 1)] = {t == 0 ? "Empty" : StoreTypeName(t), std::atoi(screen->ShownCount(s).c_str())};
            }
            Press(screen, plat::IDOK);
            stage = kStart;
            return;
        case kStart:
            if (screen || !list || !list->IsWindowEnabled()) return;
            Press(list, CMissionsDlg::kStart);
            stage = kFly;
            return;
        case kFly:
            if (!run || run->FrameCounter() < 50) return;
            mission = run->Mission()->Number();
            carried = StoresOnAircraft(*run, &fuel);
            desk.Key(plat::VK_ESCAPE);
            stage = kEnd;
            return;
        case kEnd:
            if (EndPausedRun()) stage = kBack;
            return;
        case kBack:
            if (run || !list || !list->IsWindowEnabled()) return;
            Press(list, CMissionsDlg::kClose);
            stage = kClosed;
            return;
        default: return;
        }
    });
    desk.Click(plat::HeadlessDesktop::CenterOf(menu->GetDlgItem(CZevVeskDlg::kMissions)));
    desk.Pump();
    EXPECT_EQ(stage, kClosed);
    EXPECT_EQ(mission, 21u);  // entry 3
    EXPECT_EQ(shown, StoresOf(wanted));
    EXPECT_EQ(carried, StoresOf(wanted));
    EXPECT_LE(fuel, 1000);
    EXPECT_GT(fuel, 950);
    EXPECT_FALSE(timedOut);
    app->ExitInstance();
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
