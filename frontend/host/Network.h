// The network transport: its transports (the kinds of link it can use, one
// of them current), and the players of the open session, known by their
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

    // Lists the transports into TransportNames(); nonzero when at least one
    // exists, and the first is then current.  None in the base.
    virtual int EnumTransports() { return 0; }
    // Makes the transport at that position of the list (the first for -1)
    // current; nonzero on success.
    virtual int SelectTransport(int position = -1);
    // Selects the first transport of exactly that name and answers 1; when
    // none has that name, selects the first transport and answers 0.
    int SelectTransportByName(const std::string& name);
    const std::vector<std::string>& TransportNames() const { return transports_; }
    // The position of the current transport, -1 when none is.
    int CurrentTransport() const { return currentTransport_; }

    // Appends the player (owned from now on) and enters it under its id.
    virtual void AddPlayer(std::unique_ptr<CNetPlayer> player);

    // The player with that id, or null.
    CNetPlayer* FindPlayer(uint32_t id) const;
    const std::vector<std::unique_ptr<CNetPlayer>>& Players() const { return players_; }
    CNetPlayer* LocalPlayer() const { return localPlayer_; }

protected:
    std::vector<std::string> transports_;  // in the order they were listed
    int currentTransport_ = -1;
    std::vector<std::unique_ptr<CNetPlayer>> players_;  // of the open session, in list order
    std::map<uint32_t, CNetPlayer*> playersById_;
    CNetPlayer* localPlayer_ = nullptr;
};

} // namespace vesk
