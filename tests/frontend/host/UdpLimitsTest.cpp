// The UDP transport's limits against a peer that misbehaves, spoken by hand
// over loopback: connections that never say hello, a peer that sends without
// pause, queries for sessions from a forged address, and names longer than
// the program's.  The program's clock is a test clock here: the limits count
// by it, the library's own time goes on as it does.
#include "frontend/host/Simulation.h"
#include "frontend/host/UdpMessages.h"
#include "frontend/host/UdpNetwork.h"

#include "platform/base/Clock.h"
#include "platform/network/Enet.h"
#include "support/FreshPort.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace vesk {
namespace {

using testsupport::FreshPort;

// With the names cut, the transport's longest message to a run ("player
// added": kind, id, two names with their lengths) fits the run's buffer.
static_assert(kNetReceiveBytes >= 4 + 4 + 1 + udp::kFormalNameMax + 1 + udp::kFriendlyNameMax);

// The test clock installed for one test.
struct TestClock {
    TestClock() { plat::SetCurrentClock(&clock); }
    ~TestClock() { plat::SetCurrentClock(nullptr); }
    plat::FakeClock clock{1000};
};

// Runs `work` until the condition holds or the time (real) has passed.
bool Until(const std::function<bool()>& done, const std::function<void()>& work,
           std::chrono::milliseconds limit = std::chrono::milliseconds(3000)) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
        work();
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return done();
}

// Everything the host has waiting, taken; the number of players' messages.
size_t Drain(CUdpNetwork& net) {
    size_t n = 0;
    uint8_t buffer[CUdpNetwork::kMessageMax];
    for (;;) {
        CNetPlayer* sender = nullptr;
        uint32_t length = sizeof buffer;
        if (!net.Receive(sender, 0, buffer, length)) {
            if (length == 0) return n;
            continue;
        }
        n += sender != nullptr;
    }
}

// A machine of the library alone, with as many links as asked.
struct RawPeers {
    RawPeers(uint16_t port, size_t links) {
        host = enet_host_create(nullptr, links, 2, 0, 0);
        ENetAddress address{};
        plat::net::ParseAddress("127.0.0.1", port, address);
        for (size_t i = 0; host && i < links; ++i) peers.push_back(enet_host_connect(host, &address, 2, 0));
    }
    ~RawPeers() {
        if (host) enet_host_destroy(host);
    }
    void Serve() {
        ENetEvent e;
        while (enet_host_service(host, &e, 0) > 0)
            if (e.type == ENET_EVENT_TYPE_RECEIVE) {
                if (e.packet->dataLength == 5 && e.packet->data[0] == udp::kYourId) std::memcpy(&id, e.packet->data + 1, 4);
                enet_packet_destroy(e.packet);
            }
    }
    size_t Connected() const {
        size_t n = 0;
        for (ENetPeer* p : peers) n += p->state == ENET_PEER_STATE_CONNECTED;
        return n;
    }
    void Send(ENetPeer* peer, const std::vector<uint8_t>& bytes, bool reliable) {
        enet_peer_send(peer, reliable ? 0 : 1,
                       enet_packet_create(bytes.data(), bytes.size(),
                                          reliable ? ENET_PACKET_FLAG_RELIABLE : ENET_PACKET_FLAG_UNSEQUENCED));
    }
    ENetHost* host = nullptr;
    std::vector<ENetPeer*> peers;
    uint32_t id = 0;
};

struct Hosted {
    Hosted() {
        net.SetPort(port);
        net.SetBroadcast(false);
        net.SetWaits(300, 2000);
        EXPECT_EQ(net.EnumTransports(), 1);
        EXPECT_EQ(net.CreateSession("limits", 3, 8), 1);
        EXPECT_NE(net.CreatePlayer("Viper", "0"), nullptr);
    }
    uint16_t port = FreshPort();
    CUdpNetwork net;
};

// Thirty-two connections that never say hello: the host has slots for its
// seven other players and a few more, drops each silent one after the hello
// wait, and then an honest machine joins at once.
TEST(UdpLimits, SilentConnectionsHoldFewSlotsAndAreDroppedAfterTheHelloWait) {
    ASSERT_TRUE(plat::net::EnsureEnet());
    TestClock time;
    Hosted h;
    EXPECT_EQ(h.net.PeerSlots(), 7 + CUdpNetwork::kSpareSlots);
    RawPeers silent(h.port, 32);
    ASSERT_NE(silent.host, nullptr);
    auto work = [&] {
        h.net.Service();
        silent.Serve();
    };
    // As many as there are slots get through; the rest find none.
    Until([&] { return silent.Connected() == h.net.PeerSlots(); }, work);
    for (int i = 0; i < 200; ++i) work();
    EXPECT_EQ(silent.Connected(), h.net.PeerSlots());
    time.clock.Advance(CUdpNetwork::kHelloWaitMs - 1);
    work();
    EXPECT_EQ(h.net.Drops().silent, 0u);
    time.clock.Advance(1);
    work();
    EXPECT_EQ(h.net.Drops().silent, h.net.PeerSlots());
    ASSERT_TRUE(Until([&] { return silent.Connected() == 0; }, work));
    enet_host_destroy(silent.host);  // gone, without retrying
    silent.host = nullptr;

    CUdpNetwork guest;
    guest.SetBroadcast(false);
    guest.SetWaits(300, 2000);
    ASSERT_EQ(guest.EnumTransports(), 1);
    guest.SetWaitWork([&] { h.net.Service(); });
    CNetSession session = *h.net.Session();
    session.address = "127.0.0.1:" + std::to_string(h.port);
    const auto start = std::chrono::steady_clock::now();
    ASSERT_EQ(guest.JoinSession(&session), 1);
    ASSERT_NE(guest.CreatePlayer("Goose", "5"), nullptr);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
    // A player that said hello stays however long it is quiet.
    time.clock.Advance(10 * CUdpNetwork::kHelloWaitMs);
    h.net.Service();
    EXPECT_EQ(h.net.Players().size(), 2u);
}

// A peer sending as fast as it can: each second the host takes its budget
// and drops the rest before reading or passing it on; a receiving loop comes
// to its end however fast the messages come; a peer far past its budget for
// seconds running is cut off and leaves the session.
TEST(UdpLimits, AFloodingPeerIsHeldToItsBudgetAndThenCutOff) {
    ASSERT_TRUE(plat::net::EnsureEnet());
    TestClock time;
    Hosted h;
    RawPeers flood(h.port, 1);
    auto work = [&] {
        h.net.Service();
        flood.Serve();
    };
    ASSERT_TRUE(Until([&] { return flood.Connected() == 1; }, work));
    // The library would throttle the sending side: every message goes.
    enet_peer_throttle_configure(flood.peers[0], ENET_PEER_PACKET_THROTTLE_INTERVAL, ENET_PEER_PACKET_THROTTLE_SCALE, 0);
    flood.peers[0]->packetThrottle = ENET_PEER_PACKET_THROTTLE_SCALE;
    flood.Send(flood.peers[0], udp::Hello("Flood", "9"), true);
    ASSERT_TRUE(Until([&] { return flood.id != 0; }, work));
    Drain(h.net);
    udp::Writer w;
    w.U8(udp::kData);
    w.U32(flood.id);
    w.U32(0);
    w.Raw("0123456789", 10);

    // One second of the clock: 3000 messages sent, the budget's taken.
    size_t taken = 0;
    for (int burst = 0; burst < 30; ++burst) {
        for (int i = 0; i < 100; ++i) flood.Send(flood.peers[0], w.bytes, false);
        enet_host_flush(flood.host);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        taken += Drain(h.net);  // returns though more keeps coming
        flood.Serve();
    }
    Until([&] { return h.net.Drops().overBudget + taken >= 3000; }, [&] { taken += Drain(h.net); });
    // The hello was one of the second's messages.
    EXPECT_EQ(taken, CUdpNetwork::kPeerMessages - 1);
    EXPECT_EQ(h.net.Drops().overBudget, 3000 - taken);
    EXPECT_EQ(h.net.Drops().overBudgetBytes, h.net.Drops().overBudget * w.bytes.size());
    EXPECT_EQ(h.net.Drops().flooding, 0u);

    // Far past it for kOverSeconds seconds running: cut off.  Its player
    // object stays readable until the program has taken the message that
    // it left (a run's scores hold its address until then).
    const CNetPlayer* flooder = h.net.FindPlayer(flood.id);
    ASSERT_NE(flooder, nullptr);
    for (uint32_t second = 0; second <= CUdpNetwork::kOverSeconds && h.net.Players().size() == 2; ++second) {
        time.clock.Advance(1000);
        for (int i = 0; i < 25; ++i) {
            for (int k = 0; k < 100; ++k) flood.Send(flood.peers[0], w.bytes, false);
            enet_host_flush(flood.host);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            flood.Serve();
            h.net.Service();
            if (!h.net.FindPlayer(flood.id)) break;
            Drain(h.net);
        }
        if (!h.net.FindPlayer(flood.id)) {
            EXPECT_EQ(flooder->formalName, "Flood");
            break;
        }
        for (int i = 0; i < 100 && h.net.FindPlayer(flood.id); ++i) {  // what is on the way
            flood.Serve();
            h.net.Service();
            if (h.net.FindPlayer(flood.id)) Drain(h.net);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        if (!h.net.FindPlayer(flood.id)) {
            EXPECT_EQ(flooder->formalName, "Flood");
            break;
        }
    }
    EXPECT_EQ(h.net.Drops().flooding, 1u);
    EXPECT_EQ(h.net.Players().size(), 1u);
    Drain(h.net);
    EXPECT_EQ(h.net.BadMessages(), 0u);
}

// A player who leaves with messages still waiting: they go with it, so the
// next message the program takes is that it left, not a run of answers of
// "nothing" (each of which would end a frame's taking of messages).
TEST(UdpLimits, MessagesOfAPlayerWhoLeftDoNotHoldUpTheQueue) {
    ASSERT_TRUE(plat::net::EnsureEnet());
    Hosted h;
    RawPeers guest(h.port, 1);
    auto work = [&] {
        h.net.Service();
        guest.Serve();
    };
    ASSERT_TRUE(Until([&] { return guest.Connected() == 1; }, work));
    guest.Send(guest.peers[0], udp::Hello("Goose", "5"), true);
    ASSERT_TRUE(Until([&] { return guest.id != 0; }, work));
    Drain(h.net);
    udp::Writer w;
    w.U8(udp::kData);
    w.U32(guest.id);
    w.U32(0);
    w.Raw("x", 1);
    for (int i = 0; i < 10; ++i) guest.Send(guest.peers[0], w.bytes, true);
    enet_host_flush(guest.host);
    ASSERT_TRUE(Until([&] { return h.net.MessageCount() == 10; }, [&] { h.net.Service(); }));
    enet_peer_disconnect_now(guest.peers[0], 0);
    enet_host_flush(guest.host);
    ASSERT_TRUE(Until([&] { return h.net.Players().size() == 1; }, [&] { h.net.Service(); }));
    EXPECT_EQ(h.net.Drops().leftBehind, 10u);
    uint8_t buffer[64];
    uint32_t length = sizeof buffer;
    CNetPlayer* sender = nullptr;
    ASSERT_EQ(h.net.Receive(sender, 0, buffer, length), 1);
    EXPECT_EQ(sender, nullptr);
    uint32_t kind = 0;
    std::memcpy(&kind, buffer, 4);
    EXPECT_EQ(kind, CUdpNetwork::kSysPlayerRemoved);
}

// A forged query: four bytes get nothing; the program's own query gets an
// answer of at most three times its bytes, also with eight players of the
// longest names, which a hello cuts to the program's lengths.
TEST(UdpLimits, AnAnswerIsNeverMoreThanThreeTimesItsQueryAndNamesAreCutAtTheHello) {
    ASSERT_TRUE(plat::net::EnsureEnet());
    Hosted h;
    RawPeers guests(h.port, 7);
    auto work = [&] {
        h.net.Service();
        guests.Serve();
    };
    ASSERT_TRUE(Until([&] { return guests.Connected() == 7; }, work));
    for (size_t i = 0; i < guests.peers.size(); ++i) {
        udp::Writer hello;
        hello.U8(udp::kHello);
        hello.Text(std::string(255, char('a' + i)));
        hello.Text(std::string(255, 'f'));
        guests.Send(guests.peers[i], hello.bytes, true);
    }
    ASSERT_TRUE(Until([&] { return h.net.Players().size() == 8; }, work));
    for (const auto& p : h.net.Players()) {
        EXPECT_LE(p->formalName.size(), udp::kFormalNameMax);
        EXPECT_LE(p->friendlyName.size(), udp::kFriendlyNameMax);
    }
    EXPECT_EQ(h.net.Players().back()->formalName, std::string(20, 'g'));

    ENetSocket socket = enet_socket_create(ENET_SOCKET_TYPE_DATAGRAM);
    ASSERT_NE(socket, ENET_SOCKET_NULL);
    enet_socket_set_option(socket, ENET_SOCKOPT_NONBLOCK, 1);
    ENetAddress to{};
    plat::net::ParseAddress("127.0.0.1", h.port, to);
    auto ask = [&](std::vector<uint8_t> query, int waitMs = 3000) {
        ENetBuffer b{query.data(), query.size()};
        enet_socket_send(socket, &to, &b, 1);
        std::vector<uint8_t> answer;
        Until([&] { return !answer.empty(); }, [&] {
            h.net.Service();
            uint8_t data[8192];
            ENetBuffer in{data, sizeof data};
            ENetAddress from{};
            const int got = enet_socket_receive(socket, &from, &in, 1);
            if (got > 0) answer.assign(data, data + got);
        }, std::chrono::milliseconds(waitMs));
        return answer;
    };
    EXPECT_TRUE(ask({'Z', 'E', 'V', 'Q'}, 300).empty());
    EXPECT_EQ(h.net.Drops().smallQueries, 1u);
    const std::vector<uint8_t> query = udp::Query();
    const std::vector<uint8_t> answer = ask(query);
    ASSERT_FALSE(answer.empty());
    EXPECT_LE(answer.size(), udp::kAnswerFactor * query.size());
    udp::Session s;
    ASSERT_TRUE(udp::ReadAnswer(answer.data(), answer.size(), s));
    EXPECT_EQ(s.players.size(), 8u);  // the program's query has room for a full session
    EXPECT_EQ(s.current, 8u);
    // A shorter query gets fewer players, never more bytes.
    const std::vector<uint8_t> shorter(query.begin(), query.begin() + 40);
    const std::vector<uint8_t> less = ask(shorter);
    ASSERT_FALSE(less.empty());
    EXPECT_LE(less.size(), udp::kAnswerFactor * shorter.size());
    ASSERT_TRUE(udp::ReadAnswer(less.data(), less.size(), s));
    EXPECT_LT(s.players.size(), 8u);
    EXPECT_EQ(s.current, 8u);
    enet_socket_destroy(socket);
}

} // namespace
} // namespace vesk
