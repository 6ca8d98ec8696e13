// Every mission of the sample world run 5 000 frames in zevrun, headless:
// with no input at all each ends as its row says (undecided, or lost by its
// rule's named cause within a bound of frames; none is won by doing
// nothing), and with synthetic key and mouse input each starts, runs until
// its frames are shown or its result is decided, and exits cleanly.  Built
// with the sanitizers, zevrun stops with a failing status at the first
// finding, so the same tests there are the sanitizer pass over every
// mission's world, its computer-flown aircraft, ground fire and effects.
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <sstream>
#include <string>
#include <sys/wait.h>

using testsupport::TempDir;

namespace {

// How a mission ends when nobody touches the controls.
enum class Idle {
    Undecided,  // nothing decides it in 5 000 frames
    Crash,      // lost: the player's aircraft crashes (no aircraft is left to report)
    Lost,       // lost by the rule's own cause, named in the row
};

struct MissionRun {
    int number;
    const char* pair;
    Idle idle;
    int lostBy;         // Crash, Lost: the result is decided by this frame
    const char* cause;  // what the rule sees
};

std::map<std::string, std::string> Fly(const TempDir& dir, const MissionRun& m, int& status, bool input) {
    const std::string cmd = "env ZEVVESK_REGISTRY='" + std::string(dir / "registry") + "' '" +
                            std::string(ZEV_BIN_DIR) + "/zevrun' --mission " + std::to_string(m.number) +
                            " --pair " + m.pair + " --frames 5000 " + (input ? "--input 7" : "--until-result") +
                            " 2>&1";
    std::map<std::string, std::string> report;
    FILE* pipe = popen(cmd.c_str(), "r");
    if (!pipe) {
        status = -1;
        return report;
    }
    char line[512];
    std::string all;
    while (std::fgets(line, sizeof line, pipe)) {
        all += line;
        std::istringstream in(line);
        std::string key, value;
        if (in >> key >> value) report[key] = value;
    }
    status = pclose(pipe);
    report["(output)"] = all;
    return report;
}

class EveryMissionRun : public ::testing::TestWithParam<MissionRun> {};

TEST_P(EveryMissionRun, WithNoInputEndsAsItsRowSays) {
    const MissionRun& m = GetParam();
    TempDir dir;
    int status = 0;
    auto report = Fly(dir, m, status, false);
    ASSERT_TRUE(WIFEXITED(status)) << report["(output)"];
    ASSERT_EQ(WEXITSTATUS(status), 0) << report["(output)"];
    ASSERT_FALSE(report["frames"].empty()) << report["(output)"];
    const int frames = std::stoi(report["frames"]);
    switch (m.idle) {
    case Idle::Undecided:
        EXPECT_EQ(report["result"], "undecided") << report["(output)"];
        EXPECT_EQ(frames, 5000);
        break;
    case Idle::Crash:
    case Idle::Lost:
        EXPECT_EQ(report["result"], "failure") << m.cause << "\n" << report["(output)"];
        EXPECT_LE(frames, m.lostBy) << m.cause;
        // The crash leaves no aircraft of the player's to report; the other
        // causes leave it standing where it started.
        EXPECT_EQ(report.count("altitude-ft") == 0, m.idle == Idle::Crash) << m.cause << "\n" << report["(output)"];
        break;
    }
}

TEST_P(EveryMissionRun, FiveThousandFramesOfSyntheticInputOrItsResult) {
    TempDir dir;
    int status = 0;
    auto report = Fly(dir, GetParam(), status, true);
    ASSERT_TRUE(WIFEXITED(status)) << report["(output)"];
    ASSERT_EQ(WEXITSTATUS(status), 0) << report["(output)"];
    ASSERT_FALSE(report["frames"].empty()) << report["(output)"];
    const int frames = std::stoi(report["frames"]);
    const std::string result = report["result"];
    EXPECT_GT(frames, 0);
    // A mission ends early only with its result decided.
    if (frames < 5000)
        EXPECT_TRUE(result == "success" || result == "failure") << frames << " frames, " << result;
    else
        EXPECT_EQ(frames, 5000);
}

// One row a mission.  Missions 0 to 7: the combat missions' rows (see the
// flights-a branch for their mended outcomes); the rest: 8 to 11 the
// ground-attack missions, 14 to 17 the network arenas (no rule), 18 to 21
// the training missions.
INSTANTIATE_TEST_SUITE_P(
    Missions, EveryMissionRun,
    ::testing::Values(
        MissionRun{0, "main", Idle::Undecided, 0, ""},
        MissionRun{1, "main", Idle::Lost, 100, "three of the convoy's trucks destroyed"},
        MissionRun{2, "main", Idle::Undecided, 0, ""},
        MissionRun{3, "main", Idle::Undecided, 0, ""},
        MissionRun{4, "main", Idle::Lost, 2500, "the raiders' bombs destroy a bunker of the friendly camp"},
        MissionRun{5, "main", Idle::Undecided, 0, ""},
        MissionRun{6, "main", Idle::Undecided, 0, ""},
        MissionRun{7, "main", Idle::Lost, 1500, "the rescue truck gone or dead"},
        MissionRun{8, "main", Idle::Undecided, 0, ""},
        MissionRun{9, "main", Idle::Undecided, 0, ""},
        MissionRun{10, "main", Idle::Undecided, 0, ""},
        MissionRun{11, "main", Idle::Undecided, 0, ""},
        MissionRun{14, "net", Idle::Undecided, 0, ""},
        MissionRun{15, "net", Idle::Undecided, 0, ""},
        MissionRun{16, "net", Idle::Undecided, 0, ""},
        MissionRun{17, "net", Idle::Undecided, 0, ""},
        MissionRun{18, "training", Idle::Undecided, 0, ""},
        MissionRun{19, "training", Idle::Crash, 1000, "the air start, nobody flying, crashes short of the base"},
        MissionRun{20, "training", Idle::Undecided, 0, ""},
        MissionRun{21, "training", Idle::Undecided, 0, ""}),
    [](const ::testing::TestParamInfo<MissionRun>& info) { return "Mission" + std::to_string(info.param.number); });

}  // namespace
