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
#include "engine/objects/Fire.h"
#include "engine/objects/Shadow.h"
#include "engine/objects/Sparks.h"
#include "engine/objects/Spout.h"

#include <cstdlib>

namespace sim {
namespace {

CClassRecord<CDebris> gDebrisClass("CDebris");

bool IsWater(uint8_t kind) {
    return kind == 1 || kind == 6;
}

bool IsGround(uint8_t kind) {
    return kind == 0 || kind == 4 || kind == 5 || kind == 7 || kind == 8 || kind == 9;
}

int32_t Sign(int32_t v) {
    return v > 0 ? 1 : (v < 0 ? -1 : 0);
}

} // namespace

CDebris::CDebris(DefinitionNode* definition, int32_t id, const Placement& placement)
    : CPhysicalObject(definition, id, placement), lifespan(static_cast<int16_t>(8 * EffectRate())) {
    // 1.
    shadow = new CShapeHandle(definition, placement);
    hitPoints = 0;
    SetMoving(1);
    SetDynamicPose(1);
    // 2.
    const ShapeRecord* shape = definition ? definition->shapes[0] : nullptr;
    if (shape && shape->faces) {
        const int32_t shift = shape->scaleExponent - 4;
        for (int16_t f = 0; f < shape->faceCount; ++f) {
            const FaceRecord& face = shape->faces[f];
            const uint8_t type = static_cast<uint8_t>(face.surface >> 4);
            if (type == kDebrisContactFace) {
                for (int16_t k = 0; k < face.vertexCount; ++k) {
                    const ShortVector v = shape->points.At(face.indices.At(k));
                    const int16_t local[3] = {Clamp16(ToShape(v.x, -shift)), Clamp16(ToShape(v.y, -shift)),
                                              Clamp16(ToShape(v.z, -shift))};
                    if (contactCount < 255)
                        AddContactPoint(contactCount, local, 4);
                }
            } else if (type == kDebrisDirectionFace) {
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
    for (CShapeInstance* s : shapes) {
        if (!s || !s->faces)
            continue;
        for (uint16_t f = 0; f < s->faceCount; ++f) {
            if ((s->faces[f].part >> 4) == kDebrisContactFace)
                s->faces[f].flags = static_cast<uint16_t>(s->faces[f].flags | kFaceHidden);
        }
    }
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
    const int32_t f = EffectRate();
    const DefinitionNode* d = Definition();
    int32_t M = 0;
    if (d) {
        for (const Property p : d->properties)
            if (p.keyword() == Keywords().inertia && p.valueCount() >= 1)
                M += p.intValue(0);
    }
    if (M == 0) {
        SetMass((80000 / f) * 8 / f);
        // The divisor of the acceleration is the class's to set: the mass in
        // the units of its shift.
        mass = Clamp16(std::max<int32_t>(1, ((80000 / f) * 8 / f) >> massShift));
        sizeWord = Clamp16(7950 >> massShift);
        for (int i = 0; i < 3; ++i)
            inertia[4 * i] += sizeWord * 833 / 256;
        return;
    }
    SetMass(static_cast<int32_t>((int64_t{M} * 80 / f) * 8 / f));
    mass = Clamp16(std::max<int64_t>(1, ((int64_t{M} * 80 / f) * 8 / f) >> massShift));
    sizeWord = Clamp16((int64_t{M} * 8) >> massShift);
    for (const Property p : d->properties) {
        if (p.keyword() != Keywords().inertia || p.valueCount() < 4)
            continue;
        const int64_t m8 = (int64_t{8} * p.intValue(0)) >> massShift;
        const int64_t a = 10 * int64_t{p.intValue(1)}, b = 10 * int64_t{p.intValue(2)}, c = 10 * int64_t{p.intValue(3)};
        inertia[0] += static_cast<int32_t>((a * a + c * c) / 12 * m8 / 256);
        inertia[4] += static_cast<int32_t>((a * a + b * b) / 12 * m8 / 256);
        inertia[8] += static_cast<int32_t>((b * b + c * c) / 12 * m8 / 256);
    }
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
    const int32_t threshold = 4 * PerTick(2700);
    const int32_t ax = std::abs(velocity.x), ay = std::abs(velocity.y), az = std::abs(velocity.z);
    const int32_t big = ax > ay ? (ax > az ? ax : az) : (ay > az ? ay : az);
    const int32_t octagonal = big + (ax + ay + az - big) / 4;
    const bool hard = octagonal > threshold;
    bool bounced = false;
    int16_t* sum = ContactForceSum();
    for (uint8_t ci = 0; ci < contactCount; ++ci) {
        ContactRecord& r = contacts[ci];
        if (!r.touching)
            continue;
        r.touching = 0;
        sum[0] = sum[1] = sum[2] = 0;
        int16_t v[3];
        ContactPointVelocity(r, v);
        for (int s = 0; s < 3; ++s) {
            ContactSlot& slot = r.slots[s];
            if (slot.depth < 0 && deathTick == -1)
                deathTick = EffectTick() + lifespan;
            if (IsWater(static_cast<uint8_t>(slot.surface & 15)))
                slot.depth = kSlotEmpty;
            if (slot.depth < 0) {
                if (hard && !bounced) {
                    const int64_t dot = int64_t{slot.normal[0]} * velocity.x + int64_t{slot.normal[1]} * velocity.y +
                                        int64_t{slot.normal[2]} * velocity.z;
                    const int64_t j = -(5 * dot / 4) / 16384;
                    if (j >= threshold) {
                        velocity.x += static_cast<int32_t>(j * slot.normal[0] / 16384);
                        velocity.y += static_cast<int32_t>(j * slot.normal[1] / 16384);
                        velocity.z += static_cast<int32_t>(j * slot.normal[2] / 16384);
                        bounced = true;
                    }
                }
                GroundBounce(&r, s, v);
            } else {
                slot.depth = kSlotEmpty;
            }
        }
        AddForce(r.local, sum);
    }
}

void CDebris::Move() {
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
    if (CShadow* s = ShadowOf(shadow); s && Mode() != kModeAtRest) {
        // The supports are the large objects the contact pass found near
        // the piece's contact points: none while it flies high.
        CWorldObject* support = supports.Empty() ? nullptr : Support();
        s->SetGroundHeight(support ? SupportSurfaceHeight(support) : 0);
        s->SetPose(placement);
    }
}

int16_t CDebris::OnHit(CWorldObject* other, const WorldPoint*, const ShortVector*, uint16_t, uint8_t) {
    return other && (other->flags & kObjMovingObject) ? 1 : 0;
}

int16_t CDebris::CollideWith(CWorldObject* other, const WorldPoint* point, const ShortVector* normal, uint16_t colour,
                             uint8_t surface) {
    const uint8_t kind = static_cast<uint8_t>(surface & 15);
    const WorldPoint at = point ? *point : placement.position;
    const ShortVector n = normal ? *normal : ShortVector{0, 16384, 0};
    // 1.
    if (IsGround(kind)) {
        const int16_t v[3] = {PerTick(24300), 0, 0};
        const int16_t nn[3] = {n.x, n.y, n.z};
        SpawnSparks(nullptr, 0, at, 10, v, nn, kind, colour, 0, false);
    }
    // 2.
    if (IsWater(kind)) {
        const int32_t S = (int32_t{sizeWord} << massShift) / 256;
        const int32_t fall = PerTick(10800);
        const int32_t size = fall ? S - (velocity.y / 4) * S / fall : S;
        SpawnSpout(at, n, colour, Clamp16(size));
        Destroy();
        return 1;
    }
    // 3.
    if (debrisFlags & kDebrisBounce) {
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
}

CDebris* SpawnDebris(const WorldPoint& point, const ShortVector& normal, int16_t speed) {
    DefinitionNode* definition = EffectDefinition(kFxDebris);
    if (!definition)
        return nullptr;
    Placement at = kIdentityPlacement;
    const auto a1 = static_cast<BinaryAngle>(Random16());
    const auto a2 = static_cast<BinaryAngle>(Random16());
    const auto a3 = static_cast<BinaryAngle>(Random16());
    MatrixFromAngles(a1, a2, a3, &at.matrix);
    const int64_t size = definition->size;
    at.position = {point.x + static_cast<int32_t>(size * normal.x / 16384),
                   point.y + static_cast<int32_t>(size * normal.y / 16384),
                   point.z + static_cast<int32_t>(size * normal.z / 16384)};
    auto* piece = dynamic_cast<CDebris*>(SpawnEffect(definition, at));
    if (!piece)
        return nullptr;
    piece->launchDirection = normal;
    piece->Launch(speed);
    piece->spin.Random(-17);
    return piece;
}

} // namespace sim
