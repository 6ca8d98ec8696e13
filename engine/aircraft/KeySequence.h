// The base of vehicle controllers: the per-tick input step that a player
// slot's input handler runs for the player who plays the slot.  The aircraft
// code derives the computer and keyboard controllers from it.
#pragma once

#include "engine/core/HeapObject.h"

#include <cstdint>

namespace sim {

class CPlayer;

class CKeySequence : public CHeapObject {
public:
    CKeySequence() = default;
    virtual ~CKeySequence() = default;
    CKeySequence(const CKeySequence&) = delete;
    CKeySequence& operator=(const CKeySequence&) = delete;

    // Binds the channels, handles the pending key and copies the channels of
    // the player's input record; nonzero when the key was taken.  The base
    // takes nothing.
    virtual int16_t Poll(CPlayer* player) {
        (void)player;
        return 0;
    }
};

} // namespace sim
