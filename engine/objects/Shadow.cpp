/*
 * Lays a flat copy of a shape on the ground beneath its owner. The constructor fills an untouched
 * point set, source_, and a working set, points; a change of ground normal tilts the first into
 * the second and publishes the result to the shape instance's private cache. SetPose then takes
 * over the owner's placement at the stored ground height, so SetGroundHeight has to run before it.
 * The tilt lives in the points and the heading in the matrix, which Reproject rebuilds in SetPose
 * on network runs and in PreDraw otherwise.
 */
#include "engine/objects/Shadow.h"

#include "engine/core/BlockFloat.h"
#include "engine/core/ClassInfo.h"
#include "engine/core/EngineState.h"
#include "engine/core/ObjectProbe.h"
#include "engine/core/ShapeHandle.h"
#include "engine/core/ShapeInstance.h"
#include "engine/render/SceneManager.h"

namespace sim {
namespace {

CClassRecord<CShadow> gShadowClass("CShadow");

// p . m (row vectors), rounded.
ShortVector Turn(const ShortVector& p, const RotationMatrix& m) {
    const auto axis = [&](int j) {
        return Clamp16((p.x * m.m[0][j] + p.y * m.m[1][j] + p.z * m.m[2][j] + 8192) >> 14);
    };
    return {axis(0), axis(1), axis(2)};
}

} // namespace

CShadow* ShadowOf(const CShapeHandle* handle) {
    CWorldObject* object = handle ? handle->Object() : nullptr;
    return object && object->isShadow ? static_cast<CShadow*>(object) : nullptr;
}

CShadow::CShadow(DefinitionNode* definition, int32_t id, const Placement& placement)
    : CMovingEffect(definition, id, placement) {
    isShadow = true;
    SetMoving(1);
    EnablePreDraw(1);
    faceMode = EffectFaces::kAsDefined;
    const DefinitionNode* def = Definition();
    const ShapeRecord* shape = def ? def->shapes[0] : nullptr;
    const auto n = static_cast<uint16_t>(shape ? shape->points.Count() : 0);
    source_.Reserve(n, shape, n);
    source_.SetCount(n);
    points.Reserve(n, shape, n);
    points.SetCount(n);
    groundHeight = 0;
    previousPosition = placement.position;
}

void CShadow::Publish() {
    // Points and face normals together, as laid on the ground.
    const DefinitionNode* def = Definition();
    const ShapeRecord* shape = def ? def->shapes[0] : nullptr;
    CShapeInstance* instance = shapes[0];
    if (!instance || !shape || points.Count() == 0)
        return;
    // A private cache with enough records is reused; otherwise a new one is made, so the
    // const_cast never writes into a cache that is not private.
    ShortVector* cache = instance->CacheIsPrivate() && instance->PointRecords() >= points.Count()
                             ? const_cast<ShortVector*>(instance->pointCache)
                             : instance->ReplacePrivateCache(points.Count());
    if (!cache)
        return;
    for (uint16_t i = 0; i < points.Count(); ++i)
        cache[i] = points[i];
}

void CShadow::SetGroundHeight(int32_t height) {
    // The shadow lies 20 units above the ground. The sum is 64-bit so that a height near INT32_MAX
    // cannot wrap before it is clamped.
    const int64_t h = int64_t{height} + 20;
    groundHeight = h < kLowestShadow ? kLowestShadow : static_cast<int32_t>(h > INT32_MAX ? INT32_MAX : h);
}

void CShadow::SetGroundNormal(const ShortVector& n) {
    if (n.x == groundNormal.x && n.y == groundNormal.y && n.z == groundNormal.z)
        return;
    ++recaches;
    groundNormal = n;
    // L is the sine of the slope and n.y its cosine, in 1/16384. A normal of (8192, 14189, 0)
    // gives L = 8192, a 30 degree tilt about the horizontal axis (0, 0, -16384). Starting from
    // source_ each time keeps rounding from piling up.
    const int32_t L = ISqrt(int32_t{n.x} * n.x + int32_t{n.z} * n.z);
    if (L == 0) {
        for (uint16_t i = 0; i < points.Count(); ++i)
            points[i] = source_[i];
    } else {
        const ShortVector axis{Clamp16(int32_t{n.z} * 16384 / L), 0, Clamp16(-int32_t{n.x} * 16384 / L)};
        RotationMatrix tilt;
        MatrixFromAxisSinCos(&axis, Clamp16(L), n.y, &tilt);
        for (uint16_t i = 0; i < points.Count(); ++i)
            points[i] = Turn(source_[i], tilt);
    }
    Publish();
}

void CShadow::SetPose(const Placement& owner) {
    // The old position must be saved before the owner's placement overwrites it.
    previousPosition = placement.position;
    previous.position = placement.position;
    placement = owner;
    placement.position.y = groundHeight;
    if (flags & kObjSeparateDisplay)
        SetSeparateDisplay(0);
    const zabi::SimInfo* info = gEngine.blocks.simInfo;
    if (info && info->networkRun)
        Reproject();
}

void CShadow::Reproject() {
    const int32_t fx = placement.matrix.m[2][0];
    const int32_t fz = placement.matrix.m[2][2];
    // Only the horizontal part of the forward axis counts, so pitch and roll drop out: fx = 8192,
    // fz = 0 scales to sine 16384, cosine 0. A vertical nose has no heading and gets the identity.
    const int32_t L = ISqrt(fx * fx + fz * fz);
    if (L == 0) {
        placement.matrix = kIdentityMatrix;
        return;
    }
    MatrixFromAxisSinCos(&groundNormal, Clamp16(fx * 16384 / L), Clamp16(fz * 16384 / L), &placement.matrix);
}

int16_t CShadow::PreDraw(int16_t) {
    const zabi::SimInfo* info = gEngine.blocks.simInfo;
    if (!info || !info->networkRun)
        Reproject();
    previous.matrix = placement.matrix;
    return 0;
}

CShadow::~CShadow() {
    // From here on the object is a moving effect being destroyed.
    isShadow = false;
}

void CShadow::Move() {
    if (placement.position.y < kLowestShadow) {
        Destroy();
        return;
    }
    rangeCountdown = static_cast<int16_t>(rangeCountdown - 1);
    if (rangeCountdown <= 0) {
        ReportObjectCall({ObjectCall::Range, this});
        UpdateMainEyepointRange(this);
    }
}

bool CShadow::MoveStaysQuietNow() const {
    // Move reads the shadow's own height and, when due, makes the range
    // test; it destroys a shadow below the lowest height.
    return placement.position.y >= kLowestShadow && (rangeCountdown - 1 > 0 || !ObjectProbeSet());
}

} // namespace sim
