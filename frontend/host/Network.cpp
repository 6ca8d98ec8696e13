#include "frontend/host/Network.h"

namespace vesk {

void CNetwork::AddPlayer(std::unique_ptr<CNetPlayer> player) {
    if (!player) return;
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
    if (!transports_.empty()) SelectTransport(-1);
    return 0;
}

CNetPlayer* CNetwork::FindPlayer(uint32_t id) const {
    auto it = playersById_.find(id);
    return it == playersById_.end() ? nullptr : it->second;
}

} // namespace vesk
