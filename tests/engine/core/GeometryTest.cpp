// Distances, angles to points, closest approaches, the meeting test and the
// chance roll.
#include "engine/core/Geometry.h"

#include "engine/core/Matrix.h"
#include "engine/core/Random.h"

#include "MathReference.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

using namespace sim;

// Exact straight-line length to check the integer routines against. Each coordinate is widened to
// double before the subtraction, so points at opposite ends of the 32-bit range cannot overflow.
double Dist(const WorldPoint& a, const WorldPoint& b) {
    const double dx = double(a.x) - b.x, dy = double(a.y) - b.y, dz = double(a.z) - b.z;
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

// Braced initialisers are evaluated left to right, so a given seed yields x, y and z in the same
// order on every build. Two such points can differ by 2 * lim on an axis, which callers that
// subtract in 32 bits must allow for.
WorldPoint RandomPoint(simtest::Lcg& rng, int32_t lim) {
    return {rng.Range(-lim, lim), rng.Range(-lim, lim), rng.Range(-lim, lim)};
}

// With all three angles 0 the forward direction is +z, which the fixed cases below rely on when
// they put a point ahead, behind or abeam.
Placement Looking(BinaryAngle pitch, BinaryAngle heading, BinaryAngle roll, WorldPoint at) {
    Placement p{};
    MatrixFromAngles(pitch, heading, roll, &p.matrix);
    p.position = at;
    return p;
}

// The shift is the smallest one that brings the value down to 32767 or less: 65535 >> 1 is 32767,
// so 1 is enough, but 65536 >> 1 is 32768, so it needs 2. A negative value gets 0, so callers have
// to pass a magnitude.
TEST(ShiftAndClamp, Values) {
    const struct {
        int32_t v;
        int16_t shift;
    } shifts[] = {
        {0, 0}, {32767, 0}, {32768, 1}, {65535, 1}, {65536, 2}, {INT32_MAX, 16}, {-5, 0},
    };
    for (const auto& c : shifts)
        EXPECT_EQ(ShiftToFit15(c.v), c.shift) << c.v;
    // The range is symmetric: -32768 against a limit of 32767 becomes -32767, a value that can be
    // negated within 16 bits.
    const struct {
        int16_t v, limit, out;
    } clamps[] = {
        {300, 200, 200},   {-300, 200, -200},       {5, 200, 5}, {200, 200, 200},
        {-200, 200, -200}, {-32768, 32767, -32767}, {0, 0, 0},
    };
    for (const auto& c : clamps)
        EXPECT_EQ(ClampSym(c.v, c.limit), c.out) << c.v;
}

TEST(ApproxDistance, LargestPlusAQuarterOfTheOthers) {
    const WorldPoint o = {0, 0, 0};
    // (-100, 40, 40) gives 100 + 80 / 4 = 120. (3, 3, 3) fixes the rounding: the two smaller parts
    // are added before the division, 3 + 6 / 4 = 4, where quartering each one alone would give 3.
    const struct {
        WorldPoint p;
        int32_t d;
    } cases[] = {
        {{100, 0, 0}, 100}, {{-100, 40, 40}, 120}, {{3, 3, 3}, 4},
        {{0, -7, 1}, 7},    {{10, 20, -30}, 37},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ApproxDistance(&o, &c.p), c.d) << c.p.x;
}

TEST(Distance3, AgainstDoubleWithTheStatedShift) {
    simtest::Lcg rng(61);
    for (int i = 0; i < 20000; ++i) {
        // At the largest limit, 2^29, two coordinates differ by at most 2^30, so the 32-bit
        // subtractions used for m below stay in range.
        const int32_t lim = int32_t{1} << rng.Range(4, 29);
        const WorldPoint a = RandomPoint(rng, lim), b = RandomPoint(rng, lim);
        // A value no distance produces, so the check on the shift fails if the call leaves it
        // unwritten.
        uint16_t shift = 99;
        const int32_t d = Distance3(&a, &b, &shift);
        const int32_t m = std::max({std::abs(a.x - b.x), std::abs(a.y - b.y), std::abs(a.z - b.z)});
        // One shift more than 15 bits need: the components then stay within 2^14 and the sum of
        // their three squares within 3 * 2^28, which fits 32 bits. With 15-bit components the sum
        // could reach nearly 3 * 2^30 and overflow.
        ASSERT_EQ(shift, 1 + ShiftToFit15(m));
        // Accurate to a few units of the scaled differences.
        ASSERT_NEAR(d, Dist(a, b), 3.0 * (1 << shift)) << i;
        // The shift output is optional; passing null must not change the distance.
        ASSERT_EQ(Distance3(&a, &b, nullptr), d);
        const WorldPoint ah = {a.x, 0, a.z}, bh = {b.x, 12345, b.z};
        // Both points keep their own heights here while the reference has none, so a height
        // leaking into the result would show. The call also overwrites shift, so the tolerance
        // follows the horizontal scale.
        const int32_t dxz = DistanceXZ(&a, &b, &shift);
        ASSERT_NEAR(dxz, Dist(ah, {bh.x, 0, bh.z}), 3.0 * (1 << shift));
    }
    // The exact length is 13. At least one bit is always shifted out, so even short distances come
    // back as even numbers.
    const WorldPoint o = {0, 0, 0}, p = {3, 4, 12};
    uint16_t s = 0;
    EXPECT_EQ(Distance3(&o, &p, &s), 12);  // (1, 2, 6) after one shift: sqrt 41 = 6, times 2
    EXPECT_EQ(s, 1);
    EXPECT_EQ(Distance3(&o, &o, nullptr), 0);
}

TEST(CosToPoint, AgainstDouble) {
    simtest::Lcg rng(71);
    for (int i = 0; i < 5000; ++i) {
        const Placement pl =
            Looking(static_cast<BinaryAngle>(rng.Next()), static_cast<BinaryAngle>(rng.Next()),
                    static_cast<BinaryAngle>(rng.Next()), RandomPoint(rng, 1000000));
        const WorldPoint p = RandomPoint(rng, 1000000);
        const double dx = double(p.x) - pl.position.x, dy = double(p.y) - pl.position.y,
                     dz = double(p.z) - pl.position.z;
        const double len = std::sqrt(dx * dx + dy * dy + dz * dz);
        const simtest::Mat m = simtest::ToDouble(pl.matrix);
        // Row 2 of the matrix is the forward direction. Its dot product with the unit vector to
        // the point is the cosine, scaled so that 16384 means dead ahead.
        const double exact = 16384.0 * (m[2][0] * dx + m[2][1] * dy + m[2][2] * dz) / len;
        ASSERT_NEAR(CosToPoint(&pl, &p), exact, 12.0) << i;
        const int32_t dist = Distance3(&pl.position, &p, nullptr);
        // The bound is wider than above because the distance handed in has already been rounded by
        // Distance3, and that error carries into the quotient.
        ASSERT_NEAR(CosToPointDist(&pl, &p, dist), exact, 40.0) << i;
    }
}

TEST(CosToPoint, ZeroLengthsAndGivenShift) {
    const Placement pl = Looking(0, 0, 0, {500, 600, 700});
    const WorldPoint same = pl.position;
    // A point at the placement's own position has no direction; it counts as dead ahead instead of
    // dividing by zero.
    EXPECT_EQ(CosToPoint(&pl, &same), 16384);
    EXPECT_EQ(CosToPointDist(&pl, &same, 0), 16384);
    EXPECT_EQ(CosToPointDist(&pl, &same, 1), 16384);  // 1 >> 1 is 0
    const WorldPoint ahead = {500, 600, 700 + 40000};
    EXPECT_EQ(CosToPoint(&pl, &ahead), 16384);
    // The shift passed in follows the rule of Distance3: 40000 needs one shift to fit 15 bits,
    // plus one more, which makes 2.
    EXPECT_EQ(CosToPointKnown(&pl, &ahead, 40000, 2), 16384);  // (10000 * 16384) / 10000
    const WorldPoint behind = {500, 600, 700 - 40000};
    EXPECT_EQ(CosToPoint(&pl, &behind), -16384);
    const WorldPoint abeam = {500 + 40000, 600, 700};
    EXPECT_EQ(CosToPoint(&pl, &abeam), 0);
}

TEST(SinSqToPoint, AgainstDouble) {
    simtest::Lcg rng(73);
    for (int i = 0; i < 5000; ++i) {
        const Placement pl =
            Looking(static_cast<BinaryAngle>(rng.Next()), static_cast<BinaryAngle>(rng.Next()), 0,
                    RandomPoint(rng, 100000000));
        const WorldPoint p = RandomPoint(rng, 100000000);
        const simtest::Mat m = simtest::ToDouble(pl.matrix);
        const double dx = double(p.x) - pl.position.x, dy = double(p.y) - pl.position.y,
                     dz = double(p.z) - pl.position.z;
        const double len = std::sqrt(dx * dx + dy * dy + dz * dz);
        const double c = (m[2][0] * dx + m[2][1] * dy + m[2][2] * dz) / len;
        const double f2 = m[2][0] * m[2][0] + m[2][1] * m[2][1] + m[2][2] * m[2][2];
        // |f x u|^2 = |f|^2 - (f . u)^2. The measured |f|^2 stands in place of 1 because the
        // forward row is rounded to whole units and is not exactly of unit length. Results are
        // scaled by 16384 squared, 268435456.
        const double sin2 = f2 - c * c;  // |f x u|^2
        ASSERT_NEAR(SinSqToPoint(&pl, &p) / 268435456.0, sin2, 0.004) << i;
        // Horizontal: forward (fx, 0, fz) against the horizontal direction.
        const double h = std::sqrt(dx * dx + dz * dz);
        // The forward vector's horizontal part is not brought back to unit length, so pitch
        // shrinks the result: pitched up 60 degrees with the point abeam, the square is 0.25, not
        // 1.
        const double cy = (m[2][2] * dx - m[2][0] * dz) / h;
        ASSERT_NEAR(SinSqToPointXZ(&pl, &p) / 268435456.0, cy * cy, 0.004) << i;
    }
    const Placement pl = Looking(0, 0, 0, {0, 0, 0});
    // The point named ahead is also 45 degrees up: its squared sine is one half, 134217728, in
    // three dimensions, but 0 in the horizontal plane.
    const WorldPoint same = {0, 0, 0}, above = {0, 50000, 0}, ahead = {0, 50000, 50000};
    EXPECT_EQ(SinSqToPoint(&pl, &same), 0);
    EXPECT_EQ(SinSqToPointXZ(&pl, &same), 0);
    EXPECT_EQ(SinSqToPointXZ(&pl, &above), 0);  // no horizontal direction
    EXPECT_EQ(SinSqToPointXZ(&pl, &ahead), 0);
    EXPECT_NEAR(SinSqToPoint(&pl, &above), 268435456, 268435456 * 0.001);
    EXPECT_NEAR(SinSqToPoint(&pl, &ahead), 134217728, 268435456 * 0.001);
}

TEST(ClosestApproach, OneTickOfTwoMovingPoints) {
    const struct {
        // Start and end positions of a and b over the same tick. The closest moment is limited to
        // that tick, and the point reported is a's own position then, not one midway between the
        // two.
        WorldPoint a0, a1, b0, b1;
        int32_t distance;
        WorldPoint at;
    } cases[] = {
        // a passes through b, which stands still: neither end is close.
        {{-1000, 0, 0}, {1000, 0, 0}, {0, 0, 0}, {0, 0, 0}, 0, {0, 0, 0}},
        // Moving apart: the start is the closest.
        {{0, 0, 0}, {-100, 0, 0}, {500, 0, 0}, {500, 0, 0}, 500, {0, 0, 0}},
        // Still closing at the end of the tick: the end is the closest.
        {{0, 0, 0}, {100, 0, 0}, {1000, 0, 0}, {1000, 0, 0}, 900, {100, 0, 0}},
        // Crossing paths, both at the origin half-way.
        {{-500, 0, 0}, {500, 0, 0}, {0, -500, 0}, {0, 500, 0}, 0, {0, 0, 0}},
        // Passing at 300 beside a standing point.
        {{-500, 7, 0}, {500, 7, 0}, {0, 307, 0}, {0, 307, 0}, 300, {0, 7, 0}},
        // Neither moves.
        {{1, 2, 3}, {1, 2, 3}, {1, 2, 103}, {1, 2, 103}, 100, {1, 2, 3}},
    };
    for (const auto& c : cases) {
        // Coordinates that no case expects, so an output left unwritten fails.
        WorldPoint at = {-9, -9, -9};
        EXPECT_EQ(ClosestApproach(&c.a0, &c.a1, &c.b0, &c.b1, &at), c.distance)
            << c.a0.x << " " << c.b0.y;
        EXPECT_EQ(at.x, c.at.x);
        EXPECT_EQ(at.y, c.at.y);
        EXPECT_EQ(at.z, c.at.z);
    }
}

TEST(ClosestApproachVel, TimeAndDistanceOfTheClosestApproach) {
    const struct {
        WorldPoint a;
        ShortVector va;
        WorldPoint b;
        ShortVector vb;
        // Time to the closest approach is the closing offset over the relative speed, 1000 / 10 =
        // 100 in the first row. It is -1 when the two move apart and 0 when there is nothing to
        // close; in both cases the distance is the present one. At the cap of 127 ticks the
        // distance is the one at that moment, 30000 - 127, not the true minimum.
        int32_t distance, ticks;
    } cases[] = {
        {{0, 0, 0}, {10, 0, 0}, {1000, 0, 0}, {0, 0, 0}, 0, 100},            // straight at it
        {{0, 0, 0}, {10, 0, 0}, {1000, 400, 0}, {0, 0, 0}, 400, 100},        // passes 400 beside
        {{0, 0, 0}, {-10, 0, 0}, {1000, 0, 0}, {0, 0, 0}, 1000, -1},         // moving apart
        {{0, 0, 0}, {7, 7, 7}, {1000, 0, 0}, {7, 7, 7}, 1000, 0},            // equal velocities
        {{0, 0, 0}, {0, 0, 0}, {0, 0, 3000}, {0, 5, 0}, 3000, 0},            // crossing, no closing
        {{0, 0, 0}, {1, 0, 0}, {30000, 0, 0}, {0, 0, 0}, 30000 - 127, 127},  // clamped to 32767 /
                                                                             // 256
    };
    for (const auto& c : cases) {
        int32_t ticks = 12345;
        EXPECT_EQ(ClosestApproachVel(&c.a, &c.va, &c.b, &c.vb, &ticks), c.distance)
            << c.b.x << " " << c.va.x;
        EXPECT_EQ(ticks, c.ticks) << c.b.x << " " << c.va.x;
    }
}

// The meeting test of a moving object a passing a standing object b at a
// given distance; the limit follows the radii and the easy-weapon-hits rule.
TEST(PartiesCollide, LimitRules) {
    struct Side {
        bool tracer, weapon;
        // A tracer is matched to the watched slot through fired, a weapon through released.
        uint32_t fired, released;
        int32_t radius;
    };
    const Side plain = {false, false, 0, 0, 0};
    struct Case {
        Side a, b;
        bool easy;
        uint32_t watched;
        // Distance at which a goes by b, which is compared with the limit.
        int32_t pass;
        int16_t hit;
    };
    // Takes the side by value, so the shared constants below keep their radius of 0.
    auto radius = [](Side s, int32_t r) {
        s.radius = r;
        return s;
    };
    const Side tracer5 = {true, false, 5, 0, 0}, tracer6 = {true, false, 6, 0, 0};
    // weapon5 has a different number in fired, so its match with the watched slot 5 can only come
    // from released.
    const Side weapon5 = {false, true, 9, 5, 0}, weapon7 = {false, true, 0, 7, 0};
    // The pass distances sit between the possible limits for a radius of 1000: 740 and 760 lie
    // either side of three quarters (750), and 1400 lies between that and one and a half radii
    // (1500). A wrong choice of rule therefore changes the outcome.
    const Case cases[] = {
        // Without the option: three quarters of b's radius (750) ...
        {radius(plain, 100), radius(plain, 1000), false, 0, 700, 1},
        {radius(plain, 100), radius(plain, 1000), false, 0, 760, 0},
        // ... or of a's when b is a tracer or weapon (75).
        {radius(plain, 100), radius(tracer6, 1000), false, 0, 70, 1},
        {radius(plain, 100), radius(tracer6, 1000), false, 0, 700, 0},
        {radius(tracer5, 100), radius(plain, 1000), false, 5, 1400, 0},  // option off
        {radius(tracer5, 100), radius(plain, 1000), true, 0, 1400, 0},   // nobody watched
        // With the option: the watched slot's rounds get one and a half radii.
        {radius(tracer5, 100), radius(plain, 1000), true, 5, 1400, 1},
        {radius(tracer6, 100), radius(plain, 1000), true, 5, 1400, 0},
        {radius(tracer6, 100), radius(plain, 1000), true, 5, 740, 1},
        {radius(weapon5, 100), radius(plain, 1000), true, 5, 1400, 1},
        {radius(weapon7, 100), radius(plain, 1000), true, 5, 1400, 0},
        {radius(plain, 1000), radius(weapon5, 10), true, 5, 1400, 1},
        {radius(plain, 1000), radius(weapon7, 10), true, 5, 1400, 0},
        {radius(plain, 1000), radius(weapon7, 10), true, 5, 740, 1},
        {radius(plain, 100), radius(plain, 1000), true, 5, 740, 1},
        {radius(plain, 100), radius(plain, 1000), true, 5, 760, 0},
    };
    for (const Case& c : cases) {
        // a flies along x past b at the origin, so the closest moment is half-way, at (0, pass,
        // 0), and the distance there is exactly pass.
        CollisionParty a = {{-5000, c.pass, 0}, {5000, c.pass, 0}, c.a.radius,  c.a.tracer,
                            c.a.weapon,         c.a.fired,         c.a.released};
        CollisionParty b = {{0, 0, 0},  {0, 0, 0}, c.b.radius,  c.b.tracer,
                            c.b.weapon, c.b.fired, c.b.released};
        WorldPoint contact = {1, 1, 1};
        EXPECT_EQ(PartiesCollide(&a, &b, c.easy, c.watched, &contact), c.hit)
            << "pass " << c.pass << " radii " << c.a.radius << "/" << c.b.radius;
        // The contact point is checked for misses too: it is written whatever the result.
        EXPECT_EQ(contact.x, 0);
        EXPECT_EQ(contact.y, c.pass);
    }
}

TEST(PartiesCollide, PassingThroughBetweenTicksHits) {
    // Both positions are far from b, on opposite sides.
    const CollisionParty a = {{-3000, 10, 0}, {3000, 10, 0}, 50, false, false, 0, 0};
    const CollisionParty b = {{0, 0, 0}, {0, 0, 0}, 200, false, false, 0, 0};
    WorldPoint contact;
    EXPECT_EQ(PartiesCollide(&a, &b, false, 0, &contact), 1);
    EXPECT_EQ(contact.x, 0);
    // Either end of the path measures 3000 + 10 / 4 = 3002 from b, so comparing end positions
    // alone would miss. Along the path the gap falls to 10, well inside three quarters of 200.
    EXPECT_GT(ApproxDistance(&a.position, &b.position), 200);
}

TEST(HitChanceRoll, ThresholdsOfTheRangeFormulas) {
    const struct {
        int32_t range;
        int16_t quality;
        uint16_t value;
        // A draw below this number is a hit. The rows fit K = 13200 * value: the first has
        // 865062000 / 105600 = 8191, times 4 = 32764. The nearer formula divides by 200 before
        // multiplying, so it loses more: 16 * 200 * 4 = 12800 where the other order would give
        // 13200.
        int32_t threshold;
    } cases[] = {
        {105600, 200, 65535, 32764},  // ((K / r) * q / 200) * 4
        {60000, 300, 10000, 13200},
        {40000, 200, 10000, 12800},  // ((K / r) / 200) * q * 4: 3300 / 200 = 16 first
        {40000, 50, 10000, 12800},   // quality raised to 200
        {1, 200, 1, 52800},
        {-100, 200, 65535, -1},  // never
        {52800, 200, 0, 0},      // value 0: never
    };
    for (const auto& c : cases) {
        // The draws are recorded, then replayed from the same seed. Each roll has to use exactly
        // one of them; using more or fewer would put the later comparisons out of step with the
        // recorded values.
        SeedRandom(1234);
        std::vector<uint16_t> draws(300);
        for (uint16_t& d : draws)
            d = Random16();
        SeedRandom(1234);
        for (uint16_t d : draws)
            ASSERT_EQ(HitChanceRoll(c.range, c.quality, c.value), d < c.threshold ? 1 : 0)
                << c.range;
    }
    // Range 0 always hits and draws nothing.
    SeedRandom(77);
    // If the next draw after the roll is still the seed's first, the roll consumed none.
    const uint16_t first = Random16();
    SeedRandom(77);
    EXPECT_EQ(HitChanceRoll(0, 0, 0), 1);
    EXPECT_EQ(Random16(), first);
}

TEST(LineDistance, AgainstDouble) {
    simtest::Lcg rng(83);
    for (int i = 0; i < 5000; ++i) {
        // The offset of q below is taken from the same limit, so q stays near the segment at every
        // scale.
        const int32_t lim = int32_t{1} << rng.Range(8, 24);
        const WorldPoint p0 = RandomPoint(rng, lim), p1 = RandomPoint(rng, lim);
        // q near the segment, as the callers keep it.
        const double t = rng.Range(0, 1000) / 1000.0;
        const WorldPoint q = {
            static_cast<int32_t>(p0.x + t * (double(p1.x) - p0.x)) + rng.Range(-lim / 8, lim / 8),
            static_cast<int32_t>(p0.y + t * (double(p1.y) - p0.y)) + rng.Range(-lim / 8, lim / 8),
            static_cast<int32_t>(p0.z + t * (double(p1.z) - p0.z)) + rng.Range(-lim / 8, lim / 8)};
        const double dx = double(p1.x) - p0.x, dy = double(p1.y) - p0.y, dz = double(p1.z) - p0.z;
        const double wx = double(q.x) - p0.x, wy = double(q.y) - p0.y, wz = double(q.z) - p0.z;
        const double dd = dx * dx + dy * dy + dz * dz;
        // Coinciding ends give no direction to project on; the test below covers that case.
        if (dd == 0)
            continue;
        const double pw = wx * dx + wy * dy + wz * dz;
        // Pythagoras: the squared length of w less the squared part along the line. The clamp to 0
        // is for points almost on the line, where rounding could leave a tiny negative number
        // under the root.
        const double exact = std::sqrt(std::max(0.0, wx * wx + wy * wy + wz * wz - pw * pw / dd));
        uint16_t s = 0;
        const int32_t sq = LineDistanceSq(&p0, &p1, &q, &s);
        ASSERT_GE(sq, 0);
        // The square is in shifted units, so its root has to be scaled back by 2^s before
        // comparing. A negative square would mean the 32-bit sum had overflowed.
        ASSERT_NEAR(std::sqrt(double(sq)) * (1 << s), exact, 3.0 * (1 << s)) << i;
        ASSERT_NEAR(LineDistance(&p0, &p1, &q), exact, 3.0 * (1 << s)) << i;
    }
}

TEST(LineDistance, NearLineAndDegenerateLine) {
    const WorldPoint p0 = {0, 0, 0}, p1 = {10000, 0, 0}, q = {5000, 500, 0};
    EXPECT_NEAR(LineDistance(&p0, &p1, &q), 500, 2);
    EXPECT_EQ(NearLine(&p0, &p1, &q, 600), 1);
    EXPECT_EQ(NearLine(&p0, &p1, &q, 400), 0);
    // The line is infinite: a point beyond its ends measures to the line.
    const WorldPoint beyond = {30000, 300, 0};
    EXPECT_NEAR(LineDistance(&p0, &p1, &beyond), 300, 2);
    // p0 = p1: the distance to the point.
    uint16_t s = 0;
    // One shift turns (30, 40) into (15, 20); the root of 625 is 25, and shifting back gives 50.
    const WorldPoint r = {30, 40, 0};
    EXPECT_EQ(LineDistanceSq(&p0, &p0, &r, &s), (15 * 15 + 20 * 20));  // shift 1
    EXPECT_EQ(s, 1);
    EXPECT_EQ(LineDistance(&p0, &p0, &r), 50);
}

TEST(SamePlacement, ComparesElementsAndTranslationNotFlags) {
    Placement a = Looking(100, 200, 300, {1, 2, 3});
    Placement b = a;
    // Only the flags differ now, and both comparisons must still report equality.
    b.matrix.flags = 0;
    EXPECT_EQ(SamePlacement(&a, &b), 1);
    EXPECT_EQ(SameMatrix(&a.matrix, &b.matrix), 1);
    b.position.z = 4;
    EXPECT_EQ(SamePlacement(&a, &b), 0);
    EXPECT_EQ(SameMatrix(&a.matrix, &b.matrix), 1);
    // Starts again from an exact copy so that the single matrix element is the only difference.
    // One unit is enough to make both comparisons fail: there is no tolerance.
    b = a;
    b.matrix.m[2][1] = static_cast<Fix14>(b.matrix.m[2][1] + 1);
    EXPECT_EQ(SamePlacement(&a, &b), 0);
    EXPECT_EQ(SameMatrix(&a.matrix, &b.matrix), 0);
}

} // namespace
