// Small geometry routines shared across the engine: shift counts, exact and
// approximate distances, the angle between an object's forward axis and a
// point, closest approaches of moving points, distances to a line, the
// meeting test of two moving objects and the range-dependent chance roll.
#pragma once

#include "engine/core/FixedMath.h"

namespace sim {

class CWorldObject;

// The approximate distance: the largest absolute axis difference plus a
// quarter of the sum of the other two (the sum shifted right by 2).  Inline:
// the collision pass and the sweep ask for it several times an object.
inline int32_t ApproxLength(int32_t dx, int32_t dy, int32_t dz) {
    const int32_t x = dx < 0 ? -dx : dx, y = dy < 0 ? -dy : dy, z = dz < 0 ? -dz : dz;
    if (x >= y && x >= z)
        return x + ((y + z) >> 2);
    if (y >= z)
        return y + ((x + z) >> 2);
    return z + ((x + y) >> 2);
}
inline int32_t ApproxDistance(const WorldPoint* a, const WorldPoint* b) {
    return ApproxLength(a->x - b->x, a->y - b->y, a->z - b->z);
}

// Number of right shifts that bring v (>= 0) below 32768; 0 when it fits.
int16_t ShiftToFit15(int32_t v);

// v clamped to -limit..limit.
int16_t ClampSym(int16_t v, int16_t limit);

// Euclidean distance, computed on the differences scaled down by a shift s
// (written to *shift when given) and scaled back: accurate to about 2^s.
int32_t Distance3(const WorldPoint* a, const WorldPoint* b, uint16_t* shift);
int32_t DistanceXZ(const WorldPoint* a, const WorldPoint* b, uint16_t* shift);

// 2.14 cosine of the angle between the placement's forward axis and the line
// from its position to p; 16384 when p is at the position.  The Dist form
// takes a known distance, the Known form also the shift.
Fix14 CosToPoint(const Placement* placement, const WorldPoint* p);
Fix14 CosToPointDist(const Placement* placement, const WorldPoint* p, int32_t distance);
Fix14 CosToPointKnown(const Placement* placement, const WorldPoint* p, int32_t distance,
                      uint8_t shift);

// Squared sine of that angle in 2.14 squared units (1.0 = 2^28); 0 when p is
// at the position.  The XZ form measures the horizontal angle only.
int32_t SinSqToPoint(const Placement* placement, const WorldPoint* p);
int32_t SinSqToPointXZ(const Placement* placement, const WorldPoint* p);

// Approximate distance at the closest approach of two points moving a0 -> a1
// and b0 -> b1 during one tick; *out receives a's point at that moment.
// The differences are taken to 16 bits: only for nearby points.
int32_t ClosestApproach(const WorldPoint* a0, const WorldPoint* a1, const WorldPoint* b0,
                        const WorldPoint* b1, WorldPoint* out);

// Approximate distance at the closest approach of two points moving with
// constant velocities (units per tick).  *ticks: the ticks until then, -1
// when they move apart, 0 when they keep their distance.
int32_t ClosestApproachVel(const WorldPoint* a, const ShortVector* va, const WorldPoint* b,
                           const ShortVector* vb, int32_t* ticks);

// What the meeting test reads of one object: its positions at the start and
// end of the last tick, its radius, and whether it is a tracer (definition
// class "CTracer") or a weapon (class 8) with the id of the player slot that
// fired or released it.
struct CollisionParty {
    WorldPoint previous;
    WorldPoint position;
    int32_t radius;
    bool tracer;
    bool weapon;
    uint32_t firingSlotId;     // of a tracer
    uint32_t releasingSlotId;  // of a weapon
};

// 1 when a and b met during the last tick (their closest approach lies within
// the limit the radii and the easy-weapon-hits rule give), else 0; *contact
// receives a's point of closest approach.  watchedSlotId is the slot driven
// by the local input, 0 when there is none.
int16_t PartiesCollide(const CollisionParty* a, const CollisionParty* b, bool easyWeaponHits,
                       uint32_t watchedSlotId, WorldPoint* contact);

// The same for two world objects: fills the two parties from the objects, the
// option bit from "siminfo" and the watched slot, and calls PartiesCollide.
// Defined with the world objects, whose fields it reads.
int16_t ObjectsCollide(CWorldObject* a, CWorldObject* b, WorldPoint* contact);

// A range-dependent chance roll: 1 for a hit.  Range 0 always hits (and
// draws nothing); otherwise one value of the engine's generator is drawn.
int16_t HitChanceRoll(int32_t range, int16_t quality, uint16_t value);

// Squared distance of q from the line p0-p1 in units scaled down by the shift
// written to *shift; LineDistance gives the distance itself, NearLine 1 when
// q lies within r of the line.
int32_t LineDistanceSq(const WorldPoint* p0, const WorldPoint* p1, const WorldPoint* q,
                       uint16_t* shift);
int32_t LineDistance(const WorldPoint* p0, const WorldPoint* p1, const WorldPoint* q);
int16_t NearLine(const WorldPoint* p0, const WorldPoint* p1, const WorldPoint* q, int32_t r);

// 1 when the translations and all nine matrix elements are equal; the axis
// flags are not compared.
int16_t SamePlacement(const Placement* a, const Placement* b);
int16_t SameMatrix(const RotationMatrix* a, const RotationMatrix* b);

} // namespace sim
