/*
 * Checks how player data is packed into packets and how CNetInfo passes packets between its lists.
 * A packet has six header bytes, one byte id for each player, and 72 bytes shared by the players'
 * slots in table order. A slot starts with its size, counting that byte, so a lone 1 is an empty
 * slot and a slot is found by stepping over those before it. The network tests call the record's
 * callbacks as the engine would, and packets move from the free list to a queue and back, so the
 * list sizes show whether one was lost.
 */
#include "FakeDevices.h"

#include "frontend/host/NetInfo.h"
#include "frontend/host/NetPacket.h"

#include <gtest/gtest.h>

#include <vector>

namespace vesk::test {
namespace {

// The order of the ids is the order of the slots, and an id may occur twice. Every id must fit, so
// a list of more than eight fails the test.
PlayerByteIds Table(std::initializer_list<uint8_t> ids) {
    PlayerByteIds t;
    for (uint8_t id : ids) EXPECT_TRUE(t.Append(id));
    return t;
}

std::vector<uint8_t> Bytes(const CNetPacket& p) { return {p.Contents(), p.Contents() + p.Size()}; }

TEST(NetPacket, FillPutsTheDataIntoThePlayersSlot) {
    const PlayerByteIds table = Table({0x11, 0x22, 0x33});
    CNetPacket p;
    const uint8_t data[3] = {5, 6, 7};
    ASSERT_TRUE(p.Fill(0x123456, 0, 0x33, data, 3, table));
    // The stamp comes first, low byte first, then the player count 3, a zero and the three ids.
    // The slots of 0x11 and 0x22 are single 1s, and that of 0x33 is 4 (three data bytes and
    // itself) followed by the data.
    std::vector<uint8_t> want = {0x00, 0x56, 0x34, 0x12, 3, 0, 0x11, 0x22, 0x33, 1, 1, 4, 5, 6, 7};
    want.resize(6 + 3 + 72, 1);
    EXPECT_EQ(Bytes(p), want);
    EXPECT_EQ(p.Stamp(), 0x12345600u);
    EXPECT_EQ(p.FindSlot(0x33), p.Contents() + 11);
    EXPECT_EQ(p.FindSlot(0x11), p.Contents() + 9);
    EXPECT_EQ(p.FindSlot(0x22), p.Contents() + 10);
}

// The slots before the player's are empty and take one byte each, so his starts at 6 + count +
// position. For position 7 of 8 that is 21, and 7 + 1 + 64 bytes fill the 72 exactly.
TEST(NetPacket, SlotsFollowTheTable) {
    const struct {
        const char* what;
        std::initializer_list<uint8_t> ids;
        uint8_t player;
        uint32_t length;
        size_t slotAt;  // where the player's slot starts
    } cases[] = {
        {"shared byte id: the first match wins", {0x05, 0x07, 0x05}, 0x05, 2, 9},
        {"absent id: the slot after the last", {0x05, 0x07}, 0x09, 2, 10},
        {"no data: the single byte 1", {0x05, 0x07}, 0x07, 0, 9},
        {"the longest data of position 7", {1, 2, 3, 4, 5, 6, 7, 8}, 8, 64, 21},
        {"a lone player", {0x40}, 0x40, 71, 7},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const PlayerByteIds table = Table(c.ids);
        std::vector<uint8_t> data(c.length, 0xAB);
        CNetPacket p;
        ASSERT_TRUE(p.Fill(9, 0, c.player, data.data(), c.length, table));
        const uint8_t* slot = p.Contents() + c.slotAt;
        EXPECT_EQ(slot[0], c.length + 1);
        for (uint32_t i = 0; i < c.length; ++i) ASSERT_EQ(slot[1 + i], 0xAB);
        // Everything else of the 72 slot bytes is 1.
        const uint8_t* slots = p.Contents() + 6 + table.Count();
        for (size_t i = 0; i < 72; ++i) {
            const size_t at = size_t(slots - p.Contents()) + i;
            // Leaves out the player's own slot, which is its size byte and the data, c.length + 1
            // bytes in all.
            if (at >= c.slotAt && at <= c.slotAt + c.length) continue;
            ASSERT_EQ(slots[i], 1) << i;
        }
        // An absent id has a position equal to the count. It has no entry in the packet's table,
        // so the lookup is checked only for ids that are listed.
        if (table.Position(c.player) < table.Count()) {
            EXPECT_EQ(p.FindSlot(c.player), slot);
        }
    }
}

// Position p leaves room for 71 - p data bytes: p empty slots and the size byte come off the 72. A
// refused Fill must leave the earlier contents untouched, so the length has to be checked before
// anything is written.
TEST(NetPacket, DataThatDoesNotFitItsSlotIsRefused) {
    const PlayerByteIds table = Table({1, 2, 3});
    std::vector<uint8_t> data(80, 0xCD);
    CNetPacket p;
    ASSERT_TRUE(p.Fill(1, 0, 3, data.data(), 69, table));  // position 2 holds 69
    const std::vector<uint8_t> before = Bytes(p);
    EXPECT_FALSE(p.Fill(2, 0, 3, data.data(), 70, table));
    EXPECT_FALSE(p.Fill(2, 0, 9, data.data(), 69, table));  // absent: position 3 holds 68
    EXPECT_EQ(Bytes(p), before);
}

// The table holds eight players. Dropping an id closes the gap and keeps the order, so the slots
// of later players move up by one; an unknown id changes nothing.
TEST(PlayerByteIds, AppendDropAndTheNinthPlayer) {
    PlayerByteIds t = Table({1, 2, 3, 2, 5, 6, 7, 8});
    EXPECT_FALSE(t.Append(9));
    EXPECT_EQ(t.Count(), 8);
    t.Drop(2);  // the first occurrence
    EXPECT_EQ(std::vector<uint8_t>(t.Ids(), t.Ids() + t.Count()), (std::vector<uint8_t>{1, 3, 2, 5, 6, 7, 8}));
    t.Drop(42);
    EXPECT_EQ(t.Count(), 7);
    // A player who left: later packets have one slot fewer.
    CNetPacket p;
    ASSERT_TRUE(p.Fill(1, 0, 3, nullptr, 0, t));
    EXPECT_EQ(p.PlayerCount(), 7);
    EXPECT_EQ(p.Size(), 6u + 7u + 72u);
}

class NetInfoTest : public ::testing::Test {
protected:
    NetInfoTest() {
        // The player table is shared by the whole process, so it is filled here and cleared in the
        // destructor. The local player 0x20 has position 1, which gives his slot offset 6 + 3 + 1
        // = 10 in the tests below.
        NetPlayerIds() = Table({0x10, 0x20, 0x30});
        net.SetLocalPlayerByteId(0x20);
        net.Prepare();
        net.InstallCallbacks();
    }
    ~NetInfoTest() override { NetPlayerIds().Clear(); }
    void Send(std::vector<uint8_t> data, int replace) {
        rec.SendPacket(int32_t(data.size()), data.data(), replace);
    }
    // The first data byte of each outgoing packet's local slot; -1 for an empty slot.
    std::vector<int> OutgoingKinds() {
        std::vector<int> kinds;
        for (const auto& p : net.Outgoing()) {
            const uint8_t* s = p->FindSlot(0x20);
            kinds.push_back(s[0] > 1 ? s[1] : -1);
        }
        return kinds;
    }

    CNetInfo net;
    // Refers to the record inside net, so it must be declared after it.
    zabi::NetInfo& rec = net.Record();
};

TEST_F(NetInfoTest, PrepareSetsTheWindowsAndSixtyFourFreePackets) {
    EXPECT_EQ(Val(rec.historyLength), 10u);
    EXPECT_EQ(Val(rec.predictionWindow), 20u);
    EXPECT_EQ(net.FreeList().size(), 64u);
    EXPECT_EQ(rec.LocalPlayerId(), 0x20u);
}

// Null tells the caller that the round is over. Each round ends with the own empty packet and then
// null, also when nothing was received, so the calls alternate between the two.
TEST_F(NetInfoTest, ReceivePacketDrainsThenGivesTheOwnEmptyPacketThenNull) {
    // Nothing received: the own empty packet, null, the own packet again.
    const uint8_t* own = rec.ReceivePacket();
    ASSERT_NE(own, nullptr);
    EXPECT_EQ(own[4], 3);        // the current player table
    EXPECT_EQ(own[7], 0x20);
    for (int i = 0; i < 72; ++i) ASSERT_EQ(own[9 + i], 1);
    EXPECT_EQ(rec.ReceivePacket(), nullptr);
    EXPECT_EQ(rec.ReceivePacket(), own);
    EXPECT_EQ(rec.ReceivePacket(), nullptr);

    // Two received packets come first, in order, and go back to the free list.
    for (uint8_t kind : {7, 8}) {
        // Moves a packet from the free list to the received ones without making a new one, so the
        // total over all lists stays 64.
        net.Incoming().splice(net.Incoming().end(), net.FreeList(), net.FreeList().begin());
        net.Incoming().back()->Fill(50, 0, 0x30, &kind, 1);
    }
    const uint8_t* first = rec.ReceivePacket();
    const uint8_t* second = rec.ReceivePacket();
    // Six header bytes, three ids, the two empty slots before 0x30 and the size byte come before
    // the first data byte.
    EXPECT_EQ(first[6 + 3 + 2 + 1], 7);
    EXPECT_EQ(second[6 + 3 + 2 + 1], 8);
    EXPECT_EQ(rec.ReceivePacket(), own);
    EXPECT_EQ(rec.ReceivePacket(), nullptr);
    // Both received packets are back, the later one at the end. The own packet is not one of the
    // 64.
    EXPECT_EQ(net.FreeList().size(), 64u);
    EXPECT_EQ(net.FreeList().back()->Contents(), second);
}

TEST_F(NetInfoTest, SendPacketQueuesTheLocalSlot) {
    Send({5, 1, 2}, 0);
    ASSERT_EQ(net.Outgoing().size(), 1u);
    const CNetPacket& p = *net.Outgoing().front();
    EXPECT_EQ(p.Stamp(), 0u);
    const uint8_t* slot = p.FindSlot(0x20);
    EXPECT_EQ(slot, p.Contents() + 10);
    EXPECT_EQ(slot[0], 4);
    EXPECT_EQ(slot[3], 2);
    EXPECT_EQ(net.FreeList().size(), 63u);
}

// The kind is the first data byte. Both queued packets of kind 5 go back to the free list, the
// others keep their order, and the new one joins at the end: 64 - 3 = 61 remain free.
TEST_F(NetInfoTest, ReplaceDropsOnlyQueuedRecordsOfTheSameKind) {
    Send({5, 1}, 0);
    Send({6, 1}, 0);
    Send({5, 2}, 0);
    Send({}, 0);  // an empty slot has no kind
    Send({5, 3}, 1);
    EXPECT_EQ(OutgoingKinds(), (std::vector<int>{6, -1, 5}));
    EXPECT_EQ(net.Outgoing().back()->FindSlot(0x20)[2], 3);
    EXPECT_EQ(net.FreeList().size(), 61u);
}

// With all 64 packets queued, further data is dropped without disturbing the queue.
TEST_F(NetInfoTest, NoFreePacketDropsTheData) {
    for (int i = 0; i < 64; ++i) Send({1}, 0);
    EXPECT_TRUE(net.FreeList().empty());
    Send({2}, 0);
    EXPECT_EQ(net.Outgoing().size(), 64u);
    // Replace still frees queued packets of its kind, and then takes one.
    Send({1, 9}, 1);
    // The replacing call gives back all 64 packets of kind 1 before it takes one for itself. In
    // the other order it would find the free list empty and lose the new data.
    EXPECT_EQ(OutgoingKinds(), std::vector<int>{1});
    EXPECT_EQ(net.Outgoing().front()->FindSlot(0x20)[2], 9);
    EXPECT_EQ(net.FreeList().size(), 63u);
}

// A refused send must not use up a packet: after one good and two bad calls exactly one has left
// the free list.
TEST_F(NetInfoTest, OversizedOrNegativeDataIsDropped) {
    std::vector<uint8_t> big(70, 4);  // position 1 holds 70: fits
    Send(big, 0);
    big.push_back(4);                 // 71 does not
    Send(big, 0);
    rec.SendPacket(-1, big.data(), 0);
    EXPECT_EQ(net.Outgoing().size(), 1u);
    EXPECT_EQ(net.FreeList().size(), 63u);
}

// The number is the first character of the friendly name less '0', so '3' gives 3 and '<', which
// is 0x3C, gives 0x3C - 0x30 = 12. A player is found by his full id or by its low byte, as 0x7A
// finds 0x1234567A. An empty name and an unknown id both give 0.
TEST(NetInfoPlayers, PlayerNumberIsTheFriendlyNamesDigit) {
    DevicesScope devices;
    devices.network.AddPlayer(std::make_unique<CNetPlayer>("Ace", "3", 0x1234567A));
    devices.network.AddPlayer(std::make_unique<CNetPlayer>("Bee", "<", 0x0000002B));  // badge 12
    devices.network.AddPlayer(std::make_unique<CNetPlayer>("Cee", "", 0x0000002C));
    CNetInfo net;
    net.InstallCallbacks();
    const auto number = net.Record().PlayerNumber;
    EXPECT_EQ(number(0x1234567A), 3);
    EXPECT_EQ(number(0x7A), 3);  // the byte id the engine knows it by
    EXPECT_EQ(number(0x2B), 12);
    EXPECT_EQ(number(0x2C), 0);  // no friendly name
    EXPECT_EQ(number(0x99), 0);  // nobody
}

} // namespace
} // namespace vesk::test
