// Clipping of polygons on their way to a pane.
//
// In camera space a face is clipped against the near plane z = 2^depth shift
// of the current projection and the new vertices are projected at once
// (NearClipProject); the terrain cuts faces at a chosen depth (SplitAtDepth).
// In screen space (quarter pixels about the view's centre, y downward) four
// Sutherland-Hodgman stages cut a polygon to CurrentClipRect, whose limits
// are inclusive; the last stage also moves the points into pane coordinates
// (origin at the top-left limit).  Each operation exists for 16-bit and (name
// ending in L) 32-bit coordinates; the short forms compute in 16 and 32-bit
// integers, the long forms in double precision, truncating toward zero.
//
// Every output buffer has a capacity.  A stage that would write more points
// than its capacity writes none beyond it and answers 0 (the polygon counts
// as invisible) and the overflow is counted in RenderStatistics().
#pragma once

#include "engine/core/FixedMath.h"
#include "engine/core/Transform.h"
#include "engine/core/WorldNodes.h"

#include <cstdint>

namespace sim {

// Points of every polygon buffer on the road from a face to a span view.
inline constexpr uint16_t kPolygonPoints = 300;

// Inclusive limits in quarter pixels; top is numerically below bottom.
struct ClipRect {
    int16_t top, left, bottom, right;
};

// The limits the edge stages keep (engine-wide; the view code sets them for
// each pane, the emitters switch them for other panes and put them back).
ClipRect& CurrentClipRect();

// The scales that turn a camera point on the near plane into screen units;
// the view code makes them equal to the projection's scales.
void SetNearPlaneScales(int16_t horizontal, int16_t vertical);

// Near clip of a face given by vertex indices into the camera and projected
// points.  *count: in the face's vertex count, out the clipped count (0 when
// nothing is in front, or when the result would pass `capacity`).  Answers 1
// when any vertex lay behind the near plane, else 0.
// The indices must lie within the point arrays.
int16_t NearClipProject(uint16_t* count, const ShortVector* camera, const IndexList& indices,
                        const ScreenPoint* projected, ScreenPoint* out, uint16_t capacity);
int16_t NearClipProjectL(uint16_t* count, const WorldPoint* camera, const IndexList& indices,
                         const ScreenPoint* projected, ScreenPoint* out, uint16_t capacity);

// One part of a face cut by SplitAtDepth: its index list, written as
// little-endian i16 into the caller's storage of `capacity` entries, and the
// count written.  List() views it as a face's index list.
struct SplitFace {
    uint8_t* bytes;
    uint16_t capacity;
    uint16_t count;
    IndexList List() const { return IndexList(bytes, count); }
};

// Cuts the face into the part nearer than `depth` (a) and the rest (b); new
// vertices are appended to the camera and projected points at *nextFree
// (advanced), as long as fewer than `pointCapacity` points exist.  A part
// that would pass its capacity, or a cut that needs a point beyond the point
// capacity, leaves both parts empty.
void SplitAtDepth(int16_t depth, ShortVector* camera, ScreenPoint* projected, uint16_t* nextFree,
                  uint16_t pointCapacity, const IndexList& indices, uint16_t count, SplitFace* a,
                  SplitFace* b);
void SplitAtDepthL(int32_t depth, WorldPoint* camera, ScreenPoint* projected, uint16_t* nextFree,
                   uint16_t pointCapacity, const IndexList& indices, uint16_t count, SplitFace* a,
                   SplitFace* b);

// Edge stages over ScreenPoints; the last writes pane coordinates as pairs of
// i16 (x - left, y - top).  Each answers the number of points written.
uint16_t ClipLeftL(const ScreenPoint* in, uint16_t count, ScreenPoint* out, uint16_t capacity);
uint16_t ClipRightL(const ScreenPoint* in, uint16_t count, ScreenPoint* out, uint16_t capacity);
uint16_t ClipBottomL(const ScreenPoint* in, uint16_t count, ScreenPoint* out, uint16_t capacity);
uint16_t ClipTopToPaneL(const ScreenPoint* in, uint16_t count, int16_t* out, uint16_t capacity);
// The four stages in turn (left, right, bottom, top to the pane), through the
// scratch arrays a and b of `capacity` points each.  A polygon wholly within
// the limits comes out of every stage as it went in, so its points go to the
// pane at once; the answer is the one of the four stages either way.
uint16_t ClipToPaneL(const ScreenPoint* in, uint16_t count, ScreenPoint* a, ScreenPoint* b, int16_t* pane,
                     uint16_t capacity);

// The limits a point lies beyond, a bit each: left 1, right 2, bottom 4, top 8.
inline uint32_t ClipSides(int32_t x, int32_t y, const ClipRect& r) {
    return uint32_t{x < r.left} | uint32_t{x > r.right} << 1 | uint32_t{y > r.bottom} << 2 |
           uint32_t{y < r.top} << 3;
}

// Whether the four stages leave nothing of an outline of `count` points
// (1 to `capacity`) whose points all lie beyond the limits in `all` (the
// points' ClipSides and-ed): beyond the left or the right limit always;
// below the bottom or above the top when four times the count fits the
// room, for a side stage puts its new points on segments between the
// outline's points (beyond the same limit) and each stage at most doubles
// the count, so none before runs out of room.  Limits that hold no point
// are left to the stages.
inline bool StagesLeaveNothing(const ClipRect& r, uint32_t all, uint16_t count, uint16_t capacity) {
    if (count == 0 || count > capacity || r.left > r.right || r.top > r.bottom)
        return false;
    return (all & 3) != 0 || (all != 0 && uint32_t{count} * 4 <= capacity);
}

// Edge stages over pairs of i16 (x, y).  ClipTop keeps absolute coordinates,
// ClipTopToPane translates as ClipTopToPaneL does.
uint16_t ClipLeft(const int16_t* in, uint16_t count, int16_t* out, uint16_t capacity);
uint16_t ClipRight(const int16_t* in, uint16_t count, int16_t* out, uint16_t capacity);
uint16_t ClipBottom(const int16_t* in, uint16_t count, int16_t* out, uint16_t capacity);
uint16_t ClipTop(const int16_t* in, uint16_t count, int16_t* out, uint16_t capacity);
uint16_t ClipTopToPane(const int16_t* in, uint16_t count, int16_t* out, uint16_t capacity);

// The host's clip of a 2-D polygon to a rectangle (top, left, bottom, right):
// the four short stages, each limit of CurrentClipRect set from the rectangle
// just before its stage, the whole rectangle restored afterwards.  The output
// has room for count + 4 points; answers the new count, 0 when nothing is left.
uint16_t ClipPolygonToRect(const int16_t* in, uint16_t count, int16_t* out, const int16_t* rect);

} // namespace sim
