// A person in front of this machine: bound to one input record of
// "siminfo" (by its index in the input-record table), looking through one
// eyepoint, playing at most one player slot, and keeping the names of the
// eight input channels.  Each tick the players fetch their records
// (FetchInputs, in the scenario tick) and later offer them to the slot's
// controller, the views and the scenario (DispatchInputs, first step of the
// scene update).
#pragma once

#include "abi/InputRecord.h"
#include "engine/core/GrowList.h"
#include "engine/core/HeapObject.h"

#include <cstdint>

namespace zabi {
struct SimPlayer;
}

namespace sim {

class CEyepoint;
class CPlayerSlot;
class CWorldObject;

inline constexpr int kChannelNames = 8;

class CPlayer : public CHeapObject {
public:
    // Appended to the player list; no record, eyepoint or slot yet.
    explicit CPlayer(int16_t inputIndex);
    // Looks away (SetEyepoint (null)), frees the names and leaves the list.
    // A linked slot is unlinked first (the slot would otherwise keep a
    // pointer to a freed player).
    ~CPlayer();
    CPlayer(const CPlayer&) = delete;
    CPlayer& operator=(const CPlayer&) = delete;

    // New channel names (null entries stay null); takes the next change number.
    void SetNames(const char* const* names);
    // Looks through the eyepoint (null: none, which also forgets the saved view).
    void SetEyepoint(CEyepoint* eyepoint);
    // Back to the slot's eyepoint, or without a slot to the saved one.
    void RestoreEyepoint();

    // Every player whose saved eyepoint it is forgets it.
    static void ForgetEyepoint(CEyepoint* eyepoint);
    // Every player takes its input record for this tick; keys that may not
    // act now are cleared in the record itself.
    static void FetchInputs();
    // Every player's input goes to the first handler that takes it.
    static void DispatchInputs();

    // The program knows players by an opaque pointer.
    zabi::SimPlayer* Handle() { return reinterpret_cast<zabi::SimPlayer*>(this); }
    static CPlayer* FromHandle(zabi::SimPlayer* handle) { return reinterpret_cast<CPlayer*>(handle); }

    zabi::InputRecord* input = nullptr;  // refreshed every tick
    CEyepoint* eyepoint = nullptr;
    CPlayerSlot* slot = nullptr;
    CEyepoint* savedEyepoint = nullptr;  // the view to return to without a slot
    uint32_t namesGeneration = 0;        // change number of the last SetNames
    char* names[kChannelNames] = {};     // owned
    int16_t inputIndex;                  // 0..9; 0 is the program's local input
    CWorldObject* lastLaunchedWeapon = nullptr;
};

// The players in creation order; the first is "the first player".
const CGrowList<CPlayer*>& Players();
CPlayer* FirstPlayer();
// Whether the pointer names a live player (the program's handles are checked
// against the list before use).
bool IsPlayer(const CPlayer* player);

} // namespace sim
