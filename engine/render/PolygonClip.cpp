/*
 * Cuts polygons down to what a pane can show, first by depth in camera space, then against the
 * four limits of one shared clip rectangle. Near clip and edge stages walk the outline with the
 * previous vertex in hand and add a point where an edge changes sides; the depth split walks the
 * same way but feeds two index lists. The rectangle and near-plane scales live in gClip, so they
 * must be set before the code that reads them runs. Output goes through sinks that stop at their
 * capacity, and an overflowing result is dropped whole and counted.
 */
#include "engine/render/PolygonClip.h"

#include "engine/core/EngineState.h"
#include "engine/core/Heap.h"
#include "engine/render/RenderStats.h"
#include "formats/ByteIo.h"

#include <cmath>

namespace sim {
namespace {

struct ClipState {
    ClipRect clip;
    int16_t nearScaleH, nearScaleV;
};

constinit ClipState gClip{};

void ResetClipState() {
    // The limits are inclusive, so after this reset only the point (0, 0) lies within them until a
    // rectangle is set.
    gClip = ClipState{};
}

const CRunReset gClipReset(&ResetClipState);

// 32-bit product that wraps, as the engine's 32-bit arithmetic does.
inline int32_t Mul32(int32_t a, int32_t b) {
    // The product is formed unsigned because signed overflow is undefined in C++.
    return static_cast<int32_t>(static_cast<uint32_t>(a) * static_cast<uint32_t>(b));
}

// A double truncated toward zero into 32 bits (values far outside wrap
// through 64 bits instead of being undefined).
inline int32_t TruncToInt32(double v) {
    // Written as a negated range test so that a NaN, which fails both comparisons, also answers 0.
    // Within the range the low 32 bits are kept: 4294967301.0 gives 5.
    if (!(v > -9.0e18 && v < 9.0e18))
        return 0;
    return static_cast<int32_t>(static_cast<int64_t>(v));
}

// The other coordinate where the segment from the outer point O to the
// inner point I crosses the limit on the cut axis (a), 16-bit form:
// differences in 16 bits, product in 32, division toward zero, sum in 16.
inline int16_t Cross16(int16_t oa, int16_t ob, int16_t ia, int16_t ib, int16_t limit) {
    const int16_t db = static_cast<int16_t>(ib - ob);
    const int16_t dl = static_cast<int16_t>(limit - oa);
    const int16_t da = static_cast<int16_t>(ia - oa);
    return static_cast<int16_t>(ob + (int32_t{db} * dl) / da);
}

// The same in double precision: the slope times the distance to the limit,
// truncated toward zero, added to O's coordinate.
inline int32_t CrossL(int32_t oa, int32_t ob, int32_t ia, int32_t ib, int32_t limit) {
    // The differences are taken in 64 bits because two distant 32-bit coordinates can differ by
    // more than 32 bits hold.
    const double slope =
        static_cast<double>(int64_t{ib} - ob) / static_cast<double>(int64_t{ia} - oa);
    const int64_t t = TruncToInt32(slope * static_cast<double>(int64_t{limit} - oa));
    return static_cast<int32_t>(ob + t);
}

// Which limit a stage keeps.  Vertical limits cut x, horizontal ones y.
enum class Side { Left, Right, Bottom, Top };

template <Side S>
constexpr bool kVertical = S == Side::Left || S == Side::Right;

template <Side S>
int16_t Limit() {
    const ClipRect& r = gClip.clip;
    switch (S) {
    case Side::Left:
        return r.left;
    case Side::Right:
        return r.right;
    case Side::Bottom:
        return r.bottom;
    case Side::Top:
        return r.top;
    }
    return 0;
}

// A point exactly on the limit counts as inside, so it is kept as it is and needs no crossing
// point.
template <Side S>
inline bool Inside(int32_t x, int32_t y, int32_t limit) {
    switch (S) {
    case Side::Left:
        return x >= limit;
    case Side::Right:
        return x <= limit;
    case Side::Bottom:
        return y <= limit;
    case Side::Top:
        return y >= limit;
    }
    return false;
}

// Collects a stage's output within its capacity.
template <class Point>
struct Sink {
    Point* out;
    uint16_t capacity;
    uint16_t n = 0;
    bool overflow = false;
    bool Put(const Point& p) {
        if (n >= capacity) {
            overflow = true;
            return false;
        }
        out[n++] = p;
        return true;
    }
    // An outline cut short would be a different polygon, so an overflow answers 0 instead of the
    // points that did fit.
    uint16_t Result() {
        if (!overflow)
            return n;
        ++RenderStatistics().outlineOverflows;
        return 0;
    }
};

// Laid over the callers' plain i16 arrays by reinterpret_cast, so it must stay two packed i16 with
// x first.
struct Pair16 {
    int16_t x, y;
};

// Collects an index list as little-endian i16 within its capacity.
struct IndexSink {
    uint8_t* bytes;
    uint16_t capacity;
    uint16_t n = 0;
    bool overflow = false;
    // Once overflow is set the list is incomplete; Split checks the flag after its walk and then
    // discards both parts.
    void Put(int16_t index) {
        if (n >= capacity) {
            overflow = true;
            return;
        }
        formats::StoreU16(bytes + 2u * n, static_cast<uint16_t>(index));
        ++n;
    }
};

// One Sutherland-Hodgman stage; `emit` turns a kept point into an output point.
template <Side S, class In, class Out, class Cross, class Emit>
uint16_t Stage(const In* in, uint16_t count, Out* out, uint16_t capacity, Cross cross, Emit emit) {
    // The input and output must be different buffers: an entering edge writes two points for one
    // read, so output could overwrite vertices still to come.
    Sink<Out> sink{out, capacity};
    if (count == 0)
        return 0;
    const int32_t limit = Limit<S>();
    // Starting from the last vertex makes the closing edge the first one tested.
    const In* p = &in[count - 1];
    bool pIn = Inside<S>(p->x, p->y, limit);
    // For the left limit 0, the triangle (-10, 0), (10, 0), (10, 20) becomes (0, 10), (0, 0), (10,
    // 0), (10, 20): the closing edge leaves at (0, 10), the first edge enters at (0, 0), and the
    // two inner vertices follow.
    for (uint16_t i = 0; i < count && !sink.overflow; ++i) {
        const In* v = &in[i];
        const bool vIn = Inside<S>(v->x, v->y, limit);
        if (vIn) {
            if (!pIn)
                sink.Put(emit(cross(*p, *v, limit)));
            sink.Put(emit(*v));
        } else if (pIn) {
            // The outer point goes first here as well as on entry, so an edge shared by two
            // polygons is cut at the same point whichever way each one walks it.
            sink.Put(emit(cross(*v, *p, limit)));
        }
        p = v;
        pIn = vIn;
    }
    return sink.Result();
}

// The cut coordinate is set to the limit itself and only the other one is computed, so rounding
// cannot push the new point back outside. Horizontal limits swap the axes to reuse the same
// formula.
template <Side S>
Pair16 Cross16At(const Pair16& o, const Pair16& i, int32_t limit) {
    const auto l = static_cast<int16_t>(limit);
    if constexpr (kVertical<S>)
        return {l, Cross16(o.x, o.y, i.x, i.y, l)};
    else
        return {Cross16(o.y, o.x, i.y, i.x, l), l};
}

template <Side S>
ScreenPoint CrossLAt(const ScreenPoint& o, const ScreenPoint& i, int32_t limit) {
    if constexpr (kVertical<S>)
        return {limit, CrossL(o.x, o.y, i.x, i.y, limit)};
    else
        return {CrossL(o.y, o.x, i.y, i.x, limit), limit};
}

template <Side S>
uint16_t Stage16(const int16_t* in, uint16_t count, int16_t* out, uint16_t capacity, bool toPane) {
    const ClipRect r = gClip.clip;
    auto emit = [&](const Pair16& p) {
        if (!toPane)
            return p;
        return Pair16{static_cast<int16_t>(p.x - r.left), static_cast<int16_t>(p.y - r.top)};
    };
    return Stage<S>(reinterpret_cast<const Pair16*>(in), count, reinterpret_cast<Pair16*>(out),
                    capacity, &Cross16At<S>, emit);
}

template <Side S>
uint16_t StageL(const ScreenPoint* in, uint16_t count, ScreenPoint* out, uint16_t capacity) {
    return Stage<S>(in, count, out, capacity, &CrossLAt<S>, [](const ScreenPoint& p) { return p; });
}

// The smallest depth that still shifts down to 1. From a shift of 31 on, 1 << shift no longer fits
// a positive i32, so the plane moves to the largest depth.
inline int32_t NearPlane() {
    const uint8_t shift = CurrentProjection().depthShift;
    return shift < 31 ? int32_t{1} << shift : INT32_MAX;
}

// The point where B (behind) -> F (in front) meets the near plane, in screen units.
ScreenPoint NearCross(const ShortVector& b, const ShortVector& f, int32_t nearZ) {
    // B lies behind the plane and F on it or in front, so dz is positive and dn runs from 1 to dz.
    // On the plane the shifted depth is 1, which is why the projection is a plain multiplication
    // by the scale.
    const int32_t dz = int32_t{f.z} - b.z;
    const int32_t dn = nearZ - b.z;
    const auto x = static_cast<int16_t>(b.x + Mul32(int32_t{f.x} - b.x, dn) / dz);
    const auto y = static_cast<int16_t>(b.y + Mul32(int32_t{f.y} - b.y, dn) / dz);
    return {Mul32(x, gClip.nearScaleH), Mul32(y, gClip.nearScaleV)};
}

// Truncates once, after scaling: a crossing at x = 2.5 with scale 10 gives 25, where the short
// form drops the fraction first and gives 20.
ScreenPoint NearCross(const WorldPoint& b, const WorldPoint& f, int32_t nearZ) {
    const double dz = static_cast<double>(int64_t{f.z} - b.z);
    const double dn = static_cast<double>(int64_t{nearZ} - b.z);
    const double x = static_cast<double>(int64_t{f.x} - b.x) / dz * dn + b.x;
    const double y = static_cast<double>(int64_t{f.y} - b.y) / dz * dn + b.y;
    return {TruncToInt32(x * gClip.nearScaleH), TruncToInt32(y * gClip.nearScaleV)};
}

// Tests depth on the camera points but emits the already projected ones, so the projection of a
// vertex behind the plane is never read. The type of the camera points picks the short or long
// NearCross.
template <class Camera>
int16_t NearClip(uint16_t* count, const Camera* camera, const IndexList& indices,
                 const ScreenPoint* projected, ScreenPoint* out, uint16_t capacity) {
    const uint16_t n = *count;
    Sink<ScreenPoint> sink{out, capacity};
    int16_t behind = 0;
    if (n != 0) {
        const int32_t nearZ = NearPlane();
        int16_t pi = indices.At(n - 1);
        bool pFront = camera[pi].z >= nearZ;
        for (uint16_t i = 0; i < n && !sink.overflow; ++i) {
            const int16_t vi = indices.At(i);
            const bool vFront = camera[vi].z >= nearZ;
            if (vFront) {
                if (!pFront)
                    sink.Put(NearCross(camera[pi], camera[vi], nearZ));
                sink.Put(projected[vi]);
            } else {
                behind = 1;
                if (pFront)
                    sink.Put(NearCross(camera[vi], camera[pi], nearZ));
            }
            pi = vi;
            pFront = vFront;
        }
    }
    *count = sink.Result();
    return behind;
}

// The new vertex where Near -> Far crosses the split depth.
ShortVector SplitPoint(const ShortVector& n, const ShortVector& f, int32_t depth) {
    // The near point has z < depth and the far one z >= depth, so dz is positive. The new z is the
    // depth itself, which the split counts as far.
    const int32_t dz = int32_t{f.z} - n.z;
    const int32_t dd = depth - n.z;
    return {static_cast<int16_t>(n.x + Mul32(int32_t{f.x} - n.x, dd) / dz),
            static_cast<int16_t>(n.y + Mul32(int32_t{f.y} - n.y, dd) / dz),
            static_cast<int16_t>(depth)};
}

WorldPoint SplitPoint(const WorldPoint& n, const WorldPoint& f, int32_t depth) {
    const double dz = static_cast<double>(int64_t{f.z} - n.z);
    const double dd = static_cast<double>(int64_t{depth} - n.z);
    return {TruncToInt32(static_cast<double>(int64_t{f.x} - n.x) / dz * dd + n.x),
            TruncToInt32(static_cast<double>(int64_t{f.y} - n.y) / dz * dd + n.y), depth};
}

template <class Camera>
ScreenPoint ProjectAtDepth(const Camera& p, int32_t depth) {
    const Projection& pr = CurrentProjection();
    // A depth that shifts down to 0 or less gets the kBehindEye mark, which also keeps the
    // division below from dividing by zero.
    const int32_t z = ShiftRight32(depth, pr.depthShift);
    if (z <= 0)
        return {kBehindEye, 0};
    return {Mul32(pr.horizontalScale, p.x) / z, Mul32(pr.verticalScale, p.y) / z};
}

// With depth 10, indices 0, 1, 2 at z = 0, 20, 20 and *nextFree = 3, the cuts append points 3 and
// 4; part a becomes 3, 0, 4 and part b 3, 4, 1, 2. Both parts name the same new points, so they
// meet without a gap.
template <class Camera>
void Split(int32_t depth, Camera* camera, ScreenPoint* projected, uint16_t* nextFree,
           uint16_t pointCapacity, const IndexList& indices, uint16_t count, SplitFace* a,
           SplitFace* b) {
    IndexSink na{a->bytes, a->capacity};
    IndexSink nb{b->bytes, b->capacity};
    bool failed = false;
    auto cut = [&](const Camera& nearPoint, const Camera& farPoint) -> int16_t {
        // Indices are stored as i16, hence the bound of 32767. The 0 answered here still reaches
        // the lists, but `failed` empties both parts afterwards.
        if (*nextFree >= pointCapacity || *nextFree > 32767) {
            failed = true;
            return 0;
        }
        const uint16_t k = (*nextFree)++;
        camera[k] = SplitPoint(nearPoint, farPoint, depth);
        projected[k] = ProjectAtDepth(camera[k], depth);
        return static_cast<int16_t>(k);
    };
    if (count != 0) {
        int16_t pi = indices.At(count - 1);
        for (uint16_t i = 0; i < count && !failed; ++i) {
            const int16_t vi = indices.At(i);
            const bool vNear = camera[vi].z < depth;
            const bool pNear = camera[pi].z < depth;
            if (vNear && pNear) {
                na.Put(vi);
            } else if (vNear) {
                const int16_t k = cut(camera[vi], camera[pi]);
                na.Put(k);
                na.Put(vi);
                nb.Put(k);
            } else if (pNear) {
                const int16_t k = cut(camera[pi], camera[vi]);
                na.Put(k);
                nb.Put(k);
                nb.Put(vi);
            } else {
                nb.Put(vi);
            }
            pi = vi;
        }
    }
    // Only the counts are cleared: points already appended stay in the arrays and *nextFree keeps
    // its advance.
    if (failed || na.overflow || nb.overflow) {
        ++RenderStatistics().outlineOverflows;
        a->count = 0;
        b->count = 0;
        return;
    }
    a->count = na.n;
    b->count = nb.n;
}

} // namespace

// A reference to the live limits. Each stage reads them when it starts, so a change takes effect
// from the next stage on.
ClipRect& CurrentClipRect() {
    return gClip.clip;
}

// Read only by the near clip; SplitAtDepth takes its scales from the current projection. If the
// two differ, near-plane points no longer line up with the projected vertices beside them.
void SetNearPlaneScales(int16_t horizontal, int16_t vertical) {
    gClip.nearScaleH = horizontal;
    gClip.nearScaleV = vertical;
}

int16_t NearClipProject(uint16_t* count, const ShortVector* camera, const IndexList& indices,
                        const ScreenPoint* projected, ScreenPoint* out, uint16_t capacity) {
    return NearClip(count, camera, indices, projected, out, capacity);
}

int16_t NearClipProjectL(uint16_t* count, const WorldPoint* camera, const IndexList& indices,
                         const ScreenPoint* projected, ScreenPoint* out, uint16_t capacity) {
    return NearClip(count, camera, indices, projected, out, capacity);
}

void SplitAtDepth(int16_t depth, ShortVector* camera, ScreenPoint* projected, uint16_t* nextFree,
                  uint16_t pointCapacity, const IndexList& indices, uint16_t count, SplitFace* a,
                  SplitFace* b) {
    Split(depth, camera, projected, nextFree, pointCapacity, indices, count, a, b);
}

void SplitAtDepthL(int32_t depth, WorldPoint* camera, ScreenPoint* projected, uint16_t* nextFree,
                   uint16_t pointCapacity, const IndexList& indices, uint16_t count, SplitFace* a,
                   SplitFace* b) {
    Split(depth, camera, projected, nextFree, pointCapacity, indices, count, a, b);
}

uint16_t ClipLeftL(const ScreenPoint* in, uint16_t count, ScreenPoint* out, uint16_t capacity) {
    return StageL<Side::Left>(in, count, out, capacity);
}

uint16_t ClipRightL(const ScreenPoint* in, uint16_t count, ScreenPoint* out, uint16_t capacity) {
    return StageL<Side::Right>(in, count, out, capacity);
}

uint16_t ClipBottomL(const ScreenPoint* in, uint16_t count, ScreenPoint* out, uint16_t capacity) {
    return StageL<Side::Bottom>(in, count, out, capacity);
}

// Meant to run last: the narrowing to i16 relies on the earlier stages having bounded x and y.
uint16_t ClipTopToPaneL(const ScreenPoint* in, uint16_t count, int16_t* out, uint16_t capacity) {
    const ClipRect r = gClip.clip;
    auto emit = [&](const ScreenPoint& p) {
        return Pair16{static_cast<int16_t>(p.x - r.left), static_cast<int16_t>(p.y - r.top)};
    };
    return Stage<Side::Top>(in, count, reinterpret_cast<Pair16*>(out), capacity,
                            &CrossLAt<Side::Top>, emit);
}

uint16_t ClipToPaneL(const ScreenPoint* in, uint16_t count, ScreenPoint* a, ScreenPoint* b, int16_t* pane,
                     uint16_t capacity) {
    const ClipRect r = gClip.clip;
    // An outline above the capacity or an empty rectangle skips the shortcut, so the stages decide
    // and count an overflow; the test also keeps the writes below within the pane buffer.
    if (count != 0 && count <= capacity && r.left <= r.right && r.top <= r.bottom) {
        // Each point's sides of the limits; the pane coordinates are
        // written as they come (the stages write over them when a point
        // lies outside).
        uint32_t any = 0;
        // Starts with the four side bits set so that and-ing leaves the limits shared by the
        // points. Sides 1 and 9 leave all = 1, wholly beyond the left; sides 1 and 2 leave 0 with
        // any = 3, so the stages must run.
        uint32_t all = 0xF;
        for (uint16_t i = 0; i < count; ++i) {
            const uint32_t sides = ClipSides(in[i].x, in[i].y, r);
            any |= sides;
            all &= sides;
            pane[2 * i] = static_cast<int16_t>(in[i].x - r.left);
            pane[2 * i + 1] = static_cast<int16_t>(in[i].y - r.top);
        }
        // Within every limit: every stage keeps the outline as it is.
        if (any == 0)
            return count;
        if (StagesLeaveNothing(r, all, count, capacity))
            return 0;
    }
    // a and b take turns as source and target, and a 0 from one stage, whether empty or
    // overflowed, ends the chain.
    uint16_t n = ClipLeftL(in, count, a, capacity);
    if (n)
        n = ClipRightL(a, n, b, capacity);
    if (n)
        n = ClipBottomL(b, n, a, capacity);
    if (n)
        n = ClipTopToPaneL(a, n, pane, capacity);
    return n;
}

uint16_t ClipLeft(const int16_t* in, uint16_t count, int16_t* out, uint16_t capacity) {
    return Stage16<Side::Left>(in, count, out, capacity, false);
}

uint16_t ClipRight(const int16_t* in, uint16_t count, int16_t* out, uint16_t capacity) {
    return Stage16<Side::Right>(in, count, out, capacity, false);
}

uint16_t ClipBottom(const int16_t* in, uint16_t count, int16_t* out, uint16_t capacity) {
    return Stage16<Side::Bottom>(in, count, out, capacity, false);
}

uint16_t ClipTop(const int16_t* in, uint16_t count, int16_t* out, uint16_t capacity) {
    return Stage16<Side::Top>(in, count, out, capacity, false);
}

uint16_t ClipTopToPane(const int16_t* in, uint16_t count, int16_t* out, uint16_t capacity) {
    return Stage16<Side::Top>(in, count, out, capacity, true);
}

// The input is fully read before the first write to out, so in and out may be the same buffer if
// it has the room.
uint16_t ClipPolygonToRect(const int16_t* in, uint16_t count, int16_t* out, const int16_t* rect) {
    // The scratch holds what the output holds: count + 4 points.
    const uint32_t room = uint32_t{count} + 4;
    // A convex polygon gains at most one point per limit, hence the 4; a concave one can need more
    // and is then dropped as an overflow.
    const uint16_t capacity = room > 0xFFFF ? uint16_t{0xFFFF} : static_cast<uint16_t>(room);
    int16_t local[2 * (kPolygonPoints + 4)];
    int16_t* scratch = local;
    if (capacity > kPolygonPoints + 4) {
        scratch = static_cast<int16_t*>(MemAlloc(4u * capacity));
        if (!scratch) {
            ++RenderStatistics().outlineOverflows;
            return 0;
        }
    }
    const ClipRect saved = gClip.clip;
    ClipRect& r = gClip.clip;
    uint16_t n = count;
    // The rectangle is ordered top, left, bottom, right. The limits not yet replaced are still the
    // caller's, which does no harm because each stage tests only its own.
    r.left = rect[1];
    n = ClipLeft(in, n, scratch, capacity);
    if (n != 0) {
        r.right = rect[3];
        n = ClipRight(scratch, n, out, capacity);
    }
    if (n != 0) {
        r.bottom = rect[2];
        n = ClipBottom(out, n, scratch, capacity);
    }
    if (n != 0) {
        r.top = rect[0];
        n = ClipTop(scratch, n, out, capacity);
    }
    // Reached also when a stage left nothing, so the caller's limits come back on each path that
    // changed them.
    gClip.clip = saved;
    if (scratch != local)
        MemFree(scratch);
    return n;
}

} // namespace sim
