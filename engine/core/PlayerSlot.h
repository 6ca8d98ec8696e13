// Player slots: the controller of one moving object (its vehicle), known to
// the program by a unique 32-bit id that never lies in 0..256.  The program
// makes one slot for its local player (kind 0); the engine makes slots of
// kind 1 for objects with their own pilot or driver, for the autopilot, for
// a network respawn and in the aircraft code.  Slot changes reach the program
// through the callbacks of "siminfo".
#pragma once

#include "engine/core/GrowList.h"
#include "engine/core/HeapObject.h"

#include <cstdint>

namespace sim {

class CEyepoint;
class CMovingObject;
class CPlayer;
class CWorldObject;

// The vehicle's controller a slot holds (the key sequences of
// aircraft/KeySequence.cpp): the tick's key and channels offered to it,
// nonzero when it took the key.
class CInputHandler {
public:
    virtual int16_t Poll(CPlayer* player) = 0;

protected:
    ~CInputHandler() = default;
};

// The most vehicles a slot counts as lost.
inline constexpr uint8_t kMaxLosses = 4;

class CPlayerSlot : public CHeapObject {
public:
    // A new slot with the next free id, appended to the slot list.
    explicit CPlayerSlot(uint16_t kind);
    // Leaves a person watching the vehicle on a tracking camera, leaves the
    // slot list, lets go of the vehicle and the player, and tells the
    // program (OnSlotKilled).
    ~CPlayerSlot();
    CPlayerSlot(const CPlayerSlot&) = delete;
    CPlayerSlot& operator=(const CPlayerSlot&) = delete;

    // Links a player (null unlinks); both sides of the link are kept, and
    // the watched slot id follows the player of input record 0.
    void LinkPlayer(CPlayer* player);
    // The vehicle (null: none); the program hears of the release and of the
    // assignment, and the slot takes the vehicle's side.
    void SetVehicle(CMovingObject* object);
    void SetInputHandler(CInputHandler* handler) { inputHandler = handler; }
    // No input handler, then the object's AttachController (this, flag).
    int32_t AttachTo(CMovingObject* object, int16_t flag);
    // The vehicle's DetachController answer; -1 without a vehicle.
    int32_t Release();
    // The eyepoint (holding one use of it); a player who watched the slot's
    // view follows the change.
    void SetEyepoint(CEyepoint* eyepoint);
    // One more vehicle lost (counted up to 4; the program hears of each).
    void CountLoss();
    // Holds the slot's keys back until the scenario tick + ticks.
    void SetWait(uint32_t ticks);
    // Whether the wait runs at this tick.
    bool Waiting(uint32_t tick) const { return static_cast<int32_t>(waitUntil - tick) > 0; }

    uint32_t id;                          // unique among live slots, never 0..256
    uint16_t kind;                        // 0 the program's, 1 the engine's
    CMovingObject* vehicle = nullptr;
    CInputHandler* inputHandler = nullptr; // the vehicle's controller
    CPlayer* player = nullptr;
    CEyepoint* eyepoint = nullptr;        // the slot holds one use of it
    uint16_t side = 0;                    // the vehicle's side bits
    uint8_t lossCount = 0;
    uint32_t waitUntil = 0;               // scenario tick
};

// The live slots in creation order.
const CGrowList<CPlayerSlot*>& PlayerSlots();
// The first slot with the id, or null.
CPlayerSlot* FindPlayerSlot(uint32_t id);
// A kill of a classified victim goes to the scenario's score.
void CreditKill(uint32_t slotId, CWorldObject* victim);
// The id of the slot played by the player of input record 0; 0 when none.
uint32_t WatchedSlotId();
// The value the next slot's id is tried from (tests: ids near the wrap and
// near live ids).  1, the initial value, makes the next slot draw a start.
void SetSlotIdCounter(int32_t next);

} // namespace sim
