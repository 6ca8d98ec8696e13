// Ambient scenery: the ground clutter near the eye (waves on water, pines,
// dunes, cacti, yuccas, tree tops).  A fixed pattern of 652 points on a
// square of 120000 units, repeated over the whole ground, says where clutter
// may stand; the surface under a point chooses its shape.  Points within the
// view distance of the eye (by the ground clutter preference) form a working
// set; each one in view gets an ordinary world object of its shape, made on
// demand and parked for reuse when the point leaves the view.  Stepped once
// per rendered frame by the render pass, before the objects are drawn.
#pragma once

#include "engine/core/FixedMath.h"

#include <cstdint>

namespace sim {

class CEyepoint;
class CWorldObject;

inline constexpr int kSceneryPoints = 652;
inline constexpr int32_t kSceneryTile = 120000;

// The world build's start: the view distance from the ground clutter byte
// (30000 at 2, 52500 at 3, else 0), the shape names, the sorted points.
void InitScenery();
// One rendered frame of the eyepoint (only slot 0 has scenery).
void StepScenery(CEyepoint* eye);

// The shape a surface kind takes at a point (-1 none): 1 waves; 5 yucca,
// cactus or dune by (x + z) & 255 and the slope; 7 and 10 pines; 11 tree
// tops.
int16_t ScenerySurfaceShape(uint8_t kind, int32_t x, int32_t z, int16_t normalY);
// The point's world position nearest the camera along one axis, and whether
// it lies in the window of +-D around the camera (tile coordinates wrapping).
bool SceneryAxis(int32_t pointTile, int32_t camera, int32_t d, int32_t* world);

struct SceneryStatus {
    int32_t viewDistance;
    int16_t working;      // points in the working set
    int16_t objects;      // points with an object in view
    int16_t parked;
    int32_t spawned;      // objects made this run
    int32_t rebuilds;
};
SceneryStatus Scenery();
// Tile coordinates of point i (world units).
void SceneryPoint(int i, int32_t* x, int32_t* z);

} // namespace sim
