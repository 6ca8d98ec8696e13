// Two-dimensional point operations of the head-up display.
#pragma once

#include "engine/core/FixedMath.h"

namespace sim {

// x' = (x cos - y sin + 8192) >> 14, y' = (x sin + y cos + 8192) >> 14.
void RotatePoint2D(int16_t* x, int16_t* y, Fix14 sine, Fix14 cosine);
// out x = x cos - y sin, out y = y cos + x sin, unshifted (14 fraction bits);
// pairs in order x, y; nothing for a count of 0 or less.
void RotatePoints2D(const int16_t* in, int32_t* out, int16_t count, Fix14 sine, Fix14 cosine);
// Adds dx and dy to each pair.
void TranslatePoints2D(int32_t* points, int16_t count, int32_t dx, int32_t dy);

} // namespace sim
