#include "SessionFixture.h"

#include "frontend/host/HostStrings.h"
#include "frontend/host/Input.h"
#include "frontend/host/LoadOut.h"
#include "frontend/host/MapInfo.h"
#include "frontend/host/SoundInfo.h"
#include "frontend/host/WindowsInfo.h"
#include "platform/windows/Desktop.h"
#include "platform/windows/VirtualKeys.h"

#include <gtest/gtest.h>

namespace vesk::test {
namespace {

using Lines = std::vector<std::string>;

class SimulationTest : public SessionTest {
protected:
    // A single-player run of mission 3 on the stand-in engine.
    std::unique_ptr<WatchedRun> MakeRun(const CLoadOut* loadOut = nullptr, std::string engine = RunEnginePath()) {
        mission = std::make_unique<CMission>(3, TerrainPath(), ModelsPath());
        return std::make_unique<WatchedRun>(mission.get(), loadOut, false, false, std::move(engine));
    }
    // Moves the virtual clock and makes one pass of the frame loop.
    void StepAfter(CSimulation& run, uint32_t ms) {
        desk.Advance(ms);
        run.Step();
    }
    size_t TopLevelWindows() const { return plat::Desktop::Get().TopLevels().size(); }

    std::unique_ptr<CMission> mission;
};

TEST_F(SimulationTest, StartsAndEndsInOrder) {
    const CLoadOut loadOut;
    auto run = MakeRun(&loadOut);
    ASSERT_EQ(run->Start(nullptr, false, ""), 1) << (app.texts.empty() ? "" : app.texts[0]);
    EXPECT_TRUE(app.texts.empty());
    EXPECT_EQ(run->FramePeriod(), 50u);
    EXPECT_TRUE(run->Window()->IsWindow());
    EXPECT_TRUE(screen.IsActive());
    EXPECT_EQ(screen.Owner(), run->Window());
    // The cursor is hidden and stands at the centre of the run window.
    EXPECT_EQ(CSimInfo::Current()->cursorVisible, 0u);
    EXPECT_EQ(plat::GetCursorPos(), (plat::Point{320, 240}));
    EXPECT_TRUE(plat::Desktop::Get().PresentationHeld());

    const Lines start = log.Lines();
    // Stations 1 to 11 of the default load-out, each with what it carries.
    Lines stations;
    for (int s = 1; s <= kStationCount; ++s) {
        const uint8_t type = loadOut.stations[size_t(s - 1)];
        const uint32_t atom = CSimInfo::Current()->Record().SimInternName(StoreTypeName(type).c_str());
        stations.push_back("LoadSetStation " + std::to_string(s) + " " + std::to_string(atom) + " " +
                           std::to_string(StationCapacity(type, s - 1)));
    }
    Lines expected = {"library loaded", "Screen.SetMode 0", "Audio.Release", "Screen.Attach", "Audio.Init run",
                      "SIM_Init", "SIM_Start", "Screen.FillDisplayDesc", "SimCreatePlayer 0",
                      "SimSetPlayerNames aileron", "SIM_ProcessEvent 1 0", "SimCreatePlayerSlot",
                      "SimAssignVehicle 20000001 10000005", "SimLinkPlayer 20000001", "SimConfigureDisplay 640x480",
                      "SimBeginDisplay", "LoadStationQuery 10000005"};
    expected.insert(expected.end(), stations.begin(), stations.end());
    expected.push_back("LoadSetFuel " + std::to_string(loadOut.fuel));
    EXPECT_EQ(start, expected);

    log.Clear();
    EXPECT_EQ(run->End(), 1);
    EXPECT_EQ(log.Lines(), (Lines{"SimEndDisplay", "Screen.Detach", "Audio.Release", "Audio.Init main", "library released"}));
    EXPECT_FALSE(run->Engine().IsLoaded());
    EXPECT_EQ(run->Window(), nullptr);
    EXPECT_EQ(run->Blocks(), nullptr);
    EXPECT_FALSE(screen.IsActive());
    EXPECT_FALSE(plat::Desktop::Get().PresentationHeld());
    EXPECT_FALSE(mission->Models().IsLoaded());
    // A second End does nothing.
    log.Clear();
    EXPECT_EQ(run->End(), 1);
    EXPECT_TRUE(log.Lines().empty());
    EXPECT_TRUE(app.texts.empty());
    EXPECT_EQ(CSimulation::Current(), run.get());
    run.reset();
    EXPECT_EQ(CSimulation::Current(), nullptr);
}

// Every way a start can fail shows its message (or none, for a file that is
// not a recording), ends the run in order and leaves the program able to run
// the next mission.
TEST_F(SimulationTest, EachStartFailureShowsItsMessageAndLeavesTheProgramRunning) {
    struct Case {
        const char* name;
        std::function<void()> arrange;
        std::string engine;
        std::string message;  // the text shown, or a part of it; empty: no message
        bool playback = false;
        std::string file = {};
    };
    const std::string noStart = ZEV_BUILD_DIR "/fixtures/fake_engine_no_start.so";
    const std::string badRecording = dir / "bad.rec";
    testsupport::WriteBytes(badRecording, {1, 2, 3, 4, 5, 6, 7, 8, 1, 0, 0, 0, 0});
    const std::vector<uint8_t> models = testsupport::ReadBytes(ModelsPath());
    const std::vector<Case> cases = {
        {"no library", nullptr, dir / "none.so", LoadHostString(kStrEngineLibraryFailed)},
        {"a missing export", nullptr, noStart, LoadHostString(kStrEngineLibraryFailed)},
        {"no models data base", [&] { std::remove(ModelsPath().c_str()); }, RunEnginePath(), "models.db"},
        {"a models data base cut short", [&] { testsupport::WriteBytes(ModelsPath(), {1, 2, 3}); }, RunEnginePath(),
         "models.db"},
        {"no display mode", [&] { screen.SetModes({}); }, RunEnginePath(), LoadHostString(kStrDisplayActivateFailed)},
        {"no window", [&] { screen.SetModes({{0, 0, 8}}); }, RunEnginePath(), LoadHostString(kStrRunWindowFailed)},
        {"output refuses", [&] { screen.attachResult = false; }, RunEnginePath(),
         LoadHostString(kStrDisplayActivateFailed)},
        {"engine init fails", [] { ::setenv("ZEV_FAKE_ENGINE", "fail=init", 1); }, RunEnginePath(),
         LoadHostString(kStrEngineInitFailed)},
        {"engine start fails", [] { ::setenv("ZEV_FAKE_ENGINE", "fail=start", 1); }, RunEnginePath(),
         LoadHostString(kStrEngineInitFailed)},
        {"no display description", [&] { screen.describe = false; }, RunEnginePath(),
         LoadHostString(kStrEngineStartFailed)},
        {"not a recording", nullptr, RunEnginePath(), "", true, badRecording},
        {"no recording file", nullptr, RunEnginePath(), "Unable to open the recording", true, dir / "none.rec"},
        {"recording into no folder", nullptr, RunEnginePath(), "Unable to create the recording", false,
         dir / "no/such/folder.rec"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        app.texts.clear();
        app.types.clear();
        screen.attachResult = true;
        screen.describe = true;
        screen.SetModes({{640, 480, 8}});
        testsupport::WriteBytes(ModelsPath(), models);
        if (c.arrange) c.arrange();
        {
            auto run = MakeRun(nullptr, c.engine);
            EXPECT_EQ(run->Start(nullptr, c.playback, c.file), 0);
            run->RunLoop();  // a caller that runs it anyway gets back at once
            ASSERT_EQ(app.texts.size(), c.message.empty() ? 0u : 1u);
            if (!c.message.empty()) {
                EXPECT_NE(app.texts[0].find(c.message), std::string::npos) << app.texts[0];
                EXPECT_EQ(app.types[0], plat::MB_OK | plat::MB_ICONSTOP);
            }
            // Everything the run made is gone again.
            EXPECT_FALSE(run->Engine().IsLoaded());
            EXPECT_EQ(run->Window(), nullptr);
            EXPECT_EQ(run->Blocks(), nullptr);
            EXPECT_EQ(run->Input(), nullptr);
            EXPECT_FALSE(screen.IsActive());
            EXPECT_FALSE(mission->Models().IsLoaded());
            EXPECT_FALSE(plat::Desktop::Get().PresentationHeld());
            EXPECT_EQ(TopLevelWindows(), 1u);  // the main window alone
        }
        ::unsetenv("ZEV_FAKE_ENGINE");
        // The library was released: nothing of the run is left loaded.
        EXPECT_EQ(log.Only({"library"}).size() % 2, 0u);
    }
    // The program goes on: the next mission starts.
    app.texts.clear();
    screen.SetModes({{640, 480, 8}});
    testsupport::WriteBytes(ModelsPath(), models);
    auto run = MakeRun();
    EXPECT_EQ(run->Start(nullptr, false, ""), 1);
    EXPECT_TRUE(app.texts.empty());
}

TEST_F(SimulationTest, FramesComeOncePerPeriodAndALateFrameIsNotMadeUp) {
    auto run = MakeRun();
    ASSERT_EQ(run->Start(nullptr, false, ""), 1);
    struct Pass {
        uint32_t advance;
        uint32_t frames;  // frames after the pass
    } passes[] = {
        {49, 0},   // 49 ms after the start: not yet
        {1, 1},    // 50 ms
        {49, 1},
        {171, 2},  // 120 ms late: one frame, not three
        {49, 2},   // the next is due 50 ms after the late one
        {1, 3},
        {0, 3},
    };
    for (const Pass& p : passes) {
        StepAfter(*run, p.advance);
        EXPECT_EQ(run->FrameCounter(), p.frames) << "after " << p.advance;
    }
    EXPECT_EQ(screen.locks, 3);
    EXPECT_EQ(screen.endDraws, 3);
    EXPECT_EQ(screen.presents, 3);
    EXPECT_EQ(run->presented, 3u);
}

// A run without drawing (timing runs): the engine ticks once per period
// without a surface, the display output is left alone, and every frame is
// still reported to the run.
TEST_F(SimulationTest, FramesWithoutDrawingTickTheEngineAndLeaveTheScreenAlone) {
    auto run = MakeRun();
    ASSERT_EQ(run->Start(nullptr, false, ""), 1);
    run->SetRendering(false);
    log.Clear();
    StepAfter(*run, 49);
    StepAfter(*run, 1);
    StepAfter(*run, 50);
    EXPECT_EQ(run->FrameCounter(), 2u);
    EXPECT_EQ(run->presented, 2u);
    EXPECT_EQ(screen.locks, 0);
    EXPECT_EQ(screen.presents, 0);
    EXPECT_EQ(log.Lines(), (Lines{"SIM_ProcessEvent 0 0", "SIM_ProcessEvent 0 0"}));
    // Drawing again: the next frame is drawn and shown.
    run->SetRendering(true);
    StepAfter(*run, 50);
    EXPECT_EQ(screen.locks, 1);
    EXPECT_EQ(screen.presents, 1);
    EXPECT_EQ(run->presented, 3u);
}

TEST_F(SimulationTest, ALostScreenSkipsTheFrameButCountsIt) {
    auto run = MakeRun();
    ASSERT_EQ(run->Start(nullptr, false, ""), 1);
    screen.lost = true;
    StepAfter(*run, 50);
    EXPECT_EQ(run->FrameCounter(), 1u);
    EXPECT_EQ(screen.locks, 1);
    EXPECT_EQ(screen.endDraws, 0);
    EXPECT_EQ(screen.presents, 0);
}

TEST_F(SimulationTest, PauseStepsTheEngineForItsMarkersOnlyAndResumeGivesEverythingBack) {
    FakePauseDialog pause;
    auto run = MakeRun();
    ASSERT_EQ(run->Start(&pause, false, ""), 1);
    StepAfter(*run, 50);
    log.Clear();

    run->Pause(0);
    EXPECT_TRUE(run->IsPaused());
    EXPECT_EQ(pause.creates, 1);
    EXPECT_EQ(pause.run, run.get());
    EXPECT_EQ(pause.parentWindow, run->Window());
    EXPECT_FALSE(CSoundInfo::Current()->SoundsEnabled());
    EXPECT_FALSE(plat::Desktop::Get().PresentationHeld());
    EXPECT_EQ(log.Lines(), (Lines{"SimEndDisplay", "Screen.Hide", "Audio.Release", "Audio.Init main"}));
    for (int ch : {0, 1, 2}) EXPECT_NE(std::find(audio.stopped.begin(), audio.stopped.end(), ch), audio.stopped.end());

    // A key pressed while paused does not reach the engine: the input is not updated.
    log.Clear();
    run->Input()->OnKey('A', 1, kKeyWentDown);
    const int locks = screen.locks;
    StepAfter(*run, 49);
    StepAfter(*run, 1);
    StepAfter(*run, 50);
    EXPECT_EQ(pause.updates, 2);
    EXPECT_EQ(screen.locks, locks);
    EXPECT_EQ(run->Input()->SentRecord().keyCode, 0);
    EXPECT_EQ(log.Lines(), (Lines{"SIM_ProcessEvent 1 0", "SIM_ProcessEvent 1 0"}));

    log.Clear();
    plat::SetCursorPos({10, 20});
    run->Pause(1);
    EXPECT_FALSE(run->IsPaused());
    EXPECT_TRUE(CSoundInfo::Current()->SoundsEnabled());
    EXPECT_TRUE(plat::Desktop::Get().PresentationHeld());
    EXPECT_EQ(CSimInfo::Current()->cursorVisible, 0u);
    EXPECT_EQ(plat::GetCursorPos(), (plat::Point{320, 240}));  // where it was when the pause began
    EXPECT_EQ(log.Lines(), (Lines{"Screen.Show", "SimConfigureDisplay 640x480", "SimBeginDisplay", "Audio.Release",
                                  "Audio.Init run"}));
    StepAfter(*run, 50);
    EXPECT_EQ(run->Input()->SentRecord().keyCode, 'A');
    // Resuming a run that is not paused does nothing.
    log.Clear();
    run->Pause(1);
    EXPECT_TRUE(log.Lines().empty());
}

TEST_F(SimulationTest, TheMouseStaysInTheWindowOnlyWhileFlying) {
    FakePauseDialog pause;
    auto run = MakeRun();
    EXPECT_FALSE(desk.backend().pointerHeld());
    ASSERT_EQ(run->Start(&pause, false, ""), 1);
    EXPECT_TRUE(desk.backend().pointerHeld());
    run->Pause(0);
    EXPECT_FALSE(desk.backend().pointerHeld());
    run->Pause(1);
    EXPECT_TRUE(desk.backend().pointerHeld());
    run->End();
    EXPECT_FALSE(desk.backend().pointerHeld());
}

TEST_F(SimulationTest, APauseWindowThatCannotOpenAsksWhetherToQuit) {
    struct Case {
        const char* name;
        bool withDialog;
        int answer;
        int32_t state;  // afterwards
        bool paused;
    } cases[] = {
        {"yes ends the run", true, plat::IDYES, kRunEnded, true},
        {"no flies on", true, plat::IDNO, kRunActive, false},
        {"no pause window at all", false, plat::IDNO, kRunActive, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        app.texts.clear();
        app.answer = c.answer;
        FakePauseDialog pause;
        pause.createResult = 0;
        auto run = MakeRun();
        ASSERT_EQ(run->Start(c.withDialog ? &pause : nullptr, false, ""), 1);
        run->Pause(0);
        ASSERT_EQ(app.texts.size(), 1u);
        EXPECT_EQ(app.texts[0], LoadHostString(kStrPauseWindowFailed));
        EXPECT_EQ(app.types[0], plat::MB_YESNO | plat::MB_ICONSTOP);
        EXPECT_EQ(run->RunState(), c.state);
        EXPECT_EQ(run->IsPaused(), c.paused);
        run->End();
    }
}

TEST_F(SimulationTest, EscapeDuringARecordingEndsTheRunInsteadOfPausing) {
    FakePauseDialog pause;
    auto run = MakeRun();
    ASSERT_EQ(run->Start(&pause, false, dir / "run.rec"), 1);
    run->Pause(0);
    EXPECT_EQ(run->RunState(), kRunEnded);
    EXPECT_FALSE(run->IsPaused());
    EXPECT_EQ(pause.creates, 0);
    EXPECT_FALSE(log.Has("Screen.Hide"));
}

// The run's own message loop: the Pause key, Esc, the death timer, quitting.
class RunLoopTest : public SimulationTest {
protected:
    // Runs the loop; `script` acts after the presented frame of that number.
    void RunWith(WatchedRun& run, std::map<uint32_t, std::function<void()>> script, uint32_t limit) {
        run.frameLimit = limit;
        run.onFrame = [script = std::move(script)](WatchedRun& r) {
            auto it = script.find(r.presented);
            if (it != script.end()) it->second();
        };
        run.RunLoop();
    }
    int16_t RunWord() const { return CSimInfo::Current()->Record().runWord; }
};

TEST_F(RunLoopTest, ThePauseKeyFreezesAndThawsTheWorld) {
    auto run = MakeRun();
    ASSERT_EQ(run->Start(nullptr, false, ""), 1);
    std::vector<int16_t> words;
    RunWith(*run,
            {{1, [&] { desk.KeyDown(plat::VK_PAUSE); }},
             {2, [&] { words.push_back(RunWord()); desk.KeyUp(plat::VK_PAUSE); desk.KeyDown(plat::VK_PAUSE); }},
             {3, [&] { words.push_back(RunWord()); CSimInfo::Current()->Record().runWord = zabi::kRunFast; desk.KeyDown(plat::VK_PAUSE); }},
             {4, [&] { words.push_back(RunWord()); }}},
            5);
    EXPECT_EQ(words, (std::vector<int16_t>{zabi::kRunFrozen, zabi::kRunRunning, zabi::kRunRunning}));
    EXPECT_EQ(run->RunState(), kRunEnded);
    EXPECT_FALSE(run->Engine().IsLoaded());  // RunLoop ended the run
}

TEST_F(RunLoopTest, EscapeOpensThePauseWindowWhichKeepsGettingFramePeriods) {
    FakePauseDialog pause;
    auto run = MakeRun();
    ASSERT_EQ(run->Start(&pause, false, ""), 1);
    // The pause window ends the mission at its third period, as its end-of-mission action does.
    pause.onUpdate = [&] {
        if (pause.updates == 3) pause.run->SetRunState(kRunEnded);
    };
    RunWith(*run, {{2, [&] { desk.Char(0x1B); }}}, 0);
    EXPECT_EQ(pause.creates, 1);
    EXPECT_EQ(pause.updates, 3);
    EXPECT_EQ(run->presented, 2u);
    EXPECT_EQ(run->RunState(), kRunEnded);
    EXPECT_FALSE(run->Engine().IsLoaded());
    EXPECT_TRUE(app.texts.empty());
}

TEST_F(RunLoopTest, ADemonstrationEndsOnEscape) {
    const std::string file = dir / "demo.dmo";
    {
        auto run = MakeRun();
        ASSERT_EQ(run->Start(nullptr, false, file), 1);
        RunWith(*run, {{3, [&] { desk.MouseMove({100, 100}); }}, {20, [&] { desk.MouseMove({10, 10}); }}}, 40);
    }
    auto run = MakeRun();
    ASSERT_EQ(run->Start(nullptr, true, file), 1);
    RunWith(*run, {{5, [&] { desk.Char(0x1B); }}}, 0);
    EXPECT_EQ(run->presented, 5u);
    EXPECT_EQ(run->RunState(), kRunEnded);
    EXPECT_TRUE(app.texts.empty());
}

TEST_F(RunLoopTest, APlayedBackRecordingEndsWithItsLastEntry) {
    const std::string file = dir / "run.rec";
    {
        auto run = MakeRun();
        ASSERT_EQ(run->Start(nullptr, false, file), 1);
        RunWith(*run, {{3, [&] { desk.MouseMove({100, 100}); }}, {7, [&] { desk.MouseMove({300, 10}); }}}, 20);
    }
    auto run = MakeRun();
    ASSERT_EQ(run->Start(nullptr, true, file), 1);
    RunWith(*run, {}, 100);
    // The last entry is the second move, taken at frame 8; the end marker
    // follows it, and that frame still completes.
    EXPECT_EQ(run->presented, 8u);
    EXPECT_EQ(run->RunState(), kRunEnded);
}

TEST_F(RunLoopTest, ADeathOpensTheMapTenSecondsLaterOnce) {
    EngineSettings engine("killed=2");
    FakePauseDialog pause;
    pause.onUpdate = [&] { pause.run->SetRunState(kRunEnded); };
    auto run = MakeRun();
    ASSERT_EQ(run->Start(&pause, false, ""), 1);
    uint32_t armedAt = 0, opened = 0;
    run->onFrame = [&](WatchedRun& r) {
        if (!armedAt && r.DeathTimerArmed()) armedAt = r.presented;
    };
    const uint32_t begin = plat::CurrentClock().Milliseconds();
    pause.onUpdate = [&] {
        if (!opened) opened = plat::CurrentClock().Milliseconds() - begin;
        pause.run->SetRunState(kRunEnded);
    };
    run->RunLoop();
    // Armed in the pass of frame 2, which reported the death, after that
    // frame was shown: seen from frame 3 on.
    EXPECT_EQ(armedAt, 3u);
    EXPECT_EQ(pause.creates, 1);
    // Frames every 50 ms from the start: the death at 100 ms, the map ten
    // seconds later, its first period one frame after.
    EXPECT_GE(opened, 10100u);
    EXPECT_LE(opened, 10200u);
}

TEST_F(RunLoopTest, TheDeathTimerDoesNothingWhileTheRunIsPausedAlready) {
    EngineSettings engine("killed=2");
    FakePauseDialog pause;
    auto run = MakeRun();
    ASSERT_EQ(run->Start(&pause, false, ""), 1);
    uint32_t periods = 0;
    pause.onUpdate = [&] {
        if (++periods == 230) pause.run->SetRunState(kRunEnded);  // 11.5 s of pause
    };
    RunWith(*run, {{3, [&] { desk.Char(0x1B); }}}, 0);
    EXPECT_EQ(pause.creates, 1);
}

TEST_F(RunLoopTest, AQuitRequestEndsTheRunAndThenReachesTheProgram) {
    auto run = MakeRun();
    ASSERT_EQ(run->Start(nullptr, false, ""), 1);
    RunWith(*run, {{3, [&] { plat::PostQuitMessage(7); }}}, 0);
    EXPECT_EQ(run->presented, 3u);
    EXPECT_EQ(run->RunState(), kRunEnded);
    EXPECT_FALSE(run->Engine().IsLoaded());
    plat::Msg msg;
    EXPECT_EQ(plat::Desktop::Get().FetchMessage(msg, false), plat::Desktop::Fetch::Quit);
    EXPECT_EQ(msg.wParam, 7u);
}

TEST_F(RunLoopTest, ClosingTheProgramWindowEndsTheRunAndThenClosesIt) {
    class MainWindow : public plat::Window {
    public:
        int closes = 0;

    protected:
        void OnClose() override { ++closes; }
    } closing;
    ASSERT_TRUE(closing.Create("main", plat::WS_POPUP, plat::Rect::FromSize(0, 0, 100, 100), nullptr));
    app.mainWindow = &closing;
    plat::Desktop::Get().SetMainWindow(&closing);
    auto run = MakeRun();
    ASSERT_EQ(run->Start(nullptr, false, ""), 1);
    plat::InputEvent quit;
    quit.type = plat::InputEvent::Type::Quit;
    RunWith(*run, {{3, [&] { desk.backend().Push(quit); }}}, 0);
    EXPECT_EQ(run->RunState(), kRunEnded);
    EXPECT_EQ(closing.closes, 0);  // not during the run
    desk.Pump();
    EXPECT_EQ(closing.closes, 1);
    app.mainWindow = &main;
}

TEST_F(SimulationTest, TheLoadOutGoesToThePlayersAircraftAndReArmingAsksTheEngine) {
    CLoadOut loadOut;
    loadOut.stations = {1, 0, 3, 10, 0, 0, 0, 10, 3, 0, 2};
    loadOut.fuel = 1234;
    auto run = MakeRun(&loadOut);
    ASSERT_EQ(run->Start(nullptr, false, ""), 1);
    log.Clear();
    run->PushLoadOut(99);
    const Lines lines = log.Lines();
    ASSERT_EQ(lines.size(), 13u);
    EXPECT_EQ(lines[0], "LoadStationQuery 10000005");
    EXPECT_EQ(lines.back(), "LoadSetFuel 1234");
    // Station 1 carries one AIM9L, station 4 its Mk82s.
    const uint32_t aim9 = CSimInfo::Current()->Record().SimInternName("AIM9L");
    EXPECT_EQ(lines[1], "LoadSetStation 1 " + std::to_string(aim9) + " " + std::to_string(StationCapacity(1, 0)));
    EXPECT_EQ(lines[4], "LoadSetStation 4 " + std::to_string(CSimInfo::Current()->Record().SimInternName("Mk82")) +
                            " " + std::to_string(StationCapacity(10, 3)));
    // The engine says yes for the player's aircraft.
    EXPECT_EQ(run->CanLoadPlayerStores(), 1);
    EXPECT_EQ(CWindowsInfo::Current()->Load().Record().aircraftId, 0x10000005u);
}

TEST_F(SimulationTest, ATypedChatLineStopsGrowingAtFortyCharacters) {
    auto run = MakeRun();
    for (int i = 0; i < 45; ++i) run->AddChatChar(char('a' + i % 26));
    EXPECT_EQ(run->TypedLine().size(), 40u);
    EXPECT_TRUE(run->IsTyping());
    run->ChatBackspace();
    EXPECT_EQ(run->TypedLine().size(), 39u);
    run->CancelChat();
    EXPECT_TRUE(run->TypedLine().empty());
    EXPECT_FALSE(run->IsTyping());
    run->ChatBackspace();  // nothing to take away
    EXPECT_TRUE(run->TypedLine().empty());
}

} // namespace
} // namespace vesk::test
