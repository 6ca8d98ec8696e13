// The network transport on UDP.  The machine that creates a session hosts
// it: every other machine joins by connecting to the host, and the host
// passes messages between them.  Sessions are found by a broadcast on the
// local network and by asking a typed address.  Guaranteed messages travel
// on a reliable channel, delivered once and in order; the others on an
// unreliable one.  Everything runs on the calling thread: the transport
// does its work when it is called (Receive, MessageCount, Send and the
// session operations), and waits only where an operation needs an answer
// (finding, joining, making the local player), each with a time limit.
//
// What arrives is outside input: each message is checked for its length and
// its fields before use; a bad one is dropped and counted.  A peer is held to
// limits (docs/network.md): the host has few peer slots beyond the session's
// players, a connection that has not said hello within kHelloWaitMs is
// dropped, each peer may send kPeerMessages messages and kPeerBytes bytes a
// second (what passes that is dropped, counted and never passed on; a peer
// that goes far past it for kOverSeconds seconds running is disconnected),
// the waiting messages are at most kWaitingMax, and a frame's receiving takes
// in at most kServicesPerTurn times kEventsPerService of the library's events.
// An answer to a query for sessions is at most three times the query's size.
//
// Player ids: the host gives them; their low bytes (the ids the engine
// knows players by) are distinct and never 0.
//
// The transport's own messages (sender null in Receive): a 32-bit kind
// (kSysPlayerAdded, kSysPlayerRemoved, kSysSessionLost), the player id,
// and for an added player its formal and friendly names, each a length
// byte and the characters.
#pragma once

#include "frontend/host/Network.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

typedef struct _ENetHost ENetHost;
typedef struct _ENetPeer ENetPeer;
typedef struct _ENetEvent ENetEvent;
typedef struct _ENetPacket ENetPacket;

namespace vesk {

class CUdpNetwork : public CNetwork {
public:
    static constexpr uint16_t kDefaultPort = 28760;
    // A session is hosted on the first free port of the kPortsTried from
    // the port set on (another program may hold the first), and looked for
    // on all of them, on the local network and on this machine.
    static constexpr uint16_t kPortsTried = 16;
    static constexpr size_t kSessionNameMax = 30;
    static constexpr size_t kMessageMax = 4096;  // the longest message a player may send
    // Peer slots a host has beyond its session's other players.
    static constexpr size_t kSpareSlots = 4;
    static constexpr uint32_t kHelloWaitMs = 3000;
    // A peer's budget each second, and how far past it (times) for how many
    // seconds running before its link is cut.
    static constexpr uint32_t kPeerMessages = 500, kPeerBytes = 32768, kOverFactor = 4, kOverSeconds = 3;
    static constexpr size_t kWaitingMax = 1024;
    static constexpr int kEventsPerService = 1024, kServicesPerTurn = 8;
    static constexpr uint32_t kSysPlayerAdded = kNetSysPlayerAdded, kSysPlayerRemoved = kNetSysPlayerRemoved,
                              kSysSessionLost = kNetSysSessionLost;
    static const char* const kTransportName;

    CUdpNetwork();
    ~CUdpNetwork() override;

    int EnumTransports() override;
    int SelectTransport(int position = -1) override;
    void Close() override;
    int CreateSession(const std::string& name, uint32_t user, uint32_t maximumPlayers) override;
    CNetPlayer* CreatePlayer(const std::string& formalName, const std::string& friendlyName) override;
    void DestroyPlayer(uint32_t id) override;
    int Receive(CNetPlayer*& sender, uint32_t recipient, void* buffer, uint32_t& length) override;
    uint32_t MessageCount() override;
    void EnumPlayers(const CNetSession& session, std::vector<std::unique_ptr<CNetPlayer>>& list) override;
    void EnumSessions(std::vector<std::unique_ptr<CNetSession>>& list) override;
    int JoinSession(const CNetSession* session) override;
    int Send(const CNetPlayer* recipient, uint32_t flags, const void* data, uint32_t length) override;

    // Settings: the first port a session is hosted on and looked for on (the
    // default kDefaultPort; the session's address says the one taken); addresses asked besides the broadcast
    // ("name" or "name:port"); whether to broadcast at all; how long
    // finding, joining and making the local player wait (ms).
    void SetPort(uint16_t port) { port_ = port; }
    uint16_t Port() const { return port_; }
    void SetTypedAddresses(std::vector<std::string> addresses) { typed_ = std::move(addresses); }
    // One typed address (the network screen's field), read now: a name that
    // does not resolve or a bad port answers 0 and leaves none.
    int SetSessionAddress(const std::string& address) override;
    void SetBroadcast(bool on) { broadcast_ = on; }
    void SetWaits(uint32_t findMs, uint32_t answerMs) {
        findMs_ = findMs;
        answerMs_ = answerMs;
    }

    // Work done at each turn of a wait (finding, joining, making the local
    // player), so that the caller's other work goes on meanwhile.
    void SetWaitWork(std::function<void()> work) { waitWork_ = std::move(work); }

    // Does the transport's work now: what arrived is taken in, what is due
    // goes out.
    void Service();
    bool IsHost() const { return hosting_; }
    // Messages dropped as bad since the transport was made.
    uint32_t BadMessages() const { return bad_; }
    // What the limits dropped since the transport was made: messages of a
    // peer past its budget (and their bytes), messages that found the
    // waiting queue full or still waiting when their player left,
    // connections cut for a missing hello and peers cut for going far past
    // their budget, queries not answered for their size.
    struct Dropped {
        uint64_t overBudget = 0, overBudgetBytes = 0;
        uint64_t queueFull = 0;
        uint64_t leftBehind = 0;  // waiting messages of a player who left
        uint32_t silent = 0, flooding = 0;
        uint32_t smallQueries = 0;
    };
    const Dropped& Drops() const { return drops_; }
    // Peer slots of the library host (a joined machine's: 1), and how many
    // of them are linked or being linked.
    size_t PeerSlots() const;
    size_t PeersInUse() const;

private:
    struct Waiting {
        bool system = false;
        uint32_t from = 0;
        std::vector<uint8_t> data;
        // A player who left, kept until the program has heard of it: its
        // run may hold the player's address until then.
        std::unique_ptr<CNetPlayer> gone;
    };
    struct Client {
        ENetPeer* peer = nullptr;
        uint32_t player = 0;  // 0 until it has made its player
        uint32_t connectedAt = 0;
        // This second's budget: its start, messages and bytes taken; the
        // seconds running it went far past.
        uint32_t windowAt = 0, messages = 0, bytes = 0, overSeconds = 0;
    };

    bool Open(bool host, uint16_t port, size_t peers);
    // Whether the client's budget takes one more message of `n` bytes.
    bool Budget(Client& client, size_t n);
    // Connections without a hello past their time, and floods, are cut.
    void CheckClients();
    void Shut();
    void OnEvent(const ENetEvent& e);
    void OnHostPacket(ENetPeer* peer, const uint8_t* d, size_t n, bool reliable);
    void OnClientPacket(const uint8_t* d, size_t n);
    void Deliver(uint32_t from, std::vector<uint8_t> data);
    void Queue(Waiting w);
    void QueueSystem(uint32_t kind, const CNetPlayer* player, uint32_t id);
    void PlayerGone(uint32_t id);
    uint32_t NextPlayerId();
    static void KeepUnguaranteed(ENetPeer* peer);
    void SendTo(ENetPeer* peer, const std::vector<uint8_t>& bytes, bool reliable);
    void SendToClients(const std::vector<uint8_t>& bytes, bool reliable, ENetPeer* except);
    static int Intercept(ENetHost* host, ENetEvent* event);
    bool Bad();
    // Pumps until the condition holds or the time is up.
    template <class F> bool WaitFor(F done, uint32_t ms);

    ENetHost* enet_ = nullptr;
    ENetPeer* server_ = nullptr;  // a joined session's host
    bool hosting_ = false;
    bool connected_ = false;
    bool welcomed_ = false;
    uint32_t assignedId_ = 0;
    std::map<ENetPeer*, Client> clients_;
    std::deque<Waiting> waiting_;
    std::vector<std::unique_ptr<CNetPlayer>> welcomePlayers_;
    std::unique_ptr<CNetSession> welcomeSession_;
    // The players of each session the last look found, by its host's address.
    struct FoundPlayer {
        uint32_t id = 0;
        std::string formal, friendly;
    };
    struct FoundSession {
        uint32_t session = 0;
        std::vector<FoundPlayer> players;
    };
    std::map<std::string, FoundSession> found_;
    uint16_t port_ = kDefaultPort;
    std::vector<std::string> typed_;
    bool broadcast_ = true;
    uint32_t findMs_ = 1000, answerMs_ = 5000;
    uint32_t bad_ = 0;
    Dropped drops_;
    int turnServices_ = 0;  // services since Receive last found nothing
    std::unique_ptr<CNetPlayer> lastGone_;  // the player of the last removal handed out
    std::function<void()> waitWork_;
    uint8_t nextSlot_ = 1;
};

} // namespace vesk
