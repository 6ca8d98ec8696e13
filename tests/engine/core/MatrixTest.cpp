// Rotation matrices and placements.
#include "engine/core/Matrix.h"

#include "MathReference.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

namespace {

using namespace sim;
using simtest::AngleDiff;
using simtest::MaxError;
using simtest::Radians;

// Compares raw bytes, so the flags count as well as the nine elements and a difference of one unit
// fails.
bool BitEqual(const RotationMatrix& a, const RotationMatrix& b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// The position takes part too, which makes this the check for whole-placement copies.
bool BitEqual(const Placement& a, const Placement& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// Takes the elements in row order. The list must hold at least nine values, because the iterator
// is not compared with its end; elements are raw 2.14 numbers, where 16384 is 1.0.
RotationMatrix Rows(uint16_t flags, std::initializer_list<int16_t> v) {
    RotationMatrix m{};
    m.flags = flags;
    auto it = v.begin();
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            m.m[i][j] = *it++;
    return m;
}

TEST(ElementaryMatrices, MatchTheRotationsWithTheirFlags) {
    // 97 is odd and so shares no factor with 65536: the 676 samples fall at varying offsets within
    // each quarter turn instead of hitting the same few positions again.
    for (int a = 0; a < 65536; a += 97) {
        const BinaryAngle angle = static_cast<BinaryAngle>(a);
        RotationMatrix x, y, z;
        MatrixRotX(angle, &x);
        MatrixRotY(angle, &y);
        MatrixRotZ(angle, &z);
        // Only angle 0 yields flags 0. That matters beyond this test, since MulMatrix takes flags
        // 0 to mean the identity and then ignores the elements.
        const uint16_t f = a == 0 ? 0 : 1;
        EXPECT_EQ(x.flags, f * kAxisX);
        EXPECT_EQ(y.flags, f * kAxisY);
        EXPECT_EQ(z.flags, f * kAxisZ);
        // The tolerance is in units of 1/16384, so 2.5 is about 0.00015 in a sine or cosine.
        EXPECT_LE(MaxError(x, simtest::RotX(Radians(angle))), 2.5) << a;
        EXPECT_LE(MaxError(y, simtest::RotY(Radians(angle))), 2.5) << a;
        EXPECT_LE(MaxError(z, simtest::RotZ(Radians(angle))), 2.5) << a;
        // The working matrices are the same matrices.
        MakeAxisMatrices(angle, angle, angle);
        // WorkingAxisMatrices() gives what the preceding MakeAxisMatrices call left, so these
        // reads must follow it with the same angle. The flags are compared too.
        EXPECT_TRUE(BitEqual(WorkingAxisMatrices().x, x));
        EXPECT_TRUE(BitEqual(WorkingAxisMatrices().y, y));
        EXPECT_TRUE(BitEqual(WorkingAxisMatrices().z, z));
    }
    // At angle 0 the result has to be the exact identity, flags included, not merely one within
    // tolerance.
    RotationMatrix m;
    MatrixRotY(0, &m);
    EXPECT_TRUE(BitEqual(m, kIdentityMatrix));
}

// Positive heading turns the forward axis toward -x, positive pitch lifts it
// toward +y, positive roll lifts the right axis toward +y.
TEST(ElementaryMatrices, SignConventions) {
    RotationMatrix m;
    // 4096 of 65536 units is 22.5 degrees. Row 2 is the forward axis and row 0 the right axis, so
    // m[2][0] is the forward axis's x, near -sin(22.5 degrees) * 16384 = -6270.
    MatrixRotY(4096, &m);
    EXPECT_LT(m.m[2][0], 0);
    MatrixRotX(4096, &m);
    EXPECT_GT(m.m[2][1], 0);
    MatrixRotZ(4096, &m);
    EXPECT_GT(m.m[0][1], 0);
    MatrixFromAngles(0, 16384, 0, &m);  // a quarter turn of heading looks along -x
    // Exact equality: at a quarter turn the sine is 1.0, stored as 16384, and the cosine 0, with
    // no rounding left over from the products.
    EXPECT_EQ(m.m[2][0], -16384);
    EXPECT_EQ(m.m[2][2], 0);
}

TEST(MulMatrix, IdentityOperandsReturnTheOtherBitForBit) {
    RotationMatrix b;
    MatrixFromAngles(1000, 2000, 3000, &b);
    b.flags = kAxisX | kAxisZ;  // carried along as it is
    // An operand with flags 0 counts as the identity whatever its elements.
    RotationMatrix id = Rows(0, {5, 6, 7, 8, 9, 10, 11, 12, 13});
    RotationMatrix out;
    MulMatrix(&id, &b, &out);
    EXPECT_TRUE(BitEqual(out, b));
    MulMatrix(&b, &id, &out);
    EXPECT_TRUE(BitEqual(out, b));
    // With two identities the elements 5 to 13 must not leak through: the result is the true
    // identity, not a copy of either operand.
    MulMatrix(&id, &id, &out);
    EXPECT_TRUE(BitEqual(out, kIdentityMatrix));

    // The transposed form computes a times the transpose of b, so an identity on the right still
    // hands back a unchanged.
    MulMatrixTransposed(&b, &id, &out);
    EXPECT_TRUE(BitEqual(out, b));
    MulMatrixTransposed(&id, &id, &out);
    EXPECT_TRUE(BitEqual(out, kIdentityMatrix));
    // An identity on the left cannot be answered by a copy, because b has to come out transposed.
    // The result is flagged general instead of carrying b's own X and Z flags.
    MulMatrixTransposed(&id, &b, &out);
    EXPECT_EQ(out.flags, kAxisGeneral);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            EXPECT_EQ(out.m[i][j], b.m[j][i]);
}

// Products truncate toward minus infinity: -1 . 1 / 16384 is -1, not 0.
TEST(MulMatrix, ShiftsTheSumsArithmetically) {
    const RotationMatrix a = Rows(kAxisX, {-1, 0, 0, 0, 16384, 0, 3, 5, 7});
    const RotationMatrix b = Rows(kAxisZ, {1, 0, 0, 0, 16384, 0, 16384, 16384, -16384});
    RotationMatrix out;
    MulMatrix(&a, &b, &out);
    // The product's flags are the union of the operands' flags, whatever the elements turn out to
    // be.
    EXPECT_EQ(out.flags, kAxisX | kAxisZ);
    EXPECT_EQ(out.m[0][0], -1);
    EXPECT_EQ(out.m[1][1], 16384);
    EXPECT_EQ(out.m[2][0], 7);  // (3 + 7 * 16384) >> 14
    EXPECT_EQ(out.m[2][2], -7);
    MulMatrixTransposed(&a, &b, &out);
    // With b transposed, each element is a row of a times a row of b: here -1 * 1, which shifts
    // down to -1 just as in the plain product.
    EXPECT_EQ(out.m[0][0], -1);
    EXPECT_EQ(out.m[0][2], -1);  // -16384 / 16384
}

TEST(MulMatrix, AgainstDoubleAndInPlace) {
    simtest::Lcg rng(3);
    for (int i = 0; i < 2000; ++i) {
        // Each cast keeps the low 16 bits of a draw, so the angles cover the full turn, vertical
        // pitches included.
        const BinaryAngle p1 = static_cast<BinaryAngle>(rng.Next()),
                          h1 = static_cast<BinaryAngle>(rng.Next()),
                          r1 = static_cast<BinaryAngle>(rng.Next()),
                          p2 = static_cast<BinaryAngle>(rng.Next()),
                          h2 = static_cast<BinaryAngle>(rng.Next()),
                          r2 = static_cast<BinaryAngle>(rng.Next());
        RotationMatrix a, b, out;
        MatrixFromAngles(p1, h1, r1, &a);
        MatrixFromAngles(p2, h2, r2, &b);
        // The reference starts from the rounded matrices and not from the angles. Table error
        // therefore drops out, and the 2-unit limit measures the multiplication alone.
        const simtest::Mat da = simtest::ToDouble(a), db = simtest::ToDouble(b);
        MulMatrix(&a, &b, &out);
        ASSERT_LE(MaxError(out, simtest::Mul(da, db)), 2.0);
        MulMatrixTransposed(&a, &b, &out);
        ASSERT_LE(MaxError(out, simtest::Mul(da, simtest::Transpose(db))), 2.0);
        // Writing over either operand gives the same result.
        RotationMatrix expect, inA = a, inB = b;
        // The in-place calls fail if an element is stored before all sums that read it are done:
        // writing m[0][0] of the first operand early would spoil m[0][1], which uses the same row.
        MulMatrix(&a, &b, &expect);
        MulMatrix(&inA, &b, &inA);
        MulMatrix(&a, &inB, &inB);
        ASSERT_TRUE(BitEqual(inA, expect));
        ASSERT_TRUE(BitEqual(inB, expect));
    }
}

TEST(Compositions, FollowTheirProductOrders) {
    simtest::Lcg rng(5);
    for (int i = 0; i < 2000; ++i) {
        const BinaryAngle p = static_cast<BinaryAngle>(rng.Next()),
                          h = static_cast<BinaryAngle>(rng.Next()),
                          r = static_cast<BinaryAngle>(rng.Next());
        // These references come from the exact angles, so unlike in the operand test above the
        // limits must also cover the table error of each factor.
        const simtest::Mat X = simtest::RotX(Radians(p)), Y = simtest::RotY(Radians(h)),
                           Z = simtest::RotZ(Radians(r));
        // Each factor carries up to 2.4 units of table error and each
        // product its truncation (worst cases over 200000 draws: 5.1 for two
        // factors, 6.5 for MatrixFromAngles, 7.4 for two products).
        RotationMatrix m;
        // Vectors are rows multiplied from the left, so the leftmost factor acts first: X . Y
        // pitches and then heads, while the next call does the reverse. The argument order is
        // pitch, heading in both.
        MatrixPitchHeading(p, h, &m);
        ASSERT_LE(MaxError(m, simtest::Mul(X, Y)), 6.0);
        MatrixHeadingPitch(p, h, &m);
        ASSERT_LE(MaxError(m, simtest::Mul(Y, X)), 6.0);
        MatrixRollPitch(p, r, &m);
        ASSERT_LE(MaxError(m, simtest::Mul(Z, X)), 6.0);
        MatrixFromAngles(p, h, r, &m);
        ASSERT_EQ(m.flags, kAxisGeneral);
        ASSERT_LE(MaxError(m, simtest::Mul(simtest::Mul(Z, X), Y)), 7.0);
        MatrixHeadingPitchRoll(p, h, r, &m);
        ASSERT_LE(MaxError(m, simtest::Mul(simtest::Mul(Y, X), Z)), 8.0);
    }
    // Heading-pitch-roll is (Y . X) . Z through the identity shortcuts:
    // with pitch and roll 0 it is the heading matrix itself.
    RotationMatrix m, y;
    MatrixHeadingPitchRoll(0, 3000, 0, &m);
    MatrixRotY(3000, &y);
    EXPECT_TRUE(BitEqual(m, y));
    // Both factors carry flags 0, so the product is the identity bit for bit.
    MatrixPitchHeading(0, 0, &m);
    EXPECT_TRUE(BitEqual(m, kIdentityMatrix));
}

// Angles back from a matrix made from them, within table accuracy, away from
// the vertical where heading and roll merge.
TEST(MatrixAngles, RoundTripOfMatrixFromAngles) {
    simtest::Lcg rng(9);
    int worst = 0;
    for (int i = 0; i < 20000; ++i) {
        // 15000 units is about 82 degrees, short of the vertical at 16384. Negative pitches wrap
        // into the upper half of the unsigned range, so -1 becomes 65535.
        const BinaryAngle p = static_cast<BinaryAngle>(rng.Range(-15000, 15000));
        const BinaryAngle h = static_cast<BinaryAngle>(rng.Next());
        const BinaryAngle r = static_cast<BinaryAngle>(rng.Next());
        RotationMatrix m;
        MatrixFromAngles(p, h, r, &m);
        BinaryAngle p2 = 0, h2 = 0, r2 = 0;
        MatrixAngles(&m, &p2, &h2, &r2);
        // The difference must wrap before its size is taken: 65535 found for an angle of 0 is an
        // error of 1, not of 65535.
        worst = std::max({worst, std::abs(AngleDiff(p2, p)), std::abs(AngleDiff(h2, h)),
                          std::abs(AngleDiff(r2, r))});
    }
    // Heading and roll lose accuracy as the pitch nears the vertical (worst
    // over 200000 draws up to 82 degrees of pitch: 9 units).
    EXPECT_LE(worst, 12);

    // Angles that random draws would hardly hit: zeros, quarter turns and 45 degrees (8192). The
    // signed fields allow -16384, which the cast turns into 49152, the same direction.
    const struct {
        int16_t p, h, r;
    } exact[] = {{0, 0, 0}, {0, 16384, 0}, {0, 0, -16384}, {8192, 0, 0}};
    for (const auto& c : exact) {
        RotationMatrix m;
        MatrixFromAngles(static_cast<BinaryAngle>(c.p), static_cast<BinaryAngle>(c.h),
                         static_cast<BinaryAngle>(c.r), &m);
        BinaryAngle p2 = 1, h2 = 1, r2 = 1;
        MatrixAngles(&m, &p2, &h2, &r2);
        EXPECT_LE(std::abs(AngleDiff(p2, static_cast<BinaryAngle>(c.p))), 2);
        EXPECT_LE(std::abs(AngleDiff(h2, static_cast<BinaryAngle>(c.h))), 2);
        EXPECT_LE(std::abs(AngleDiff(r2, static_cast<BinaryAngle>(c.r))), 2);
    }
}

TEST(MatrixAngles, VerticalForwardAxisKeepsTheHeadingOutput) {
    // Nose straight up: heading and roll are one freedom; the heading output
    // keeps its value and the roll takes up the rest.
    RotationMatrix m;
    MatrixFromAngles(16384, 0, 4000, &m);
    // Both horizontal parts of the forward axis must be exactly 0, or the matrix would not reach
    // the vertical case under test.
    ASSERT_EQ(m.m[2][0], 0);
    ASSERT_EQ(m.m[2][2], 0);
    // 777 is a marker. The heading acts as input as well as output here, so a caller must set it
    // before the call.
    BinaryAngle pitch = 0, heading = 777, roll = 0;
    MatrixAngles(&m, &pitch, &heading, &roll);
    EXPECT_EQ(pitch, 16384);
    EXPECT_EQ(heading, 777);
    // The angles found rebuild the same orientation.
    RotationMatrix back;
    // At this pitch only roll minus heading matters. The original had 4000 - 0, so with the
    // heading left at 777 the roll has to come back near 4777 to rebuild it.
    MatrixFromAngles(pitch, heading, roll, &back);
    EXPECT_LE(MaxError(back, simtest::ToDouble(m)), 6.0);
}

// Multiplies the matrix by its own transpose, which gives the dot products of its rows: 1 on the
// diagonal and 0 elsewhere for a perfect rotation. Returns the largest deviation; a row shrunk by
// 2 percent shows as about 0.04, since lengths enter squared.
double WorstOrthonormality(const RotationMatrix& m) {
    const simtest::Mat d = simtest::ToDouble(m);
    const simtest::Mat p = simtest::Mul(d, simtest::Transpose(d));
    double worst = 0;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            worst = std::max(worst, std::abs(p[i][j] - (i == j ? 1.0 : 0.0)));
    return worst;
}

TEST(OrthonormaliseMatrix, RemovesTheDriftOfRepeatedProducts) {
    RotationMatrix m, step;
    MatrixFromAngles(300, 200, 100, &m);
    // The mask turns -53 into 65483, the same angle as an unsigned binary unit.
    MatrixFromAngles(37, -53 & 0xFFFF, 91, &step);
    for (int i = 0; i < 3000; ++i)
        MulMatrix(&step, &m, &m);
    const RotationMatrix drifted = m;
    // Makes sure there is drift to remove; without it the checks below could pass on a function
    // that does nothing.
    ASSERT_GT(WorstOrthonormality(drifted), 0.05);  // the truncations shrink the rows
    OrthonormaliseMatrix(&m);
    EXPECT_EQ(m.flags, kAxisGeneral);
    EXPECT_LT(WorstOrthonormality(m), 0.001);
    // The orientation is kept: the forward row keeps its direction.
    const simtest::Mat d = simtest::ToDouble(drifted), n = simtest::ToDouble(m);
    // The drifted forward row is too short, so it is scaled to length 1 before the comparison.
    // Only its direction has to survive, not its length.
    const double len = std::sqrt(d[2][0] * d[2][0] + d[2][1] * d[2][1] + d[2][2] * d[2][2]);
    for (int j = 0; j < 3; ++j)
        EXPECT_NEAR(n[2][j], d[2][j] / len, 0.002);
}

TEST(LookAtMatrix, ForwardAxisPointsAtTheTarget) {
    const struct {
        WorldPoint from, to;
    } cases[] = {
        {{0, 0, 0}, {1000, 500, -2000}},
        {{-400000, 10000, 7}, {-400000, 10000, 900000}},
        {{5000, 5000, 5000}, {-5000, -6000, 3000}},
    };
    for (const auto& c : cases) {
        RotationMatrix m;
        LookAtMatrix(&c.from, &c.to, &m);
        // Converting before the subtraction keeps the reference in double throughout, so no 32-bit
        // difference can overflow.
        const double dx = c.to.x - static_cast<double>(c.from.x),
                     dy = c.to.y - static_cast<double>(c.from.y),
                     dz = c.to.z - static_cast<double>(c.from.z);
        const double len = std::sqrt(dx * dx + dy * dy + dz * dz);
        // Row 2 should be the unit vector from eye to target in 2.14 form. The limit of 8 units
        // corresponds to an error of about 0.0005.
        EXPECT_NEAR(m.m[2][0], 16384 * dx / len, 8);
        EXPECT_NEAR(m.m[2][1], 16384 * dy / len, 8);
        EXPECT_NEAR(m.m[2][2], 16384 * dz / len, 8);
        EXPECT_EQ(m.m[0][1], 0);  // no roll: the right axis stays level
    }
    // Looking at the eye itself gives angles 0.
    const WorldPoint p = {1, 2, 3};
    RotationMatrix m;
    // A zero offset has no direction, so this input needs a defined result: the exact identity.
    LookAtMatrix(&p, &p, &m);
    EXPECT_TRUE(BitEqual(m, kIdentityMatrix));
}

TEST(HeadingOnlyPlacement, KeepsPositionAndHeading) {
    const struct {
        int16_t pitch, heading, roll;
    } cases[] = {
        {0, 0, 0},
        {3000, 12000, -5000},
        {-9000, -20000, 16000},
        {1, 32767, 1},
    };
    for (const auto& c : cases) {
        Placement in{};
        // Pitch and roll are mixed in so that the heading has to be recovered from the full
        // matrix; copying its elements and changing the flags would fail the comparison with a
        // pure Y rotation.
        MatrixFromAngles(static_cast<BinaryAngle>(c.pitch), static_cast<BinaryAngle>(c.heading),
                         static_cast<BinaryAngle>(c.roll), &in.matrix);
        in.position = {-123456, 789, 1000000};
        Placement out;
        HeadingOnlyPlacement(&in, &out);
        // The Y flag is set even for heading 0, the first case, where MatrixRotY would give flags
        // 0.
        EXPECT_EQ(out.matrix.flags, kAxisY);
        EXPECT_EQ(out.position.x, -123456);
        EXPECT_EQ(out.position.y, 789);
        EXPECT_EQ(out.position.z, 1000000);
        EXPECT_LE(MaxError(out.matrix, simtest::RotY(Radians(c.heading))), 4.0) << c.heading;
        // Written over its input it gives the same.
        HeadingOnlyPlacement(&in, &in);
        // Position and matrix must both survive input and output being the same object.
        EXPECT_TRUE(BitEqual(in, out));
    }
    // A vertical forward axis: heading 0.
    Placement up{};
    MatrixFromAngles(16384, 5000, 0, &up.matrix);
    Placement out;
    HeadingOnlyPlacement(&up, &out);
    // The forward axis has no horizontal part, so the 5000 units of heading cannot be recovered.
    // The elements are those of the identity, yet the flag remains Y, so this is not bit-equal to
    // kIdentityMatrix.
    EXPECT_EQ(out.matrix.flags, kAxisY);
    EXPECT_EQ(out.matrix.m[0][0], 16384);
    EXPECT_EQ(out.matrix.m[2][2], 16384);
    EXPECT_EQ(out.matrix.m[0][2], 0);
}

TEST(InterpolatePlacement, EndsCopyWholePlacementsAndMidwayBlends) {
    Placement prev{}, cur{};
    MatrixFromAngles(0, 0, 0, &prev.matrix);
    // The flags are overwritten with two different values to tell the paths apart: each end must
    // return one side's flags, a blend the union of both.
    prev.matrix.flags = kAxisX;
    prev.position = {1000, -1000, 7};
    MatrixFromAngles(2000, 4000, 0, &cur.matrix);
    cur.matrix.flags = kAxisY;
    cur.position = {2001, -3001, 8};

    Placement out;
    // The weight counts in 1/256, so 256 is all of cur and 0 all of prev. At the ends even the
    // flags and the last bits must match.
    InterpolatePlacement(&prev, &cur, &out, 256);
    EXPECT_TRUE(BitEqual(out, cur));
    InterpolatePlacement(&prev, &cur, &out, 0);
    EXPECT_TRUE(BitEqual(out, prev));

    InterpolatePlacement(&prev, &cur, &out, 128);
    EXPECT_EQ(out.matrix.flags, kAxisX | kAxisY);
    EXPECT_EQ(out.position.x, 1500);   // 1000 + (1001 * 128 >> 8)
    EXPECT_EQ(out.position.y, -2001);  // -1000 + floor(-2001 / 2)
    // The difference of 1 is lost: 1 * 128 >> 8 is 0.
    EXPECT_EQ(out.position.z, 7);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            const int p = prev.matrix.m[i][j], c = cur.matrix.m[i][j];
            // Each element is blended by itself and the rows are not brought back to length 1, so
            // a blended matrix is only approximately a rotation.
            EXPECT_EQ(out.matrix.m[i][j], p + (((c - p) * 128) >> 8));
        }
    // A quarter of the way.
    InterpolatePlacement(&prev, &cur, &out, 64);
    // 1001 * 64 >> 8 is 250, the fraction being dropped.
    EXPECT_EQ(out.position.x, 1250);
}

TEST(MulPlacement, PlacesAInsideB) {
    simtest::Lcg rng(21);
    for (int i = 0; i < 500; ++i) {
        Placement a{}, b{};
        MatrixFromAngles(static_cast<BinaryAngle>(rng.Next()), static_cast<BinaryAngle>(rng.Next()),
                         static_cast<BinaryAngle>(rng.Next()), &a.matrix);
        MatrixFromAngles(static_cast<BinaryAngle>(rng.Next()), static_cast<BinaryAngle>(rng.Next()),
                         static_cast<BinaryAngle>(rng.Next()), &b.matrix);
        // A coordinate of 100000000 times 16384 is about 1.6e12, far beyond 32 bits, so the sums
        // need a wider type. The moved offset plus b's position still fits in 32 bits.
        a.position = {rng.Range(-100000000, 100000000), rng.Range(-100000000, 100000000),
                      rng.Range(-1000, 1000)};
        b.position = {rng.Range(-100000000, 100000000), rng.Range(-1000, 1000),
                      rng.Range(-100000000, 100000000)};
        Placement out;
        MulPlacement(&a, &b, &out);
        const simtest::Mat am = simtest::ToDouble(a.matrix), bm = simtest::ToDouble(b.matrix);
        ASSERT_LE(MaxError(out.matrix, simtest::Mul(am, bm)), 2.0);
        // The translation in double: a.T . b.M exactly, truncated toward zero.
        const simtest::Vec t = {static_cast<double>(a.position.x),
                                static_cast<double>(a.position.y),
                                static_cast<double>(a.position.z)};
        // Exact in double: the matrix elements are multiples of 1/16384 and the sums stay well
        // below 2^53. This is why the positions can be compared for equality rather than within a
        // tolerance.
        const simtest::Vec moved = simtest::Apply(t, bm);
        // The moved offset is truncated before b's position is added. Truncating the sum would
        // differ when the signs differ: 10 with an offset of -0.99994 gives 10 this way, but 9 the
        // other way.
        ASSERT_EQ(out.position.x, b.position.x + static_cast<int32_t>(std::trunc(moved[0])));
        ASSERT_EQ(out.position.y, b.position.y + static_cast<int32_t>(std::trunc(moved[1])));
        ASSERT_EQ(out.position.z, b.position.z + static_cast<int32_t>(std::trunc(moved[2])));
    }
    // No identity shortcut, and the translation truncates toward zero.
    Placement a{}, b{};
    // Flags 0 with elements that are not quite the identity: MulMatrix would return the other
    // operand untouched, whereas here the elements must really be multiplied.
    a.matrix = Rows(0, {16383, 0, 0, 0, 16383, 0, 0, 0, 16383});
    a.position = {-1, 1, -16385};
    b.matrix = Rows(0, {16383, 0, 0, 0, 16384, 0, 0, 0, 16384});
    b.position = {10, 20, 30};
    Placement out;
    MulPlacement(&a, &b, &out);
    EXPECT_EQ(out.matrix.flags, 0);
    // 16383 * 16383 is 268402689, which shifts down to 16382; a shortcut would have left 16383.
    EXPECT_EQ(out.matrix.m[0][0], (16383 * 16383) >> 14);
    EXPECT_EQ(out.position.x, 10);  // -16383 / 16384 truncates to 0
    EXPECT_EQ(out.position.y, 21);
    EXPECT_EQ(out.position.z, 30 - 16385 * 16384 / 16384);
}

TEST(RelativePlacement, ScalesTheOffsetAsTheShiftSays) {
    // With b's matrix the identity the offset comes out as scaled.
    Placement b{};
    b.matrix = kIdentityMatrix;
    b.position = {1000, 2000, 3000};
    // A negative shift acts on the 32-bit difference before the cut to 16 bits, so a distant
    // object can be made to fit. A positive shift can push the result out of range, and it then
    // wraps. Right shifts floor, which keeps an offset of -1 at -1.
    const struct {
        WorldPoint a;
        int16_t shift;
        WorldPoint expect;
    } cases[] = {
        {{1100, 1900, 3000}, 0, {100, -100, 0}},
        {{71000, 2000, 3000}, 0, {4464, 0, 0}},    // low 16 bits of 70000
        {{71000, 2000, 3000}, -2, {17500, 0, 0}},  // 32-bit shift right
        {{-69000, 2000, 2999}, -3, {-8750, 0, -1}},
        {{21000, 2000, 3000}, 1, {-25536, 0, 0}},  // 40000 in 16 bits
        {{1003, 2000, 3000}, 4, {48, 0, 0}},
    };
    for (const auto& c : cases) {
        Placement a{};
        a.matrix = kIdentityMatrix;
        a.position = c.a;
        Placement out;
        RelativePlacement(&a, &b, &out, c.shift);
        EXPECT_EQ(out.position.x, c.expect.x) << c.a.x << " shift " << c.shift;
        EXPECT_EQ(out.position.y, c.expect.y);
        EXPECT_EQ(out.position.z, c.expect.z);
    }
}

TEST(RelativePlacement, UndoesMulPlacement) {
    simtest::Lcg rng(33);
    for (int i = 0; i < 500; ++i) {
        Placement a{}, b{};
        MatrixFromAngles(static_cast<BinaryAngle>(rng.Next()), static_cast<BinaryAngle>(rng.Next()),
                         static_cast<BinaryAngle>(rng.Next()), &a.matrix);
        MatrixFromAngles(static_cast<BinaryAngle>(rng.Next()), static_cast<BinaryAngle>(rng.Next()),
                         static_cast<BinaryAngle>(rng.Next()), &b.matrix);
        // Each offset stays within 15000 because a rotation can gather all three onto one axis:
        // 15000 * sqrt(3) is about 25981, which still fits the 16 bits kept at shift 0.
        a.position = {rng.Range(-15000, 15000), rng.Range(-15000, 15000), rng.Range(-15000, 15000)};
        b.position = {rng.Range(-1000000, 1000000), rng.Range(-1000000, 1000000),
                      rng.Range(-1000000, 1000000)};
        Placement world, back;
        MulPlacement(&a, &b, &world);
        // Subtracts b's position and turns the rest by the transpose of b's matrix, the reverse of
        // the steps in MulPlacement. The large position of b cancels out in the difference.
        RelativePlacement(&world, &b, &back, 0);
        // b . transpose(b) is the identity only to the table accuracy of b
        // (worst case over 200000 draws: 13 units, and 13 in offsets of up
        // to 15000).
        ASSERT_LE(MaxError(back.matrix, simtest::ToDouble(a.matrix)), 14.0);
        ASSERT_NEAR(back.position.x, a.position.x, 16);
        ASSERT_NEAR(back.position.y, a.position.y, 16);
        ASSERT_NEAR(back.position.z, a.position.z, 16);
    }
}

TEST(RotateByMatrix, WorldAxesIntoBodyAxesRounded) {
    Placement p{};
    MatrixFromAngles(1234, 5678, 9012, &p.matrix);
    const simtest::Mat m = simtest::ToDouble(p.matrix);
    const ShortVector cases[] = {
        {16384, 0, 0}, {0, -16384, 0}, {1000, 2000, -3000}, {-20000, 15000, 5}};
    for (const ShortVector& v : cases) {
        ShortVector out;
        RotateByMatrix(&v, &out, &p);
        // Walks x, y and z as an array, which relies on the three being adjacent 16-bit fields in
        // that order.
        const int16_t* o = &out.x;
        for (int i = 0; i < 3; ++i) {
            // Each result is a row of the matrix times the vector, the opposite of the row-vector
            // product used for placing, and hence the transposed rotation.
            const double exact = (m[i][0] * v.x + m[i][1] * v.y + m[i][2] * v.z);
            const int32_t sum =
                p.matrix.m[i][0] * v.x + p.matrix.m[i][1] * v.y + p.matrix.m[i][2] * v.z;
            // Adding 8192, half of 16384, before the shift rounds to the nearest unit: a sum of
            // 24576, or 1.5, gives 2, and -8192, or -0.5, gives 0.
            EXPECT_EQ(o[i], static_cast<int16_t>((sum + 8192) >> 14));
            EXPECT_NEAR(o[i], exact, 0.5 + 1e-9);
        }
    }
}

TEST(PlacementFromNormal, StandsOnTheSurfaceAlongTheNormal) {
    // The offset lifts the position off the surface by (n + 1024) >> 11 per axis, 8 units for a
    // full-length component. For 11585 it is 12609 >> 11 = 6.
    const struct {
        ShortVector n;
        WorldPoint offset;
    } cases[] = {
        {{0, 16384, 0}, {0, 8, 0}},
        {{-16384, 0, 0}, {-8, 0, 0}},  // (-16384 + 1024) >> 11 floors to -8
        {{11585, 11585, 0}, {6, 6, 0}},
        {{0, 0, -16384}, {0, 0, -8}},
    };
    for (const auto& c : cases) {
        const WorldPoint p = {100, 200, 300};
        Placement out;
        PlacementFromNormal(&p, &c.n, &out);
        EXPECT_EQ(out.position.x, 100 + c.offset.x);
        EXPECT_EQ(out.position.y, 200 + c.offset.y);
        EXPECT_EQ(out.position.z, 300 + c.offset.z);
        // The normal becomes the forward axis, row 2, and not the up axis. The first case
        // therefore has a vertical forward axis, where a heading cannot be read from the normal.
        EXPECT_NEAR(out.matrix.m[2][0], c.n.x, 4);
        EXPECT_NEAR(out.matrix.m[2][1], c.n.y, 4);
        EXPECT_NEAR(out.matrix.m[2][2], c.n.z, 4);

        Placement rolled;
        PlacementFromNormalRoll(16384, &p, &c.n, &rolled);
        // A roll turns about the normal, so it must leave the position identical and, in the
        // checks after this one, the forward axis in place.
        EXPECT_TRUE(std::memcmp(&rolled.position, &out.position, sizeof out.position) == 0);
        EXPECT_NEAR(rolled.matrix.m[2][0], c.n.x, 4);
        EXPECT_NEAR(rolled.matrix.m[2][1], c.n.y, 4);
        EXPECT_NEAR(rolled.matrix.m[2][2], c.n.z, 4);
        // A quarter roll turns the right axis onto the old up axis.
        for (int j = 0; j < 3; ++j)
            EXPECT_NEAR(rolled.matrix.m[0][j], out.matrix.m[1][j], 4);
    }
}

} // namespace
