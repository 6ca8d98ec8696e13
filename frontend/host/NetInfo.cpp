#include "frontend/host/NetInfo.h"

#include "frontend/host/HostDevices.h"
#include "frontend/host/Network.h"

#include <cstring>

namespace vesk {

namespace {

CNetInfo* g_current = nullptr;

void EmptyNetFunction() {}

} // namespace

CNetInfo::CNetInfo() {
    std::memset(&record_, 0, sizeof record_);
    std::strcpy(record_.name, "netinfo");
    g_current = this;
}

CNetInfo::~CNetInfo() {
    if (g_current == this) g_current = nullptr;
}

CNetInfo* CNetInfo::Current() { return g_current; }
void CNetInfo::MakeCurrent() { g_current = this; }

int CNetInfo::Prepare() {
    record_.historyLength = 10;
    record_.predictionWindow = 20;
    for (int i = 0; i < kNetPacketCount; ++i) free_.push_back(std::make_unique<CNetPacket>());
    return 1;
}

int CNetInfo::InstallCallbacks() {
    record_.SendPacket = &CNetInfo::SendPacket;
    record_.ReceivePacket = &CNetInfo::ReceivePacket;
    record_.PacketDone = &CNetInfo::PacketDone;
    record_.emptyFn44 = &EmptyNetFunction;
    record_.PlayerNumber = &CNetInfo::PlayerNumber;
    record_.LocalPlayerId = &CNetInfo::LocalPlayerId;
    record_.emptyFn56 = &EmptyNetFunction;
    return 1;
}

void CNetInfo::SendPacket(int32_t length, const void* data, int32_t replace) {
    CNetInfo* self = g_current;
    if (!self || length < 0) return;
    const auto* bytes = static_cast<const uint8_t*>(data);

    // A newer record of the same kind replaces a queued one.
    if (replace && bytes && length > 0) {
        for (auto it = self->outgoing_.begin(); it != self->outgoing_.end();) {
            auto next = std::next(it);
            const uint8_t* slot = (*it)->FindSlot(self->localPlayerId_);
            if (slot && slot[0] > 1 && slot[1] == bytes[0])
                self->free_.splice(self->free_.end(), self->outgoing_, it);
            it = next;
        }
    }
    // No free packet: the data is dropped; the engine sends its state again later.
    if (self->free_.empty()) return;
    CNetPacket& packet = *self->free_.front();
    if (!packet.Fill(0, 0, self->localPlayerId_, bytes, uint32_t(length))) return;
    self->outgoing_.splice(self->outgoing_.end(), self->free_, self->free_.begin());
}

const uint8_t* CNetInfo::ReceivePacket() {
    CNetInfo* self = g_current;
    if (!self) return nullptr;
    if (!self->incoming_.empty()) {
        // The contents stay valid until the packet is taken from the free list again.
        const uint8_t* contents = self->incoming_.front()->Contents();
        self->free_.splice(self->free_.end(), self->incoming_, self->incoming_.begin());
        return contents;
    }
    // After the received packets, one empty packet with the current player
    // list, then null, then the empty packet again.
    const bool send = self->sendToggle_ != 0;
    self->sendToggle_ = send ? 0 : 1;
    if (!send) return nullptr;
    self->ownPacket_.Fill(0, 0, self->localPlayerId_, nullptr, 0);
    return self->ownPacket_.Contents();
}

void CNetInfo::PacketDone(const uint8_t*) {}

int32_t CNetInfo::PlayerNumber(uint32_t player) {
    CNetwork* network = Devices().network;
    if (!network) return 0;
    // The engine knows players by their byte ids (the low byte of the
    // transport id): an exact id first, else the first player of that byte id.
    const CNetPlayer* found = network->FindPlayer(player);
    if (!found) {
        for (const auto& p : network->Players())
            if (uint8_t(p->id) == uint8_t(player)) {
                found = p.get();
                break;
            }
    }
    if (!found || found->friendlyName.empty()) return 0;
    return int32_t(uint8_t(found->friendlyName[0])) - '0';
}

uint32_t CNetInfo::LocalPlayerId() {
    CNetInfo* self = g_current;
    return self ? self->localPlayerId_ : 0;
}

} // namespace vesk
