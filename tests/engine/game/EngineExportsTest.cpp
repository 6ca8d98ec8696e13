#include "engine/core/EngineFixture.h"

#include "support/HostBlocks.h"

#include "engine/game/EngineExports.h"
#include "engine/core/EngineState.h"
#include "engine/core/Heap.h"
#include "engine/core/Module.h"
#include "engine/core/Random.h"

#include <dlfcn.h>

#include <cstring>

using namespace sim;
using testsupport::HostBlocks;

namespace {

using EngineExports = EngineTest;

TEST_F(EngineExports, StartNeedsATableAndSeedsTheGenerator) {
    const RandomState zero{};
    EXPECT_EQ(SIM_Start(12345), 0u);
    EXPECT_EQ(std::memcmp(&gEngine.random, &zero, sizeof zero), 0);  // not seeded

    HostBlocks host;
    ASSERT_EQ(SIM_Init(&host.table), 1u);
    // No world can be built from the table yet, so the start fails, but only
    // after seeding.
    EXPECT_EQ(SIM_Start(12345), 0u);
    EXPECT_EQ(Random16(), 14240);
}

TEST_F(EngineExports, NamesComeFromTheWorldPool) {
    EXPECT_EQ(SIM_GetName(0), nullptr);  // no world

    static const char pool[] = "\0CGun\0Zev";  // 10 bytes used
    gEngine.worldPool = {pool, 10};
    struct Case { uint32_t atom; const char* want; };
    const Case cases[] = {
        {1, "CGun"},
        {6, "Zev"},        // the last atom
        {0, ""},
        {10, ""},          // the used length exactly
        {0xFFFF, ""},
        {0x10006, "Zev"},  // the atom is the low 16 bits
    };
    for (const Case& c : cases) {
        const char* name = SIM_GetName(c.atom);
        ASSERT_NE(name, nullptr) << c.atom;
        EXPECT_STREQ(name, c.want) << c.atom;
    }
    EXPECT_EQ(SIM_GetName(6), pool + 6);
}

TEST_F(EngineExports, MallocAndFreeUseTheEngineHeap) {
    const uint32_t blocks = HeapLiveBlocks();
    void* p = SIM_Malloc(300);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(HeapLiveBlocks(), blocks + 1);
    // The engine grows the program's copies with its own reallocation.
    p = MemRealloc(p, 600);
    ASSERT_NE(p, nullptr);
    SIM_Free(p);
    EXPECT_EQ(HeapLiveBlocks(), blocks);
}

TEST_F(EngineExports, ModuleHandleIsTheModuleHoldingTheEngine) {
    Dl_info info{};
    ASSERT_NE(dladdr(reinterpret_cast<void*>(&SIM_Init), &info), 0);
    EXPECT_NE(ModuleHandle(), nullptr);
    EXPECT_EQ(ModuleHandle(), info.dli_fbase);
}

} // namespace
