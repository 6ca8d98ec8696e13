#include "EngineFixture.h"

#include "engine/game/EngineExports.h"
#include "engine/core/GrowList.h"
#include "engine/core/Heap.h"
#include "engine/core/HeapObject.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <sys/mman.h>
#include <unistd.h>

using namespace sim;

namespace {

using HeapRoutines = EngineTest;

TEST_F(HeapRoutines, CompareCopyZero) {
    struct Case { const char* a; const char* b; uint32_t count; int32_t want; };
    const Case cases[] = {
        {"", "", 0, 0},
        {"x", "y", 0, 0},           // nothing compared
        {"ab", "ab", 2, 0},
        {"ab", "ac", 2, -1},
        {"ac", "ab", 2, 1},
        {"\x80", "\x7f", 1, 1},     // bytes compare unsigned
        {"\x01", "\xff", 1, -1},
        {"abcX", "abcY", 3, 0},     // stops at the count
        {"abcX", "abcY", 4, -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MemCompare(c.a, c.b, c.count), c.want) << c.a << " / " << c.b << " / " << c.count;

    char dst[9] = "........";
    EXPECT_EQ(MemCopy("abcdefgh", dst, 7), 7u);  // source first
    EXPECT_STREQ(dst, "abcdefg.");

    char block[8] = "abcdefg";
    EXPECT_EQ(MemZero(block + 1, 3), 0u);
    EXPECT_EQ(std::memcmp(block, "a\0\0\0efg", 8), 0);
}

TEST_F(HeapRoutines, CopyRunsFrontToBackWhenRegionsOverlap) {
    // Destination inside the source: the leading bytes repeat.
    char forward[] = "abcdef";
    EXPECT_EQ(MemCopy(forward, forward + 1, 4), 4u);
    EXPECT_STREQ(forward, "aaaaaf");
    char further[] = "abcdefgh";
    MemCopy(further, further + 2, 6);
    EXPECT_STREQ(further, "ababab" "ab");
    // Destination before the source: an ordinary move.
    char backward[] = "abcdef";
    MemCopy(backward + 1, backward, 4);
    EXPECT_STREQ(backward, "bcdeef");
}

TEST_F(HeapRoutines, TouchPagesMapsEveryPageOfTheRangeAndChangesNoByte) {
    const size_t page = size_t(sysconf(_SC_PAGESIZE));
    ASSERT_EQ(page, 4096u);
    // Three fresh pages side by side, none mapped until written, each a
    // mapping of its own (the middle one shared, so that they do not merge:
    // the system may map a larger block of one mapping at a fault).
    const size_t pages = 3;
    auto* area = static_cast<unsigned char*>(
        mmap(nullptr, pages * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
    ASSERT_NE(area, MAP_FAILED);
    ASSERT_EQ(mmap(area + page, page, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS | MAP_FIXED, -1, 0),
              area + page);
    unsigned char* const at[pages] = {area, area + page, area + 2 * page};
    const auto resident = [&] {
        std::string s;
        for (unsigned char* p : at) {
            unsigned char in = 0;
            EXPECT_EQ(mincore(p, page, &in), 0);
            s += (in & 1) ? '1' : '0';
        }
        return s;
    };
    ASSERT_EQ(resident(), "000");
    // Nothing for an empty range or none.
    TouchPages(at[0], 0);
    TouchPages(nullptr, page);
    EXPECT_EQ(resident(), "000");
    // From the middle of the first page to the first byte of the third.
    TouchPages(at[0] + 100, 2 * page - 99);
    EXPECT_EQ(resident(), "111");
    for (size_t i = 0; i < pages * page; ++i)
        ASSERT_EQ(area[i], 0) << i;
    munmap(area, pages * page);

    // Contents kept, the bytes around the range untouched.
    std::string bytes(3 * page + 10, '\0');
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<char>(i * 7 + 3);
    const std::string before = bytes;
    TouchPages(bytes.data() + 5, bytes.size() - 10);
    EXPECT_EQ(bytes, before);
}

using EngineHeap = EngineTest;

TEST_F(EngineHeap, RefusesWhatItCannotServe) {
    const uint32_t blocks = HeapLiveBlocks();
    const uint32_t bytes = HeapLiveBytes();
    for (uint32_t size : {0xFFFFFFFFu, 0x80000000u, kHeapLimit + 1}) {
        EXPECT_EQ(SIM_Malloc(size), nullptr) << size;
        EXPECT_EQ(MemAlloc(size), nullptr) << size;
        EXPECT_EQ(MemAllocZero(size), nullptr) << size;
    }
    EXPECT_EQ(HeapLiveBlocks(), blocks);
    EXPECT_EQ(HeapLiveBytes(), bytes);

    // A failed reallocation keeps the block as it was.
    auto* p = static_cast<char*>(MemAlloc(4));
    ASSERT_NE(p, nullptr);
    std::memcpy(p, "abc", 4);
    EXPECT_EQ(MemRealloc(p, 0xFFFFFFFFu), nullptr);
    EXPECT_STREQ(p, "abc");
    EXPECT_EQ(HeapLiveBytes(), bytes + 4);
    SIM_Free(p);
    EXPECT_EQ(HeapLiveBlocks(), blocks);
}

TEST_F(EngineHeap, BlocksAreAlignedAndZeroSizedBlocksAreDistinct) {
    void* a = SIM_Malloc(0);
    void* b = SIM_Malloc(0);
    void* c = MemAlloc(3);
    ASSERT_TRUE(a && b && c);
    EXPECT_NE(a, b);
    for (void* p : {a, b, c})
        EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % kHeapAlignment, 0u);
    SIM_Free(a);
    SIM_Free(b);
    MemFree(c);
    SIM_Free(nullptr);
    MemFree(nullptr);
}

TEST_F(EngineHeap, ZeroedAllocation) {
    // Dirty a block first so that a reused one would show.
    auto* dirty = static_cast<unsigned char*>(MemAlloc(256));
    ASSERT_NE(dirty, nullptr);
    std::memset(dirty, 0xA5, 256);
    MemFree(dirty);
    auto* p = static_cast<unsigned char*>(MemAllocZero(256));
    ASSERT_NE(p, nullptr);
    for (int i = 0; i < 256; ++i)
        ASSERT_EQ(p[i], 0) << i;
    MemFree(p);
}

TEST_F(EngineHeap, ReallocationKeepsContentsAndTheBlockList) {
    const uint32_t blocks = HeapLiveBlocks();
    const uint32_t bytes = HeapLiveBytes();
    void* before = MemAlloc(16);
    auto* grown = static_cast<uint8_t*>(MemRealloc(nullptr, 10));  // null: a new block
    void* after = MemAlloc(16);
    ASSERT_TRUE(before && grown && after);
    for (int i = 0; i < 10; ++i)
        grown[i] = static_cast<uint8_t>(i * 7);
    // Grow far enough that the block moves; the neighbours must stay linked.
    for (uint32_t size : {100u, 5000u, 300000u, 7u}) {
        grown = static_cast<uint8_t*>(MemRealloc(grown, size));
        ASSERT_NE(grown, nullptr);
        for (int i = 0; i < 7; ++i)
            ASSERT_EQ(grown[i], i * 7) << size;
    }
    EXPECT_EQ(HeapLiveBlocks(), blocks + 3);
    EXPECT_EQ(HeapLiveBytes(), bytes + 16 + 7 + 16);
    MemFree(before);
    MemFree(after);
    MemFree(grown);
    EXPECT_EQ(HeapLiveBlocks(), blocks);
    EXPECT_EQ(HeapLiveBytes(), bytes);
}

struct Probe : CHeapObject {
    static inline int constructed = 0;
    explicit Probe(int v) : value(v) { ++constructed; }
    virtual ~Probe() = default;
    int value;
};

struct Huge : CHeapObject {
    Huge() { ++Probe::constructed; }
    char bytes[1 << 20];
};

TEST_F(EngineHeap, ObjectsAndContainersLiveOnTheHeap) {
    const uint32_t blocks = HeapLiveBlocks();
    Probe* p = new Probe(5);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(HeapLiveBlocks(), blocks + 1);
    delete p;
    EXPECT_EQ(HeapLiveBlocks(), blocks);

    // Beyond the heap: null, and no constructor runs.
    Probe::constructed = 0;
    volatile size_t count = 5000;  // 5000 MiB
    Huge* many = new Huge[count];
    EXPECT_EQ(many, nullptr);
    EXPECT_EQ(Probe::constructed, 0);

    {
        HeapVector<int32_t> v;
        for (int32_t i = 0; i < 1000; ++i)
            v.push_back(i);
        HeapString s(200, 'z');
        EXPECT_GE(HeapLiveBytes(), 1000 * sizeof(int32_t) + 200);
        EXPECT_EQ(v[999], 999);
        EXPECT_EQ(s.back(), 'z');
    }
    EXPECT_EQ(HeapLiveBlocks(), blocks);

    HeapVector<char> tooBig;
    EXPECT_THROW(tooBig.reserve(size_t{kHeapLimit} + 1), std::bad_alloc);
}

TEST_F(EngineHeap, RunResetReleasesTheRunAndKeepsLibraryBlocks) {
    static constinit CGrowList<int32_t> registry{HeapScope::Library};
    for (int32_t i = 0; i < 20; ++i)
        ASSERT_TRUE(registry.Append(i));
    const uint32_t blocks = HeapLiveBlocks();
    const uint32_t bytes = HeapLiveBytes();

    // Left-overs of a run: loose blocks, an object, a grown block between them.
    void* a = SIM_Malloc(1000);
    auto* grown = MemAlloc(10);
    new Probe(1);
    grown = MemRealloc(grown, 100000);
    void* b = MemAllocZero(64);
    ASSERT_TRUE(a && grown && b);
    EXPECT_EQ(HeapLiveBlocks(), blocks + 4);

    ResetEngineRun();
    EXPECT_EQ(HeapLiveBlocks(), blocks);
    EXPECT_EQ(HeapLiveBytes(), bytes);
    ASSERT_EQ(registry.Count(), 20);
    for (int32_t i = 0; i < 20; ++i)
        EXPECT_EQ(registry[static_cast<int16_t>(i)], i);
    registry.Clear();
}

// Short-lived small blocks (what effects and shells are) are served again
// from their size class once freed: a churn of them costs the system heap no
// request after the first round, while the live counts stay exact, a block
// grown within its class stays put, and large blocks always go back.
TEST_F(EngineHeap, SmallBlocksAreRecycledWithoutSystemRequests) {
    const uint32_t blocks = HeapLiveBlocks();
    const uint32_t bytes = HeapLiveBytes();
    constexpr int kCount = 64;
    void* held[kCount];
    auto churn = [&] {
        for (int i = 0; i < kCount; ++i) {
            held[i] = MemAlloc(static_cast<uint32_t>(8 + (i * 37) % 900));
            ASSERT_NE(held[i], nullptr);
            std::memset(held[i], 0x5A, 8);
        }
        EXPECT_EQ(HeapLiveBlocks(), blocks + kCount);
        for (int i = kCount - 1; i >= 0; --i)
            MemFree(held[i]);
        EXPECT_EQ(HeapLiveBlocks(), blocks);
        EXPECT_EQ(HeapLiveBytes(), bytes);
    };
    churn();
    const uint32_t requests = HeapRequests();
    for (int round = 0; round < 10; ++round)
        churn();
    EXPECT_EQ(HeapRequests(), requests);

    // Within the size class (17..32 bytes) a resize keeps the block and its bytes.
    auto* grown = static_cast<char*>(MemAlloc(17));
    std::memcpy(grown, "sixteen letters!", 17);
    EXPECT_EQ(MemRealloc(grown, 32), grown);
    EXPECT_STREQ(grown, "sixteen letters!");
    EXPECT_EQ(HeapLiveBytes(), bytes + 32);
    MemFree(grown);

    // A large block is no class's: freeing it and asking again is a request.
    MemFree(MemAlloc(100000));
    const uint32_t beforeLarge = HeapRequests();
    MemFree(MemAlloc(100000));
    EXPECT_EQ(HeapRequests(), beforeLarge + 1);

    // A new run starts from the system heap again.
    ResetEngineRun();
    const uint32_t afterReset = HeapRequests();
    MemFree(MemAlloc(40));
    EXPECT_EQ(HeapRequests(), afterReset + 1);
}

} // namespace
