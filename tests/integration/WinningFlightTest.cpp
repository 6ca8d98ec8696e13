// Every recorded flight of tests/fixtures/flights (a .rec with its .mission
// note and the zevrun script it was recorded from) played back headless by
// the real engine: a winning flight (mNN-win) wins its mission by the
// mission's own rule, and the script records the same input again and flies
// the same picture at every frame.  Built with the sanitizers, the playback
// alone is the sanitizer pass over every winning flight.
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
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

const std::string kFlights = std::string(ZEV_SOURCE_DIR) + "/tests/fixtures/flights/";

std::string Quote(const std::string& s) {
    std::string out = "'";
    for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

// The winning flights in the folder, by name.
std::vector<std::string> WinningFlights() {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(kFlights)) {
        const std::string name = entry.path().filename().string();
        if (name.size() == 11 && name[0] == 'm' && name.compare(3, 8, "-win.rec") == 0)
            names.push_back(name.substr(0, 7));
    }
    std::sort(names.begin(), names.end());
    return names;
}

struct Report {
    int status = -1;
    std::string err;
    std::map<std::string, std::string> values;
};

class WinningFlightTest : public ::testing::TestWithParam<std::string> {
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
    TempDir dir;
};

TEST_P(WinningFlightTest, WinsItsMissionAndIsWhatItsScriptRecords) {
    const std::string name = GetParam();
    const std::string rec = kFlights + name + ".rec", script = kFlights + name + ".txt";
    ASSERT_TRUE(std::filesystem::exists(rec + ".mission")) << name;
    const Report played = Zevrun("--play " + Quote(rec) + " --checksums " + Quote(dir / "a.txt"));
    ASSERT_EQ(played.status, 0) << played.err;
    EXPECT_EQ(played.values.at("result"), "success") << name;
    // Built with the sanitizers the playback is what counts (the engine runs
    // many times slower there); the release and clang builds record again.
    if (kSanitized) return;

    // The script's run line: the mission, the device, the load-out and the
    // frames the recording was made with.
    const std::string text = testsupport::ReadText(script);
    const size_t run = text.find("# run: ");
    ASSERT_NE(run, std::string::npos) << script;
    const std::string args = text.substr(run + 7, text.find('\n', run) - run - 7);
    const Report made = Zevrun(args + " --script " + Quote(script) + " --record " + Quote(dir / "made.rec") +
                               " --checksums " + Quote(dir / "b.txt"));
    ASSERT_EQ(made.status, 0) << made.err;
    EXPECT_EQ(made.values.at("result"), "success");
    EXPECT_EQ(testsupport::ReadText(dir / "made.rec"), testsupport::ReadText(rec));
    EXPECT_EQ(testsupport::ReadText(dir / "made.rec.mission"), testsupport::ReadText(rec + ".mission"));
    const std::string a = testsupport::ReadText(dir / "a.txt"), b = testsupport::ReadText(dir / "b.txt");
    EXPECT_FALSE(a.empty());
    // The playback ends with the recording's last entry: it shows the
    // recorded run's frames as far as it goes.
    EXPECT_EQ(b.compare(0, a.size(), a), 0) << "the playback's pictures differ from the scripted run's";
    EXPECT_EQ(played.values.at("kills"), made.values.at("kills"));
}

// The demonstrations the build flies into the program's Missions folder are
// the winning flights that need no load-out: played as the main menu plays
// them (the mission from the file name's digits, no load-out), each wins.
// The same flights' playback runs under the sanitizers above, so this runs
// in the release and clang builds only.
TEST(Demonstrations, TheMenusDemonstrationsWinTheirMissions) {
    if (kSanitized) GTEST_SKIP() << "the winning flights' playback covers these under the sanitizers";
    const std::filesystem::path folder = std::filesystem::path(ZEV_BIN_DIR) / "Missions";
    std::vector<std::filesystem::path> demos;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        if (entry.path().extension() == ".dmo") demos.push_back(entry.path());
    std::sort(demos.begin(), demos.end());
    ASSERT_GE(demos.size(), 4u);
    TempDir dir;
    for (const auto& demo : demos) {
        const std::string name = demo.filename().string();
        const size_t digits = name.find_first_of("0123456789");
        ASSERT_NE(digits, std::string::npos) << name;
        const int mission = std::stoi(name.substr(digits));
        const std::string out = dir / "out.txt";
        const std::string cmd = "env ZEVVESK_REGISTRY=" + Quote(dir / "registry") + " " +
                                Quote(std::string(ZEV_BIN_DIR) + "/zevrun") + " --mission " + std::to_string(mission) +
                                " --play " + Quote(demo.string()) + " >" + Quote(out) + " 2>/dev/null";
        const int status = std::system(cmd.c_str());
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << name;
        std::istringstream lines(testsupport::ReadText(out));
        std::map<std::string, std::string> values;
        for (std::string key, value; lines >> key >> value;) values[key] = value;
        EXPECT_EQ(values["result"], "success") << name << " does not show its mission won";
    }
}

INSTANTIATE_TEST_SUITE_P(Flights, WinningFlightTest, ::testing::ValuesIn(WinningFlights()),
                         [](const ::testing::TestParamInfo<std::string>& info) {
                             std::string n = info.param;
                             n.erase(std::remove(n.begin(), n.end(), '-'), n.end());
                             return n;
                         });

} // namespace
