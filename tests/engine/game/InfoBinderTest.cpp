/*
 * Checks how SIM_Init connects the engine to the information blocks of a host table. Binders look
 * up their blocks by name, and the pointers they find are kept in gEngine.blocks, which Kept()
 * reads back for comparison. A successful init also writes the engine's idle function into the net
 * block and returns the engine to its initial state. A refused init must leave the earlier table,
 * its pointers and the new host's blocks untouched.
 */
#include "engine/core/EngineFixture.h"

#include "support/HostBlocks.h"

#include "engine/game/BlockFunctions.h"
#include "engine/game/EngineExports.h"
#include "engine/core/EngineState.h"
#include "engine/game/InfoBinder.h"
#include "engine/core/Random.h"

#include <cstring>
#include <string>
#include <vector>

using namespace sim;
using testsupport::HostBlocks;
using testsupport::IdleOf;

namespace {

using InfoBinding = EngineTest;

// The block pointer each binder kept, in the order of zabi::kBlockNames.
std::vector<const void*> Kept() {
    const InfoBlocks& b = gEngine.blocks;
    // This order matches HostBlocks::Name(i), not the construction order of the binders. The name
    // is at the start of each block, so a block pointer and its name pointer compare equal as
    // addresses.
    return {b.simInfo, b.loadInfo, b.wayInfo, b.mapInfo, b.soundInfo, b.netInfo, b.hudInfo, b.panelInfo};
}

TEST_F(InfoBinding, BindersInConstructionOrder) {
    std::vector<std::string> names;
    for (const CInfoBinder* binder : BinderList())
        names.emplace_back(binder->BlockName());
    EXPECT_EQ(names, (std::vector<std::string>{"siminfo", "loadinfo", "wayinfo", "panelinfo",
                                               "soundinfo", "mapinfo", "hudinfo", "netinfo"}));
}

TEST_F(InfoBinding, FindsBlocksByExactNameAtTheLowestIndex) {
    char siminfoA[20] = "siminfo";
    char siminfoB[20] = "siminfo";
    char mixedCase[20] = "SimInfo";
    char netinfo[20] = "netinfo";
    char panelinfo[20] = "panelinfo";
    char empty[20] = "";
    char unterminated[20];
    // All 20 bytes are filled with no terminator, so a comparison that ran on to a zero byte would
    // leave the array.
    std::memset(unterminated, 'w', sizeof unterminated);
    zabi::HostTable table{};
    table.blocks[1] = netinfo;
    table.blocks[5] = mixedCase;
    table.blocks[7] = siminfoA;
    table.blocks[9] = unterminated;  // only its 20-byte field is read
    table.blocks[20] = siminfoB;
    table.blocks[40] = empty;
    table.blocks[63] = panelinfo;
    // The count does not limit the search: siminfo at index 7 and panelinfo at index 63 are both
    // expected to be found.
    table.count = 7;

    struct Case { const char* name; const char* want; };
    const Case cases[] = {
        {"siminfo", siminfoA},
        {"SimInfo", mixedCase},
        {"SIMINFO", nullptr},
        {"netinfo", netinfo},
        {"panelinfo", panelinfo},
        {"hudinfo", nullptr},
        {"siminf", nullptr},
        {"siminfox", nullptr},
        {"", empty},
        {"wwwwwwwwwwwwwwwwwwww", nullptr},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FindInfoBlockIn(&table, c.name), c.want) << c.name;
    EXPECT_EQ(FindInfoBlockIn(nullptr, "siminfo"), nullptr);
    EXPECT_EQ(FindInfoBlock("siminfo"), nullptr);  // no table kept yet
}

TEST_F(InfoBinding, BindsByNameWhateverTheOrderAndGaps) {
    HostBlocks host;
    // Reverse order, spread over the table with zero entries between them.
    zabi::HostTable& table = host.table;
    // Clears the places HostBlocks filled itself, so each block appears only at its new slot.
    std::memset(table.blocks, 0, sizeof table.blocks);
    const int slots[zabi::kBlockCount] = {63, 50, 41, 30, 22, 11, 3, 1};
    for (int i = 0; i < zabi::kBlockCount; ++i)
        table.blocks[slots[i]] = host.Name(i);

    ASSERT_EQ(SIM_Init(&table), 1u);
    EXPECT_EQ(gEngine.hostTable, &table);
    std::vector<const void*> want;
    for (int i = 0; i < zabi::kBlockCount; ++i)
        want.push_back(host.Name(i));
    EXPECT_EQ(Kept(), want);
    EXPECT_EQ(IdleOf(host.net), &NetInfoIdle);
    host.net.NetInfoIdle();
    EXPECT_EQ(FindInfoBlock("wayinfo"), host.way.name);
}

TEST_F(InfoBinding, DuplicateNamesBindTheLowerIndex) {
    HostBlocks host;
    zabi::NetInfo second{};
    std::strcpy(second.name, "netinfo");
    // Entry 5 is the net block's own place. With the block moved to 30, the second one at 12 is
    // met first and must be the only one written to.
    host.table.blocks[5] = nullptr;
    host.table.blocks[12] = second.name;
    host.table.blocks[30] = host.net.name;
    ASSERT_EQ(SIM_Init(&host.table), 1u);
    EXPECT_EQ(gEngine.blocks.netInfo, &second);
    EXPECT_EQ(IdleOf(second), &NetInfoIdle);
    EXPECT_EQ(IdleOf(host.net), nullptr);
}

TEST_F(InfoBinding, WithoutABlockTheEngineWritesIntoTheTableIsRefused) {
    HostBlocks earlier;
    ASSERT_EQ(SIM_Init(&earlier.table), 1u);
    const std::vector<const void*> earlierBlocks = Kept();

    // Each block in turn is missing (its name in capitals, so not found).
    const bool required[zabi::kBlockCount] = {true, true, true, false, false, true, false, false};
    // Blocks 0, 1, 2 and 5 (siminfo, loadinfo, wayinfo, netinfo) are required. A missing one of
    // the others just leaves its pointer null.
    for (int i = 0; i < zabi::kBlockCount; ++i) {
        SCOPED_TRACE(zabi::kBlockNames[i]);
        HostBlocks host;
        // The shift works only for lower-case letters: "netinfo" becomes "NETINFO".
        for (char* c = host.Name(i); *c; ++c)
            *c = static_cast<char>(*c - 'a' + 'A');
        if (required[i]) {
            EXPECT_EQ(SIM_Init(&host.table), 0u);
            EXPECT_EQ(gEngine.hostTable, &earlier.table);  // the earlier table stays
            EXPECT_EQ(Kept(), earlierBlocks);
            EXPECT_EQ(IdleOf(host.net), nullptr);       // nothing written
        } else {
            EXPECT_EQ(SIM_Init(&host.table), 1u);
            EXPECT_EQ(Kept()[static_cast<size_t>(i)], nullptr);
            EXPECT_EQ(IdleOf(host.net), &NetInfoIdle);
            // The accepted table belongs to this pass's host, which is about to go out of scope.
            // Binding the earlier table again avoids dangling pointers and restores what the next
            // refusal is compared with.
            ASSERT_EQ(SIM_Init(&earlier.table), 1u);
        }
    }

    EXPECT_EQ(SIM_Init(nullptr), 0u);
    EXPECT_EQ(gEngine.hostTable, &earlier.table);
    EXPECT_EQ(Kept(), earlierBlocks);
}

int gResets = 0;
CRunReset gCountResets([] { ++gResets; });

TEST_F(InfoBinding, InitStartsFromTheInitialState) {
    HostBlocks first;
    ASSERT_EQ(SIM_Init(&first.table), 1u);
    SeedRandom(99);
    gEngine.frameDone = 1;
    gEngine.worldPool = {"\0a", 2};

    // The first init has already run the resets, so only the difference from this baseline counts.
    const int resets = gResets;
    HostBlocks second;
    ASSERT_EQ(SIM_Init(&second.table), 1u);
    EXPECT_EQ(gResets, resets + 1);
    EXPECT_EQ(gEngine.frameDone, 0);
    EXPECT_EQ(gEngine.worldPool.text, nullptr);
    const RandomState zero{};
    EXPECT_EQ(std::memcmp(&gEngine.random, &zero, sizeof zero), 0);
    EXPECT_EQ(gEngine.blocks.simInfo, &second.sim);

    // A refused table resets nothing.
    EXPECT_EQ(SIM_Init(nullptr), 0u);
    EXPECT_EQ(gResets, resets + 1);
}

} // namespace
