#include "frontend/host/Network.h"

namespace vesk {

void CNetwork::AddPlayer(std::unique_ptr<CNetPlayer> player) {
    if (!player) return;
    CNetPlayer* p = player.get();
    players_.push_back(std::move(player));
    playersById_[p->id] = p;
}

CNetPlayer* CNetwork::FindPlayer(uint32_t id) const {
    auto it = playersById_.find(id);
    return it == playersById_.end() ? nullptr : it->second;
}

} // namespace vesk
