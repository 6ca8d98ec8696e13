// The network game's messages of a run: what the engine session sends of its
// packets and scores, and what it makes of every message it receives, over a
// scripted network object (messages queued by the test, sends kept).
#include "SessionFixture.h"

#include "frontend/host/HostStrings.h"
#include "frontend/host/NetInfo.h"
#include "frontend/host/NetPacket.h"
#include "frontend/host/SimInfo.h"
#include "frontend/host/WindowsInfo.h"

#include <gtest/gtest.h>

#include <deque>

namespace vesk::test {
namespace {

using Bytes = std::vector<uint8_t>;

constexpr uint32_t kHostId = 0x4301, kLocalId = 0x4302, kOtherId = 0x4303;

class ScriptNetwork : public CNetwork {
public:
    struct Sent {
        const CNetPlayer* to;
        uint32_t flags;
        Bytes bytes;
    };
    void Join(uint32_t id, bool local = false) {
        AddPlayer(std::make_unique<CNetPlayer>("p" + std::to_string(id), "0" + std::to_string(id & 7), id));
        if (local) localPlayer_ = players_.back().get();
    }
    void Drop(uint32_t id) { CNetwork::DestroyPlayer(id); }
    void Queue(CNetPlayer* from, Bytes bytes) { queue.push_back({from, std::move(bytes)}); }
    void QueueSystem(uint32_t kind, uint32_t id) {
        Bytes b;
        for (uint32_t v : {kind, id})
            for (int i = 0; i < 4; ++i) b.push_back(uint8_t(v >> (8 * i)));
        Queue(nullptr, b);
    }
    int Receive(CNetPlayer*& sender, uint32_t, void* buffer, uint32_t& length) override {
        if (queue.empty()) return 0;
        auto& [from, bytes] = queue.front();
        if (bytes.size() > length) {
            length = uint32_t(bytes.size());
            return 0;
        }
        sender = from;
        length = uint32_t(bytes.size());
        std::copy(bytes.begin(), bytes.end(), static_cast<uint8_t*>(buffer));
        queue.pop_front();
        return 1;
    }
    int Send(const CNetPlayer* to, uint32_t flags, const void* data, uint32_t length) override {
        if (failSends) return 0;
        const auto* p = static_cast<const uint8_t*>(data);
        sent.push_back({to, flags, Bytes(p, p + length)});
        return 1;
    }
    std::deque<std::pair<CNetPlayer*, Bytes>> queue;
    std::vector<Sent> sent;
    bool failSends = false;
};

class NetMessagesTest : public SessionTest {
protected:
    NetMessagesTest() {
        net.Join(kHostId);
        net.Join(kLocalId, true);
        Devices().network = &net;
    }

    // A network run of mission 3 on the stand-in engine; `act` before each
    // frame's network traffic is looked at (after the frame).
    void Run(uint32_t frames, std::function<void(WatchedRun&, uint32_t)> act, bool host = false) {
        CMission mission(3, TerrainPath(), ModelsPath());
        WatchedRun run(&mission, nullptr, true, host, RunEnginePath());
        ASSERT_EQ(run.Start(nullptr, false, ""), 1);
        run.frameLimit = frames;
        run.onFrame = [&](WatchedRun& r) { act(r, r.presented); };
        run.RunLoop();
    }

    ScriptNetwork net;
};

// Every kind of message, well formed and not: packets become incoming
// packets with the sender's slot, scores overwrite the sender's deaths (its
// kills only as far as kill records credit them),
// anything too short, too long or of the wrong size is dropped and counted,
// and only the session's host may end the game.
TEST_F(NetMessagesTest, ReceivedMessagesAreCheckedBeforeTheyAreUsed) {
    CNetPlayer* host = net.FindPlayer(kHostId);
    Bytes data{0x11, 1, 2, 3};
    Bytes packet{kNetMsgPacket, uint8_t(data.size())};
    packet.insert(packet.end(), data.begin(), data.end());
    Bytes tooLong{kNetMsgPacket, 65};
    tooLong.resize(2 + 65, 7);
    Bytes wrongLength{kNetMsgPacket, 10, 1, 2};
    bool checked = false;
    Run(6, [&](WatchedRun& r, uint32_t frame) {
        CNetInfo& info = r.Blocks()->Net();
        if (frame == 1) {
            net.Queue(host, packet);
            net.Queue(host, tooLong);
            net.Queue(host, wrongLength);
            net.Queue(host, {kNetMsgScore, 0, 3, 0, 9, 0});
            net.Queue(host, {kNetMsgScore, 0, 3});
            // From this machine's own player: read as the transport's own
            // message, which it is not (too short).
            net.Queue(net.FindPlayer(kLocalId), {kNetMsgEnd});
            net.Queue(host, {0x77, 1, 2});  // a kind of no use: ignored, not bad
            info.Incoming().clear();
        }
        if (frame == 2) {
            ASSERT_EQ(info.Incoming().size(), 1u);
            const CNetPacket& p = *info.Incoming().front();
            const uint8_t* slot = p.FindSlot(uint8_t(kHostId));
            ASSERT_NE(slot, nullptr);
            EXPECT_EQ(slot[0], data.size() + 1);
            EXPECT_TRUE(std::equal(data.begin(), data.end(), slot + 1));
            EXPECT_EQ(r.BadMessages(), 4u);  // too long, wrong length, short score, own
            auto score = r.Scores().find(host);
            ASSERT_NE(score, r.Scores().end());
            EXPECT_EQ(score->second->deaths, 3u);
            EXPECT_EQ(score->second->kills, 0u);  // no kill record credits any
            EXPECT_EQ(r.RefusedScores(), 1u);
            EXPECT_EQ(r.RunState(), kRunActive);  // the end came from no host
            net.Queue(host, {kNetMsgEnd, 0});       // wrong size
        }
        if (frame == 3) {
            EXPECT_EQ(r.RunState(), kRunActive);
            EXPECT_EQ(r.BadMessages(), 5u);
            net.Queue(host, {kNetMsgEnd});
        }
        if (frame == 3) checked = true;
        EXPECT_LE(frame, 3u);  // the host's end stops the run before frame 4
    });
    EXPECT_TRUE(checked);
    // The run ended as a lost session, and said so.
    ASSERT_EQ(app.texts.size(), 1u);
    EXPECT_EQ(app.texts[0], LoadHostString(kStrNetworkSessionEnded));
}

// Players joining and leaving during a run: a score and a place in the
// packets' table; a ninth player gets none; a player who leaves takes both.
// A player's kills count as the kill records credit them, whatever its score
// messages claim: a death record (kill 0x16 or crash 0x17) of another
// player's aircraft naming it, after it hit that aircraft (damage 0x12), once
// for the hits before each death; a record naming a killer who never hit the
// victim, a second record of the same death, or one naming its own sender
// credit nothing.
TEST_F(NetMessagesTest, ScoreMessagesCountKillsOnlyAsTheKillRecordsCreditThem) {
    net.Join(kOtherId);
    CNetPlayer* host = net.FindPlayer(kHostId);
    CNetPlayer* other = net.FindPlayer(kOtherId);
    const uint8_t hostByte = uint8_t(kHostId), otherByte = uint8_t(kOtherId);
    auto records = [](const Bytes& r) {
        Bytes m(r.size() + 2, 0);
        m[0] = kNetMsgPacket;
        m[1] = uint8_t(r.size());
        for (size_t i = 0; i < r.size(); ++i) m[i + 2] = r[i];
        return m;
    };
    Bytes state(30, 0);
    state[0] = 0x11;
    Bytes crash(24, 0);
    crash[0] = 0x17;
    crash[2] = hostByte;
    struct Step {
        const char* what;
        std::vector<std::pair<CNetPlayer*, Bytes>> messages;
        uint32_t kills;  // the host's, after them
    };
    const Step steps[] = {
        {"a claim of five kills", {{host, {kNetMsgScore, 0, 0, 0, 5, 0}}}, 0},
        {"a kill record naming a killer who never hit", {{other, records({0x16, hostByte})}}, 0},
        {"a hit, then the death naming the hitter", {{other, records(state)}, {host, records({0x12, otherByte, 5, 0})}, {other, records({0x16, hostByte})}}, 1},
        {"the same death's second record", {{other, records(crash)}}, 1},
        {"flying again, hit, crashed naming the hitter", {{other, records(state)}, {host, records({0x12, otherByte, 9, 0})}, {other, records(crash)}}, 2},
        {"the host naming itself", {{host, records({0x12, hostByte, 9, 0})}, {host, records({0x16, hostByte})}}, 2},
        {"a claim of two", {{host, {kNetMsgScore, 0, 0, 0, 2, 0}}}, 2},
    };
    size_t step = 0;
    Run(uint32_t(2 * std::size(steps) + 2), [&](WatchedRun& r, uint32_t frame) {
        if (frame % 2 == 1 && step < std::size(steps)) {
            for (const auto& [from, bytes] : steps[step].messages) net.Queue(from, bytes);
        } else if (frame % 2 == 0 && step < std::size(steps)) {
            auto score = r.Scores().find(host);
            ASSERT_NE(score, r.Scores().end());
            EXPECT_EQ(score->second->kills, steps[step].kills) << steps[step].what;
            ++step;
        }
    });
    EXPECT_EQ(step, std::size(steps));
}

TEST_F(NetMessagesTest, PlayersWhoJoinOrLeaveDuringARunChangeTheTableAndTheScores) {
    bool checked = false;
    Run(4, [&](WatchedRun& r, uint32_t frame) {
        if (frame == 1) {
            EXPECT_EQ(NetPlayerIds().Count(), 2);
            net.Join(kOtherId);
            net.QueueSystem(kNetSysPlayerAdded, kOtherId);
            for (uint32_t id = 0x4304; id <= 0x4309; ++id) {
                net.Join(id);
                net.QueueSystem(kNetSysPlayerAdded, id);
            }
        }
        if (frame == 2) {
            EXPECT_EQ(NetPlayerIds().Count(), kMaxNetPlayers);
            EXPECT_EQ(r.Scores().size(), size_t(kMaxNetPlayers));
            EXPECT_EQ(r.BadMessages(), 1u);  // the ninth
            net.Drop(kOtherId);
            net.QueueSystem(kNetSysPlayerRemoved, kOtherId);
        }
        if (frame == 3) {
            EXPECT_EQ(NetPlayerIds().Count(), kMaxNetPlayers - 1);
            EXPECT_EQ(NetPlayerIds().Position(uint8_t(kOtherId)), NetPlayerIds().Count());
            EXPECT_EQ(r.Scores().size(), size_t(kMaxNetPlayers - 1));
            checked = true;
        }
    });
    EXPECT_TRUE(checked);
}

// Outgoing packets go as messages of the local player's slot data, in order;
// a send that fails keeps them for the next frame; a player alone sends
// nothing and frees them.  The host's end goes to everybody.
TEST_F(NetMessagesTest, PacketsGoOutAsTheLocalSlotAndWaitWhileSendsFail) {
    auto queuePacket = [](CNetInfo& info, uint8_t first) {
        ASSERT_FALSE(info.FreeList().empty());
        const uint8_t data[3] = {first, 2, 3};
        ASSERT_TRUE(info.FreeList().front()->Fill(1, 0, uint8_t(kLocalId), data, 3));
        info.Outgoing().splice(info.Outgoing().end(), info.FreeList(), info.FreeList().begin());
    };
    std::vector<Bytes> packets;
    Run(5, [&](WatchedRun& r, uint32_t frame) {
        CNetInfo& info = r.Blocks()->Net();
        for (const auto& s : net.sent)
            if (!s.bytes.empty() && s.bytes[0] == kNetMsgPacket) packets.push_back(s.bytes);
        net.sent.clear();
        if (frame == 1) {
            net.failSends = true;
            queuePacket(info, 0xA1);
            queuePacket(info, 0xA2);
        }
        if (frame == 2) {
            EXPECT_EQ(info.Outgoing().size(), 2u);  // kept
            EXPECT_TRUE(packets.empty());
            net.failSends = false;
        }
        if (frame == 3) {
            EXPECT_TRUE(info.Outgoing().empty());
            ASSERT_EQ(packets.size(), 2u);
            EXPECT_EQ(packets[0], (Bytes{kNetMsgPacket, 3, 0xA1, 2, 3}));
            EXPECT_EQ(packets[1], (Bytes{kNetMsgPacket, 3, 0xA2, 2, 3}));
            // Alone: freed without sending.
            net.Drop(kHostId);
            queuePacket(info, 0xA3);
        }
        if (frame == 4) {
            EXPECT_TRUE(info.Outgoing().empty());
            EXPECT_EQ(packets.size(), 2u);
        }
    }, true);
    ASSERT_FALSE(net.sent.empty());
    EXPECT_EQ(net.sent.back().bytes, Bytes{kNetMsgEnd});
    EXPECT_EQ(net.sent.back().flags, kSendGuaranteed);
}

// A record that no later one replaces (damage, flares, chaff, kill, crash,
// chat, taunt) goes guaranteed: lost, it would never come again; the state,
// clock and weapon records go unguaranteed, the next one replacing them.
TEST_F(NetMessagesTest, OneOffRecordsGoGuaranteedAndStateRecordsDoNot) {
    const std::vector<std::pair<uint8_t, bool>> kinds = {
        {0x11, false}, {0x12, true}, {0x13, true}, {0x14, true}, {0x15, false}, {0x16, true},
        {0x17, true},  {0x18, false}, {0x25, false}, {0x26, true}, {0x27, true},
    };
    std::vector<std::pair<uint8_t, uint32_t>> sent;
    Run(3, [&](WatchedRun& r, uint32_t frame) {
        CNetInfo& info = r.Blocks()->Net();
        for (const auto& s : net.sent)
            if (s.bytes.size() > 2 && s.bytes[0] == kNetMsgPacket) sent.push_back({s.bytes[2], s.flags});
        net.sent.clear();
        if (frame == 1)
            for (const auto& [kind, guaranteed] : kinds) {
                ASSERT_FALSE(info.FreeList().empty());
                const uint8_t data[2] = {kind, 0};
                ASSERT_TRUE(info.FreeList().front()->Fill(1, 0, uint8_t(kLocalId), data, 2));
                info.Outgoing().splice(info.Outgoing().end(), info.FreeList(), info.FreeList().begin());
            }
    });
    ASSERT_EQ(sent.size(), kinds.size());
    for (size_t i = 0; i < kinds.size(); ++i) {
        EXPECT_EQ(sent[i].first, kinds[i].first);
        EXPECT_EQ(sent[i].second, kinds[i].second ? kSendGuaranteed : 0u) << int(kinds[i].first);
    }
}

// A kill or a death of the local slot sends the local counts to everybody.
TEST_F(NetMessagesTest, TheLocalScoreGoesOutWhenItChanges) {
    Run(4, [&](WatchedRun& r, uint32_t frame) {
        if (frame == 1) r.Blocks()->Sim().kill = 1;
        if (frame == 2) r.Blocks()->Sim().playerKilled = 1;
    });
    std::vector<Bytes> scores;
    for (const auto& s : net.sent)
        if (!s.bytes.empty() && s.bytes[0] == kNetMsgScore) {
            EXPECT_EQ(s.to, nullptr);
            EXPECT_EQ(s.flags, kSendGuaranteed);
            scores.push_back(s.bytes);
        }
    ASSERT_EQ(scores.size(), 2u);
    EXPECT_EQ(scores[0], (Bytes{kNetMsgScore, 0, 0, 0, 1, 0}));
    EXPECT_EQ(scores[1], (Bytes{kNetMsgScore, 0, 1, 0, 1, 0}));
}

} // namespace
} // namespace vesk::test
