#include "frontend/host/UdpNetwork.h"

#include "frontend/host/UdpMessages.h"
#include "platform/base/Clock.h"
#include "platform/network/Enet.h"

#include <algorithm>
#include <cstring>
#include <random>

namespace vesk {

const char* const CUdpNetwork::kTransportName = "UDP/IP (local network or address)";

namespace {

using namespace udp;
constexpr uint8_t kChannelReliable = 0, kChannelUnreliable = 1;

uint32_t Millis() { return enet_time_get(); }
// The program's clock, which the limits of a peer count by (the frames run by
// it too).
uint32_t ClockMs() { return plat::CurrentClock().Milliseconds(); }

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

bool CUdpNetwork::Open(bool host, uint16_t port, size_t peers) {
    Shut();
    if (!plat::net::EnsureEnet()) return false;
    ENetAddress address{};
    address.host = ENET_HOST_ANY;
    address.port = port;
    // A host takes the session's other players and a few more (a machine
    // that has not said hello yet, one that the session will refuse); a
    // joined machine has its one link to the host.
    enet_ = enet_host_create(host ? &address : nullptr, host ? peers : 1, 2, 0, 0);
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
    lastGone_.reset();
    turnServices_ = 0;
    welcomePlayers_.clear();
    welcomeSession_.reset();
}

void CUdpNetwork::Close() {
    if (!session_) return;
    Shut();
    CNetwork::Close();
}

size_t CUdpNetwork::PeerSlots() const { return enet_ ? enet_->peerCount : 0; }

size_t CUdpNetwork::PeersInUse() const {
    size_t n = 0;
    for (size_t i = 0; enet_ && i < enet_->peerCount; ++i) n += enet_->peers[i].state != ENET_PEER_STATE_DISCONNECTED;
    return n;
}

// The host answers a query for sessions on its own socket, before the
// library sees it.  The query's source address may be forged, so the answer
// is never more than three times the query's bytes: a bigger one lists only
// the players that fit, and a query too short for the session gets none.
int CUdpNetwork::Intercept(ENetHost* host, ENetEvent*) {
    if (!IsQuery(host->receivedData, host->receivedDataLength)) return 0;
    auto owner = Owners().find(host);
    CUdpNetwork* self = owner == Owners().end() ? nullptr : owner->second;
    if (!self || !self->hosting_ || !self->session_) return 1;
    udp::Session s;
    s.id = self->session_->id;
    s.user = self->session_->user;
    s.current = uint32_t(self->players_.size());
    s.maximum = self->session_->maximumPlayers;
    s.name = self->session_->name;
    for (const auto& p : self->players_) s.players.push_back({p->id, p->formalName, p->friendlyName});
    const std::vector<uint8_t> answer = Answer(s, host->receivedDataLength);
    if (answer.empty()) {
        ++self->drops_.smallQueries;
        return 1;
    }
    ENetBuffer b{};
    b.data = const_cast<uint8_t*>(answer.data());
    b.dataLength = answer.size();
    enet_socket_send(host->socket, &host->receivedAddress, &b, 1);
    return 1;
}

int CUdpNetwork::CreateSession(const std::string& name, uint32_t user, uint32_t maximumPlayers) {
    Close();
    if (currentTransport_ < 0 || maximumPlayers == 0) return 0;
    maximumPlayers = std::min<uint32_t>(maximumPlayers, 255);
    uint16_t hosted = 0;
    for (uint32_t port = port_; port < uint32_t(port_) + kPortsTried && port <= 0xFFFF && !hosted; ++port)
        if (Open(true, uint16_t(port), maximumPlayers - 1 + kSpareSlots)) hosted = uint16_t(port);
    if (!hosted) return 0;
    std::random_device random;
    session_ = std::make_unique<CNetSession>();
    session_->name = name.substr(0, kSessionNameMax);
    session_->user = user;
    session_->maximumPlayers = maximumPlayers;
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

CNetPlayer* CUdpNetwork::CreatePlayer(const std::string& formalNameAsked, const std::string& friendlyNameAsked) {
    // The names as every machine will have them.
    const std::string formalName = CutFormal(formalNameAsked), friendlyName = CutFriendly(friendlyNameAsked);
    if (session_ && !localPlayer_) {
        uint32_t id = 0;
        if (hosting_) {
            if (players_.size() < session_->maximumPlayers) id = NextPlayerId();
        } else if (server_) {
            assignedId_ = 0;
            SendTo(server_, Hello(formalName, friendlyName), true);
            if (WaitFor([this] { return assignedId_ != 0 || !connected_; }, answerMs_)) id = assignedId_;
        }
        if (id != 0) {
            players_.push_back(std::make_unique<CNetPlayer>(formalName, friendlyName, id));
            localPlayer_ = players_.back().get();
            if (hosting_) SendToClients(Added({id, formalName, friendlyName}), true, nullptr);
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
        SendToClients(IdMessage(kRemoved, id), true, nullptr);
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
    // What has arrived, without waiting, up to a bound: a peer that sends
    // without pause must not keep the caller here.
    for (int n = 0; n < kEventsPerService && enet_ && enet_host_service(enet_, &e, 0) > 0; ++n) OnEvent(e);
    if (hosting_) CheckClients();
}

void CUdpNetwork::CheckClients() {
    const uint32_t now = ClockMs();
    for (auto it = clients_.begin(); it != clients_.end();) {
        Client& c = it->second;
        if (c.player == 0 && now - c.connectedAt >= kHelloWaitMs) {
            // Connected and silent: its slot is given back at once.
            ++drops_.silent;
            enet_peer_disconnect_now(it->first, 0);
            it = clients_.erase(it);
            continue;
        }
        ++it;
    }
}

bool CUdpNetwork::Budget(Client& c, size_t n) {
    const uint32_t now = ClockMs();
    if (now - c.windowAt >= 1000) {
        const bool far = c.messages > kOverFactor * kPeerMessages || c.bytes > kOverFactor * kPeerBytes;
        c.overSeconds = far ? c.overSeconds + 1 : 0;
        c.windowAt = now;
        c.messages = c.bytes = 0;
    }
    // Counted in full, so that a flood is seen as one however much of it
    // was dropped.
    ++c.messages;
    c.bytes += uint32_t(std::min<size_t>(n, kMessageMax + kDataHeader));
    if (c.messages <= kPeerMessages && c.bytes <= kPeerBytes) return true;
    ++drops_.overBudget;
    drops_.overBudgetBytes += n;
    return false;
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
            Client c;
            c.peer = e.peer;
            c.connectedAt = c.windowAt = ClockMs();
            clients_[e.peer] = c;
            udp::Session s;
            s.id = session_->id;
            s.user = session_->user;
            s.maximum = session_->maximumPlayers;
            s.name = session_->name;
            for (const auto& p : players_) s.players.push_back({p->id, p->formalName, p->friendlyName});
            SendTo(e.peer, Welcome(s), true);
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
                SendToClients(IdMessage(kRemoved, id), true, nullptr);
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
    Queue({true, 0, std::move(w.bytes), {}});
}

// The queue of the players' messages is bounded: what finds it full is
// dropped and counted (with the peers' budgets it fills only when the program
// stops taking messages).  The transport's own, a few per player, always go.
void CUdpNetwork::Queue(Waiting w) {
    if (!w.system && waiting_.size() >= kWaitingMax) {
        ++drops_.queueFull;
        return;
    }
    waiting_.push_back(std::move(w));
}

// A player of the session left: the others hear of it, and it is no
// longer a player here (the local player cannot leave this way).
void CUdpNetwork::PlayerGone(uint32_t id) {
    if (localPlayer_ && localPlayer_->id == id) return;
    // Its messages still waiting come from nobody of the session now:
    // given, each would end a frame's taking of messages as if none
    // waited, so a flood's leftovers would hold up everybody's.
    drops_.leftBehind += uint64_t(std::erase_if(waiting_, [id](const Waiting& w) { return !w.system && w.from == id; }));
    QueueSystem(kSysPlayerRemoved, nullptr, id);
    // No longer a player here; the object itself goes once the program has
    // taken the message (a run's scores know players by address).
    auto at = std::find_if(players_.begin(), players_.end(), [id](const auto& p) { return p->id == id; });
    if (at == players_.end()) return;
    waiting_.back().gone = std::move(*at);
    players_.erase(at);
    playersById_.erase(id);
}

void CUdpNetwork::Deliver(uint32_t from, std::vector<uint8_t> data) {
    Queue({false, from, std::move(data), {}});
}

void CUdpNetwork::OnHostPacket(ENetPeer* peer, const uint8_t* d, size_t n, bool reliable) {
    auto it = clients_.find(peer);
    if (it == clients_.end() || n == 0) return void(Bad());
    Client& client = it->second;
    // Past its budget a peer's message is dropped before anything reads or
    // passes it on; far past it for seconds, the peer is cut off.
    if (!Budget(client, n)) {
        if (client.overSeconds >= kOverSeconds) {
            ++drops_.flooding;
            const uint32_t id = client.player;
            enet_peer_disconnect_now(peer, 0);
            clients_.erase(it);
            if (id != 0 && FindPlayer(id)) {
                PlayerGone(id);
                SendToClients(IdMessage(kRemoved, id), true, nullptr);
            }
        }
        return;
    }
    switch (d[0]) {
    case kHello: {
        udp::Player hello;
        if (!ReadHello(d, n, hello) || client.player != 0) return void(Bad());
        const uint32_t id = players_.size() < session_->maximumPlayers ? NextPlayerId() : 0;
        if (id == 0) {
            enet_peer_disconnect_later(peer, 0);  // the session is full
            return;
        }
        hello.id = id;
        client.player = id;
        players_.push_back(std::make_unique<CNetPlayer>(hello.formal, hello.friendly, id));
        CNetPlayer* added = players_.back().get();
        playersById_[id] = added;
        SendTo(peer, IdMessage(kYourId, id), true);
        SendToClients(Added(hello), true, peer);
        QueueSystem(kSysPlayerAdded, added, id);
        return;
    }
    case kLeave:
        if (!ReadLeave(d, n) || client.player == 0) return void(Bad());
        {
            const uint32_t id = client.player;
            client.player = 0;
            PlayerGone(id);
            SendToClients(IdMessage(kRemoved, id), true, nullptr);
        }
        return;
    case kData: {
        uint32_t from = 0, to = 0;
        // Only its own player's messages, to a player of the session.
        if (!ReadDataHeader(d, n, kMessageMax, from, to) || client.player == 0 || from != client.player)
            return void(Bad());
        if (to != 0 && !FindPlayer(to)) return void(Bad());
        std::vector<uint8_t> message(d + kDataHeader, d + n);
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
    if (n == 0) return void(Bad());
    switch (d[0]) {
    case kWelcome: {
        udp::Session s;
        if (!ReadWelcome(d, n, s) || welcomed_) return void(Bad());
        auto session = std::make_unique<CNetSession>();
        session->id = s.id;
        session->user = s.user;
        session->maximumPlayers = s.maximum;
        session->name = s.name;
        session->currentPlayers = s.current;
        std::vector<std::unique_ptr<CNetPlayer>> players;
        for (udp::Player& p : s.players)
            players.push_back(std::make_unique<CNetPlayer>(std::move(p.formal), std::move(p.friendly), p.id));
        welcomeSession_ = std::move(session);
        welcomePlayers_ = std::move(players);
        welcomed_ = true;
        return;
    }
    case kYourId: {
        uint32_t id = 0;
        if (!ReadIdMessage(kYourId, d, n, id) || id == 0 || FindPlayer(id)) return void(Bad());
        assignedId_ = id;
        return;
    }
    case kAdded: {
        udp::Player p;
        if (!ReadAdded(d, n, p) || p.id == 0 || uint8_t(p.id) == 0 || FindPlayer(p.id)) return void(Bad());
        const uint32_t id = p.id;
        players_.push_back(std::make_unique<CNetPlayer>(std::move(p.formal), std::move(p.friendly), id));
        playersById_[id] = players_.back().get();
        QueueSystem(kSysPlayerAdded, players_.back().get(), id);
        return;
    }
    case kRemoved: {
        uint32_t id = 0;
        if (!ReadIdMessage(kRemoved, d, n, id) || !FindPlayer(id)) return void(Bad());
        PlayerGone(id);
        return;
    }
    case kData: {
        uint32_t from = 0, to = 0;
        if (!ReadDataHeader(d, n, kMessageMax, from, to)) return void(Bad());
        if (to != 0 && (!localPlayer_ || to != localPlayer_->id)) return void(Bad());
        Deliver(from, std::vector<uint8_t>(d + kDataHeader, d + n));
        return;
    }
    default: return void(Bad());
    }
}

int CUdpNetwork::Receive(CNetPlayer*& sender, uint32_t, void* buffer, uint32_t& length) {
    // The library is asked again only when nothing waits, and a few times
    // at most before an answer of nothing: a caller that takes messages
    // until none is left (a frame) comes to the end however fast they come.
    if (waiting_.empty() && turnServices_ < kServicesPerTurn) {
        Service();
        ++turnServices_;
    }
    if (waiting_.empty()) {
        turnServices_ = 0;
        length = 0;
        return 0;
    }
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
    lastGone_ = std::move(next.gone);
    waiting_.pop_front();
    return answer;
}

uint32_t CUdpNetwork::MessageCount() {
    if (waiting_.empty()) Service();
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
    // Padded, so that a host's answer fits in three times its size.
    std::vector<uint8_t> queryBytes = Query();
    ENetBuffer query{};
    query.data = queryBytes.data();
    query.dataLength = queryBytes.size();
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
        udp::Session answer;
        if (!ReadAnswer(data, size_t(got), answer)) {
            Bad();
            continue;
        }
        auto s = std::make_unique<CNetSession>();
        s->id = answer.id;
        s->user = answer.user;
        s->currentPlayers = answer.current;
        s->maximumPlayers = answer.maximum;
        s->name = answer.name;
        std::vector<FoundPlayer> players;
        for (udp::Player& p : answer.players) players.push_back({p.id, std::move(p.formal), std::move(p.friendly)});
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
        !Open(false, 0, 1))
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
