/*
 * Runs the built program headless through the shell on a registry in a temporary folder and reads
 * the file back as text: the first run must create it, the second must keep a value edited in
 * between. A separate test looks for the folders beside the executable.
 */
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <sys/wait.h>

using testsupport::ReadText;
using testsupport::TempDir;

namespace {

// Makes one shell word of a path: a quote cannot stand inside single quotes, so each one closes
// them, adds an escaped quote and reopens them; it's becomes 'it'\''s'.
std::string Quote(const std::string& s) {
    std::string out = "'";
    for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

// Runs the built program headless with its registry in `registry` (and its
// single-copy lock beside it); the exit status.
int RunProgram(const std::string& registry) {
    const std::string folder = registry.substr(0, registry.rfind('/'));
    const std::string cmd = "ZEVVESK_REGISTRY=" + Quote(registry) + " XDG_RUNTIME_DIR=" + Quote(folder) + " " +
                            Quote(std::string(ZEV_BIN_DIR) + "/zevvesk") + " --headless";
    int status = std::system(cmd.c_str());
    // Exit codes run from 0 to 255, so -1 cannot pass for success.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

} // namespace

TEST(ProgramStartTest, AFirstRunWritesEveryPreferenceAndLaterRunsKeepThem) {
    TempDir dir;
    const std::string registry = dir / "config/zevvesk/registry";
    ASSERT_EQ(RunProgram(registry), 0);
    std::string text = ReadText(registry);
    for (const char* expect : {"[Software\\Quorvin\\Zev Vesk]", "[Software\\Quorvin\\Zev Vesk\\Preferences\\Combat]",
                               "[Software\\Quorvin\\Zev Vesk\\Preferences\\NetSettings]", "\"Terrain\"=dword:00000001",
                               "\"TimeOfDay\"=dword:00000001", "\"Protocol\"=\"\""})
        EXPECT_NE(text.find(expect), std::string::npos) << expect << " in\n" << text;

    // A value changed by hand is loaded and written back as it stands.
    const std::string from = "\"Terrain\"=dword:00000001";
    // 3 differs from the 1 a first run writes, so a run that put the default back would fail the
    // check below.
    text.replace(text.find(from), from.size(), "\"Terrain\"=dword:00000003");
    testsupport::WriteText(registry, text);
    ASSERT_EQ(RunProgram(registry), 0);
    EXPECT_NE(ReadText(registry).find("\"Terrain\"=dword:00000003"), std::string::npos);
}

TEST(ProgramStartTest, TheProgramsFoldersAreBesideIt) {
    for (const char* folder : {"Missions", "LoadOuts", "Media"})
        EXPECT_TRUE(std::filesystem::is_directory(std::string(ZEV_BIN_DIR) + "/" + folder)) << folder;
}
