// The moving object: the base of everything that moves (aircraft, vehicles,
// weapons, debris, effects).  It adds to the visible world object a velocity,
// the placement before the last move, a motion state, an optional controller
// (a player slot) and an optional waypoint path, and the virtual operations
// through which the tick, the collision passes, sensors, weapons and the
// cockpit talk to a moving thing.
#pragma once

#include "engine/core/WorldObject.h"

#include <cstdint>

namespace sim {

class CPlayerSlot;
class CWaypointPath;
struct BlockVector;
struct NetPlayerRecord;

// Bits of the collision state byte.  Bits 4 to 6 hold the range state
// towards the main eyepoint (the scene manager's).
enum CollisionStateBits : uint8_t {
    kCollTouched = 0x01,        // a contact point touched in the last contact pass
    kCollMoved = 0x02,          // contact points to be checked after the move
    kCollPointsRotated = 0x04,  // contact points rotated for this tick
    kCollFaceHit = 0x08,
    kCollRangeMask = 0x70,
};
inline constexpr int kCollRangeShift = 4;

// Motion modes (bits 0-1 of the motion state byte).
enum MotionMode : uint8_t {
    kModeMoving = 0,
    kModeAtRest = 1,
    kModeStopped = 2,
    kModeOther = 3,
};

// An object falling below this height is destroyed by its move.
inline constexpr int32_t kLowestHeight = -150000;

class CMovingObject : public CWorldObject {
public:
    // The class record's creation.
    static CWorldObject* Create(DefinitionNode* definition, int32_t id, const Placement& placement);

    // Flags kObjMovingObject and kObjTicks; no velocity, path or controller;
    // mode 0; the previous placement a copy of the placement.  Moving
    // (kObjMoves) is SetMoving's.
    CMovingObject(DefinitionNode* definition, int32_t id, const Placement& placement);
    ~CMovingObject() override;

    // Slots of CWorldObject that the moving object overrides.
    // 3: CWorldObject::Destroy, then the controller slot and the path go.
    void Destroy() override;
    // 4: setting it also clears the moved bit of the collision state.
    void SetInert(int16_t on) override;
    // 7: the controller's update (ControlledUpdate) when there is a controller.
    void Tick() override;
    // 10: the crash: damage to the other, then this object explodes on the
    // surface (or simply goes, when the other is dead and leaves no debris).
    int16_t CollideWith(CWorldObject* other, const WorldPoint* point, const ShortVector* normal,
                        uint16_t colour, uint8_t surface) override;
    // 12: the base keywords, then "vel0", "path", "vrandom", "offset",
    // "skipTo", "pilot" and "driver".
    void ApplyProperties(const PropertyList& entries) override;

    // The moving object's own slots, 17 to 33.
    // 17: height above the surface; here the position's y.
    virtual int32_t Height();
    // 18: one tick of motion (see MovingObject.cpp).
    virtual void Move();
    // Whether this class's Move, made now, changes this object and the main
    // eyepoint's range references alone, reading nothing of the scene's
    // rings: it does not destroy the object (too low), and its range test,
    // if due, is watched by no probe.  Kept beside Move, which it reads.
    bool MoveStaysQuiet() const;
    // 19: with a controller, a kill of a classified victim is credited to it.
    virtual void ScoreKill(CWorldObject* victim);
    // 20: binds a network player record and its incoming block; nothing here.
    virtual void AttachNetRecord(NetPlayerRecord* record, uint8_t* incoming);
    // 21: how many stores of the type the station takes; 1 here.
    virtual int32_t MaxStoreCount(int16_t station, int16_t storeType);
    // 22: releases one store of the station, armed, with the identity aim;
    // nothing here (an object without stations: the aircraft's own release
    // is CAircraft's).
    virtual void ReleaseStore(int16_t station);
    // 23: recomputes the mass properties; nothing here.
    virtual void UpdateMass();
    // 24: the velocity as a block vector; the zero vector here.
    virtual void BlockVelocity(BlockVector* out);
    // 25 to 29: warnings and hooks; nothing here.
    virtual void WarnMissile(CWorldObject* weapon, int16_t kind, int16_t level);
    virtual void WarnAttack(CWorldObject* attacker, int16_t strength, int16_t flag, int16_t kind);
    virtual void WarnDetected(CWorldObject* observer, int16_t kind);
    virtual void PulseResult(CWorldObject* pulse, int16_t result);
    virtual void AfterPhysics();
    // 30: the controlled update; nothing here.
    virtual void ControlledUpdate();
    // 31: makes the slot this object's controller (answers 0).
    virtual int32_t AttachController(CPlayerSlot* slot, int16_t flag);
    // 32: lets go of the slot; -1 when it is not the controller, else 0.
    virtual int32_t DetachController(CPlayerSlot* slot);
    // 33: the path changed; a nonzero advance moves it to its next point.
    virtual void PathChanged(int16_t advance);

    // State setters.
    // On: starts moving (a second call with on stops it again).  0: nothing.
    void SetMoving(int16_t on);
    // Shape points follow every move (kObjDynamicPose) or are cached once.
    void SetDynamicPose(int16_t on);
    // Mode 0 to 3 (MotionMode).
    void SetMode(uint8_t mode);
    uint8_t Mode() const { return motionState & 3; }
    uint8_t RangeState() const { return (collisionState & kCollRangeMask) >> kCollRangeShift; }
    void SetRangeState(uint8_t state) {
        collisionState = static_cast<uint8_t>((collisionState & ~kCollRangeMask) | ((state & 7) << kCollRangeShift));
    }

    // A push of the given strength along the direction, jittered at random;
    // nothing when the jittered direction has no length.
    void AddImpulse(int16_t dx, int16_t dy, int16_t dz, int16_t strength);
    // The point ahead on the forward axis at 1.5 radius + spread + distance,
    // each coordinate scattered by up to the spread; only the out
    // placement's position is written.
    void EmissionPoint(int16_t distance, Placement* out, int16_t spread);
    // Sparks or smoke at a body point (1/16 units) with a quarter of the
    // object's velocity; the intensity (0..6) wanders by one at random.
    void EmitSparks(const int16_t localPoint[3], uint8_t* intensity, const Placement* placement, int16_t mode);
    // The tick a Plane-class object's mode changed, as the last contact tick
    // of every gear leg; nothing here (the aircraft's legs are CAircraft's).
    virtual void SetGearContactTick(uint32_t tick) { (void)tick; }
    // A network copy's pose: the source's velocity, the given position, and
    // the object re-sorted in the scene.
    void SetNetworkPose(const CMovingObject* source, const int32_t point[3]);

    uint32_t subclassWord = 0;         // free for the subclasses
    Placement previous;                // before the last move
    WorldPoint velocity{};             // 1/64 world unit per tick
    CWaypointPath* path = nullptr;     // owned
    CPlayerSlot* controller = nullptr; // owned
    uint8_t motionState = 0;           // bits 0-1 MotionMode, the rest the subclasses'
    uint8_t collisionState = 0;        // CollisionStateBits
    int16_t rangeCountdown = 0;        // ticks until the range state is tested again
    // Head of the object's per-tick list of collision pairs (the collision
    // code's, emptied every tick).
    void* pairList = nullptr;
};

inline CMovingObject* CWorldObject::AsMoving() {
    return isMovingObject ? static_cast<CMovingObject*>(this) : nullptr;
}
inline const CMovingObject* CWorldObject::AsMoving() const {
    return isMovingObject ? static_cast<const CMovingObject*>(this) : nullptr;
}

// The same for a pointer that may be null.
inline CMovingObject* MovingOf(CWorldObject* o) { return o ? o->AsMoving() : nullptr; }
inline const CMovingObject* MovingOf(const CWorldObject* o) { return o ? o->AsMoving() : nullptr; }
// The position before the last move of a moving object (by class, not by
// flag: a definition's initial flags may carry the moving-object bit on any
// object); false for any other object.
bool PreviousPosition(const CWorldObject* object, WorldPoint* out);
// Half of one moving object's velocity added to another's (a piece of debris
// takes after what it came from); nothing unless both are moving objects.
void AddHalfVelocity(CWorldObject* to, const CWorldObject* from);

} // namespace sim
