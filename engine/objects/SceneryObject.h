// Scenery with a look or behaviour of its own: pictures that always face
// the viewer, objects repeated many times that share one set of transformed
// points, a target board that shows its hits, approach-slope lights that
// change colour with the viewer's height, and a placeholder that removes
// itself.
#pragma once

#include "engine/core/MovingObject.h"
#include "engine/core/WorldObject.h"
#include "engine/objects/Debris.h"
#include "engine/render/ShapeDraw.h"

#include <cstdint>

namespace sim {

// A flat picture turned like the camera before each draw.
class CBillboard : public CMovingObject {
public:
    CBillboard(DefinitionNode* definition, int32_t id, const Placement& placement);
    int16_t PreDraw(int16_t level) override;
};

// One of many objects of one definition and one rotation that share a
// cache of points turned into the camera's axes once per tick.
class CMulti : public CWorldObject {
public:
    CMulti(DefinitionNode* definition, int32_t id, const Placement& placement);
    int16_t PreDraw(int16_t level) override;

    MultiPointCache* cache = nullptr;
};

// The same with the shape kept facing the view's heading.
class CMultiBillboard : public CMulti {
public:
    CMultiBillboard(DefinitionNode* definition, int32_t id, const Placement& placement);
};

// A board whose hidden "hole" faces a gun tracer uncovers one at a time.
class CTarget : public CWorldObject {
public:
    using CWorldObject::CWorldObject;
    int16_t OnHit(CWorldObject* other, const WorldPoint* point, const ShortVector* normal, uint16_t colour,
                  uint8_t surface) override;
};

// Approach-slope lights: their light faces (part type 1) show red to a
// viewer below the slope and white from it up.
class CVASI : public CWorldObject {
public:
    CVASI(DefinitionNode* definition, int32_t id, const Placement& placement);
    int16_t PreDraw(int16_t level) override;
};
// The slope in 16-bit angle units (just under 4 degrees).
inline constexpr int16_t kVasiSlope = 728;

// A placeholder that leaves the world at its first update.
class CDead : public CWorldObject {
public:
    CDead(DefinitionNode* definition, int32_t id, const Placement& placement);
    void Tick() override;
};

// A rock of the meteor field: a debris piece whose move keeps its shadow
// on the ground under it (or at height 0 when nothing supports it), without
// the piece's count of jittering turns.
class CMeteor : public CDebris {
public:
    using CDebris::CDebris;
    void Move() override;
};

// The shared caches of the run (one per definition name and rotation).
int16_t MultiCacheCount();
// The cache of an object drawn by the multi draw methods, or null.
MultiPointCache* MultiCacheOf(const CWorldObject* object);

} // namespace sim
