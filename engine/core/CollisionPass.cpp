// The per-tick collision pass: every mover's pairs tested against the other
// shape's faces, the earliest crossing reported to the two objects, and the
// collision of two moving objects.
#include "engine/core/Collision.h"
#include "engine/core/BlastLinks.h"
#include "engine/core/CollisionState.h"

#include "engine/core/ContactObject.h"
#include "engine/core/EngineState.h"
#include "engine/core/FacePlanes.h"
#include "engine/core/Geometry.h"
#include "engine/core/MovingObject.h"

#include "engine/core/ShapeInstance.h"
#include "engine/render/SceneManager.h"
#include "engine/render/NestLink.h"
#include "engine/core/Scenario.h"

#include <algorithm>
#include <cmath>

namespace sim {
namespace {

constinit HitRecord gHit{-1, nullptr, nullptr, {}, {}, 0, 0};

constexpr uint16_t kNoCrossingHit = kFaceHidden | kFaceLargeDots | kFaceFixedDots;
constexpr uint32_t kObjNestChanged = 0x80000000u;

// The most vertices a face may have (the image reader refuses more).
constexpr int32_t kMaxFaceVertices = 300;

void ResetHit() {
    gHit = HitRecord{-1, nullptr, nullptr, {}, {}, 0, 0};
}
CRunReset gHitReset(&ResetHit);

int32_t Now() {
    return static_cast<int32_t>(CurrentTick());
}

int32_t Clamp32(int64_t v) {
    return v > INT32_MAX ? INT32_MAX : v < INT32_MIN ? INT32_MIN : static_cast<int32_t>(v);
}

uint32_t Isqrt64(uint64_t n) {
    uint64_t r = 0;
    uint64_t bit = uint64_t{1} << 62;
    while (bit > n)
        bit >>= 2;
    while (bit != 0) {
        if (n >= r + bit) {
            n -= r + bit;
            r = (r >> 1) + bit;
        } else {
            r >>= 1;
        }
        bit >>= 2;
    }
    return static_cast<uint32_t>(r);
}

// The coordinates a plane test reads: 0 = (y, z), 1 = (x, z), 2 = (x, y).
int32_t First(const ShortVector& v, int axis) {
    return axis == 0 ? v.y : v.x;
}
int32_t Second(const ShortVector& v, int axis) {
    return axis == 2 ? v.y : v.z;
}

template <class VertexAt>
int16_t CrossingTest(int32_t u, int32_t w, int32_t count, int axis, VertexAt at, int32_t* distance) {
    if (count <= 0)
        return 0;
    int16_t inside = 0;
    ShortVector p = at(count - 1);
    for (int32_t i = 0; i < count; ++i) {
        const ShortVector q = at(i);
        const int32_t pf = First(p, axis), ps = Second(p, axis);
        const int32_t qf = First(q, axis), qs = Second(q, axis);
        if ((ps > w) != (qs > w)) {
            if (pf <= u && qf <= u) {
            } else if (pf > u && qf > u) {
                inside ^= 1;
            } else {
                const int64_t c = pf + int64_t{w - ps} * (qf - pf) / (qs - ps);
                if (pf <= u ? c >= u : c > u)
                    inside ^= 1;
            }
        }
        if (distance) {
            const int32_t d = *distance;
            const bool far = (pf - u >= d && qf - u >= d) || (u - pf >= d && u - qf >= d) ||
                             (ps - w >= d && qs - w >= d) || (w - ps >= d && w - qs >= d);
            if (!far) {
                const int64_t df = qf - pf, ds = qs - ps;
                const uint32_t length = Isqrt64(static_cast<uint64_t>(df * df + ds * ds));
                if (length != 0) {
                    int64_t cross = df * (w - ps) - ds * (u - pf);
                    if (cross < 0)
                        cross = -cross;
                    const int64_t e = cross / length;
                    if (e < d)
                        *distance = static_cast<int32_t>(e);
                }
            }
        }
        p = q;
    }
    return inside;
}

int16_t InPolygon(int axis, const ShortVector& x, const ShortVector* v, int32_t n) {
    const auto at = [v](int32_t i) { return v[i]; };
    switch (axis) {
    case 0: return CrossingTest(x.y, x.z, n, 0, at, nullptr);
    case 1: return CrossingTest(x.x, x.z, n, 1, at, nullptr);
    default: return CrossingTest(x.x, x.y, n, 2, at, nullptr);
    }
}

// Whether the face test may read planes from the shapes' tables (tests
// turn it off to compare with the plain walk).
bool gPlaneTables = true;

// Whether a point mover's rescan from a table may be a quick one.
bool gQuickRescans = true;

void ResetPlaneTablesUse() {
    gPlaneTables = true;
    gQuickRescans = true;
}
CRunReset gPlaneTablesReset(&ResetPlaneTablesUse);

} // namespace

void UsePlaneTables(bool on) {
    gPlaneTables = on;
}

void UseQuickRescans(bool on) {
    gQuickRescans = on;
}

HitRecord& TickHit() {
    return gHit;
}

int16_t PointInPolygonYZ(int32_t u, int32_t w, const ShortVector* v, int32_t count) {
    return CrossingTest(u, w, count, 0, [v](int32_t i) { return v[i]; }, nullptr);
}
int16_t PointInPolygonXZ(int32_t u, int32_t w, const ShortVector* v, int32_t count) {
    return CrossingTest(u, w, count, 1, [v](int32_t i) { return v[i]; }, nullptr);
}
int16_t PointInPolygonXY(int32_t u, int32_t w, const ShortVector* v, int32_t count) {
    return CrossingTest(u, w, count, 2, [v](int32_t i) { return v[i]; }, nullptr);
}
int16_t PointInPolygonXZDist(int32_t u, int32_t w, const ShortVector* v, int32_t count, int32_t* distance) {
    return CrossingTest(u, w, count, 1, [v](int32_t i) { return v[i]; }, distance);
}

int16_t PointInFaceXZ(int32_t x, int32_t z, const ShortVector* vertices, const ShapeFace* face,
                      int32_t vertexCount) {
    // A copy of the index list: the loops below keep it in registers.
    const IndexList indices = face->indices;
    const auto at = [&](int32_t i) {
        const int16_t k = indices.At(i);
        return k >= 0 && k < vertexCount ? vertices[k] : ShortVector{0, 0, 0};
    };
    // The crossing count changes only at an edge that crosses the line
    // through the point (one end above z, the other not) with an end beyond
    // x: a face whose vertices all lie on one side of that line, or none
    // beyond x, cannot hold the point.  A surface query meets mostly such
    // faces, and this look at each vertex once is cheaper than the edges.
    const int32_t count = face->vertexCount;
    bool crosses = false;
    bool beyond = false;
    bool firstAbove = false;
    for (int32_t i = 0; i < count; ++i) {
        const ShortVector v = at(i);
        const bool above = v.z > z;
        if (i == 0)
            firstAbove = above;
        crosses |= above != firstAbove;
        beyond |= v.x > x;
    }
    if (!crosses || !beyond)
        return 0;
    return CrossingTest(x, z, count, 1, at, nullptr);
}

int16_t PointInFaceXZDist(int32_t x, int32_t z, const ShortVector* vertices, const ShapeFace* face,
                          int32_t vertexCount, int32_t* distance) {
    const auto at = [&](int32_t i) {
        const int16_t k = face->indices.At(i);
        return k >= 0 && k < vertexCount ? vertices[k] : ShortVector{0, 0, 0};
    };
    return CrossingTest(x, z, face->vertexCount, 1, at, distance);
}

const int16_t* FaceBoxesOf(const CShapeInstance* shape) {
    const FacePlaneTable* t = gPlaneTables && shape && shape->shape ? shape->shape->planes : nullptr;
    if (!t || !shape->pointCache || t->points != shape->pointCache || t->faceCount != shape->faceCount ||
        t->vertexCount != shape->vertexCount)
        return nullptr;
    return t->box;
}

int16_t GetFaceVertices(const CShapeInstance* shape, int32_t face, int16_t shift, ShortVector* out,
                        int32_t capacity) {
    if (!shape || face < 0 || face >= shape->faceCount || !shape->pointCache)
        return 0;
    const ShapeFace& f = shape->faces[face];
    int32_t n = f.vertexCount;
    if (n > capacity)
        n = capacity;
    for (int32_t i = 0; i < n; ++i) {
        const int16_t k = f.indices.At(i);
        const ShortVector v = k >= 0 && k < shape->vertexCount ? shape->pointCache[k] : ShortVector{0, 0, 0};
        out[i] = {static_cast<int16_t>(v.x >> shift), static_cast<int16_t>(v.y >> shift),
                  static_cast<int16_t>(v.z >> shift)};
    }
    return static_cast<int16_t>(n);
}

int32_t CrossingFraction(int32_t s, int32_t sOld) {
    const int32_t nvOld = sOld + 16383;
    const int64_t delta = (int64_t{s} - nvOld + 24575) >> 14;
    return delta != 0 ? static_cast<int32_t>((int64_t{s} + 16383) / delta) : 0;
}

const Fix14* CCollisionPair::FaceNormal(int32_t face) const {
    return &shape->pointCache[shape->vertexCount + face].x;
}

int32_t CCollisionPair::PlaneSide(int32_t face, const int16_t r[3]) const {
    const Fix14* n = FaceNormal(face);
    const int16_t k = shape->faces[face].indices.At(0);
    const ShortVector v0 = k >= 0 && k < shape->vertexCount ? shape->pointCache[k] : ShortVector{0, 0, 0};
    const int64_t vx = v0.x >> vertexShift, vy = v0.y >> vertexShift, vz = v0.z >> vertexShift;
    return Clamp32(n[0] * (vx - r[0]) + n[1] * (vy - r[1]) + n[2] * (vz - r[2]) - 16383);
}

int16_t CCollisionPair::ProjectionAxis(int32_t face) const {
    const Fix14* n = FaceNormal(face);
    const int32_t x = n[0] < 0 ? -n[0] : n[0];
    const int32_t y = n[1] < 0 ? -n[1] : n[1];
    const int32_t z = n[2] < 0 ? -n[2] : n[2];
    if (y >= x)
        return z < y ? 1 : 2;
    return z >= x ? 2 : 0;
}

void CCollisionPair::KeepNearestFace(int32_t face, int32_t d[5], int32_t x) {
    if (x >= d[4])
        return;
    if (x < d[3]) {
        d[4] = d[3];
        int i = 3;
        while (i > 0 && d[i - 1] > x) {
            d[i] = d[i - 1];
            nearest[i] = nearest[i - 1];
            --i;
        }
        d[i] = x;
        nearest[i] = static_cast<uint16_t>(face);
    } else {
        d[4] = x;
    }
}

void CCollisionPair::TestFaceCrossing(int32_t face, int32_t s, const int16_t old[3], const int16_t r[3],
                                      const FacePlaneTable* planes) {
    const int32_t sOld =
        planes ? Clamp32(static_cast<int64_t>(planes->sidesBefore[face])) : PlaneSide(face, old);
    TestFaceCrossingFrom(face, s, sOld, old, r, planes ? planes->box : nullptr);
}

void CCollisionPair::TestFaceCrossingFrom(int32_t face, int32_t s, int32_t sOld, const int16_t old[3],
                                          const int16_t r[3], const int16_t* boxes) {
    const ShapeFace& f = shape->faces[face];
    const int32_t t = CrossingFraction(s, sOld);
    ShortVector x{r[0], r[1], r[2]};
    if (t != 0) {
        x.x = static_cast<int16_t>(r[0] + ((static_cast<int16_t>(old[0] - r[0]) * t + 8192) >> 14));
        x.y = static_cast<int16_t>(r[1] + ((static_cast<int16_t>(old[1] - r[1]) * t + 8192) >> 14));
        x.z = static_cast<int16_t>(r[2] + ((static_cast<int16_t>(old[2] - r[2]) * t + 8192) >> 14));
    }
    if (boxes) {
        // The point-in-polygon test below reads two coordinates of the
        // point; outside the face's box in either it finds the point
        // outside (no edge then crosses its line on the side it counts).
        const int axis = ProjectionAxis(face);
        const int first = axis == 0 ? 1 : 0, second = axis == 2 ? 1 : 2;
        const int16_t* box = boxes + 6 * face;
        const int16_t p[3] = {x.x, x.y, x.z};
        if (p[first] < (box[first] >> vertexShift) || p[first] > (box[3 + first] >> vertexShift) ||
            p[second] < (box[second] >> vertexShift) || p[second] > (box[3 + second] >> vertexShift))
            return;
    }
    ShortVector verts[kMaxFaceVertices];
    const int16_t n = GetFaceVertices(shape, face, vertexShift, verts, kMaxFaceVertices);
    if (!(f.flags & kFaceSolid) || (f.flags & kNoCrossingHit) || !InPolygon(ProjectionAxis(face), x, verts, n))
        return;
    // The pair's first object is listed only as a moving object; the tag
    // tells, never the flag (a definition's initial flags can carry it).
    auto* mover = (a->flags & kObjMovingObject) ? MovingOf(a) : nullptr;
    if (!mover)
        return;
    mover->collisionState |= kCollFaceHit;
    if ((f.flags & kFaceGroundPatch) || t <= gHit.time)
        return;
    gHit.time = t;
    const Fix14* normal = FaceNormal(face);
    for (int i = 0; i < 3; ++i)
        gHit.normal[i] = normal[i];
    gHit.mover = a;
    gHit.other = b;
    int32_t chosen = face;
    int32_t steps = shape->faceCount;
    for (int32_t sub = f.nextFace; sub > 0 && sub < shape->faceCount && steps-- > 0;
         sub = shape->faces[sub].nextFace) {
        const ShapeFace& sf = shape->faces[sub];
        if (!(sf.flags & kFaceSolid))
            continue;
        const int16_t m = GetFaceVertices(shape, sub, vertexShift, verts, kMaxFaceVertices);
        if (InPolygon(ProjectionAxis(sub), x, verts, m))
            chosen = sub;
    }
    const FaceRecord& record = shape->shape->faces[chosen];
    gHit.colour = record.colour;
    gHit.surface = record.surface;
    gHit.point = {b->placement.position.x + ShiftBy(x.x, -worldShift),
                  b->placement.position.y + ShiftBy(x.y, -worldShift),
                  b->placement.position.z + ShiftBy(x.z, -worldShift)};
}

namespace {

// The table a pair's rescan may read: made from the points the instance
// reads (null while UsePlaneTables(false) holds).
FacePlaneTable* PlaneTableOf(const CShapeInstance* shape, int32_t faces) {
    if (!gPlaneTables || !shape || !shape->shape)
        return nullptr;
    FacePlaneTable* t = shape->shape->planes;
    return t && t->points == shape->pointCache && t->faceCount == faces && t->vertexCount == shape->vertexCount ? t
                                                                                                               : nullptr;
}

// The least and greatest offset of the crossing point along one axis from
// the new point r: the crossing test puts it at r + ((d * t + 8192) >> 14)
// with d the old point less r (16 bits) and t from CrossingFraction, which
// lies within [kLeastCrossingFraction, kMostCrossingFraction] for a face
// whose side changed; the offset rises or falls with t, so its ends are
// those of t's.
bool CrossingWindow(const int16_t r[3], const int16_t old[3], int16_t least[3], int16_t most[3]) {
    for (int i = 0; i < 3; ++i) {
        const int32_t d = static_cast<int16_t>(old[i] - r[i]);
        const int32_t u = (d * kLeastCrossingFraction + 8192) >> 14;
        const int32_t v = (d * kMostCrossingFraction + 8192) >> 14;
        const int32_t from = r[i] + (u < v ? u : v), to = r[i] + (u < v ? v : u);
        // Past 16 bits the test's point wraps: no window then.
        if (from < INT16_MIN || to > INT16_MAX)
            return false;
        least[i] = static_cast<int16_t>(from);
        most[i] = static_cast<int16_t>(to);
    }
    return true;
}


} // namespace

void CCollisionPair::RescanFromTable(FacePlaneTable& planes, const int16_t r[3], int32_t d[5], bool crossings) {
    // The plain rescan, face by face: every solid face's side of the old and
    // the new point; a face whose side changed is tested for a crossing and
    // every face's distance |side| goes to KeepNearestFace.  What that walk
    // leaves are the five least distances and the first four faces among the
    // least (ties in face order), whatever faces it passed on the way, so a
    // face proven to lie beyond the fifth-nearest may be passed over.
    //
    // Here the sides come from the table, block by block (whole numbers
    // below 2^53, so the doubles are the plane test's values exactly): each
    // block's nearest solid face and whether a side changed.  Five blocks
    // whose nearest faces lie within T hold five faces within T, so the
    // fifth-nearest lies within T too; the fifth-least of the blocks'
    // nearest is the least such T, the table's bound.  The table's pass
    // marks in each block the faces to visit: those whose side changed and
    // those within the bound (the rest lie beyond the fifth-nearest).  They
    // are taken in order; one whose side did not change and that lies no
    // nearer than the fifth-nearest so far is passed over.  The crossings
    // are tested, and ties kept, in the plain walk's order.
    const double* offset = planes.OffsetsFor(vertexShift);
    ReckonPlaneBlocks(planes, offset, r, crossings ? relative : r);
    VisitFromTable(planes, r, d, crossings);
}

void CCollisionPair::VisitFromTable(FacePlaneTable& planes, const int16_t r[3], int32_t d[5], bool crossings) {
    // A crossed face whose box the crossing point cannot reach (outside the
    // window in a coordinate its test reads) would be passed over by the
    // crossing test at its box: it is not tested.
    const uint32_t* reach = nullptr;
    int16_t least[3], most[3];
    if (crossings && planes.shortNormals && CrossingWindow(r, relative, least, most)) {
        FindWindowFaces(planes, planes.WindowsFor(vertexShift), least, most);
        reach = planes.inWindow;
    }
    const int32_t blocks = static_cast<int32_t>(planes.padded / kPlaneBlock);
    const uint8_t* visits = planes.blockVisit;
    const uint8_t* changed = planes.blockChanged;
    const double* sides = planes.sides;
    const ShapeFace* kinds = shape->faces;
    // The blocks with a face to visit, found first without a branch on
    // each, then taken in order.
    for (int32_t base = 0; base < blocks; base += 64) {
        const int32_t n = blocks - base < 64 ? blocks - base : 64;
        uint64_t enter = 0;
        for (int32_t i = 0; i < n; ++i)
            enter |= uint64_t{visits[base + i] != 0} << i;
        for (; enter != 0; enter &= enter - 1) {
            const int32_t k = base + __builtin_ctzll(enter);
            const int32_t first = k * kPlaneBlock;
            for (uint32_t visit = visits[k]; visit != 0; visit &= visit - 1) {
                const int32_t j = __builtin_ctz(visit);
                const int32_t f = first + j;
                const double sNow = sides[f];
                const bool crossed = (changed[k] >> j) & 1;
                const double m = std::fabs(sNow);
                if (!crossed && m >= d[4])
                    continue;
                if (!(kinds[f].flags & kFaceSolid))
                    continue;
                const int32_t s = Clamp32(static_cast<int64_t>(sNow));
                if (crossed && (!reach || ((reach[f >> 5] >> (f & 31)) & 1)))
                    TestFaceCrossing(f, s, relative, r, &planes);
                KeepNearestFace(f, d, s < 0 ? (s == INT32_MIN ? INT32_MAX : -s) : s);
            }
        }
    }
}


bool CCollisionPair::QuickRescan(FacePlaneTable& planes, const int16_t r[3]) {
    // What a rescan leaves besides its crossing tests are the five nearest
    // faces, and from them the rescan radius and the clearance; a point
    // mover that passes its rescan radius every tick (a tracer over a large
    // tile) needs them only when its next move falls short of that radius.
    // So the rescan here bounds the fifth-nearest by the faces of the hint
    // blocks (the fifth-least of any five faces is no less than the
    // fifth-least of all) and tests the faces whose side changed and whose
    // box the crossing point can reach.  Until a move falls short of the
    // radius from that bound the nearest faces are not needed; then they
    // are found at this point, as the full rescan would have found them.
    // The crossings are tested in face order, and a face the window leaves
    // out would have found its crossing point outside its box, so the hits
    // are those of the full rescan.
    if (hintCount < 5 || !planes.shortNormals || planes.solidCount < 5)
        return false;
    int16_t least[3], most[3];
    if (!CrossingWindow(r, relative, least, most))
        return false;
    const double* offset = planes.OffsetsFor(vertexShift);
    // Fewer than five solid faces in the blocks: no bound (nothing done).
    const double bound = FifthLeastOfBlocks(planes, offset, r, hintBlocks, hintCount);
    if (!(bound <= double(INT32_MAX)))
        return false;
    // A face's side of a point from the table: the plane test's value.
    const auto side = [&planes, offset](int32_t f, const int16_t p[3]) {
        return Clamp32(static_cast<int64_t>(offset[f] - (double(planes.nx[f]) * p[0] + double(planes.ny[f]) * p[1] +
                                                         double(planes.nz[f]) * p[2])));
    };
    const uint32_t words = FindWindowFaces(planes, planes.WindowsFor(vertexShift), least, most);
    const uint32_t* marks = planes.inWindow;
    const int32_t faces = planes.faceCount;
    for (uint32_t w = 0; w < words; ++w) {
        for (uint32_t word = marks[w]; word != 0; word &= word - 1) {
            const int32_t f = static_cast<int32_t>(32 * w) + __builtin_ctz(word);
            if (f >= faces || !planes.solid[f])
                continue;
            const int32_t now = side(f, r);
            const int32_t before = side(f, relative);
            if ((now <= 0) != (before <= 0))
                TestFaceCrossingFrom(f, now, before, relative, r, planes.box);
        }
    }
    const int32_t radius = ShiftBy(static_cast<int64_t>(bound), -(14 + worldShift));
    rescanRadius = radius < 0 ? 0 : radius;
    clearance = 0;
    settlePending = 1;
    return true;
}

bool CCollisionPair::PassPastPending(const int16_t r[3], bool* settled) {
    // The move fell short of the bound's radius.  The pass from the pending
    // point to this one tells how far the pending fifth-nearest lies; when
    // the move still passes the radius it gives, the exact flow rescans
    // here, and that pass is the rescan's.
    const int32_t faces = shape && shape->pointCache ? shape->faceCount : 0;
    FacePlaneTable* planes = PlaneTableOf(shape, faces);
    if (!planes || !planes->shortNormals)
        return false;
    ReckonPlaneBlocks(*planes, planes->OffsetsFor(vertexShift), r, relative);
    const double fifth = FifthLeastBefore(*planes);
    if (!(fifth <= double(INT32_MAX)))
        return false;
    const int32_t radius = ShiftBy(static_cast<int64_t>(fifth), -(14 + worldShift));
    const int32_t exact = radius < 0 ? 0 : radius;
    if (!(ApproxDistance(&a->placement.position, &rescanPosition) > exact)) {
        // No rescan here: the pending point's nearest faces, from the same
        // pass (the faces within the fifth-least |side| there, in face order,
        // as the rescan that left them pending would have kept them); the
        // hints from this point's blocks.
        int32_t d[5] = {INT32_MAX, INT32_MAX, INT32_MAX, INT32_MAX, INT32_MAX};
        const uint32_t words = MarkNearBefore(*planes, fifth);
        const uint32_t* near = planes->inWindow;
        for (uint32_t w = 0; w < words; ++w) {
            for (uint32_t word = near[w]; word != 0; word &= word - 1) {
                const int32_t f = static_cast<int32_t>(32 * w) + __builtin_ctz(word);
                if (f >= faces || !planes->solid[f])
                    continue;
                const int32_t s = Clamp32(static_cast<int64_t>(planes->sidesBefore[f]));
                KeepNearestFace(f, d, s < 0 ? (s == INT32_MIN ? INT32_MAX : -s) : s);
            }
        }
        SettleFrom(d);
        KeepHintsAhead(*planes);
        *settled = true;
        return false;
    }
    // The pending clearance is no more than that radius, which the move
    // passes: the flow goes on to the rescan.
    rescanRadius = exact;
    clearance = 0;
    settlePending = 0;
    return true;
}

void CCollisionPair::KeepHintsAhead(const FacePlaneTable& planes) {
    const uint32_t count = PickHintBlocksAhead(planes, hintBlocks, sizeof hintBlocks);
    if (count >= 5)
        hintCount = static_cast<uint8_t>(count);
    else
        KeepHintBlocks(planes);
}

void CCollisionPair::KeepHintBlocks(const FacePlaneTable& planes) {
    // The blocks within the bound are five or more (ties), the five of least
    // nearest |side| among them; taken in block order, eight at most.
    const uint32_t blocks = planes.padded / kPlaneBlock;
    if (blocks > 256)
        return;
    const double bound = planes.bound;
    int count = 0;
    for (uint32_t base = 0; base < blocks && count < 8; base += 64) {
        const uint32_t n = blocks - base < 64 ? blocks - base : 64;
        uint64_t within = 0;
        for (uint32_t i = 0; i < n; ++i)
            within |= uint64_t{planes.blockLeast[base + i] <= bound} << i;
        for (; within != 0 && count < 8; within &= within - 1)
            hintBlocks[count++] = static_cast<uint8_t>(base + __builtin_ctzll(within));
    }
    hintCount = static_cast<uint8_t>(count);
}

void CCollisionPair::SettleAt(const int16_t p[3]) {
    const int32_t faces = shape && shape->pointCache ? shape->faceCount : 0;
    int32_t d[5] = {INT32_MAX, INT32_MAX, INT32_MAX, INT32_MAX, INT32_MAX};
    // A pending rescan read the shape's table: its faces are found from the
    // same table, the points they were pending on, even where the instance
    // has taken points of its own since (a shape turned).
    FacePlaneTable* planes = PlaneTableOf(shape, faces);
    if (!planes && settlePending && shape && shape->shape && shape->shape->planes &&
        shape->shape->planes->faceCount == faces && shape->shape->planes->vertexCount == shape->vertexCount)
        planes = shape->shape->planes;
    settlePending = 0;
    if (planes) {
        RescanFromTable(*planes, p, d, false);
        KeepHintBlocks(*planes);
    } else {
        for (int32_t f = 0; f < faces; ++f) {
            int32_t m = INT32_MAX;
            if (shape->faces[f].flags & kFaceSolid) {
                const int32_t s = PlaneSide(f, p);
                m = s < 0 ? (s == INT32_MIN ? INT32_MAX : -s) : s;
            }
            KeepNearestFace(f, d, m);
        }
    }
    SettleFrom(d);
}

void CCollisionPair::SettleFrom(const int32_t d[5]) {
    // As the rescan ends: the mover stands where it was rescanned, so it has
    // travelled nothing since.
    settlePending = 0;
    const int downShift = -(14 + worldShift);
    rescanRadius = ShiftBy(d[4], downShift);
    if (rescanRadius < 0)
        rescanRadius = 0;
    clearance = ShiftBy(d[0], downShift);
    if (clearance > rescanRadius)
        clearance = rescanRadius;
}

void CCollisionPair::TestPoint() {
    TestFaces(false);
}

void CCollisionPair::TestContactObject() {
    TestFaces(true);
}

void CCollisionPair::TestContactObjectScaled() {
    TestFaces(true);
}

void CCollisionPair::TestFaces(bool contact) {
    testTick = Now();
    int16_t r[3];
    for (int i = 0; i < 3; ++i) {
        const int64_t d = int64_t{(&a->placement.position.x)[i]} - (&b->placement.position.x)[i];
        r[i] = static_cast<int16_t>(ShiftBy(d, worldShift));
    }
    // A quick rescan's nearest faces are needed once a move falls short of
    // the radius it left (else a rescan would follow anyway); the pass that
    // tells whether one still does serves that rescan.
    bool passed = false;
    if (settlePending && !(ApproxDistance(&a->placement.position, &testPosition) > rescanRadius)) {
        bool settled = false;
        passed = !contact && PassPastPending(r, &settled);
        if (!passed && !settled)
            SettleAt(relative);
    }
    if (ApproxDistance(&a->placement.position, &testPosition) < clearance)
        return;
    CurrentPairPoints().ready = false;
    const int32_t faces = shape && shape->pointCache ? shape->faceCount : 0;
    const int16_t pointShift = static_cast<int16_t>(4 - worldShift);
    const int downShift = -(14 + worldShift);
    const int32_t lessRadius = contact ? a->radius : 0;
    const auto solid = [&](int32_t f) { return (shape->faces[f].flags & kFaceSolid) != 0; };
    // The crossing test of one solid face; |s| of the face.
    const auto cross = [&](int32_t f) {
        const int32_t s = PlaneSide(f, r);
        const int32_t sOld = PlaneSide(f, relative);
        if ((-int64_t{sOld} >= 0) != (-int64_t{s} >= 0))
            TestFaceCrossingFrom(f, s, sOld, relative, r, nullptr);
        return s < 0 ? (s == INT32_MIN ? INT32_MAX : -s) : s;
    };
    int64_t smallest = INT32_MAX;
    if (faces <= 32) {
        for (int32_t f = 0; f < faces; ++f) {
            if (!solid(f))
                continue;
            const int32_t m = cross(f);
            if (contact && m < contactRange)
                TestContactPoints(f, pointShift);
            if (m < smallest)
                smallest = m;
        }
        clearance = ShiftBy(smallest, downShift) - lessRadius;
        testPosition = a->placement.position;
    } else {
        if (ApproxDistance(&a->placement.position, &rescanPosition) > rescanRadius) {
            int32_t d[5] = {INT32_MAX, INT32_MAX, INT32_MAX, INT32_MAX, INT32_MAX};
            FacePlaneTable* planes = contact ? nullptr : PlaneTableOf(shape, faces);
            if (planes && passed) {
                VisitFromTable(*planes, r, d, true);
                KeepHintsAhead(*planes);
            } else if (planes && gQuickRescans && QuickRescan(*planes, r)) {
                rescanPosition = a->placement.position;
                testPosition = a->placement.position;
                for (int i = 0; i < 3; ++i)
                    relative[i] = r[i];
                return;
            } else if (planes) {
                RescanFromTable(*planes, r, d);
                KeepHintsAhead(*planes);
            }
            for (int32_t f = 0; f < faces && !planes; ++f) {
                int32_t m = INT32_MAX;
                if (solid(f)) {
                    m = cross(f);
                    if (contact && m < contactRange)
                        TestContactPointsNear(f, pointShift, &m);
                }
                KeepNearestFace(f, d, m);
            }
            rescanRadius = ShiftBy(d[4], downShift) - lessRadius;
            if (rescanRadius < 0)
                rescanRadius = 0;
            rescanPosition = a->placement.position;
            smallest = d[0];
            // A full rescan leaves nothing pending.
            settlePending = 0;
        } else {
            for (uint16_t f : nearest) {
                if (f >= faces || !solid(f))
                    continue;
                const int32_t m = cross(f);
                if (contact && m < contactRange)
                    TestContactPoints(f, pointShift);
                if (m < smallest)
                    smallest = m;
            }
        }
        clearance = ShiftBy(smallest, downShift) - lessRadius;
        testPosition = a->placement.position;
        const int32_t travelled = ApproxDistance(&testPosition, &rescanPosition);
        if (int64_t{clearance} + travelled > rescanRadius)
            clearance = rescanRadius - travelled;
    }
    for (int i = 0; i < 3; ++i)
        relative[i] = r[i];
}

namespace {

bool Nestable(const CWorldObject* a) {
    return !a->IsDead() && !(a->flags & kObjSeparateDisplay) && (a->flags & kObjDrawn);
}

// After a's pairs were tested (or refreshed): a whose nest changed gets its
// pairs classified again and the BSP paths of its new chain; a guest that
// left its host's reach or cell is unnested, and its pairs may nest it
// anew.  hostPair is the pair of a with the host of its unforced link.
void NestUpkeep(CMovingObject* a, bool changed, CCollisionPair* hostPair) {
    if (changed) {
        ReclassifyPairs(a);
        if (!a->nestLink || a->nestLink->forced)
            a->flags &= ~(kObjNestChanged | kObjResortPending);
        else
            BuildNestSides(a);
        return;
    }
    if (!a->nestLink || a->nestLink->forced)
        return;
    if (hostPair && Nestable(a) && StillInHostCell(hostPair))
        return;
    if (a->nestLink)
        FreeNestLink(a);
    FreeChainSides(hostPair);
    ReclassifyPairs(a);
    if (a->nestLink)
        BuildNestSides(a);
}

} // namespace

namespace {

// The pass reads, for each mover, four lines of the object (flags, nest
// link, state and pair list, position), then both lines of its first pair's
// record, then that record's other object; movers, records and objects lie apart in the heap,
// each a miss the next could not overlap.  They are asked for ahead of the
// pass, each stage from what the one before fetched (hints only; every
// object listed is a moving object with a pair).  Inlined by force: GCC
// finds a function of loads and prefetches alone free of side effects and
// drops the calls.
constexpr int16_t kPassAhead = 8;

[[gnu::always_inline]] inline void FetchMoverAhead(const CGrowList<CWorldObject*>& objects, int16_t i) {
    const int16_t count = objects.Count();
    if (i + kPassAhead < count) {
        const auto* m = static_cast<const CMovingObject*>(objects[i + kPassAhead]);
        __builtin_prefetch(&m->flags);
        __builtin_prefetch(&m->nestLink);
        __builtin_prefetch(&m->collisionState);
        __builtin_prefetch(&m->pairList);
        // The position the pair tests read first.
        __builtin_prefetch(&m->placement.position);
    }
    if (i + kPassAhead / 2 < count) {
        const auto* m = static_cast<const CMovingObject*>(objects[i + kPassAhead / 2]);
        // Both lines of the record: the test reads its scan state too.
        if (const void* record = m->pairList) {
            __builtin_prefetch(record);
            __builtin_prefetch(static_cast<const char*>(record) + 64);
        }
    }
    if (i + kPassAhead / 4 < count) {
        const auto* m = static_cast<const CMovingObject*>(objects[i + kPassAhead / 4]);
        if (const auto* p = static_cast<const CCollisionPair*>(m->pairList)) {
            __builtin_prefetch(&p->b->flags);
            __builtin_prefetch(&p->b->placement.position);
        }
    }
}

} // namespace

void ResolveCollisions() {
    CGrowList<CWorldObject*>& objects = PairObjectList();
    CGrowList<CCollisionPair*>& deferred = DeferredPairList();
    const int32_t now = Now();
    for (int16_t i = 0; i < objects.Count(); ++i) {
        FetchMoverAhead(objects, i);
        auto* a = static_cast<CMovingObject*>(objects[i]);
        auto* first = static_cast<CCollisionPair*>(a->pairList);
        const bool changed = (a->flags & kObjNestChanged) != 0;
        CWorldObject* host = a->nestLink && !a->nestLink->forced ? a->nestLink->host : nullptr;
        CCollisionPair* hostPair = nullptr;
        if (!(a->collisionState & kCollMoved)) {
            for (CCollisionPair* p = first; p; p = p->listLink) {
                if (changed)
                    p->FreeSides();
                if (p->b == host && !hostPair)
                    hostPair = p;
            }
            NestUpkeep(a, changed, hostPair);
            for (CCollisionPair* p = first; p; p = p->listLink)
                p->testTick = now;
        } else {
            a->collisionState = static_cast<uint8_t>(a->collisionState & ~kCollMoved);
            gHit.time = -1;
            const CContactObject* contact = ContactOf(a);
            const bool points = contact && contact->contactCount > 0;
            for (CCollisionPair* p = first; p; p = p->listLink) {
                if (changed)
                    p->FreeSides();
                if (p->b == host && !hostPair)
                    hostPair = p;
                if (p->b->flags & kObjInert) {
                    if (!deferred.Append(p))
                        p->testTick = now;
                    continue;
                }
                if (!points)
                    p->TestPoint();
                else if (p->worldShift == 0)
                    p->TestContactObject();
                else
                    p->TestContactObjectScaled();
            }
            NestUpkeep(a, changed, hostPair);
            for (CCollisionPair* p : deferred)
                p->testTick = now;
            deferred.Truncate(0);
            if (gHit.time >= 0) {
                CWorldObject* x = gHit.mover;
                CWorldObject* y = gHit.other;
                const WorldPoint point = gHit.point;
                const ShortVector normal{gHit.normal[0], gHit.normal[1], gHit.normal[2]};
                const uint16_t colour = gHit.colour;
                const uint8_t surface = gHit.surface;
                if (y) {
                    if (!x->OnHit(y, &point, &normal, colour, surface) &&
                        !y->OnHit(x, &point, &normal, colour, surface))
                        x->CollideWith(y, &point, &normal, colour, surface);
                } else {
                    x->CollideWith(nullptr, &point, &normal, colour, surface);
                }
            }
            CheckContactPoints(a);
        }
        a->pairList = nullptr;
    }
    objects.Truncate(0);
    NextPairListPass();
}

int16_t CollideObjects(CWorldObject* a, CWorldObject* b) {
    WorldPoint c;
    if (!ObjectsCollide(a, b, &c))
        return 0;
    CWorldObject* big = a->boundingRadius >= b->boundingRadius ? a : b;
    CWorldObject* small = big == a ? b : a;
    // No normal is known for two moving objects: the receivers get none.
    const ShortVector normal{0, 0, 0};
    if (const int16_t r = big->OnHit(small, &c, &normal, 0, 0))
        return r;
    if (const int16_t r = small->OnHit(big, &c, &normal, 0, 0))
        return r;
    if (auto* m = (big->flags & kObjMovingObject) ? MovingOf(big) : nullptr)
        m->ScoreKill(small);
    if (auto* m = (small->flags & kObjMovingObject) ? MovingOf(small) : nullptr)
        m->ScoreKill(big);
    big->Destroy();
    small->Destroy();
    const auto q = static_cast<int16_t>(a->radius + b->radius);
    // The air burst answers 0, the pair's answer.
    if (CBlastLinks* blasts = BlastLinks())
        blasts->DetonateInAir(&c, static_cast<int16_t>(q * q / 5200), 1, nullptr, 0);
    return 0;
}

} // namespace sim
