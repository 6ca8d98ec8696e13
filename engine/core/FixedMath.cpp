// Integer square root and the angles of a direction.
#include "engine/core/FixedMath.h"

#include "engine/core/Geometry.h"

namespace sim {

int32_t ISqrt(int32_t n) {
    // Bitwise method; a negative n never passes the signed compare.
    int32_t res = 0;
    int32_t bit = int32_t{1} << 30;
    // Written without branches: the compare is unpredictable.
    for (int step = 0; step < 16; ++step) {
        const int32_t trial = res + bit;
        const bool fits = trial <= n;
        n -= fits ? trial : 0;
        res = (res >> 1) | (fits ? bit : 0);
        bit >>= 2;
    }
    return res;
}

void VectorAngles(int16_t x, int16_t y, int16_t z, BinaryAngle* pitch, BinaryAngle* heading) {
    BinaryAngle h = 0;  // with x = z = 0 any heading gives a zero length below
    if (x != 0 || z != 0) {
        h = Atan2B(x, z);
        *heading = h;
    }
    // Length in the horizontal plane: the (x, z) part turned back onto +z.
    const int32_t length = (z * CosB(h) - x * SinB(h) + 8192) >> 14;
    const int32_t ay = y < 0 ? -int32_t{y} : y;
    if (ay <= length) {
        if (length == 0)
            return;
        *pitch = AtanB(y * 16384 / length);
    } else {
        const BinaryAngle a = AtanB(length * 16384 / ay);
        *pitch = static_cast<BinaryAngle>(y > 0 ? 16384 - a : a - 16384);
    }
}

void AnglesToPoint(const WorldPoint* from, const WorldPoint* to, BinaryAngle* pitch,
                   BinaryAngle* heading) {
    const int32_t dx = to->x - from->x;
    const int32_t dy = to->y - from->y;
    const int32_t dz = to->z - from->z;
    int32_t d = ApproxLength(dx, dy, dz);
    d += d / 8;
    int s = 0;
    while (d >= 32768) {
        d >>= 1;
        ++s;
    }
    VectorAngles(static_cast<int16_t>(dx >> s), static_cast<int16_t>(dy >> s),
                 static_cast<int16_t>(dz >> s), pitch, heading);
}

} // namespace sim
