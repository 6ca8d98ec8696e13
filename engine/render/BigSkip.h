// The ground planes of the scene.  A CBigSkip object's shape has one huge
// face, the whole ground; drawing that polygon as it stands would need far
// more than 16 bits once its points are shifted for the eye.  So the object
// draws a derived instance instead: the ground outline reduced around the
// eye (vertices beyond the reach of the view pulled in toward the eye, the
// far ones thinned out, the rest cut to a square whose size grows with the
// eye's altitude), rebuilt only when the eye has moved far enough or its
// altitude band or detail class changed.  The derived instance is drawn
// with the ground band methods, which fade the far ground toward the light
// colour in up to three bands.
#pragma once

#include "engine/core/WorldObject.h"
#include "engine/render/ShapeDraw.h"

#include <cstdint>

namespace sim {

class CScenario;

// A point of the reduced outline in the shape's x-z plane (shape units).
struct OutlinePoint {
    int32_t x;
    int32_t z;
};

class CBigSkip : public CWorldObject {
public:
    // Asks PreDraw first, so that the object decides how it is drawn.
    CBigSkip(DefinitionNode* definition, int32_t id, const Placement& placement);
    // Deletes the derived instance.
    ~CBigSkip() override;
    CBigSkip(const CBigSkip&) = delete;
    CBigSkip& operator=(const CBigSkip&) = delete;

    // Deletes the derived instance and forgets the start instance, then
    // builds the shapes as every object does.
    void BuildShapes(int16_t flag) override;
    // Rebuilds the derived instance when it no longer fits the eye, draws it
    // while the object lies within the big distance, and answers 1.
    int16_t PreDraw(int16_t slot) override;
    // Relights the shapes with no haze on their own faces, reads the ground
    // colour again and (by day) makes the three band colours.
    void RelightShapes() override;

    // Fields, in order.
    int32_t rebuildBase = 0;                // eye octave base at the last rebuild
    int16_t rebuildDetail = -1;             // big detail class at the last rebuild
    CShapeInstance* startInstance = nullptr;  // the instance the last rebuild started from
    CShapeInstance* derived = nullptr;      // owned: the ground built around the eye
    int32_t rebuildX = 1000000000;          // the camera at the last rebuild
    int32_t rebuildY = 1000000000;
    int32_t rebuildZ = 1000000000;
    uint16_t groundColour = 0;              // face 0 of the most detailed shape
    uint16_t bandColours[3] = {};           // the three fading bands

    // The reach of the reduced outline (world units): its vertices lie
    // within this octagonal distance of the eye.
    static constexpr int32_t kOutlineReach = 3484800;
    // Half-sizes of the square the outline is cut to, by big detail class.
    static constexpr int32_t kSquareHalfSize[4] = {844800, 1742400, 2640000, 3484800};
    // The eye may move this far (approximate distance) before a rebuild.
    static constexpr int32_t kRebuildDistance = 52800;
    // The working buffers of the outline and its clip stages.
    static constexpr uint16_t kOutlineBuffer = 300;

private:
    // The rebuild from the start instance; false when no derived instance
    // could be made.
    bool Rebuild(CShapeInstance* start);
    // The outline of face 0 of the derived instance's private points, reduced
    // around the eye and written as the derived instance's points.
    void ReduceOutline();
    // The draw range of the derived instance and, by day, its band method.
    void SetGroundRange();
    void ReadGroundColour();
    void MakeBandColours(const CScenario& scenario);
};

// 1 when the edge a-b passes nearer the eye c than its own length (its
// octagonal length); 0 for an edge of length 0.
int16_t BigEdgeNearCamera(const OutlinePoint& c, const OutlinePoint& a, const OutlinePoint& b);

// The weight that band 1 to 3 blends the ground colour toward the light
// colour with at an ambient level (64..256): full ambient keeps 3/4, 1/2 and
// 1/4 of the ground colour, lower ambient keeps more.
int16_t GroundBandWeight(int band, int32_t ambient);

// What the ground band draws ask of a ground object: the scenario's ground
// detail level and the object's band colours (nothing for other objects).
GroundBands GroundBandsOf(const CWorldObject* ground);

} // namespace sim
