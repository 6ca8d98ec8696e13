// A new pilot's first flight in a real window (run under xvfb-run; skipped
// without a display or the XTest extension), by the README's keys and with
// Num Lock off: the splash, the tip of the day, the menu, F1 there opening
// the help document in the viewer (a stand-in that writes down the file it
// was given), the mission list, the training take-off flown with the
// keyboard as the Fly With choice (`=` to start the engines, Shift+`=` for
// full power, keypad 2 to rotate), every view key on the way up, Esc into
// the map, which shows the lesson won, End Mission and back on the list.
// And a crash in the first combat mission: its map shows the failure.
#include "WindowWalk.h"

#include <filesystem>
#include <fstream>

namespace {

#ifdef ZEV_HAVE_XTEST

using namespace walk;

// The flights count on the release build's frame rate (20 frames a
// second): a sanitizer build's program flies slower in real time, so there
// the walk goes through the screens without waiting for the lesson's result
// and the crash is not flown.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kFullSpeed = false;
#else
constexpr bool kFullSpeed = true;
#endif

constexpr int kMissionsX = 205, kMissionsY = 185;
constexpr int kStartX = 536, kStartY = 452;
constexpr int kEndMissionX = 451, kEndMissionY = 452, kResumeX = 555, kResumeY = 452;
constexpr int kEntryX = 120, kEntryRow0 = 98, kEntryRows = 17;

// The map with its result laid over it: the result's words in green below
// the map, on the window's own background.
bool ShowsResult(const Picture& p) { return ShowsMap(p) && StatusText(p) > 40; }

class FirstFlightWalk : public WindowWalk {
protected:
    // The registry with the keyboard flying and the tip of the day on.
    void KeyboardRegistry() {
        Headless();
        SetDword("Device", 2);
        SetDword("TipStartUp", 1);
    }
    // A stand-in for the desktop's viewer: it writes its argument down.
    std::string StandInViewer() {
        const std::string viewer = dir / "viewer.sh";
        std::ofstream(viewer) << "#!/bin/sh\nprintf '%s' \"$1\" > " << Quote(dir / "viewer.txt") << "\n";
        std::filesystem::permissions(viewer, std::filesystem::perms::owner_all);
        return viewer;
    }
    // The splash, the tip and the menu.
    void ToTheMenu() {
        // The splash closes by itself after seven seconds, which the first
        // pictures of a loaded machine can pass: the tip follows it then.
        ASSERT_TRUE(UntilShown("the splash or the tip", [](const Picture& p) { return ShowsSplash(p) || ShowsTip(p); }));
        if (ShowsSplash(last)) x.Key(XK_space);
        ASSERT_TRUE(UntilShown("the tip of the day", ShowsTip));
        Save("first 1 tip");
        x.Key(XK_Escape);
        ASSERT_TRUE(UntilShown("the menu", ShowsMenu));
    }
    // Starts the list's entry and waits for the flight's picture.
    void Fly(int entry) {
        x.Click(kMissionsX, kMissionsY);
        ASSERT_TRUE(UntilShown("the mission list", ShowsList));
        x.Click(kEntryX, kEntryRow0 + kEntryRows * entry);
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        x.Click(kStartX, kStartY);
        ASSERT_TRUE(UntilShown("the flight", ShowsRun, 60));
    }
    // The README's take-off: `=` starts the engines, and once they run
    // Shift+`=` opens the throttle fully; keypad 2 rotates at about 140 knots.
    void TakeOff() {
        // A tap quicker than a frame: the press and the release both reach
        // the engine (a lost press would leave the engines off).
        x.Tap(XK_equal);
        // Shift+= until well after the engines run (while they still start
        // it only asks them to start again).
        for (int i = 0; i < 4; ++i) {
            std::this_thread::sleep_for(std::chrono::seconds(i == 0 ? 8 : 3));
            x.Key(XK_equal, XK_Shift_L);
        }
        std::this_thread::sleep_for(std::chrono::seconds(9));
        x.Hold(XK_KP_2, 300);
    }
};

TEST_F(FirstFlightWalk, TheTrainingTakeOffByTheReadmesKeysEndsWonBackOnTheList) {
    KeyboardRegistry();
    const std::string viewer = StandInViewer();
    Start({{"ZEVVESK_HELP_VIEWER", viewer}});
    ASSERT_FALSE(x.NumLockOn()) << "the walk flies with Num Lock off";
    ASSERT_NO_FATAL_FAILURE(ToTheMenu());
    Save("first 2 menu");

    // F1 on the menu: the viewer gets the help document beside the program.
    x.Key(XK_F1);
    ASSERT_TRUE(Until("the viewer", [&] { return std::filesystem::exists(dir / "viewer.txt"); }, 10));
    EXPECT_EQ(std::filesystem::canonical(testsupport::ReadText(dir / "viewer.txt")),
              std::filesystem::canonical(std::string(ZEV_BIN_DIR) + "/help.html"));
    ASSERT_TRUE(UntilShown("the menu after the help", ShowsMenu));

    ASSERT_NO_FATAL_FAILURE(Fly(0));
    Save("first 3 on the runway");
    Picture cockpit = last;
    ASSERT_NO_FATAL_FAILURE(TakeOff());

    // Every view key on the way up: the outside, panel and tower views show
    // another picture than the cockpit's; none ends or breaks the flight.
    std::this_thread::sleep_for(std::chrono::seconds(3));
    x.Grab(cockpit);
    struct View {
        const char* name;
        KeySym key, modifier;
        bool changes;
    };
    const View views[] = {
        {"2 panel", XK_2, NoSymbol, true},   {"3 outside", XK_3, NoSymbol, true},
        {"3 orbit", XK_Left, NoSymbol, true}, {"3 zoom", XK_Up, XK_Shift_L, true},
        {"4 friend", XK_4, NoSymbol, false}, {"5 enemy", XK_5, NoSymbol, false},
        {"tab", XK_Tab, NoSymbol, false},    {"6 tower", XK_6, NoSymbol, true},
        {"6 zoom", XK_Up, NoSymbol, false},  {"7 weapon", XK_7, NoSymbol, false},
        {"1 ahead", XK_1, NoSymbol, false},  {"look left", XK_Left, NoSymbol, true},
        {"look back", XK_r, XK_Shift_L, true}, {"1 again", XK_1, NoSymbol, false},
    };
    for (const View& v : views) {
        x.Key(v.key, v.modifier);
        std::this_thread::sleep_for(std::chrono::milliseconds(700));
        ASSERT_TRUE(x.Grab(last));
        Save(std::string("first 4 view ") + v.name);
        EXPECT_TRUE(ShowsRun(last)) << v.name << ": " << Describe(last);
        if (v.changes) {
            EXPECT_GT(Differing(last, cockpit), last.width * last.height / 10) << v.name;
        }
        ASSERT_TRUE(Running()) << v.name;
    }
    // The free camera on and off again.
    x.Key(XK_s, XK_Alt_L);
    std::this_thread::sleep_for(std::chrono::milliseconds(700));
    ASSERT_TRUE(x.Grab(last));
    Save("first 4 view free camera");
    EXPECT_TRUE(ShowsRun(last));
    x.Key(XK_s, XK_Alt_L);
    x.Key(XK_1);

    // Above 2 000 ft the lesson is won: Esc opens the map with the result.
    // (A slower machine flies fewer frames a second: the map is looked at
    // every 15 seconds and the flight resumed until the result is there.)
    bool won = false;
    for (int look = 0; look < 8 && !won && kFullSpeed; ++look) {
        std::this_thread::sleep_for(std::chrono::seconds(15));
        x.Key(XK_Escape);
        ASSERT_TRUE(UntilShown("the map", ShowsMap)) << Describe(last);
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        ASSERT_TRUE(x.Grab(last));
        won = ShowsResult(last);
        if (!won) x.Click(kResumeX, kResumeY);
    }
    if (kFullSpeed) {
        ASSERT_TRUE(won) << Describe(last);
        ASSERT_TRUE(UntilShown("the map with the lesson won", ShowsResult)) << Describe(last);
        Save("first 5 map won");
    } else {
        x.Key(XK_Escape);
        ASSERT_TRUE(UntilShown("the map", ShowsMap)) << Describe(last);
    }
    x.Click(kEndMissionX, kEndMissionY);
    if (kFullSpeed) {
        ASSERT_TRUE(UntilShown("the end question", ShowsQuestion));
        x.Key(XK_Return);  // Yes
    } else if (Until("the end question or the list", [&] { return x.Grab(last) && (ShowsQuestion(last) || ShowsList(last)); })) {
        if (ShowsQuestion(last)) x.Key(XK_Return);
    }
    ASSERT_TRUE(UntilShown("the mission list after the flight", ShowsList));
    Save("first 6 list");
    x.Close();
    EXPECT_EQ(Exit(), 0) << testsupport::ReadText(dir / "program.log");
}

// The first combat mission flown into the ground: some seconds after the
// crash the map opens by itself with the mission lost, and only its end
// button goes back to the list.
TEST_F(FirstFlightWalk, ACrashInTheFirstCombatMissionShowsTheFailureOnTheMap) {
    if (!kFullSpeed) GTEST_SKIP() << "the flight needs the release build's frame rate";
    KeyboardRegistry();
    SetDword("TipStartUp", 0);
    Start();
    ASSERT_TRUE(UntilShown("the splash or the menu", [](const Picture& p) { return ShowsSplash(p) || ShowsMenu(p); }));
    if (ShowsSplash(last)) x.Key(XK_space);
    ASSERT_TRUE(UntilShown("the menu", ShowsMenu));
    ASSERT_NO_FATAL_FAILURE(Fly(4));
    Save("crash 1 mission 1");
    ASSERT_NO_FATAL_FAILURE(TakeOff());
    std::this_thread::sleep_for(std::chrono::seconds(6));
    x.Hold(XK_KP_8, 1500);  // nose down into the ground
    ASSERT_TRUE(UntilShown("the map with the mission lost", ShowsResult, 90)) << Describe(last);
    Save("crash 2 map lost");
    // It stays until the end button.
    std::this_thread::sleep_for(std::chrono::seconds(3));
    ASSERT_TRUE(UntilShown("the map still", ShowsResult)) << Describe(last);
    x.Click(kEndMissionX, kEndMissionY);
    ASSERT_TRUE(UntilShown("the mission list after the crash", [](const Picture& p) {
        return Likeness(p, "missions_combat.png") > 0.8 || Likeness(p, "missions_training.png") > 0.8;
    }));
    x.Close();
    EXPECT_EQ(Exit(), 0) << testsupport::ReadText(dir / "program.log");
}

#else

TEST(FirstFlightWalk, TheTrainingTakeOffByTheReadmesKeysEndsWonBackOnTheList) {
    GTEST_SKIP() << "built without the X testing extension (libxtst-dev)";
}

#endif

} // namespace
