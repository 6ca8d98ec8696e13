#include "engine/objects/Debris.h"

#include <algorithm>

#include "engine/core/ClassInfo.h"
#include "engine/core/Geometry.h"
#include "engine/core/Keywords.h"
#include "engine/core/Matrix.h"
#include "engine/core/Random.h"
#include "engine/core/RateConstants.h"
#include "engine/core/ShapeHandle.h"
#include "engine/core/ShapeInstance.h"
#include "engine/core/World.h"
#include "engine/objects/ContactBounce.h"
#include "engine/objects/Fire.h"
#include "engine/objects/Shadow.h"
#include "engine/objects/Sparks.h"
#include "engine/objects/Spout.h"
#include "engine/core/EffectProbe.h"
#include "engine/core/ObjectProbe.h"
#include "engine/render/SceneManager.h"

#include <cstdlib>
#include <type_traits>
#include <typeinfo>

namespace sim {
namespace {

CClassRecord<CDebris> gDebrisClass("CDebris");

int32_t Sign(int32_t v) {
    return v > 0 ? 1 : (v < 0 ? -1 : 0);
}

} // namespace

CDebris::CDebris(DefinitionNode* definition, int32_t id, const Placement& placement)
    : CPhysicalObject(definition, id, placement), lifespan(static_cast<int16_t>(8 * EffectRate())) {
    // 1.
    shadow = new CShapeHandle(definition, placement);
    shadowObject = ShadowOf(shadow);
    hitPoints = 0;
    SetMoving(1);
    SetDynamicPose(1);
    // 2.
    const ShapeRecord* shape = definition ? definition->shapes[0] : nullptr;
    AddFaceContactPoints(*this, shape, kDebrisContactFace);
    if (shape && shape->faces) {
        for (int16_t f = 0; f < shape->faceCount; ++f) {
            const FaceRecord& face = shape->faces[f];
            if (static_cast<uint8_t>(face.surface >> 4) != kDebrisDirectionFace)
                continue;
            const int32_t extra = int32_t{shape->vertexCount} + f;
            if (static_cast<uint32_t>(extra) < shape->points.Count()) {
                const ShortVector n = shape->points.At(extra);
                const auto& m = placement.matrix.m;
                const auto axis = [&](int j) {
                    return Clamp16(-((n.x * m[0][j] + n.y * m[1][j] + n.z * m[2][j] + 8192) >> 14));
                };
                launchDirection = {axis(0), axis(1), axis(2)};
            }
        }
    }
    // 3.
    UpdateMass();
}

CDebris::~CDebris() {
    delete shadow;
    shadow = nullptr;
}

void CDebris::BuildShapes(int16_t flag) {
    CPhysicalObject::BuildShapes(flag);
    // The contact faces are the piece's feet, never drawn.
    HideFaceTypes(*this, 1u << kDebrisContactFace);
}

void CDebris::ApplyProperties(const PropertyList& entries) {
    CPhysicalObject::ApplyProperties(entries);
    const KeywordAtoms& k = Keywords();
    const int16_t f = EffectRate();
    for (const Property p : entries) {
        const uint16_t key = p.keyword();
        const uint16_t n = p.valueCount();
        if (key == k.spin && n >= 1) {
            spin.Random(static_cast<int16_t>(p.intValue(0) - 22));
        } else if (key == k.vel0 && n >= 1) {
            const int32_t v = n >= 2 ? RandomBetween(p.intValue(0), p.intValue(1)) : p.intValue(0);
            Launch(Clamp16(int64_t{v} * 270 / f));
        } else if (key == k.drag && n >= 1) {
            drag = Clamp16(4096 - int64_t{p.intValue(0)} * 2048 / 100);
        } else if (key == k.lifespan && n >= 1) {
            lifespan = Clamp16(int64_t{p.intValue(0)} * f);
        } else if (key == k.stiffness && n >= 1) {
            for (uint8_t i = 0; i < contactCount; ++i)
                contacts[i].word = p.value(0);
        } else if (key == k.fireTrail) {
            if (n == 0 || static_cast<int32_t>(Random16() % 100) < p.intValue(0))
                debrisFlags |= kDebrisFireTrail;
        } else if (key == k.noSmoke) {
            debrisFlags |= kDebrisNoSmoke;
        } else if (key == k.bounce) {
            debrisFlags |= kDebrisBounce;
        } else if (key == k.explode) {
            debrisFlags |= kDebrisExplode;
        }
    }
}

void CDebris::InertiaQuery(int32_t inertia[9]) {
    sizeWord = DefinitionInertia(*this, inertia);
}

void CDebris::Launch(int16_t speed) {
    SetExtraRadius(speed / 16);
    velocity = {0, 0, 0};
    AddImpulse(launchDirection.x, launchDirection.y, launchDirection.z, speed);
}

void CDebris::Tick() {
    // 1.  A piece whose lifespan ran out goes even when its death tick was
    // passed without an update (a lifespan of 0 gives the tick of contact).
    if ((deathTick != -1 && EffectTick() >= deathTick) || jitter > 3) {
        Destroy();
        return;
    }
    // 2.
    CPhysicalObject::Tick();
    if (IsDead())
        return;
    // 3.
    if (drag) {
        velocity.x = static_cast<int32_t>(int64_t{velocity.x} * drag / 4096);
        velocity.y = static_cast<int32_t>(int64_t{velocity.y} * drag / 4096);
        velocity.z = static_cast<int32_t>(int64_t{velocity.z} * drag / 4096);
    }
    // 4.
    if (debrisFlags & kDebrisFireTrail) {
        const int64_t sq = int64_t{velocity.x} * velocity.x + int64_t{velocity.y} * velocity.y +
                           int64_t{velocity.z} * velocity.z;
        const int32_t L = ISqrt(static_cast<int32_t>(sq > INT32_MAX ? INT32_MAX : sq)) / 4;
        if (L > PerTick(1350)) {
            const WorldPoint next{placement.position.x + velocity.x / 64, placement.position.y + velocity.y / 64,
                                  placement.position.z + velocity.z / 64};
            AttachFireTrail(this, 1, next);
            if (!(debrisFlags & kDebrisNoSmoke)) {
                const int16_t centre[3] = {0, 0, 0};
                smokeIntensity = 3;
                EmitSparks(centre, &smokeIntensity, &placement, 0);
            }
        } else {
            debrisFlags = static_cast<uint16_t>(debrisFlags & ~kDebrisFireTrail);
        }
    }
    // 5.
    if (collisionState & kCollTouched)
        Contacts();
    // 6.
    collisionState = static_cast<uint8_t>(collisionState & ~(kCollTouched | kCollPointsRotated | kCollFaceHit));
}

void CDebris::Contacts() {
    // The piece's time runs from its first touch of a surface.
    CContactBounce bounce(*this, {.sinksInWater = true, .rebound = 4 * PerTick(2700), .reboundAtLeast = true});
    bounce.Pass();
    if (bounce.below && deathTick == -1)
        deathTick = EffectTick() + lifespan;
}

void CDebris::Move() {
    // The lines of the shadow that its pose writes are asked for before the
    // piece's own move, which they then overlap (hints only).
    if (const CShadow* ahead = shadowObject) {
        __builtin_prefetch(&ahead->placement, 1);
        __builtin_prefetch(&ahead->previous, 1);
        __builtin_prefetch(&ahead->groundHeight, 1);
    }
    const WorldPoint before = velocity;
    CPhysicalObject::Move();
    if (IsDead())
        return;
    const bool flipped = Sign(before.x) * Sign(velocity.x) < 0 || Sign(before.y) * Sign(velocity.y) < 0 ||
                         Sign(before.z) * Sign(velocity.z) < 0;
    if (flipped)
        jitter = static_cast<int8_t>(jitter < 127 ? jitter + 1 : 127);
    else if (jitter > 0)
        jitter = static_cast<int8_t>(jitter - 1);
    if (CShadow* s = shadowObject; s && Mode() != kModeAtRest) {
        // The supports are the large objects the contact pass found near
        // the piece's contact points: none while it flies high.
        CWorldObject* support = supports.Empty() ? nullptr : Support();
        s->SetGroundHeight(support ? SupportSurfaceHeight(support) : 0);
        s->SetPose(placement);
    }
}

bool CDebris::MoveStaysQuietNow() const {
    // The body's step (not at rest) changes the vertical speed by one
    // 16-bit acceleration at most before the moving object's move adds it
    // to the height, which destroys a piece that falls below the lowest
    // height: quiet only where even the largest fall keeps the piece above
    // it.  The rest of the move (the step's turn, the jitter, the support's
    // surface height from the surface cache and the terrain list, the
    // shadow's pose) reads and writes the piece, its shadow, its support's
    // use count and the surface cache, never the rings.
    const int64_t fallest = int64_t{velocity.y} - (Mode() != kModeAtRest ? 32768 : 0);
    return int64_t{placement.position.y} + ((fallest + 32) >> 6) >= kLowestHeight &&
           (rangeCountdown - 1 > 0 || !ObjectProbeSet());
}

// A fire trail moves as the moving object does; the pieces and the shadows
// say when their own moves stay quiet.  Their moves are short (a piece
// passes few others a tick), so their re-sorts are put off only where the
// ring is merged.
static_assert(std::is_same_v<decltype(&CFireTrail::Move), void (CMovingObject::*)()>,
              "a fire trail with a move of its own may read the scene's rings as it moves");

void InitEffectMoves() {
    AddQuietMoverClass(&typeid(CFireTrail), nullptr, PutOff::kToMerge);
    AddQuietMoverClass(
        &typeid(CDebris),
        [](const CMovingObject* moving) { return static_cast<const CDebris*>(moving)->MoveStaysQuietNow(); },
        PutOff::kToMerge);
    AddQuietMoverClass(
        &typeid(CShadow),
        [](const CMovingObject* moving) { return static_cast<const CShadow*>(moving)->MoveStaysQuietNow(); },
        PutOff::kToMerge);
}

int16_t CDebris::OnHit(CWorldObject* other, const WorldPoint*, const ShortVector*, uint16_t, uint8_t) {
    return other && (other->flags & kObjMovingObject) ? 1 : 0;
}

int16_t CDebris::CollideWith(CWorldObject* other, const WorldPoint* point, const ShortVector* normal, uint16_t colour,
                             uint8_t surface) {
    // 1., 2.
    if (StrikeSplash(*this, sizeWord, point, normal, colour, surface)) {
        Destroy();
        return 1;
    }
    // 3.
    if (debrisFlags & kDebrisBounce) {
        const WorldPoint at = point ? *point : placement.position;
        const ShortVector n = normal ? *normal : ShortVector{0, 16384, 0};
        const int64_t dot = int64_t{n.x} * velocity.x + int64_t{n.y} * velocity.y + int64_t{n.z} * velocity.z;
        const int64_t j = -(5 * dot / 4) / 16384;
        velocity.x += static_cast<int32_t>(j * n.x / 16384);
        velocity.y += static_cast<int32_t>(j * n.y / 16384);
        velocity.z += static_cast<int32_t>(j * n.z / 16384);
        placement.position = {at.x + static_cast<int32_t>(int64_t{radius} * n.x / 16384),
                              at.y + static_cast<int32_t>(int64_t{radius} * n.y / 16384),
                              at.z + static_cast<int32_t>(int64_t{radius} * n.z / 16384)};
        return 1;
    }
    if (debrisFlags & kDebrisExplode)
        return CPhysicalObject::CollideWith(other, point, normal, colour, surface);
    Destroy();
    return 1;
}

void CDebris::Destroy() {
    if (IsDead())
        return;
    CPhysicalObject::Destroy();
    if (shadow)
        shadow->Release();
    shadowObject = nullptr;
}

CDebris* SpawnDebris(const WorldPoint& point, const ShortVector& normal, int16_t speed) {
    ReportEffect(EffectSpawn::Debris);
    DefinitionNode* definition = EffectDefinition(kFxDebris);
    if (!definition)
        return nullptr;
    auto* piece = dynamic_cast<CDebris*>(SpawnEffect(definition, ThrownPlacement(*definition, point, normal)));
    if (!piece)
        return nullptr;
    piece->launchDirection = normal;
    piece->Launch(speed);
    piece->spin.Random(-17);
    return piece;
}

} // namespace sim
