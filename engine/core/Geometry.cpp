// Distances, angles to points, closest approaches and the chance roll.
#include "engine/core/Geometry.h"

#include "engine/core/BlockFloat.h"
#include "engine/core/Random.h"

#include <cmath>
#include <cstdint>

namespace sim {
namespace {

int32_t Abs32(int32_t v) { return v < 0 ? -v : v; }

// v << k for k >= 0, v >> -k (arithmetic) for k < 0.
int32_t ShiftBy(int32_t v, int k) {
    // The left shift works on the unsigned value, so a negative v raises no signed overflow, and
    // its count is held at 31 because a 32-bit shift by 32 or more is undefined.
    return k >= 0 ? static_cast<int32_t>(static_cast<uint32_t>(v) << (k < 32 ? k : 31))
                  : ShiftRight32(v, -k);
}

// A double truncated toward zero into 32 bits (wrapping when out of range).
int32_t TruncToInt32(double v) { return static_cast<int32_t>(static_cast<int64_t>(v)); }

// The offset p - t scaled down by s, each component taken to 16 bits.
ShortVector ScaledOffset(const WorldPoint& p, const WorldPoint& t, int s) {
    // The casts keep the value only if s is large enough. A shift of 1 + ShiftToFit15 of the
    // approximate distance from p to t is, since that distance is never below the largest axis
    // difference: each component then lies in -16384..16383.
    return {static_cast<int16_t>(ShiftRight32(p.x - t.x, s)),
            static_cast<int16_t>(ShiftRight32(p.y - t.y, s)),
            static_cast<int16_t>(ShiftRight32(p.z - t.z, s))};
}

// Row 2 of the matrix is the forward axis in 2.14, so the result carries 14 fraction bits more
// than d. Dividing it by the length of d leaves a 2.14 cosine with no further shift.
int32_t ForwardDot(const Placement& placement, const ShortVector& d) {
    const Fix14* f = placement.matrix.m[2];
    return f[0] * d.x + f[1] * d.y + f[2] * d.z;
}

int32_t SquaredLength(const ShortVector& d) { return d.x * d.x + d.y * d.y + d.z * d.z; }

// The dropped fraction is that of the quarter, so this rounds up: 10 gives 10 - 2 = 8.
int32_t ThreeQuarters(int32_t r) { return r - (r >> 2); }
int32_t OneAndAHalf(int32_t r) { return r + (r >> 1); }

bool IsMissile(const CollisionParty& o) { return o.tracer || o.weapon; }

bool FiredBy(const CollisionParty& o, uint32_t slotId) {
    return (o.tracer && o.firingSlotId == slotId) || (o.weapon && o.releasingSlotId == slotId);
}

} // namespace

int16_t ShiftToFit15(int32_t v) {
    int16_t n = 0;
    // For 100000 the loop passes 50000 and stops at 25000, giving 2. A negative v gives 0 at once,
    // so callers pass absolute values or distances.
    while (v >= 32768) {
        v >>= 1;
        ++n;
    }
    return n;
}

int16_t ClampSym(int16_t v, int16_t limit) {
    if (v > limit)
        return limit;
    if (v < -limit)
        return static_cast<int16_t>(-limit);
    return v;
}

int32_t Distance3(const WorldPoint* a, const WorldPoint* b, uint16_t* shift) {
    const int32_t dx = a->x - b->x, dy = a->y - b->y, dz = a->z - b->z;
    int32_t m = Abs32(dx);
    if (Abs32(dy) > m)
        m = Abs32(dy);
    if (Abs32(dz) > m)
        m = Abs32(dz);
    // One shift more than needed keeps the sum of squares below 2^30.
    const int s = 1 + ShiftToFit15(m);
    if (shift)
        *shift = static_cast<uint16_t>(s);
    // The shift rounds negative differences down, so swapping a and b can change the result a
    // little: with s = 1, a difference of 3 becomes 1, but -3 becomes -2.
    const int32_t x = dx >> s, y = dy >> s, z = dz >> s;
    return static_cast<int32_t>(static_cast<uint16_t>(ISqrt(x * x + y * y + z * z))) << s;
}

int32_t DistanceXZ(const WorldPoint* a, const WorldPoint* b, uint16_t* shift) {
    const int32_t dx = a->x - b->x, dz = a->z - b->z;
    const int32_t m = Abs32(dx) > Abs32(dz) ? Abs32(dx) : Abs32(dz);
    const int s = 1 + ShiftToFit15(m);
    if (shift)
        *shift = static_cast<uint16_t>(s);
    const int32_t x = dx >> s, z = dz >> s;
    return static_cast<int32_t>(static_cast<uint16_t>(ISqrt(x * x + z * z))) << s;
}

Fix14 CosToPoint(const Placement* placement, const WorldPoint* p) {
    const int s = 1 + ShiftToFit15(ApproxDistance(&placement->position, p));
    const ShortVector d = ScaledOffset(*p, placement->position, s);
    // The length is taken from the same scaled offset that goes into the dot product, so the scale
    // cancels in the quotient. A point 1000 straight ahead gives s = 1, d.z = 500 and 500 * 16384
    // / 500 = 16384.
    const int32_t length = ISqrt(SquaredLength(d));
    // This also catches a p just beside the position: a difference of 1 on one axis is shifted to
    // 0, and the division below would fail.
    if (length == 0)
        return kFix14One;
    return static_cast<Fix14>(ForwardDot(*placement, d) / length);
}

Fix14 CosToPointDist(const Placement* placement, const WorldPoint* p, int32_t distance) {
    return CosToPointKnown(placement, p, distance,
                           static_cast<uint8_t>(1 + ShiftToFit15(distance)));
}

// The distance and the shift must belong together: the distance is the divisor, and the shift must
// bring every axis difference into 16 bits. The pair that Distance3 returns fits, and passing it
// in saves the square root that CosToPoint takes.
Fix14 CosToPointKnown(const Placement* placement, const WorldPoint* p, int32_t distance,
                      uint8_t shift) {
    const int32_t scaled = ShiftRight32(distance, shift);
    if (scaled == 0)
        return kFix14One;
    const ShortVector d = ScaledOffset(*p, placement->position, shift);
    return static_cast<Fix14>(ForwardDot(*placement, d) / scaled);
}

// The result is the squared length of the cross product of the forward axis and the unit
// direction. It is the same for a point at an angle a and at 180 degrees - a, so it can't tell
// ahead from behind; CosToPoint can.
int32_t SinSqToPoint(const Placement* placement, const WorldPoint* p) {
    const WorldPoint& t = placement->position;
    const int s = 1 + ShiftToFit15(ApproxDistance(&t, p));
    const int32_t length = ISqrt(SquaredLength(ScaledOffset(*p, t, s)));
    // The length is already scaled down by s, so shifting the full offset by 14 - s and dividing
    // by it gives 2.14. For an offset of 3000 in x and 4000 in z, s is 1, the length 2500 and u.x
    // = (3000 << 13) / 2500 = 9830, about 0.6.
    if (length == 0)
        return 0;
    // The unit direction to p, from the unscaled offset for precision.
    const ShortVector u = {static_cast<int16_t>(ShiftBy(p->x - t.x, 14 - s) / length),
                           static_cast<int16_t>(ShiftBy(p->y - t.y, 14 - s) / length),
                           static_cast<int16_t>(ShiftBy(p->z - t.z, 14 - s) / length)};
    const Fix14* f = placement->matrix.m[2];
    const ShortVector forward = {f[0], f[1], f[2]};
    int32_t c[3];
    CrossShort(&forward, &u, c);
    int32_t sum = 0;
    for (int32_t v : c) {
        // The product of two 2.14 values has 28 fraction bits; the shift returns it to 2.14 before
        // squaring. At a right angle along one axis k is 16384 and its square 2^28.
        const int32_t k = static_cast<int16_t>(v >> 14);
        sum += k * k;
    }
    return sum;
}

int32_t SinSqToPointXZ(const Placement* placement, const WorldPoint* p) {
    // As SinSqToPoint on the horizontal direction: its y is 0 throughout,
    // the scaling shift included.
    const WorldPoint& t = placement->position;
    const int s = 1 + ShiftToFit15(ApproxLength(p->x - t.x, 0, p->z - t.z));
    const ShortVector d = ScaledOffset(*p, t, s);
    const int32_t length = ISqrt(d.x * d.x + d.z * d.z);
    if (length == 0)
        return 0;
    const int32_t ux = static_cast<int16_t>(ShiftBy(p->x - t.x, 14 - s) / length);
    const int32_t uz = static_cast<int16_t>(ShiftBy(p->z - t.z, 14 - s) / length);
    const int32_t fx = placement->matrix.m[2][0];
    const int32_t fz = placement->matrix.m[2][2];
    // The y component of (fx, 0, fz) x (ux, 0, uz); the others are 0.
    const int32_t k = static_cast<int16_t>((fz * ux - fx * uz) >> 14);
    return k * k;
}

int32_t ClosestApproach(const WorldPoint* a0, const WorldPoint* a1, const WorldPoint* b0,
                        const WorldPoint* b1, WorldPoint* out) {
    const int16_t da[3] = {static_cast<int16_t>(a1->x - a0->x), static_cast<int16_t>(a1->y - a0->y),
                           static_cast<int16_t>(a1->z - a0->z)};
    const int16_t db[3] = {static_cast<int16_t>(b1->x - b0->x), static_cast<int16_t>(b1->y - b0->y),
                           static_cast<int16_t>(b1->z - b0->z)};
    const int16_t d0[3] = {static_cast<int16_t>(b0->x - a0->x), static_cast<int16_t>(b0->y - a0->y),
                           static_cast<int16_t>(b0->z - a0->z)};
    // The fraction of the tick at which the gap is smallest is num / den: the starting offset
    // dotted with the relative motion, over the squared relative motion. If a runs from x = 0 to
    // 100 while b stands at 50, that is 5000 / 10000, f is 8192 and a's point is at 50.
    int32_t num = 0, den = 0;
    for (int i = 0; i < 3; ++i) {
        const int32_t dv = static_cast<int16_t>(da[i] - db[i]);
        num += d0[i] * dv;
        den += dv * dv;
    }
    WorldPoint a, b;
    // Two points with equal motion have num = 0 and end here, so the division below never sees a
    // zero den.
    if (num <= 0) {
        a = *a0;  // closest at the start of the tick
        b = *b0;
    } else if (den >= num) {
        const int32_t f = static_cast<int16_t>(
            TruncToInt32(static_cast<double>(num) / static_cast<double>(den) * 16384.0));
        a = {a0->x + ((da[0] * f) >> 14), a0->y + ((da[1] * f) >> 14), a0->z + ((da[2] * f) >> 14)};
        b = {b0->x + ((db[0] * f) >> 14), b0->y + ((db[1] * f) >> 14), b0->z + ((db[2] * f) >> 14)};
    } else {
        a = *a1;  // closest after the tick: at its end
        b = *b1;
    }
    *out = a;
    return ApproxDistance(&a, &b);
}

int32_t ClosestApproachVel(const WorldPoint* a, const ShortVector* va, const WorldPoint* b,
                           const ShortVector* vb, int32_t* ticks) {
    const int32_t d[3] = {static_cast<int16_t>(b->x - a->x), static_cast<int16_t>(b->y - a->y),
                          static_cast<int16_t>(b->z - a->z)};
    const int32_t w[3] = {va->x - vb->x, va->y - vb->y, va->z - vb->z};
    const int32_t num = d[0] * w[0] + d[1] * w[1] + d[2] * w[2];
    const int32_t den = w[0] * w[0] + w[1] * w[1] + w[2] * w[2];
    // If a at x = 0 moves 100 a tick towards b standing at 250, num / den is 2.5 and t is 640. The
    // points are moved by the full 2.5 ticks, while *ticks gets the whole 2.
    if (num > 0 && den > 0) {
        // The time of closest approach in 1/256 tick.
        double q = std::trunc(static_cast<double>(num) / static_cast<double>(den) * 256.0);
        // The cap limits the look-ahead to just under 128 ticks; for a later approach the distance
        // returned is the one at the cap.
        if (q > 32767.0)
            q = 32767.0;
        const int32_t t = static_cast<int32_t>(q);
        const WorldPoint a2 = {a->x + ((va->x * t) >> 8), a->y + ((va->y * t) >> 8),
                               a->z + ((va->z * t) >> 8)};
        const WorldPoint b2 = {b->x + ((vb->x * t) >> 8), b->y + ((vb->y * t) >> 8),
                               b->z + ((vb->z * t) >> 8)};
        *ticks = t >> 8;
        return ApproxDistance(&a2, &b2);
    }
    *ticks = num < 0 ? -1 : 0;
    return ApproxDistance(a, b);
}

int16_t PartiesCollide(const CollisionParty* a, const CollisionParty* b, bool easyWeaponHits,
                       uint32_t watchedSlotId, WorldPoint* contact) {
    // The contact point is written even when the result is 0.
    const int32_t d =
        ClosestApproach(&a->previous, &a->position, &b->previous, &b->position, contact);
    // The limit comes from the radius of one party only, the one that is not the missile if there
    // is just one. For a radius of 40 a shot of the watched slot meets within 60, another's within
    // 30. If both are missiles, the first branch treats a as the shot, the second b.
    int32_t limit;
    if (easyWeaponHits && watchedSlotId != 0) {
        // The local player's own rounds and weapons hit more easily.
        if (IsMissile(*a))
            limit = FiredBy(*a, watchedSlotId) ? OneAndAHalf(b->radius) : ThreeQuarters(b->radius);
        else if (IsMissile(*b))
            limit = FiredBy(*b, watchedSlotId) ? OneAndAHalf(a->radius) : ThreeQuarters(a->radius);
        else
            limit = ThreeQuarters(b->radius);
    } else {
        limit = IsMissile(*b) ? ThreeQuarters(a->radius) : ThreeQuarters(b->radius);
    }
    return limit > d ? 1 : 0;
}

int16_t HitChanceRoll(int32_t range, int16_t quality, uint16_t value) {
    const int32_t q = quality < 200 ? 200 : quality;
    if (range == 0)
        return 1;
    // With range 13200, value 1000 and quality 200, k / range is 1000 and the threshold 1000 / 200
    // * 200 * 4 = 4000. Beyond 52800 k / range is at most 16383, so multiplying by q first fits 32
    // bits and loses less to rounding; nearer, dividing first keeps the product smaller.
    const int32_t k = 13200 * int32_t{value};
    const int32_t threshold =
        range > 52800 ? ((k / range) * q / 200) * 4 : ((k / range) / 200) * q * 4;
    return int32_t{Random16()} < threshold ? 1 : 0;
}

int32_t LineDistanceSq(const WorldPoint* p0, const WorldPoint* p1, const WorldPoint* q,
                       uint16_t* shift) {
    // The shift is fitted to p0-p1 alone, so q must be near enough to p0 for its offset to fit 16
    // bits after the same shift.
    const int s = 1 + ShiftToFit15(ApproxDistance(p0, p1));
    *shift = static_cast<uint16_t>(s);
    const ShortVector d = ScaledOffset(*p1, *p0, s);
    const ShortVector w = ScaledOffset(*q, *p0, s);
    const int32_t dd = SquaredLength(d);
    const int32_t ww = SquaredLength(w);
    const int32_t pw = w.x * d.x + w.y * d.y + w.z * d.z;
    if (dd == 0)
        return ww;
    // By Pythagoras, the part of w along the line is taken off its squared length. The line has no
    // ends here: a q beyond p1 is measured to its extension. With p1 1000 along x and q at (600,
    // 80, 0) from p0, s is 1 and 91600 - 90000 = 1600, which LineDistance turns into 40 << 1 = 80.
    // Doubles are used because pw squared can exceed 32 bits.
    const double pwd = static_cast<double>(pw);
    return ww - TruncToInt32(pwd * pwd / static_cast<double>(dd));
}

int32_t LineDistance(const WorldPoint* p0, const WorldPoint* p1, const WorldPoint* q) {
    uint16_t s = 0;
    const int32_t sq = LineDistanceSq(p0, p1, q, &s);
    return static_cast<int32_t>(static_cast<uint16_t>(ISqrt(sq))) << s;
}

int16_t NearLine(const WorldPoint* p0, const WorldPoint* p1, const WorldPoint* q, int32_t r) {
    uint16_t s = 0;
    const int32_t sq = LineDistanceSq(p0, p1, q, &s);
    // The radius is brought to the scale of sq and squared, which avoids a root. An r of 80 with s
    // = 1 gives 1600, so a q exactly 80 away is not near.
    const int32_t rs = r >> s;
    return rs * rs > sq ? 1 : 0;
}

int16_t SameMatrix(const RotationMatrix* a, const RotationMatrix* b) {
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            if (a->m[i][j] != b->m[i][j])
                return 0;
    return 1;
}

int16_t SamePlacement(const Placement* a, const Placement* b) {
    if (a->position.x != b->position.x || a->position.y != b->position.y ||
        a->position.z != b->position.z)
        return 0;
    return SameMatrix(&a->matrix, &b->matrix);
}

} // namespace sim
