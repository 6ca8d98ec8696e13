// The reference flight: a recording of the training mission's Zev, made once
// with zevrun from the script beside it (full throttle, rotation, a climb to
// 1 000 ft, a 180-degree turn, level flight), flown headless by the real
// engine.  It ends within bands of altitude, heading and speed, and plays
// back with the same picture at every frame, as the script itself flies it.
// And the take-off by each of the program's input devices.
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <vector>

namespace {

using testsupport::TempDir;

const std::string kFlights = std::string(ZEV_SOURCE_DIR) + "/tests/fixtures/flights/";

std::string Quote(const std::string& s) {
    std::string out = "'";
    for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

struct Report {
    int status = -1;
    std::string err;
    std::map<std::string, std::string> values;
    int Number(const std::string& key) const {
        auto it = values.find(key);
        return it == values.end() ? -999999 : std::atoi(it->second.c_str());
    }
};

class ReferenceFlightTest : public ::testing::Test {
protected:
    Report Zevrun(const std::string& args, const std::string& env = "") {
        const std::string out = dir / "out.txt", err = dir / "err.txt";
        const std::string cmd = "env " + env + " ZEVVESK_REGISTRY=" + Quote(dir / "registry") + " " +
                                Quote(std::string(ZEV_BIN_DIR) + "/zevrun") + " " + args + " >" + Quote(out) +
                                " 2>" + Quote(err);
        Report r;
        const int status = std::system(cmd.c_str());
        r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        r.err = testsupport::ReadText(err);
        std::istringstream lines(testsupport::ReadText(out));
        for (std::string key, value; lines >> key >> value;) r.values[key] = value;
        return r;
    }
    std::vector<std::string> Lines(const std::string& file) {
        std::vector<std::string> lines;
        std::istringstream in(testsupport::ReadText(file));
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        return lines;
    }
    // The signed difference of two headings in degrees, -180..179.
    static int Turned(int from, int to) { return ((to - from) % 360 + 540) % 360 - 180; }

    TempDir dir;
};

TEST_F(ReferenceFlightTest, TheRecordedFlightEndsWithinItsBandsAndReplaysFrameForFrame) {
    const std::string rec = kFlights + "takeoff-turn.rec";
    const Report r = Zevrun("--play " + Quote(rec) + " --checksums " + Quote(dir / "a.txt"));
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.Number("frames"), 3000);
    // Level at about 1 000 ft on the reciprocal heading, at full throttle.
    EXPECT_GE(r.Number("altitude-ft"), 700);
    EXPECT_LE(r.Number("altitude-ft"), 1500);
    EXPECT_GE(std::abs(Turned(0, r.Number("heading-deg"))), 165);
    EXPECT_GE(r.Number("speed-knots"), 240);
    EXPECT_LE(r.Number("speed-knots"), 320);

    // Before the turn: off the ground and at about 1 000 ft on the runway's
    // heading.
    const Report climb = Zevrun("--play " + Quote(rec) + " --frames 950");
    ASSERT_EQ(climb.status, 0) << climb.err;
    EXPECT_GE(climb.Number("altitude-ft"), 800);
    EXPECT_LE(climb.Number("altitude-ft"), 1300);
    EXPECT_LE(std::abs(Turned(0, climb.Number("heading-deg"))), 10);

    // The same picture at every frame: played again, and flown from the
    // script the recording was made from.
    ASSERT_EQ(Zevrun("--play " + Quote(rec) + " --checksums " + Quote(dir / "b.txt")).status, 0);
    const Report scripted = Zevrun("--mission 18 --device 2 --frames 3000 --script " +
                                   Quote(kFlights + "takeoff-turn.txt") + " --checksums " + Quote(dir / "c.txt"));
    ASSERT_EQ(scripted.status, 0) << scripted.err;
    const auto a = Lines(dir / "a.txt"), b = Lines(dir / "b.txt"), c = Lines(dir / "c.txt");
    ASSERT_EQ(a.size(), 3000u);
    ASSERT_EQ(b.size(), a.size());
    ASSERT_EQ(c.size(), a.size());
    for (size_t f = 0; f < a.size(); ++f) {
        ASSERT_EQ(b[f], a[f]) << "frame " << f + 1;
        ASSERT_EQ(c[f], a[f]) << "frame " << f + 1;
    }
}

// The heading zevrun reports is the compass heading of the track flown: the
// reference flight's right turn from north runs towards +x (east) and its
// heading rises through 90; at each point of the turn the heading is the
// direction of the last second's track (x east, z north), clockwise from
// north.
TEST_F(ReferenceFlightTest, TheReportedHeadingFollowsTheTrackThroughTheRightTurn) {
    const std::string rec = kFlights + "takeoff-turn.rec";
    auto at = [&](int frame) {
        const Report r = Zevrun("--play " + Quote(rec) + " --frames " + std::to_string(frame));
        EXPECT_EQ(r.status, 0) << r.err;
        return r;
    };
    int eastward = 0;
    for (int frame : {1100, 1300, 1500, 1700, 1900, 2100, 2300}) {
        const Report a = at(frame - 20), b = at(frame);
        const int dx = b.Number("position-x") - a.Number("position-x");
        const int dz = b.Number("position-z") - a.Number("position-z");
        const int track = (int(std::lround(std::atan2(double(dx), double(dz)) * 180 / 3.14159265358979)) + 360) % 360;
        EXPECT_LE(std::abs(Turned(track, b.Number("heading-deg"))), 10)
            << "frame " << frame << ": track " << track << ", heading " << b.Number("heading-deg");
        eastward += dx > 0;
    }
    EXPECT_EQ(eastward, 7);  // the whole turn lies east of the runway's line
}

// Bombing practice won by a recording: mission 21's Zev, loaded with Mk82s,
// flown by its autopilot along the mission's route, releases one bomb on the
// bunker and, after a loop, one on the fuel tank.  The recording (made from
// the script beside it) wins the mission, plays back with the same picture at
// every frame, and is what the script records; each bomb destroys its
// target (zevrun counts the kills), and without the second the mission stays
// undecided.
TEST_F(ReferenceFlightTest, TheRecordedBombingRunWinsTheBombingPracticeAndReplaysFrameForFrame) {
    const std::string rec = kFlights + "bombing-range.rec";
    const Report a = Zevrun("--play " + Quote(rec) + " --checksums " + Quote(dir / "a.txt"));
    ASSERT_EQ(a.status, 0) << a.err;
    EXPECT_EQ(a.values.at("result"), "success");
    EXPECT_EQ(a.Number("frames"), 6400);
    EXPECT_EQ(a.Number("kills"), 2);
    const Report b = Zevrun("--play " + Quote(rec) + " --checksums " + Quote(dir / "b.txt"));
    ASSERT_EQ(b.status, 0) << b.err;
    EXPECT_EQ(b.values.at("result"), "success");
    const auto lines = Lines(dir / "a.txt");
    ASSERT_EQ(lines.size(), 6400u);
    EXPECT_EQ(Lines(dir / "b.txt"), lines);

    // The script records the same input, and flies the same frames.
    const std::string script = kFlights + "bombing-range.txt";
    const std::string loadout = " --loadout 0,0,0,10,0,0,0,10,0,0,0,2000";
    const Report made = Zevrun("--mission 21 --device 2 --frames 6400 --script " + Quote(script) + loadout +
                               " --record " + Quote(dir / "made.rec") + " --checksums " + Quote(dir / "c.txt"));
    ASSERT_EQ(made.status, 0) << made.err;
    EXPECT_EQ(made.values.at("result"), "success");
    EXPECT_EQ(testsupport::ReadText(dir / "made.rec"), testsupport::ReadText(rec));
    EXPECT_EQ(testsupport::ReadText(dir / "made.rec.mission"), testsupport::ReadText(rec + ".mission"));
    EXPECT_EQ(Lines(dir / "c.txt"), lines);

    // The first bomb alone leaves the fuel tank standing.
    std::string text = testsupport::ReadText(script);
    ASSERT_NE(text.find("# South-bound"), std::string::npos);
    text = text.substr(0, text.find("# South-bound"));
    const std::string first = dir / "first.txt";
    testsupport::WriteBytes(first, std::vector<uint8_t>(text.begin(), text.end()));
    const Report one = Zevrun("--mission 21 --device 2 --frames 6400 --script " + Quote(first) + loadout);
    ASSERT_EQ(one.status, 0) << one.err;
    EXPECT_EQ(one.values.at("result"), "undecided");
    EXPECT_EQ(one.Number("kills"), 1);
}

// The training mission flown through the program's own input paths: the
// keyboard's keypad, the mouse moved on the headless screen, and an SDL
// virtual flight stick.  Each pulls the stick back at about 140 knots; the
// same run without the pull is still rolling on the runway.
TEST_F(ReferenceFlightTest, TheTrainingZevTakesOffByKeyboardMouseAndJoystick) {
    const std::string start = "1 down =\n2 up =\n200 down =\n260 up =\n";
    struct Case {
        const char* device;
        int number;
        std::string before, pull;
    } cases[] = {
        {"keyboard", 2, "", "510 down kp2\n516 up kp2\n"},
        {"mouse", 1, "1 move 320 240\n", "510 move 320 300\n"},
        {"joystick", 3, "1 stick 0 0 -32768 0\n", "380 stick 0 8000 -32768 0\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.device);
        int altitude[2] = {};
        for (int pulled = 0; pulled < 2; ++pulled) {
            const std::string script = dir / "flight.txt";
            const std::string text = c.before + start + (pulled ? c.pull : std::string());
            testsupport::WriteBytes(script, std::vector<uint8_t>(text.begin(), text.end()));
            // SDL's joystick layer leaves the system bus's buffers behind at
            // exit, which a leak-checking build would count against the run.
            const Report r = Zevrun("--mission 18 --frames 700 --device " + std::to_string(c.number) +
                                        " --script " + Quote(script),
                                    c.number == 3 ? "ASAN_OPTIONS=detect_leaks=0" : "");
            if (r.status == 2 && r.err.find("no SDL virtual joystick") != std::string::npos)
                GTEST_SKIP() << r.err;
            ASSERT_EQ(r.status, 0) << r.err;
            altitude[pulled] = r.Number("altitude-ft");
            EXPECT_GE(r.Number("speed-knots"), 150);
        }
        EXPECT_LT(altitude[0], 30);
        EXPECT_GT(altitude[1], 150);
    }
}

TEST_F(ReferenceFlightTest, AScriptThatCannotBeReadIsRefused) {
    const std::string script = dir / "bad.txt";
    for (const char* text : {"10 down\n", "10 press A\n", "x down A\n", "20 down A\n10 up A\n", "5 down F13\n",
                             "5 move 640 10\n", "5 move 10\n", "5 stick 0 0 40000 0\n"}) {
        testsupport::WriteBytes(script, std::vector<uint8_t>(text, text + std::strlen(text)));
        const Report r = Zevrun("--mission 18 --frames 5 --script " + Quote(script));
        EXPECT_EQ(r.status, 2) << text;
        EXPECT_NE(r.err.find("cannot read"), std::string::npos) << text << r.err;
    }
}

TEST_F(ReferenceFlightTest, ALoadOutThatCannotBeReadIsRefused) {
    const std::string lists[] = {"1,2,3", "0,0,0,256,0,0,0,0,0,0,0,100", "0,0,0,10,0,0,0,10,0,0,0,2000,5",
                                 "0,0,0,10,0,0,0,10,0,0,0,x", Quote(dir / "missing.lod")};
    for (const std::string& loadout : lists) {
        const Report r = Zevrun("--mission 21 --frames 5 --loadout " + loadout);
        EXPECT_EQ(r.status, 2) << loadout;
        EXPECT_NE(r.err.find("zevrun: "), std::string::npos) << loadout << r.err;
    }
}

// One rule for a load-out from a file and from the command line: a store its
// station does not carry, a type above 17 among them, is Empty.
TEST_F(ReferenceFlightTest, AStoreItsStationCannotCarryIsEmptyFromAFileAsFromTheCommandLine) {
    const std::vector<uint8_t> stations = {1, 0, 18, 10, 0, 0, 0, 25, 3, 0, 255};
    const std::string file = dir / "odd.lod";
    std::vector<uint8_t> lod = stations;
    for (uint8_t b : {0xD0, 0x07, 0x00, 0x00, 0x00}) lod.push_back(b);  // 2000 pounds, no name
    testsupport::WriteBytes(file, lod);
    std::string list;
    for (uint8_t t : stations) list += std::to_string(t) + ",";
    list += "2000";
    std::string notes[2];
    const std::string loadouts[2] = {Quote(file), list};
    for (int i = 0; i < 2; ++i) {
        const std::string rec = dir / ("odd" + std::to_string(i) + ".rec");
        const Report r = Zevrun("--mission 21 --frames 5 --loadout " + loadouts[i] + " --record " + Quote(rec));
        ASSERT_EQ(r.status, 0) << loadouts[i] << ": " << r.err;
        const std::string note = testsupport::ReadText(rec + ".mission");
        const size_t at = note.find("loadout ");
        ASSERT_NE(at, std::string::npos) << note;
        notes[i] = note.substr(at, note.find('\n', at) - at);
    }
    EXPECT_EQ(notes[0], notes[1]);
    EXPECT_EQ(notes[0], "loadout 1 0 0 10 0 0 0 0 3 0 0 2000");
}

} // namespace

namespace {

// The script flies in an SDL window too: its keys go into SDL's queue and
// the program reads them through the SDL back end, so the take-off by the
// keyboard happens as it does headless.
TEST_F(ReferenceFlightTest, TheScriptFliesInAWindow) {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no X display";
    const std::string args = "--mission 18 --device 2 --frames 700 --script " + Quote(kFlights + "takeoff-turn.txt");
    const Report headless = Zevrun(args);
    ASSERT_EQ(headless.status, 0) << headless.err;
    // The X libraries keep a few blocks to the end of the process, which a
    // sanitizer build would call leaks.
    const Report window = Zevrun("--window " + args, "SDL_VIDEODRIVER=x11 ASAN_OPTIONS=detect_leaks=0");
    if (window.status == 1 && window.err.find("SDL") != std::string::npos) GTEST_SKIP() << window.err;
    ASSERT_EQ(window.status, 0) << window.err;
    EXPECT_EQ(window.Number("frames"), 700);
    // Off the runway at take-off speed, as headless (the window's frames run
    // on the real clock, so the two differ a little).
    EXPECT_GE(window.Number("speed-knots"), 150);
    EXPECT_GE(window.Number("altitude-ft"), 50);
    EXPECT_NEAR(window.Number("speed-knots"), headless.Number("speed-knots"), 20);
    EXPECT_NEAR(window.Number("altitude-ft"), headless.Number("altitude-ft"), 100);
}

} // namespace
