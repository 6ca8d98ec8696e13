// Drawing a shape instance: the range of distances over which one set-up
// (point shift, scale of the eye offset, near shift) stays valid, the lists
// of faces visible from the eye in back-to-front order, and the draw methods
// that transform and project the points and hand the list to the view's
// emitter pair.
//
// The first draw of an object at a new distance (DrawShapeInstance) computes
// the range, stores it in the object's near and far draw bounds and installs
// one of the draw methods; the object's drawing calls that method directly
// while its distance stays inside the bounds.
//
// Everything reads the render state (RenderState.h) that the view renderer
// sets: the camera placement, the projection (Transform.h, its depth shift),
// the emitter pair and the span views behind it.  No call is re-entrant.
#pragma once

#include "engine/core/FixedMath.h"
#include "engine/core/ShapeInstance.h"

#include <cstdint>

namespace sim {

class CWorldObject;

// Capacities of the fixed buffers of one draw.  Faces beyond the list are
// dropped and counted (RenderStats::facesDropped); a shape with more
// vertices than the point buffers hold is not drawn (shapesDropped).
inline constexpr uint16_t kVisibleFaceCapacity = 512;
inline constexpr uint16_t kShapePointCapacity = 4096;

// The faces of the shape being drawn, back to front.
struct VisibleFaceList {
    uint16_t count;
    const ShapeFace* faces[kVisibleFaceCapacity];

    void Clear() { count = 0; }
    void Append(const ShapeFace* face);  // drops and counts beyond the capacity
};
VisibleFaceList& VisibleFaces();

// What the face walks and draws read of a shape instance.
struct ShapeView {
    CWorldObject* owner;        // null: the emitters record nothing, no PreDraw
    ShapeFace* faces;           // chains and BSP children index into it
    uint16_t faceCount;
    uint16_t chainHeads;        // faces 0 .. chainHeads - 1 start the chains
    const ShortVector* points;  // vertexCount vertices, then one unit normal per face
    uint32_t pointCount;        // records in points (a short array leaves faces untested)
    uint16_t vertexCount;
    int16_t scaleExponent;      // world units x 2^e = shape units
    uint32_t flags;             // the owner's: kObjCanHostGuests, kObjDynamicPose
};
ShapeView ViewOf(const CShapeInstance& instance);

// The face test of face f against the eye offset D (shape units / 2^shift):
// n . ((v >> shift) + D) with v the face's first vertex, each sum a 16-bit
// value, products summed in 32 bits.  Below 0: the face is turned toward the
// eye.  A face whose first vertex or normal lies outside the shape's points
// answers 0.
int32_t FaceTest(const ShapeView& shape, int16_t face, int16_t shift, const ShortVector& eye);

// The visible-face walks, appending to VisibleFaces().
void BackFaceList(const ShapeView& shape, int16_t shift, const ShortVector& eye);
void BspFaceList(const ShapeView& shape, int16_t face, int16_t shift, const ShortVector& eye);
void AddChain(const ShapeView& shape, int16_t face);
void BspCellFaceList(const ShapeView& shape, int16_t face, int16_t shift, const ShortVector& eye);
// The list for the shape: BSP order from face 0 for a host of guests, else
// the chains.  Clears the list first.
void ListVisibleFaces(const ShapeView& shape, int16_t shift, const ShortVector& eye);

// One set-up and the distances over which it holds.
struct DrawRange {
    int16_t pointShift;
    int16_t scale;  // e - pointShift
    int32_t nearBound;
    int32_t farBound;
};
// What the range computation reads of the shape and its owner.
struct RangeInput {
    int32_t radius;
    int16_t scaleExponent;
    int32_t nearDistance;  // the shape level's distances, before the depth shift
    int32_t farDistance;
    uint8_t depthShift;
};
// d the distance, q = d / 4.
DrawRange ComputeDrawRange(const RangeInput& in, int32_t distance, int32_t quarter);
DrawRange ComputeDrawRangeNear(const RangeInput& in, int32_t distance, int32_t quarter,
                               int16_t nearShift);
// Doublings that keep d + q + r below 2^22, or minus the halvings that bring
// it below.
int16_t ComputeNearShift(int32_t distance, int32_t quarter, int32_t radius);
// P(k) = 2^k - 1 for k = 0..32 (k outside clamped).
int64_t PowerMask(int32_t k);

// The draws with a given set-up and object placement (the draw methods below
// take both from the instance and its owner).  Static: points in the world's
// axes; posed: points in the object's axes; near: 32-bit camera points and
// the long emitter.
void DrawStaticView(const ShapeView& shape, int16_t pointShift, int16_t scale, const Placement& at);
void DrawPosedView(const ShapeView& shape, int16_t pointShift, int16_t scale, const Placement& at);
void DrawNearView(const ShapeView& shape, int16_t pointShift, int16_t scale, int16_t nearShift,
                  const Placement& at);

// The draw methods installed on objects.
void DrawStaticShape(CShapeInstance* instance);
void DrawPosedShape(CShapeInstance* instance);
void DrawNearShape(CShapeInstance* instance);

// The ground: its shape's first face is the whole ground polygon, cut by
// depth into detail + 1 bands; the nearest keeps the face's colour, the
// others take the band colours.  The large objects install these methods in
// place of DrawStaticShape and DrawNearShape for their ground objects and say
// where the bands come from.
struct GroundBands {
    int16_t detail;        // 0 to 3: the scenario's ground detail level
    uint16_t colours[3];   // the ground object's band colours 1 to 3
};
inline constexpr int32_t kGroundBandDepths[3] = {1584000, 2217600, 2956800};
using GroundBandQuery = GroundBands (*)(const CWorldObject* ground);
// Null: every ground is drawn whole.
void SetGroundBandQuery(GroundBandQuery query);
void DrawGroundBandsView(const ShapeView& shape, int16_t pointShift, int16_t scale,
                         const Placement& at, const GroundBands& bands);
void DrawGroundBandsNearView(const ShapeView& shape, int16_t pointShift, int16_t scale,
                             int16_t nearShift, const Placement& at, const GroundBands& bands);
void DrawGroundBands(CShapeInstance* instance);
void DrawGroundBandsNear(CShapeInstance* instance);

// Objects that share one cache of points per definition and orientation
// (made by their own draw set-up): per shape slot the points turned into the
// camera's axes and the scenario tick of that turn (kCacheStale before the
// first), refreshed once per tick by whichever object draws first.
inline constexpr uint32_t kCacheStale = 0xFFFFFFFF;
struct MultiCacheSlot {
    uint32_t tick;
    ShortVector* points;  // count records
    uint16_t count;
};
struct MultiPointCache {
    uint16_t name;          // the definition's name atom
    Placement orientation;  // the placement the objects share
    MultiCacheSlot slots[3];
};
// The cache of an object drawn with DrawMultiShape or DrawMultiBillboard.
using MultiCacheQuery = MultiPointCache* (*)(const CWorldObject* object);
// Null: such objects draw nothing.
void SetMultiCacheQuery(MultiCacheQuery query);
// The draws with a given cache slot and scenario tick.  A billboard's cache
// is made with the view placement's heading, so the shape keeps facing it.
void DrawMultiView(const ShapeView& shape, MultiCacheSlot& slot, uint32_t tick,
                   int16_t pointShift, int16_t scale, const Placement& at);
void DrawMultiBillboardView(const ShapeView& shape, MultiCacheSlot& slot, uint32_t tick,
                            int16_t pointShift, int16_t scale, const Placement& at);
void DrawMultiShape(CShapeInstance* instance);
void DrawMultiBillboard(CShapeInstance* instance);

// A host drawn apart from the ordinary pass: reserves in the current span
// view the priority blocks of the nest cells of its faces that its guests
// draw in, in back-to-front order; it draws no face.
void DrawWithGuests(CShapeInstance* instance);

// The set-up draw of an object's current instance: computes the range,
// stores the bounds and the draw method in the owner and draws once.  This is
// the entry of the object's drawing when its distance left the bounds.
void DrawShapeInstance(CShapeInstance* instance);
// The same set-up; installs the method without drawing when keep is 0.
void SetDrawRange(CShapeInstance* instance, uint16_t keep);

// The placement an object is drawn at: moving objects between their previous
// and current placement by the render state's interpolation.
Placement DrawPlacement(const CWorldObject& object);

} // namespace sim
