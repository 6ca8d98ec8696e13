#include "engine/render/BigSkip.h"

#include "engine/core/ClassInfo.h"
#include "engine/core/ColourTable.h"
#include "engine/core/Keywords.h"
#include "engine/core/Scenario.h"
#include "engine/core/Transform.h"
#include "engine/core/ShapeInstance.h"
#include "engine/core/World.h"
#include "engine/render/Big.h"
#include "engine/render/PolygonClip.h"
#include "engine/render/RenderState.h"
#include "engine/render/RenderStats.h"
#include "engine/render/ShapeDraw.h"

#include <algorithm>
#include <bit>

namespace sim {
namespace {

CClassRecord<CBigSkip> gBigSkipClass("CBigSkip");

// The derived face reads the identity list as its index list, whose entries
// are little-endian i16.
static_assert(std::endian::native == std::endian::little);

constexpr int64_t kRingAtEye = 1000;
constexpr int16_t kBandWeights[3] = {192, 128, 64};
// The clip stages keep at most 1.5 times their input: with this many points
// in, a stage stays within the working buffer.
constexpr uint16_t kStageInput = CBigSkip::kOutlineBuffer * 2 / 3;
// The identity index list.
constexpr uint16_t kOutlineMax = 150;
constexpr int32_t kShortReach = 16383;

int64_t Abs64(int64_t v) {
    return v < 0 ? -v : v;
}

// The larger of |dx| and |dz| plus a quarter of the smaller.
int64_t Octagonal(int64_t dx, int64_t dz) {
    const int64_t x = Abs64(dx), z = Abs64(dz);
    return x >= z ? x + z / 4 : z + x / 4;
}

// The largest axis difference plus a quarter of the other two, in 64 bits
// (the position of no rebuild lies 10^9 out on every axis).
int64_t ApproxFrom(const WorldPoint& a, int32_t x, int32_t y, int32_t z) {
    int64_t d[3] = {Abs64(int64_t{a.x} - x), Abs64(int64_t{a.y} - y), Abs64(int64_t{a.z} - z)};
    std::sort(d, d + 3);
    return d[2] + ((d[0] + d[1]) >> 2);
}

// World units into shape units (x 2^e; halvings are arithmetic).
int64_t ToShape(int64_t world, int32_t e) {
    e = std::clamp(e, -62, 24);
    return e >= 0 ? world * (int64_t{1} << e) : world >> -e;
}

int32_t Clamp32(int64_t v, int64_t low, int64_t high) {
    return static_cast<int32_t>(std::clamp(v, low, high));
}

// Whether distance + distance / 4 + radius, in shape units, needs any halving
// to fit 15 bits (the draw range's point shift is not 0).
bool NeedsHalving(int32_t distance, int32_t radius, int32_t e) {
    const int64_t u = ToShape(int64_t{distance} + distance / 4 + radius, e);
    return u < 0 || u >= 32768;
}

int64_t Cross(const OutlinePoint& a, const OutlinePoint& b) {
    return int64_t{a.x} * b.z - int64_t{a.z} * b.x;
}

// The outline in relative coordinates (the eye at the origin) with the sign
// of its winding about the eye.
struct Outline {
    OutlinePoint points[CBigSkip::kOutlineBuffer];
    uint16_t count = 0;
    int sense = 1;
    bool reduced = false;
};

// Drops vertices until at most `target` are left: each time the one whose
// triangle with its neighbours is smallest, among those whose neighbours
// still keep the eye on the inner side of the edge between them (so the
// outline keeps containing the eye and, as its vertices are a subset, stays
// within every convex cut already made).  An open chain keeps its two ends.
void Simplify(Outline& o, uint16_t target, bool closed) {
    const uint16_t floor = closed ? 3 : 2;
    target = std::max(target, floor);
    while (o.count > target) {
        const uint16_t n = o.count;
        int32_t best = -1, bestAny = -1;
        int64_t cost = 0, costAny = 0;
        const uint16_t from = closed ? 0 : 1;
        const uint16_t to = closed ? n : static_cast<uint16_t>(n - 1);
        for (uint16_t i = from; i < to; ++i) {
            const OutlinePoint& a = o.points[(i + n - 1) % n];
            const OutlinePoint& b = o.points[i];
            const OutlinePoint& c = o.points[(i + 1) % n];
            const OutlinePoint ab{b.x - a.x, b.z - a.z};
            const OutlinePoint ac{c.x - a.x, c.z - a.z};
            const int64_t area = Abs64(Cross(ab, ac));
            if (bestAny < 0 || area < costAny) {
                bestAny = i;
                costAny = area;
            }
            if (o.sense * Cross(a, c) > 0 && (best < 0 || area < cost)) {
                best = i;
                cost = area;
            }
        }
        const int32_t drop = best >= 0 ? best : bestAny;
        if (drop < 0)
            break;
        for (uint16_t i = static_cast<uint16_t>(drop); i + 1 < n; ++i)
            o.points[i] = o.points[i + 1];
        --o.count;
        o.reduced = true;
    }
}

// Whether the eye (the origin) lies on the inner side of the edge a-b of an
// outline of that winding.
bool EyeInside(int sense, const OutlinePoint& a, const OutlinePoint& b) {
    return sense * Cross(a, b) > 0;
}

using ClipStage = uint16_t (*)(const int16_t*, uint16_t, int16_t*, uint16_t);

// Cuts the outline to the square of half-size `half` about the eye with the
// four short clip stages (left, right, top, bottom; z stands for y).  The
// coordinates are halved first when the outline or the square reaches past
// 15 bits, so that the stages' 16-bit differences cannot wrap.
void ClipToSquare(Outline& o, int64_t half) {
    int64_t reach = half;
    for (uint16_t i = 0; i < o.count; ++i)
        reach = std::max({reach, Abs64(o.points[i].x), Abs64(o.points[i].z)});
    int shift = 0;
    while ((reach >> shift) > kShortReach)
        ++shift;
    const auto limit = static_cast<int16_t>(half >> shift);

    ClipRect& clip = CurrentClipRect();
    const ClipRect saved = clip;
    clip = ClipRect{static_cast<int16_t>(-limit), static_cast<int16_t>(-limit), limit, limit};
    static constexpr ClipStage kStages[4] = {&ClipLeft, &ClipRight, &ClipTop, &ClipBottom};
    int16_t in[2 * CBigSkip::kOutlineBuffer];
    int16_t out[2 * CBigSkip::kOutlineBuffer];
    for (const ClipStage stage : kStages) {
        if (o.count < 3) {
            o.count = 0;
            break;
        }
        if (o.count > kStageInput)
            Simplify(o, kStageInput, true);
        for (uint16_t i = 0; i < o.count; ++i) {
            in[2 * i] = static_cast<int16_t>(o.points[i].x >> shift);
            in[2 * i + 1] = static_cast<int16_t>(o.points[i].z >> shift);
        }
        o.count = stage(in, o.count, out, CBigSkip::kOutlineBuffer);
        for (uint16_t i = 0; i < o.count; ++i)
            o.points[i] = OutlinePoint{int32_t{out[2 * i]} * (1 << shift), int32_t{out[2 * i + 1]} * (1 << shift)};
    }
    clip = saved;
}

const uint8_t* IdentityIndexBytes() {
    return reinterpret_cast<const uint8_t*>(Big().indices);
}

} // namespace

int16_t BigEdgeNearCamera(const OutlinePoint& c, const OutlinePoint& a, const OutlinePoint& b) {
    const int64_t length = Octagonal(int64_t{b.x} - a.x, int64_t{b.z} - a.z);
    if (length == 0)
        return 0;
    // The edge's unit normal (16384 = 1.0), each component within 16 bits
    // since the octagonal length is at least the larger difference.
    const auto nx = static_cast<int16_t>((int64_t{a.z} - b.z) * 16384 / length);
    const auto nz = static_cast<int16_t>((int64_t{b.x} - a.x) * 16384 / length);
    const int64_t h = ((int64_t{c.x} - a.x) * nx + (int64_t{c.z} - a.z) * nz) >> 14;
    const int64_t fx = c.x - h * nx / 16384;
    const int64_t fz = c.z - h * nz / 16384;
    const bool footOnEdge = fx >= std::min(a.x, b.x) && fx <= std::max(a.x, b.x) &&
                            fz >= std::min(a.z, b.z) && fz <= std::max(a.z, b.z);
    if (footOnEdge)
        return Abs64(h) < length ? 1 : 0;
    const int64_t da = Octagonal(int64_t{a.x} - c.x, int64_t{a.z} - c.z);
    const int64_t db = Octagonal(int64_t{b.x} - c.x, int64_t{b.z} - c.z);
    return length > std::min(da, db) ? 1 : 0;
}

int16_t GroundBandWeight(int band, int32_t ambient) {
    const int32_t w = kBandWeights[std::clamp(band, 1, 3) - 1];
    const int32_t weight = (((256 - ambient) * (256 - w)) >> 8) + w;
    return static_cast<int16_t>(std::clamp(weight, 0, 256));
}

GroundBands GroundBandsOf(const CWorldObject* ground) {
    const auto* skip = dynamic_cast<const CBigSkip*>(ground);
    const CScenario* s = CurrentScenario();
    if (!skip || !s)
        return GroundBands{0, {0, 0, 0}};
    const auto detail = static_cast<int16_t>(std::min<uint16_t>(s->groundDetail, 3));
    return GroundBands{detail, {skip->bandColours[0], skip->bandColours[1], skip->bandColours[2]}};
}

CBigSkip::CBigSkip(DefinitionNode* definition, int32_t id, const Placement& at)
    : CWorldObject(definition, id, at) {
    flags |= kObjPreDraw;
}

CBigSkip::~CBigSkip() {
    if (derived)
        delete derived;
}

void CBigSkip::BuildShapes(int16_t flag) {
    if (derived)
        delete derived;
    derived = nullptr;
    startInstance = nullptr;
    CWorldObject::BuildShapes(flag);
}

void CBigSkip::ReadGroundColour() {
    for (const CShapeInstance* s : shapes) {
        if (!s)
            continue;
        if (s->faces && s->faceCount)
            groundColour = s->faces[0].colour;
        return;
    }
}

void CBigSkip::MakeBandColours(const CScenario& scenario) {
    CWorld* world = TheWorld();
    if (!world)
        return;
    CColourTable& table = world->Colours();
    const ColourEntry ground = *table.ColourEntryAt(groundColour);
    for (int band = 1; band <= 3; ++band) {
        uint8_t rgb[3] = {ground.rgb[0], ground.rgb[1], ground.rgb[2]};
        BlendColour(rgb, scenario.currentLight.rgb, GroundBandWeight(band, scenario.ambient));
        bandColours[band - 1] = table.ColourIndex(Keywords().mg2Color, rgb[0], rgb[1], rgb[2], ground.flag);
    }
}

void CBigSkip::RelightShapes() {
    CScenario* s = CurrentScenario();
    if (s && !s->rendererNight) {
        // The ground's own faces take no haze: the bands fade it instead.
        s->rendererNight = 1;
        CWorldObject::RelightShapes();
        s->rendererNight = 0;
        ReadGroundColour();
        MakeBandColours(*s);
    } else {
        CWorldObject::RelightShapes();
        ReadGroundColour();
    }
    if (derived && derived->faces && derived->faceCount)
        derived->faces[0].colour = groundColour;
}

void CBigSkip::SetGroundRange() {
    SetDrawRange(derived, 0);
    const CScenario* s = CurrentScenario();
    if (!(s && s->rendererNight))
        drawMethod = drawMethod == &DrawStaticShape ? &DrawGroundBands : &DrawGroundBandsNear;
}

bool CBigSkip::Rebuild(CShapeInstance* start) {
    if (derived)
        delete derived;
    derived = nullptr;
    const WorldPoint& eye = Render().camera.position;
    rebuildX = eye.x;
    rebuildY = eye.y;
    rebuildZ = eye.z;
    rebuildBase = Big().octaveBase;
    rebuildDetail = Big().detailClass;
    startInstance = start;
    start->RestoreSharedCache();
    ReadGroundColour();
    if (const CScenario* s = CurrentScenario())
        MakeBandColours(*s);

    if (!start->shape)
        return false;
    CWorld* world = TheWorld();
    CShapeInstance* made = world ? world->NewShapeInstance(start->shape, this)
                                 : NewShapeInstanceFor(start->shape, this);
    if (!made)
        return false;
    made->owner = this;
    made->level = start->level;
    const bool rotate = !(flags & kObjDynamicPose) && placement.matrix.flags != kAxisIdentity;
    made->CachePoints(rotate ? placement.matrix : kIdentityMatrix);
    if (!made->CacheIsPrivate() || !made->faces || made->faceCount == 0) {
        delete made;
        return false;
    }
    made->faces[0].colour = groundColour;
    derived = made;
    ReduceOutline();
    return true;
}

void CBigSkip::ReduceOutline() {
    CShapeInstance& d = *derived;
    ShapeFace& face = d.faces[0];
    const ShortVector* points = d.pointCache;
    const uint32_t records = std::min<uint32_t>(d.PointRecords(), d.vertexCount);
    const auto e = static_cast<int16_t>(d.scaleExponent);

    // The eye relative to the object, and the reach, the ring scale and the
    // square, all in shape units.
    const WorldPoint& eye = Render().camera.position;
    const int64_t cx = ToShape(int64_t{eye.x} - placement.position.x, e);
    const int64_t cz = ToShape(int64_t{eye.z} - placement.position.z, e);
    const int64_t reach = std::clamp<int64_t>(ToShape(kOutlineReach, e), 0, int64_t{1} << 30);
    const int64_t base = Big().octaveBase;
    const int64_t rings = ToShape((base + base / 2) * 320, e);
    const int16_t detail = std::clamp<int16_t>(Big().detailClass, 0, 3);
    const int64_t half = std::clamp<int64_t>(ToShape(kSquareHalfSize[detail], e), 0, int64_t{1} << 30);
    const bool thin = NeedsHalving(drawKey, radius, e);

    // Vertex i of the face list, pulled in to the reach, and its ring number.
    struct Walked {
        OutlinePoint at;
        int64_t ring;
    };
    const uint32_t n = std::min<uint32_t>(face.vertexCount, face.indices.Count());
    const auto vertexAt = [&](uint32_t i, Walked* out) {
        const int16_t v = face.indices.At(static_cast<int32_t>(i));
        if (v < 0 || static_cast<uint32_t>(v) >= records)
            return false;
        int64_t dx = points[v].x - cx;
        int64_t dz = points[v].z - cz;
        int64_t distance = Octagonal(dx, dz);
        if (distance > reach) {
            dx = dx * reach / distance;
            dz = dz * reach / distance;
            distance = reach;
        }
        out->at = OutlinePoint{Clamp32(dx, INT32_MIN, INT32_MAX), Clamp32(dz, INT32_MIN, INT32_MAX)};
        out->ring = distance == 0 ? kRingAtEye : rings / distance;
        return true;
    };

    Outline o;
    // The winding of the pulled-in outline about the eye.
    double area = 0;
    {
        Walked first{}, previous{}, w{};
        bool any = false;
        for (uint32_t i = 0; i < n; ++i) {
            if (!vertexAt(i, &w))
                continue;
            if (!any)
                first = w;
            else
                area += static_cast<double>(Cross(previous.at, w.at));
            previous = w;
            any = true;
        }
        if (any)
            area += static_cast<double>(Cross(previous.at, first.at));
    }
    o.sense = area < 0 ? -1 : 1;

    const auto keep = [&o](const OutlinePoint& p) {
        if (o.count == CBigSkip::kOutlineBuffer)
            Simplify(o, kStageInput, false);
        o.points[o.count++] = p;
    };
    // The walk: from the last vertex, which opens the outline, through the
    // others in face order.
    bool started = false, previousDropped = false;
    Walked last{}, previous{}, w{};
    const OutlinePoint eyeAt{0, 0};
    for (uint32_t k = 0; k < n; ++k) {
        const uint32_t i = k == 0 ? n - 1 : k - 1;
        if (!vertexAt(i, &w))
            continue;
        if (!started) {
            keep(w.at);
            last = w;
            started = true;
        } else if (w.ring == last.ring) {
            if (!thin && BigEdgeNearCamera(eyeAt, last.at, w.at)) {
                // An edge that would leave the eye outside keeps the vertex
                // dropped before it.
                if (previousDropped && !EyeInside(o.sense, last.at, w.at))
                    keep(previous.at);
                keep(w.at);
                last = w;
                previousDropped = false;
            } else {
                previousDropped = true;
            }
        } else {
            if (previousDropped)
                keep(previous.at);
            keep(w.at);
            last = w;
            previousDropped = false;
        }
        previous = w;
    }
    // The same for the edge that closes the outline.
    if (started && previousDropped && o.count > 0 && !EyeInside(o.sense, last.at, o.points[0]))
        keep(previous.at);

    ClipToSquare(o, half);
    if (o.count > kOutlineMax)
        Simplify(o, kOutlineMax, true);
    if (o.reduced)
        ++RenderStatistics().groundOutlinesReduced;

    const uint16_t count = o.count >= 3 ? o.count : uint16_t{0};
    ShortVector* out = count ? d.ReplacePrivateCache(uint32_t{count} + 1) : nullptr;
    if (!out) {
        // Nothing around the eye (or no room for it): the face is not drawn.
        face.flags |= kFaceHidden;
        return;
    }
    for (uint16_t i = 0; i < count; ++i) {
        out[i] = ShortVector{static_cast<int16_t>(Clamp32(cx + o.points[i].x, -32767, 32767)), 0,
                             static_cast<int16_t>(Clamp32(cz + o.points[i].z, -32767, 32767))};
    }
    out[count] = ShortVector{0, kFix14One, 0};
    d.vertexCount = count;
    d.faceCount = 1;
    d.chainHeads = 1;
    face.vertexCount = count;
    face.indices = IndexList(IdentityIndexBytes(), count);
    face.nextFace = 0;
    face.frontChild = 0;
    face.backChild = 0;
}

int16_t CBigSkip::PreDraw(int16_t) {
    // Every slot draws through the current instance.
    CShapeInstance* start = currentShape;
    if (!start)
        return 1;
    const BigState& big = Big();
    const bool valid = derived && rebuildBase == big.octaveBase && rebuildDetail == big.detailClass &&
                       ApproxFrom(Render().camera.position, rebuildX, rebuildY, rebuildZ) <= kRebuildDistance &&
                       start == startInstance;
    if (valid) {
        if (drawKey < nearDrawBound || drawKey > farDrawBound)
            SetGroundRange();
        if (flags & kObjRelightPending)
            RelightShapes();
    } else {
        if (!Rebuild(start))
            return 1;
        SetGroundRange();
    }
    if (int64_t{drawKey} - radius < big.bigDistance && drawMethod) {
        // The bands come from the ground objects; installed here so that no
        // other query outlives its draws.
        SetGroundBandQuery(&GroundBandsOf);
        flags &= ~uint32_t{kObjPreDraw};
        drawMethod(derived);
        flags |= kObjPreDraw;
    }
    return 1;
}

} // namespace sim
