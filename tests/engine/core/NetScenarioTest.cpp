// The network scenario over a fake "netinfo": packets handed to the engine
// are built here byte by byte as the program builds them, and what the engine
// sends is kept.  The world has one arena start and "zev" as a plain moving
// object, so the aircraft the scenario makes are real objects of the world.
#include "ScenarioFixture.h"

#include "engine/game/EngineExports.h"

#include "engine/core/Matrix.h"
#include "engine/core/MovingObject.h"
#include "engine/core/NetScenario.h"
#include "engine/core/PlayerSlot.h"
#include "engine/core/RateConstants.h"
#include "engine/core/WarningSounds.h"
#include "engine/core/World.h"
#include "engine/game/Missions.h"

#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <string>
#include <vector>

namespace scenariotest {
namespace {

using sim::CNetScenario;
using sim::NetPlayerRecord;

constexpr uint8_t kLocal = 0x41;
constexpr uint8_t kRemote = 0x42;
constexpr uint8_t kThird = 0x43;

using Bytes = std::vector<uint8_t>;

// The program's side of "netinfo".
struct FakeNet {
    std::deque<Bytes> incoming;
    std::vector<Bytes> sent;
    Bytes delivered;  // the contents handed out last
    int done = 0;
    std::vector<std::string> chat;
};
FakeNet gNet;

const uint8_t* Receive() {
    if (gNet.incoming.empty())
        return nullptr;
    gNet.delivered = gNet.incoming.front();
    gNet.incoming.pop_front();
    return gNet.delivered.data();
}
void Done(const uint8_t*) { ++gNet.done; }
void SendPacket(int32_t length, const void* data, int32_t) {
    const auto* p = static_cast<const uint8_t*>(data);
    gNet.sent.emplace_back(p, p + length);
}
int32_t Number(uint32_t id) { return static_cast<int32_t>(id & 7); }
uint32_t LocalPlayer() { return kLocal; }
void ShowChat(const char* text, int32_t length) { gNet.chat.emplace_back(text, size_t(length)); }

void Put16(Bytes& b, uint16_t v) {
    b.push_back(uint8_t(v));
    b.push_back(uint8_t(v >> 8));
}
void Put32(Bytes& b, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        b.push_back(uint8_t(v >> (8 * i)));
}

// A packet as the program fills it: stamp, the ids, the sender's slot with
// the records, every other slot empty, 1s to the end of the 72 slot bytes.
Bytes Packet(uint32_t frame, std::vector<uint8_t> ids, uint8_t sender, const Bytes& records) {
    Bytes p;
    Put32(p, frame << 8);
    Put16(p, uint16_t(ids.size()));
    p.insert(p.end(), ids.begin(), ids.end());
    const size_t slots = p.size();
    for (uint8_t id : ids) {
        if (id == sender) {
            p.push_back(uint8_t(records.size() + 1));
            p.insert(p.end(), records.begin(), records.end());
        } else {
            p.push_back(1);
        }
    }
    p.resize(slots + 72, 1);
    return p;
}

Bytes State(uint8_t tick, int32_t x, int32_t y, int32_t z, uint16_t heading = 0) {
    Bytes r{sim::kNetState, tick};
    Put16(r, 0);
    Put16(r, heading);
    Put16(r, 0);
    Put32(r, uint32_t(x));
    Put32(r, uint32_t(y));
    Put32(r, uint32_t(z));
    Put32(r, 0);
    r.insert(r.end(), 6, 0);
    return r;
}

class NetScenarioTest : public StartedTest {
protected:
    void SetUp() override {
        StartedTest::SetUp();
        gNet = FakeNet{};
    }
    void TearDown() override {
        gNet = FakeNet{};
        StartedTest::TearDown();
    }

    // Mission 14 with start points at the places given (x, z), "zev" a
    // moving object.
    bool StartArena(std::vector<std::pair<int32_t, int32_t>> starts = {{0, 0}}) {
        const uint32_t start = AddStart("start14");
        const uint32_t pad = image.AddDefinition("startpad", {{"CMovingObject", {}}}, 100, 40000, 80000);
        image.Child(worldtest::ImageBuilder::kLibrary, pad);
        for (auto [x, z] : starts)
            image.Child(start, pad, worldtest::ImageBuilder::At(x, 80, z));
        Define("zev", {{"CMovingObject", {}}, {"side", {3}}}, 300);
        blocks.net.ReceivePacket = &Receive;
        blocks.net.PacketDone = &Done;
        blocks.net.SendPacket = &SendPacket;
        blocks.net.PlayerNumber = &Number;
        blocks.net.LocalPlayerId = &LocalPlayer;
        blocks.sim.ShowChatLine = &ShowChat;
        if (!Start(0))
            return false;
        net = dynamic_cast<CNetScenario*>(sim::CurrentScenario());
        return net != nullptr;
    }

    // One frame of the engine, without a picture.
    void Tick() { SIM_ProcessEvent(0, 0, nullptr, 0); }

    std::vector<Bytes> SentOfKind(uint8_t kind) const {
        std::vector<Bytes> out;
        for (const Bytes& b : gNet.sent)
            if (!b.empty() && b[0] == kind)
                out.push_back(b);
        return out;
    }

    CNetScenario* net = nullptr;
};

TEST_F(NetScenarioTest, SidesAndTheSettingsOfANetworkGame) {
    blocks.sim.prediction = 3;
    blocks.sim.optionBits = 0xFFFF;
    ASSERT_TRUE(StartArena());
    EXPECT_EQ(net->AreEnemies(0, 0), 0);
    EXPECT_EQ(net->AreEnemies(0, 3), 1);
    EXPECT_EQ(net->AreAllies(5, 5), 1);
    EXPECT_EQ(net->predictionWindow, 60);
    EXPECT_EQ(net->lateLimit, 3 * 20);
    EXPECT_EQ(Val(blocks.net.historyLength), 10u);
    EXPECT_EQ(Val(blocks.net.predictionWindow), 60u);
    EXPECT_EQ(Val(blocks.sim.optionBits), 0xFF00u);
    EXPECT_EQ(net->HandleKey(nullptr), 0);
}

// The local aircraft comes at 3/4 s on a free start, on side 1, flown by a
// slot that carries the local player's id; it reports its state every
// status interval.
TEST_F(NetScenarioTest, TheLocalAircraftAppearsAtThreeQuartersOfASecondAndReportsItsState) {
    ASSERT_TRUE(StartArena({{5000, 7000}}));
    int frames = 0;
    while (!net->localAircraft && frames < 40) {
        Tick();
        ++frames;
    }
    EXPECT_EQ(frames, 15);  // the tick counts from 1
    ASSERT_NE(net->localAircraft, nullptr);
    EXPECT_EQ(net->localAircraft->Side(), 1);
    EXPECT_EQ(net->localAircraft->placement.position.x, 5000);
    EXPECT_EQ(net->localAircraft->placement.position.z, 7000);
    ASSERT_NE(net->localAircraft->controller, nullptr);
    EXPECT_EQ(net->localAircraft->controller->id, kLocal);
    EXPECT_EQ(net->IsLocalVehicle(net->localAircraft), 1);
    EXPECT_EQ(net->IsLocalObject(kLocal), 1);
    EXPECT_EQ(net->IsLocalObject(0), 0);
    for (int i = 0; i < 12; ++i)
        Tick();
    const auto states = SentOfKind(sim::kNetState);
    ASSERT_GE(states.size(), 2u);
    const Bytes& s = states.back();
    ASSERT_EQ(s.size(), 30u);
    int32_t x;
    std::memcpy(&x, &s[8], 4);
    EXPECT_EQ(x, 5000);
}

// Ten state records make the remote player's aircraft at the predicted
// placement, on the lowest free side; a packet no longer listing the player
// removes it again.
TEST_F(NetScenarioTest, ARemoteAircraftComesAfterTenStateRecordsAndGoesWithItsPlayer) {
    ASSERT_TRUE(StartArena());
    const std::vector<uint8_t> ids{kLocal, kRemote};
    int records = 0;
    for (int t = 0; t < 30 && !net->PlayerAircraftOf(kRemote); ++t) {
        gNet.incoming.push_back(Packet(uint32_t(t), ids, kRemote, State(uint8_t(t), 1000 + 10 * t, 500, 2000)));
        ++records;
        Tick();
        if (records < 10) {
            EXPECT_EQ(net->PlayerAircraftOf(kRemote), nullptr) << records;
        }
    }
    sim::CMovingObject* remote = net->PlayerAircraftOf(kRemote);
    ASSERT_NE(remote, nullptr);
    EXPECT_GE(records, 10);
    EXPECT_EQ(net->playerCount, 2);
    EXPECT_EQ(remote->Side(), 2);  // 0 and 1 count as used
    EXPECT_NEAR(remote->placement.position.x, 1000 + 10 * records, 200);
    EXPECT_EQ(remote->placement.position.y, 500);
    EXPECT_EQ(net->PlayerNumberOf(remote), kRemote);
    EXPECT_EQ(net->IsLocalVehicle(remote), 0);

    gNet.incoming.push_back(Packet(40, {kLocal}, kLocal, {}));
    Tick();
    EXPECT_EQ(net->playerCount, 1);
    EXPECT_TRUE(remote->IsDead());
    EXPECT_EQ(net->PlayerAircraftOf(kRemote), nullptr);
}

// Packets stop: after the late limit every remote aircraft goes, the local
// one stays.
TEST_F(NetScenarioTest, WithoutPacketsForTheLateLimitRemoteAircraftGoAndTheLocalOneStays) {
    ASSERT_TRUE(StartArena());
    for (int t = 0; t < 20; ++t) {
        gNet.incoming.push_back(Packet(uint32_t(t), {kLocal, kRemote}, kRemote, State(uint8_t(t), 0, 500, 0)));
        Tick();
    }
    sim::CMovingObject* remote = net->PlayerAircraftOf(kRemote);
    ASSERT_NE(remote, nullptr);
    ASSERT_NE(net->localAircraft, nullptr);
    for (int t = 0; t < net->lateLimit; ++t)
        Tick();
    EXPECT_TRUE(remote->IsDead());
    EXPECT_EQ(net->PlayerAircraftOf(kRemote), nullptr);
    ASSERT_NE(net->localAircraft, nullptr);
    EXPECT_FALSE(net->localAircraft->IsDead());
}

// The eight-bit stamps wrap: an entry stamped 250 is seven ticks old at
// offset 1, and two past entries are extrapolated beyond the newest.
TEST_F(NetScenarioTest, StampsWrapAndPastEntriesAreExtrapolated) {
    ASSERT_TRUE(StartArena());
    NetPlayerRecord r{};
    net->ResetPlayer(r, kRemote);
    net->ReceiveState(r, State(250, 0, 1000, 0).data());
    net->ReceiveState(r, State(255, 500, 1000, 0).data());
    r.frameOffset = 1;
    net->PlayerTick(r);
    ASSERT_EQ(r.predictedValid, 1u);
    EXPECT_EQ(r.late, 0);
    // Ages 7 and 2: the blend goes 7 / 5 of the way from the older, past the
    // newer: about 700 along x.
    EXPECT_EQ(r.predicted.position.x, 699);  // 7 x 256 / 5 = 358 of 256
    EXPECT_EQ(r.receivedState[1], 255);
}

// Start points within 10560 of a player are never taken; with none free the
// aircraft starts at the identity placement 80 up.
TEST_F(NetScenarioTest, RandomStartsKeepClearOfPlayers) {
    ASSERT_TRUE(StartArena({{0, 0}, {50000, 0}}));
    Tick();  // the scene knows where the eye is
    const uint8_t ids[] = {kRemote, kThird};
    net->SyncPlayers(ids, 1);
    // The remote player is 2000 from the second start: only the first is free.
    net->ReceiveState(net->players[0], State(0, 52000, 0, 0).data());
    for (int i = 0; i < 20; ++i) {
        sim::Placement p = sim::kIdentityPlacement;
        ASSERT_NE(net->RandomStart(&p), nullptr);
        EXPECT_EQ(p.position.x, 0) << i;
    }
    // A second player 10000 from the first start: none is free.
    net->SyncPlayers(ids, 2);
    net->ReceiveState(net->players[1], State(0, 10000, 0, 0).data());
    sim::Placement p = sim::kIdentityPlacement;
    p.position.x = 123;
    EXPECT_EQ(net->RandomStart(&p), nullptr);
    EXPECT_EQ(p.position.x, 123);

    net->Respawn();
    ASSERT_NE(net->localAircraft, nullptr);
    EXPECT_EQ(net->localAircraft->placement.position.x, 0);
    EXPECT_EQ(net->localAircraft->placement.position.y, 80);
}

// Records that act on the world: damage and kills by player id, the
// counters, the clock, the warning word and chat (cut to 40 characters).
TEST_F(NetScenarioTest, RecordsActOnTheWorldAndChatBothWays) {
    ASSERT_TRUE(StartArena());
    for (int t = 0; t < 20; ++t) {
        gNet.incoming.push_back(Packet(uint32_t(t), {kLocal, kRemote}, kRemote, State(uint8_t(t), 0, 500, 0)));
        Tick();
    }
    sim::CMovingObject* remote = net->PlayerAircraftOf(kRemote);
    ASSERT_NE(remote, nullptr);
    NetPlayerRecord* r = net->RecordOf(kRemote);
    ASSERT_NE(r, nullptr);

    Bytes records{sim::kNetCounterA, sim::kNetCounterB, sim::kNetCounterB, sim::kNetWarning, 45, sim::kNetClock, 0};
    Put32(records, uint32_t(sim::CScenario::Clock() + 6000));
    records.push_back(sim::kNetChat);
    records.push_back(60);  // longer than the text area: cut to 40
    for (int i = 0; i < 40; ++i)
        records.push_back(uint8_t('a' + i % 26));
    records.push_back(sim::kNetKilled);
    records.push_back(kLocal);
    const int32_t clockBefore = sim::CScenario::Clock();
    gNet.incoming.push_back(Packet(21, {kLocal, kRemote}, kRemote, records));
    Tick();
    EXPECT_EQ(r->counterA, 1);
    EXPECT_EQ(r->counterB, 2);
    EXPECT_EQ(sim::WarningSounds().exclusiveSound, 45);  // a taunt
    EXPECT_GE(sim::CScenario::Clock(), clockBefore + 6000);
    ASSERT_EQ(gNet.chat.size(), 1u);
    EXPECT_EQ(gNet.chat[0].size(), 40u);
    EXPECT_TRUE(remote->IsDead());

    // Outgoing chat: the flag sends the text once.
    blocks.sim.chatSendFlag = 1;
    blocks.sim.chatLength = 5;
    std::memcpy(blocks.sim.chatText, "hello", 5);
    gNet.incoming.push_back(Packet(22, {kLocal, kRemote}, kLocal, {}));
    Tick();
    const auto chats = SentOfKind(sim::kNetChat);
    ASSERT_EQ(chats.size(), 1u);
    EXPECT_EQ(chats[0].size(), 42u);
    EXPECT_EQ(chats[0][1], 5);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&chats[0][2]), 5), "hello");
    EXPECT_EQ(Val(blocks.sim.chatSendFlag), 0);
}

// What arrives is outside input: a packet of more than eight players, a slot
// whose length runs past the packet, records cut short and unknown kinds
// change nothing they should not, and nothing is read past the packet.
TEST_F(NetScenarioTest, BadPacketsAreIgnoredWithoutReadingPastThem) {
    ASSERT_TRUE(StartArena());
    gNet.incoming.push_back(Packet(0, {kLocal, kRemote}, kRemote, {sim::kNetCounterA}));
    Tick();
    ASSERT_EQ(net->playerCount, 2);
    NetPlayerRecord* r = net->RecordOf(kRemote);
    ASSERT_NE(r, nullptr);
    ASSERT_EQ(r->counterA, 1);

    // Nine players listed: ignored.
    Bytes nine = Packet(1, {1, 2, 3, 4, 5, 6, 7, 8, 9}, 9, {sim::kNetCounterA});
    gNet.incoming.push_back(nine);
    // A slot length running past the 72 slot bytes.
    Bytes runaway = Packet(2, {kLocal, kRemote}, kRemote, {sim::kNetCounterA});
    runaway[6 + 2 + 1] = 200;
    gNet.incoming.push_back(runaway);
    // A damage record cut short by the slot's end, then an unknown kind that
    // ends the slot before a counter.
    gNet.incoming.push_back(Packet(3, {kLocal, kRemote}, kRemote, {sim::kNetDamage, kLocal}));
    gNet.incoming.push_back(Packet(4, {kLocal, kRemote}, kRemote, {0x7F, sim::kNetCounterA}));
    Tick();
    EXPECT_EQ(net->playerCount, 2);
    EXPECT_EQ(r->counterA, 1);
    EXPECT_EQ(gNet.done, 5);
}

} // namespace
} // namespace scenariotest
