// Point transforms and the perspective projections.
#include "engine/core/Transform.h"

namespace sim {
namespace {

// The scales are zero until the first SetProjection, so until then a point in front of the eye
// lands on (0, 0).
Projection g_projection = {0, 0, 0};

// v >> n arithmetically; a negative n (a shift finer than 2.14) shifts left.
int32_t ScaleDown(int32_t v, int n) {
    if (n >= 0)
        return ShiftRight32(v, n);
    // Shifting as unsigned lets bits drop off the top for a negative v: v = -3 with n = -2 gives
    // -12. A count of 32 or more is undefined for a 32-bit shift, hence the 0.
    return -n >= 32 ? 0 : static_cast<int32_t>(static_cast<uint32_t>(v) << -n);
}

// p . m, column j.
int32_t RowSum(int32_t x, int32_t y, int32_t z, const RotationMatrix& m, int j) {
    // With 16-bit components and matrix entries within +-16384 (1.0) the sum stays within 3 * 2^29
    // and fits 32 bits.
    return x * m.m[0][j] + y * m.m[1][j] + z * m.m[2][j];
}

// m . p, row i.
int32_t ColumnSum(int32_t x, int32_t y, int32_t z, const RotationMatrix& m, int i) {
    return m.m[i][0] * x + m.m[i][1] * y + m.m[i][2] * z;
}

void Project16(const ShortVector& c, const Projection& pr, ScreenPoint& out) {
    // The shifted depth is both the test and the divisor, so zero never divides. With a depth
    // shift of 2, c.z = 3 becomes 0 and counts as behind the eye, while c.z = 400, c.x = 50 and a
    // scale of 256 give 12800 / 100 = 128.
    const int32_t z = ShiftRight32(c.z, pr.depthShift);
    if (z > 0) {
        out.x = pr.horizontalScale * c.x / z;
        out.y = pr.verticalScale * c.y / z;
    } else {
        out.x = kBehindEye;
    }
}

void Project32(const WorldPoint& c, const Projection& pr, ScreenPoint& out) {
    const int32_t z = ShiftRight32(c.z, pr.depthShift);
    if (z > 0) {
        // The product is formed in 32 bits: at a scale of 256, c.x has to stay within 8388607
        // either way.
        out.x = pr.horizontalScale * c.x / z;
        out.y = pr.verticalScale * c.y / z;
    } else {
        out.x = kBehindEye;
    }
}

} // namespace

void SetProjection(int16_t horizontalScale, int16_t verticalScale, uint8_t depthShift) {
    g_projection = {horizontalScale, verticalScale, depthShift};
}

// The reference is to the live projection, so a caller that needs the values beyond the next
// SetProjection has to copy them.
const Projection& CurrentProjection() { return g_projection; }

void RotatePoints(uint16_t count, const ShortVector* in, ShortVector* out,
                  const RotationMatrix* m) {
    for (; count != 0; --count, ++in, ++out) {
        // Copied before the first write, which is what lets out equal in.
        const int32_t x = in->x, y = in->y, z = in->z;
        // The shift rounds down, so a sum of -8192 gives -1. The cast keeps the low 16 bits:
        // (30000, 30000, 0) turned by 45 degrees can give 42426, which wraps to -23110.
        out->x = static_cast<int16_t>(RowSum(x, y, z, *m, 0) >> 14);
        out->y = static_cast<int16_t>(RowSum(x, y, z, *m, 1) >> 14);
        out->z = static_cast<int16_t>(RowSum(x, y, z, *m, 2) >> 14);
    }
}

void RotatePointsShifted(uint16_t count, const ShortVector* in, ShortVector* out,
                         const RotationMatrix* m, int16_t shift) {
    for (; count != 0; --count, ++in, ++out) {
        // The low bits go before the product is formed: 7 with a shift of 2 enters as 1.
        // TransformProject16 shifts the finished sum instead and so keeps their effect.
        const int32_t x = ScaleDown(in->x, shift);
        const int32_t y = ScaleDown(in->y, shift);
        const int32_t z = ScaleDown(in->z, shift);
        out->x = static_cast<int16_t>(RowSum(x, y, z, *m, 0) >> 14);
        out->y = static_cast<int16_t>(RowSum(x, y, z, *m, 1) >> 14);
        out->z = static_cast<int16_t>(RowSum(x, y, z, *m, 2) >> 14);
    }
}

// For a pure rotation the transposed matrix is the inverse, so this undoes RotatePoints up to
// rounding.
void RotatePointsT(uint16_t count, const ShortVector* in, ShortVector* out,
                   const RotationMatrix* m) {
    for (; count != 0; --count, ++in, ++out) {
        const int32_t x = in->x, y = in->y, z = in->z;
        out->x = static_cast<int16_t>(ColumnSum(x, y, z, *m, 0) >> 14);
        out->y = static_cast<int16_t>(ColumnSum(x, y, z, *m, 1) >> 14);
        out->z = static_cast<int16_t>(ColumnSum(x, y, z, *m, 2) >> 14);
    }
}

void RotatePointsTFront(uint16_t count, const ShortVector* in, ShortVector* out,
                        const RotationMatrix* m) {
    for (; count != 0; --count, ++in, ++out) {
        const int32_t x = in->x, y = in->y, z = in->z;
        const int16_t cz = static_cast<int16_t>(ColumnSum(x, y, z, *m, 2) >> 14);
        if (cz > 0) {
            out->x = static_cast<int16_t>(ColumnSum(x, y, z, *m, 0) >> 14);
            out->y = static_cast<int16_t>(ColumnSum(x, y, z, *m, 1) >> 14);
        }
        // Written in both cases, as z tells the caller whether x and y are new; in place, a point
        // not in front keeps its input x and y.
        out->z = cz;
    }
}

void RotatePointsL(uint16_t count, const WorldPoint* in, WorldPoint* out, const RotationMatrix* m) {
    // Exact 64-bit sums divided by 16384 with truncation toward zero: the
    // value the double-precision formula gives, since every product and sum
    // is exactly representable there too.
    for (; count != 0; --count, ++in, ++out) {
        const int64_t x = in->x, y = in->y, z = in->z;
        const int64_t sx = x * m->m[0][0] + y * m->m[1][0] + z * m->m[2][0];
        const int64_t sy = x * m->m[0][1] + y * m->m[1][1] + z * m->m[2][1];
        const int64_t sz = x * m->m[0][2] + y * m->m[1][2] + z * m->m[2][2];
        // Division, unlike the shift in RotatePoints, takes a sum of -8192 to 0 and not to -1.
        out->x = static_cast<int32_t>(sx / 16384);
        out->y = static_cast<int32_t>(sy / 16384);
        out->z = static_cast<int32_t>(sz / 16384);
    }
}

namespace {

// The 16-bit transform and projection, with the matrix taken by rows
// (RowSum) or by columns (ColumnSum, the transposed matrix).
template <int32_t (*Sum)(int32_t, int32_t, int32_t, const RotationMatrix&, int)>
void TransformProject16(uint16_t count, const ShortVector* in, ShortVector* camera, ScreenPoint* screen,
                        const Placement* placement, int16_t shift) {
    const Projection pr = g_projection;
    const RotationMatrix& m = placement->matrix;
    // Dropping the high bits does no harm while the final camera coordinate fits 16 bits: T =
    // 40000 is held as -25536, and adding a rotated -20000 gives -45536, which the cast below
    // wraps to the true 20000.
    const int16_t tx = static_cast<int16_t>(placement->position.x);
    const int16_t ty = static_cast<int16_t>(placement->position.y);
    const int16_t tz = static_cast<int16_t>(placement->position.z);
    // One shift removes both the 14 fraction bits of the matrix and the shape scale. A shift of -2
    // gives n = 12, which makes the points four times larger.
    const int n = 14 + shift;
    for (; count != 0; --count, ++in, ++camera, ++screen) {
        const int32_t x = in->x, y = in->y, z = in->z;
        ShortVector c;
        c.x = static_cast<int16_t>(ScaleDown(Sum(x, y, z, m, 0), n) + tx);
        c.y = static_cast<int16_t>(ScaleDown(Sum(x, y, z, m, 1), n) + ty);
        c.z = static_cast<int16_t>(ScaleDown(Sum(x, y, z, m, 2), n) + tz);
        *camera = c;
        Project16(c, pr, *screen);
    }
}

} // namespace

// The position is added after the rotation, so it has to be given along the camera's axes already.
void TransformProjectPoints(uint16_t count, const ShortVector* in, ShortVector* camera,
                            ScreenPoint* screen, const Placement* placement, int16_t shift) {
    TransformProject16<RowSum>(count, in, camera, screen, placement, shift);
}

void TransformProjectPointsT(uint16_t count, const ShortVector* in, ShortVector* camera,
                             ScreenPoint* screen, const Placement* placement, int16_t shift) {
    TransformProject16<ColumnSum>(count, in, camera, screen, placement, shift);
}

// Camera points are wider than input points here, so the two arrays must not overlap. A rotated
// 500 with T = 70000 stays 70500, where the 16-bit form would wrap to 4964.
void TransformProjectPointsL(uint16_t count, const ShortVector* in, WorldPoint* camera,
                             ScreenPoint* screen, const Placement* placement, int16_t shift) {
    const Projection pr = g_projection;
    const RotationMatrix& m = placement->matrix;
    const WorldPoint t = placement->position;
    const int n = 14 + shift;
    for (; count != 0; --count, ++in, ++camera, ++screen) {
        const int32_t x = in->x, y = in->y, z = in->z;
        WorldPoint c;
        c.x = ScaleDown(RowSum(x, y, z, m, 0), n) + t.x;
        c.y = ScaleDown(RowSum(x, y, z, m, 1), n) + t.y;
        c.z = ScaleDown(RowSum(x, y, z, m, 2), n) + t.z;
        *camera = c;
        Project32(c, pr, *screen);
    }
}

void TranslateProjectPoints(uint16_t count, const ShortVector* in, ShortVector* camera,
                            ScreenPoint* screen, const ShortVector* offset, int16_t shift) {
    const Projection pr = g_projection;
    const ShortVector o = *offset;
    for (; count != 0; --count, ++in, ++camera, ++screen) {
        ShortVector c;
        // No matrix product is involved, so the shift has no extra 14: 100 with a shift of 2 and
        // an offset of -5 gives 20.
        c.x = static_cast<int16_t>(ScaleDown(in->x, shift) + o.x);
        c.y = static_cast<int16_t>(ScaleDown(in->y, shift) + o.y);
        c.z = static_cast<int16_t>(ScaleDown(in->z, shift) + o.z);
        *camera = c;
        Project16(c, pr, *screen);
    }
}

} // namespace sim
