/*
 * Runs the built program once headless on a fresh registry, then opens that registry in the test's
 * own process and follows each program and system sound event from its key to a wave file that
 * must decode to at least one frame.
 */
#include "frontend/host/HostRoutines.h"
#include "frontend/host/SoundScheme.h"

#include "formats/Wave.h"
#include "platform/base/Registry.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <sys/wait.h>

namespace {

// The program writes the default scheme at its start, and every file the
// scheme names is in its Media folder as a sound the mixer plays.
TEST(ProgramSoundsTest, TheDefaultSchemeNamesTheMediaFolderSounds) {
    testsupport::TempDir dir;
    const std::string registry = dir / "registry";
    const std::string cmd = "ZEVVESK_REGISTRY='" + registry + "' XDG_RUNTIME_DIR='" + std::string(dir / "") + "' '" +
                            std::string(ZEV_BIN_DIR) + "/zevvesk' --headless";
    const int status = std::system(cmd.c_str());
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    // Set only after the program has ended, so the lookups below see what it wrote.
    plat::SetRegistryPath(registry);
    std::vector<std::string> keys;
    for (const char* event : vesk::ProgramSoundEvents()) keys.push_back(vesk::SchemeEventKey(event));
    for (const char* event : vesk::SystemSoundEvents()) keys.push_back(vesk::SystemSchemeEventKey(event));
    for (const std::string& key : keys) {
        // The event's name is the last part but one of its key: a key A\B\C gives the event A\B
        // and the file B.wav.
        const std::string event = key.substr(0, key.rfind('\\'));
        const std::string file = vesk::GetRegistryString(key, nullptr, 256);
        EXPECT_EQ(file, event.substr(event.rfind('\\') + 1) + ".wav");
        const std::vector<uint8_t> image = testsupport::ReadBytes(std::string(ZEV_BIN_DIR) + "/Media/" + file);
        ASSERT_FALSE(image.empty()) << file;
        const formats::Wave wave = formats::ReadPcmWave(image);
        EXPECT_GT(wave.frames(), 0u) << file;
    }
    plat::SetRegistryPath(dir / "gone");
}

} // namespace
