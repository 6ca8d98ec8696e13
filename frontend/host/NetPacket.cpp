/*
 * Builds and searches game packets whose slots follow the order of the player ids copied into
 * them. Searches use that copy, so a packet can still be read after the shared table changes.
 */
#include "frontend/host/NetPacket.h"

#include "formats/ByteIo.h"

#include <cstring>

namespace vesk {

bool PlayerByteIds::Append(uint8_t id) {
    if (count_ >= kMaxNetPlayers) return false;
    ids_[count_++] = id;
    return true;
}

void PlayerByteIds::Drop(uint8_t id) {
    // Dropping 5 from 3, 5, 9 moves 9 from position 2 to 1, which shifts its slot in packets
    // filled later.
    int p = Position(id);
    if (p == count_) return;
    std::memmove(ids_ + p, ids_ + p + 1, size_t(count_ - p - 1));
    --count_;
    ids_[count_] = 0;
}

int PlayerByteIds::Position(uint8_t id) const {
    for (int i = 0; i < count_; ++i)
        if (ids_[i] == id) return i;
    return count_;
}

PlayerByteIds& NetPlayerIds() {
    static PlayerByteIds table;
    return table;
}

bool CNetPacket::Fill(uint32_t frame, uint8_t flags, uint8_t byteId, const uint8_t* data,
                      uint32_t length, const PlayerByteIds& table) {
    const int n = table.Count();
    const int p = table.Position(byteId);
    // The slot at position p has 72 - p bytes: its length byte and the data.
    if (length > kPacketSlotBytes - 1 - size_t(p)) return false;

    formats::StoreU32(contents_, (frame << 8) | flags);
    formats::StoreU16(contents_ + 4, uint16_t(n));
    std::memcpy(contents_ + kPacketHeaderBytes, table.Ids(), size_t(n));
    uint8_t* slots = contents_ + kPacketHeaderBytes + n;
    // The value 1 serves both as the length byte of each empty slot and as the padding. With 3
    // players and position 1, the slots start at byte 9 and the filled one at byte 10.
    std::memset(slots, 1, kPacketSlotBytes);
    slots[p] = uint8_t(length + 1);
    if (data && length) std::memcpy(slots + p + 1, data, length);
    return true;
}

const uint8_t* CNetPacket::FindSlot(uint8_t byteId) const {
    const int n = PlayerCount();
    // The count comes from the packet's bytes; a larger one would lead the walk past the buffer.
    if (n > kMaxNetPlayers) return nullptr;
    const uint8_t* ids = contents_ + kPacketHeaderBytes;
    int p = 0;
    while (p < n && ids[p] != byteId) ++p;
    size_t at = kPacketHeaderBytes + size_t(n);
    const size_t end = at + kPacketSlotBytes;
    for (int i = 0; i < p; ++i) {
        // A length counts its own byte, so 0 is invalid and would not advance the walk.
        if (contents_[at] == 0) return nullptr;
        at += contents_[at];
        if (at >= end) return nullptr;
    }
    return contents_ + at;
}

uint32_t CNetPacket::Stamp() const { return formats::LoadU32(contents_); }

int CNetPacket::PlayerCount() const { return formats::LoadU16(contents_ + 4); }

} // namespace vesk
