// Pins the layout of every shared record: the 32-bit offsets are checked at
// compile time in the headers; here the native layout, which both
// deliverables must agree on, is pinned as well.
#include "abi/Blocks.h"
#include "abi/HostTable.h"
#include "abi/SimInfo.h"

#include <gtest/gtest.h>

using namespace zabi;

static_assert(sizeof(void*) == 8, "the native layouts below are for 64-bit addresses");

TEST(AbiLayout, NativeRecordsWidenOnlyAddresses) {
    struct Row { const char* what; size_t native; size_t wire; };
    const Row rows[] = {
        {"host table", sizeof(HostTable), sizeof(HostTableT<Wire32>)},
        {"siminfo", sizeof(SimInfo), sizeof(SimInfoT<Wire32>)},
        {"display description", sizeof(DisplayDesc), sizeof(DisplayDescT<Wire32>)},
        {"loadinfo", sizeof(LoadInfo), sizeof(LoadInfoT<Wire32>)},
        {"wayinfo", sizeof(WayInfo), sizeof(WayInfoT<Wire32>)},
        {"mapinfo", sizeof(MapInfo), sizeof(MapInfoT<Wire32>)},
        {"soundinfo", sizeof(SoundInfo), sizeof(SoundInfoT<Wire32>)},
        {"netinfo", sizeof(NetInfo), sizeof(NetInfoT<Wire32>)},
    };
    // Each record grows by four bytes per address field it holds.
    const size_t addressFields[] = {
        64 + 1,            // host table: block addresses, world image
        10 + 1 + 25 + 14 + 1 + 5,  // siminfo: input records, names, functions, view rect, surfaces
        1, 9, 12, 2, 9, 8,
    };
    for (size_t i = 0; i < std::size(rows); ++i)
        EXPECT_EQ(rows[i].native, rows[i].wire + 4 * addressFields[i]) << rows[i].what;
}

TEST(AbiLayout, NativeOffsets) {
    EXPECT_EQ(offsetof(HostTable, count), 512u);
    EXPECT_EQ(offsetof(HostTable, worldImage), 514u);
    EXPECT_EQ(sizeof(HostTable), 530u);

    EXPECT_EQ(offsetof(SimInfo, inputRecords), 22u);
    EXPECT_EQ(offsetof(SimInfo, channelNames), 102u);
    EXPECT_EQ(offsetof(SimInfo, missionNumber), 110u);
    EXPECT_EQ(offsetof(SimInfo, runWord), 118u);
    EXPECT_EQ(offsetof(SimInfo, optionBits), 158u);
    EXPECT_EQ(offsetof(SimInfo, chatText), 169u);
    EXPECT_EQ(offsetof(SimInfo, SimResolutionClass), 290u);
    EXPECT_EQ(offsetof(SimInfo, SetPalette), 490u);
    EXPECT_EQ(offsetof(SimInfo, viewRect), 602u);
    EXPECT_EQ(offsetof(SimInfo, networkRun), 612u);
    EXPECT_EQ(offsetof(SimInfo, displays), 614u);
    EXPECT_EQ(sizeof(DisplayDesc), 288u);
    EXPECT_EQ(offsetof(SimInfo, displaysEnd), 614u + 5 * 288u);

    EXPECT_EQ(offsetof(LoadInfo, LoadStationQuery), 24u);
    EXPECT_EQ(offsetof(LoadInfo, LoadSetStation), 88u);
    EXPECT_EQ(offsetof(WayInfo, OnAutopilotChanged), 112u);
    EXPECT_EQ(offsetof(SoundInfo, PlaySound), 48u);
    EXPECT_EQ(offsetof(NetInfo, NetInfoIdle), 88u);
    EXPECT_EQ(sizeof(HudInfo), 74u);
    EXPECT_EQ(sizeof(PanelInfo), 62u);
    EXPECT_EQ(sizeof(ChitRecord), 62u);
    EXPECT_EQ(sizeof(InputRecord), 12u);
}
