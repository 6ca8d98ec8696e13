// Point transforms and the perspective projections.
#include "engine/core/Transform.h"

#include "engine/core/Matrix.h"

#include "MathReference.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <iterator>

namespace {

using namespace sim;

// Gives the tests one general rotation and a double copy of it. The copy is made from the
// fixed-point elements themselves, so rounding in the angle functions can't cause a mismatch; what
// gets compared is the point product alone.
class TransformTest : public ::testing::Test {
protected:
    void SetUp() override {
        MatrixFromAngles(3000, 20000, -7000, &m_);
        ref_ = simtest::ToDouble(m_);
    }
    // SetProjection leaves its values outside the fixture, so the math state is reset after each
    // test rather than left for whichever test runs next.
    void TearDown() override { ResetMathState(); }

    RotationMatrix m_{};
    simtest::Mat ref_{};
};

// With 14 fraction bits 16384 stands for 1.0, so {16384, 0, 0} reads back a matrix row unchanged.
// The negative coordinates matter because floor and truncation differ only for negative results
// that aren't whole.
const ShortVector kPoints[] = {
    {0, 0, 0}, {16384, 0, 0}, {0, -16384, 0}, {1000, 2000, -3000}, {-20000, 15000, 123}, {1, -1, 1},
};

TEST_F(TransformTest, RotatePointsFamilyAgainstDouble) {
    constexpr uint16_t n = std::size(kPoints);
    ShortVector rowOut[n], colOut[n], shifted[n];
    RotatePoints(n, kPoints, rowOut, &m_);
    RotatePointsT(n, kPoints, colOut, &m_);
    RotatePointsShifted(n, kPoints, shifted, &m_, 3);
    for (int i = 0; i < n; ++i) {
        const ShortVector& p = kPoints[i];
        const simtest::Vec v = {double(p.x), double(p.y), double(p.z)};
        const simtest::Vec row = simtest::Apply(v, ref_);
        const simtest::Vec col = simtest::Apply(v, simtest::Transpose(ref_));
        // The shift applies to the coordinates before the product, and >> floors: {1, -1, 1}
        // shifted by 3 becomes {0, -1, 0}.
        const simtest::Vec sh =
            simtest::Apply({double(p.x >> 3), double(p.y >> 3), double(p.z >> 3)}, ref_);
        // Reads x, y and z by index, which relies on the three int16_t members lying next to each
        // other in that order.
        const int16_t* r = &rowOut[i].x;
        const int16_t* c = &colOut[i].x;
        const int16_t* s = &shifted[i].x;
        // The exact product with the matrix's own elements, floored.
        for (int j = 0; j < 3; ++j) {
            EXPECT_EQ(r[j], std::floor(row[j])) << i << "," << j;
            EXPECT_EQ(c[j], std::floor(col[j])) << i << "," << j;
            EXPECT_EQ(s[j], std::floor(sh[j])) << i << "," << j;
        }
    }
    // In place gives the same as into another array.
    ShortVector inPlace[n];
    std::copy(std::begin(kPoints), std::end(kPoints), inPlace);
    // Source and destination are the same array, so a point's three inputs must be read before its
    // first output is stored; otherwise y and z would be computed from an already rotated x.
    RotatePoints(n, inPlace, inPlace, &m_);
    EXPECT_EQ(0, std::memcmp(inPlace, rowOut, sizeof rowOut));
}

TEST_F(TransformTest, ProductsFloorTheirSums) {
    // The x result is -1/16384: a shift floors it to -1, while truncation gives 0. The matrix is
    // diagonal, so the transposed form must give the same x.
    const RotationMatrix m = {kAxisGeneral, {{-1, 0, 0}, {0, 16384, 0}, {0, 0, 16384}}};
    const ShortVector p = {1, 1, 1};
    ShortVector out;
    RotatePoints(1, &p, &out, &m);
    EXPECT_EQ(out.x, -1);  // -1 >> 14
    RotatePointsT(1, &p, &out, &m);
    EXPECT_EQ(out.x, -1);
    // 32-bit points truncate toward zero instead.
    const WorldPoint wp = {1, -1, 100000000};
    WorldPoint wout;
    // For z the product 100000000 * 16384 is about 1.6e12, so this also checks that products
    // aren't cut to 32 bits.
    RotatePointsL(1, &wp, &wout, &m);
    EXPECT_EQ(wout.x, 0);
    EXPECT_EQ(wout.y, -1);
    EXPECT_EQ(wout.z, 100000000);
}

TEST_F(TransformTest, RotatePointsLAgainstDouble) {
    // The first point is about 1.58e9 long, so its rotated coordinates stay below 2^31 and the
    // cast to int32_t below is in range.
    const WorldPoint pts[] = {{1500000000, -500000000, 5}, {-123456789, 98765432, -1}, {7, 8, 9}};
    WorldPoint out[3];
    RotatePointsL(3, pts, out, &m_);
    for (int i = 0; i < 3; ++i) {
        const simtest::Vec v = {double(pts[i].x), double(pts[i].y), double(pts[i].z)};
        const int32_t* o = &out[i].x;
        for (int j = 0; j < 3; ++j) {
            // The products stay near 2.5e13, well under 2^53, so the double sum is exact, and
            // dividing by a power of two adds no rounding.
            const double exact =
                (v[0] * m_.m[0][j] + v[1] * m_.m[1][j] + v[2] * m_.m[2][j]) / 16384.0;
            EXPECT_EQ(o[j], static_cast<int32_t>(std::trunc(exact)));
        }
    }
}

TEST_F(TransformTest, RotatePointsTFrontWritesOnlyPointsInFront) {
    RotationMatrix id = kIdentityMatrix;
    const ShortVector in[] = {{10, 20, 30}, {40, 50, -60}, {70, 80, 0}};
    // The -1 values show which fields were left alone. Depth is stored for all three points, x and
    // y just for the one with z above 0; z = 0 doesn't count as in front.
    ShortVector out[3] = {{-1, -1, -1}, {-1, -1, -1}, {-1, -1, -1}};
    RotatePointsTFront(3, in, out, &id);
    EXPECT_EQ(out[0].x, 10);
    EXPECT_EQ(out[0].y, 20);
    EXPECT_EQ(out[0].z, 30);
    EXPECT_EQ(out[1].x, -1);
    EXPECT_EQ(out[1].y, -1);
    EXPECT_EQ(out[1].z, -60);
    EXPECT_EQ(out[2].x, -1);
    EXPECT_EQ(out[2].z, 0);
}

TEST_F(TransformTest, ProjectionOfPointsInFrontAndBehind) {
    // Screen x is 320 * x / (z >> 2), and screen y the same with -240, so a positive y lands on
    // the negative side.
    SetProjection(320, -240, 2);
    Placement cam{};
    cam.matrix = kIdentityMatrix;
    cam.position = {0, 0, 0};
    const ShortVector in[] = {{100, 50, 400}, {-100, 50, 3}, {7, 7, -400}, {1, 2, 4}};
    ShortVector camera[4];
    ScreenPoint screen[4] = {{1, 11}, {2, 22}, {3, 33}, {4, 44}};
    TransformProjectPoints(4, in, camera, screen, &cam, 0);
    EXPECT_EQ(screen[0].x, 320 * 100 / 100);  // z' = 400 >> 2
    EXPECT_EQ(screen[0].y, -240 * 50 / 100);
    // The marker goes into x alone and y keeps its old value, so a reader has to test x before
    // using y.
    EXPECT_EQ(screen[1].x, kBehindEye);  // 3 >> 2 = 0: at the eye
    EXPECT_EQ(screen[1].y, 22);          // y not written
    EXPECT_EQ(screen[2].x, kBehindEye);
    EXPECT_EQ(screen[2].y, 33);
    EXPECT_EQ(screen[3].x, 320);
    EXPECT_EQ(screen[3].y, -480);
    EXPECT_EQ(camera[2].z, -400);  // the camera point is stored anyway
    // Division truncates toward zero.
    const ShortVector odd = {-1, 1, 12};
    // The divisor is 12 >> 2 = 3, and -320 / 3 is -106.67: truncation gives -106 where flooring
    // would give -107.
    TransformProjectPoints(1, &odd, camera, screen, &cam, 0);
    EXPECT_EQ(screen[0].x, -106);  // -320 / 3
    EXPECT_EQ(screen[0].y, -80);
}

TEST_F(TransformTest, CountZeroWritesNothing) {
    SetProjection(1, 1, 0);
    Placement cam{};
    cam.matrix = kIdentityMatrix;
    const ShortVector in = {1, 2, 3};
    const ShortVector offset = {0, 0, 0};
    ShortVector camera = {9, 9, 9};
    WorldPoint camera32 = {9, 9, 9};
    ScreenPoint screen = {5, 5};
    // A loop that ran one pass before testing its count would store 1 in camera.x instead of
    // leaving the 9.
    TransformProjectPoints(0, &in, &camera, &screen, &cam, 0);
    TransformProjectPointsT(0, &in, &camera, &screen, &cam, 0);
    TransformProjectPointsL(0, &in, &camera32, &screen, &cam, 0);
    TranslateProjectPoints(0, &in, &camera, &screen, &offset, 0);
    RotatePoints(0, &in, &camera, &cam.matrix);
    EXPECT_EQ(camera.x, 9);
    EXPECT_EQ(camera32.x, 9);
    EXPECT_EQ(screen.x, 5);
    EXPECT_EQ(screen.y, 5);
}

// Camera points: rotation, the extra shift, then the translation's low 16
// bits added in 16 bits; the L form keeps 32 bits.
TEST_F(TransformTest, CameraPointsOfTheThreeTransforms) {
    SetProjection(100, 100, 0);
    Placement cam{};
    MatrixRotY(16384, &cam.matrix);  // forward onto -x
    // The low 16 bits of 65541 are 5 and those of 100000 are -31072, so both x and z show whether
    // the high bits were dropped.
    cam.position = {65536 + 5, -3, 100000};
    const ShortVector in = {1000, 400, -2000};
    ShortVector c16;
    WorldPoint c32;
    ScreenPoint s;
    TransformProjectPoints(1, &in, &c16, &s, &cam, 1);
    // p . M with M = rows (0,0,1) (0,1,0) (-1,0,0): (2000, 400, 1000), >> 15.
    const int32_t rx =
        (in.x * cam.matrix.m[0][0] + in.y * cam.matrix.m[1][0] + in.z * cam.matrix.m[2][0]) >> 15;
    EXPECT_EQ(c16.x, static_cast<int16_t>(rx + 5));
    EXPECT_EQ(c16.y, static_cast<int16_t>(200 - 3));
    EXPECT_EQ(c16.z, static_cast<int16_t>(500 + static_cast<int16_t>(100000)));  // wraps in 16 bits
    // In 32 bits z is 500 + 100000 = 100500 and stays in front of the eye, where the 16-bit sum
    // 500 - 31072 came out negative.
    TransformProjectPointsL(1, &in, &c32, &s, &cam, 1);
    EXPECT_EQ(c32.x, rx + 65541);
    EXPECT_EQ(c32.y, 197);
    EXPECT_EQ(c32.z, 100500);
    EXPECT_EQ(s.x, 100 * c32.x / 100500);
    TransformProjectPointsT(1, &in, &c16, &s, &cam, 0);
    // M . p: (-2000, 400, -1000).
    EXPECT_EQ(c16.x, static_cast<int16_t>(-2000 + 5));
    EXPECT_EQ(c16.z, static_cast<int16_t>(-1000 + static_cast<int16_t>(100000)));
    const ShortVector offset = {10, 20, 30000};
    // No matrix here: the coordinates are shifted and the offset is added, so x is (1000 >> 2) +
    // 10 = 260 and z is (-2000 >> 2) + 30000 = 29500. Screen x, 26000 / 29500, truncates to 0.
    TranslateProjectPoints(1, &in, &c16, &s, &offset, 2);
    EXPECT_EQ(c16.x, 260);
    EXPECT_EQ(c16.y, 120);
    EXPECT_EQ(c16.z, 29500);
    EXPECT_EQ(s.x, 100 * 260 / 29500);
}

} // namespace
