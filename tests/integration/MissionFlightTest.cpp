// The winning flights of the combat missions (tests/fixtures/flights/mNN-win,
// made by tools/flights/mission-flights.py and, mission 6's,
// tools/flights/paratroop-flight.py): each recording of the player's
// input, played back headless by the real engine, wins its mission by the
// mission's own rule at the frame it ends (and is open one check before),
// and is what its script records, with the same picture at every frame.
// And the crash, which loses every one of them.
//
// Built with the sanitizers each flight is played once, for at most its first
// 11 400 frames (the engine runs many times slower there): the take-off, the
// route and the attack without a finding is what counts.
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <map>
#include <ostream>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <vector>

namespace {

using testsupport::TempDir;

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
#else
constexpr bool kSanitized = false;
#endif

// Frames of a flight played in a sanitizer build.
constexpr int kSanitizedFrames = 11400;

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
    std::string Value(const std::string& key) const {
        auto it = values.find(key);
        return it == values.end() ? "(none)" : it->second;
    }
};

struct Flight {
    int mission;
    int frames;  // the recording's length: the frame of success and 40 more
    int won;     // the frame the mission is won at
    const char* what;
};

std::ostream& operator<<(std::ostream& out, const Flight& f) {
    return out << "mission " << f.mission << ": " << f.what;
}

std::string Name(const Flight& f) {
    char name[16];
    std::snprintf(name, sizeof name, "m%02d-win", f.mission);
    return name;
}

class MissionFlight : public ::testing::TestWithParam<Flight> {
protected:
    Report Zevrun(const std::string& args) {
        const std::string out = dir / "out.txt", err = dir / "err.txt";
        const std::string cmd = "env ZEVVESK_REGISTRY=" + Quote(dir / "registry") + " " +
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
    // The load-out the recording's note names, as zevrun takes it.
    std::string NotedLoadOut(const std::string& note) {
        std::istringstream in(testsupport::ReadText(note));
        for (std::string line; std::getline(in, line);) {
            if (line.rfind("loadout ", 0) != 0) continue;
            std::string list = line.substr(8);
            for (char& c : list) c = c == ' ' ? ',' : c;
            return list;
        }
        return "";
    }

    TempDir dir;
};

TEST_P(MissionFlight, WinsByItsRuleAndReplaysFrameForFrame) {
    const Flight& f = GetParam();
    const std::string rec = kFlights + Name(f) + ".rec";
    if (kSanitized) {
        // The take-off, the route and (for the attacks) the release, without
        // a finding; an escort's long laps add nothing the sanitizers see.
        const int frames = f.frames < kSanitizedFrames ? f.frames : kSanitizedFrames;
        const Report a = Zevrun("--play " + Quote(rec) + " --frames " + std::to_string(frames));
        ASSERT_EQ(a.status, 0) << f << "\n" << a.err;
        EXPECT_EQ(a.Value("result"), f.frames <= kSanitizedFrames ? "success" : "undecided") << f;
        return;
    }
    const Report a = Zevrun("--play " + Quote(rec) + " --checksums " + Quote(dir / "a.txt"));
    ASSERT_EQ(a.status, 0) << f << "\n" << a.err;
    EXPECT_EQ(a.Value("result"), "success") << f;
    EXPECT_EQ(a.Value("frames"), std::to_string(f.frames)) << f;

    // Won at its frame, not before: one check earlier the mission is open.
    const Report before = Zevrun("--play " + Quote(rec) + " --frames " + std::to_string(f.won - 32));
    ASSERT_EQ(before.status, 0) << before.err;
    EXPECT_EQ(before.Value("result"), "undecided") << f;

    // The script records the same input and flies the same frames, with the
    // same picture at every frame.
    const auto lines = Lines(dir / "a.txt");
    ASSERT_EQ(lines.size(), size_t(f.frames));
    const Report made = Zevrun("--mission " + std::to_string(f.mission) + " --pair main --device 2 --frames " +
                               std::to_string(f.frames) + " --script " + Quote(kFlights + Name(f) + ".txt") +
                               " --loadout " + NotedLoadOut(rec + ".mission") + " --record " +
                               Quote(dir / "made.rec") + " --checksums " + Quote(dir / "c.txt"));
    ASSERT_EQ(made.status, 0) << made.err;
    EXPECT_EQ(made.Value("result"), "success") << f;
    EXPECT_EQ(testsupport::ReadText(dir / "made.rec"), testsupport::ReadText(rec)) << f;
    EXPECT_EQ(testsupport::ReadText(dir / "made.rec.mission"), testsupport::ReadText(rec + ".mission")) << f;
    EXPECT_EQ(Lines(dir / "c.txt"), lines) << f;
}

// One row per flight.
INSTANTIATE_TEST_SUITE_P(
    Flights, MissionFlight,
    ::testing::Values(Flight{1, 32678, 32638, "laps over the convoy's road until it reaches the relief point"},
                      Flight{2, 11526, 11486, "a Mk84 on each of two passes over the moving column's trucks"},
                      Flight{3, 11334, 11294, "two Mk82s on the bridge long before the column crosses"},
                      Flight{4, 6566, 6526, "one release of a Mk84 on the radar, fifteen seconds before the win"},
                      Flight{6, 11494, 11454, "four Sidewinders on the escort and two transports, the gun on the third"},
                      Flight{7, 19622, 19582, "laps over the rescue truck's road until it reaches the crew"}),
    [](const ::testing::TestParamInfo<Flight>& info) { return "Mission" + std::to_string(info.param.mission); });

// The crash loses every combat mission: the player takes off, pulls up and
// pushes the stick fully forward into the ground, and the mission is lost
// when the aircraft hits it, long before any target is reached.
class MissionCrash : public MissionFlight {};

TEST_P(MissionCrash, LosesTheMission) {
    const Flight& f = GetParam();
    const std::string script = dir / "crash.txt";
    const std::string text =
        "1 down =\n2 up =\n200 down =\n260 up =\n510 down kp2\n516 up kp2\n800 down kp8\n840 up kp8\n";
    testsupport::WriteBytes(script, std::vector<uint8_t>(text.begin(), text.end()));
    const Report r = Zevrun("--mission " + std::to_string(f.mission) +
                            " --pair main --device 2 --loadout default --frames 3000 --until-result --script " +
                            Quote(script));
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.Value("result"), "failure") << f;
    EXPECT_LE(std::stoi(r.Value("frames")), f.won) << f;
    // Nothing of the aircraft is left for the map to show.
    EXPECT_EQ(r.Value("altitude-ft"), "(none)") << f;
}

INSTANTIATE_TEST_SUITE_P(Missions, MissionCrash,
                         ::testing::Values(Flight{0, 0, 1100, "crash"}, Flight{1, 0, 1100, "crash"},
                                           Flight{2, 0, 1100, "crash"}, Flight{3, 0, 1100, "crash"},
                                           Flight{4, 0, 1100, "crash"}, Flight{5, 0, 1100, "crash"},
                                           Flight{6, 0, 1100, "crash"}, Flight{7, 0, 1100, "crash"}),
                         [](const ::testing::TestParamInfo<Flight>& info) {
                             return "Mission" + std::to_string(info.param.mission);
                         });

}  // namespace
