// The kills of a network game as the engines' records show them.  Each
// machine reports what its own aircraft and weapons did: a damage record
// (0x12) names the player its weapons hit, a death record (kill 0x16, crash
// 0x17) of a player's own aircraft names the player who hit it last.  A
// player's kills are the death records of other players that name it after it
// hit them (one kill for the hits before each credited death); a score message
// may claim no more kills than that, whatever it says.
//
// The records' kinds and sizes are the engine's packet slot format; the
// ledger reads the slot data of every game packet message a machine sends or
// takes in.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <set>
#include <vector>

namespace vesk {

// The size of a record of that kind (kind byte included); 0 ends the slot.
size_t NetRecordSize(uint8_t kind);
// A record that no later one replaces (damage, flares, chaff, kill, crash,
// chat, taunt): it must reach every machine, once.
bool IsOneOffRecord(uint8_t kind);

class CNetKillLedger {
public:
    // The records of a player's slot data.  True when a kill was credited.
    bool Read(uint8_t sender, const uint8_t* data, size_t length);
    uint32_t Kills(uint8_t player) const;
    // A player who left: its hits and kills go.
    void Forget(uint8_t player);
    void Clear();
    // Death records whose named killer had not hit the victim.
    uint32_t Refused() const { return refused_; }

    static constexpr size_t kHitPairs = 64;

private:
    std::vector<std::pair<uint8_t, uint8_t>> hits_;  // (killer, victim), at most kHitPairs
    std::map<uint8_t, uint32_t> kills_;
    std::set<uint8_t> down_;  // players whose aircraft's death was read, until their next state
    uint32_t refused_ = 0;
};

} // namespace vesk
