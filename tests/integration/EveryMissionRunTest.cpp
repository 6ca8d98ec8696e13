// Every mission of the sample world flown 5 000 frames in zevrun, headless,
// with synthetic key and mouse input: each starts, runs until its frames are
// shown or its result is decided, and exits cleanly.  Built with the
// sanitizers, zevrun stops with a failing status at the first finding, so
// the same test there is the sanitizer pass over every mission's world, its
// computer-flown aircraft, ground fire and effects.
//
// And every single-player mission left alone (no input, the player's
// aircraft standing on the runway) for up to 60 000 frames, ticking without
// drawing: each ends as its own rule says it must when nobody acts, stated
// per mission below (undecided, or decided within a window of frames by a
// named cause), and any other outcome fails.
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <ostream>
#include <sstream>
#include <string>
#include <sys/wait.h>

using testsupport::TempDir;

namespace {

struct MissionRun {
    int number;
    const char* pair;
};

std::map<std::string, std::string> Fly(const TempDir& dir, int number, const char* pair, const std::string& args,
                                       int& status) {
    const std::string cmd = "env ZEVVESK_REGISTRY='" + std::string(dir / "registry") + "' '" +
                            std::string(ZEV_BIN_DIR) + "/zevrun' --mission " + std::to_string(number) +
                            " --pair " + pair + " " + args + " 2>&1";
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

TEST_P(EveryMissionRun, FiveThousandFramesOrItsResult) {
    TempDir dir;
    int status = 0;
    auto report = Fly(dir, GetParam().number, GetParam().pair, "--frames 5000 --input 7", status);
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

INSTANTIATE_TEST_SUITE_P(
    Missions, EveryMissionRun,
    ::testing::Values(MissionRun{0, "main"}, MissionRun{1, "main"}, MissionRun{2, "main"}, MissionRun{3, "main"},
                      MissionRun{4, "main"}, MissionRun{5, "main"}, MissionRun{6, "main"}, MissionRun{7, "main"},
                      MissionRun{8, "main"}, MissionRun{9, "main"}, MissionRun{10, "main"}, MissionRun{11, "main"},
                      MissionRun{14, "net"}, MissionRun{15, "net"}, MissionRun{16, "net"}, MissionRun{17, "net"},
                      MissionRun{18, "training"}, MissionRun{19, "training"}, MissionRun{20, "training"},
                      MissionRun{21, "training"}),
    [](const ::testing::TestParamInfo<MissionRun>& info) { return "Mission" + std::to_string(info.param.number); });

// A mission left alone: its result, and for a decided one the window of
// frames it is decided in and why.
struct LeftAlone {
    int number;
    const char* pair;
    const char* result;  // "undecided", "success" or "failure"
    int from, to;        // the frame of a decided result lies in [from, to]
    const char* cause;
};

std::ostream& operator<<(std::ostream& out, const LeftAlone& m) {
    return out << "mission " << m.number << " (" << m.cause << ")";
}

class EveryMissionLeftAlone : public ::testing::TestWithParam<LeftAlone> {};

TEST_P(EveryMissionLeftAlone, EndsAsItsRuleSays) {
    const LeftAlone& m = GetParam();
    TempDir dir;
    int status = 0;
    auto report = Fly(dir, m.number, m.pair, "--frames 60000 --until-result --no-render", status);
    ASSERT_TRUE(WIFEXITED(status)) << report["(output)"];
    ASSERT_EQ(WEXITSTATUS(status), 0) << report["(output)"];
    ASSERT_FALSE(report["frames"].empty()) << report["(output)"];
    const int frames = std::stoi(report["frames"]);
    EXPECT_EQ(report["result"], m.result) << m << ", frame " << frames;
    if (std::string(m.result) == "undecided") {
        EXPECT_EQ(frames, 60000) << m;
    } else {
        EXPECT_GE(frames, m.from) << m;
        EXPECT_LE(frames, m.to) << m;
    }
}

// One row per mission.  The vehicles drive at about 24 knots (mission 2's
// at 19, mission 3's at 17); nothing of the enemy's shoots at them.
INSTANTIATE_TEST_SUITE_P(
    Missions, EveryMissionLeftAlone,
    ::testing::Values(
        LeftAlone{0, "main", "undecided", 0, 0, "the headquarters and tanks stand"},
        LeftAlone{1, "main", "success", 30000, 36000, "the convoy reaches the relief point by itself"},
        LeftAlone{2, "main", "failure", 42000, 50000, "the supply column reaches its depot"},
        LeftAlone{3, "main", "failure", 36000, 42000, "the column crosses the river and deploys"},
        LeftAlone{4, "main", "failure", 10000, 14000, "the raiders bomb the friendly camp"},
        LeftAlone{5, "main", "undecided", 0, 0, "the factory and its lorries stand"},
        LeftAlone{6, "main", "undecided", 0, 0, "the transports fly on with their paratroops"},
        LeftAlone{7, "main", "success", 18000, 21000, "the rescue truck reaches the crew by itself"},
        LeftAlone{8, "main", "undecided", 0, 0, "the missile sites stand"},
        LeftAlone{9, "main", "undecided", 0, 0, "the depot's tanks and fuel tanks stand"},
        LeftAlone{10, "main", "undecided", 0, 0, "the road bridge stands"},
        LeftAlone{11, "main", "undecided", 0, 0, "the power station stands"},
        LeftAlone{14, "net", "undecided", 0, 0, "a network arena has no rule"},
        LeftAlone{15, "net", "undecided", 0, 0, "a network arena has no rule"},
        LeftAlone{16, "net", "undecided", 0, 0, "a network arena has no rule"},
        LeftAlone{17, "net", "undecided", 0, 0, "a network arena has no rule"},
        LeftAlone{18, "training", "undecided", 0, 0, "the trainee's Zev stays on the runway"},
        LeftAlone{19, "training", "failure", 400, 1500, "the air start, nobody flying, crashes short of the base"},
        LeftAlone{20, "training", "undecided", 0, 0, "the range's targets stand"},
        LeftAlone{21, "training", "undecided", 0, 0, "the bunker and the fuel tank stand"}),
    [](const ::testing::TestParamInfo<LeftAlone>& info) { return "Mission" + std::to_string(info.param.number); });

}  // namespace
