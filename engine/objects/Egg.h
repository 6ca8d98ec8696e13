// The egg: an invisible object that hatches the groups its "create"
// descriptions name when a viewer comes near, and takes them away again
// when the viewer leaves (unless it hatches only once, then it goes and
// leaves its objects in the world).
#pragma once

#include "engine/core/GrowList.h"
#include "engine/core/WorldObject.h"

#include <cstdint>

namespace sim {

class CEgg : public CWorldObject {
public:
    CEgg(DefinitionNode* definition, int32_t id, const Placement& placement);
    ~CEgg() override;

    void activate(CEyepoint* eyepoint) override;
    void deactivate(int32_t unlink) override;
    void Tick() override;
    // Never drawn: its shape only says where "poly" may place.
    int16_t PreDraw(int16_t) override { return 1; }
    void ApplyProperties(const PropertyList& entries) override;

    // The placement of one hatched object (up to 100 tries); answers the
    // terrain level.
    int16_t PlaceOne(Placement* out);
    // Every "create" description interpreted now.
    void Hatch();
    // Hatched objects quietly removed and the list emptied.
    void RemoveHatched();
    // Dead objects dropped from the list.
    void PruneHatched();

    int32_t ringInner = 0, ringOuter = 0;   // world units; both 0: no ring
    int32_t heightLow = 0, heightHigh = 0;  // both 0: no height range
    uint8_t poly = 0;
    uint8_t terrainLevel = 0;
    uint8_t hatchOnce = 0;
    uint8_t hatched = 0;
    int32_t minSeparation = 0;
    int32_t hatchDelay = 0;                 // ticks
    int32_t nextAction = 0;                 // scenario tick
    CGrowList<CWorldObject*> objects;       // each with a use count held
    CGrowList<WorldPoint> used;             // positions given out this hatch, in order of x

private:
    int16_t FirstUsedFrom(int32_t x) const;
    bool TooNear(const WorldPoint& p) const;
    void RecordUsed(const WorldPoint& p);

    bool hasRing_ = false;
    bool hasHeight_ = false;
};

// The egg's hatched objects carry this object flag (bit 2: not removed when
// they leave reach; the egg removes them).
inline constexpr uint32_t kObjHatched = kObjKept;

} // namespace sim
