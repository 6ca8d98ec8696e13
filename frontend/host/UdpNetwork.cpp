#include "frontend/host/UdpNetwork.h"

#include "platform/network/Enet.h"

#include <algorithm>
#include <cstring>
#include <random>

namespace vesk {

const char* const CUdpNetwork::kTransportName = "UDP/IP (local network or address)";

namespace {

// Messages between the machines of a session.
enum Kind : uint8_t {
    kData = 1,     // u32 from, u32 to (0: everybody), the message
    kHello = 2,    // a joined machine's player: formal and friendly name
    kWelcome = 3,  // to a joined machine: session number, user, maximum, name, players
    kYourId = 4,   // the id of the player a hello made
    kAdded = 5,    // u32 id, formal and friendly name
    kRemoved = 6,  // u32 id
    kLeave = 7,    // a joined machine's player leaves
};
constexpr uint8_t kChannelReliable = 0, kChannelUnreliable = 1;
constexpr char kQuery[4] = {'Z', 'E', 'V', 'Q'}, kAnswer[4] = {'Z', 'E', 'V', 'S'};
constexpr size_t kNameMax = 255;

struct Writer {
    std::vector<uint8_t> bytes;
    void U8(uint8_t v) { bytes.push_back(v); }
    void U32(uint32_t v) {
        for (int i = 0; i < 4; ++i) bytes.push_back(uint8_t(v >> (8 * i)));
    }
    void Text(const std::string& s) {
        const size_t n = std::min(s.size(), kNameMax);
        U8(uint8_t(n));
        bytes.insert(bytes.end(), s.begin(), s.begin() + ptrdiff_t(n));
    }
    void Raw(const void* d, size_t n) {
        const auto* b = static_cast<const uint8_t*>(d);
        bytes.insert(bytes.end(), b, b + n);
    }
};

// Reads a message; every read past its end fails the reader, which then
// reads nothing more.
struct Reader {
    const uint8_t* d;
    size_t n, at = 0;
    bool ok = true;
    bool Need(size_t k) {
        ok = ok && n - at >= k;
        return ok;
    }
    uint8_t U8() { return Need(1) ? d[at++] : 0; }
    uint32_t U32() {
        if (!Need(4)) return 0;
        uint32_t v = 0;
        for (int i = 0; i < 4; ++i) v |= uint32_t(d[at + size_t(i)]) << (8 * i);
        at += 4;
        return v;
    }
    std::string Text() {
        const size_t k = U8();
        if (!Need(k)) return {};
        std::string s(reinterpret_cast<const char*>(d + at), k);
        at += k;
        return s;
    }
    bool AtEnd() const { return ok && at == n; }
};

uint32_t Millis() { return enet_time_get(); }

// The transport each open library host belongs to (looked up by the query
// answer, which the library calls with the host only).
std::map<const ENetHost*, CUdpNetwork*>& Owners() {
    static std::map<const ENetHost*, CUdpNetwork*> owners;
    return owners;
}

} // namespace

CUdpNetwork::CUdpNetwork() = default;

CUdpNetwork::~CUdpNetwork() { Shut(); }

int CUdpNetwork::EnumTransports() {
    transports_.clear();
    currentTransport_ = -1;
    if (!plat::net::EnsureEnet()) return 0;
    transports_.push_back(kTransportName);
    currentTransport_ = 0;
    return 1;
}

int CUdpNetwork::SelectTransport(int position) {
    Close();
    return CNetwork::SelectTransport(position);
}

bool CUdpNetwork::Bad() {
    ++bad_;
    return false;
}

bool CUdpNetwork::Open(bool host, uint16_t port) {
    Shut();
    if (!plat::net::EnsureEnet()) return false;
    ENetAddress address{};
    address.host = ENET_HOST_ANY;
    address.port = port;
    // A host takes up to 32 machines (the session's maximum is checked at a
    // hello); a joined machine has its one link to the host.
    enet_ = enet_host_create(host ? &address : nullptr, host ? 32 : 1, 2, 0, 0);
    if (!enet_) return false;
    enet_->intercept = &CUdpNetwork::Intercept;
    Owners()[enet_] = this;
    hosting_ = host;
    return true;
}

void CUdpNetwork::Shut() {
    if (enet_) {
        // Say goodbye to the machines linked, and let it go out.
        for (size_t i = 0; i < enet_->peerCount; ++i)
            if (enet_->peers[i].state == ENET_PEER_STATE_CONNECTED) enet_peer_disconnect_now(&enet_->peers[i], 0);
        enet_host_flush(enet_);
        Owners().erase(enet_);
        enet_host_destroy(enet_);
    }
    enet_ = nullptr;
    server_ = nullptr;
    hosting_ = connected_ = welcomed_ = false;
    assignedId_ = 0;
    clients_.clear();
    waiting_.clear();
    welcomePlayers_.clear();
    welcomeSession_.reset();
}

void CUdpNetwork::Close() {
    if (!session_) return;
    Shut();
    CNetwork::Close();
}

// The host answers a query for sessions on its own socket, before the
// library sees it.
int CUdpNetwork::Intercept(ENetHost* host, ENetEvent*) {
    if (host->receivedDataLength != sizeof kQuery || std::memcmp(host->receivedData, kQuery, sizeof kQuery) != 0)
        return 0;
    auto owner = Owners().find(host);
    CUdpNetwork* self = owner == Owners().end() ? nullptr : owner->second;
    if (!self || !self->hosting_ || !self->session_) return 1;
    Writer w;
    w.Raw(kAnswer, sizeof kAnswer);
    w.U32(self->session_->id);
    w.U32(self->session_->user);
    w.U32(uint32_t(self->players_.size()));
    w.U32(self->session_->maximumPlayers);
    w.Text(self->session_->name);
    // Its players, so that a machine looking for games sees who plays.
    w.U8(uint8_t(std::min<size_t>(self->players_.size(), 255)));
    for (size_t i = 0; i < self->players_.size() && i < 255; ++i) {
        w.U32(self->players_[i]->id);
        w.Text(self->players_[i]->formalName);
        w.Text(self->players_[i]->friendlyName);
    }
    ENetBuffer b{};
    b.data = w.bytes.data();
    b.dataLength = w.bytes.size();
    enet_socket_send(host->socket, &host->receivedAddress, &b, 1);
    return 1;
}

int CUdpNetwork::CreateSession(const std::string& name, uint32_t user, uint32_t maximumPlayers) {
    Close();
    if (currentTransport_ < 0 || maximumPlayers == 0) return 0;
    uint16_t hosted = 0;
    for (uint32_t port = port_; port < uint32_t(port_) + kPortsTried && port <= 0xFFFF && !hosted; ++port)
        if (Open(true, uint16_t(port))) hosted = uint16_t(port);
    if (!hosted) return 0;
    std::random_device random;
    session_ = std::make_unique<CNetSession>();
    session_->name = name.substr(0, kSessionNameMax);
    session_->user = user;
    session_->maximumPlayers = std::min<uint32_t>(maximumPlayers, 255);
    session_->id = (uint32_t(random()) & 0xFFFFFF00u) | 0x80u;
    session_->address = "0.0.0.0:" + std::to_string(hosted);
    nextSlot_ = 1;
    return 1;
}

uint32_t CUdpNetwork::NextPlayerId() {
    // The low byte: distinct among the players and never 0.
    for (int tries = 0; tries < 255; ++tries) {
        const uint8_t slot = nextSlot_;
        nextSlot_ = uint8_t(nextSlot_ == 255 ? 1 : nextSlot_ + 1);
        const bool used = std::any_of(players_.begin(), players_.end(),
                                      [slot](const auto& p) { return uint8_t(p->id) == slot; });
        if (!used) return (session_->id & 0xFFFFFF00u) | slot;
    }
    return 0;
}

CNetPlayer* CUdpNetwork::CreatePlayer(const std::string& formalName, const std::string& friendlyName) {
    if (session_ && !localPlayer_) {
        uint32_t id = 0;
        if (hosting_) {
            if (players_.size() < session_->maximumPlayers) id = NextPlayerId();
        } else if (server_) {
            Writer w;
            w.U8(kHello);
            w.Text(formalName);
            w.Text(friendlyName);
            assignedId_ = 0;
            SendTo(server_, w.bytes, true);
            if (WaitFor([this] { return assignedId_ != 0 || !connected_; }, answerMs_)) id = assignedId_;
        }
        if (id != 0) {
            players_.push_back(std::make_unique<CNetPlayer>(formalName, friendlyName, id));
            localPlayer_ = players_.back().get();
            if (hosting_) {
                Writer w;
                w.U8(kAdded);
                w.U32(id);
                w.Text(formalName);
                w.Text(friendlyName);
                SendToClients(w.bytes, true, nullptr);
            }
        }
    }
    return CNetwork::CreatePlayer(formalName, friendlyName);
}

void CUdpNetwork::DestroyPlayer(uint32_t id) {
    if (!FindPlayer(id)) return;
    if (localPlayer_ && localPlayer_->id == id && server_) {
        Writer w;
        w.U8(kLeave);
        SendTo(server_, w.bytes, true);
    } else if (hosting_) {
        // A joined machine's player: its link goes with it.
        for (auto& [peer, client] : clients_)
            if (client.player == id) {
                client.player = 0;
                enet_peer_disconnect_later(peer, 0);
            }
        Writer w;
        w.U8(kRemoved);
        w.U32(id);
        SendToClients(w.bytes, true, nullptr);
    }
    CNetwork::DestroyPlayer(id);
}

// The library throws unguaranteed packets away on the sending side as soon
// as a round trip comes out longer than the last period's shortest by twice
// its variance: it takes that for a full link.  The game's traffic is a few
// hundred bytes a second and a round trip wavers with the machines' frames,
// so that would drop much of the aircraft's state for nothing.  The link
// alone loses messages: the throttle never slows (the setting goes to the
// other side too).
void CUdpNetwork::KeepUnguaranteed(ENetPeer* peer) {
    enet_peer_throttle_configure(peer, ENET_PEER_PACKET_THROTTLE_INTERVAL, ENET_PEER_PACKET_THROTTLE_SCALE, 0);
}

void CUdpNetwork::SendTo(ENetPeer* peer, const std::vector<uint8_t>& bytes, bool reliable) {
    if (!peer) return;
    ENetPacket* packet = enet_packet_create(bytes.data(), bytes.size(),
                                            reliable ? ENET_PACKET_FLAG_RELIABLE : ENET_PACKET_FLAG_UNSEQUENCED);
    if (packet && enet_peer_send(peer, reliable ? kChannelReliable : kChannelUnreliable, packet) != 0)
        enet_packet_destroy(packet);
}

void CUdpNetwork::SendToClients(const std::vector<uint8_t>& bytes, bool reliable, ENetPeer* except) {
    for (auto& [peer, client] : clients_)
        if (peer != except) SendTo(peer, bytes, reliable);
}

int CUdpNetwork::Send(const CNetPlayer* recipient, uint32_t flags, const void* data, uint32_t length) {
    if (!session_ || !localPlayer_ || !enet_ || (length > 0 && !data) || length > kMessageMax) return 0;
    if (recipient && !FindPlayer(recipient->id)) return 0;
    const bool reliable = (flags & kSendGuaranteed) != 0;
    Writer w;
    w.U8(kData);
    w.U32(localPlayer_->id);
    w.U32(recipient ? recipient->id : 0);
    w.Raw(data, length);
    if (!hosting_) {
        if (!connected_) return 0;
        SendTo(server_, w.bytes, reliable);
    } else if (!recipient) {
        SendToClients(w.bytes, reliable, nullptr);
    } else if (recipient != localPlayer_) {
        for (auto& [peer, client] : clients_)
            if (client.player == recipient->id) SendTo(peer, w.bytes, reliable);
    }
    enet_host_flush(enet_);
    Service();
    return 1;
}

void CUdpNetwork::Service() {
    if (!enet_) return;
    ENetEvent e;
    // Everything that has arrived, without waiting.
    for (int guard = 0; guard < 10000 && enet_ && enet_host_service(enet_, &e, 0) > 0; ++guard) OnEvent(e);
}

template <class F> bool CUdpNetwork::WaitFor(F done, uint32_t ms) {
    const uint32_t start = Millis();
    while (enet_) {
        if (done()) return true;
        if (Millis() - start >= ms) return false;
        ENetEvent e;
        if (enet_host_service(enet_, &e, waitWork_ ? 1 : 5) > 0) OnEvent(e);
        if (waitWork_) waitWork_();
    }
    return done();
}

void CUdpNetwork::OnEvent(const ENetEvent& e) {
    switch (e.type) {
    case ENET_EVENT_TYPE_CONNECT:
        KeepUnguaranteed(e.peer);
        if (hosting_) {
            clients_[e.peer] = Client{e.peer, 0};
            Writer w;
            w.U8(kWelcome);
            w.U32(session_->id);
            w.U32(session_->user);
            w.U32(session_->maximumPlayers);
            w.Text(session_->name);
            w.U8(uint8_t(std::min<size_t>(players_.size(), 255)));
            for (const auto& p : players_) {
                w.U32(p->id);
                w.Text(p->formalName);
                w.Text(p->friendlyName);
            }
            SendTo(e.peer, w.bytes, true);
        } else if (e.peer == server_) {
            connected_ = true;
        }
        break;
    case ENET_EVENT_TYPE_RECEIVE:
        if (hosting_) OnHostPacket(e.peer, e.packet->data, e.packet->dataLength, e.channelID == kChannelReliable);
        else OnClientPacket(e.packet->data, e.packet->dataLength);
        enet_packet_destroy(e.packet);
        break;
    case ENET_EVENT_TYPE_DISCONNECT:
        if (hosting_) {
            auto it = clients_.find(e.peer);
            if (it == clients_.end()) break;
            const uint32_t id = it->second.player;
            clients_.erase(it);
            if (id != 0 && FindPlayer(id)) {
                PlayerGone(id);
                Writer w;
                w.U8(kRemoved);
                w.U32(id);
                SendToClients(w.bytes, true, nullptr);
            }
        } else if (e.peer == server_) {
            const bool wasConnected = connected_;
            connected_ = false;
            server_ = nullptr;
            if (wasConnected && session_) QueueSystem(kSysSessionLost, nullptr, 0);
        }
        break;
    default: break;
    }
}

void CUdpNetwork::QueueSystem(uint32_t kind, const CNetPlayer* player, uint32_t id) {
    Writer w;
    w.U32(kind);
    w.U32(player ? player->id : id);
    if (player) {
        w.Text(player->formalName);
        w.Text(player->friendlyName);
    }
    waiting_.push_back({true, 0, std::move(w.bytes)});
}

// A player of the session left: the others hear of it, and it is no
// longer a player here (the local player cannot leave this way).
void CUdpNetwork::PlayerGone(uint32_t id) {
    if (localPlayer_ && localPlayer_->id == id) return;
    QueueSystem(kSysPlayerRemoved, nullptr, id);
    CNetwork::DestroyPlayer(id);
}

void CUdpNetwork::Deliver(uint32_t from, std::vector<uint8_t> data) {
    waiting_.push_back({false, from, std::move(data)});
}

void CUdpNetwork::OnHostPacket(ENetPeer* peer, const uint8_t* d, size_t n, bool reliable) {
    auto it = clients_.find(peer);
    if (it == clients_.end() || n == 0) return void(Bad());
    Client& client = it->second;
    Reader r{d, n};
    switch (r.U8()) {
    case kHello: {
        const std::string formal = r.Text(), friendly = r.Text();
        if (!r.AtEnd() || client.player != 0) return void(Bad());
        const uint32_t id = players_.size() < session_->maximumPlayers ? NextPlayerId() : 0;
        if (id == 0) {
            enet_peer_disconnect_later(peer, 0);  // the session is full
            return;
        }
        client.player = id;
        players_.push_back(std::make_unique<CNetPlayer>(formal, friendly, id));
        CNetPlayer* added = players_.back().get();
        playersById_[id] = added;
        Writer yours;
        yours.U8(kYourId);
        yours.U32(id);
        SendTo(peer, yours.bytes, true);
        Writer w;
        w.U8(kAdded);
        w.U32(id);
        w.Text(formal);
        w.Text(friendly);
        SendToClients(w.bytes, true, peer);
        QueueSystem(kSysPlayerAdded, added, id);
        return;
    }
    case kLeave:
        if (!r.AtEnd() || client.player == 0) return void(Bad());
        {
            const uint32_t id = client.player;
            client.player = 0;
            PlayerGone(id);
            Writer w;
            w.U8(kRemoved);
            w.U32(id);
            SendToClients(w.bytes, true, nullptr);
        }
        return;
    case kData: {
        const uint32_t from = r.U32(), to = r.U32();
        // Only its own player's messages, to a player of the session.
        if (!r.ok || client.player == 0 || from != client.player || n - r.at > kMessageMax) return void(Bad());
        if (to != 0 && !FindPlayer(to)) return void(Bad());
        std::vector<uint8_t> message(d + r.at, d + n);
        std::vector<uint8_t> whole(d, d + n);
        if (to == 0) {
            SendToClients(whole, reliable, peer);
            Deliver(from, std::move(message));
        } else if (localPlayer_ && to == localPlayer_->id) {
            Deliver(from, std::move(message));
        } else {
            for (auto& [other, c] : clients_)
                if (c.player == to) SendTo(other, whole, reliable);
        }
        return;
    }
    default: return void(Bad());
    }
}

void CUdpNetwork::OnClientPacket(const uint8_t* d, size_t n) {
    Reader r{d, n};
    switch (r.U8()) {
    case kWelcome: {
        auto session = std::make_unique<CNetSession>();
        session->id = r.U32();
        session->user = r.U32();
        session->maximumPlayers = r.U32();
        session->name = r.Text();
        const uint8_t count = r.U8();
        std::vector<std::unique_ptr<CNetPlayer>> players;
        for (uint8_t i = 0; i < count && r.ok; ++i) {
            const uint32_t id = r.U32();
            std::string formal = r.Text(), friendly = r.Text();
            players.push_back(std::make_unique<CNetPlayer>(std::move(formal), std::move(friendly), id));
        }
        if (!r.AtEnd() || welcomed_ || session->name.size() > kSessionNameMax) return void(Bad());
        session->currentPlayers = count;
        welcomeSession_ = std::move(session);
        welcomePlayers_ = std::move(players);
        welcomed_ = true;
        return;
    }
    case kYourId: {
        const uint32_t id = r.U32();
        if (!r.AtEnd() || id == 0 || FindPlayer(id)) return void(Bad());
        assignedId_ = id;
        return;
    }
    case kAdded: {
        const uint32_t id = r.U32();
        std::string formal = r.Text(), friendly = r.Text();
        if (!r.AtEnd() || id == 0 || uint8_t(id) == 0 || FindPlayer(id)) return void(Bad());
        players_.push_back(std::make_unique<CNetPlayer>(std::move(formal), std::move(friendly), id));
        playersById_[id] = players_.back().get();
        QueueSystem(kSysPlayerAdded, players_.back().get(), id);
        return;
    }
    case kRemoved: {
        const uint32_t id = r.U32();
        if (!r.AtEnd() || !FindPlayer(id)) return void(Bad());
        PlayerGone(id);
        return;
    }
    case kData: {
        const uint32_t from = r.U32(), to = r.U32();
        if (!r.ok || n - r.at > kMessageMax) return void(Bad());
        if (to != 0 && (!localPlayer_ || to != localPlayer_->id)) return void(Bad());
        Deliver(from, std::vector<uint8_t>(d + r.at, d + n));
        return;
    }
    default: return void(Bad());
    }
}

int CUdpNetwork::Receive(CNetPlayer*& sender, uint32_t, void* buffer, uint32_t& length) {
    Service();
    if (waiting_.empty()) return 0;
    Waiting& next = waiting_.front();
    if (next.data.size() > length || (!buffer && !next.data.empty())) {
        length = uint32_t(next.data.size());
        return 0;
    }
    length = uint32_t(next.data.size());
    if (!next.data.empty()) std::memcpy(buffer, next.data.data(), next.data.size());
    int answer = 1;
    if (next.system) {
        sender = nullptr;
    } else if (CNetPlayer* p = FindPlayer(next.from)) {
        sender = p;
    } else {
        answer = 0;  // from nobody of the session: taken, and not given
    }
    waiting_.pop_front();
    return answer;
}

uint32_t CUdpNetwork::MessageCount() {
    Service();
    return uint32_t(waiting_.size());
}

int CUdpNetwork::SetSessionAddress(const std::string& address) {
    typed_.clear();
    if (address.empty()) return 1;
    ENetAddress a{};
    if (!plat::net::EnsureEnet() || !plat::net::ParseAddress(address, port_, a)) return 0;
    typed_.push_back(address);
    return 1;
}

void CUdpNetwork::EnumSessions(std::vector<std::unique_ptr<CNetSession>>& list) {
    found_.clear();
    if (currentTransport_ < 0 || !plat::net::EnsureEnet()) return;
    ENetSocket socket = enet_socket_create(ENET_SOCKET_TYPE_DATAGRAM);
    if (socket == ENET_SOCKET_NULL) return;
    enet_socket_set_option(socket, ENET_SOCKOPT_NONBLOCK, 1);
    enet_socket_set_option(socket, ENET_SOCKOPT_BROADCAST, 1);
    std::vector<ENetAddress> asked;
    if (broadcast_) {
        // Every port a session may be hosted on, on the local network and on
        // this machine (where another copy of the program may host).
        for (uint32_t port = port_; port < uint32_t(port_) + kPortsTried && port <= 0xFFFF; ++port) {
            ENetAddress all{};
            all.host = ENET_HOST_BROADCAST;
            all.port = uint16_t(port);
            asked.push_back(all);
            ENetAddress here{};
            enet_address_set_host_ip(&here, "127.0.0.1");
            here.port = uint16_t(port);
            asked.push_back(here);
        }
    }
    for (const std::string& text : typed_) {
        ENetAddress a{};
        if (plat::net::ParseAddress(text, port_, a)) asked.push_back(a);
    }
    ENetBuffer query{};
    query.data = const_cast<char*>(kQuery);
    query.dataLength = sizeof kQuery;
    for (const ENetAddress& a : asked) enet_socket_send(socket, &a, &query, 1);

    // Every answer until the time is up; a host that answers twice (to the
    // broadcast and to its typed address, from two of its addresses: its
    // network's and the loopback) is listed once: by its session's number
    // and its port, which both answers carry.
    std::vector<std::pair<uint32_t, uint16_t>> seen;
    const uint32_t start = Millis();
    while (Millis() - start < findMs_) {
        if (waitWork_) waitWork_();
        enet_uint32 condition = ENET_SOCKET_WAIT_RECEIVE;
        if (enet_socket_wait(socket, &condition, waitWork_ ? 1 : 20) != 0 || !(condition & ENET_SOCKET_WAIT_RECEIVE)) continue;
        uint8_t data[8192];
        ENetBuffer b{};
        b.data = data;
        b.dataLength = sizeof data;
        ENetAddress from{};
        const int got = enet_socket_receive(socket, &from, &b, 1);
        if (got <= 0) continue;
        Reader r{data, size_t(got)};
        if (size_t(got) < sizeof kAnswer || std::memcmp(data, kAnswer, sizeof kAnswer) != 0) {
            Bad();
            continue;
        }
        r.at = sizeof kAnswer;
        auto s = std::make_unique<CNetSession>();
        s->id = r.U32();
        s->user = r.U32();
        s->currentPlayers = r.U32();
        s->maximumPlayers = r.U32();
        s->name = r.Text();
        std::vector<FoundPlayer> players(r.U8());
        for (FoundPlayer& p : players) {
            p.id = r.U32();
            p.formal = r.Text();
            p.friendly = r.Text();
        }
        if (!r.AtEnd() || s->name.size() > kSessionNameMax) {
            Bad();
            continue;
        }
        s->address = plat::net::AddressText(from);
        const std::pair<uint32_t, uint16_t> key{s->id, from.port};
        if (std::find(seen.begin(), seen.end(), key) != seen.end()) continue;
        seen.push_back(key);
        found_[s->address] = {s->id, std::move(players)};
        list.push_back(std::move(s));
    }
    enet_socket_destroy(socket);
}

void CUdpNetwork::EnumPlayers(const CNetSession& session, std::vector<std::unique_ptr<CNetPlayer>>& list) {
    // The players of the session this machine is in, or of a session found
    // by the last look, as its host told them.
    if (session_ && session.id == session_->id) {
        for (const auto& p : players_) list.push_back(std::make_unique<CNetPlayer>(p->formalName, p->friendlyName, p->id));
        return;
    }
    auto found = found_.find(session.address);
    if (found == found_.end() || found->second.session != session.id) return;
    for (const FoundPlayer& p : found->second.players) list.push_back(std::make_unique<CNetPlayer>(p.formal, p.friendly, p.id));
}

int CUdpNetwork::JoinSession(const CNetSession* session) {
    Close();
    ENetAddress address{};
    if (!session || currentTransport_ < 0 || !plat::net::ParseAddress(session->address, port_, address) ||
        !Open(false, 0))
        return 0;
    server_ = enet_host_connect(enet_, &address, 2, 0);
    if (!server_ || !WaitFor([this] { return welcomed_ || (!connected_ && !server_); }, answerMs_) || !welcomed_ ||
        welcomeSession_->id != session->id) {
        Shut();
        return 0;
    }
    session_ = std::move(welcomeSession_);
    session_->address = plat::net::AddressText(address);
    players_ = std::move(welcomePlayers_);
    return CNetwork::JoinSession(session);
}

} // namespace vesk
