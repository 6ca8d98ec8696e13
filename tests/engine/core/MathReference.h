// Double-precision references for the fixed-point mathematics tests.
#pragma once

#include "engine/core/FixedMath.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <numbers>

namespace simtest {

using Mat = std::array<std::array<double, 3>, 3>;
using Vec = std::array<double, 3>;

inline double Radians(sim::BinaryAngle a) { return a * (2.0 * std::numbers::pi / 65536.0); }
inline double Radians(int a) { return a * (2.0 * std::numbers::pi / 65536.0); }

// The signed difference a - b of two binary angles, wrapped into -32768..32767.
inline int AngleDiff(sim::BinaryAngle a, sim::BinaryAngle b) {
    return static_cast<int16_t>(static_cast<uint16_t>(a - b));
}

// An exact angle in radians as binary units, wrapped to 0..65535 (fractional).
inline double ToUnits(double radians) {
    double u = std::fmod(radians * 65536.0 / (2.0 * std::numbers::pi), 65536.0);
    return u < 0 ? u + 65536.0 : u;
}

// |a - exact| in binary units, allowing for the wrap of the turn.
inline double AngleError(sim::BinaryAngle a, double exactUnits) {
    double d = std::fmod(a - exactUnits, 65536.0);
    if (d > 32768.0)
        d -= 65536.0;
    if (d < -32768.0)
        d += 65536.0;
    return std::abs(d);
}

inline Mat RotX(double a) {
    const double c = std::cos(a), s = std::sin(a);
    return {{{1, 0, 0}, {0, c, -s}, {0, s, c}}};
}
inline Mat RotY(double a) {
    const double c = std::cos(a), s = std::sin(a);
    return {{{c, 0, s}, {0, 1, 0}, {-s, 0, c}}};
}
inline Mat RotZ(double a) {
    const double c = std::cos(a), s = std::sin(a);
    return {{{c, s, 0}, {-s, c, 0}, {0, 0, 1}}};
}

inline Mat Mul(const Mat& a, const Mat& b) {
    Mat r{};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            for (int k = 0; k < 3; ++k)
                r[i][j] += a[i][k] * b[k][j];
    return r;
}

inline Mat Transpose(const Mat& a) {
    Mat r{};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            r[i][j] = a[j][i];
    return r;
}

// Row vector times matrix.
inline Vec Apply(const Vec& p, const Mat& m) {
    Vec r{};
    for (int j = 0; j < 3; ++j)
        r[j] = p[0] * m[0][j] + p[1] * m[1][j] + p[2] * m[2][j];
    return r;
}

// The object orientation roll, then pitch, then heading.
inline Mat FromAngles(double pitch, double heading, double roll) {
    return Mul(Mul(RotZ(roll), RotX(pitch)), RotY(heading));
}

// Rotation about a unit axis by an angle, in the row-vector convention.
inline Mat AxisAngle(Vec u, double a) {
    const double c = std::cos(a), s = std::sin(a), t = 1 - c;
    // Column-vector form, then transposed.
    Mat r = {{{c + u[0] * u[0] * t, u[0] * u[1] * t - u[2] * s, u[0] * u[2] * t + u[1] * s},
              {u[1] * u[0] * t + u[2] * s, c + u[1] * u[1] * t, u[1] * u[2] * t - u[0] * s},
              {u[2] * u[0] * t - u[1] * s, u[2] * u[1] * t + u[0] * s, c + u[2] * u[2] * t}}};
    return Transpose(r);
}

inline Mat ToDouble(const sim::RotationMatrix& m) {
    Mat r{};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            r[i][j] = m.m[i][j] / 16384.0;
    return r;
}

// Largest element difference in 2.14 units.
inline double MaxError(const sim::RotationMatrix& m, const Mat& ref) {
    double e = 0;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            e = std::max(e, std::abs(m.m[i][j] - ref[i][j] * 16384.0));
    return e;
}

// A small deterministic generator for sweeps (independent of the engine's).
struct Lcg {
    uint64_t state;
    explicit Lcg(uint64_t seed) : state(seed) {}
    uint32_t Next() {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        return static_cast<uint32_t>(state >> 32);
    }
    int32_t Range(int32_t lo, int32_t hi) {  // inclusive
        return lo + static_cast<int32_t>(Next() % static_cast<uint32_t>(hi - lo + 1));
    }
};

} // namespace simtest
