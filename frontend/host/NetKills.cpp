/*
 * Walks the records in a player's slot data and credits a kill only when the named killer's own
 * damage record was read before the victim's death record. Hits wait as (killer, victim) pairs
 * until a death uses them up. The set of downed players keeps one death from counting twice.
 */
#include "frontend/host/NetKills.h"

#include <algorithm>

namespace vesk {

namespace {
constexpr uint8_t kState = 0x11, kDamage = 0x12, kFlare = 0x13, kChaff = 0x14, kClock = 0x15, kKilled = 0x16,
                  kCrashed = 0x17, kWeaponFirst = 0x18, kWeaponEnd = 0x18 + 16, kChat = 0x26, kTaunt = 0x27;
} // namespace

size_t NetRecordSize(uint8_t kind) {
    switch (kind) {
    case kState: return 30;
    case kDamage: return 4;
    case kFlare:
    case kChaff: return 1;
    case kClock: return 6;
    case kKilled: return 2;
    case kCrashed: return 24;
    case kChat: return 42;
    case kTaunt: return 2;
    // Chat (0x26) and taunt (0x27) lie inside the weapon range numerically, so their own cases
    // must match first; 0x18 to 0x25 get 2 here.
    default: return kind >= kWeaponFirst && kind < kWeaponEnd ? 2 : 0;
    }
}

bool IsOneOffRecord(uint8_t kind) {
    switch (kind) {
    case kDamage:
    case kFlare:
    case kChaff:
    case kKilled:
    case kCrashed:
    case kChat:
    case kTaunt: return true;
    default: return false;
    }
}

bool CNetKillLedger::Read(uint8_t sender, const uint8_t* p, size_t length) {
    bool credited = false;
    const uint8_t* end = p + length;
    while (p < end) {
        const size_t size = NetRecordSize(p[0]);
        // An unknown kind has no size to step over, and a cut-off record must not be read, so the
        // walk ends at either.
        if (size == 0 || size_t(end - p) < size) break;
        const uint8_t kind = p[0];
        if (kind == kDamage && p[1] != 0 && p[1] != sender) {
            const std::pair<uint8_t, uint8_t> hit{sender, p[1]};
            if (std::find(hits_.begin(), hits_.end(), hit) == hits_.end()) {
                // New pairs go to the back, so the front is the oldest; a repeated hit does not
                // move its pair.
                if (hits_.size() == kHitPairs) hits_.erase(hits_.begin());
                hits_.push_back(hit);
            }
        } else if (kind == kState) {
            down_.erase(sender);  // flying (again)
        } else if ((kind == kKilled || kind == kCrashed) && down_.insert(sender).second) {
            // The first death record of a death (a crash is followed by the
            // wreck's kill record).
            const uint8_t killer = kind == kKilled ? p[1] : p[2];
            if (killer != 0 && killer != sender) {
                auto hit = std::find(hits_.begin(), hits_.end(), std::pair<uint8_t, uint8_t>{killer, sender});
                if (hit != hits_.end()) {
                    // The pair is spent: if 3 hits 5 and 5 reports its death by 3, player 3 gains
                    // one kill and must hit 5 again before the next.
                    hits_.erase(hit);
                    ++kills_[killer];
                    credited = true;
                } else {
                    ++refused_;
                }
            }
        }
        p += size;
    }
    return credited;
}

uint32_t CNetKillLedger::Kills(uint8_t player) const {
    auto found = kills_.find(player);
    return found == kills_.end() ? 0 : found->second;
}

void CNetKillLedger::Forget(uint8_t player) {
    // Pairs go in both directions, so a later player with the same byte id neither inherits hits
    // nor is credited as a victim of old ones.
    std::erase_if(hits_, [player](const auto& h) { return h.first == player || h.second == player; });
    kills_.erase(player);
    down_.erase(player);
}

void CNetKillLedger::Clear() {
    hits_.clear();
    kills_.clear();
    down_.clear();
    refused_ = 0;
}

} // namespace vesk
