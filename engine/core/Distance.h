// The root of every thing in the world: CDefinitionHolder keeps the
// definition node (and frees it when it is a temporary scaled copy), and
// CDistance adds the id, placement, ranges, flags and the link into the
// world's object table.
#pragma once

#include "engine/core/FixedMath.h"
#include "engine/core/HeapObject.h"
#include "engine/core/WorldNodes.h"

#include <cstdint>

namespace sim {

class CEyepoint;

// The flags word of a world object.  Bits not named here belong to the
// scene manager, the collision passes and the renderer.
enum ObjectFlags : uint32_t {
    kObjLarge = 0x1,               // large object; set on every group
    kObjDetectable = 0x2,          // takes part in the sensing pass
    kObjKept = 0x4,                // not removed when it goes out of reach
    kObjSeen = 0x8,
    kObjInert = 0x20,
    kObjSeparateDisplay = 0x40,    // drawn apart from its host
    kObjMovingObject = 0x80,       // a CMovingObject
    kObjCanHostGuests = 0x100,
    kObjNightOrDusk = 0x400,       // shown only at night or at dusk
    kObjNotNight = 0x800,          // shown only when it is not night
    kObjNotDusk = 0x1000,          // shown only when it is not dusk
    kObjNew = 0x2000,              // never activated yet
    kObjPreDraw = 0x4000,          // asks PreDraw before drawing
    kObjQuietKill = 0x8000,        // a quiet kill is under way
    kObjDead = 0x10000,
    kObjActive = 0x20000,          // members or shapes built, in the scene
    kObjDrawn = 0x40000,           // drawn in the last frame
    kObjDiscovered = 0x80000,
    kObjRelightPending = 0x200000,
    kObjGuestsInView = 0x400000,   // a guest was drawn: its host must draw apart
    kObjLaserMarked = 0x800000,
    kObjInSeparateList = 0x1000000,
    kObjTicks = 0x2000000,         // ticks every tick
    kObjDynamicPose = 0x8000000,   // shape points follow every move
    kObjMoves = 0x10000000,
    kObjGuestCellsValid = 0x20000000,
    kObjHiddenMember = 0x40000000, // hidden member of a group
};

// Holds the node an object was made from.  A temporary scaled definition
// (CWorld::ScaleDefinition) lives as long as the object and goes with it.
class CDefinitionHolder : public CHeapObject {
public:
    explicit CDefinitionHolder(WorldNode* definition) : definition(definition) {}
    virtual ~CDefinitionHolder();
    CDefinitionHolder(const CDefinitionHolder&) = delete;
    CDefinitionHolder& operator=(const CDefinitionHolder&) = delete;

    WorldNode* definition;
};

class CDistance : public CDefinitionHolder {
public:
    // Flags get kObjNew added.  Once the world exists the object goes to the
    // head of bucket id & 255 of the object table; objects made before it
    // (the scene manager's sentinels) are in no bucket.
    CDistance(WorldNode* definition, int32_t id, const Placement& placement, int32_t nearRange,
              int32_t farRange, uint32_t flags);

    // Virtual operations in slot order (0 to 4).
    // 0: takes the object out of the object table.
    ~CDistance() override;
    // 1, 2: the base only traces the call.
    virtual void activate(CEyepoint* eyepoint);
    virtual void deactivate(int32_t unlink);
    // 3: removal; the base is Kill.
    virtual void Destroy();
    // 4: sets or clears kObjInert.
    virtual void SetInert(int16_t on);

    // When not dead: dead, the static id into the released-id list (unless
    // the kill is quiet), out of the object table, id -1.
    void Kill();
    // When not dead: Destroy with kObjQuietKill set for the time of it, so
    // that the id is not released and no debris is thrown.
    void KillQuiet();

    bool IsDead() const { return (flags & kObjDead) != 0; }
    bool HasStaticId() const { return static_cast<uint32_t>(id) < static_cast<uint32_t>(kFirstDynamicId); }
    // The name atom of the definition (kNoAtom without one).
    uint16_t NameAtom() const { return definition ? definition->name : uint16_t{0xFFFF}; }

    CDistance* hashLink = nullptr;  // next object of the same bucket
    CDistance** hashSlot = nullptr; // the link that names it (null: in no bucket)
    CDistance* idLink = nullptr;    // next object of the same chain of the id index
    CDistance** idSlot = nullptr;   // the link of the id index that names it
    uint32_t flags;
    Placement placement;
    int32_t sweepKey = 0;
    int32_t drawKey = 0;
    int32_t nearRange;
    int32_t farRange;               // kAlwaysPresent or more: never out of reach
    int32_t id;                     // -1 once killed
    uint32_t eyepointMask = 0;      // one bit per eyepoint that has it in reach
    uint16_t useCount = 0;          // holders that keep it alive
};

// A holder's use of an object: while one is held the scene keeps the object,
// dead or alive, for its holders to let go.
inline void AddUse(CDistance* object) {
    object->useCount = static_cast<uint16_t>(object->useCount + 1);
}
inline void DropUse(CDistance* object) {
    object->useCount = static_cast<uint16_t>(object->useCount - 1);
}

// A held link: letting go clears it; holding another lets the old one go.
template <class T>
void ReleaseLink(T*& link) {
    if (link) {
        DropUse(link);
        link = nullptr;
    }
}
template <class T>
void HoldLink(T*& link, T* object) {
    if (link == object)
        return;
    ReleaseLink(link);
    if (object) {
        AddUse(object);
        link = object;
    }
}

} // namespace sim
