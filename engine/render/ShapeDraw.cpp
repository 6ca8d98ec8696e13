#include "engine/render/ShapeDraw.h"

#include "engine/core/Keywords.h"
#include "engine/core/Matrix.h"
#include "engine/core/MovingObject.h"
#include "engine/core/Transform.h"
#include "engine/core/WorldObject.h"
#include "engine/render/NestCell.h"
#include "engine/render/RenderState.h"
#include "engine/render/RenderStats.h"
#include "engine/render/SpanView.h"
#include "engine/render/PolygonClip.h"
#include "engine/core/Scenario.h"

#include <algorithm>

namespace sim {
namespace {

constinit VisibleFaceList gVisible{};
// The projected and camera points of the shape being drawn.
constinit ShortVector gCamera[kShapePointCapacity]{};
constinit WorldPoint gCameraL[kShapePointCapacity]{};
constinit ScreenPoint gProjected[kShapePointCapacity]{};

int32_t Saturate(int64_t v) {
    return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}

// v << n for n >= 0, v >> -n (arithmetic) otherwise, in 32 bits.
int32_t ShiftBy(int32_t v, int32_t n) {
    if (n >= 0)
        return n >= 32 ? 0 : static_cast<int32_t>(static_cast<uint32_t>(v) << n);
    return ShiftRight32(v, -n);
}

// The eye offset of the face test: the object's position minus the camera's,
// shifted by the scale, as three 16-bit values.
ShortVector ScaledOffset(const WorldPoint& at, const WorldPoint& eye, int16_t scale) {
    return {static_cast<int16_t>(ShiftBy(at.x - eye.x, scale)),
            static_cast<int16_t>(ShiftBy(at.y - eye.y, scale)),
            static_cast<int16_t>(ShiftBy(at.z - eye.z, scale))};
}

bool ValidFace(const ShapeView& shape, int16_t face) {
    return face >= 0 && face < shape.faceCount;
}

// A walk that meets more faces than the table holds follows a loop in the
// children or chains: it is cut there.
struct WalkBudget {
    int32_t left;
    bool Take() { return left-- > 0; }
};

void Chain(const ShapeView& shape, int16_t face, WalkBudget& budget) {
    for (; face > 0 && ValidFace(shape, face) && budget.Take(); face = shape.faces[face].nextFace) {
        const ShapeFace& f = shape.faces[face];
        if (!(f.flags & kFaceHidden))
            gVisible.Append(&f);
    }
}

// Deeper trees than this are cut (a degenerate tree of a malformed shape
// would otherwise take the walk's stack).
constexpr int kBspDepthLimit = 4096;

// Lists the faces of the tree from `root` in the eye's order: at each face,
// the subtree on the far side of it, the face (and its chain), then the
// subtree on the eye's side.  The walk keeps its own stack of the faces
// whose far subtree is being walked, with their side of the eye; a face's
// depth counts every face above it, on either side.
void Bsp(const ShapeView& shape, int16_t root, int16_t shift, const ShortVector& eye,
         WalkBudget& budget, bool cellsOnly) {
    struct Waiting {
        int16_t face;
        int16_t depth;
        bool towards;
    };
    // Every waiting face lies above the next one, each at a depth below the
    // limit: the stack never holds more.
    Waiting stack[kBspDepthLimit];
    uint32_t waiting = 0;
    // With every face's normal among the points, a face's test needs only
    // its first vertex checked.
    const bool planes =
        shape.points && uint32_t{shape.vertexCount} + uint32_t{shape.faceCount} <= shape.pointCount;
    const int32_t s = shift < 31 ? shift : 31;
    const auto test = [&](int16_t face, const ShapeFace& f) -> int32_t {
        if (!planes)
            return FaceTest(shape, face, shift, eye);
        const int16_t first = f.vertexCount > 0 ? f.indices.First() : int16_t{-1};
        if (first < 0 || first >= shape.vertexCount)
            return 0;
        const ShortVector v = shape.points[first];
        const ShortVector n = shape.points[shape.vertexCount + face];
        return int32_t{n.x} * static_cast<int16_t>((int32_t{v.x} >> s) + eye.x) +
               int32_t{n.y} * static_cast<int16_t>((int32_t{v.y} >> s) + eye.y) +
               int32_t{n.z} * static_cast<int16_t>((int32_t{v.z} >> s) + eye.z);
    };
    // Lists the face as its side of the eye asks; answers the child on the
    // eye's side.
    const auto visit = [&](int16_t face, bool towards) -> int16_t {
        const ShapeFace& f = shape.faces[face];
        if (f.cell >= 0 && f.cell != kCellUnset) {
            // The emitter draws a cell face with its chain between the cell's
            // priority blocks; the side of the eye picks their order.
            if (CNestCell* cell = NestCellAt(f.cell))
                cell->eyeBehind = towards ? 0 : 1;
            gVisible.Append(&f);
        } else if (!cellsOnly && !(f.flags & kFaceHidden) &&
                   (towards || (f.flags & kFaceTwoSided))) {
            gVisible.Append(&f);
            Chain(shape, f.nextFace, budget);
        }
        return towards ? f.frontChild : f.backChild;
    };
    int16_t face = root;
    int32_t depth = 0;
    for (;;) {
        if (ValidFace(shape, face) && depth < kBspDepthLimit && budget.Take()) {
            const ShapeFace& f = shape.faces[face];
            const bool towards = test(face, f) < 0;
            const int16_t far = towards ? f.backChild : f.frontChild;
            if (far > 0) {
                stack[waiting++] = Waiting{face, static_cast<int16_t>(depth), towards};
                face = far;
                ++depth;
                continue;
            }
            const int16_t near = visit(face, towards);
            if (near > 0) {
                face = near;
                ++depth;
                continue;
            }
        }
        // The subtree is done: the face waiting above it next.
        if (waiting == 0)
            return;
        const Waiting w = stack[--waiting];
        const int16_t near = visit(w.face, w.towards);
        face = near > 0 ? near : int16_t{-1};
        depth = int32_t{w.depth} + 1;
    }
}

WalkBudget Budget(const ShapeView& shape) {
    // Every face once in the tree and once more in a chain.
    return WalkBudget{2 * int32_t{shape.faceCount}};
}

bool AskedPreDraw(const ShapeView& shape) {
    return shape.owner && (shape.owner->flags & kObjPreDraw) && shape.owner->PreDraw(0) != 0;
}

void Emit(const ShapeView& shape, bool longForm, uint16_t count, const ShapeFace* const* list,
          uint16_t pointCount) {
    const EmitterPair& pair = Render().emitters;
    const FaceEmitter emitter = longForm ? pair.longEmitter : pair.shortEmitter;
    if (!emitter)
        return;
    const EmitShape s{shape.owner, shape.faces, shape.faceCount, shape.scaleExponent,
                      gCamera,     gCameraL,    gProjected,      pointCount};
    emitter(s, count, list);
}

void Emit(const ShapeView& shape, bool longForm) {
    Emit(shape, longForm, gVisible.count, gVisible.faces, shape.vertexCount);
}

bool FitsBuffers(const ShapeView& shape) {
    if (shape.vertexCount <= kShapePointCapacity && shape.vertexCount <= shape.pointCount)
        return true;
    ++RenderStatistics().shapesDropped;
    return false;
}

// The rounded components of v along the rows of m.
ShortVector AlongRows(const ShortVector& v, const RotationMatrix& m) {
    Placement p{m, {0, 0, 0}};
    ShortVector out;
    RotateByMatrix(&v, &out, &p);
    return out;
}

RotationMatrix Transposed(const RotationMatrix& m) {
    RotationMatrix t{m.flags, {}};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            t.m[i][j] = m.m[j][i];
    return t;
}

bool IsTerrain(const CWorldObject* owner) {
    const DefinitionNode* def = owner ? owner->Definition() : nullptr;
    return def && !def->properties.Empty() && def->ClassAtom() == Keywords().CTerrain;
}

struct Choice {
    DrawRange range;
    int16_t nearShift;
    ShapeDrawMethod method;
};

Choice Choose(const CShapeInstance& instance, bool terrainIsNear, bool poseMatters) {
    const CWorldObject& owner = *instance.owner;
    const int32_t d = owner.drawKey;
    const int32_t q = d / 4;
    const RangeInput in{owner.radius, static_cast<int16_t>(instance.scaleExponent),
                        instance.nearDistance, instance.farDistance,
                        static_cast<uint8_t>(Render().viewDepthShift)};
    const bool dynamicPose = (owner.flags & kObjDynamicPose) != 0;
    const bool isNear = d - q < owner.radius || (terrainIsNear && IsTerrain(&owner));
    if (isNear && in.scaleExponent < 2 && !(poseMatters && dynamicPose)) {
        const int16_t k = ComputeNearShift(d, q, owner.radius);
        return {ComputeDrawRangeNear(in, d, q, k), k, &DrawNearShape};
    }
    return {ComputeDrawRange(in, d, q), 0, dynamicPose ? &DrawPosedShape : &DrawStaticShape};
}

void Install(CShapeInstance& instance, const Choice& c, bool method) {
    instance.pointShift = c.range.pointShift;
    instance.drawScale = c.range.scale;
    instance.nearShift = c.nearShift;
    instance.owner->nearDrawBound = c.range.nearBound;
    instance.owner->farDrawBound = c.range.farBound;
    if (method)
        instance.owner->drawMethod = c.method;
}


ShapeFace BandFace(uint16_t colour, const SplitFace& part) {
    ShapeFace f{};
    f.cell = kCellNone;
    f.colour = colour;
    f.vertexCount = part.count;
    f.indices = part.List();
    return f;
}

// The cut reads the face's points: its indices must be the shape's vertices.
bool ValidIndicesOf(const ShapeView& shape, const ShapeFace& f) {
    for (uint16_t i = 0; i < f.vertexCount; ++i) {
        const int16_t v = f.indices.At(i);
        if (v < 0 || v >= shape.vertexCount)
            return false;
    }
    return true;
}

// A ground that the cuts left empty is not drawn.
void RemoveGroundFace(const ShapeFace* ground) {
    uint16_t n = 0;
    for (uint16_t i = 0; i < gVisible.count; ++i)
        if (gVisible.faces[i] != ground)
            gVisible.faces[n++] = gVisible.faces[i];
    gVisible.count = n;
}

} // namespace

void VisibleFaceList::Append(const ShapeFace* face) {
    if (count < kVisibleFaceCapacity)
        faces[count++] = face;
    else
        ++RenderStatistics().facesDropped;
}

VisibleFaceList& VisibleFaces() {
    return gVisible;
}

ShapeView ViewOf(const CShapeInstance& instance) {
    return ShapeView{instance.owner,
                     instance.faces,
                     instance.faceCount,
                     instance.chainHeads,
                     instance.pointCache,
                     instance.PointRecords(),
                     instance.vertexCount,
                     static_cast<int16_t>(instance.scaleExponent),
                     instance.owner ? instance.owner->flags : 0u};
}

int32_t FaceTest(const ShapeView& shape, int16_t face, int16_t shift, const ShortVector& eye) {
    const ShapeFace& f = shape.faces[face];
    const int16_t first = f.vertexCount > 0 ? f.indices.First() : int16_t{-1};
    if (first < 0 || first >= shape.vertexCount || !shape.points ||
        uint32_t{shape.vertexCount} + static_cast<uint32_t>(face) >= shape.pointCount)
        return 0;
    const ShortVector v = shape.points[first];
    const ShortVector n = shape.points[shape.vertexCount + face];
    const auto sum = [shift](int16_t a, int16_t d) {
        return static_cast<int16_t>(ShiftRight32(a, shift) + d);
    };
    return int32_t{n.x} * sum(v.x, eye.x) + int32_t{n.y} * sum(v.y, eye.y) +
           int32_t{n.z} * sum(v.z, eye.z);
}

void BackFaceList(const ShapeView& shape, int16_t shift, const ShortVector& eye) {
    WalkBudget budget = Budget(shape);
    const int16_t heads = static_cast<int16_t>(std::min(shape.chainHeads, shape.faceCount));
    for (int16_t h = 0; h < heads; ++h) {
        for (int16_t face = h; ValidFace(shape, face) && budget.Take();) {
            const ShapeFace& f = shape.faces[face];
            if (f.flags & kFaceHidden)
                break;
            if (!(f.flags & kFaceTwoSided) && FaceTest(shape, face, shift, eye) >= 0)
                break;
            gVisible.Append(&f);
            if (f.nextFace <= 0)
                break;
            face = f.nextFace;
        }
    }
}

void BspFaceList(const ShapeView& shape, int16_t face, int16_t shift, const ShortVector& eye) {
    WalkBudget budget = Budget(shape);
    Bsp(shape, face, shift, eye, budget, false);
}

void AddChain(const ShapeView& shape, int16_t face) {
    WalkBudget budget = Budget(shape);
    Chain(shape, face, budget);
}

void BspCellFaceList(const ShapeView& shape, int16_t face, int16_t shift, const ShortVector& eye) {
    WalkBudget budget = Budget(shape);
    Bsp(shape, face, shift, eye, budget, true);
}

void ListVisibleFaces(const ShapeView& shape, int16_t shift, const ShortVector& eye) {
    gVisible.Clear();
    // A relight can hide or show faces (a static object's lights by day and
    // night), so an owner marked for it is relit before its faces are listed:
    // relit only when its faces reach the emitters, the first frame after a
    // relight would list the faces as they were before it.
    if (shape.owner && (shape.owner->flags & kObjRelightPending))
        shape.owner->RelightShapes();
    if (shape.flags & kObjCanHostGuests)
        BspFaceList(shape, 0, shift, eye);
    else
        BackFaceList(shape, shift, eye);
}

int64_t PowerMask(int32_t k) {
    k = std::clamp(k, 0, 32);
    return (int64_t{1} << k) - 1;
}

namespace {

// Steps 1 to 3 of both range computations.
DrawRange BaseRange(const RangeInput& in, int32_t distance, int32_t quarter) {
    const int32_t e = in.scaleExponent;
    int32_t u = ShiftBy(distance + quarter + in.radius, e);
    int16_t s = 0;
    // A negative sum (a distance past 31 bits) never halves to 0: the shift
    // stops at the width of the value.
    while ((static_cast<uint32_t>(u) & 0xFFFF8000u) != 0 && s < 31) {
        u >>= 1;
        ++s;
    }
    DrawRange r{};
    r.pointShift = s;
    r.scale = static_cast<int16_t>(e - s);
    r.farBound = Saturate((PowerMask(15 + s - e) - in.radius) * 4 / 5);
    r.nearBound = s == 0 ? 0 : Saturate((PowerMask(14 + s - e) - in.radius) * 4 / 5 + 4);
    return r;
}

// Step 5: the shape level's own distances, scaled by the view's depth shift.
void LevelLimits(const RangeInput& in, DrawRange& r) {
    const int64_t far = (int64_t{in.farDistance} << in.depthShift) - 1;
    const int64_t near = int64_t{in.nearDistance} << in.depthShift;
    r.farBound = Saturate(std::min<int64_t>(r.farBound, far));
    r.nearBound = Saturate(std::max<int64_t>(r.nearBound, near));
}

} // namespace

DrawRange ComputeDrawRange(const RangeInput& in, int32_t distance, int32_t quarter) {
    DrawRange r = BaseRange(in, distance, quarter);
    if (in.scaleExponent < 2 && r.nearBound < in.radius + quarter)
        r.nearBound = in.radius + quarter;
    LevelLimits(in, r);
    return r;
}

DrawRange ComputeDrawRangeNear(const RangeInput& in, int32_t distance, int32_t quarter,
                               int16_t nearShift) {
    DrawRange r = BaseRange(in, distance, quarter);
    const int64_t far = (PowerMask(22 - nearShift) - in.radius) * 4 / 5;
    const int64_t near = (PowerMask(21 - nearShift) - in.radius) * 4 / 5 + 4;
    r.farBound = Saturate(std::min<int64_t>(r.farBound, far));
    r.nearBound = Saturate(std::max<int64_t>(r.nearBound, near));
    r.farBound = Saturate(std::min<int64_t>(r.farBound, int64_t{quarter} + in.radius - 1));
    LevelLimits(in, r);
    return r;
}

int16_t ComputeNearShift(int32_t distance, int32_t quarter, int32_t radius) {
    constexpr int32_t kLimit = 1 << 22;
    int32_t u = distance + quarter + radius;
    int16_t k = 0;
    if (u < kLimit) {
        // A sum of 0 (or a negative one) would double for ever: it takes the
        // largest shift a positive sum can have.
        if (u <= 0)
            return 21;
        while (u * 2 < kLimit) {
            u *= 2;
            ++k;
        }
        return k;
    }
    while (u >= kLimit) {
        u >>= 1;
        --k;
    }
    return k;
}

Placement DrawPlacement(const CWorldObject& object) {
    // Only a moving object has a previous placement; flag 0x80 can also come
    // from the image's flags, so the class decides.
    const auto* moving = MovingOf(&object);
    if (!moving)
        return object.placement;
    Placement out;
    InterpolatePlacement(&moving->previous, &moving->placement, &out, Render().interpolation);
    return out;
}

namespace {

// The transforms and face lists of the static and the near draw, without the
// emitting.
bool PrepareStatic(const ShapeView& shape, int16_t pointShift, int16_t scale, const Placement& at) {
    if (!FitsBuffers(shape))
        return false;
    const Placement& camera = Render().camera;
    Render().pointShift = pointShift;
    const ShortVector d = ScaledOffset(at.position, camera.position, scale);
    const ShortVector t = AlongRows(d, camera.matrix);
    const Placement toCamera{camera.matrix, {t.x, t.y, t.z}};
    TransformProjectPointsT(shape.vertexCount, shape.points, gCamera, gProjected, &toCamera,
                            pointShift);
    ListVisibleFaces(shape, pointShift, d);
    return true;
}

bool PrepareNear(const ShapeView& shape, int16_t pointShift, int16_t scale, int16_t nearShift,
                 const Placement& at) {
    if (!FitsBuffers(shape))
        return false;
    const Placement& camera = Render().camera;
    // The camera points are the vertices shifted by e - k: the light points'
    // depths are read back to world units with that shift.
    const auto cameraShift = static_cast<int16_t>(shape.scaleExponent - nearShift);
    Render().pointShift = cameraShift;
    const ShortVector d = ScaledOffset(at.position, camera.position, scale);
    const RotationMatrix toCameraAxes = Transposed(camera.matrix);
    const WorldPoint diff{ShiftBy(at.position.x - camera.position.x, nearShift),
                          ShiftBy(at.position.y - camera.position.y, nearShift),
                          ShiftBy(at.position.z - camera.position.z, nearShift)};
    Placement toCamera{toCameraAxes, {}};
    RotatePointsL(1, &diff, &toCamera.position, &toCameraAxes);
    TransformProjectPointsL(shape.vertexCount, shape.points, gCameraL, gProjected, &toCamera,
                            cameraShift);
    ListVisibleFaces(shape, pointShift, d);
    return true;
}

// The parts of the ground polygon: two per cut, each with room for the
// polygon buffer's points.
struct BandParts {
    uint8_t bytes[6][2 * kPolygonPoints];
    ShapeFace faces[4];
};
constinit BandParts gBands{};
constinit const ShapeFace* gBandList[kVisibleFaceCapacity + 4]{};

GroundBands NoBands(const CWorldObject*) {
    return GroundBands{0, {0, 0, 0}};
}
constinit GroundBandQuery gBandQuery = &NoBands;

// Cuts the first face into its bands and emits the list with the bands in
// its place.
void EmitGround(const ShapeView& shape, bool longForm, int32_t depthScale, const GroundBands& bands) {
    const ShapeFace* ground = shape.faceCount ? &shape.faces[0] : nullptr;
    uint16_t nextFree = shape.vertexCount;
    uint16_t bandCount = 0;
    // A ground with bad indices goes to the emitter whole, which drops and counts it.
    const bool cut = ground && bands.detail > 0 && ValidIndicesOf(shape, *ground);
    if (cut) {
        IndexList rest = ground->indices;
        uint16_t restCount = ground->vertexCount;
        const int16_t cuts = static_cast<int16_t>(std::min<int16_t>(bands.detail, 3));
        for (int16_t c = 0; c < cuts; ++c) {
            SplitFace nearPart{gBands.bytes[2 * c], kPolygonPoints, 0};
            SplitFace farPart{gBands.bytes[2 * c + 1], kPolygonPoints, 0};
            const int32_t by = std::clamp(depthScale, -62, 40);
            const int64_t scaled = by >= 0 ? int64_t{kGroundBandDepths[c]} << by
                                           : int64_t{kGroundBandDepths[c]} >> -by;
            if (longForm)
                SplitAtDepthL(Saturate(scaled), gCameraL, gProjected, &nextFree, kShapePointCapacity,
                              rest, restCount, &nearPart, &farPart);
            else
                SplitAtDepth(static_cast<int16_t>(scaled > 32767 ? 32767 : scaled), gCamera,
                             gProjected, &nextFree, kShapePointCapacity, rest, restCount, &nearPart,
                             &farPart);
            const uint16_t nearColour = c == 0 ? ground->colour : bands.colours[c - 1];
            if (nearPart.count)
                gBands.faces[bandCount++] = BandFace(nearColour, nearPart);
            if (!farPart.count)
                break;
            if (c == cuts - 1) {
                gBands.faces[bandCount++] = BandFace(bands.colours[c], farPart);
                break;
            }
            rest = farPart.List();
            restCount = farPart.count;
        }
    }
    if (!cut || bandCount == 0) {
        // Drawn whole, or nothing was left of it to draw.
        if (cut)
            RemoveGroundFace(ground);
        Emit(shape, longForm, gVisible.count, gVisible.faces, nextFree);
        return;
    }
    uint16_t n = 0;
    for (uint16_t i = 0; i < gVisible.count; ++i) {
        if (gVisible.faces[i] == ground) {
            for (uint16_t b = 0; b < bandCount; ++b)
                gBandList[n++] = &gBands.faces[b];
        } else {
            gBandList[n++] = gVisible.faces[i];
        }
    }
    Emit(shape, longForm, n, gBandList, nextFree);
}

} // namespace

void DrawStaticView(const ShapeView& shape, int16_t pointShift, int16_t scale, const Placement& at) {
    if (PrepareStatic(shape, pointShift, scale, at))
        Emit(shape, false);
}

void DrawPosedView(const ShapeView& shape, int16_t pointShift, int16_t scale, const Placement& at) {
    if (!FitsBuffers(shape))
        return;
    const Placement& camera = Render().camera;
    Render().pointShift = pointShift;
    Placement relative;
    RelativePlacement(&at, &camera, &relative, scale);
    TransformProjectPoints(shape.vertexCount, shape.points, gCamera, gProjected, &relative,
                           pointShift);
    const ShortVector d = ScaledOffset(at.position, camera.position, scale);
    ListVisibleFaces(shape, pointShift, AlongRows(d, at.matrix));
    Emit(shape, false);
}

void DrawNearView(const ShapeView& shape, int16_t pointShift, int16_t scale, int16_t nearShift,
                  const Placement& at) {
    if (PrepareNear(shape, pointShift, scale, nearShift, at))
        Emit(shape, true);
}

void SetGroundBandQuery(GroundBandQuery query) {
    gBandQuery = query ? query : &NoBands;
}

void DrawGroundBandsView(const ShapeView& shape, int16_t pointShift, int16_t scale,
                         const Placement& at, const GroundBands& bands) {
    if (PrepareStatic(shape, pointShift, scale, at))
        EmitGround(shape, false, scale, bands);
}

void DrawGroundBandsNearView(const ShapeView& shape, int16_t pointShift, int16_t scale,
                             int16_t nearShift, const Placement& at, const GroundBands& bands) {
    // The 32-bit camera points are in world units << nearShift: so are the depths.
    if (PrepareNear(shape, pointShift, scale, nearShift, at))
        EmitGround(shape, true, nearShift, bands);
}

void DrawGroundBands(CShapeInstance* instance) {
    const ShapeView shape = ViewOf(*instance);
    if (AskedPreDraw(shape))
        return;
    DrawGroundBandsView(shape, instance->pointShift, instance->drawScale,
                        DrawPlacement(*instance->owner), gBandQuery(instance->owner));
}

void DrawGroundBandsNear(CShapeInstance* instance) {
    const ShapeView shape = ViewOf(*instance);
    if (AskedPreDraw(shape))
        return;
    DrawGroundBandsNearView(shape, instance->pointShift, instance->drawScale, instance->nearShift,
                            DrawPlacement(*instance->owner), gBandQuery(instance->owner));
}

namespace {

MultiPointCache* NoCache(const CWorldObject*) {
    return nullptr;
}
constinit MultiCacheQuery gCacheQuery = &NoCache;

// The view-and-camera matrix of the billboards, made once per tick.
struct BillboardTurn {
    bool made;
    uint32_t tick;
    RotationMatrix matrix;
};
constinit BillboardTurn gBillboardTurn{};

bool SlotFits(const ShapeView& shape, const MultiCacheSlot& slot) {
    if (slot.points && slot.count >= shape.vertexCount && FitsBuffers(shape))
        return true;
    if (shape.vertexCount)
        ++RenderStatistics().shapesDropped;
    return false;
}

// Translates and projects the cached points and emits the faces listed
// against the eye offset.
void DrawCached(const ShapeView& shape, const MultiCacheSlot& slot, int16_t pointShift,
                const ShortVector& d, const ShortVector& faceEye) {
    const Placement& camera = Render().camera;
    Render().pointShift = pointShift;
    const ShortVector offset = AlongRows(d, camera.matrix);
    TranslateProjectPoints(shape.vertexCount, slot.points, gCamera, gProjected, &offset, pointShift);
    ListVisibleFaces(shape, pointShift, faceEye);
    Emit(shape, false);
}

MultiCacheSlot* SlotOf(CShapeInstance* instance) {
    MultiPointCache* cache = gCacheQuery(instance->owner);
    return cache && instance->level < 3 ? &cache->slots[instance->level] : nullptr;
}

} // namespace

void SetMultiCacheQuery(MultiCacheQuery query) {
    gCacheQuery = query ? query : &NoCache;
}

void DrawMultiView(const ShapeView& shape, MultiCacheSlot& slot, uint32_t tick, int16_t pointShift,
                   int16_t scale, const Placement& at) {
    if (!SlotFits(shape, slot))
        return;
    if (slot.tick != tick) {
        RotatePointsT(shape.vertexCount, shape.points, slot.points, &Render().camera.matrix);
        slot.tick = tick;
    }
    const ShortVector d = ScaledOffset(at.position, Render().camera.position, scale);
    DrawCached(shape, slot, pointShift, d, d);
}

void DrawMultiBillboardView(const ShapeView& shape, MultiCacheSlot& slot, uint32_t tick,
                            int16_t pointShift, int16_t scale, const Placement& at) {
    if (!SlotFits(shape, slot))
        return;
    const RenderState& r = Render();
    if (!gBillboardTurn.made || gBillboardTurn.tick != tick) {
        MulMatrixTransposed(&r.viewPlacement.matrix, &r.camera.matrix, &gBillboardTurn.matrix);
        gBillboardTurn.made = true;
        gBillboardTurn.tick = tick;
    }
    if (slot.tick != tick) {
        RotatePoints(shape.vertexCount, shape.points, slot.points, &gBillboardTurn.matrix);
        slot.tick = tick;
    }
    const ShortVector d = ScaledOffset(at.position, r.camera.position, scale);
    DrawCached(shape, slot, pointShift, d, AlongRows(d, r.viewPlacement.matrix));
}

void DrawMultiShape(CShapeInstance* instance) {
    const ShapeView shape = ViewOf(*instance);
    if (MultiCacheSlot* slot = SlotOf(instance))
        DrawMultiView(shape, *slot, CurrentTick(), instance->pointShift,
                      instance->drawScale, DrawPlacement(*instance->owner));
}

void DrawMultiBillboard(CShapeInstance* instance) {
    const ShapeView shape = ViewOf(*instance);
    if (MultiCacheSlot* slot = SlotOf(instance))
        DrawMultiBillboardView(shape, *slot, CurrentTick(), instance->pointShift,
                               instance->drawScale, DrawPlacement(*instance->owner));
}

void DrawWithGuests(CShapeInstance* instance) {
    if (!instance || !instance->owner || !Render().currentSpanView)
        return;
    const ShapeView shape = ViewOf(*instance);
    const CWorldObject& owner = *instance->owner;
    const Placement at = DrawPlacement(owner);
    const int32_t d = owner.drawKey;
    int32_t u = ShiftBy(d / 4 + d + owner.radius, shape.scaleExponent);
    int16_t s = 0;
    while ((static_cast<uint32_t>(u) & 0xFFFF8000u) != 0 && s < 31) {
        u >>= 1;
        ++s;
    }
    const ShortVector eye = ScaledOffset(at.position, Render().camera.position,
                                         static_cast<int16_t>(shape.scaleExponent - s));
    gVisible.Clear();
    BspCellFaceList(shape, 0, s, eye);
    CSpanView& view = *Render().currentSpanView;
    for (uint16_t i = 0; i < gVisible.count; ++i) {
        CNestCell* cell = NestCellAt(gVisible.faces[i]->cell);
        if (!cell)
            continue;
        const int16_t away = cell->eyeBehind ? cell->frontCount : cell->backCount;
        const int16_t toward = cell->eyeBehind ? cell->backCount : cell->frontCount;
        cell->farBase = view.Priority();
        view.SetPriority(static_cast<uint16_t>(view.Priority() + away));
        cell->nearBase = view.Priority();
        view.SetPriority(static_cast<uint16_t>(view.Priority() + toward));
    }
}

void DrawStaticShape(CShapeInstance* instance) {
    const ShapeView shape = ViewOf(*instance);
    if (AskedPreDraw(shape))
        return;
    DrawStaticView(shape, instance->pointShift, instance->drawScale, DrawPlacement(*instance->owner));
}

void DrawPosedShape(CShapeInstance* instance) {
    const ShapeView shape = ViewOf(*instance);
    if (AskedPreDraw(shape))
        return;
    DrawPosedView(shape, instance->pointShift, instance->drawScale, DrawPlacement(*instance->owner));
}

void DrawNearShape(CShapeInstance* instance) {
    const ShapeView shape = ViewOf(*instance);
    if (AskedPreDraw(shape))
        return;
    DrawNearView(shape, instance->pointShift, instance->drawScale, instance->nearShift,
                 DrawPlacement(*instance->owner));
}

void DrawShapeInstance(CShapeInstance* instance) {
    if (!instance || !instance->owner)
        return;
    const Choice c = Choose(*instance, true, true);
    Install(*instance, c, true);
    // The object's drawing has asked PreDraw already.
    const ShapeView shape = ViewOf(*instance);
    const Placement at = DrawPlacement(*instance->owner);
    if (c.method == &DrawNearShape)
        DrawNearView(shape, c.range.pointShift, c.range.scale, c.nearShift, at);
    else if (c.method == &DrawPosedShape)
        DrawPosedView(shape, c.range.pointShift, c.range.scale, at);
    else
        DrawStaticView(shape, c.range.pointShift, c.range.scale, at);
}

void SetDrawRange(CShapeInstance* instance, uint16_t keep) {
    if (!instance || !instance->owner)
        return;
    Install(*instance, Choose(*instance, false, false), keep == 0);
}

} // namespace sim
