/*
 * Checks that the program's folder is the one holding the running test executable, and that
 * splitting a path into its folder works on fixed examples.
 */
#include "platform/base/ProgramPath.h"

#include <gtest/gtest.h>

#include <filesystem>

TEST(ProgramPathTest, TheProgramDirectoryIsTheFolderOfTheExecutable) {
    const std::string exe = plat::ExecutablePath();
    EXPECT_EQ(std::filesystem::path(exe).filename(), "test_platform");
    EXPECT_TRUE(std::filesystem::equivalent(plat::ProgramDirectory(), ZEV_BIN_DIR));
    EXPECT_NE(plat::ProgramDirectory().back(), '/');
}

TEST(ProgramPathTest, FolderOf) {
    // A program directly in the root keeps the slash as its folder, and spaces are ordinary
    // characters.
    const std::pair<std::string, std::string> cases[] = {
        {"/opt/zev/zevvesk", "/opt/zev"},
        {"/zevvesk", "/"},
        {"zevvesk", ""},
        {"/a b/c d/x", "/a b/c d"},
    };
    for (const auto& [path, folder] : cases) EXPECT_EQ(plat::FolderOf(path), folder) << path;
}
