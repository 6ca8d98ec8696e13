/*
 * Answers how high the surface stands at (x, z), with its colour, kind and normal, from terrain
 * faces or else from flat ground at height 0. HighestSurfaceBelow first tries planes cached by
 * earlier queries; on a miss it searches the terrain, caches what it finds, gives the new entries
 * one radius and only then indexes them. SurfaceAt searches afresh and leaves the cache alone.
 * AgeSurfacePlanes drops old or outdated entries and rebuilds the index when entries move, as the
 * index knows them by position.
 */
#include "engine/core/SurfacePlanes.h"

#include "engine/core/Collision.h"
#include "engine/core/CollisionState.h"
#include "engine/core/EngineState.h"
#include "engine/core/Geometry.h"
#include "engine/core/GrowList.h"
#include "engine/core/RateConstants.h"
#include "engine/core/Scenario.h"
#include "engine/core/SurfacePlaneIndex.h"
#include "engine/core/ShapeInstance.h"
#include "engine/core/WorldObject.h"
#include "engine/render/Terrain.h"

namespace sim {
namespace {

// The cache holds its entries by value: ageing compacts them in place and
// the array, once grown, is reused.  The index lists them by where they
// reach, so that a query looks only at the entries near its point.
constinit CGrowList<CSurfacePlane> gPlanes;
constinit CSurfacePlaneIndex gIndex;
// False from ClearLargeObjectMark until the next AgeSurfacePlanes, which then drops entries early;
// gTerrainMark works the same way with ClearTerrainMark.
constinit bool gLargeMark = true;
constinit bool gTerrainMark = true;

constexpr int16_t kMaxAtPoint = 64;

void ResetPlanes() {
    gPlanes.Clear();
    gIndex.Release();
    gLargeMark = true;
    gTerrainMark = true;
}
CRunReset gPlanesReset(&ResetPlanes);

} // namespace

void PrepareSurfacePlanes() {
    gIndex.Prepare();
}

namespace {

int32_t Now() {
    return static_cast<int32_t>(CurrentTick());
}

// Entries from first on were made by this query and have their radius: the
// index lists them.
void IndexFrom(int16_t first) {
    for (int16_t i = first; i < gPlanes.Count(); ++i)
        gIndex.Add(i, gPlanes[i]);
}

int32_t HorizontalDistance(int32_t x, int32_t z, const WorldPoint& p) {
    return ApproxLength(x - p.x, 0, z - p.z);
}

// The scenario's first ground colour and default surface byte; without a scenario, colour 0 and
// kind 3, grass.
void DefaultSurface(uint16_t* colour, uint8_t* surface) {
    const CScenario* s = CurrentScenario();
    *colour = s ? s->groundColourIndex[0] : 0;
    *surface = s ? s->defaultSurface : 3;
}

CShapeInstance* FirstShape(CWorldObject* o) {
    for (CShapeInstance* s : o->shapes) {
        if (s)
            return s;
    }
    return nullptr;
}

// The face of the large object with the largest id under (x, 0, z); the
// distance to the outlines nearby lowers *reach when given.
bool LargeObjectSurface(int32_t x, int32_t z, uint16_t* colour, uint8_t* surface, int32_t* reach,
                        CWorldObject** winner) {
    const WorldPoint p{x, 0, z};
    CWorldObject* found[kMaxAtPoint];
    const int16_t n = LargeObjectsAtPoint(&p, found, kMaxAtPoint);
    CWorldObject* best = nullptr;
    for (int16_t i = 0; i < n; ++i) {
        CWorldObject* o = found[i];
        // Negative inside a bound of 5/4 the radius. With radius 400, a distance of 650 gives 650
        // - 400 - 100 = 150, and the cached answer must reach no farther than that, as beyond it
        // this object could matter.
        const int32_t beyond = HorizontalDistance(x, z, o->placement.position) - o->radius - o->radius / 4;
        if (beyond >= 0) {
            if (reach && beyond < *reach)
                *reach = beyond;
            continue;
        }
        const WorldPoint offset{x - o->placement.position.x, -o->placement.position.y, z - o->placement.position.z};
        const int32_t face = reach ? FindFaceUnderDist(o, &offset, reach) : FindFaceUnder(o, &offset);
        // Tested only after the face search, so that an object that cannot win still gets to lower
        // *reach. Of equal ids the first found stays.
        if (face < 0 || (best && best->id >= o->id))
            continue;
        best = o;
        const FaceRecord& record = FirstShape(o)->shape->faces[face];
        *colour = record.colour;
        *surface = record.surface;
    }
    if (winner)
        *winner = best;
    return best != nullptr;
}


// Faces a point may stand on: upward, and none of hidden, ground patch or
// light points.
constexpr uint16_t kNotStoodOn = kFaceHidden | kFaceGroundPatch | kFaceLargeDots | kFaceFixedDots;

// The shape of a terrain object the surface queries search: its most
// detailed level, which is what is drawn near the eye.
CShapeInstance* TerrainShape(CWorldObject* o) {
    return FirstShape(o);
}

// The plane of face f of the terrain object's shape, as a cache entry (its
// radius and last use still to be set).
CSurfacePlane TerrainPlane(CWorldObject* o, const CShapeInstance* shape, int32_t f, int32_t x, int32_t z,
                           uint16_t want) {
    const ShortVector* v = shape->pointCache;
    // Normals follow the vertices in the point array, one per face. The face must have passed
    // FaceStoodOn, which checks the vertex index used next and that n.y is above 0, as HeightAt
    // divides by it.
    const ShortVector n = v[shape->vertexCount + f];
    const ShortVector a = v[shape->faces[f].indices.At(0)];
    CSurfacePlane plane{};
    plane.origin = o->placement.position;
    plane.queryX = x;
    plane.queryZ = z;
    plane.shift = static_cast<int16_t>(shape->scaleExponent);
    plane.normal[0] = n.x;
    plane.normal[1] = n.y;
    plane.normal[2] = n.z;
    plane.planeConstant = n.x * a.x + n.y * a.y + n.z * a.z;
    // The colour the face has at this moment, relighting included; it is copied, so later
    // relighting does not change the entry.
    plane.colour = shape->faces[f].colour;
    plane.surface = static_cast<uint8_t>(shape->shape->faces[f].surface & 15);
    plane.surfaceFlag = want ? 1 : 0;
    // The height at the query point itself, from the same formula.
    plane.queryX = x + 1;
    // The query point stands one unit aside during this call so that HeightAt works the height out
    // instead of returning heightAtQuery, which is not set yet.
    plane.heightAtQuery = plane.HeightAt(x, z, nullptr, nullptr, nullptr);
    plane.queryX = x;
    return plane;
}

bool FaceStoodOn(const CShapeInstance* shape, int32_t f) {
    const ShapeFace& face = shape->faces[f];
    if (face.flags & kNotStoodOn)
        return false;
    const int16_t k = face.indices.At(0);
    return k >= 0 && k < shape->vertexCount && shape->pointCache[shape->vertexCount + f].y > 0;
}

int32_t ShapeUnits(int32_t v, int16_t e) {
    return ShiftBy(v, e);
}

} // namespace

// The output pointers may be null. Asking also renews lastUse, so an entry in reach is kept from
// ageing even when the caller then rejects its height.
int32_t CSurfacePlane::HeightAt(int32_t x, int32_t z, uint16_t* colourOut, uint8_t* surfaceOut,
                                ShortVector* normalOut) {
    if (colourOut)
        *colourOut = colour;
    if (surfaceOut)
        *surfaceOut = surface;
    if (normalOut)
        *normalOut = {normal[0], normal[1], normal[2]};
    lastUse = Now();
    if (x == queryX && z == queryZ)
        return heightAtQuery;
    if (normal[1] <= 0)
        return origin.y;
    int64_t dx = int64_t{x} - origin.x;
    int64_t dz = int64_t{z} - origin.z;
    int64_t h;
    // A negative shift means a shape unit is larger than a world unit, so the constant is scaled
    // up instead of the offsets. With shift -2, a normal of (0, 16384, 0) and a vertex 100 units
    // up, 1638400 * 4 / 16384 = 400 world units. With shift 2 the same plane takes the other
    // branch: 1638400 / 16384 = 100, then 100 >> 2 = 25.
    if (shift < 0) {
        h = (int64_t{planeConstant} * (int64_t{1} << -shift) - normal[0] * dx - normal[2] * dz) / normal[1];
    } else {
        dx = static_cast<int16_t>(dx << shift);
        dz = static_cast<int16_t>(dz << shift);
        h = ((planeConstant - normal[0] * dx - normal[2] * dz) / normal[1]) >> shift;
    }
    return static_cast<int32_t>(origin.y + h);
}

// Each stage is tried only when the one before found no height up to maxY: cached planes, terrain,
// flat ground. The ground answers 0 whatever maxY is.
int32_t HighestSurfaceBelow(int32_t x, int32_t maxY, int32_t z, uint16_t* colour, uint8_t* surface,
                            ShortVector* normal, uint16_t want) {
    uint16_t c = 0;
    uint8_t s = 255;
    ShortVector n{0, static_cast<int16_t>(kFix14One), 0};
    // 1.  The cache.
    int64_t best = -1000000000;
    bool found = false;
    // The entries in reach, in the cache's order: the first of equal
    // heights wins.  The index gives every entry that may reach (x, z) in
    // that order, so it answers as a scan of the whole cache would.
    const auto consider = [&](CSurfacePlane& e) {
        const int32_t ax = x > e.queryX ? x - e.queryX : e.queryX - x;
        const int32_t az = z > e.queryZ ? z - e.queryZ : e.queryZ - z;
        // For offsets of 300 and -100, d is 300 + 100 / 4 = 325: a radius of 325 reaches the
        // point, one of 324 does not.
        const int64_t d = int64_t{ax > az ? ax : az} + (ax > az ? az : ax) / 4;
        // An entry made without want may lack the colour and surface of a large object, so it
        // cannot answer a query that wants them.
        if (d > e.radius || (want && !e.surfaceFlag))
            return;
        uint16_t ec;
        uint8_t es;
        ShortVector en;
        const int32_t h = e.HeightAt(x, z, &ec, &es, &en);
        if (h > best && h <= maxY) {
            best = h;
            found = true;
            c = ec;
            s = es;
            n = en;
        }
    };
    if (gIndex.Covers(x, z)) {
        gIndex.ForEachCandidate(x, z, [&](int16_t i) { consider(gPlanes[i]); });
    } else {
        for (CSurfacePlane& e : gPlanes)
            consider(e);
    }
    if (found) {
        if (colour)
            *colour = c;
        if (surface)
            *surface = s;
        if (normal)
            *normal = n;
        return static_cast<int32_t>(best);
    }

    // 2.  Terrain: every upward face under the point becomes an entry.
    int32_t reach = 2147483647;
    const int16_t firstMade = gPlanes.Count();
    for (CWorldObject* t : ActiveTerrainList()) {
        const int32_t beyond = HorizontalDistance(x, z, t->placement.position) - t->radius - t->radius / 4;
        CShapeInstance* shape = beyond < 0 ? TerrainShape(t) : nullptr;
        if (!shape || !shape->pointCache || !shape->faces) {
            if (beyond >= 0 && beyond < reach)
                reach = beyond;
            continue;
        }
        const int16_t e = static_cast<int16_t>(shape->scaleExponent);
        const int32_t px = ShapeUnits(x - t->placement.position.x, e);
        const int32_t pz = ShapeUnits(z - t->placement.position.z, e);
        // The reach so far in this object's shape units. The face test gets its address to lower
        // it, and after the faces it is turned back into world units.
        int32_t d = ShapeUnits(reach, e);
        const int16_t* boxes = FaceBoxesOf(shape);
        for (int32_t f = shape->faceCount - 1; f >= 0; --f) {
            if (boxes && FaceBoxMissesXZDist(boxes + 6 * f, px, pz, d))
                continue;
            if (!FaceStoodOn(shape, f))
                continue;
            if (!PointInFaceXZDist(px, pz, shape->pointCache, &shape->faces[f], shape->vertexCount, &d))
                continue;
            // Faces above maxY are cached too; only the choice of the answer looks at maxY, so a
            // later query with a higher limit can find them.
            CSurfacePlane plane = TerrainPlane(t, shape, f, x, z, want);
            plane.lastUse = Now();
            gPlanes.Append(plane);
            const int32_t h = plane.heightAtQuery;
            const bool below = e < 0 ? h < maxY : h <= maxY;
            if (h > best && below) {
                best = h;
                found = true;
                c = plane.colour;
                s = plane.surface;
                n = {plane.normal[0], plane.normal[1], plane.normal[2]};
            }
        }
        const int32_t back = ShiftBy(d, -e);
        if (back < reach)
            reach = back;
    }
    if (found) {
        // One query point and one radius for the whole stack of faces: a later query reaches all
        // of them or none, and so can pick the highest below its own maxY. A radius of 0 serves
        // only the very same point.
        for (int16_t i = firstMade; i < gPlanes.Count(); ++i)
            gPlanes[i].radius = reach < 0 ? 0 : reach;
        IndexFrom(firstMade);
        if (colour)
            *colour = c;
        if (surface)
            *surface = s;
        if (normal)
            *normal = n;
        return static_cast<int32_t>(best);
    }

    // 3.  The ground.
    CWorldObject* winner = nullptr;
    n = {0, static_cast<int16_t>(kFix14One), 0};
    // Without want the large objects are not searched: colour 0 and surface 255 stay in the entry,
    // and its surfaceFlag of 0 keeps it from queries that want them.
    if (want && !LargeObjectSurface(x, z, &c, &s, &reach, &winner))
        DefaultSurface(&c, &s);
    CSurfacePlane plane{};
    plane.origin = winner ? winner->placement.position : WorldPoint{0, 0, 0};
    plane.origin.y = 0;
    plane.queryX = x;
    plane.queryZ = z;
    plane.heightAtQuery = 0;
    plane.lastUse = Now();
    plane.shift = 0;
    plane.normal[0] = 0;
    plane.normal[1] = static_cast<Fix14>(kFix14One);
    plane.normal[2] = 0;
    plane.planeConstant = 0;
    plane.colour = c;
    plane.surface = s;
    plane.surfaceFlag = want ? 1 : 0;
    // An entry that cannot be had is simply not cached.
    gPlanes.Append(plane);
    // 4.
    for (int16_t i = firstMade; i < gPlanes.Count(); ++i)
        gPlanes[i].radius = reach < 0 ? 0 : reach;
    // Terrain faces found above maxY in the second stage have just got their radius along with the
    // ground entry, and are indexed with it.
    IndexFrom(firstMade);
    if (colour && want)
        *colour = c;
    if (surface)
        *surface = want ? s : uint8_t{255};
    if (normal)
        *normal = n;
    return 0;
}

int32_t SurfaceAt(int32_t x, int32_t z, uint16_t* colour, uint8_t* surface, ShortVector* normal, uint16_t want) {
    // Terrain: of the tiles only the nearest is searched; every other
    // terrain object whose reach holds the point.
    const DefinitionNode* tileDefinition = Terrain().definition;
    CWorldObject* nearestTile = nullptr;
    int32_t nearest = 2147483647;
    int64_t best = INT64_MIN;
    CSurfacePlane top{};
    const auto search = [&](CWorldObject* t) {
        if (HorizontalDistance(x, z, t->placement.position) >= t->radius + t->radius / 4)
            return;
        CShapeInstance* shape = TerrainShape(t);
        if (!shape || !shape->pointCache || !shape->faces)
            return;
        const int16_t e = static_cast<int16_t>(shape->scaleExponent);
        const int32_t px = ShapeUnits(x - t->placement.position.x, e);
        const int32_t pz = ShapeUnits(z - t->placement.position.z, e);
        const int16_t* boxes = FaceBoxesOf(shape);
        for (int32_t f = shape->faceCount - 1; f >= 0; --f) {
            if ((boxes && FaceBoxMissesXZ(boxes + 6 * f, px, pz)) || !FaceStoodOn(shape, f) ||
                !PointInFaceXZ(px, pz, shape->pointCache, &shape->faces[f], shape->vertexCount))
                continue;
            const CSurfacePlane plane = TerrainPlane(t, shape, f, x, z, want);
            // Strictly higher, so of equal heights the first stays: within one shape, the face
            // with the larger number.
            if (plane.heightAtQuery > best) {
                best = plane.heightAtQuery;
                top = plane;
            }
        }
    };
    for (CWorldObject* t : ActiveTerrainList()) {
        if (tileDefinition && t->Definition() == tileDefinition) {
            const int32_t d = HorizontalDistance(x, z, t->placement.position);
            if (d < nearest) {
                nearest = d;
                nearestTile = t;
            }
            continue;
        }
        search(t);
    }
    // The tile comes last, so at equal heights a terrain object searched before it keeps the
    // answer.
    if (nearestTile)
        search(nearestTile);
    if (best != INT64_MIN) {
        if (colour)
            *colour = top.colour;
        if (surface)
            *surface = top.surface;
        if (normal)
            *normal = {top.normal[0], top.normal[1], top.normal[2]};
        return static_cast<int32_t>(best);
    }

    if (normal)
        *normal = {0, static_cast<int16_t>(kFix14One), 0};
    if (!want) {
        if (surface)
            *surface = 255;
        return 0;
    }
    uint16_t c = 0;
    uint8_t s = 0;
    if (!LargeObjectSurface(x, z, &c, &s, nullptr, nullptr))
        DefaultSurface(&c, &s);
    if (colour)
        *colour = c;
    if (surface)
        *surface = s;
    return 0;
}

void AgeSurfacePlanes() {
    const int32_t now = Now();
    // With neither mark cleared, only every fourth tick does the work; a cleared mark makes this
    // call do it whatever the tick.
    const bool both = gLargeMark && gTerrainMark;
    if (both && now % 4 != 0)
        return;
    const int32_t second = TicksPerSecond();
    // With 20 ticks a second, an entry unused for 15 ticks survives a plain ageing (limit 20) but
    // not one after a cleared mark (limit 10).
    const int32_t limit = both ? second : second / 2;
    int16_t kept = 0;
    for (int16_t i = 0; i < gPlanes.Count(); ++i) {
        const CSurfacePlane& e = gPlanes[i];
        if (now - e.lastUse > limit)
            continue;
        // A cleared terrain mark drops every entry. A cleared large object mark alone drops those
        // made with want, whose colour, surface or radius may come from a large object.
        if (!both && (!gTerrainMark || e.surfaceFlag))
            continue;
        // kept never passes i, so no entry is overwritten before it has been looked at.
        gPlanes[kept++] = e;
    }
    const bool dropped = kept != gPlanes.Count();
    gPlanes.Truncate(kept);
    // The survivors moved down: list them again under their new places.
    // An index that lost a block to a full heap is tried again too.
    if (dropped || !gIndex.Usable())
        gIndex.Rebuild(gPlanes.begin(), kept);
    gLargeMark = true;
    gTerrainMark = true;
}

// Takes effect at the next AgeSurfacePlanes; until then queries go on using the cached entries.
void ClearTerrainMark() {
    gTerrainMark = false;
}

void ClearLargeObjectMark() {
    gLargeMark = false;
}

int32_t SurfacePlaneCount() {
    return gPlanes.Count();
}

// i must be below SurfacePlaneCount(). The reference points into the cache array, so a later query
// or ageing can change what it names.
const CSurfacePlane& SurfacePlaneAt(int32_t i) {
    return gPlanes[static_cast<int16_t>(i)];
}

// The caller sets the radius, query point and height there, by which the index lists the entry and
// HeightAt answers. The copy counts as used now, so ageing does not drop it at once. When the
// append fails nothing is indexed.
bool CacheSurfacePlane(const CSurfacePlane& plane) {
    CSurfacePlane e = plane;
    e.lastUse = Now();
    if (!gPlanes.Append(e))
        return false;
    gIndex.Add(static_cast<int16_t>(gPlanes.Count() - 1), gPlanes[static_cast<int16_t>(gPlanes.Count() - 1)]);
    return true;
}

} // namespace sim
