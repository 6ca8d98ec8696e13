// The engine's floors hold: no source of a floor includes a header of a
// floor above it.  The floors, lowest first: core and render, objects and
// aircraft, cockpit and views, game.  A folder of the engine that is not in
// the table fails too, so that a new one is given its floor.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

const std::map<std::string, int> kFloors = {
    {"core", 0}, {"render", 0}, {"objects", 1}, {"aircraft", 1}, {"cockpit", 2}, {"views", 2}, {"game", 3},
};

// Every include of an engine header that goes up a floor, as
// "folder/File.cpp:line includes engine/folder/Header.h".
std::vector<std::string> UpwardIncludes(const fs::path& engine) {
    static const std::regex include(R"re(^\s*#\s*include\s*"engine/([A-Za-z0-9_]+)/[^"]+")re");
    std::vector<std::string> found;
    for (const auto& [folder, floor] : kFloors) {
        const fs::path dir = engine / folder;
        if (!fs::is_directory(dir))
            continue;
        for (const auto& entry : fs::directory_iterator(dir)) {
            std::ifstream in(entry.path());
            std::string line;
            for (int n = 1; std::getline(in, line); ++n) {
                std::smatch m;
                if (!std::regex_search(line, m, include))
                    continue;
                const auto to = kFloors.find(m[1].str());
                if (to != kFloors.end() && to->second > floor)
                    found.push_back(folder + "/" + entry.path().filename().string() + ":" + std::to_string(n) +
                                    " includes " + line.substr(line.find('"')));
            }
        }
    }
    return found;
}

TEST(IncludeFloors, NoEngineSourceIncludesAHeaderOfAHigherFloor) {
    const fs::path engine = fs::path(ZEV_SOURCE_DIR) / "engine";
    ASSERT_TRUE(fs::is_directory(engine / "core"));
    std::vector<std::string> unknown;
    for (const auto& entry : fs::directory_iterator(engine)) {
        if (entry.is_directory() && !kFloors.count(entry.path().filename().string()))
            unknown.push_back(entry.path().filename().string());
    }
    EXPECT_TRUE(unknown.empty()) << "folders without a floor: " << ::testing::PrintToString(unknown);
    const std::vector<std::string> upward = UpwardIncludes(engine);
    EXPECT_TRUE(upward.empty()) << ::testing::PrintToString(upward);
}

} // namespace
