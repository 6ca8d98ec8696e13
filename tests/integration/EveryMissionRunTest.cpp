// Every mission of the sample world flown 5 000 frames in zevrun, headless,
// with synthetic key and mouse input: each starts, runs until its frames are
// shown or its result is decided, and exits cleanly.  Built with the
// sanitizers, zevrun stops with a failing status at the first finding, so
// the same test there is the sanitizer pass over every mission's world, its
// computer-flown aircraft, ground fire and effects.
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <sstream>
#include <string>
#include <sys/wait.h>

using testsupport::TempDir;

namespace {

struct MissionRun {
    int number;
    const char* pair;
};

std::map<std::string, std::string> Fly(const TempDir& dir, const MissionRun& m, int& status) {
    const std::string cmd = "env ZEVVESK_REGISTRY='" + std::string(dir / "registry") + "' '" +
                            std::string(ZEV_BIN_DIR) + "/zevrun' --mission " + std::to_string(m.number) +
                            " --pair " + m.pair + " --frames 5000 --input 7 2>&1";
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
    auto report = Fly(dir, GetParam(), status);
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

}  // namespace
