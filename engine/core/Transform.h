// Point transforms and the renderer's perspective projections.
//
// Each routine runs over `count` points (0 does nothing); products are summed
// in 32 bits and shifted right by 14.  A point may be transformed in place
// (out == in).
#pragma once

#include "engine/core/FixedMath.h"

namespace sim {

// A projected point.  x = kBehindEye marks a point at or behind the eye; its
// y is then not written.
struct ScreenPoint {
    int32_t x, y;
};
inline constexpr int32_t kBehindEye = INT32_MIN;

// The current projection, set by the view code before it projects and read by
// every projecting transform: screen x = horizontal scale * x / z', screen
// y = vertical scale * y / z', with z' = z >> depth shift.  Engine-wide.
struct Projection {
    int16_t horizontalScale;
    int16_t verticalScale;
    uint8_t depthShift;
};
void SetProjection(int16_t horizontalScale, int16_t verticalScale, uint8_t depthShift);
const Projection& CurrentProjection();

// out = in . m.
void RotatePoints(uint16_t count, const ShortVector* in, ShortVector* out, const RotationMatrix* m);
// Each input component shifted right by `shift` first, then . m.
void RotatePointsShifted(uint16_t count, const ShortVector* in, ShortVector* out,
                         const RotationMatrix* m, int16_t shift);
// out = m . in: the components along m's three axes (parent frame into body).
void RotatePointsT(uint16_t count, const ShortVector* in, ShortVector* out,
                   const RotationMatrix* m);
// As RotatePointsT, but z is formed first and x and y are written only when
// z > 0 (points in front).
void RotatePointsTFront(uint16_t count, const ShortVector* in, ShortVector* out,
                        const RotationMatrix* m);
// out = in . m for 32-bit points, truncated toward zero.
void RotatePointsL(uint16_t count, const WorldPoint* in, WorldPoint* out, const RotationMatrix* m);

// Camera point c = ((p . M) >> (14 + shift)) + T in 16 bits (T's low 16
// bits), stored to `camera`, then projected into `screen`.
void TransformProjectPoints(uint16_t count, const ShortVector* in, ShortVector* camera,
                            ScreenPoint* screen, const Placement* placement, int16_t shift);
// As TransformProjectPoints with M . p.
void TransformProjectPointsT(uint16_t count, const ShortVector* in, ShortVector* camera,
                             ScreenPoint* screen, const Placement* placement, int16_t shift);
// As TransformProjectPoints with 32-bit camera points and the full T.
void TransformProjectPointsL(uint16_t count, const ShortVector* in, WorldPoint* camera,
                             ScreenPoint* screen, const Placement* placement, int16_t shift);
// Camera point c = (p >> shift) + offset in 16 bits, then projected.
void TranslateProjectPoints(uint16_t count, const ShortVector* in, ShortVector* camera,
                            ScreenPoint* screen, const ShortVector* offset, int16_t shift);

} // namespace sim
