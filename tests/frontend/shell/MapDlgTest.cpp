#include "frontend/host/SessionFixture.h"

#include "frontend/dibkit/DIB.h"
#include "frontend/dibkit/DIBPalette.h"
#include "frontend/host/HostStrings.h"
#include "frontend/host/MapInfo.h"
#include "frontend/host/Sound.h"
#include "frontend/host/WindowsInfo.h"
#include "frontend/shell/LoadOutDlg.h"
#include "frontend/shell/MapDlg.h"
#include "frontend/shell/ShellTestSupport.h"
#include "platform/base/Resources.h"
#include "platform/windows/Desktop.h"
#include "platform/windows/FileDialog.h"
#include "platform/windows/VirtualKeys.h"

#include <gtest/gtest.h>

namespace vesk::test {
namespace {

using plat::HeadlessDesktop;

plat::Point Off(plat::Point p, int32_t dx, int32_t dy) { return {p.x + dx, p.y + dy}; }

TEST(MissionMap, WorldPositionsFallOnTheirMapPixels) {
    struct Case {
        int32_t x, n;
        bool training;
        plat::Point pixel;
    } cases[] = {
        {-1105, -1105, true, {253, 204}},  // the start of the origin's pixel
        {1105, 1104, true, {254, 204}},    // the next pixel begins 2210 units on
        {-3000, 3400, true, {252, 206}},   // west and south of the origin: truncated as one sum
        {0, 0, false, {281, 224}},
        {4890, -4891, false, {282, 223}},
        {-9780 * 20, 9780 * 10, false, {261, 234}},
    };
    for (const Case& c : cases) EXPECT_EQ(CMapDlg::MapPixel(c.x, c.n, c.training), c.pixel) << c.x << " " << c.n;
}

TEST(MissionMap, TheReadoutGivesHeadingRangeAndTimeToGo) {
    const std::string deg(1, char(0xB0));
    struct Case {
        int32_t dx, dy;
        bool training;
        int32_t knots;
        std::string heading, range, eta;
    } cases[] = {
        {0, -100, false, 0, "Head:0" + deg, "Rng:16.1NM", ""},             // straight up is north
        {100, 0, false, 0, "Head:90" + deg, "Rng:16.1NM", ""},
        {0, 100, false, 0, "Head:180" + deg, "Rng:16.1NM", ""},
        {-100, 0, false, 0, "Head:270" + deg, "Rng:16.1NM", ""},
        {-100, -1, false, 0, "Head:271" + deg, "Rng:16.1NM", ""},          // a hair north of west
        {-1, -100, false, 0, "Head:0" + deg, "Rng:16.1NM", ""},            // a hair west of north truncates to 0
        {0, -100, true, 0, "Head:0" + deg, "Rng:3.6NM", ""},               // 221 feet a pixel
        {0, -100, false, 300, "Head:0" + deg, "Rng:16.1NM", "ETA:3m 12s"}, // 16 NM at 300 knots
        {0, -100, false, 5, "Head:0" + deg, "Rng:16.1NM", ""},             // below 10 knots: no time
        {0, -100, false, 10, "Head:0" + deg, "Rng:16.1NM", "ETA:1h 36m"},  // an hour and more
        {300, -400, false, 480, "Head:36" + deg, "Rng:80.5NM", "ETA:10m 00s"},
        {0, 0, false, 400, "Head:90" + deg, "Rng:0.0NM", "ETA:0m 00s"},
    };
    for (const Case& c : cases) {
        const MeasureReadout r = CMapDlg::Readout(c.dx, c.dy, c.training, c.knots);
        EXPECT_EQ(r.headingText, c.heading) << c.dx << " " << c.dy;
        EXPECT_EQ(r.rangeText, c.range) << c.dx << " " << c.dy;
        EXPECT_EQ(r.etaText, c.eta) << c.dx << " " << c.dy << " " << c.knots;
    }
}

// An audio device that writes what it is asked to play.
class PlayingAudio : public LoggingAudio {
public:
    using LoggingAudio::LoggingAudio;
    int Play(uint8_t channel, const CSound& sound) override {
        // Channel 1: music and results (3 has the buttons' clicks).
        if (channel == 1) played.push_back(std::to_string(channel) + " " + sound.eventName);
        return 1;
    }
    std::vector<std::string> played;
};

class MapTest : public SessionTest {
protected:
    MapTest() : playing(log) {
        Devices().audio = &playing;
        CDIB::ClearResourceCaches();
        theDIBPalette.DeleteObject();
    }
    // A single-player run of mission 3 on the stand-in engine, pausing into
    // the map of list entry `entry`.
    std::unique_ptr<WatchedRun> MakeRun(const CLoadOut* loadOut = nullptr) {
        mission = std::make_unique<CMission>(3, TerrainPath(), ModelsPath());
        return std::make_unique<WatchedRun>(mission.get(), loadOut, false, false, RunEnginePath());
    }
    // Flies the run: each step runs once the run's loop waits for input or a
    // frame (after a Wait step, once that many frames have been shown); the
    // run ends after the last step unless a step ended it.
    void Fly(WatchedRun& run, CMapDlg& map, std::vector<std::function<void()>> steps) {
        ASSERT_EQ(run.Start(&map, false, ""), 1);
        steps.push_back([&run] { run.SetRunState(kRunEnded); });
        run.frameLimit = 2000;
        flying_ = &run;
        waitUntil_ = 0;
        size_t next = 0;
        desk.OnIdle([&, steps = std::move(steps)]() mutable {
            if (next >= steps.size()) return false;
            if (!run.IsPaused() && run.presented < waitUntil_) return false;  // frames first
            steps[next++]();
            return true;
        });
        run.RunLoop();
        desk.OnIdle(nullptr);
        flying_ = nullptr;
    }
    void Press(CMapDlg& map, uint32_t id) {
        plat::Window* b = map.GetDlgItem(id);
        ASSERT_NE(b, nullptr);
        ASSERT_TRUE(b->IsWindowVisible()) << id;
        desk.Click(HeadlessDesktop::CenterOf(b));
    }
    // Lets the run show that many frames before the next step.
    std::function<void()> Wait(uint32_t frames) {
        return [this, frames] { waitUntil_ = flying_->presented + frames; };
    }
    std::function<void()> Escape() {
        return [this] { desk.Key(plat::VK_ESCAPE); };
    }

    shelltest::Registry registry;
    PlayingAudio playing;
    std::unique_ptr<CMission> mission;
    WatchedRun* flying_ = nullptr;
    uint32_t waitUntil_ = 0;
};

TEST_F(MapTest, ResumeFliesOnAndEndAsksFirst) {
    EngineSettings settings("result=0");
    CMapDlg map(5);
    auto run = MakeRun();
    bool up = false, pausedUp = false, focusOnResume = false, afterResume = true, afterNo = false;
    int32_t stateAfterNo = 0;
    app.answer = plat::IDNO;
    Fly(*run, map,
        {Wait(4), Escape(),
         [&] {
             up = map.IsWindow() && map.IsWindowVisible();
             pausedUp = run->IsPaused();
             focusOnResume = plat::GetFocus() == map.GetDlgItem(CMapDlg::kResume);
             Press(map, CMapDlg::kResume);
         },
         [&] { afterResume = map.IsWindow() || run->IsPaused(); },
         Wait(4), Escape(),
         [&] { Press(map, CMapDlg::kEnd); },  // No: the map stays
         [&] {
             afterNo = map.IsWindow();
             stateAfterNo = run->RunState();
             app.answer = plat::IDYES;
             Press(map, CMapDlg::kEnd);
         }});
    EXPECT_TRUE(up);
    EXPECT_TRUE(pausedUp);
    EXPECT_TRUE(focusOnResume);
    EXPECT_FALSE(afterResume);
    EXPECT_TRUE(afterNo);
    EXPECT_EQ(stateAfterNo, kRunActive);
    ASSERT_EQ(app.texts.size(), 2u);
    EXPECT_EQ(app.texts[0], "Are you sure you wish to end this mission?");
    EXPECT_EQ(app.types[0], plat::MB_YESNO | plat::MB_ICONQUESTION);
    EXPECT_FALSE(map.IsWindow());
    EXPECT_EQ(run->RunState(), kRunEnded);
    EXPECT_FALSE(run->Engine().IsLoaded());  // the run ended when the map said so
}

TEST_F(MapTest, ReArmGivesTheEngineTheLoadOutAndTheMapStays) {
    EngineSettings settings("result=0");
    CLoadOut loadOut;
    loadOut.fuel = 3333;
    CMapDlg map(5);
    auto run = MakeRun(&loadOut);
    bool shown = false, stays = false, staysAfterEnter = false;
    size_t byClick = 0, byEnter = 0;
    Fly(*run, map,
        {Wait(4), Escape(),
         [&] {
             shown = map.GetDlgItem(CMapDlg::kReArm)->IsWindowVisible();  // the engine allows it
             log.Clear();
             Press(map, CMapDlg::kReArm);
         },
         [&] {
             byClick = log.Only({"LoadSetStation", "LoadSetFuel 3333"}).size();
             stays = map.IsWindow();
             log.Clear();
             map.GetDlgItem(CMapDlg::kReArm)->SetFocus();
             desk.Key(plat::VK_RETURN);
         },
         [&] {
             byEnter = log.Only({"LoadSetStation", "LoadSetFuel 3333"}).size();
             staysAfterEnter = map.IsWindow() && run->IsPaused();
             Press(map, CMapDlg::kResume);
         }});
    EXPECT_TRUE(shown);
    EXPECT_EQ(byClick, 12u);  // eleven stations and the fuel
    EXPECT_TRUE(stays);
    EXPECT_EQ(byEnter, 12u);
    EXPECT_TRUE(staysAfterEnter);
}

TEST_F(MapTest, EnterDoesNothingWithoutAFocusedButtonAndMeasuringRefusesResumeAndEnd) {
    EngineSettings settings("result=0");
    CMapDlg map(5);
    auto run = MakeRun();
    bool afterEnter = false, measuring = false, afterRefused = false, measuringAfterUp = true;
    int blinkBefore = -1, blinkAfter = -2;
    MeasureReadout readout;
    plat::Point marker;
    Fly(*run, map,
        {Wait(4), Escape(),
         [&] {
             // The focus on the window itself: Enter names no button.
             map.SetFocus();
             desk.Key(plat::VK_RETURN);
         },
         [&] {
             afterEnter = map.IsWindow() && run->IsPaused();
             marker = Off(map.MapFrame().TopLeft(), map.PlayerPosition().x, map.PlayerPosition().y);
             desk.LButtonDown(map.ClientToScreen(marker));
             desk.MouseMove(map.ClientToScreen(Off(marker, 0, -50)));
             desk.MouseMove(map.ClientToScreen(Off(marker, 0, -100)));
         },
         [&] {
             measuring = map.IsMeasuring();
             readout = map.LastReadout();
             blinkBefore = map.BlinkState();
             desk.RunFor(1200);  // no blinking while measuring
             blinkAfter = map.BlinkState();
             map.GetDlgItem(CMapDlg::kResume)->SetFocus();
             desk.Key(plat::VK_RETURN);
             desk.Key(plat::VK_ESCAPE);
         },
         [&] {
             afterRefused = map.IsWindow() && run->IsPaused() && app.texts.empty();
             desk.LButtonUp(map.ClientToScreen(Off(marker, 0, -100)));
         },
         [&] {
             measuringAfterUp = map.IsMeasuring();
             app.answer = plat::IDYES;
             desk.Key(plat::VK_ESCAPE);  // Esc ends the mission, after the question
         }});
    EXPECT_TRUE(afterEnter);
    EXPECT_EQ(marker, (plat::Point{16 + 281, 17 + 224}));  // the stand-in engine's aircraft at the origin
    EXPECT_TRUE(measuring);
    EXPECT_EQ(readout.headingText, "Head:0" + std::string(1, char(0xB0)));
    EXPECT_EQ(readout.rangeText, "Rng:16.1NM");
    EXPECT_EQ(readout.etaText, "");  // the stand-in aircraft stands still
    EXPECT_EQ(blinkBefore, blinkAfter);
    EXPECT_TRUE(afterRefused);
    EXPECT_FALSE(measuringAfterUp);
    EXPECT_EQ(app.texts.size(), 1u);
    EXPECT_EQ(run->RunState(), kRunEnded);
}

TEST_F(MapTest, AFailureIsAnnouncedOnceAndEscThenEndsWithoutAQuestion) {
    EngineSettings settings("result=3,failure=1");
    CMapDlg map(5);
    auto run = MakeRun();
    std::string text1, text2;
    std::vector<std::string> played1, played2;
    bool secondSound = true;
    int32_t mapsAfterEnd = -1;
    Fly(*run, map,
        {Wait(6), Escape(),
         [&] {
             text1 = map.GetDlgItem(CMapDlg::kResultText)->GetWindowText();
             played1 = playing.played;
             Press(map, CMapDlg::kResume);
         },
         Wait(4), Escape(),
         [&] {
             text2 = map.GetDlgItem(CMapDlg::kResultText)->GetWindowText();
             played2 = playing.played;
             secondSound = map.ResultSound() != nullptr;
             desk.Key(plat::VK_ESCAPE);
         }});
    mapsAfterEnd = map.IsWindow() ? 1 : 0;
    EXPECT_EQ(text1, "Mission Failure");
    EXPECT_EQ(played1, (std::vector<std::string>{"1 ZevLose"}));
    EXPECT_EQ(text2, "Mission Failure");
    EXPECT_EQ(played2, played1);  // not again
    EXPECT_FALSE(secondSound);
    EXPECT_TRUE(app.texts.empty());  // no question after a failure
    EXPECT_EQ(mapsAfterEnd, 0);
    EXPECT_EQ(run->RunState(), kRunEnded);
}

// The player's death opens the map by itself ten seconds later, once.
TEST_F(MapTest, ADeathOpensTheMapTenSecondsLater) {
    EngineSettings settings("result=0,killed=3");
    CMapDlg map(2);
    auto run = MakeRun();
    uint32_t framesWhenUp = 0;
    bool up = false;
    plat::Point marker;
    Fly(*run, map,
        {Wait(1000),  // until the pause
         [&] {
             up = map.IsWindow() && run->IsPaused();
             framesWhenUp = run->presented;
             marker = map.PlayerPosition();
             Press(map, CMapDlg::kResume);
         },
         Wait(300)});
    EXPECT_TRUE(up);
    EXPECT_GE(framesWhenUp, 200u);  // ten seconds of 50 ms frames
    EXPECT_LE(framesWhenUp, 206u);
    EXPECT_EQ(marker, (plat::Point{253, 204}));  // a training map's origin
    EXPECT_FALSE(map.IsWindow());  // flying on does not open it again
}

// When the aircraft's marker goes, the map stops drawing it, refuses to
// measure and keeps it so; the engine counts the loss as a failure.
TEST_F(MapTest, WithoutThePlayersMarkerNothingIsMeasured) {
    EngineSettings settings("result=0");
    CMapDlg map(5);
    auto run = MakeRun();
    bool before = false, after = true, measuring = true, stillGone = false, markerBack = false;
    std::string text;
    Fly(*run, map,
        {Wait(4), Escape(),
         [&] {
             before = map.HasPlayer();
             CMapInfo::RemoveMarker(0x10000005);  // the stand-in's aircraft
             desk.RunFor(600);                    // a blink: the map looks again
             after = map.HasPlayer();
             text = map.ResultText();
             const plat::Point inside = Off(map.MapFrame().TopLeft(), 100, 100);
             desk.LButtonDown(map.ClientToScreen(inside));
             desk.MouseMove(map.ClientToScreen(Off(inside, 50, 0)));
         },
         [&] {
             measuring = map.IsMeasuring();
             desk.LButtonUp(map.ClientToScreen(Off(map.MapFrame().TopLeft(), 150, 100)));
             // The engine has reported the aircraft again since (the paused run's steps).
             markerBack = CMapInfo::Current()->PlayerMarker() != nullptr;
             desk.RunFor(600);
             stillGone = !map.HasPlayer();
             desk.Key(plat::VK_ESCAPE);  // a failure: no question
         }});
    EXPECT_TRUE(before);
    EXPECT_FALSE(after);
    EXPECT_EQ(text, "Mission Failure");
    EXPECT_FALSE(measuring);
    EXPECT_TRUE(markerBack);
    EXPECT_TRUE(stillGone);
    EXPECT_TRUE(app.texts.empty());
    EXPECT_EQ(run->RunState(), kRunEnded);
}

// A load-out saved on the load-out screen and loaded on a new one is what
// the run gives the aircraft at its start and again when the map re-arms it.
TEST_F(MapTest, ALoadOutSavedAndLoadedAgainIsTheOneTheAircraftGets) {
    EngineSettings settings("result=0");
    const std::string file = dir / "saved.lod";
    auto typeName = [&](const std::string& path) {
        auto* fd = dynamic_cast<plat::FileDialog*>(plat::Desktop::Get().GetActiveWindow());
        ASSERT_NE(fd, nullptr);
        fd->GetDlgItem(plat::FileDialog::kName)->SetWindowText(path);
        fd->GetDlgItem(plat::FileDialog::kName)->SetFocus();
        desk.Key(plat::VK_RETURN);
    };
    auto press = [&](CLoadOutDlg& dlg, uint32_t id) { desk.Click(HeadlessDesktop::CenterOf(dlg.GetDlgItem(id))); };
    {
        CLoadOutDlg dlg;
        dlg.m_loadOut.stations = {6, 8, 5, 9, 15, 0, 14, 7, 17, 11, 2};
        dlg.m_loadOut.fuel = 5500;
        desk.Script({[&] { press(dlg, CLoadOutDlg::kSave); }, [&] { typeName(file); },
                     [&] { press(dlg, plat::IDCANCEL); }});
        EXPECT_EQ(dlg.DoModal(), plat::IDCANCEL);
    }
    CLoadOut flown;
    {
        CLoadOutDlg dlg;  // a new screen on the default load-out
        desk.Script({[&] { press(dlg, CLoadOutDlg::kLoad); }, [&] { typeName(file); },
                     [&] { press(dlg, plat::IDOK); }});
        ASSERT_EQ(dlg.DoModal(), plat::IDOK);
        flown = dlg.m_loadOut;
    }
    desk.OnIdle(nullptr);
    const std::array<uint8_t, 11> stations = {6, 8, 5, 9, 15, 0, 14, 7, 17, 11, 2};
    EXPECT_EQ(flown.stations, stations);
    EXPECT_EQ(flown.fuel, 5500u);

    log.Clear();
    CMapDlg map(5);
    auto run = MakeRun(&flown);
    std::vector<std::string> atStart;
    Fly(*run, map,
        {[&] {
             atStart = log.Only({"LoadSetStation", "LoadSetFuel"});
             log.Clear();
         },
         Wait(2), Escape(), [&] { Press(map, CMapDlg::kReArm); }, [&] { Press(map, CMapDlg::kResume); }});
    // The stand-in engine knows the stores by the names the program interns.
    auto intern = [](const char* text) {
        uint32_t h = 5;
        for (const char* p = text; *p; ++p) h = h * 31 + uint8_t(*p);
        return h & 0x7FFF;
    };
    const char* names[11] = {"AGM88", "HVR", "AGM65E", "durndl", "Mk84", "Empty", "Mk83LG", "helfir", "rockeye", "Mk82HD",
                             "ECMpod"};
    const int counts[11] = {1, 19, 3, 3, 1, 0, 1, 4, 1, 1, 1};
    std::vector<std::string> expected;
    for (int s = 0; s < 11; ++s)
        expected.push_back("LoadSetStation " + std::to_string(s + 1) + " " + std::to_string(intern(names[s])) + " " +
                           std::to_string(counts[s]));
    expected.push_back("LoadSetFuel 5500");
    EXPECT_EQ(atStart, expected);
    EXPECT_EQ(log.Only({"LoadSetStation", "LoadSetFuel"}), expected);  // re-armed from the map
}

// The picture of a measurement is the same whichever way the pointer came:
// a line that crosses where the readout was a move before is drawn whole.
TEST_F(MapTest, AMeasurementLooksTheSameWhicheverWayThePointerCame) {
    EngineSettings settings("result=0");
    CMapDlg map(5);
    auto run = MakeRun();
    plat::Surface direct, roundabout;
    plat::Point marker, onScreen;
    // The pointer's way from the marker: straight to the end, or first to
    // a point whose readout lies across the way to the end.
    auto drag = [&](std::vector<plat::Point> way) {
        return [&, way] {
            marker = Off(map.MapFrame().TopLeft(), map.PlayerPosition().x, map.PlayerPosition().y);
            onScreen = map.ClientToScreen(marker);
            desk.LButtonDown(onScreen);
            for (plat::Point d : way) desk.MouseMove(map.ClientToScreen(Off(marker, d.x, d.y)));
        };
    };
    auto shoot = [&](plat::Surface& into) {
        return [&] {
            into = desk.Screenshot();
            desk.LButtonUp(plat::GetCursorPos());
        };
    };
    Fly(*run, map,
        {Wait(4), Escape(), drag({{200, 120}}), shoot(direct), drag({{30, 18}, {200, 120}}), shoot(roundabout),
         [&] { Press(map, CMapDlg::kEnd); }});
    ASSERT_EQ(direct.width(), roundabout.width());
    int differing = 0;
    for (int y = 0; y < direct.height(); ++y)
        for (int x = 0; x < direct.width(); ++x) {
            const bool onMarker = std::abs(x - onScreen.x) <= 2 && std::abs(y - onScreen.y) <= 2;  // it blinks
            differing += !onMarker && direct.at(x, y) != roundabout.at(x, y);
        }
    EXPECT_EQ(differing, 0);
}

// A result that comes in during a measurement waits for its end: the
// repaints of the moving line and readout show the map as it was, and the
// whole picture of the result comes once the button is let go.
TEST_F(MapTest, AResultArrivingDuringAMeasurementShowsWholeAtItsEnd) {
    EngineSettings settings("result=0");
    CMapDlg map(5);
    auto run = MakeRun();
    plat::Surface before, during, after;
    plat::Point marker, a, b, mid;
    std::vector<std::string> playedDuring;
    Fly(*run, map,
        {Wait(4), Escape(),
         [&] {
             marker = Off(map.MapFrame().TopLeft(), map.PlayerPosition().x, map.PlayerPosition().y);
             a = Off(marker, 120, -60);
             b = Off(marker, -130, 70);
             desk.LButtonDown(map.ClientToScreen(marker));
             desk.MouseMove(map.ClientToScreen(a));
         },
         [&] {
             before = desk.Screenshot();
             run->Blocks()->Map().SetResult(kResultFailure);
             // Across the middle of the map, where the result's panel lies, and back.
             desk.MouseMove(map.ClientToScreen(b));
             desk.MouseMove(map.ClientToScreen(a));
         },
         [&] {
             during = desk.Screenshot();
             playedDuring = playing.played;
             desk.LButtonUp(map.ClientToScreen(a));
         },
         [&] {
             after = desk.Screenshot();
             mid = map.ClientToScreen(marker);
             Press(map, CMapDlg::kEnd);  // a failure: no question
         }});
    EXPECT_TRUE(during == before) << "the result showed during the measurement";
    EXPECT_TRUE(playedDuring.empty());
    EXPECT_FALSE(after == before);
    // The panel's middle, over the marker: the result's picture after the end.
    EXPECT_NE(after.at(mid.x + 40, mid.y - 5), before.at(mid.x + 40, mid.y - 5));
    EXPECT_EQ(playing.played, (std::vector<std::string>{"1 ZevLose"}));
    EXPECT_EQ(run->RunState(), kRunEnded);
}

TEST_F(MapTest, DuringAPauseWithTheResultShownIsDrawnAsTheGoldenPicture) {
    EngineSettings settings("result=3");
    CMapDlg map(5);
    auto run = MakeRun();
    plat::Surface shot;
    plat::Rect where;
    std::vector<std::string> played;
    bool rearmShown = false;
    Fly(*run, map,
        {Wait(6), Escape(),
         [&] {
             // A measurement under way: line and readout over the map.
             const plat::Point marker = Off(map.MapFrame().TopLeft(), map.PlayerPosition().x, map.PlayerPosition().y);
             desk.LButtonDown(map.ClientToScreen(marker));
             desk.MouseMove(map.ClientToScreen(Off(marker, 150, -120)));
         },
         [&] {
             where = map.GetWindowRect();
             rearmShown = map.GetDlgItem(CMapDlg::kReArm)->IsWindowVisible();
             shot = desk.Screenshot();
             played = playing.played;
             desk.LButtonUp(map.ClientToScreen(Off(Off(map.MapFrame().TopLeft(), map.PlayerPosition().x, map.PlayerPosition().y), 150, -120)));
             Press(map, CMapDlg::kResume);
         }});
    EXPECT_EQ(played, (std::vector<std::string>{"1 ZevWin"}));
    EXPECT_TRUE(rearmShown);
    EXPECT_EQ(where, plat::Rect::FromSize(0, 0, 642, 481));
    std::string message;
    EXPECT_TRUE(plat::MatchesGolden(shelltest::CutOut(shot, where),
                                    ZEV_SOURCE_DIR "/tests/frontend/shell/golden/mission_map.png", &message))
        << message;
}

} // namespace
} // namespace vesk::test
