/*
 * Keeps the chosen transport, the players and the session for a derived transport; sending,
 * receiving and enumerating do nothing here. players_ owns the players, while playersById_ and
 * localPlayer_ hold plain pointers, so a removal has to clear all three together. Selection by
 * name goes through SelectTransport, which holds the only range check.
 */
#include "frontend/host/Network.h"

namespace vesk {

void CNetwork::AddPlayer(std::unique_ptr<CNetPlayer> player) {
    if (!player) return;
    // Taken before the move below empties the owner. A second player with the same id takes over
    // the map entry, and the earlier one stays in players_ only.
    CNetPlayer* p = player.get();
    players_.push_back(std::move(player));
    playersById_[p->id] = p;
}

int CNetwork::SelectTransport(int position) {
    if (position < 0) position = 0;
    if (size_t(position) >= transports_.size()) return 0;
    currentTransport_ = position;
    return 1;
}

int CNetwork::SelectTransportByName(const std::string& name) {
    for (size_t i = 0; i < transports_.size(); ++i) {
        if (transports_[i] == name) {
            SelectTransport(int(i));
            return 1;
        }
    }
    // SelectTransport raises -1 to 0, so the first transport becomes current although the answer
    // is still 0.
    if (!transports_.empty()) SelectTransport(-1);
    return 0;
}

void CNetwork::Close() {
    players_.clear();
    playersById_.clear();
    localPlayer_ = nullptr;
    session_.reset();
}

int CNetwork::CreateSession(const std::string&, uint32_t, uint32_t) { return 0; }

CNetPlayer* CNetwork::CreatePlayer(const std::string&, const std::string&) {
    if (localPlayer_) playersById_[localPlayer_->id] = localPlayer_;
    return localPlayer_;
}

void CNetwork::DestroyPlayer(uint32_t id) {
    auto it = playersById_.find(id);
    if (it == playersById_.end()) return;
    CNetPlayer* p = it->second;
    playersById_.erase(it);
    // Both plain pointers go first, because the erase below deletes the player.
    if (localPlayer_ == p) localPlayer_ = nullptr;
    for (auto at = players_.begin(); at != players_.end(); ++at)
        if (at->get() == p) {
            players_.erase(at);
            break;
        }
}

int CNetwork::Receive(CNetPlayer*&, uint32_t, void*, uint32_t&) { return 0; }

void CNetwork::EnumPlayers(const CNetSession&, std::vector<std::unique_ptr<CNetPlayer>>&) {}

void CNetwork::EnumSessions(std::vector<std::unique_ptr<CNetSession>>&) {}

int CNetwork::JoinSession(const CNetSession*) {
    for (const auto& p : players_) playersById_[p->id] = p.get();
    return session_ ? 1 : 0;
}

int CNetwork::Send(const CNetPlayer*, uint32_t, const void*, uint32_t) { return 0; }

CNetPlayer* CNetwork::FindPlayer(uint32_t id) const {
    auto it = playersById_.find(id);
    return it == playersById_.end() ? nullptr : it->second;
}

} // namespace vesk
