// Table sine, cosine and arctangent.  The tables are computed once, on first
// use, and never change afterwards; every engine start in the process shares
// them.  The values are rounded from extended precision and none lies near a
// rounding tie, so they are the same on every machine.
#include "engine/core/FixedMath.h"

#include <cmath>
#include <numbers>

namespace sim {
namespace {

struct TrigTables {
    int16_t sine[kTrigTableSize];
    int16_t cosine[kTrigTableSize];
    int32_t tangent[kTangentTableSize];

    TrigTables() {
        constexpr long double pi = std::numbers::pi_v<long double>;
        for (int i = 0; i < kTrigTableSize; ++i) {
            const long double a = 2.0L * pi * static_cast<long double>(i) / 256.0L;
            sine[i] = static_cast<int16_t>(std::llround(16384.0L * std::sin(a)));
            cosine[i] = static_cast<int16_t>(std::llround(16384.0L * std::cos(a)));
        }
        // Angles from -16256 to +16256 in steps of 128 binary units.
        for (int i = 0; i < kTangentTableSize; ++i) {
            const long double a = pi * static_cast<long double>(i - 127) / 256.0L;
            tangent[i] = static_cast<int32_t>(std::llround(16384.0L * std::tan(a)));
        }
    }
};

const TrigTables& Tables() {
    static const TrigTables tables;
    return tables;
}

// Linear interpolation in a 257-entry table over the full turn.
Fix14 Interpolate(const int16_t* table, BinaryAngle angle) {
    const int index = angle >> 8;
    const int frac = angle & 255;
    const int16_t d = static_cast<int16_t>(table[index + 1] - table[index]);
    return static_cast<Fix14>(table[index] + ((d * frac) >> 8));
}

} // namespace

const int16_t* SineTable() { return Tables().sine; }
const int16_t* CosineTable() { return Tables().cosine; }
const int32_t* TangentTable() { return Tables().tangent; }

Fix14 SinB(BinaryAngle angle) { return Interpolate(Tables().sine, angle); }

Fix14 CosB(BinaryAngle angle) { return Interpolate(Tables().cosine, angle); }

void SinCosB(BinaryAngle angle, int16_t* sine, int16_t* cosine) {
    const TrigTables& t = Tables();
    *sine = Interpolate(t.sine, angle);
    *cosine = Interpolate(t.cosine, angle);
}

BinaryAngle AtanB(int32_t t) {
    const int32_t* table = Tables().tangent;
    int lo = 0;
    int hi = kTangentTableSize - 1;
    do {
        const int mid = (lo + hi) / 2;
        if (table[mid] <= t)
            lo = mid;
        else
            hi = mid;
    } while (hi - 1 > lo);
    const int32_t step = ((table[lo] - t) * 128) / (table[lo] - table[lo + 1]);
    return static_cast<BinaryAngle>((lo - 127) * 128 + step);
}

BinaryAngle Atan2B(int16_t x, int16_t y) {
    // The magnitudes are taken in 32 bits: a 16-bit |-32768| would read as
    // -32768, giving a wrong quadrant or, for (0, -32768), a division by zero.
    const int32_t ax = x < 0 ? -int32_t{x} : x;
    const int32_t ay = y < 0 ? -int32_t{y} : y;
    if (ay < ax) {
        const BinaryAngle a = AtanB(y * 16384 / ax);
        return static_cast<BinaryAngle>(x <= 0 ? 16384 - a : a - 16384);
    }
    if (y == 0)
        return 0;
    const BinaryAngle a = AtanB(-(x * 16384 / ay));
    return static_cast<BinaryAngle>(y > 0 ? a : 32768 - a);
}

BinaryAngle Atan2L(int32_t x, int32_t y) {
    const uint32_t ax = x < 0 ? 0u - static_cast<uint32_t>(x) : static_cast<uint32_t>(x);
    const uint32_t ay = y < 0 ? 0u - static_cast<uint32_t>(y) : static_cast<uint32_t>(y);
    uint32_t m = ax > ay ? ax : ay;
    int s = 0;
    while (m >= 32768) {
        m >>= 1;
        ++s;
    }
    return Atan2B(static_cast<int16_t>(x >> s), static_cast<int16_t>(y >> s));
}

} // namespace sim
