/*
 * Checks a growable array through its append, remove, index and clear calls, and watches the
 * engine heap's live-block counter to see when storage is taken and given back. The block checks
 * compare with a count read at the start of the same test, so no unrelated heap block may be taken
 * or freed in between. Expected contents sit in std::vector, which those counters do not see.
 */
#include "EngineFixture.h"

#include "engine/core/GrowList.h"
#include "engine/core/Heap.h"

#include <cstdint>
#include <vector>

using namespace sim;

namespace {

using GrowList = EngineTest;

// Copies the list by value, so that a check compares length, order and elements in one step.
std::vector<int32_t> Items(const CGrowList<int32_t>& list) {
    return {list.begin(), list.end()};
}

TEST_F(GrowList, GrowsByFifteenInOneArrayAndKeepsOrder) {
    const uint32_t blocks = HeapLiveBlocks();
    {
        CGrowList<int32_t> list;
        EXPECT_EQ(list.Capacity(), 0);
        EXPECT_EQ(HeapLiveBlocks(), blocks);  // nothing allocated before the first append
        std::vector<int32_t> want;
        // 46 is one past three full steps of 15, so the last append grows the array to 60, the
        // size the byte check below counts on.
        for (int32_t n = 1; n <= 46; ++n) {
            ASSERT_TRUE(list.Append(n * 3));
            want.push_back(n * 3);
            // 1..15 -> 15, 16..30 -> 30, ...
            ASSERT_EQ(list.Capacity(), (n + 14) / 15 * 15) << n;
            ASSERT_EQ(list.Count(), n);
        }
        EXPECT_EQ(Items(list), want);
        // Still one block after four allocations: each growth must release the array it replaces.
        EXPECT_EQ(HeapLiveBlocks(), blocks + 1);
        EXPECT_EQ(HeapLiveBytes() >= 60 * sizeof(int32_t), true);
    }
    EXPECT_EQ(HeapLiveBlocks(), blocks);  // the destructor freed the array
}

TEST_F(GrowList, RemovalClosesTheGapInOrder) {
    struct Case { std::vector<int32_t> start; int16_t removeAt; std::vector<int32_t> want; };
    // First, middle, last and sole element: the last two leave nothing to move down.
    const Case cases[] = {
        {{1, 2, 3, 4, 5}, 0, {2, 3, 4, 5}},
        {{1, 2, 3, 4, 5}, 2, {1, 2, 4, 5}},
        {{1, 2, 3, 4, 5}, 4, {1, 2, 3, 4}},
        {{7}, 0, {}},
    };
    for (const Case& c : cases) {
        CGrowList<int32_t> list;
        for (int32_t v : c.start)
            list.Append(v);
        list.RemoveAt(c.removeAt);
        EXPECT_EQ(Items(list), c.want) << "remove at " << c.removeAt;
        EXPECT_EQ(list.Capacity(), 15);  // the array stays
    }

    CGrowList<int32_t> list;
    for (int32_t v : {4, 8, 4, 9})
        list.Append(v);
    EXPECT_TRUE(list.Remove(4));  // the first match only
    EXPECT_EQ(Items(list), (std::vector<int32_t>{8, 4, 9}));
    EXPECT_FALSE(list.Remove(5));
    EXPECT_EQ(list.IndexOf(9), 2);
    EXPECT_EQ(list.IndexOf(5), -1);
    // Appending after removals goes to the end.
    list.Append(1);
    EXPECT_EQ(Items(list), (std::vector<int32_t>{8, 4, 9, 1}));
}

TEST_F(GrowList, HoldsRecordsAndPointers) {
#pragma pack(push, 1)
    struct Tag {
        uint32_t objectId;
        uint16_t atom;
    };
#pragma pack(pop)
    static_assert(sizeof(Tag) == 6);
    CGrowList<Tag> tags;
    // Twenty packed records cross the step from 15 to 30, so a growth must carry six-byte elements
    // over intact.
    for (uint32_t i = 0; i < 20; ++i)
        ASSERT_TRUE(tags.Append(Tag{1000 + i, static_cast<uint16_t>(i)}));
    tags.RemoveAt(0);
    EXPECT_EQ(tags.Count(), 19);
    EXPECT_EQ(tags[0].objectId, 1001u);
    // Record i now sits at index i - 1, so index 18 holds record 19.
    EXPECT_EQ(tags[18].atom, 19);

    int a = 0, b = 0;
    CGrowList<int*> pointers;
    pointers.Append(&a);
    pointers.Append(&b);
    EXPECT_EQ(pointers.IndexOf(&b), 1);
}

TEST_F(GrowList, RefusesToGrowPastTheSixteenBitCapacity) {
    CGrowList<int32_t> list;
    // 32760 is 2184 * 15; one more step would give 32775, beyond the 32767 a signed 16-bit count
    // can hold.
    for (int32_t i = 0; i < CGrowList<int32_t>::kMaxCapacity; ++i)
        ASSERT_TRUE(list.Append(i)) << i;
    EXPECT_EQ(list.Capacity(), 32760);
    EXPECT_FALSE(list.Append(-1));
    EXPECT_EQ(list.Count(), 32760);
    EXPECT_EQ(list.Capacity(), 32760);
    EXPECT_EQ(list[32759], 32759);
    // Room made by a removal is used again.
    list.RemoveAt(0);
    EXPECT_TRUE(list.Append(-1));
    EXPECT_EQ(list[32759], -1);
}

TEST_F(GrowList, ClearFreesTheArrayOnceAndTheListStaysUsable) {
    const uint32_t blocks = HeapLiveBlocks();
    CGrowList<int32_t> list;
    list.Append(1);
    list.Clear();
    EXPECT_EQ(HeapLiveBlocks(), blocks);
    EXPECT_EQ(list.Count(), 0);
    EXPECT_EQ(list.Capacity(), 0);
    // Clearing an empty list must not free the array a second time.
    list.Clear();
    list.Append(2);
    EXPECT_EQ(Items(list), (std::vector<int32_t>{2}));
}

} // namespace
