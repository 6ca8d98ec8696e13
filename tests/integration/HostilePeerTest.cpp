// A network game of two machines and a third client of the transport that
// misbehaves, in one process over loopback: it joins with names far longer
// than the program's, forges damage, kill and score records, floods the host
// with small unguaranteed messages for ten seconds (reconnecting when it is
// cut off) and holds 32 connections that never say hello.  The two machines
// play on at their frame rate, their memory stays put, an honest machine
// joins once the silent connections are gone, no forged record changes a
// score, and the counters show what was dropped.
//
// The frames are paced in real time (50 ms), so the frame and memory checks
// hold for the release build only: under the sanitizers and in a debug build
// the same game runs and everything else is checked.
#include "NetGameHarness.h"

#include "frontend/host/UdpMessages.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

namespace vesk::test {
namespace {

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__) || !defined(NDEBUG)
constexpr bool kTimed = false;
#else
constexpr bool kTimed = true;
#endif

size_t ResidentBytes() {
    long pages = 0, resident = 0;
    FILE* f = std::fopen("/proc/self/statm", "r");
    if (!f) return 0;
    if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
    std::fclose(f);
    return size_t(resident) * size_t(sysconf(_SC_PAGESIZE));
}

// The misbehaving client: the library spoken by hand.
class Attacker {
public:
    explicit Attacker(uint16_t port) {
        plat::net::ParseAddress("127.0.0.1", port, address_);
        host_ = enet_host_create(nullptr, 1, 2, 0, 0);
        Connect();
    }
    ~Attacker() {
        if (host_) enet_host_destroy(host_);
    }
    bool Connected() const { return peer_ && peer_->state == ENET_PEER_STATE_CONNECTED; }
    // Takes what arrives; says hello once connected; reconnects once cut off.
    void Serve() {
        ENetEvent e;
        while (enet_host_service(host_, &e, 0) > 0) {
            if (e.type == ENET_EVENT_TYPE_CONNECT) {
                // Never slowed on the sending side: everything goes.
                enet_peer_throttle_configure(e.peer, ENET_PEER_PACKET_THROTTLE_INTERVAL,
                                             ENET_PEER_PACKET_THROTTLE_SCALE, 0);
                e.peer->packetThrottle = ENET_PEER_PACKET_THROTTLE_SCALE;
                udp::Writer hello;
                hello.U8(udp::kHello);
                hello.Text(std::string(255, 'M'));  // the longest names the messages can carry
                hello.Text(std::string(255, '7'));
                Send(hello.bytes, true);
            } else if (e.type == ENET_EVENT_TYPE_RECEIVE) {
                if (e.packet->dataLength == 5 && e.packet->data[0] == udp::kYourId) std::memcpy(&id, e.packet->data + 1, 4);
                enet_packet_destroy(e.packet);
            } else if (e.type == ENET_EVENT_TYPE_DISCONNECT) {
                ++cut;
                id = 0;
                peer_ = nullptr;
            }
        }
        if (!peer_) Connect();
    }
    // A game message of the engine session in this client's name.
    void Game(const std::vector<uint8_t>& message, bool reliable) {
        if (id == 0) return;
        udp::Writer w;
        w.U8(udp::kData);
        w.U32(id);
        w.U32(0);
        w.Raw(message.data(), message.size());
        Send(w.bytes, reliable);
    }
    // A packet message carrying records.
    void Records(const std::vector<uint8_t>& records) {
        std::vector<uint8_t> m{kNetMsgPacket, uint8_t(records.size())};
        m.insert(m.end(), records.begin(), records.end());
        Game(m, true);
    }
    void Flush() { enet_host_flush(host_); }

    uint32_t id = 0;
    uint32_t cut = 0;

private:
    void Connect() { peer_ = enet_host_connect(host_, &address_, 2, 0); }
    void Send(const std::vector<uint8_t>& bytes, bool reliable) {
        if (!Connected()) return;
        ENetPacket* p = enet_packet_create(bytes.data(), bytes.size(),
                                           reliable ? ENET_PACKET_FLAG_RELIABLE : ENET_PACKET_FLAG_UNSEQUENCED);
        if (enet_peer_send(peer_, reliable ? 0 : 1, p) != 0) enet_packet_destroy(p);
    }
    ENetAddress address_{};
    ENetHost* host_ = nullptr;
    ENetPeer* peer_ = nullptr;
};

// A state record of an aircraft far from everybody.
std::vector<uint8_t> FarState(uint8_t tick) {
    std::vector<uint8_t> r(30, 0);
    r[0] = 0x11;
    r[1] = tick;
    const int32_t at[3] = {-30000000, 50000, -30000000};
    std::memcpy(r.data() + 8, at, sizeof at);
    return r;
}

const ScoreRow* RowOf(const std::vector<ScoreRow>& rows, const std::string& callSign) {
    for (const ScoreRow& r : rows)
        if (r.callSign == callSign) return &r;
    return nullptr;
}

// 80 000 messages a second, in bursts of 125 datagrams a frame.
constexpr int kFloodPerRound = 4000;

TEST(HostilePeer, TheGameHoldsAgainstAFloodingForgingAndSilentClient) {
    NetGame game(2);
    ASSERT_TRUE(game.Ready());
    ASSERT_TRUE(game.Gather());
    ASSERT_TRUE(game.StartAll());
    NetMachine& host = game[0];
    NetMachine& guest = game[1];
    for (int i = 0; i < 40; ++i) game.Round();

    // Paced rounds: the machines' frames every 50 ms of real time, the
    // attacker's work between them.
    using Clock = std::chrono::steady_clock;
    auto paced = [&](uint32_t rounds, const std::function<void()>& between) {
        const auto start = Clock::now();
        for (uint32_t r = 0; r < rounds; ++r) {
            if (between) between();
            game.Round();
            std::this_thread::sleep_until(start + std::chrono::milliseconds(50 * (r + 1)));
        }
    };

    // It joins under the longest names: cut at its hello, it is a player of
    // the game on both machines, with a score row.
    Attacker attacker(host.port);
    paced(20, [&] { attacker.Serve(); });
    ASSERT_NE(attacker.id, 0u);
    const std::string cutName(udp::kFormalNameMax, 'M');
    const uint32_t firstId = attacker.id;
    ASSERT_TRUE(game.RoundsUntil([&] { return RowOf(game.Rows(host), cutName) && RowOf(game.Rows(guest), cutName); }, 40));
    EXPECT_EQ(guest.run->BadMessages(), 0u);

    // Its aircraft's state far from everybody (a copy is made of it), then
    // the forgeries: lethal damage on both players, its own death credited
    // to the guest, a score of 200 kills.
    for (uint8_t t = 0; t < 14; ++t)
        paced(1, [&] {
            attacker.Records(FarState(uint8_t(t * 5)));
            attacker.Flush();
            attacker.Serve();
        });
    paced(1, [&] {
        attacker.Records({0x12, uint8_t(guest.LocalId()), 0xFF, 0x7F});
        attacker.Records({0x12, uint8_t(host.LocalId()), 0xFF, 0x7F});
        attacker.Flush();
    });
    paced(5, [&] { attacker.Serve(); });
    paced(1, [&] {
        attacker.Records({0x16, uint8_t(guest.LocalId())});
        attacker.Game({kNetMsgScore, 0, 0, 0, 200, 0}, true);
        attacker.Flush();
    });
    paced(20, [&] { attacker.Serve(); });
    for (NetMachine* m : {&host, &guest}) {
        for (const ScoreRow& r : game.Rows(*m)) {
            EXPECT_EQ(r.kills, 0u) << r.callSign;
            EXPECT_EQ(r.deaths, 0u) << r.callSign;
        }
        EXPECT_GE(m->run->RefusedScores(), 1u);
        EXPECT_GE(m->run->Kills().Refused(), 1u);
    }

    // Ten seconds of flood, and 32 silent connections from its second second.
    const size_t memoryBefore = ResidentBytes();
    const uint32_t hostFrames = host.run->ticked, guestFrames = guest.run->ticked;
    std::unique_ptr<ENetHost, void (*)(ENetHost*)> silent(nullptr, enet_host_destroy);
    std::vector<ENetPeer*> silentPeers;
    uint32_t round = 0;
    size_t held = 0;  // silent connections held at once
    bool joined = false;
    Clock::time_point silentGone{};
    std::vector<uint8_t> flood{kNetMsgPacket, 0};
    const auto start = Clock::now();
    paced(200, [&] {
        ++round;
        if (round == 20) {
            silent.reset(enet_host_create(nullptr, 32, 2, 0, 0));
            ASSERT_NE(silent, nullptr);
            ENetAddress a{};
            plat::net::ParseAddress("127.0.0.1", host.port, a);
            for (int i = 0; i < 32; ++i) silentPeers.push_back(enet_host_connect(silent.get(), &a, 2, 0));
        }
        if (silent) {
            ENetEvent e;
            while (enet_host_service(silent.get(), &e, 0) > 0)
                if (e.type == ENET_EVENT_TYPE_RECEIVE) enet_packet_destroy(e.packet);
            // It holds what the host gave it (the library retries a connection
            // that a flooded socket lost); after three seconds the attempts
            // that found no slot are given up.
            size_t connected = 0;
            for (ENetPeer* p : silentPeers) connected += p->state == ENET_PEER_STATE_CONNECTED;
            held = std::max(held, connected);
            if (round == 80)
                for (ENetPeer* p : silentPeers)
                    if (p->state != ENET_PEER_STATE_CONNECTED) enet_peer_reset(p);
        }
        // The burst after the silent client's datagrams: a burst fills the
        // host's socket buffer until the host's next frame reads it, and
        // what comes after it in the same round would be lost there every
        // round (the system drops it), which no transport can help.
        attacker.Serve();
        for (int i = 0; i < kFloodPerRound; ++i) attacker.Game(flood, false);
        attacker.Flush();
        // Once the host has dropped them, they are gone; an honest machine
        // joins.
        if (silent && round > 80 && held > 0 && host.net.Drops().silent >= held) {
            silent.reset();
            silentGone = Clock::now();
            CUdpNetwork honest;
            honest.SetBroadcast(false);
            honest.SetWaits(300, 2000);
            if (honest.EnumTransports() != 1) return;
            honest.SetWaitWork([&] { game.ServiceAllBut(nullptr); });
            CNetSession session = *host.net.Session();
            session.address = "127.0.0.1:" + std::to_string(host.port);
            joined = honest.JoinSession(&session) == 1 && honest.CreatePlayer("Honest", "4") != nullptr;
            EXPECT_LT(Clock::now() - silentGone, std::chrono::seconds(2));
            honest.DestroyPlayer(honest.LocalPlayer() ? honest.LocalPlayer()->id : 0);
            honest.Close();
        }
    });
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    const size_t memoryAfter = ResidentBytes();

    EXPECT_TRUE(joined);
    EXPECT_EQ(silent, nullptr) << "the silent connections were never dropped";
    const CUdpNetwork::Dropped& drops = host.net.Drops();
    EXPECT_GT(drops.overBudget, 100000u);
    EXPECT_GE(drops.flooding, 1u);  // cut off, and it came back
    EXPECT_GE(attacker.cut, 1u);
    // The slots beyond the players are few: it held no more than those
    // (and a free one its flooding self had left).
    EXPECT_GE(held, CUdpNetwork::kSpareSlots);
    EXPECT_LE(held, host.net.PeerSlots() - 1);
    EXPECT_GE(drops.silent, held);
    // A cut player's messages still waiting go with it, and hold up nobody's.
    EXPECT_GT(drops.leftBehind, 0u);
    EXPECT_EQ(drops.queueFull, 0u);
    std::printf("flood: %.1f s, host frames %u, guest frames %u of %.0f; dropped %llu messages, %u cut off, %zu silent held and %u dropped, "
                "%llu on a full queue; memory %+.1f MB\n",
                seconds, host.run->ticked - hostFrames, guest.run->ticked - guestFrames, seconds * 20,
                (unsigned long long)drops.overBudget, drops.flooding, held, drops.silent, (unsigned long long)drops.queueFull,
                (double(memoryAfter) - double(memoryBefore)) / 1e6);
    if (kTimed) {
        EXPECT_GE(host.run->ticked - hostFrames, uint32_t(0.9 * seconds * 20));
        EXPECT_GE(guest.run->ticked - guestFrames, uint32_t(0.9 * seconds * 20));
        EXPECT_LT(double(memoryAfter) - double(memoryBefore), 20e6);
    }
    // Still no score moved, and the attacker's first self is gone from the
    // rows with its link.
    for (NetMachine* m : {&host, &guest})
        for (const ScoreRow& r : game.Rows(*m)) {
            EXPECT_EQ(r.kills, 0u) << r.callSign;
            EXPECT_EQ(r.deaths, 0u) << r.callSign;
        }
    EXPECT_EQ(host.net.FindPlayer(firstId), nullptr);
    EXPECT_EQ(guest.net.FindPlayer(guest.LocalId()), guest.Local());
}

} // namespace
} // namespace vesk::test
