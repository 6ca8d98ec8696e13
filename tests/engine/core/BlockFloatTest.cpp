// Block floating point and the axis rotations.
#include "engine/core/BlockFloat.h"

#include "engine/core/Random.h"

#include "MathReference.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace {

using namespace sim;

double Value(int32_t mantissa, int e) { return std::ldexp(static_cast<double>(mantissa), e); }

int32_t MagnitudeSum(const BlockVector& v) { return std::abs(v.x) + std::abs(v.y) + std::abs(v.z); }

TEST(BlockNormShift, BringsSumsIntoRange) {
    const struct {
        uint32_t sum;
        int16_t shift;
    } cases[] = {
        {0, -31},   {1, -13},   {8191, -1},       {8192, 0},        {16383, 0},
        {16384, 1}, {32767, 1}, {32768, 2},       {65535, 2},       {65536, 3},
        {4096, -1}, {4095, -2}, {0x7FFFFFFF, 17}, {0xFFFFFFFF, 18},
    };
    for (const auto& c : cases)
        EXPECT_EQ(BlockNormShift(c.sum), c.shift) << c.sum;
}

TEST(BlockVector, SetNormalisesExampleVectors) {
    const struct {
        int32_t v[3];
        BlockVector expect;
    } cases[] = {
        {{0, 0, 0}, {0, 0, 0, -31}},
        {{16384, 0, 0}, {8192, 0, 0, 1}},
        {{-3, 2, 1}, {-6144, 4096, 2048, -11}},
        {{8191, 1, 0}, {8191, 1, 0, 0}},
        {{-1000000, 0, 1}, {-15625, 0, 0, 6}},
        {{0, 0, -1}, {0, 0, -8192, -13}},
    };
    for (const auto& c : cases) {
        BlockVector b{1, 2, 3, 4};
        EXPECT_EQ(b.Set(c.v), &b);
        EXPECT_EQ(b.x, c.expect.x) << c.v[0];
        EXPECT_EQ(b.y, c.expect.y) << c.v[0];
        EXPECT_EQ(b.z, c.expect.z) << c.v[0];
        EXPECT_EQ(b.e, c.expect.e) << c.v[0];
    }
}

// m * 2^e keeps the value to one unit of the last mantissa bit, and the
// magnitudes add up to 8192..16383 (right shifts of negative components round
// down, which may move the sum by one per component).
TEST(BlockVector, SetKeepsTheValue) {
    simtest::Lcg rng(17);
    for (int i = 0; i < 20000; ++i) {
        const int bits = rng.Range(0, 29);
        const int32_t lim = (int32_t{1} << bits);
        const int32_t v[3] = {rng.Range(-lim, lim), rng.Range(-lim, lim), rng.Range(-lim, lim)};
        if (v[0] == 0 && v[1] == 0 && v[2] == 0)
            continue;
        BlockVector b;
        b.Set(v);
        const int16_t* m = &b.x;
        for (int k = 0; k < 3; ++k)
            ASSERT_LE(std::abs(Value(m[k], b.e) - v[k]), b.e > 0 ? std::ldexp(1.0, b.e) : 0.0);
        ASSERT_GE(MagnitudeSum(b), 8192 - 3);
        ASSERT_LE(MagnitudeSum(b), 16383 + 3);
    }
}

TEST(BlockMatrix, SetNormalisesByTheOrOfTheMagnitudesAndClears) {
    const int32_t m[9] = {3 << 20, 5, -7, 0, 1 << 20, 0, -(1 << 19), 0, 1};
    BlockMatrix b;
    EXPECT_EQ(b.Set(m), &b);
    EXPECT_EQ(b.e, 8);  // the OR has 22 bits
    EXPECT_EQ(b.m[0][0], 12288);
    EXPECT_EQ(b.m[1][1], 4096);
    EXPECT_EQ(b.m[2][0], -2048);
    EXPECT_EQ(b.m[0][1], 0);
    EXPECT_EQ(b.m[0][2], -1);  // -7 >> 8
    const int32_t small[9] = {0, 0, 0, 0, 3, 0, 0, 0, -2};
    b.Set(small);
    EXPECT_EQ(b.e, -12);
    EXPECT_EQ(b.m[1][1], 12288);
    EXPECT_EQ(b.m[2][2], -8192);
    b.Clear();
    EXPECT_EQ(b.e, -31);
    for (const auto& row : b.m)
        for (int16_t v : row)
            EXPECT_EQ(v, 0);
}

TEST(BlockAdd, SumsAgainstDoubleAndStaysNormalised) {
    simtest::Lcg rng(23);
    for (int i = 0; i < 20000; ++i) {
        int32_t va[3], vb[3];
        for (int k = 0; k < 3; ++k) {
            va[k] = rng.Range(-1000000, 1000000) >> rng.Range(0, 18);
            vb[k] = rng.Range(-1000000, 1000000) >> rng.Range(0, 18);
        }
        BlockVector a, b, out;
        a.Set(va);
        b.Set(vb);
        BlockAdd(&a, &b, &out);
        const int16_t *ma = &a.x, *mb = &b.x, *mo = &out.x;
        const int work = std::max(a.e, b.e);
        for (int k = 0; k < 3; ++k) {
            const double exact = Value(ma[k], a.e) + Value(mb[k], b.e);
            // Lost bits of the aligned operand and of the renormalising shift.
            ASSERT_LE(std::abs(Value(mo[k], out.e) - exact),
                      std::ldexp(1.0, work) + std::ldexp(1.0, std::max<int>(out.e, work)))
                << i;
        }
        if (MagnitudeSum(out) != 0) {
            ASSERT_GE(MagnitudeSum(out), 8192 - 3);
            ASSERT_LE(MagnitudeSum(out), 16383 + 3);
        }
    }
}

TEST(BlockAdd, NegationCancelsAndOperandsMayBeOverwritten) {
    const int32_t v[3] = {123456, -654321, 777};
    BlockVector a, out;
    a.Set(v);
    const BlockVector b = {static_cast<int16_t>(-a.x), static_cast<int16_t>(-a.y),
                           static_cast<int16_t>(-a.z), a.e};
    BlockAdd(&a, &b, &out);
    EXPECT_EQ(out.x, 0);
    EXPECT_EQ(out.y, 0);
    EXPECT_EQ(out.z, 0);
    EXPECT_EQ(out.e, a.e - 31);

    // Into one of the operands, as the spin update does.
    const int32_t s[3] = {1000, 2000, 3000};
    BlockVector spin, change, expect;
    spin.Set(s);
    change.Set(v);
    BlockAdd(&change, &spin, &expect);
    BlockAdd(&change, &spin, &spin);
    EXPECT_EQ(0, std::memcmp(&spin, &expect, sizeof spin));

    // An operand 40 exponents smaller adds only its sign bits; the sum 8191
    // is then renormalised by one left shift.
    const BlockVector big = {8192, 0, 0, 10};
    const BlockVector tiny = {-9000, 9000, 0, -30};
    BlockAdd(&tiny, &big, &out);
    EXPECT_EQ(out.x, 16382);
    EXPECT_EQ(out.y, 0);
    EXPECT_EQ(out.e, 9);
}

TEST(BlockVector, RandomMantissasAndDraws) {
    SeedRandom(99);
    bool negative = false, positive = false;
    for (int i = 0; i < 2000; ++i) {
        BlockVector v;
        EXPECT_EQ(v.Random(-12), &v);
        EXPECT_EQ(v.e, -12);
        for (int16_t m : {v.x, v.y, v.z}) {
            ASSERT_TRUE((m >= 8192 && m <= 16383) || (m >= -8192 && m <= -1)) << m;
            (m < 0 ? negative : positive) = true;
        }
    }
    EXPECT_TRUE(negative);
    EXPECT_TRUE(positive);
    // Three draws per vector: the fourth value of the sequence comes next.
    SeedRandom(5);
    uint16_t seq[4];
    for (uint16_t& r : seq)
        r = Random16();
    SeedRandom(5);
    BlockVector v;
    v.Random(0);
    EXPECT_EQ(Random16(), seq[3]);
    EXPECT_EQ(static_cast<uint16_t>(v.x) & 0x3FFF, (seq[0] | 0x2000) & 0x3FFF);
}

TEST(BlockInverseDiagonal, InvertsInertiaMoments) {
    const struct {
        int32_t d[3];
    } cases[] = {
        {{1000, 2000, 3000}},
        {{123456789, 98765432, 5000000}},
        {{2000000000, 1999999999, 1500000000}},
        {{40000, 40000, 40000}},
        {{7, 30000, 16}},
    };
    for (const auto& c : cases) {
        const int32_t m[9] = {c.d[0], 11, 12, 13, c.d[1], 14, 15, 16, c.d[2]};
        BlockMatrix inv;
        BlockInverseDiagonal(m, &inv);
        int orBits = 0;
        for (int i = 0; i < 3; ++i) {
            for (int j = 0; j < 3; ++j) {
                if (i != j) {
                    EXPECT_EQ(inv.m[i][j], 0);
                }
            }
            orBits |= std::abs(inv.m[i][i]);
        }
        EXPECT_GE(orBits, 8192);
        EXPECT_LE(orBits, 16383);
        // Two losses: the moments scaled to 15 bits by the largest, and the
        // inverses sharing the exponent of the largest inverse.
        const double largest = std::max({c.d[0], c.d[1], c.d[2]});
        const double smallest = std::min({c.d[0], c.d[1], c.d[2]});
        for (int i = 0; i < 3; ++i) {
            const double got = Value(inv.m[i][i], inv.e) * c.d[i];
            const double tolerance =
                2.0 * largest / (32768.0 * c.d[i]) + c.d[i] / (8192.0 * smallest) + 1e-4;
            EXPECT_NEAR(got, 1.0, tolerance) << c.d[0] << " " << i;
        }
    }
}

// A moment far below the others is taken to 0 by the common scaling; it must
// not divide by zero.
TEST(BlockInverseDiagonal, TinyMomentBesideHugeOnesDoesNotDivideByZero) {
    const int32_t m[9] = {100000000, 0, 0, 0, 1, 0, 0, 0, 100000000};
    BlockMatrix inv;
    BlockInverseDiagonal(m, &inv);
    // The small moment holds the largest inverse; the others lie below the
    // resolution of the shared exponent, as their true inverses would.
    EXPECT_GE(inv.m[1][1], 8192);
    EXPECT_EQ(inv.m[0][0], 0);
    EXPECT_EQ(inv.m[2][2], 0);
}

TEST(BlockScaleDiagonal, RoundsEachProduct) {
    const BlockVector v = {8192, -8192, 3, -5};
    BlockMatrix d;
    d.Clear();
    d.m[0][0] = 16384;
    d.m[1][1] = 8192;
    d.m[2][2] = 16383;
    d.m[0][1] = 9999;  // off-diagonal elements play no part
    d.e = 2;
    BlockVector out;
    BlockScaleDiagonal(&v, &d, &out);
    EXPECT_EQ(out.x, 8192);
    EXPECT_EQ(out.y, -4096);  // -4095.5 rounds down
    EXPECT_EQ(out.z, 3);
    EXPECT_EQ(out.e, -5 + 2 + 14);
    EXPECT_DOUBLE_EQ(Value(out.x, out.e), Value(v.x, v.e) * Value(d.m[0][0], d.e));
}

TEST(CrossShort, ExactThirtyTwoBitCrossProduct) {
    simtest::Lcg rng(41);
    for (int i = 0; i < 5000; ++i) {
        const ShortVector a = {static_cast<int16_t>(rng.Range(-23000, 23000)),
                               static_cast<int16_t>(rng.Range(-23000, 23000)),
                               static_cast<int16_t>(rng.Range(-23000, 23000))};
        const ShortVector b = {static_cast<int16_t>(rng.Range(-23000, 23000)),
                               static_cast<int16_t>(rng.Range(-23000, 23000)),
                               static_cast<int16_t>(rng.Range(-23000, 23000))};
        int32_t out[3];
        CrossShort(&a, &b, out);
        ASSERT_EQ(out[0], int64_t{a.y} * b.z - int64_t{a.z} * b.y);
        ASSERT_EQ(out[1], int64_t{a.z} * b.x - int64_t{a.x} * b.z);
        ASSERT_EQ(out[2], int64_t{a.x} * b.y - int64_t{a.y} * b.x);
    }
    const ShortVector x = {1, 0, 0}, y = {0, 1, 0};
    int32_t z[3];
    CrossShort(&x, &y, z);
    EXPECT_EQ(z[2], 1);
}

TEST(BlockCross, ScalesByShiftPlusExponent) {
    const BlockVector a = {100, -200, 300, -4};
    const ShortVector b = {7, 11, -13};
    // The cross product of the mantissas is (-700, 3400, 2500).
    const struct {
        int16_t shift;
        int16_t x, y, z;
    } cases[] = {
        {4, -700, 3400, 2500},     // k = 0
        {6, -2800, 13600, 10000},  // k = 2: left in 16 bits
        {9, -22400, static_cast<int16_t>(3400 << 5), static_cast<int16_t>(2500 << 5)},  // wraps
        {0, -44, 212, 156},  // k = -4: arithmetic right
        {-40, -1, 0, 0},     // far right: only the signs
        {30, 0, 0, 0},       // far left: nothing left in 16 bits
    };
    for (const auto& t : cases) {
        ShortVector out;
        BlockCross(&a, &b, &out, t.shift);
        EXPECT_EQ(out.x, t.x) << t.shift;
        EXPECT_EQ(out.y, t.y) << t.shift;
        EXPECT_EQ(out.z, t.z) << t.shift;
    }
}

TEST(MatrixFromAxis, AgainstTheDoubleRotation) {
    const struct {
        double x, y, z;
    } axes[] = {
        {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 1, 1}, {-3, 0.5, 2}, {0.2, -1, -0.4},
    };
    for (const auto& ax : axes) {
        const double len = std::sqrt(ax.x * ax.x + ax.y * ax.y + ax.z * ax.z);
        const simtest::Vec u = {ax.x / len, ax.y / len, ax.z / len};
        const ShortVector axis = {static_cast<int16_t>(std::lround(16384 * u[0])),
                                  static_cast<int16_t>(std::lround(16384 * u[1])),
                                  static_cast<int16_t>(std::lround(16384 * u[2]))};
        for (int a = 1; a < 65536; a += 1999) {
            const BinaryAngle angle = static_cast<BinaryAngle>(a);
            RotationMatrix m;
            MatrixFromAxisAngle(&axis, angle, &m);
            ASSERT_EQ(m.flags, kAxisGeneral);
            // Worst over 200000 random axes and angles: 4.7 units.
            ASSERT_LE(simtest::MaxError(m, simtest::AxisAngle(u, simtest::Radians(angle))), 6.0)
                << a;
        }
    }
}

// Angle 0 and a zero spin answer the identity with flags 0; only the matrix
// is written, never the bytes that follow it.
TEST(MatrixFromAxis, IdentityCasesWriteOnlyTheMatrix) {
    const ShortVector axis = {0, 16384, 0};
    Placement p{};
    p.matrix.flags = 7;
    p.position = {111, 222, 333};
    MatrixFromAxisAngle(&axis, 0, &p.matrix);
    EXPECT_EQ(0, std::memcmp(&p.matrix, &kIdentityMatrix, sizeof p.matrix));
    EXPECT_EQ(p.position.x, 111);
    EXPECT_EQ(p.position.z, 333);

    const BlockVector still = {0, 0, 0, -31};
    p.matrix.flags = 7;
    RotationFromSpin(&still, 0, &p.matrix);
    EXPECT_EQ(0, std::memcmp(&p.matrix, &kIdentityMatrix, sizeof p.matrix));
    EXPECT_EQ(p.position.y, 222);

    // Mantissas zeroed by the damping while the exponent is still -25.
    const BlockVector faded = {0, 0, 0, -25};
    p.matrix.flags = 7;
    RotationFromSpin(&faded, 0, &p.matrix);
    EXPECT_EQ(0, std::memcmp(&p.matrix, &kIdentityMatrix, sizeof p.matrix));
}

TEST(RotationFromSpin, OneTickOfTurnAgainstDouble) {
    simtest::Lcg rng(57);
    for (int i = 0; i < 3000; ++i) {
        const int32_t v[3] = {rng.Range(-100000, 100000), rng.Range(-100000, 100000),
                              rng.Range(-100000, 100000)};
        BlockVector spin;
        spin.Set(v);
        spin.e = static_cast<int16_t>(rng.Range(-22, -14));  // up to about one radian per tick
        const uint32_t length =
            static_cast<uint32_t>(ISqrt(spin.x * spin.x + spin.y * spin.y + spin.z * spin.z));
        RotationMatrix m;
        RotationFromSpin(&spin, length, &m);
        const double wx = Value(spin.x, spin.e), wy = Value(spin.y, spin.e),
                     wz = Value(spin.z, spin.e);
        const double w = std::sqrt(wx * wx + wy * wy + wz * wz);
        const simtest::Mat ref = simtest::AxisAngle({wx / w, wy / w, wz / w}, w);
        ASSERT_EQ(m.flags, kAxisGeneral);
        // The truncated length and axis add to the table error (worst over
        // 200000 draws: 5.3 units).
        ASSERT_LE(simtest::MaxError(m, ref), 7.0) << i;
    }
}

} // namespace
