/*
 * Gives a body its mass, its contact points and its answer to the ground. DefinitionInertia sets
 * the mass shift and returns the size word from which StrikeSplash sizes a spout, and
 * AddFaceContactPoints adds the contacts that Pass walks. A CContactBounce serves one pass: its
 * constructor decides from the velocity whether a rebound is due, and Slots spends that rebound at
 * most once. The caller reads `below` afterwards, as CDebris::Contacts does to start a piece's
 * lifespan.
 */
#include "engine/objects/ContactBounce.h"

#include "engine/core/Keywords.h"
#include "engine/core/Matrix.h"
#include "engine/core/Random.h"
#include "engine/core/RateConstants.h"
#include "engine/core/ShapeInstance.h"
#include "engine/core/World.h"
#include "engine/objects/Effect.h"
#include "engine/objects/Sparks.h"
#include "engine/objects/Spout.h"

#include <algorithm>
#include <cstdlib>

namespace sim {
namespace {

bool IsWater(uint8_t kind) {
    return kind == 1 || kind == 6;
}

// Estimates a length without a root: the largest component plus a quarter of the other two. (300,
// -400, 0) gives 400 + 300 / 4 = 475, where the true length is 500.
int32_t Octagonal(const WorldPoint& v) {
    const int32_t ax = std::abs(v.x), ay = std::abs(v.y), az = std::abs(v.z);
    const int32_t big = ax > ay ? (ax > az ? ax : az) : (ay > az ? ay : az);
    return big + (ax + ay + az - big) / 4;
}

} // namespace

int16_t DefinitionInertia(CPhysicalObject& body, int32_t inertia[9]) {
    const int32_t f = EffectRate();
    const DefinitionNode* d = body.Definition();
    int32_t M = 0;
    if (d) {
        for (const Property p : d->properties)
            if (p.keyword() == Keywords().inertia && p.valueCount() >= 1)
                M += p.intValue(0);
    }
    // The body's mass is kept shifted by its mass shift (the rigid body's
    // SetMass gives only the shift): the divisor of its acceleration.
    if (M == 0) {
        body.SetMass((80000 / f) * 8 / f);
        body.mass = Clamp16(std::max<int32_t>(1, ((80000 / f) * 8 / f) >> body.massShift));
        const int16_t sizeWord = Clamp16(7950 >> body.massShift);
        for (int i = 0; i < 3; ++i)
            inertia[4 * i] += sizeWord * 833 / 256;
        return sizeWord;
    }
    // A non-zero M can only come from entries of d, so d is not null from here on. SetMass must
    // run before massShift is read below.
    body.SetMass(static_cast<int32_t>((int64_t{M} * 80 / f) * 8 / f));
    body.mass = Clamp16(std::max<int64_t>(1, ((int64_t{M} * 80 / f) * 8 / f) >> body.massShift));
    const int16_t sizeWord = Clamp16((int64_t{M} * 8) >> body.massShift);
    for (const Property p : d->properties) {
        if (p.keyword() != Keywords().inertia || p.valueCount() < 4)
            continue;
        const int64_t m8 = (int64_t{8} * p.intValue(0)) >> body.massShift;
        // The inertia of a solid box, m(p² + q²) / 12 about each axis, with a along z, b along x
        // and c along y. Entries add up, each with its own mass. For a mass of 100, a shift of 0
        // and a = c = 60, m8 is 800 and inertia[0] grows by 7200 / 12 * 800 / 256 = 1875.
        const int64_t a = 10 * int64_t{p.intValue(1)}, b = 10 * int64_t{p.intValue(2)}, c = 10 * int64_t{p.intValue(3)};
        inertia[0] += static_cast<int32_t>((a * a + c * c) / 12 * m8 / 256);
        inertia[4] += static_cast<int32_t>((a * a + b * b) / 12 * m8 / 256);
        inertia[8] += static_cast<int32_t>((b * b + c * c) / 12 * m8 / 256);
    }
    return sizeWord;
}

int AddFaceContactPoints(CPhysicalObject& body, const ShapeRecord* shape, uint8_t faceType) {
    if (!shape || !shape->faces)
        return 0;
    int added = 0;
    const int32_t shift = shape->scaleExponent - 4;
    for (int16_t f = 0; f < shape->faceCount; ++f) {
        const FaceRecord& face = shape->faces[f];
        if (static_cast<uint8_t>(face.surface >> 4) != faceType)
            continue;
        for (int16_t k = 0; k < face.vertexCount; ++k) {
            const ShortVector v = shape->points.At(face.indices.At(k));
            const int16_t local[3] = {Clamp16(ToShape(v.x, -shift)), Clamp16(ToShape(v.y, -shift)),
                                      Clamp16(ToShape(v.z, -shift))};
            // A vertex shared by two matching faces is offered once for each. The limit also lets
            // Pass end: its 8-bit index could never reach a count of 256.
            if (body.contactCount < 255 && body.AddContactPoint(body.contactCount, local, 4))
                ++added;
        }
    }
    return added;
}

void HideFaceTypes(CWorldObject& object, uint16_t faceTypes) {
    for (CShapeInstance* s : object.shapes) {
        if (!s || !s->faces)
            continue;
        for (uint16_t f = 0; f < s->faceCount; ++f) {
            if (faceTypes & (1u << (s->faces[f].part >> 4)))
                s->faces[f].flags = static_cast<uint16_t>(s->faces[f].flags | kFaceHidden);
        }
    }
}

CContactBounce::CContactBounce(CPhysicalObject& body, const BounceRule& rule)
    : body_(body), rule_(rule), rebounding_(rule.rebound > 0 && Octagonal(body.velocity) > rule.rebound) {}

void CContactBounce::Pass() {
    Pass([this](ContactRecord& r, uint8_t, const int16_t v[3]) { Slots(r, v); });
}

void CContactBounce::Slots(ContactRecord& r, const int16_t v[3], int first, int step) {
    WorldPoint& velocity = body_.velocity;
    for (int s = first; s < 3; s += step) {
        ContactSlot& slot = r.slots[s];
        if (slot.depth < 0)
            below = true;
        // `below` is already noted here, so a piece that touches only water still starts its
        // lifespan.
        if (rule_.sinksInWater && IsWater(static_cast<uint8_t>(slot.surface & 15)))
            slot.depth = kSlotEmpty;
        if (slot.depth < 0) {
            if (rebounding_) {
                const int64_t dot = int64_t{slot.normal[0]} * velocity.x + int64_t{slot.normal[1]} * velocity.y +
                                    int64_t{slot.normal[2]} * velocity.z;
                // Normals are 16384 long, hence the two divisions. Falling at y = -4000 onto level
                // ground gives j = 5000 and leaves y = 1000: a quarter of the speed, turned
                // outwards. With reboundAtLeast, a velocity already leaving the surface gives a
                // negative j and is passed over.
                const int64_t j = -(5 * dot / 4) / 16384;
                if (!rule_.reboundAtLeast || j >= rule_.rebound) {
                    velocity.x += static_cast<int32_t>(j * slot.normal[0] / 16384);
                    velocity.y += static_cast<int32_t>(j * slot.normal[1] / 16384);
                    velocity.z += static_cast<int32_t>(j * slot.normal[2] / 16384);
                    rebounding_ = false;
                }
            }
            body_.GroundBounce(&r, s, v);
        } else {
            slot.depth = kSlotEmpty;
        }
    }
}

bool StrikeSplash(const CPhysicalObject& body, int16_t sizeWord, const WorldPoint* point, const ShortVector* normal,
                  uint16_t colour, uint8_t surface, uint16_t sparkKinds) {
    const uint8_t kind = static_cast<uint8_t>(surface & 15);
    const WorldPoint at = point ? *point : body.placement.position;
    const ShortVector n = normal ? *normal : ShortVector{0, 16384, 0};
    if (sparkKinds & (1u << kind)) {
        const int16_t v[3] = {PerTick(24300), 0, 0};
        const int16_t nn[3] = {n.x, n.y, n.z};
        SpawnSparks(nullptr, 0, at, 10, v, nn, kind, colour, 0, false);
    }
    if (!IsWater(kind))
        return false;
    // Undoes the mass shift in the size word, then adds S for every 4 * fall of downward speed: S
    // = 31 at y = -4 * fall gives 62. Rising makes the spout smaller. A fall of 0 would divide by
    // zero, so S is then used as it is.
    const int32_t S = (int32_t{sizeWord} << body.massShift) / 256;
    const int32_t fall = PerTick(10800);
    const int32_t size = fall ? S - (body.velocity.y / 4) * S / fall : S;
    SpawnSpout(at, n, colour, Clamp16(size));
    return true;
}

Placement ThrownPlacement(const DefinitionNode& definition, const WorldPoint& point, const ShortVector& direction) {
    Placement at = kIdentityPlacement;
    // Separate statements fix which draw goes to which angle; as call arguments their order would
    // be unspecified.
    const auto a1 = static_cast<BinaryAngle>(Random16());
    const auto a2 = static_cast<BinaryAngle>(Random16());
    const auto a3 = static_cast<BinaryAngle>(Random16());
    MatrixFromAngles(a1, a2, a3, &at.matrix);
    const int64_t size = definition.size;
    at.position = {point.x + static_cast<int32_t>(size * direction.x / 16384),
                   point.y + static_cast<int32_t>(size * direction.y / 16384),
                   point.z + static_cast<int32_t>(size * direction.z / 16384)};
    return at;
}

} // namespace sim
