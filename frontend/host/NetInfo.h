// "netinfo": the engine hands the program the data of each frame's packet
// and drains the packets received from the other players.  64 packets cycle
// between the free, outgoing and incoming lists for the run.
#pragma once

#include "abi/Blocks.h"
#include "frontend/host/InfoBase.h"
#include "frontend/host/NetPacket.h"

#include <cstdint>
#include <list>
#include <memory>

namespace vesk {

inline constexpr int kNetPacketCount = 64;

class CNetInfo : public CInfoBase {
public:
    using PacketList = std::list<std::unique_ptr<CNetPacket>>;

    CNetInfo();
    ~CNetInfo() override;

    // History length 10, prediction window 20, 64 empty packets on the free list.
    int Prepare() override;
    int InstallCallbacks() override;

    zabi::NetInfo& Record() { return record_; }
    static CNetInfo* Current();
    void MakeCurrent() override;

    bool IsNetworkRun() const { return record_.networkRun != 0; }
    void SetNetworkRun(bool on) { record_.networkRun = on ? 1 : 0; }
    uint8_t LocalPlayerByteId() const { return localPlayerId_; }
    void SetLocalPlayerByteId(uint8_t id) { localPlayerId_ = id; }

    // The run's traffic moves packets between these (std::list::splice).
    PacketList& Incoming() { return incoming_; }
    PacketList& Outgoing() { return outgoing_; }
    PacketList& FreeList() { return free_; }

    // The program's functions, as the engine calls them.
    static void SendPacket(int32_t length, const void* data, int32_t replace);
    static const uint8_t* ReceivePacket();
    static void PacketDone(const uint8_t* contents);
    static int32_t PlayerNumber(uint32_t player);
    static uint32_t LocalPlayerId();

private:
    zabi::NetInfo record_;
    CNetPacket ownPacket_;
    PacketList incoming_;
    PacketList outgoing_;
    PacketList free_;
    uint32_t sendToggle_ = 1;
    uint8_t localPlayerId_ = 0;
};

} // namespace vesk
