// The aerodynamic coefficient tables of the aircraft types: 257 entries
// over the full circle of airflow angles (entry i stands for the angle
// i x 256; the closing entry repeats the first), built at compile time from
// the measured rows and the shape of each curve between them.
#pragma once

#include <array>
#include <cstdint>

namespace sim {

using AeroTable = std::array<int16_t, 257>;

namespace aerotables {

// Linear from (i0, v0) to (i1, v1), rounded to the nearest unit.
constexpr void Line(AeroTable& t, int i0, int v0, int i1, int v1) {
    for (int i = i0; i <= i1; ++i) {
        const int num = (v1 - v0) * (i - i0);
        const int den = i1 - i0;
        const int q = (2 * num + (num >= 0 ? den : -den)) / (2 * den);
        t[static_cast<size_t>(i)] = static_cast<int16_t>(v0 + q);
    }
}

constexpr void Rows(AeroTable& t, int first, std::initializer_list<int> values) {
    int i = first;
    for (int v : values)
        t[static_cast<size_t>(i++)] = static_cast<int16_t>(v);
}

// t[centre + k] = t[centre - k] for k = 1..64.
constexpr void MirrorAbout(AeroTable& t, int centre) {
    for (int k = 1; k <= 64; ++k)
        t[static_cast<size_t>(centre + k)] = t[static_cast<size_t>(centre - k)];
}

constexpr int32_t RoundedSqrt(int64_t n) {
    int64_t r = 0;
    while ((r + 1) * (r + 1) <= n)
        ++r;
    return static_cast<int32_t>(n - r * r > r ? r + 1 : r);
}

constexpr AeroTable WingLift() {
    AeroTable t{};
    Rows(t, 0, {1845, 2624, 3402, 4110, 4813, 5477, 6136, 6555, 6930, 6975, 6930, 6380, 5647,
                4487, 3124, 2239, 1640, 1187, 843, 645, 586, 540, 510, 473, 429});
    Line(t, 24, 429, 64, 0);
    Line(t, 64, 0, 119, -3486);
    Line(t, 119, -3486, 128, -922);
    Line(t, 128, -922, 138, 2921);
    Line(t, 138, 2921, 152, 332);
    Line(t, 152, 332, 192, 0);
    Line(t, 192, 0, 240, -2600);
    Rows(t, 240, {-2600, -3213, -3901, -4709, -5363, -5692, -5840, -5496, -5058, -4279, -3484, -2601,
                  -1716, -818, 79, 962});
    t[256] = t[0];
    return t;
}

constexpr AeroTable WingDrag() {
    AeroTable t{};
    Rows(t, 0, {41, 43, 45, 50, 56, 67, 78, 129});
    Line(t, 7, 129, 64, 4816);
    MirrorAbout(t, 64);
    Rows(t, 128, {41, 42, 43, 48, 53, 74, 96, 171});
    Line(t, 135, 171, 192, 4817);
    MirrorAbout(t, 192);
    return t;
}

constexpr AeroTable TailLift() {
    AeroTable t{};
    Rows(t, 0, {0, 545, 1089, 1710, 2335, 2826, 3301, 3465, 3569, 3455, 3281, 2683, 1931, 1359, 872, 596, 445});
    Line(t, 16, 445, 32, 0);
    Line(t, 96, 0, 120, -1783);
    Line(t, 120, -1783, 128, 0);
    for (int i = 129; i <= 256; ++i)
        t[static_cast<size_t>(i)] = static_cast<int16_t>(-t[static_cast<size_t>(256 - i)]);
    return t;
}

constexpr AeroTable TailDrag() {
    AeroTable t{};
    Rows(t, 0, {35, 38, 41, 75});
    Line(t, 3, 75, 64, 4821);
    MirrorAbout(t, 64);
    Rows(t, 128, {35, 38, 41, 115});
    Line(t, 131, 115, 192, 4822);
    MirrorAbout(t, 192);
    return t;
}

constexpr AeroTable BodyLift() {
    AeroTable t{};
    for (int i = 0; i <= 256; ++i) {
        const int d = i < 256 - i ? i : 256 - i;
        t[static_cast<size_t>(i)] = static_cast<int16_t>(RoundedSqrt(int64_t{4096} * 4096 - int64_t{1024} * d * d));
    }
    return t;
}

constexpr AeroTable BodyDrag() {
    AeroTable t{};
    for (int i = 0; i <= 256; ++i) {
        const int d = i < 256 - i ? i : 256 - i;
        t[static_cast<size_t>(i)] = static_cast<int16_t>(1434 - 8 * d);
    }
    return t;
}

} // namespace aerotables

inline constexpr AeroTable kWingLift = aerotables::WingLift();
inline constexpr AeroTable kWingDrag = aerotables::WingDrag();
inline constexpr AeroTable kTailLift = aerotables::TailLift();
inline constexpr AeroTable kTailDrag = aerotables::TailDrag();
inline constexpr AeroTable kBodyLift = aerotables::BodyLift();
inline constexpr AeroTable kBodyDrag = aerotables::BodyDrag();

// Tail effectiveness over the airspeed in steps of 512 (1/16 unit a tick).
inline constexpr uint16_t kTailEffect[16] = {3072, 3072, 3072, 3072, 3072, 3072, 3072, 2708,
                                             1930, 1332, 949,  949,  949,  949,  949,  949};

// A table at a binary angle: the angle wraps to 16 bits whatever the sign of
// the sum that formed it.
inline int16_t Interpolate(const AeroTable& t, int32_t angle) {
    const auto a = static_cast<uint16_t>(angle);
    const int i = a >> 8;
    const int w = a & 255;
    const auto diff = static_cast<int16_t>(t[static_cast<size_t>(i + 1)] - t[static_cast<size_t>(i)]);
    return static_cast<int16_t>(t[static_cast<size_t>(i)] + ((diff * w) >> 8));
}

// The tail effect at an airspeed; from entry 15 on it stays at the last
// entry (the table has no next entry to move toward).
inline int32_t TailEffect(int32_t airspeed) {
    if (airspeed < 0)
        airspeed = 0;
    const int32_t i = airspeed >> 9;
    if (i >= 15)
        return kTailEffect[15];
    const int32_t w = airspeed & 511;
    return kTailEffect[i] + ((kTailEffect[i + 1] - kTailEffect[i]) * w) / 512;
}

} // namespace sim
