#include "SessionFixture.h"

#include "frontend/host/HostStrings.h"
#include "frontend/host/Input.h"
#include "frontend/host/LoadOut.h"
#include "frontend/host/MapInfo.h"
#include "frontend/host/SoundInfo.h"
#include "frontend/host/WindowsInfo.h"
#include "platform/base/AtomicFile.h"
#include "platform/windows/Desktop.h"
#include "platform/windows/Dialog.h"
#include "platform/windows/VirtualKeys.h"

#include <gtest/gtest.h>

#include <filesystem>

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
// the next mission.  The message names the real cause: the library file with
// its whole path, the data base and what is wrong with it, the mission the
// data bases lack.
TEST_F(SimulationTest, EachStartFailureShowsItsMessageAndLeavesTheProgramRunning) {
    struct Case {
        const char* name;
        std::function<void()> arrange;
        std::string engine;
        std::vector<std::string> says;  // parts of the text shown; empty: no message
        bool playback = false;
        std::string file = {};
    };
    const std::string noStart = ZEV_BUILD_DIR "/fixtures/fake_engine_no_start.so";
    const std::string noLibrary = dir / "none.so";
    const std::string badRecording = dir / "bad.rec";
    testsupport::WriteBytes(badRecording, {1, 2, 3, 4, 5, 6, 7, 8, 1, 0, 0, 0, 0});
    const std::vector<uint8_t> models = testsupport::ReadBytes(ModelsPath());
    // A models data base whose header holds but whose nodes lie beyond its end.
    std::vector<uint8_t> damaged = models;
    damaged.resize(damaged.size() - 8);
    const std::string libraryText = "Unable to load the simulation engine library file ";
    const std::string refusedBy = "Memory or system resources may be low";
    const std::vector<Case> cases = {
        {"no library", nullptr, noLibrary, {libraryText + noLibrary + ".", "missing or corrupt", "\n\n" + noLibrary}},
        {"a missing export", nullptr, noStart, {libraryText + noStart + ".", "lacks SIM_Start"}},
        {"no models data base", [&] { std::remove(ModelsPath().c_str()); }, RunEnginePath(),
         {"Unable to read the data base " + ModelsPath() + ": No such file"}},
        {"a models data base cut short", [&] { testsupport::WriteBytes(ModelsPath(), {1, 2, 3}); }, RunEnginePath(),
         {"The data base " + ModelsPath() + " is damaged: too short"}},
        {"a damaged models data base the engine refuses",
         [&] {
             testsupport::WriteBytes(ModelsPath(), damaged);
             ::setenv("ZEV_FAKE_ENGINE", "fail=init", 1);
         },
         RunEnginePath(), {"The data base " + ModelsPath() + " is damaged: world image: ", "offset"}},
        {"a mission the data bases lack",
         [&] {
             testsupport::WriteBytes(ModelsPath(), SmallWorldImage(3));
             ::setenv("ZEV_FAKE_ENGINE", "fail=start", 1);
         },
         RunEnginePath(), {"The data base " + ModelsPath() + " holds no mission 3: its missions are 0 to 2."}},
        {"no display mode", [&] { screen.SetModes({}); }, RunEnginePath(), {LoadHostString(kStrDisplayActivateFailed)}},
        {"no window", [&] { screen.SetModes({{0, 0, 8}}); }, RunEnginePath(), {LoadHostString(kStrRunWindowFailed)}},
        {"output refuses", [&] { screen.attachResult = false; }, RunEnginePath(),
         {LoadHostString(kStrDisplayActivateFailed)}},
        {"engine init fails", [] { ::setenv("ZEV_FAKE_ENGINE", "fail=init", 1); }, RunEnginePath(),
         {LoadHostString(kStrEngineInitFailed)}},
        {"engine start fails", [] { ::setenv("ZEV_FAKE_ENGINE", "fail=start", 1); }, RunEnginePath(),
         {LoadHostString(kStrEngineInitFailed)}},
        {"no display description", [&] { screen.describe = false; }, RunEnginePath(),
         {LoadHostString(kStrEngineStartFailed)}},
        {"not a recording", nullptr, RunEnginePath(), {}, true, badRecording},
        {"no recording file", nullptr, RunEnginePath(), {"Unable to open the recording"}, true, dir / "none.rec"},
        {"recording into no folder", nullptr, RunEnginePath(), {"Unable to create the recording"}, false,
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
            ASSERT_EQ(app.texts.size(), c.says.empty() ? 0u : 1u);
            if (!c.says.empty()) {
                for (const std::string& part : c.says) EXPECT_NE(app.texts[0].find(part), std::string::npos) << app.texts[0];
                // The library's own name for the file appears nowhere.
                EXPECT_EQ(app.texts[0].find("ZevSim.dll"), std::string::npos) << app.texts[0];
                // Only the engine's refusal with sound data bases blames the memory.
                const bool blamesMemory = c.says[0] == LoadHostString(kStrEngineInitFailed) ||
                                          c.says[0] == LoadHostString(kStrEngineStartFailed) ||
                                          c.says[0].rfind(libraryText, 0) == 0;
                EXPECT_EQ(app.texts[0].find(refusedBy) != std::string::npos, blamesMemory) << app.texts[0];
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

// While paused, Esc is the pause window's key (the map ends the mission with
// it): its character does not pause the run a second time.
TEST_F(RunLoopTest, EscapeWhilePausedDoesNotOpenThePauseWindowAgain) {
    FakePauseDialog pause;
    auto run = MakeRun();
    ASSERT_EQ(run->Start(&pause, false, ""), 1);
    pause.onUpdate = [&] {
        if (pause.updates == 2) desk.Char(0x1B);
        if (pause.updates == 4) pause.run->SetRunState(kRunEnded);
    };
    RunWith(*run, {{2, [&] { desk.Char(0x1B); }}}, 0);
    EXPECT_EQ(pause.creates, 1);
    EXPECT_TRUE(app.texts.empty());
    EXPECT_EQ(run->RunState(), kRunEnded);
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

// A recorded run and its playback give the same picture at every frame, also
// when the Pause key froze and thawed the world during the recording (alone
// in a frame, pressed and released within one, next to other input).
TEST_F(RunLoopTest, ARecordingWithPausesPlaysBackFrameForFrame) {
    const std::string file = dir / "paused.rec";
    auto checksum = [&] {
        uint32_t h = 2166136261u;
        for (uint8_t b : screen.pixels) h = (h ^ b) * 16777619u;
        return h;
    };
    struct Frame {
        uint32_t checksum;
        int16_t runWord;
        bool operator==(const Frame&) const = default;
    };
    std::vector<Frame> recorded, played;
    auto watch = [&](std::vector<Frame>& into) {
        return [&, into = &into](WatchedRun&) { into->push_back({checksum(), RunWord()}); };
    };
    {
        auto run = MakeRun();
        ASSERT_EQ(run->Start(nullptr, false, file), 1);
        run->frameLimit = 30;
        std::map<uint32_t, std::function<void()>> script = {
            {2, [&] { desk.MouseMove({100, 100}); }},
            {4, [&] { desk.KeyDown(plat::VK_PAUSE); }},
            {5, [&] { desk.KeyUp(plat::VK_PAUSE); }},
            {9, [&] { desk.KeyDown(plat::VK_PAUSE); desk.KeyUp(plat::VK_PAUSE); }},
            {12, [&] { desk.MouseMove({300, 10}); desk.KeyDown(plat::VK_PAUSE); }},
            {16, [&] { desk.KeyDown(plat::VK_PAUSE); }},
            {20, [&] { desk.MouseMove({20, 200}); }},
        };
        auto record = watch(recorded);
        run->onFrame = [&](WatchedRun& r) {
            record(r);
            if (auto it = script.find(r.presented); it != script.end()) it->second();
        };
        run->RunLoop();
    }
    ASSERT_EQ(recorded.size(), 30u);
    // The world froze at frame 5, thawed at 10, froze at 13 and thawed at 17.
    for (uint32_t frame : {5u, 9u, 13u, 16u}) EXPECT_EQ(recorded[frame - 1].runWord, zabi::kRunFrozen) << frame;
    for (uint32_t frame : {4u, 10u, 12u, 17u, 30u}) EXPECT_EQ(recorded[frame - 1].runWord, zabi::kRunRunning) << frame;

    auto run = MakeRun();
    ASSERT_EQ(run->Start(nullptr, true, file), 1);
    auto play = watch(played);
    run->onFrame = [&](WatchedRun& r) {
        play(r);
        // The viewer's own Pause key does not change the playback.
        if (r.presented == 7) desk.KeyDown(plat::VK_PAUSE);
    };
    run->frameLimit = 100;
    run->RunLoop();
    EXPECT_EQ(played, recorded);
    EXPECT_EQ(run->RunState(), kRunEnded);
}

// A playback runs to the recorded run's last frame, whether or not the input
// changed in it; a run without any input is no exception.
TEST_F(RunLoopTest, APlaybackRunsToTheRecordedEnd) {
    struct Case {
        const char* name;
        std::map<uint32_t, std::function<void()>> script;
        uint32_t frames;
    };
    const std::vector<Case> cases = {
        {"no input at all", {}, 20},
        {"the last move long before the end", {{3, [&] { desk.MouseMove({100, 100}); }}, {7, [&] { desk.MouseMove({300, 10}); }}}, 20},
        {"a move in the last frame", {{11, [&] { desk.MouseMove({100, 100}); }}}, 12},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string file = dir / "run.rec";
        {
            auto run = MakeRun();
            ASSERT_EQ(run->Start(nullptr, false, file), 1);
            RunWith(*run, c.script, c.frames);
            EXPECT_EQ(run->presented, c.frames);
        }
        auto run = MakeRun();
        ASSERT_EQ(run->Start(nullptr, true, file), 1);
        RunWith(*run, {}, 1000);
        EXPECT_EQ(run->presented, c.frames);
        EXPECT_EQ(run->RunState(), kRunEnded);
        EXPECT_TRUE(app.texts.empty());
    }
}

// The recording replaces an older file of the same name only when it is
// finished: a start that fails after the file was named leaves the old one.
TEST_F(RunLoopTest, ARecordingReplacesTheOldFileOnlyWhenItIsFinished) {
    const std::string file = dir / "keep.rec";
    {
        auto run = MakeRun();
        ASSERT_EQ(run->Start(nullptr, false, file), 1);
        RunWith(*run, {{2, [&] { desk.MouseMove({100, 100}); }}}, 10);
    }
    const std::vector<uint8_t> old = testsupport::ReadBytes(file);
    ASSERT_GT(old.size(), 13u);
    for (const char* engine : {"none.so", ""}) {
        SCOPED_TRACE(engine);
        {
            auto run = MakeRun(nullptr, *engine ? std::string(dir / engine) : RunEnginePath());
            if (!*engine) ::setenv("ZEV_FAKE_ENGINE", "fail=start", 1);
            EXPECT_EQ(run->Start(nullptr, false, file), 0);
            ::unsetenv("ZEV_FAKE_ENGINE");
        }
        EXPECT_EQ(testsupport::ReadBytes(file), old);
        EXPECT_FALSE(std::filesystem::exists(plat::AtomicTempPath(file)));
    }
    // While a recording runs, the old file is still there; the end puts the new one in its place.
    auto run = MakeRun();
    ASSERT_EQ(run->Start(nullptr, false, file), 1);
    RunWith(*run, {{1, [&] { EXPECT_EQ(testsupport::ReadBytes(file), old); }}}, 5);
    run.reset();
    const formats::Recording now = formats::ParseRecording(testsupport::ReadBytes(file));
    EXPECT_EQ(now.stop, formats::RecordingStop::EndMarker);
    ASSERT_FALSE(now.entries.empty());
    EXPECT_EQ(now.entries.back().frame, 5u);
    EXPECT_FALSE(std::filesystem::exists(plat::AtomicTempPath(file)));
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

TEST_F(RunLoopTest, AfterTheMapOpenedForADeathFlyingOnDoesNotOpenItAgain) {
    EngineSettings engine("killed=2");
    FakePauseDialog pause;
    auto run = MakeRun();
    ASSERT_EQ(run->Start(&pause, false, ""), 1);
    // The player closes the map at once to fly on; 25 s later the run ends.
    pause.onUpdate = [&] { pause.run->Pause(1); };
    const uint32_t begin = plat::CurrentClock().Milliseconds();
    run->onFrame = [&](WatchedRun& r) {
        if (plat::CurrentClock().Milliseconds() - begin >= 35000) r.SetRunState(kRunEnded);
    };
    run->RunLoop();
    EXPECT_EQ(pause.creates, 1);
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

// A main menu like the program's: Enter gives its default button (which
// would start another run), Esc quits.
class MenuDialog : public plat::Dialog {
public:
    static plat::DialogTemplate Template() {
        plat::DialogTemplate t;
        t.style = plat::WS_POPUP | plat::WS_CAPTION;
        t.rect = {0, 0, 160, 64};
        t.title = "menu";
        plat::DialogItemTemplate fly;
        fly.className = "BUTTON";
        fly.id = 1001;
        fly.style = plat::WS_VISIBLE | plat::WS_TABSTOP | plat::BS_DEFPUSHBUTTON;
        fly.rect = {20, 10, 140, 28};
        fly.text = "Fly";
        plat::DialogItemTemplate other = fly;
        other.id = 1002;
        other.style = plat::WS_VISIBLE | plat::WS_TABSTOP | plat::BS_PUSHBUTTON;
        other.rect = {20, 34, 140, 52};
        t.items = {fly, other};
        return t;
    }
    MenuDialog() : plat::Dialog(Template()) { SetDefID(1001); }
    int commands = 0, cancels = 0;

protected:
    bool OnCommand(plat::WPARAM wp, plat::LPARAM lp) override {
        if (plat::LoWord(wp) == 1001 || plat::LoWord(wp) == 1002) {
            ++commands;
            return true;
        }
        return plat::Dialog::OnCommand(wp, lp);
    }
    void OnCancel() override { ++cancels; }
};

// Shows each message in a real modal box over the main window, which the
// user answers with Esc.
class ModalBoxApp : public plat::Application {
public:
    int DoMessageBox(std::string_view text, uint32_t type, uint32_t) override {
        if (shown >= 5) return plat::IDYES;  // a run that keeps asking ends
        plat::DialogTemplate t;
        t.style = plat::WS_POPUP | plat::WS_CAPTION;
        t.rect = {0, 0, 120, 40};
        t.title = std::string(text);
        plat::Dialog box(t, mainWindow);
        up = true;
        const int r = box.DoModal();
        up = false;
        ++shown;
        return r == plat::IDCANCEL && (type & plat::MB_TYPEMASK) == plat::MB_YESNO ? plat::IDNO : r;
    }
    bool up = false;
    int shown = 0;
};

TEST_F(RunLoopTest, AfterNoToTheQuitQuestionTheKeysGoToTheRunAndNotToTheMenuBehindIt) {
    app.mainWindow = nullptr;
    ModalBoxApp boxes;
    MenuDialog menu;
    ASSERT_TRUE(menu.Create(nullptr));
    menu.ShowWindow(plat::SW_SHOW);
    menu.SetActiveWindow();
    boxes.mainWindow = &menu;
    plat::Desktop::Get().SetMainWindow(&menu);

    auto run = MakeRun();
    ASSERT_EQ(run->Start(nullptr, false, ""), 1);
    EXPECT_FALSE(menu.IsWindowEnabled());
    int answers = 0;
    bool focusOnRun = false;
    desk.OnIdle([&] {
        if (boxes.up && answers > boxes.shown) return false;  // a box the answer missed gives up
        if (boxes.up && answers == boxes.shown) {
            ++answers;
            desk.Key(plat::VK_ESCAPE);  // No; its character must not ask again
            return true;
        }
        return false;
    });
    RunWith(*run,
            {{2, [&] { desk.Key(plat::VK_ESCAPE); }},
             {4, [&] {
                  focusOnRun = plat::GetFocus() == run->Window();
                  for (uint32_t vk : {plat::VK_LEFT, plat::VK_DOWN, plat::VK_TAB, plat::VK_RETURN}) desk.Key(vk);
              }},
             {6, [&] { desk.Key(plat::VK_ESCAPE); }}},
            20);
    desk.OnIdle(nullptr);
    EXPECT_EQ(boxes.shown, 2);  // the second Esc asks again
    EXPECT_TRUE(focusOnRun);
    EXPECT_EQ(menu.commands, 0);
    EXPECT_EQ(menu.cancels, 0);
    EXPECT_TRUE(menu.IsWindowEnabled());  // back when the run is over
    plat::Desktop::Get().SetMainWindow(nullptr);
    boxes.mainWindow = nullptr;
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
