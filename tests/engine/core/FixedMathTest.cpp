// Integer square root, table trigonometry and the angles of a direction.
#include "engine/core/FixedMath.h"

#include "MathReference.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace {

using namespace sim;
using simtest::AngleError;
using simtest::Radians;
using simtest::ToUnits;

// The tables follow their rule exactly, and no entry lies near a rounding
// tie, so any correct computation of the rule gives the same table.
TEST(TrigTables, FollowTheirRuleFarFromRoundingTies) {
    const double pi = std::numbers::pi;
    for (int i = 0; i < kTrigTableSize; ++i) {
        const double s = 16384.0 * std::sin(2.0 * pi * i / 256.0);
        const double c = 16384.0 * std::cos(2.0 * pi * i / 256.0);
        EXPECT_EQ(SineTable()[i], std::lround(s)) << i;
        EXPECT_EQ(CosineTable()[i], std::lround(c)) << i;
        EXPECT_GT(std::abs(std::abs(s - std::trunc(s)) - 0.5), 1e-6) << i;
        EXPECT_GT(std::abs(std::abs(c - std::trunc(c)) - 0.5), 1e-6) << i;
    }
    for (int i = 0; i < kTangentTableSize; ++i) {
        const double t = 16384.0 * std::tan(2.0 * pi * 128.0 * (i - 127) / 65536.0);
        EXPECT_EQ(TangentTable()[i], std::llround(t)) << i;
        EXPECT_GT(std::abs(std::abs(t - std::trunc(t)) - 0.5), 1e-6) << i;
    }
    EXPECT_EQ(SineTable()[256], SineTable()[0]);
    EXPECT_EQ(CosineTable()[256], CosineTable()[0]);
    EXPECT_EQ(TangentTable()[127], 0);
    EXPECT_EQ(TangentTable()[191], 16384);
    EXPECT_EQ(TangentTable()[254], 1335021);
    EXPECT_EQ(TangentTable()[0], -1335021);
}

TEST(ISqrt, KnownValues) {
    const struct {
        int32_t n, root;
    } cases[] = {
        {0, 0},
        {1, 1},
        {2, 1},
        {3, 1},
        {4, 2},
        {99, 9},
        {100, 10},
        {268435456, 16384},
        {268435455, 16383},
        {2147395600, 46340},
        {2147395599, 46339},
        {2147483647, 46340},
        {-5, 0},
        {-1, 0},
        {INT32_MIN, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ISqrt(c.n), c.root) << c.n;
}

TEST(ISqrt, IsTheFloorOfTheRootAroundEverySquare) {
    for (int32_t k = 1; k <= 46340; ++k) {
        const int32_t sq = k * k;
        ASSERT_EQ(ISqrt(sq), k);
        ASSERT_EQ(ISqrt(sq - 1), k - 1);
        if (k < 46340) {
            ASSERT_EQ(ISqrt(sq + 2 * k), k);  // (k + 1)^2 - 1
        }
    }
}

TEST(SinCos, ExampleValues) {
    const struct {
        BinaryAngle a;
        int16_t sin, cos;
    } cases[] = {
        {0, 0, 16384},      {1, 1, 16383},      {8192, 11585, 11585}, {16384, 16384, 0},
        {32768, 0, -16384}, {49152, -16384, 0}, {65535, -2, 16383},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SinB(c.a), c.sin) << c.a;
        EXPECT_EQ(CosB(c.a), c.cos) << c.a;
        int16_t s = 0, co = 0;
        SinCosB(c.a, &s, &co);
        EXPECT_EQ(s, c.sin) << c.a;
        EXPECT_EQ(co, c.cos) << c.a;
    }
}

// Every angle of the turn: within 2 units of 16384 sin / cos, and only angle
// 0 gives a cosine of exactly 16384 (the identity test of the matrices).
TEST(SinCos, FullTurnAgainstDouble) {
    double worst = 0;
    for (int a = 0; a < 65536; ++a) {
        const BinaryAngle angle = static_cast<BinaryAngle>(a);
        worst = std::max(worst, std::abs(SinB(angle) - 16384.0 * std::sin(Radians(angle))));
        worst = std::max(worst, std::abs(CosB(angle) - 16384.0 * std::cos(Radians(angle))));
        if (a != 0) {
            ASSERT_NE(CosB(angle), 16384) << a;
        }
    }
    // Table rounding, the chord of the 256 steps and the floor of the shift.
    EXPECT_LE(worst, 2.5);
}

TEST(AtanB, ExampleValuesAndRangeEnds) {
    EXPECT_EQ(AtanB(0), 0);
    EXPECT_EQ(AtanB(16384), 8192);
    EXPECT_EQ(static_cast<int16_t>(AtanB(-16384)), -8192);
    EXPECT_EQ(AtanB(1000000), 16191);  // runs on past the table's last entry
}

TEST(AtanB, AgainstDoubleWithinTheCallersRange) {
    double worst = 0;
    for (int32_t t = -16384; t <= 16384; ++t) {
        const double exact = std::atan(t / 16384.0) * 65536.0 / (2.0 * std::numbers::pi);
        worst = std::max(worst, std::abs(static_cast<int16_t>(AtanB(t)) - exact));
    }
    EXPECT_LE(worst, 2.0);
}

TEST(Atan2B, ExampleValues) {
    const struct {
        int16_t x, y;
        int16_t angle;
    } cases[] = {
        {0, 1, 0},
        {-1, 0, 16384},
        {1, 0, -16384},
        {0, -1, -32768},
        {-100, 100, 8192},
        {100, -100, -24576},
        {0, 0, 0},
        {100, 100, -8192},
        {-100, -100, 24576},
        // The magnitude of -32768 is 32768, not a 16-bit -32768.
        {-32768, 0, 16384},
        {0, -32768, -32768},
        {-32768, -32768, 24576},
        {32767, -32768, -24576},
        {-32768, 1, 16384},
    };
    for (const auto& c : cases)
        EXPECT_EQ(static_cast<int16_t>(Atan2B(c.x, c.y)), c.angle) << c.x << "," << c.y;
}

// The stated accuracy: within 2 units of the exact angle of (x, y) =
// r (-sin a, cos a), over every direction and a spread of lengths.
TEST(Atan2B, WithinTwoUnitsOfTheExactAngle) {
    simtest::Lcg rng(7);
    double worst = 0;
    for (int i = 0; i < 200000; ++i) {
        const int16_t x = static_cast<int16_t>(rng.Range(-32768, 32767));
        const int16_t y = static_cast<int16_t>(rng.Range(-32768, 32767));
        if (x == 0 && y == 0)
            continue;
        const double exact = ToUnits(std::atan2(-static_cast<double>(x), static_cast<double>(y)));
        worst = std::max(worst, AngleError(Atan2B(x, y), exact));
    }
    for (int a = 0; a < 65536; a += 7) {  // unit-ish vectors at every angle
        const double r = Radians(a);
        const int16_t x = static_cast<int16_t>(std::lround(-16000.0 * std::sin(r)));
        const int16_t y = static_cast<int16_t>(std::lround(16000.0 * std::cos(r)));
        worst = std::max(worst,
                         AngleError(Atan2B(x, y), ToUnits(std::atan2(-static_cast<double>(x), y))));
    }
    EXPECT_LE(worst, 2.0);
}

TEST(Atan2L, ShiftsLargeComponentsIntoFifteenBits) {
    // The same direction at several scales gives nearly the same angle.
    const struct {
        int32_t x, y;
    } cases[] = {
        {-100000, 100000},        {3000000, -7000000}, {INT32_MIN, 0}, {0, INT32_MAX},
        {-123456789, -987654321}, {32767, 32767},      {-5, 9},
    };
    for (const auto& c : cases) {
        const double exact =
            ToUnits(std::atan2(-static_cast<double>(c.x), static_cast<double>(c.y)));
        EXPECT_LE(AngleError(Atan2L(c.x, c.y), exact), 3.0) << c.x << "," << c.y;
    }
    // Components that already fit are passed on unshifted.
    EXPECT_EQ(Atan2L(-100, 100), Atan2B(-100, 100));
    EXPECT_EQ(Atan2L(32767, -32767), Atan2B(32767, -32767));
}

TEST(VectorAngles, PitchAndHeadingOfDirections) {
    simtest::Lcg rng(11);
    for (int i = 0; i < 20000; ++i) {
        const int16_t x = static_cast<int16_t>(rng.Range(-23000, 23000));
        const int16_t y = static_cast<int16_t>(rng.Range(-23000, 23000));
        const int16_t z = static_cast<int16_t>(rng.Range(-23000, 23000));
        const double horizontal = std::hypot(x, z);
        if (horizontal < 200)
            continue;
        BinaryAngle pitch = 0, heading = 0;
        VectorAngles(x, y, z, &pitch, &heading);
        ASSERT_LE(AngleError(heading, ToUnits(std::atan2(-static_cast<double>(x), z))), 2.0);
        // The rounded horizontal length costs a little precision for short vectors.
        ASSERT_LE(AngleError(pitch, ToUnits(std::atan2(static_cast<double>(y), horizontal))), 4.0)
            << x << "," << y << "," << z;
    }
}

TEST(VectorAngles, DegenerateDirectionsLeaveOutputsUnwritten) {
    const BinaryAngle kUntouched = 12345;
    struct Case {
        int16_t x, y, z;
        bool pitchWritten, headingWritten;
        int16_t pitch, heading;
    };
    const Case cases[] = {
        {0, 0, 0, false, false, 0, 0},
        {0, 500, 0, true, false, 16384, 0},  // straight up: no heading
        {0, -500, 0, true, false, -16384, 0},
        {0, 0, 500, true, true, 0, 0},
        {-500, 0, 0, true, true, 0, 16384},
        {0, -32768, 0, true, false, -16384, 0},
    };
    for (const Case& c : cases) {
        BinaryAngle pitch = kUntouched, heading = kUntouched;
        VectorAngles(c.x, c.y, c.z, &pitch, &heading);
        if (c.pitchWritten)
            EXPECT_EQ(static_cast<int16_t>(pitch), c.pitch) << c.x << "," << c.y << "," << c.z;
        else
            EXPECT_EQ(pitch, kUntouched);
        if (c.headingWritten)
            EXPECT_EQ(static_cast<int16_t>(heading), c.heading) << c.x << "," << c.y << "," << c.z;
        else
            EXPECT_EQ(heading, kUntouched);
    }
}

TEST(AnglesToPoint, ScalesLongOffsetsAndKeepsTheDirection) {
    // Short offsets are not scaled up: their angles are only as fine as
    // the few units of their components allow.
    const struct {
        WorldPoint from, to;
        double tolerance;
    } cases[] = {
        {{0, 0, 0}, {0, 0, 1000}, 2},
        {{100, 200, 300}, {-50000000, 20000000, 40000000}, 8},
        {{-2000000000, 0, 0}, {100000000, 100000000, 100000000}, 8},
        {{0, 0, 0}, {-700000, -700000, 0}, 8},
        {{5, 5, 5}, {6, 4, 9}, 400},
    };
    for (const auto& c : cases) {
        const double dx = static_cast<double>(c.to.x) - c.from.x;
        const double dy = static_cast<double>(c.to.y) - c.from.y;
        const double dz = static_cast<double>(c.to.z) - c.from.z;
        BinaryAngle pitch = 0, heading = 0;
        AnglesToPoint(&c.from, &c.to, &pitch, &heading);
        EXPECT_LE(AngleError(heading, ToUnits(std::atan2(-dx, dz))), c.tolerance) << c.to.x;
        EXPECT_LE(AngleError(pitch, ToUnits(std::atan2(dy, std::hypot(dx, dz)))), c.tolerance)
            << c.to.x;
    }
    // The same point leaves both outputs as they were.
    const WorldPoint p = {7, 8, 9};
    BinaryAngle pitch = 111, heading = 222;
    AnglesToPoint(&p, &p, &pitch, &heading);
    EXPECT_EQ(pitch, 111);
    EXPECT_EQ(heading, 222);
}

} // namespace
