// The game packet of a network run and the table of player byte ids that
// orders its slots.
//
// Contents, little-endian, offsets from the start:
//   0      u32  stamp: frame number << 8 | flags
//   4      u16  n: number of players
//   6      n    the players' byte ids, in table order
//   6 + n  72   slots, one per player in table order: a length byte L and
//               L - 1 data bytes; an empty slot is the single byte 1; every
//               byte after the last slot is 1
// A packet carries the data of one player: that player's slot holds it, all
// others are empty, so the slot at table position p starts at byte 6 + n + p
// and holds at most 71 - p data bytes.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vesk {

inline constexpr int kMaxNetPlayers = 8;
inline constexpr size_t kPacketHeaderBytes = 6;
inline constexpr size_t kPacketSlotBytes = 72;
inline constexpr size_t kPacketMaxBytes = kPacketHeaderBytes + kMaxNetPlayers + kPacketSlotBytes;
// The most data one frame's packet carries for the local player.
inline constexpr uint32_t kPacketMaxData = 64;

// Byte ids of the run's players (the low 8 bits of each player's transport
// id), in the order they became known.  Two players whose ids share the low
// byte share a byte id: the first match wins everywhere.
class PlayerByteIds {
public:
    // Appends an id; false (and no change) when the table is full.
    bool Append(uint8_t id);
    // Removes the first occurrence and moves the later ids down one place.
    void Drop(uint8_t id);
    void Clear() { count_ = 0; }
    // The table position of the first match, or Count() when absent.
    int Position(uint8_t id) const;
    int Count() const { return count_; }
    const uint8_t* Ids() const { return ids_; }

private:
    uint8_t count_ = 0;
    uint8_t ids_[kMaxNetPlayers] = {};
};

// The program's one byte-id table.
PlayerByteIds& NetPlayerIds();

class CNetPacket {
public:
    // Fills the packet: stamp = frame << 8 | flags, the table copied, every
    // slot empty but that of the player with the byte id (the first match; the
    // slot after the last when absent), which gets the data (nothing copied
    // when data is null).  False, with the packet left as it was, when the
    // data does not fit the slot.
    bool Fill(uint32_t frame, uint8_t flags, uint8_t byteId, const uint8_t* data, uint32_t length,
              const PlayerByteIds& table = NetPlayerIds());
    // The slot of the player with that byte id: at byte 6 + n, then past the
    // slot of each earlier position (the first match, or n when absent).  Null
    // when the walk would leave the packet.
    const uint8_t* FindSlot(uint8_t byteId) const;

    // The contents the engine reads, starting with the stamp.
    const uint8_t* Contents() const { return contents_; }
    uint8_t* Contents() { return contents_; }
    uint32_t Stamp() const;
    int PlayerCount() const;
    // Bytes in use: 6 + n + 72.
    size_t Size() const { return kPacketHeaderBytes + size_t(PlayerCount()) + kPacketSlotBytes; }

private:
    uint8_t contents_[kPacketMaxBytes] = {};
};

} // namespace vesk
