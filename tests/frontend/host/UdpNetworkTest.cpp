// The UDP transport with several machines in one process over the loopback
// interface: finding a session by its address, joining, players' names and
// ids, guaranteed and unguaranteed messages, leaving, and a link in between
// that loses and reorders datagrams.  Each machine is its own transport on
// its own port; the test does every machine's work in turn on its thread.
#include "frontend/host/UdpNetwork.h"

#include "frontend/host/AppDevices.h"
#include "frontend/host/Audio.h"
#include "frontend/host/CursorControl.h"
#include "frontend/host/Screen.h"

#include "platform/network/Enet.h"
#include "support/FreshPort.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace vesk {
namespace {

// A port per test machine: the process id spreads parallel test runs apart.
using testsupport::FreshPort;

struct Got {
    CNetPlayer* sender = nullptr;
    bool system = false;
    std::vector<uint8_t> data;
};

class Machine {
public:
    explicit Machine(uint16_t port) {
        net.SetPort(port);
        net.SetBroadcast(false);
        net.SetWaits(300, 3000);
        EXPECT_EQ(net.EnumTransports(), 1);
        EXPECT_EQ(net.TransportNames(), (std::vector<std::string>{CUdpNetwork::kTransportName}));
    }
    // Everything waiting, taken.
    void Drain() {
        for (;;) {
            uint8_t buffer[CUdpNetwork::kMessageMax];
            uint32_t length = sizeof buffer;
            CNetPlayer* sender = reinterpret_cast<CNetPlayer*>(1);
            if (net.MessageCount() == 0) return;
            const int r = net.Receive(sender, 0, buffer, length);
            if (r == 0) continue;
            got.push_back({sender, sender == nullptr, std::vector<uint8_t>(buffer, buffer + length)});
        }
    }
    std::vector<Got> Messages() const {
        std::vector<Got> out;
        for (const Got& g : got)
            if (!g.system) out.push_back(g);
        return out;
    }
    // The transport's own messages of a kind: the player ids they name.
    std::vector<uint32_t> System(uint32_t kind) const {
        std::vector<uint32_t> ids;
        for (const Got& g : got) {
            uint32_t k = 0, id = 0;
            if (!g.system || g.data.size() < 8) continue;
            std::memcpy(&k, g.data.data(), 4);
            std::memcpy(&id, g.data.data() + 4, 4);
            if (k == kind) ids.push_back(id);
        }
        return ids;
    }
    std::vector<std::string> Names() const {
        std::vector<std::string> n;
        for (const auto& p : net.Players()) n.push_back(p->formalName + "/" + p->friendlyName);
        std::sort(n.begin(), n.end());
        return n;
    }

    CUdpNetwork net;
    std::vector<Got> got;
};

// Does every machine's work (and the step's, when given) until the
// condition holds or two seconds have passed.
bool Until(std::vector<Machine*> machines, const std::function<bool()>& done, const std::function<void()>& step = {}) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (std::chrono::steady_clock::now() < end) {
        for (Machine* m : machines) m->Drain();
        if (step) step();
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return done();
}

std::vector<uint8_t> Bytes(const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); }

// The host makes the session and its player; each other machine finds the
// session at the host's typed address, joins it and makes its player.
struct Session {
    explicit Session(int machines) {
        const uint16_t port = FreshPort();
        for (int i = 0; i < machines; ++i) all.push_back(std::make_unique<Machine>(i == 0 ? port : FreshPort()));
        Machine& host = *all[0];
        EXPECT_EQ(host.net.CreateSession("Friday night over the river valley", 7, 8), 1);
        EXPECT_NE(host.net.CreatePlayer("Viper", "0"), nullptr);
        for (int i = 1; i < machines; ++i) {
            Machine& m = *all[size_t(i)];
            // The machines of one process: the others do their work while this one waits.
            m.net.SetWaitWork([this, i] {
                for (size_t k = 0; k < all.size(); ++k)
                    if (k != size_t(i)) all[k]->net.Service();
            });
            m.net.SetTypedAddresses({"127.0.0.1:" + std::to_string(port)});
            std::vector<std::unique_ptr<CNetSession>> found;
            m.net.EnumSessions(found);
            EXPECT_EQ(found.size(), 1u);
            if (found.empty()) return;
            EXPECT_EQ(m.net.JoinSession(found[0].get()), 1);
            EXPECT_NE(m.net.CreatePlayer("Pilot" + std::to_string(i), std::to_string(i)), nullptr);
        }
        EXPECT_TRUE(Until(Pointers(), [&] {
            return std::all_of(all.begin(), all.end(), [&](const auto& m) { return m->net.Players().size() == size_t(machines); });
        }));
    }
    std::vector<Machine*> Pointers() {
        std::vector<Machine*> p;
        for (auto& m : all) p.push_back(m.get());
        return p;
    }
    Machine& operator[](size_t i) { return *all[i]; }
    std::vector<std::unique_ptr<Machine>> all;
};

TEST(UdpNetwork, ASessionIsFoundAtItsAddressJoinedAndItsPlayersKnownEverywhere) {
    const uint16_t port = FreshPort();
    Machine host(port), guest(FreshPort());
    ASSERT_EQ(host.net.CreateSession(std::string(40, 'S'), 7, 8), 1);
    EXPECT_EQ(host.net.Session()->name, std::string(30, 'S'));  // the name cut to 30
    CNetPlayer* viper = host.net.CreatePlayer("Viper", "0");
    ASSERT_NE(viper, nullptr);
    EXPECT_EQ(host.net.CreatePlayer("Again", "9"), viper);  // one local player

    // Nothing where nobody hosts; the session at the typed address.
    std::vector<std::unique_ptr<CNetSession>> found;
    guest.net.SetWaitWork([&] { host.net.Service(); });
    guest.net.SetTypedAddresses({"127.0.0.1:" + std::to_string(FreshPort())});
    guest.net.EnumSessions(found);
    EXPECT_TRUE(found.empty());
    guest.net.SetTypedAddresses({"127.0.0.1:" + std::to_string(port), "localhost:" + std::to_string(port), "not an:address"});
    guest.net.EnumSessions(found);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0]->name, std::string(30, 'S'));
    EXPECT_EQ(found[0]->user, 7u);
    EXPECT_EQ(found[0]->currentPlayers, 1u);
    EXPECT_EQ(found[0]->maximumPlayers, 8u);

    ASSERT_EQ(guest.net.JoinSession(found[0].get()), 1);
    EXPECT_EQ(guest.Names(), (std::vector<std::string>{"Viper/0"}));
    CNetPlayer* goose = guest.net.CreatePlayer("Goose", "5");
    ASSERT_NE(goose, nullptr);
    EXPECT_EQ(guest.net.LocalPlayer(), goose);
    ASSERT_TRUE(Until({&host, &guest}, [&] { return host.net.Players().size() == 2; }));
    EXPECT_EQ(host.Names(), (std::vector<std::string>{"Goose/5", "Viper/0"}));
    EXPECT_EQ(host.System(CUdpNetwork::kSysPlayerAdded), (std::vector<uint32_t>{goose->id}));
    // The engine's byte ids: distinct, never 0.
    EXPECT_NE(uint8_t(goose->id), uint8_t(viper->id));
    EXPECT_NE(uint8_t(goose->id), 0);
    EXPECT_NE(uint8_t(viper->id), 0);
    EXPECT_EQ(host.net.FindPlayer(goose->id)->formalName, "Goose");
    EXPECT_EQ(host.net.BadMessages(), 0u);
    EXPECT_EQ(guest.net.BadMessages(), 0u);
}

// A machine looking for games sees who plays in each before it joins; the
// players it saw belong to that look only.
TEST(UdpNetwork, AFoundSessionTellsItsPlayersBeforeAnyoneJoins) {
    Session game(2);
    Machine looker(FreshPort());
    looker.net.SetWaitWork([&] {
        game[0].net.Service();
        game[1].net.Service();
    });
    looker.net.SetTypedAddresses({"127.0.0.1:" + std::to_string(game[0].net.Port())});
    std::vector<std::unique_ptr<CNetSession>> found;
    looker.net.EnumSessions(found);
    ASSERT_EQ(found.size(), 1u);
    std::vector<std::unique_ptr<CNetPlayer>> players;
    looker.net.EnumPlayers(*found[0], players);
    std::vector<std::string> names;
    for (const auto& p : players) names.push_back(p->formalName + "/" + p->friendlyName);
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"Pilot1/1", "Viper/0"}));
    ASSERT_EQ(players.size(), 2u);
    EXPECT_NE(game[0].net.FindPlayer(players[0]->id), nullptr);  // the host's ids

    // Another session's record, or one after a look that found nothing, lists nobody.
    CNetSession other = *found[0];
    other.id ^= 1;
    players.clear();
    looker.net.EnumPlayers(other, players);
    EXPECT_TRUE(players.empty());
    looker.net.SetTypedAddresses({});
    std::vector<std::unique_ptr<CNetSession>> none;
    looker.net.EnumSessions(none);
    looker.net.EnumPlayers(*found[0], players);
    EXPECT_TRUE(players.empty());
    EXPECT_EQ(looker.net.BadMessages(), 0u);
}

// The sessions found that are the host's, hosted on the port: a broadcast
// asks every port a session may be hosted on, so the sessions of other
// programs on this machine or network (other tests running at the same
// time) may be listed beside it.
std::vector<const CNetSession*> Ours(const std::vector<std::unique_ptr<CNetSession>>& found, Machine& host,
                                     uint16_t port) {
    std::vector<const CNetSession*> ours;
    for (const auto& s : found) {
        const std::string& a = s->address;
        if (host.net.Session() && s->id == host.net.Session()->id && a.substr(a.rfind(':') + 1) == std::to_string(port))
            ours.push_back(s.get());
    }
    return ours;
}

// Without an address, the broadcast on the local network finds the session
// (its host's address and port); the program's devices carry this transport.
TEST(UdpNetwork, ASessionOnTheLocalNetworkIsFoundByBroadcast) {
    const uint16_t port = FreshPort();
    Machine host(port), guest(FreshPort());
    ASSERT_EQ(host.net.CreateSession("wide", 1, 8), 1);
    guest.net.SetPort(port);
    guest.net.SetBroadcast(true);
    guest.net.SetWaitWork([&] { host.net.Service(); });
    std::vector<std::unique_ptr<CNetSession>> found;
    guest.net.EnumSessions(found);
    const std::vector<const CNetSession*> ours = Ours(found, host, port);
    ASSERT_EQ(ours.size(), 1u) << found.size() << " sessions found";
    EXPECT_EQ(ours[0]->name, "wide");
    ASSERT_EQ(guest.net.JoinSession(ours[0]), 1);

    AppDevices devices = MakeAppDevices(true, false);
    ASSERT_NE(dynamic_cast<CUdpNetwork*>(devices.network.get()), nullptr);
}

// Asked by broadcast and at its typed loopback address, a host answers
// twice, from two of its addresses: its game is listed once.
TEST(UdpNetwork, AGameAnsweringTheBroadcastAndItsTypedAddressIsListedOnce) {
    const uint16_t port = FreshPort();
    Machine host(port), guest(FreshPort());
    ASSERT_EQ(host.net.CreateSession("twice", 1, 8), 1);
    guest.net.SetPort(port);
    guest.net.SetBroadcast(true);
    guest.net.SetTypedAddresses({"127.0.0.1:" + std::to_string(port)});
    guest.net.SetWaitWork([&] { host.net.Service(); });
    std::vector<std::unique_ptr<CNetSession>> found;
    guest.net.EnumSessions(found);
    const std::vector<const CNetSession*> ours = Ours(found, host, port);
    ASSERT_EQ(ours.size(), 1u) << found.size() << " sessions found";
    EXPECT_EQ(ours[0]->name, "twice");
    ASSERT_EQ(guest.net.JoinSession(ours[0]), 1);
}

// A UDP socket on the port, as another program holding it would have.
struct HeldPort {
    explicit HeldPort(uint16_t port) : fd(::socket(AF_INET, SOCK_DGRAM, 0)) {
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_ANY);
        a.sin_port = htons(port);
        held = fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    }
    ~HeldPort() {
        if (fd >= 0) ::close(fd);
    }
    int fd;
    bool held = false;
};

// The usual port taken by another program: the session is hosted on the next
// free one, its address says which, and a second copy on the same machine,
// looking on the usual port, finds it without an address typed.
TEST(UdpNetwork, AHostTakesTheNextFreePortAndIsFoundThere) {
    const uint16_t port = FreshPort();
    HeldPort other(port);
    ASSERT_TRUE(other.held);
    Machine host(port), guest(FreshPort());
    ASSERT_EQ(host.net.CreateSession("next door", 1, 8), 1);
    const std::string& a = host.net.Session()->address;
    const int hosted = std::atoi(a.substr(a.rfind(':') + 1).c_str());
    EXPECT_GT(hosted, int(port));
    EXPECT_LT(hosted, int(port) + CUdpNetwork::kPortsTried);
    guest.net.SetPort(port);
    guest.net.SetBroadcast(true);
    guest.net.SetWaitWork([&] { host.net.Service(); });
    std::vector<std::unique_ptr<CNetSession>> found;
    guest.net.EnumSessions(found);
    const CNetSession* ours = nullptr;
    for (const auto& s : found)
        if (s->id == host.net.Session()->id) ours = s.get();
    ASSERT_NE(ours, nullptr) << found.size() << " sessions found, not ours";
    EXPECT_EQ(ours->name, "next door");
    EXPECT_EQ(ours->address.substr(ours->address.rfind(':') + 1), std::to_string(hosted));
    ASSERT_EQ(guest.net.JoinSession(ours), 1);
    EXPECT_NE(guest.net.CreatePlayer("Hawk", "2"), nullptr);
}

TEST(UdpNetwork, GuaranteedMessagesArriveOnceAndInOrderAndBothKindsReachTheirPlayers) {
    Session s(2);
    Machine &host = s[0], &guest = s[1];
    CNetPlayer* toHost = guest.net.FindPlayer(host.net.LocalPlayer()->id);
    ASSERT_NE(toHost, nullptr);
    for (int i = 0; i < 100; ++i) {
        const std::string text = "reliable " + std::to_string(i);
        ASSERT_EQ(guest.net.Send(toHost, kSendGuaranteed, text.data(), uint32_t(text.size())), 1);
    }
    const std::string quick = "unguaranteed";
    ASSERT_EQ(host.net.Send(nullptr, 0, quick.data(), uint32_t(quick.size())), 1);
    ASSERT_TRUE(Until(s.Pointers(), [&] { return host.Messages().size() == 100 && guest.Messages().size() == 1; }));
    const std::vector<Got> at = host.Messages();
    for (int i = 0; i < 100; ++i) {
        EXPECT_EQ(at[size_t(i)].data, Bytes("reliable " + std::to_string(i))) << i;
        EXPECT_EQ(at[size_t(i)].sender, host.net.FindPlayer(guest.net.LocalPlayer()->id));
    }
    EXPECT_EQ(guest.Messages()[0].data, Bytes(quick));
    // What cannot go: too long, to nobody of the session, without a player.
    std::vector<uint8_t> big(CUdpNetwork::kMessageMax + 1);
    EXPECT_EQ(guest.net.Send(toHost, 0, big.data(), uint32_t(big.size())), 0);
    CNetPlayer stranger("Stranger", "7", 0x12345607);
    EXPECT_EQ(guest.net.Send(&stranger, 0, "x", 1), 0);
    CUdpNetwork alone;
    EXPECT_EQ(alone.Send(nullptr, 0, "x", 1), 0);
    // A buffer too small keeps the message waiting and says what it needs.
    ASSERT_EQ(host.net.Send(nullptr, kSendGuaranteed, "twelve bytes", 12), 1);
    ASSERT_TRUE(Until({&host}, [&] { return guest.net.MessageCount() == 1; }));
    uint8_t small[4];
    uint32_t length = sizeof small;
    CNetPlayer* sender = nullptr;
    EXPECT_EQ(guest.net.Receive(sender, 0, small, length), 0);
    EXPECT_EQ(length, 12u);
    EXPECT_EQ(guest.net.MessageCount(), 1u);
}

// The game sends its aircraft's state unguaranteed, a small message every
// frame, for as long as the game lasts.  Over loopback nothing is lost, so
// every one must come, also when the other side, after a steady while,
// starts taking longer to answer (as a machine does when its frames get
// slower): the transport itself throws none away.  (The library judges the
// round trip against the last period of five seconds: the host answers
// every 20 ms for two such periods, then every 80 ms; a guaranteed message
// now and then gives the round trips.)
TEST(UdpNetwork, UnguaranteedMessagesAreNotThrownAwayWhenTheRoundTripGrows) {
    Session s(2);
    Machine &host = s[0], &guest = s[1];
    CNetPlayer* toHost = guest.net.FindPlayer(host.net.LocalPlayer()->id);
    ASSERT_NE(toHost, nullptr);
    const auto start = std::chrono::steady_clock::now();
    uint32_t sent = 0;
    for (auto now = start; now < start + std::chrono::milliseconds(12500); now = std::chrono::steady_clock::now()) {
        const std::string state = "state " + std::to_string(sent++);
        ASSERT_EQ(guest.net.Send(toHost, 0, state.data(), uint32_t(state.size())), 1);
        if (sent % 4 == 0) {
            ASSERT_EQ(guest.net.Send(toHost, kSendGuaranteed, "score", 5), 1);
        }
        const bool slow = now > start + std::chrono::milliseconds(11000);
        std::this_thread::sleep_for(std::chrono::milliseconds(slow ? 80 : 20));
        host.Drain();
        guest.Drain();
    }
    const auto states = [&] {
        size_t n = 0;
        for (const Got& g : host.Messages()) n += g.data.size() > 5 && g.data[0] == 's' && g.data[1] == 't';
        return n;
    };
    EXPECT_TRUE(Until(s.Pointers(), [&] { return states() == sent; })) << states() << " of " << sent;
    // About 570 at the loop's own pace; a loaded machine (a sanitizer's
    // build among other tests) lengthens each round, never shortens it.
    EXPECT_GT(sent, 300u);
}

TEST(UdpNetwork, FourMachinesHearEachOtherThroughTheHostAndOneLeaving) {
    Session s(4);
    for (size_t i = 0; i < 4; ++i)
        EXPECT_EQ(s[i].Names(), (std::vector<std::string>{"Pilot1/1", "Pilot2/2", "Pilot3/3", "Viper/0"})) << i;
    // To everybody from a joined machine; to one joined machine from another.
    ASSERT_EQ(s[1].net.Send(nullptr, kSendGuaranteed, "all", 3), 1);
    CNetPlayer* three = s[2].net.FindPlayer(s[3].net.LocalPlayer()->id);
    ASSERT_EQ(s[2].net.Send(three, 0, "three", 5), 1);
    ASSERT_TRUE(Until(s.Pointers(), [&] {
        return s[0].Messages().size() == 1 && s[2].Messages().size() == 1 && s[3].Messages().size() == 2;
    }));
    EXPECT_TRUE(s[1].Messages().empty());  // not back to the sender
    EXPECT_EQ(s[3].Messages()[0].data, Bytes("all"));
    EXPECT_EQ(s[3].Messages()[1].data, Bytes("three"));
    EXPECT_EQ(s[3].Messages()[1].sender->formalName, "Pilot2");

    // One leaves: the others hear of it and no longer list it.
    const uint32_t gone = s[2].net.LocalPlayer()->id;
    s[2].net.DestroyPlayer(gone);
    s[2].net.Close();
    EXPECT_EQ(s[2].net.Session(), nullptr);
    ASSERT_TRUE(Until(s.Pointers(), [&] {
        return s[0].net.Players().size() == 3 && s[1].net.Players().size() == 3 && s[3].net.Players().size() == 3;
    }));
    for (size_t i : {0u, 1u, 3u}) {
        EXPECT_EQ(s[i].net.FindPlayer(gone), nullptr) << i;
        EXPECT_EQ(s[i].System(CUdpNetwork::kSysPlayerRemoved), (std::vector<uint32_t>{gone})) << i;
    }
    // The host closing ends the session for the others.
    s[0].net.Close();
    ASSERT_TRUE(Until(s.Pointers(), [&] {
        return !s[1].System(CUdpNetwork::kSysSessionLost).empty() && !s[3].System(CUdpNetwork::kSysSessionLost).empty();
    }));
}

// Messages from a joined machine that do not hold what their kind says are
// dropped and counted, and change nothing; the machine's good messages
// still arrive after them.
TEST(UdpNetwork, BadMessagesAreDroppedAndCounted) {
    const uint16_t port = FreshPort();
    Machine host(port);
    ASSERT_EQ(host.net.CreateSession("checked", 1, 8), 1);
    CNetPlayer* viper = host.net.CreatePlayer("Viper", "0");
    ASSERT_NE(viper, nullptr);
    // A machine speaking the messages by hand.
    ENetHost* raw = enet_host_create(nullptr, 1, 2, 0, 0);
    ASSERT_NE(raw, nullptr);
    ENetAddress address{};
    ASSERT_TRUE(plat::net::ParseAddress("127.0.0.1", port, address));
    ENetPeer* peer = enet_host_connect(raw, &address, 2, 0);
    uint32_t myId = 0;
    auto send = [&](std::vector<uint8_t> bytes) {
        enet_peer_send(peer, 0, enet_packet_create(bytes.data(), bytes.size(), ENET_PACKET_FLAG_RELIABLE));
        enet_host_flush(raw);
    };
    auto serve = [&] {
        ENetEvent e;
        while (enet_host_service(raw, &e, 0) > 0)
            if (e.type == ENET_EVENT_TYPE_RECEIVE) {
                if (e.packet->dataLength == 5 && e.packet->data[0] == 4) std::memcpy(&myId, e.packet->data + 1, 4);
                enet_packet_destroy(e.packet);
            }
    };
    ASSERT_TRUE(Until({&host}, [&] { return peer->state == ENET_PEER_STATE_CONNECTED; }, serve));
    auto u32 = [](uint32_t v) { return std::vector<uint8_t>{uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)}; };
    auto join = [](std::vector<std::vector<uint8_t>> parts) {
        std::vector<uint8_t> out;
        for (auto& p : parts) out.insert(out.end(), p.begin(), p.end());
        return out;
    };
    struct Case {
        const char* what;
        std::function<std::vector<uint8_t>()> bytes;
    };
    const Case before[] = {
        {"a message before the machine has a player", [&] { return join({{1}, u32(5), u32(0), {'x'}}); }},
        {"a hello whose name runs past its end", [] { return std::vector<uint8_t>{2, 9, 'G', 'o'}; }},
        {"a hello with bytes after it", [] { return std::vector<uint8_t>{2, 1, 'G', 1, '5', 0}; }},
        {"an unknown kind", [] { return std::vector<uint8_t>{99, 1, 2, 3}; }},
        {"nothing at all", [] { return std::vector<uint8_t>{}; }},
    };
    uint32_t expected = 0;
    for (const Case& c : before) {
        send(c.bytes());
        ++expected;
        ASSERT_TRUE(Until({&host}, [&] { return host.net.BadMessages() == expected; }, serve)) << c.what;
    }
    EXPECT_EQ(host.net.Players().size(), 1u);
    // A good hello: the machine's player.
    send(std::vector<uint8_t>{2, 5, 'G', 'o', 'o', 's', 'e', 2, '0', '5'});
    ASSERT_TRUE(Until({&host}, [&] { return myId != 0 && host.net.Players().size() == 2; }, serve));
    const Case after[] = {
        {"a second hello", [] { return std::vector<uint8_t>{2, 1, 'G', 1, '5'}; }},
        {"a message in another player's name", [&] { return join({{1}, u32(viper->id), u32(0), {'x'}}); }},
        {"a message to nobody of the session", [&] { return join({{1}, u32(myId), u32(0x77777777), {'x'}}); }},
        {"a message cut short in its header", [&] { return join({{1}, u32(myId), {0, 0}}); }},
        {"a message longer than a player may send",
         [&] { return join({{1}, u32(myId), u32(0), std::vector<uint8_t>(CUdpNetwork::kMessageMax + 1, 'x')}); }},
    };
    for (const Case& c : after) {
        send(c.bytes());
        ++expected;
        ASSERT_TRUE(Until({&host}, [&] { return host.net.BadMessages() == expected; }, serve)) << c.what;
    }
    EXPECT_TRUE(host.Messages().empty());
    send(join({{1}, u32(myId), u32(0), {'o', 'k'}}));
    ASSERT_TRUE(Until({&host}, [&] { return host.Messages().size() == 1; }, serve));
    EXPECT_EQ(host.Messages()[0].data, Bytes("ok"));
    EXPECT_EQ(host.Messages()[0].sender->formalName, "Goose");
    EXPECT_EQ(host.net.BadMessages(), expected);
    enet_host_destroy(raw);
}

// A joined machine checks what its host sends as well: a message from a
// player it does not know is taken and not given (Receive answers 0), and
// malformed ones are dropped and counted.  The host here is spoken by hand.
TEST(UdpNetwork, AJoinedMachineTakesOnlyWhatItsHostMaySay) {
    ASSERT_TRUE(plat::net::EnsureEnet());
    const uint16_t port = FreshPort();
    ENetAddress at{};
    at.host = ENET_HOST_ANY;
    at.port = port;
    ENetHost* raw = enet_host_create(&at, 4, 2, 0, 0);
    ASSERT_NE(raw, nullptr);
    auto u32 = [](uint32_t v) { return std::vector<uint8_t>{uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)}; };
    auto join = [](std::vector<std::vector<uint8_t>> parts) {
        std::vector<uint8_t> out;
        for (auto& p : parts) out.insert(out.end(), p.begin(), p.end());
        return out;
    };
    constexpr uint32_t kSession = 0x00123480, kHostPlayer = 0x00123481, kGuestPlayer = 0x00123482;
    const std::vector<uint8_t> welcome =
        join({{3}, u32(kSession), u32(2), u32(8), {3, 'r', 'a', 'w'}, {1}, u32(kHostPlayer), {3, 'R', 'a', 'w'}, {2, '0', '0'}});
    ENetPeer* guestPeer = nullptr;
    auto send = [&](const std::vector<uint8_t>& bytes) {
        if (!guestPeer) return;
        enet_peer_send(guestPeer, 0, enet_packet_create(bytes.data(), bytes.size(), ENET_PACKET_FLAG_RELIABLE));
        enet_host_flush(raw);
    };
    auto serve = [&] {
        ENetEvent e;
        while (enet_host_service(raw, &e, 0) > 0) {
            if (e.type == ENET_EVENT_TYPE_CONNECT) {
                guestPeer = e.peer;
                send(welcome);
            } else if (e.type == ENET_EVENT_TYPE_RECEIVE) {
                if (e.packet->dataLength > 0 && e.packet->data[0] == 2) send(join({{4}, u32(kGuestPlayer)}));
                enet_packet_destroy(e.packet);
            }
        }
    };
    Machine guest(FreshPort());
    guest.net.SetWaitWork(serve);
    CNetSession session;
    session.id = kSession;
    session.address = "127.0.0.1:" + std::to_string(port);
    ASSERT_EQ(guest.net.JoinSession(&session), 1);
    ASSERT_NE(guest.net.CreatePlayer("Goose", "5"), nullptr);
    EXPECT_EQ(guest.net.LocalPlayer()->id, kGuestPlayer);
    EXPECT_EQ(guest.Names(), (std::vector<std::string>{"Goose/5", "Raw/0"}));

    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
    };
    const Case bad[] = {
        {"a second welcome", welcome},
        {"a player added under id 0", join({{5}, u32(0), {1, 'X'}, {1, '1'}})},
        {"a player added under a byte id of 0", join({{5}, u32(0x00123400), {1, 'X'}, {1, '1'}})},
        {"a player added twice", join({{5}, u32(kHostPlayer), {1, 'X'}, {1, '1'}})},
        {"a player removed who is not there", join({{6}, u32(0x00123499)})},
        {"a message to another player", join({{1}, u32(kHostPlayer), u32(0x00123499), {'x'}})},
        {"a message cut short", join({{1}, u32(kHostPlayer)})},
        {"an id given twice", join({{4}, u32(kHostPlayer)})},
        {"an unknown kind", {42}},
    };
    uint32_t expected = 0;
    for (const Case& c : bad) {
        send(c.bytes);
        ++expected;
        ASSERT_TRUE(Until({&guest}, [&] { return guest.net.BadMessages() == expected; }, serve)) << c.what;
    }
    EXPECT_EQ(guest.Names(), (std::vector<std::string>{"Goose/5", "Raw/0"}));

    // From a stranger, then from the host's player.
    send(join({{1}, u32(0x00123477), u32(0), {'?'}}));
    send(join({{1}, u32(kHostPlayer), u32(kGuestPlayer), {'o', 'k'}}));
    for (int i = 0; i < 2000 && guest.net.MessageCount() < 2; ++i) {
        serve();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_EQ(guest.net.MessageCount(), 2u);
    uint8_t buffer[16];
    uint32_t length = sizeof buffer;
    CNetPlayer* sender = reinterpret_cast<CNetPlayer*>(guest.net.LocalPlayer());
    EXPECT_EQ(guest.net.Receive(sender, 0, buffer, length), 0);
    EXPECT_EQ(sender, guest.net.LocalPlayer());  // untouched
    EXPECT_EQ(guest.net.MessageCount(), 1u);     // taken
    length = sizeof buffer;
    EXPECT_EQ(guest.net.Receive(sender, 0, buffer, length), 1);
    EXPECT_EQ(sender->formalName, "Raw");
    EXPECT_EQ(std::string(buffer, buffer + length), "ok");
    EXPECT_EQ(guest.net.BadMessages(), expected);
    guest.net.Close();
    enet_host_destroy(raw);
}

// Joining where nobody answers, or a session whose host says it is another
// one, leaves no session and no players.
TEST(UdpNetwork, AJoinThatFailsLeavesNothingBehind) {
    const uint16_t port = FreshPort();
    Machine host(port), guest(FreshPort());
    guest.net.SetWaits(300, 300);
    CNetSession nowhere;
    nowhere.address = "127.0.0.1:" + std::to_string(FreshPort());
    EXPECT_EQ(guest.net.JoinSession(&nowhere), 0);
    EXPECT_EQ(guest.net.JoinSession(nullptr), 0);
    ASSERT_EQ(host.net.CreateSession("real", 1, 8), 1);
    ASSERT_NE(host.net.CreatePlayer("Viper", "0"), nullptr);
    guest.net.SetWaitWork([&] { host.net.Service(); });
    CNetSession other;
    other.id = host.net.Session()->id ^ 0x100;
    other.address = "127.0.0.1:" + std::to_string(port);
    EXPECT_EQ(guest.net.JoinSession(&other), 0);
    EXPECT_EQ(guest.net.Session(), nullptr);
    EXPECT_TRUE(guest.net.Players().empty());
    EXPECT_EQ(guest.net.CreatePlayer("Goose", "5"), nullptr);
}

// A full session takes no more players.
TEST(UdpNetwork, AFullSessionRefusesAnotherPlayer) {
    const uint16_t port = FreshPort();
    Machine host(port), guest(FreshPort());
    ASSERT_EQ(host.net.CreateSession("pair", 1, 1), 1);
    ASSERT_NE(host.net.CreatePlayer("Viper", "0"), nullptr);
    guest.net.SetWaitWork([&] { host.net.Service(); });
    CNetSession s = *host.net.Session();
    s.address = "127.0.0.1:" + std::to_string(port);
    ASSERT_EQ(guest.net.JoinSession(&s), 1);
    EXPECT_EQ(guest.net.CreatePlayer("Goose", "5"), nullptr);
    for (int i = 0; i < 100; ++i) host.net.Service();
    EXPECT_EQ(host.net.Players().size(), 1u);
}

// A link between a joined machine and the host that loses one datagram in
// ten and delivers some late, after the one behind them.
class LossyLink {
public:
    LossyLink(uint16_t listen, uint16_t host) {
        socket_ = enet_socket_create(ENET_SOCKET_TYPE_DATAGRAM);
        ENetAddress a{};
        a.host = ENET_HOST_ANY;
        a.port = listen;
        enet_socket_bind(socket_, &a);
        enet_socket_set_option(socket_, ENET_SOCKOPT_NONBLOCK, 1);
        plat::net::ParseAddress("127.0.0.1", host, host_);
    }
    ~LossyLink() { enet_socket_destroy(socket_); }
    void Pump() {
        for (;;) {
            uint8_t data[2048];
            ENetBuffer b{data, sizeof data};
            ENetAddress from{};
            const int n = enet_socket_receive(socket_, &from, &b, 1);
            if (n <= 0) break;
            const bool fromHost = from.host == host_.host && from.port == host_.port;
            if (!fromHost) guest_ = from;
            const ENetAddress to = fromHost ? guest_ : host_;
            seed_ = seed_ * 1103515245u + 12345u;
            const uint32_t roll = (seed_ >> 16) % 100;
            if (roll < 10) {
                ++dropped_;
                continue;
            }
            std::vector<uint8_t> d(data, data + n);
            if (roll >= 90 && held_.empty()) {  // late: after the next one
                held_ = d;
                heldTo_ = to;
                ++reordered_;
                continue;
            }
            Forward(to, d);
            if (!held_.empty()) {
                Forward(heldTo_, held_);
                held_.clear();
            }
        }
    }
    int dropped() const { return dropped_; }
    int reordered() const { return reordered_; }

private:
    void Forward(const ENetAddress& to, std::vector<uint8_t>& d) {
        ENetBuffer b{d.data(), d.size()};
        enet_socket_send(socket_, &to, &b, 1);
    }
    ENetSocket socket_;
    ENetAddress host_{}, guest_{}, heldTo_{};
    std::vector<uint8_t> held_;
    uint32_t seed_ = 20261218;
    int dropped_ = 0, reordered_ = 0;
};

TEST(UdpNetwork, OverALinkThatLosesAndReordersGuaranteedMessagesStillArriveInOrder) {
    ASSERT_TRUE(plat::net::EnsureEnet());
    const uint16_t hostPort = FreshPort(), linkPort = FreshPort();
    Machine host(hostPort), guest(FreshPort());
    LossyLink link(linkPort, hostPort);
    ASSERT_EQ(host.net.CreateSession("lossy", 1, 8), 1);
    ASSERT_NE(host.net.CreatePlayer("Viper", "0"), nullptr);
    // Joined through the link: the host's answers and messages all pass it.
    CNetSession at;
    std::vector<std::unique_ptr<CNetSession>> found;
    guest.net.SetWaitWork([&] { host.net.Service(); });
    guest.net.SetTypedAddresses({"127.0.0.1:" + std::to_string(hostPort)});
    guest.net.EnumSessions(found);
    ASSERT_EQ(found.size(), 1u);
    at = *found[0];
    at.address = "127.0.0.1:" + std::to_string(linkPort);
    // The join waits for the host's welcome: the link and the host do their
    // work meanwhile.
    guest.net.SetWaitWork([&] {
        link.Pump();
        host.net.Service();
    });
    ASSERT_EQ(guest.net.JoinSession(&at), 1);
    ASSERT_NE(guest.net.CreatePlayer("Goose", "5"), nullptr);

    CNetPlayer* toHost = guest.net.FindPlayer(host.net.LocalPlayer()->id);
    ASSERT_NE(toHost, nullptr);
    int sent = 0;
    ASSERT_TRUE(Until(
        {&host, &guest}, [&] { return sent == 300 && host.Messages().size() >= 100 + 1; },
        [&] {
            link.Pump();
            if (sent < 300) {
                const std::string text = std::to_string(sent);
                guest.net.Send(toHost, sent % 3 == 0 ? kSendGuaranteed : 0, text.data(), uint32_t(text.size()));
                ++sent;
            }
        }));
    // Until the retransmissions have brought every guaranteed one.
    auto guaranteedIn = [&] {
        size_t n = 0;
        for (const Got& g : host.Messages()) n += std::stoi(std::string(g.data.begin(), g.data.end())) % 3 == 0;
        return n;
    };
    Until({&host, &guest}, [&] { return guaranteedIn() >= 100; }, [&] { link.Pump(); });
    std::vector<int> guaranteed, other;
    for (const Got& g : host.Messages()) {
        const int n = std::stoi(std::string(g.data.begin(), g.data.end()));
        (n % 3 == 0 ? guaranteed : other).push_back(n);
    }
    std::vector<int> all100;
    for (int i = 0; i < 300; i += 3) all100.push_back(i);
    EXPECT_EQ(guaranteed, all100);  // every one, once, in order
    EXPECT_LT(other.size(), 200u);  // some lost
    EXPECT_GT(other.size(), 140u);
    EXPECT_GT(link.dropped(), 20);
    EXPECT_GT(link.reordered(), 5);
    EXPECT_EQ(host.net.BadMessages(), 0u);
}

} // namespace
} // namespace vesk

