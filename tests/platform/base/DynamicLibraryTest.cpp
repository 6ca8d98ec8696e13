/*
 * Tests loading a shared library by absolute path and finding files beside the running program.
 * The library tests open a fixture engine, look up symbols, and ask the system loader itself
 * whether the file is still mapped, so that a released handle is proved and not just reported. The
 * last test covers the program folder that such absolute paths can be built from.
 */
#include "platform/base/DynamicLibrary.h"
#include "platform/base/ProgramPath.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace {

const std::string kEngine = ZEV_BUILD_DIR "/fixtures/fake_engine.so";

// Whether the loader still has the library mapped (without mapping it).
bool Mapped(const std::string& path) {
    // RTLD_NOLOAD returns a handle only if the library is already resident, but that handle still
    // adds a reference. Without the dlclose, the probe itself would keep the library mapped.
    void* h = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (h) dlclose(h);
    return h != nullptr;
}

TEST(DynamicLibrary, OpensByAbsolutePathAndReleasesOnClose) {
    plat::DynamicLibrary lib;
    ASSERT_TRUE(lib.Open(kEngine)) << lib.Error();
    EXPECT_TRUE(lib.IsOpen());
    EXPECT_TRUE(Mapped(kEngine));
    EXPECT_NE(lib.Symbol("SIM_Init"), nullptr);
    EXPECT_TRUE(lib.Error().empty());

    EXPECT_EQ(lib.Symbol("SIM_NoSuchExport"), nullptr);
    EXPECT_NE(lib.Error().find("SIM_NoSuchExport"), std::string::npos) << lib.Error();

    lib.Close();
    EXPECT_FALSE(lib.IsOpen());
    EXPECT_FALSE(Mapped(kEngine));
    EXPECT_EQ(lib.Symbol("SIM_Init"), nullptr);
    lib.Close();  // a second close does nothing
}

TEST(DynamicLibrary, RefusesNamesThatWouldSearchTheLibraryPath) {
    // None of these begins with a slash. The loader could find libc.so.6 by searching, so its
    // refusal shows that the name is rejected first.
    for (const char* name : {"fake_engine.so", "libc.so.6", "./fake_engine.so", ""}) {
        plat::DynamicLibrary lib;
        EXPECT_FALSE(lib.Open(name)) << name;
        EXPECT_FALSE(lib.IsOpen());
        EXPECT_NE(lib.Error().find("absolute"), std::string::npos) << lib.Error();
    }
}

TEST(DynamicLibrary, MissingFileGivesTheLoadersReason) {
    plat::DynamicLibrary lib;
    EXPECT_FALSE(lib.Open(ZEV_BUILD_DIR "/fixtures/no_such_engine.so"));
    EXPECT_NE(lib.Error().find("no_such_engine.so"), std::string::npos) << lib.Error();
}

TEST(DynamicLibrary, MoveHandsOverTheHandle) {
    plat::DynamicLibrary a;
    ASSERT_TRUE(a.Open(kEngine));
    plat::DynamicLibrary b(std::move(a));
    EXPECT_FALSE(a.IsOpen());
    EXPECT_TRUE(b.IsOpen());
    EXPECT_TRUE(Mapped(kEngine));
    // Assigning over an open library has to release the handle it held, or the mapping would
    // outlive its owner.
    b = plat::DynamicLibrary();
    EXPECT_FALSE(Mapped(kEngine));
}

TEST(ProgramPath, NamesResolveInTheExecutablesFolder) {
    const std::string dir = plat::ProgramDirectory();
    ASSERT_FALSE(dir.empty());
    EXPECT_EQ(dir[0], '/');
    EXPECT_TRUE(std::filesystem::equivalent(dir, ZEV_BIN_DIR));  // test programs are built into bin/
    EXPECT_EQ(plat::InProgramDirectory("zevsim.so"), dir + "/zevsim.so");
    EXPECT_EQ(plat::InProgramDirectory("/opt/x.so"), "/opt/x.so");
}

} // namespace
