// The TrueType faces come from wherever the system's font configuration
// keeps them.
#include "platform/windows/Font.h"

#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

using namespace plat;

namespace {

TEST(FontFile, FollowsTheFontConfiguration) {
    const std::string system = TrueTypeFontFile(false, false);
    if (system.empty()) GTEST_SKIP() << "no scalable font installed";
    testsupport::TempDir dir;
    const std::string face = dir / "fonts/Face.ttf";
    std::filesystem::create_directories(dir / "fonts");
    std::filesystem::copy_file(system, face);
    {
        // The inner block closes the stream, so the configuration is completely written before the
        // variable points to it.
        std::ofstream conf(dir / "fonts.conf");
        conf << "<?xml version=\"1.0\"?>\n<fontconfig><dir>" << (dir / "fonts") << "</dir><cachedir>"
             << (dir / "cache") << "</cachedir></fontconfig>\n";
    }
    const char* before = std::getenv("FONTCONFIG_FILE");
    // Copied because setenv may invalidate the pointer from getenv; afterwards that pointer serves
    // just to tell whether the variable was set.
    const std::string saved = before ? before : "";
    setenv("FONTCONFIG_FILE", (dir / "fonts.conf").c_str(), 1);
    // The only face there stands in for every one asked for.
    EXPECT_EQ(TrueTypeFontFile(false, false), face);
    EXPECT_EQ(TrueTypeFontFile(true, true), face);
    if (before) setenv("FONTCONFIG_FILE", saved.c_str(), 1);
    else unsetenv("FONTCONFIG_FILE");
    // With the environment restored the first answer must come back, so a result found under one
    // configuration may not be kept for another.
    EXPECT_EQ(TrueTypeFontFile(false, false), system);
}

} // namespace
