// The network transport: the players of the open session, known by their
// 32-bit transport ids.  The real transport derives from it.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace vesk {

class CNetPlayer {
public:
    CNetPlayer(std::string formal, std::string friendly, uint32_t id_)
        : formalName(std::move(formal)), friendlyName(std::move(friendly)), id(id_) {}
    virtual ~CNetPlayer() = default;

    std::string formalName;
    std::string friendlyName;  // one character: "0" plus the player's badge number
    uint32_t id;
};

class CNetwork {
public:
    CNetwork() = default;
    virtual ~CNetwork() = default;
    CNetwork(const CNetwork&) = delete;
    CNetwork& operator=(const CNetwork&) = delete;

    // Appends the player (owned from now on) and enters it under its id.
    virtual void AddPlayer(std::unique_ptr<CNetPlayer> player);

    // The player with that id, or null.
    CNetPlayer* FindPlayer(uint32_t id) const;
    const std::vector<std::unique_ptr<CNetPlayer>>& Players() const { return players_; }
    CNetPlayer* LocalPlayer() const { return localPlayer_; }

protected:
    std::vector<std::unique_ptr<CNetPlayer>> players_;  // of the open session, in list order
    std::map<uint32_t, CNetPlayer*> playersById_;
    CNetPlayer* localPlayer_ = nullptr;
};

} // namespace vesk
