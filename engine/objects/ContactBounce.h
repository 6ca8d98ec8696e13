// What the bodies that fall and bounce on their own contact points share
// (the flying debris, the thrown turret, the wheeled vehicle): contact
// points taken from the vertices of their shape's contact faces, which are
// never drawn; the contact pass that turns the touched slots into ground
// forces, with a rebound off the ground at speed; what a strike raises
// (sparks off the ground, a spout from water); the random start of a thrown
// body; and the mass and inertia its definition gives it.
#pragma once

#include "engine/core/ContactObject.h"

#include <cstdint>

namespace sim {

struct ShapeRecord;

// The mass and inertia of a body from its definition's "inertia" entries
// (a mass; with a box's three sides, that box's inertia as well): the mass
// set, the body's shifted mass (at least 1) and its size word (returned)
// from their sum; without entries, those of the default piece.
int16_t DefinitionInertia(CPhysicalObject& body, int32_t inertia[9]);

// Contact points (response law 4) at the vertices of the shape's faces of
// one part type (the high nibble of a face's surface byte), face by face, as
// long as the body holds fewer than 255; how many were added.
int AddFaceContactPoints(CPhysicalObject& body, const ShapeRecord* shape, uint8_t faceType);

// Hides, in every detail level of the object's shapes, the faces of the part
// types in `faceTypes` (one bit per type).
void HideFaceTypes(CWorldObject& object, uint16_t faceTypes);

// How the contact pass answers a touched slot.
struct BounceRule {
    // A slot over water (surface kinds 1 and 6) carries nothing: it is
    // emptied, and the body sinks.
    bool sinksInWater = false;
    // Above this speed (the octagonal norm of the velocity; 0: never) the
    // first slot below a surface in the pass turns the velocity back by 5/4
    // of its part along the slot's normal.
    int32_t rebound = 0;
    // The rebound only where it changes the velocity by `rebound` or more
    // (else the next slot is tried).
    bool reboundAtLeast = false;
};

class CContactBounce {
public:
    CContactBounce(CPhysicalObject& body, const BounceRule& rule);

    // Every touching point (its touching flag cleared): the engine's
    // contact force sum zeroed, `each(record, number, velocity)` called with
    // the point's velocity in body axes, then the sum applied at the point.
    template <class Each>
    void Pass(Each&& each);
    // The pass that bounces all three slots of every touching point.
    void Pass();

    // The record's slots from `first` on by `step`: below a surface, the
    // rebound (while it is due) and the ground's force (GroundBounce); any
    // other slot is emptied.
    void Slots(ContactRecord& record, const int16_t v[3], int first = 0, int step = 1);

    // A touching slot lay below a surface (water too).
    bool below = false;

private:
    CPhysicalObject& body_;
    BounceRule rule_;
    bool rebounding_;
};

template <class Each>
void CContactBounce::Pass(Each&& each) {
    int16_t* sum = ContactForceSum();
    for (uint8_t ci = 0; ci < body_.contactCount; ++ci) {
        ContactRecord& r = body_.contacts[ci];
        if (!r.touching)
            continue;
        r.touching = 0;
        sum[0] = sum[1] = sum[2] = 0;
        int16_t v[3];
        body_.ContactPointVelocity(r, v);
        each(r, ci, v);
        body_.AddForce(r.local, sum);
    }
}

// Surface kinds (bit per kind) that throw sparks where a body strikes them.
inline constexpr uint16_t kSparkingGround = 1u << 0 | 1u << 4 | 1u << 5 | 1u << 7 | 1u << 8 | 1u << 9;

// What a body raises where it strikes a surface (at the point along the
// normal, or at its own position, upwards): sparks off the surface kinds in
// `sparkKinds`, a spout from water sized by the body's size word (shifted by
// its mass shift) and how fast it falls.  True when the surface is water.
bool StrikeSplash(const CPhysicalObject& body, int16_t sizeWord, const WorldPoint* point, const ShortVector* normal,
                  uint16_t colour, uint8_t surface, uint16_t sparkKinds = kSparkingGround);

// Where a body thrown from the point along the direction (16384 long)
// starts: turned at random, the definition's size out along the direction.
Placement ThrownPlacement(const DefinitionNode& definition, const WorldPoint& point, const ShortVector& direction);

} // namespace sim
