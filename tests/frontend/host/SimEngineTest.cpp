/*
 * Checks how the engine wrapper loads a shared library, hands out its entry points and lets the
 * library go. The loading tests call Load and read the result back through the entry getters,
 * Error and IsLoaded, while Mapped asks the dynamic loader itself. HeapToken stands for the
 * lifetime of one loaded library, so its expiry shows that Free or a second Load ended it.
 */
#include "FakeDevices.h"

#include "frontend/host/SimEngine.h"
#include "platform/base/ProgramPath.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

namespace vesk::test {
namespace {

// RTLD_NOLOAD yields a handle only for a library that is already in the process, so asking does
// not load it. A hit adds a reference, which dlclose drops again; otherwise the probe itself would
// keep the library mapped.
bool Mapped(const std::string& path) {
    void* h = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (h) dlclose(h);
    return h != nullptr;
}

bool AllEntries(const CSimEngine& e) {
    return e.SimFree() && e.SimGetName() && e.SimInit() && e.SimProcessEvent() && e.SimMalloc() &&
           e.SimStart();
}
// Not the negation of AllEntries: a half-filled set of entry points fails both.
bool NoEntries(const CSimEngine& e) {
    return !e.SimFree() && !e.SimGetName() && !e.SimInit() && !e.SimProcessEvent() && !e.SimMalloc() &&
           !e.SimStart();
}

TEST(SimEngine, LoadsTheSixExportsAndFreeReleasesTheLibrary) {
    FakeEngine engine;
    ASSERT_EQ(engine.Load(), 1) << engine.Error();
    EXPECT_TRUE(AllEntries(engine));
    EXPECT_STREQ(engine.CallGetName(7), "zev");
    EXPECT_FALSE(engine.HeapToken().expired());

    EXPECT_EQ(engine.Free(), 0);
    EXPECT_TRUE(NoEntries(engine));
    EXPECT_FALSE(engine.IsLoaded());
    EXPECT_TRUE(engine.HeapToken().expired());
    EXPECT_FALSE(Mapped(engine.Path()));
    // Without a library every call is a harmless no-op.
    EXPECT_EQ(engine.CallInit(nullptr), 0u);
    EXPECT_EQ(engine.CallStart(1), 0u);
    EXPECT_EQ(engine.CallMalloc(8), nullptr);
    EXPECT_EQ(engine.CallGetName(7), nullptr);
    engine.CallProcessEvent(1, 0, nullptr, 0);
    // The address is made up, so this holds only while CallFree passes nothing on without a
    // library.
    engine.CallFree(reinterpret_cast<void*>(0x1000));
}

TEST(SimEngine, ALibraryLackingAnExportIsReleasedAndRefused) {
    CSimEngine engine(FixturePath("fake_engine_no_start.so"));
    EXPECT_EQ(engine.Load(), 0);
    EXPECT_FALSE(engine.IsLoaded());
    EXPECT_TRUE(NoEntries(engine));
    EXPECT_FALSE(Mapped(engine.Path()));
    EXPECT_NE(engine.Error().find("SIM_Start"), std::string::npos) << engine.Error();
}

TEST(SimEngine, MissingLibraryIsRefused) {
    CSimEngine engine(FixturePath("no_such_engine.so"));
    EXPECT_EQ(engine.Load(), 0);
    EXPECT_FALSE(engine.Error().empty());
    EXPECT_TRUE(NoEntries(engine));
}

TEST(SimEngine, TheDefaultNameIsLookedForInTheProgramsFolderOnly) {
    CSimEngine engine;
    EXPECT_EQ(engine.Name(), "zevsim.so");
    EXPECT_EQ(engine.Path(), plat::ProgramDirectory() + "/zevsim.so");
}

TEST(SimEngine, ReloadGivesAFreshLibraryAndHeap) {
    FakeEngine engine;
    ASSERT_EQ(engine.Load(), 1);
    // The block is left unfreed on purpose: a count that survived the reload would show up in
    // LiveBlocks.
    engine.CallMalloc(4);
    std::weak_ptr<const void> first = engine.HeapToken();
    ASSERT_EQ(engine.Load(), 1);
    EXPECT_TRUE(first.expired());
    // The stand-in's state went with the first library.
    EXPECT_EQ(engine.LiveBlocks(), 0);
    EXPECT_EQ(engine.Log(), "");
}

} // namespace
} // namespace vesk::test
