// The built engine library as the program sees it: what it exports, and that
// each load starts afresh and really goes away when closed.
#include "support/HostBlocks.h"

#include "abi/Exports.h"

#include <dlfcn.h>
#include <malloc.h>
#if defined(__SANITIZE_ADDRESS__)
// From the address sanitizer's run-time.
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#endif

#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <sstream>
#include <string>

using testsupport::HostBlocks;
using testsupport::IdleOf;

namespace {

const std::string kLibrary = std::string(ZEV_BIN_DIR) + "/zevsim.so";

// The six exports of one load of the library.
struct Engine {
    void* handle = nullptr;
    zabi::SIM_InitFn* Init = nullptr;
    zabi::SIM_StartFn* Start = nullptr;
    zabi::SIM_ProcessEventFn* ProcessEvent = nullptr;
    zabi::SIM_GetNameFn* GetName = nullptr;
    zabi::SIM_MallocFn* Malloc = nullptr;
    zabi::SIM_FreeFn* Free = nullptr;

    template <class F>
    void Bind(F*& fn, const char* name) {
        fn = reinterpret_cast<F*>(dlsym(handle, name));
        ASSERT_NE(fn, nullptr) << name;
    }

    void Open() {
        handle = dlopen(kLibrary.c_str(), RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(handle, nullptr) << dlerror();
        Bind(Init, "SIM_Init");
        Bind(Start, "SIM_Start");
        Bind(ProcessEvent, "SIM_ProcessEvent");
        Bind(GetName, "SIM_GetName");
        Bind(Malloc, "SIM_Malloc");
        Bind(Free, "SIM_Free");
    }

    void Close() {
        ASSERT_EQ(dlclose(handle), 0) << dlerror();
        handle = nullptr;
        // Gone from the process: asking for it without loading finds nothing.
        void* still = dlopen(kLibrary.c_str(), RTLD_NOW | RTLD_NOLOAD);
        EXPECT_EQ(still, nullptr) << "the engine library stayed loaded";
        if (still)
            dlclose(still);
    }
};

// Bytes the process's allocator holds at the moment.
size_t AllocatedBytes() {
#if defined(__SANITIZE_ADDRESS__)
    return __sanitizer_get_current_allocated_bytes();
#else
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
#endif
}

TEST(EngineLibrary, ExportsExactlyTheSixFunctions) {
    const std::string command = "nm -D --defined-only '" + kLibrary + "' 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string output;
    char buffer[512];
    while (size_t n = fread(buffer, 1, sizeof buffer, pipe))
        output.append(buffer, n);
    ASSERT_EQ(pclose(pipe), 0) << output;

    std::set<std::string> symbols;
    std::istringstream lines(output);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        std::string address, type, name;
        fields >> address >> type >> name;
        if (!name.empty())
            symbols.insert(name);
    }
    const std::set<std::string> want(std::begin(zabi::kExportNames), std::end(zabi::kExportNames));
    EXPECT_EQ(symbols, want) << output;

    Engine engine;
    ASSERT_NO_FATAL_FAILURE(engine.Open());
    for (const char* internal : {"_ZN3sim10SeedRandomEj", "_ZN3sim7gEngineE", "_ZN3sim8MemAllocEj"})
        EXPECT_EQ(dlsym(engine.handle, internal), nullptr) << internal;
    ASSERT_NO_FATAL_FAILURE(engine.Close());
}

TEST(EngineLibrary, EachLoadStartsAfreshAndUnloadReleasesTheHeap) {
    constexpr uint32_t kLeftOver = 64u << 20;
    const size_t allocatedBefore = AllocatedBytes();

    HostBlocks first;
    first.sim.runWord = zabi::kRunFast;
    first.sim.extraTicks = 77;

    Engine engine;
    ASSERT_NO_FATAL_FAILURE(engine.Open());
    EXPECT_EQ(engine.Start(5), 0u);  // no table yet
    EXPECT_EQ(engine.GetName(0), nullptr);
    ASSERT_EQ(engine.Init(&first.table), 1u);
    ASSERT_NE(IdleOf(first.net), nullptr);
    first.net.NetInfoIdle();
    engine.ProcessEvent(0, 0, nullptr, 0);
    EXPECT_EQ(first.sim.extraTicks, 0);  // fast time counted its extra ticks down
    EXPECT_EQ(engine.Start(5), 0u);      // no world can be built yet
    // Memory the program never gives back goes with the library.
    void* kept = engine.Malloc(kLeftOver);
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(engine.Malloc(0xFFFFFFFFu), nullptr);
    EXPECT_GE(AllocatedBytes(), allocatedBefore + kLeftOver);
    ASSERT_NO_FATAL_FAILURE(engine.Close());
    EXPECT_LT(AllocatedBytes(), allocatedBefore + (1u << 20));

    // The second load knows nothing of the first one's table.
    first.net.NetInfoIdle = nullptr;
    first.sim.extraTicks = 77;
    ASSERT_NO_FATAL_FAILURE(engine.Open());
    EXPECT_EQ(engine.Start(5), 0u);
    engine.ProcessEvent(1, 1, nullptr, 0);
    EXPECT_EQ(first.sim.extraTicks, 77);
    EXPECT_EQ(engine.GetName(0), nullptr);

    HostBlocks incomplete;
    incomplete.table.blocks[5] = nullptr;  // no "netinfo"
    EXPECT_EQ(engine.Init(&incomplete.table), 0u);
    engine.ProcessEvent(0, 0, nullptr, 0);
    EXPECT_EQ(first.sim.extraTicks, 77);

    HostBlocks second;
    ASSERT_EQ(engine.Init(&second.table), 1u);
    EXPECT_NE(IdleOf(second.net), nullptr);
    EXPECT_EQ(IdleOf(first.net), nullptr);
    ASSERT_NO_FATAL_FAILURE(engine.Close());
}

} // namespace
