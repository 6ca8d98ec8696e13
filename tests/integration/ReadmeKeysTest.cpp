// The README's keys, each pressed in a run of the training mission by zevrun
// (keyboard flying, the keys as the program's window hands them on), and
// what each is said to do seen in the run's report: the throttle keys in the
// take-off roll's speed, the stick and rudder keys in the climb's height and
// heading (a right roll turns to a higher compass heading), and the panel,
// weapon and view keys in the picture they leave.
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <vector>

namespace {

using testsupport::TempDir;

std::string Quote(const std::string& s) {
    std::string out = "'";
    for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

struct Report {
    int status = -1;
    std::map<std::string, std::string> values;
    int Number(const std::string& key) const {
        auto it = values.find(key);
        return it == values.end() ? -999999 : std::atoi(it->second.c_str());
    }
    std::string Text(const std::string& key) const {
        auto it = values.find(key);
        return it == values.end() ? "" : it->second;
    }
};

// A signed difference of compass headings, -180..179.
int Turned(int from, int to) { return ((to - from) % 360 + 540) % 360 - 180; }

class ReadmeKeysTest : public ::testing::Test {
protected:
    // Mission 18 flown by the keyboard for `frames` frames with the script's
    // lines ("frame down|up key").
    Report Fly(const std::vector<std::string>& lines, int frames, const std::string& loadOut = "") {
        const std::string script = dir / ("s" + std::to_string(++runs) + ".txt");
        {
            std::ofstream out(script);
            for (const std::string& l : lines) out << l << "\n";
        }
        const std::string out = dir / "out.txt";
        const std::string cmd = "ZEVVESK_REGISTRY=" + Quote(dir / "registry") + " " +
                                Quote(std::string(ZEV_BIN_DIR) + "/zevrun") + " --mission 18 --device 2 --frames " +
                                std::to_string(frames) + " --script " + Quote(script) +
                                (loadOut.empty() ? "" : " --loadout " + loadOut) + " >" + Quote(out) +
                                " 2>/dev/null";
        Report r;
        const int status = std::system(cmd.c_str());
        r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        std::istringstream in(testsupport::ReadText(out));
        for (std::string k, v; in >> k >> v;) r.values[k] = v;
        return r;
    }
    static std::vector<std::string> Join(std::vector<std::string> a, const std::vector<std::string>& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    }
    static std::vector<std::string> Press(int frame, const std::string& key, int held = 1) {
        return {std::to_string(frame) + " down " + key, std::to_string(frame + held) + " up " + key};
    }
    static std::vector<std::string> Shifted(int frame, const std::string& key) {
        return {std::to_string(frame) + " down 0x10", std::to_string(frame + 1) + " down " + key,
                std::to_string(frame + 2) + " up " + key, std::to_string(frame + 3) + " up 0x10"};
    }
    TempDir dir;
    int runs = 0;
};

TEST_F(ReadmeKeysTest, TheThrottleKeysDoWhatTheReadmeSays) {
    const auto start = Press(1, "=");                  // the engines start
    const auto full = Join(start, Shifted(150, "="));  // Shift+= once they run
    const int fullSpeed = Fly(full, 400).Number("speed-knots");
    ASSERT_GT(fullSpeed, 100);
    struct Case {
        const char* what;
        std::vector<std::string> script;
        std::function<bool(int)> speed;  // the roll's speed at frame 400
    };
    const Case cases[] = {
        {"without the first = the engines stay off", Shifted(150, "="), [](int v) { return v == 0; }},
        {"a tap of = leaves the Zev standing", Join(start, Press(150, "=")), [](int v) { return v < 5; }},
        {"= held 1.6 s opens fully", Join(start, Press(150, "=", 32)), [&](int v) { return v >= fullSpeed - 2; }},
        {"= held 0.5 s opens part way", Join(start, Press(150, "=", 10)),
         [&](int v) { return v > 5 && v < fullSpeed - 20; }},
        {"- held closes", Join(full, Press(250, "-", 40)), [&](int v) { return v < fullSpeed - 10; }},
        {"Shift+- to idle", Join(full, Shifted(250, "-")), [&](int v) { return v < fullSpeed - 10; }},
        {"Shift+- at idle stops the engines", Join(Join(full, Shifted(250, "-")), Shifted(260, "-")),
         [&](int v) { return v < fullSpeed - 10; }},
        {"Space brakes", Join(full, Press(250, "0x20", 140)), [&](int v) { return v < fullSpeed - 10; }},
    };
    for (const Case& c : cases) {
        const Report r = Fly(c.script, 400);
        ASSERT_EQ(r.status, 0) << c.what;
        EXPECT_TRUE(c.speed(r.Number("speed-knots"))) << c.what << ": " << r.Number("speed-knots") << " knots, full "
                                                      << fullSpeed;
    }
    // Stopped engines start again with =, and + opens them once they run.
    const Report again = Fly(Join(Join(Join(full, Shifted(250, "-")), Shifted(260, "-")),
                                  Join(Press(300, "="), Shifted(450, "="))),
                             700);
    EXPECT_GT(again.Number("speed-knots"), fullSpeed - 30);
}

// After the reference flight's take-off (at 1 000 ft, heading north at frame
// 950), each stick and rudder key moves the climb or the heading its way.
TEST_F(ReadmeKeysTest, TheStickAndRudderKeysMoveTheAircraftTheirWay) {
    const std::vector<std::string> takeOff = {"1 down =",    "2 up =",      "200 down =", "260 up =",
                                              "510 down kp2", "516 up kp2", "780 down kp8", "786 up kp8",
                                              "940 down kp2", "943 up kp2"};
    const Report level = Fly(takeOff, 1150);
    ASSERT_EQ(level.status, 0);
    ASSERT_GT(level.Number("altitude-ft"), 600);
    struct Case {
        const char* what;
        std::vector<std::string> keys;
        int climb;  // +1 higher than without the key, -1 lower, 0 either
        int turn;   // +1 to the right (higher compass heading), -1 left, 0 either
    };
    const Case cases[] = {
        {"keypad 8 pushes", Press(960, "kp8", 4), -1, 0},
        {"keypad 2 pulls", Press(960, "kp2", 3), +1, 0},
        {"keypad 4 rolls left", Press(960, "kp4", 10), 0, -1},
        {"keypad 6 rolls right", Press(960, "kp6", 10), 0, +1},
        {", steps the rudder left", Join(Press(960, "0xbc"), Press(962, "0xbc")), 0, -1},
        {". steps the rudder right", Join(Press(960, "0xbe"), Press(962, "0xbe")), 0, +1},
        {"[ trims the nose up", Join(Join(Press(960, "0xdb"), Press(962, "0xdb")), Press(964, "0xdb")), +1, 0},
        {"] trims the nose down", Join(Join(Press(960, "0xdd"), Press(962, "0xdd")), Press(964, "0xdd")), -1, 0},
    };
    for (const Case& c : cases) {
        const Report r = Fly(Join(takeOff, c.keys), 1150);
        ASSERT_EQ(r.status, 0) << c.what;
        const int dh = r.Number("altitude-ft") - level.Number("altitude-ft");
        const int dt = Turned(level.Number("heading-deg"), r.Number("heading-deg"));
        if (c.climb) {
            EXPECT_GT(c.climb * dh, 5) << c.what << ": " << dh << " ft";
        }
        if (c.turn) {
            EXPECT_GT(c.turn * dt, 2) << c.what << ": " << dt << " degrees";
        }
    }
    // / centres the rudder again: the turn of two right steps stops.
    const Report centred = Fly(Join(takeOff, Join(Join(Press(960, "0xbe"), Press(962, "0xbe")), Press(964, "0xbf"))), 1150);
    const Report stepped = Fly(Join(takeOff, Join(Press(960, "0xbe"), Press(962, "0xbe"))), 1150);
    EXPECT_LT(std::abs(Turned(level.Number("heading-deg"), centred.Number("heading-deg"))),
              std::abs(Turned(level.Number("heading-deg"), stepped.Number("heading-deg"))));
}

// The panel, weapon and view keys each change the picture on the runway
// (the cockpit's lamps, dials and HUD, or the view).  `R` alone begins the
// Zev's typed release words (RI, RC, RM.., RT), so Shift+`R` looks back; the
// ECM needs an ECM pod (the load-out screen's default load-out has two).
TEST_F(ReadmeKeysTest, ThePanelWeaponAndViewKeysEachChangeThePicture) {
    const auto start = Press(1, "=");
    const std::string still = Fly(start, 80).Text("checksum");
    ASSERT_FALSE(still.empty());
    struct Case {
        const char* what;
        std::vector<std::string> keys;
    };
    const Case cases[] = {
        {"G gear", Press(40, "G")},
        {"F flaps down", Press(40, "F")},
        {"M master arm", Press(40, "M")},
        {"S stability augmentation", Press(40, "S")},
        {"0 the delivery selector", Press(40, "0")},
        {"; chaff", Press(40, "0xba")},
        {"' flares", Press(40, "0xde")},
        {"2 the panel view", Press(40, "2")},
        {"3 the outside view", Press(40, "3")},
        {"6 the tower", Press(40, "6")},
        {"Shift+R looks back", Shifted(40, "R")},
        {"the arrows turn the head", Press(40, "0x25", 10)},
        {"Alt+S the free camera", {"40 down 0x12", "41 down S", "42 up S", "43 up 0x12"}},
    };
    for (const Case& c : cases) {
        const Report r = Fly(Join(start, c.keys), 80);
        ASSERT_EQ(r.status, 0) << c.what;
        EXPECT_NE(r.Text("checksum"), still) << c.what;
    }
    // R alone looks nowhere: it begins a typed word.
    EXPECT_EQ(Fly(Join(start, Press(40, "R")), 80).Text("checksum"), still);
    EXPECT_NE(Fly(Join(start, Press(40, "E")), 80, "default").Text("checksum"), Fly(start, 80, "default").Text("checksum"));
    // Flaps down and D up again: the picture as before.
    EXPECT_EQ(Fly(Join(Join(start, Press(30, "F")), Press(40, "D")), 80).Text("checksum"), still);
    EXPECT_EQ(Fly(Join(Join(start, Press(30, "F")), Shifted(40, "F")), 80).Text("checksum"), still);
}

} // namespace
