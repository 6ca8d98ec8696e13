// Contact points: the faces of nearby shapes and the ground plane y = 0
// under each contact point of a contact object, how deep the point is, and
// the surface it touches; objects whose path crossed y = 0; the face of an
// object under a point.
#include "engine/core/Collision.h"
#include "engine/core/CollisionState.h"

#include "engine/core/ContactObject.h"
#include "engine/core/EngineState.h"
#include "engine/core/Geometry.h"
#include "engine/core/Scenario.h"
#include "engine/core/ShapeInstance.h"
#include "engine/core/SurfacePlanes.h"

namespace sim {
namespace {

// Depth window of a touching point: from just under 10 units in front of
// the surface to just under 50 units behind it, in 1/16 units.
constexpr int32_t kDeepest = -959;
constexpr int32_t kShallowest = -1;
// Ground patches are missing from this mask but present in kNotUnder: TestContactPointsNear gives
// them a branch of their own, while FindFaceUnderDist passes over them.
constexpr uint16_t kNotContact = kFaceNoContact | kFaceHidden | kFaceLargeDots | kFaceFixedDots;
constexpr uint16_t kNotUnder = kFaceHidden | kFaceGroundPatch | kFaceLargeDots | kFaceFixedDots;
constexpr int32_t kMaxFaceVertices = 300;
// Supports re-queried within this distance of the object.
constexpr int32_t kSupportMargin = 2000;
constexpr int16_t kMaxSupports = 64;

// A contact count is a byte, so at most 255 rows are used. The store is shared by all pairs:
// PreparePoints skips the transform while ready is set, so ready must be false when a new pair
// starts.
int32_t gPointStore[256][3];
constinit PairPoints gPoints{gPointStore, 0, false};

CShapeInstance* FirstShape(CWorldObject* o) {
    for (CShapeInstance* s : o->shapes) {
        if (s)
            return s;
    }
    return nullptr;
}

int32_t ToShape(int32_t v, int e) {
    return ShiftBy(v, e);
}

// Row vector times the 14-bit matrix; adding 8192 before the shift rounds to nearest. The result
// is kept until kCollPointsRotated is cleared, so a change of the matrix or of a local point has
// to clear the flag, or stale points are tested.
void RotatePoints(CContactObject* a) {
    auto* m = static_cast<CMovingObject*>(a);
    if (m->collisionState & kCollPointsRotated)
        return;
    const auto& r = a->placement.matrix.m;
    for (uint8_t i = 0; i < a->contactCount; ++i) {
        ContactRecord& c = a->contacts[i];
        for (int j = 0; j < 3; ++j)
            c.rotated[j] = static_cast<int16_t>(
                (c.local[0] * r[0][j] + c.local[1] * r[1][j] + c.local[2] * r[2][j] + 8192) >> 14);
    }
    m->collisionState |= kCollPointsRotated;
}

// The surface the scenario gives where no face does.
void DefaultSurface(uint16_t* colour, uint8_t* surface) {
    const CScenario* s = CurrentScenario();
    *colour = s ? s->groundColourIndex[0] : 0;
    *surface = s ? s->defaultSurface : 3;
}

// Sorts by decreasing id, keeping the walk order among equal ids.
void SortByIdDescending(CWorldObject** list, int16_t n) {
    for (int16_t i = 1; i < n; ++i) {
        CWorldObject* o = list[i];
        int16_t k = i;
        // The strict comparison leaves equal ids in place. The order matters to
        // CheckContactPoints, where the first support with a face under a point claims it, so the
        // highest id wins, as in GroundPlaneImpact.
        while (k > 0 && list[k - 1]->id < o->id) {
            list[k] = list[k - 1];
            --k;
        }
        list[k] = o;
    }
}

// Whether the point (1/16 units, brought to test units by `shift`) lies in
// the face's outline (vertices brought to test units by `vertexShift`).
int16_t InFace(const CShapeInstance* shape, int32_t face, int axis, const int32_t p[3], int16_t shift,
               int16_t vertexShift, int32_t* distance) {
    ShortVector v[kMaxFaceVertices];
    const int16_t n = GetFaceVertices(shape, face, vertexShift, v, kMaxFaceVertices);
    const int32_t x = ShiftBy(p[0], -shift), y = ShiftBy(p[1], -shift), z = ShiftBy(p[2], -shift);
    // The outline is tested in the plane left when the normal's dominant axis is dropped, which
    // keeps the projected face from collapsing to a line. Just the XZ case can report a distance;
    // for the other axes *distance stays as the caller set it.
    switch (axis) {
    case 0: return PointInPolygonYZ(y, z, v, n);
    case 1: return distance ? PointInPolygonXZDist(x, z, v, n, distance) : PointInPolygonXZ(x, z, v, n);
    default: return PointInPolygonXY(x, y, v, n);
    }
}

} // namespace

PairPoints& CurrentPairPoints() {
    return gPoints;
}

// The offset is in 1/16 units, like the rotated points, and out needs room for contactCount rows.
void TransformContactPoints(CContactObject* a, const int32_t offset[3], int32_t (*out)[3]) {
    RotatePoints(a);
    for (uint8_t i = 0; i < a->contactCount; ++i) {
        for (int j = 0; j < 3; ++j)
            out[i][j] = a->contacts[i].rotated[j] + offset[j];
    }
}

// Brings the points of a into 1/16 units relative to b, once per pair. The positions are
// subtracted in 64 bits before the shift by 4: an object 3 units from b on an axis gets an offset
// of 48. False means that a is no contact object and there is nothing to test.
bool CCollisionPair::PreparePoints() {
    CContactObject* c = ContactOf(a);
    if (!c)
        return false;
    if (!gPoints.ready) {
        const int32_t offset[3] = {
            ShiftBy(int64_t{a->placement.position.x} - b->placement.position.x, 4),
            ShiftBy(int64_t{a->placement.position.y} - b->placement.position.y, 4),
            ShiftBy(int64_t{a->placement.position.z} - b->placement.position.z, 4),
        };
        TransformContactPoints(c, offset, gPoints.points);
        gPoints.count = c->contactCount;
        gPoints.ready = true;
    }
    return true;
}

void CCollisionPair::TestContactPoints(int32_t face, int16_t shift) {
    TestContactPointsNear(face, shift, nullptr);
}

// Tests each point against the face's plane first and its outline second, and keeps the deepest
// touch per dominant axis in the point's slots. With faceDistance given it also measures how far
// the points are from the outline, for a face that none of them is inside.
void CCollisionPair::TestContactPointsNear(int32_t face, int16_t shift, int32_t* faceDistance) {
    if (!PreparePoints())
        return;
    auto* c = static_cast<CContactObject*>(a);
    const ShapeFace& f = shape->faces[face];
    const Fix14* n = FaceNormal(face);
    const int16_t k0 = f.indices.At(0);
    // An index outside the shape's vertices falls back to the origin instead of reading past the
    // point cache.
    const ShortVector v0 = k0 >= 0 && k0 < shape->vertexCount ? shape->pointCache[k0] : ShortVector{0, 0, 0};
    const int64_t vx = ShiftBy(v0.x >> vertexShift, shift);
    const int64_t vy = ShiftBy(v0.y >> vertexShift, shift);
    const int64_t vz = ShiftBy(v0.z >> vertexShift, shift);
    const int16_t axis = ProjectionAxis(face);
    const bool near = faceDistance != nullptr;
    int32_t outline = 32767;
    bool anyInside = false;
    for (int32_t i = 0; i < gPoints.count; ++i) {
        const int32_t* p = gPoints.points[i];
        // The normal dotted with vertex minus point is positive behind the face. After the
        // division by 16384, d is the penetration in 1/16 units: 2 units behind gives d = 32 and
        // depth -192, 9 units in front gives d = -144 and depth -16.
        const double dot = static_cast<double>(n[0]) * static_cast<double>(vx - p[0]) +
                           static_cast<double>(n[1]) * static_cast<double>(vy - p[1]) +
                           static_cast<double>(n[2]) * static_cast<double>(vz - p[2]);
        const auto d = static_cast<int64_t>(dot / 16384.0);
        const int64_t depth = -160 - d;
        const bool inWindow = depth >= kDeepest && depth <= kShallowest;
        bool inside = false;
        // The outline test is skipped for points outside the depth window, except in near mode,
        // where it still runs until one point is inside because the outline distance is wanted as
        // well.
        if (inWindow || (near && !anyInside)) {
            inside = InFace(shape, face, axis, p, shift, vertexShift, near && axis == 1 ? &outline : nullptr) != 0;
            if (inside)
                anyInside = true;
        }
        if (inside && inWindow) {
            ContactRecord& r = c->contacts[i];
            const int slot = axis;
            // Deeper means more negative, so a slot is overwritten just by a deeper touch, and an
            // empty slot at 32767 yields to whatever lies in the window.
            if (r.slots[slot].depth > depth && !(f.flags & kNotContact)) {
                auto* m = static_cast<CMovingObject*>(a);
                m->collisionState |= kCollTouched;
                r.touching = 1;
                // A ground patch marks the slot as used with depth 0 and writes no surface or
                // normal. A real face, at -1 or below, can still replace it, and in slot 1 it
                // keeps CheckContactPoints from adding the ground plane for this point.
                if (f.flags & kFaceGroundPatch) {
                    if (r.slots[slot].depth > 0)
                        r.slots[slot].depth = 0;
                } else {
                    int32_t chosen = face;
                    int32_t steps = shape->faceCount;
                    // Walks the chain of faces linked to this one; the last whose outline holds
                    // the point supplies surface and colour, while normal and depth stay those of
                    // the first face. The step count ends the walk even if the links form a loop.
                    for (int32_t sub = f.nextFace; sub > 0 && sub < shape->faceCount && steps-- > 0;
                         sub = shape->faces[sub].nextFace) {
                        if (InFace(shape, sub, ProjectionAxis(sub), p, shift, vertexShift, nullptr))
                            chosen = sub;
                    }
                    const FaceRecord& record = shape->shape->faces[chosen];
                    ContactSlot& s = r.slots[slot];
                    s.surface = record.surface;
                    s.colour = record.colour;
                    s.normal[0] = n[0];
                    s.normal[1] = n[1];
                    s.normal[2] = n[2];
                    s.depth = static_cast<int16_t>(depth);
                }
            }
        }
        // Once a second or later point is outside and the outline distance exceeds the contact
        // range, the remaining points are not tested.
        if (near && i > 0 && !inside && (int64_t{outline} << 14) > contactRange)
            break;
    }
    // The distance is reported just when no point fell inside, in 14-bit fixed point (3 becomes
    // 49152), and it can raise the caller's value but not lower it.
    if (near && !anyInside) {
        const int32_t raised = ShiftBy(outline, 14);
        if (raised > *faceDistance)
            *faceDistance = raised;
    }
}

int32_t FindFaceUnder(CWorldObject* object, const WorldPoint* offset) {
    return FindFaceUnderDist(object, offset, nullptr);
}

// Looks straight down: the offset's y plays no part. On entry *distance is the present bound, and
// it is lowered when a nearer outline is met; a dead object, or one without a shape or point
// cache, leaves it untouched.
int32_t FindFaceUnderDist(CWorldObject* object, const WorldPoint* offset, int32_t* distance) {
    if (object->IsDead())
        return -1;
    CShapeInstance* shape = FirstShape(object);
    if (!shape || !shape->pointCache)
        return -1;
    const int e = static_cast<int16_t>(shape->scaleExponent);
    const int32_t x = ToShape(offset->x, e);
    const int32_t z = ToShape(offset->z, e);
    int32_t d = distance ? ToShape(*distance, e) : 0;
    int32_t found = -1;
    const int16_t* boxes = FaceBoxesOf(shape);
    // The walk runs from the last face to the first and stops at the first hit, so of overlapping
    // faces the one with the highest index is returned.
    for (int32_t f = shape->faceCount - 1; f >= 0; --f) {
        const ShapeFace& face = shape->faces[f];
        if (face.flags & kNotUnder)
            continue;
        if (boxes && (distance ? FaceBoxMissesXZDist(boxes + 6 * f, x, z, d) : FaceBoxMissesXZ(boxes + 6 * f, x, z)))
            continue;
        const int16_t in = distance ? PointInFaceXZDist(x, z, shape->pointCache, &face, shape->vertexCount, &d)
                                    : PointInFaceXZ(x, z, shape->pointCache, &face, shape->vertexCount);
        if (in) {
            found = f;
            break;
        }
    }
    if (distance) {
        const int32_t back = ShiftBy(d, -e);
        if (back < *distance)
            *distance = back;
    }
    return found;
}

// Finds where the step crossed y = 0 and reports the hit there. From y 30 to -10, dy is -40 and f
// is 12288, three quarters of the step; the height then comes out as 30 - 30 = 0.
void GroundPlaneImpact(CWorldObject* a) {
    auto* m = (a->flags & kObjMovingObject) ? MovingOf(a) : nullptr;
    if (!m)
        return;
    const WorldPoint& p0 = m->previous.position;
    const WorldPoint& p1 = a->placement.position;
    const auto dy = static_cast<int16_t>(p1.y - p0.y);
    // A drop that wraps to 0 in 16 bits ends on the ground at the end of
    // the step.
    int32_t f = 16384;
    if (dy != 0) {
        const int64_t q = int64_t{p0.y} * 16384 / dy;
        f = static_cast<int16_t>(q < 0 ? -q : q);
    }
    const WorldPoint c{p0.x + ((static_cast<int16_t>(p1.x - p0.x) * f + 8192) >> 14),
                       p0.y + ((static_cast<int16_t>(p1.y - p0.y) * f + 8192) >> 14),
                       p0.z + ((static_cast<int16_t>(p1.z - p0.z) * f + 8192) >> 14)};
    // A large object's face under the point gives the surface; where there
    // is none, the terrain's (a tile is not a large object), and where
    // there is no terrain either, the scenario's default.
    uint16_t colour = 0;
    uint8_t surface = 0;
    SurfaceAt(c.x, c.z, &colour, &surface, nullptr, 1);
    CWorldObject* near[kMaxSupports];
    const int16_t n = NearbyLargeObjects(a, near, kMaxSupports);
    CWorldObject* winner = nullptr;
    for (int16_t i = 0; i < n; ++i) {
        CWorldObject* b = near[i];
        // Objects farther off than one and a quarter radii are skipped before the costlier face
        // search: a radius of 400 reaches 500 units.
        if (ApproxDistance(&c, &b->placement.position) >= b->radius + b->radius / 4)
            continue;
        const WorldPoint o{c.x - b->placement.position.x, c.y - b->placement.position.y,
                           c.z - b->placement.position.z};
        const int32_t face = FindFaceUnder(b, &o);
        if (face < 0 || (winner && winner->id >= b->id))
            continue;
        winner = b;
        const FaceRecord& record = FirstShape(b)->shape->faces[face];
        colour = record.colour;
        surface = record.surface;
    }
    const ShortVector up{0, static_cast<int16_t>(kFix14One), 0};
    a->CollideWith(nullptr, &c, &up, colour, surface);
}

// Adds the ground plane to slot 1 of points that no face has filled, then finds the surface byte
// and colour for them, so the face tests of the tick have to come first.
void CheckContactPoints(CWorldObject* a) {
    auto* m = (a->flags & kObjMovingObject) ? MovingOf(a) : nullptr;
    if (!m)
        return;
    const int32_t y = a->placement.position.y;
    const auto groundCheck = [&] {
        if (y < 0 && m->previous.position.y >= 0 && !a->IsDead() && !(m->collisionState & kCollFaceHit))
            GroundPlaneImpact(a);
    };
    CContactObject* c = ContactOf(a);
    if (!c) {
        groundCheck();
        return;
    }
    // At a height of its radius or more the object cannot reach the ground, so the supports are
    // let go instead of being kept in use.
    if (c->contactCount == 0 || y < 0 || y >= a->radius) {
        groundCheck();
        if (!c->supports.Empty())
            c->ReleaseSupports();
        return;
    }
    RotatePoints(c);
    // Folds the object's height and the 160 bias into one term. With y = 12, lift is 32; a point
    // 2.5 units below the centre has rotated[1] = -40 and depth -8, which is 9.5 units above the
    // ground.
    const int32_t lift = (y - 10) * 16;
    uint8_t touching[256];
    uint8_t other[256];
    int32_t touchingCount = 0;
    int32_t otherCount = 0;
    for (uint8_t i = 0; i < c->contactCount; ++i) {
        ContactRecord& r = c->contacts[i];
        if (r.touching && r.slots[1].depth != kSlotEmpty)
            continue;
        const int32_t v = r.rotated[1] + lift;
        if (v >= kDeepest && v <= kShallowest) {
            m->collisionState |= kCollTouched;
            r.touching = 1;
            r.slots[1].depth = static_cast<int16_t>(v);
            r.slots[1].normal[0] = 0;
            r.slots[1].normal[1] = static_cast<Fix14>(kFix14One);
            r.slots[1].normal[2] = 0;
            touching[touchingCount++] = i;
        } else {
            other[otherCount++] = i;
        }
    }
    if (touchingCount == 0)
        return;

    // The supports: re-queried when the object went far or the scene
    // changed.
    const WorldPoint& at = a->placement.position;
    // While the object has moved less than contactClearance since the last scan, no other face can
    // have come under its points, so the surfaces already in the slots stand.
    if (gEngine.frameDone && ApproxDistance(&at, &c->lastSupportQuery) < kSupportMargin + 1) {
        if (ApproxDistance(&at, &c->lastContactCheck) < c->contactClearance)
            return;
    } else {
        CWorldObject* found[kMaxSupports];
        const int16_t n = NearbyLargeObjectsWithin(a, found, kMaxSupports, kSupportMargin);
        SortByIdDescending(found, n);
        // The old supports let go; their array is kept for the new ones.
        for (CWorldObject* s : c->supports)
            s->useCount = static_cast<uint16_t>(s->useCount - 1);
        c->supports.Truncate(0);
        for (int16_t i = 0; i < n; ++i) {
            // The use is added after the append succeeds, so each entry in the list matches one
            // use even when the heap runs out.
            if (!c->supports.Append(found[i]))
                break;
            found[i]->useCount = static_cast<uint16_t>(found[i]->useCount + 1);
        }
        c->lastSupportQuery = at;
    }

    // Starts at the maximum and is lowered by each distance measured below, ending as the travel
    // allowed before the next scan.
    c->contactClearance = 2147483647;
    uint16_t colour;
    uint8_t surface;
    DefaultSurface(&colour, &surface);
    for (CWorldObject* s : c->supports) {
        for (int32_t k = 0; k < touchingCount;) {
            ContactRecord& r = c->contacts[touching[k]];
            const WorldPoint o{at.x - s->placement.position.x + (r.rotated[0] >> 4),
                               at.y - s->placement.position.y + (r.rotated[1] >> 4),
                               at.z - s->placement.position.z + (r.rotated[2] >> 4)};
            // Distance beyond one and a quarter radii: 620 units from a support of radius 400
            // leaves 120, which then limits the clearance.
            const int32_t beyond = ApproxLength(o.x, o.y, o.z) - s->radius - s->radius / 4;
            if (beyond >= 0) {
                if (beyond < c->contactClearance)
                    c->contactClearance = beyond;
                ++k;
                continue;
            }
            const int32_t face = FindFaceUnderDist(s, &o, &c->contactClearance);
            if (face < 0) {
                ++k;
                continue;
            }
            const FaceRecord& record = FirstShape(s)->shape->faces[face];
            surface = record.surface;
            colour = record.colour;
            r.slots[1].surface = surface;
            r.slots[1].colour = colour;
            // The point is settled, so it leaves the list and later supports do not see it; k
            // stays put because the next point has moved into its place.
            for (int32_t j = k + 1; j < touchingCount; ++j)
                touching[j - 1] = touching[j];
            --touchingCount;
        }
    }
    c->lastContactCheck = at;
    // Points over no support take the last surface found on one, or the scenario's default if none
    // was found. The points not touching get the same values.
    for (int32_t k = 0; k < touchingCount; ++k) {
        c->contacts[touching[k]].slots[1].surface = surface;
        c->contacts[touching[k]].slots[1].colour = colour;
    }
    for (int32_t k = 0; k < otherCount; ++k) {
        c->contacts[other[k]].slots[1].surface = surface;
        c->contacts[other[k]].slots[1].colour = colour;
    }
}

} // namespace sim
