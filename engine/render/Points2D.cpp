/*
 * Rotates and shifts points in integer arithmetic, either rounding one point back to whole units
 * or leaving a list of pairs with its 14 fraction bits.
 */
#include "engine/render/Points2D.h"

namespace sim {

void RotatePoint2D(int16_t* x, int16_t* y, Fix14 sine, Fix14 cosine) {
    // Both coordinates are copied first, because the y line still needs the old x.
    const int32_t x0 = *x;
    const int32_t y0 = *y;
    *x = static_cast<int16_t>((x0 * cosine - y0 * sine + 8192) >> 14);
    *y = static_cast<int16_t>((x0 * sine + y0 * cosine + 8192) >> 14);
}

void RotatePoints2D(const int16_t* in, int32_t* out, int16_t count, Fix14 sine, Fix14 cosine) {
    for (int16_t i = 0; i < count; ++i) {
        const int32_t x = in[2 * i];
        const int32_t y = in[2 * i + 1];
        out[2 * i] = x * cosine - y * sine;
        out[2 * i + 1] = y * cosine + x * sine;
    }
}

void TranslatePoints2D(int32_t* points, int16_t count, int32_t dx, int32_t dy) {
    for (int16_t i = 0; i < count; ++i) {
        points[2 * i] += dx;
        points[2 * i + 1] += dy;
    }
}

} // namespace sim
