// The network transport: its transports (the kinds of link it can use, one
// of them current), the open session, and the players of the open session,
// known by their 32-bit transport ids.  The real transport derives from it;
// the base answers every operation that needs a link with 0.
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

// A session found on the network or opened here.
struct CNetSession {
    std::string name;
    uint32_t user = 0;  // the arena the session plays
    uint32_t currentPlayers = 0;
    uint32_t maximumPlayers = 0;
    uint32_t id = 0;      // the session's number
    std::string address;  // where its host is, "a.b.c.d:port"
};

// Send flags.
inline constexpr uint32_t kSendGuaranteed = 1;  // delivered, in order, or the session ends

// The transport's own messages, as Receive gives them with no sender: a
// 32-bit kind, the player's 32-bit id, then what the kind adds.
inline constexpr uint32_t kNetSysPlayerAdded = 1;
inline constexpr uint32_t kNetSysPlayerRemoved = 2;
inline constexpr uint32_t kNetSysSessionLost = 3;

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
    // Deletes every player, clears the local player and the session.
    virtual void Close();
    // Opens a session hosted here; nonzero when one is open.  None in the base.
    virtual int CreateSession(const std::string& name, uint32_t user, uint32_t maximumPlayers);
    // Makes this machine's player of the open session (the base only enters
    // an existing local player under its id); the local player or null.
    virtual CNetPlayer* CreatePlayer(const std::string& formalName, const std::string& friendlyName);
    // Removes the player of that id from the session's players.
    virtual void DestroyPlayer(uint32_t id);
    // Takes the next waiting message into the buffer.  0 when none waits;
    // else 1 with `length` its size and `sender` its player, or null for a
    // message of the transport itself (a player joined or left); 0 with the
    // sender untouched for a sender that is not a player of the session.  A
    // message longer than `length` stays waiting: 0, with `length` the size
    // it needs.
    virtual int Receive(CNetPlayer*& sender, uint32_t recipient, void* buffer, uint32_t& length);
    virtual uint32_t MessageCount() { return 0; }
    // The players of a found session, appended to the list.
    virtual void EnumPlayers(const CNetSession& session, std::vector<std::unique_ptr<CNetPlayer>>& list);
    // The sessions that answer, appended to the list.
    virtual void EnumSessions(std::vector<std::unique_ptr<CNetSession>>& list);
    // The address typed for the look besides the local network ("host" or
    // "host:port"; empty: none); 0, with no address kept, when the text names
    // none this transport can reach.  The base keeps none.
    virtual int SetSessionAddress(const std::string& address) { return address.empty() ? 1 : 0; }
    // Joins a found session; the base enters the listed players under their
    // ids and answers nonzero when a session is open.
    virtual int JoinSession(const CNetSession* session);
    // Sends to one player (null: to every other player); nonzero when sent.
    virtual int Send(const CNetPlayer* recipient, uint32_t flags, const void* data, uint32_t length);
    const CNetSession* Session() const { return session_.get(); }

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
    std::unique_ptr<CNetSession> session_;
};

} // namespace vesk
