#include "engine/render/Background.h"

#include "engine/render/SpanView.h"

namespace sim {
namespace {

// Height arithmetic in 64 bits: 600 times an eye height above 3.5 million
// does not fit 32.  A ring below the 16-bit range stays at its floor.
int16_t Drop(int32_t eyeHeight, int32_t divisor, int32_t plus = 0) {
    const int64_t h = eyeHeight > 0 ? eyeHeight : 0;
    int64_t v = -(h * 600) / divisor + plus;
    if (v < -32768)
        v = -32768;
    return static_cast<int16_t>(v);
}

void SetY(ShortVector* v, int count, int i, int16_t y) {
    if (i < count)
        v[i].y = y;
}

} // namespace

uint16_t ObjectPriorityStart(uint16_t afterBackground) {
    return afterBackground > kObjectFirstPriority ? afterBackground : kObjectFirstPriority;
}

void StartObjectBand(CSpanView* view) {
    if (view)
        view->SetPriority(ObjectPriorityStart(view->Priority()));
}

int16_t GroundDetailLevel(int32_t y, bool rendererNight) {
    if (rendererNight || y < 9020)
        return 0;
    if (y < 18880)
        return 1;
    if (y < 61280)
        return 2;
    return 3;
}

void SetSkyHeights(ShortVector* v, int count, int32_t eyeHeight) {
    const int16_t a = Drop(eyeHeight, 348480);
    SetY(v, count, 6, a);
    SetY(v, count, 7, a);
    const int16_t b = Drop(eyeHeight, 348480, 228);
    SetY(v, count, 4, b);
    SetY(v, count, 5, b);
    int16_t c = Drop(eyeHeight, 348480, 360);
    c = c > 0 ? c : int16_t{0};
    SetY(v, count, 1, c);
    SetY(v, count, 2, c);
}

void SetGroundHeights(ShortVector* v, int count, int16_t level, int32_t eyeHeight) {
    // Divisors of the rings (vertex pairs 1-2, 0-3, 4-5, 6-7) by level.
    static constexpr int32_t kDivisors[4][4] = {
        {348480, 0, 0, 0},
        {348480, 158400, 0, 0},
        {348480, 221760, 158400, 0},
        {348480, 295680, 221760, 158400},
    };
    static constexpr int kPairs[4][2] = {{1, 2}, {0, 3}, {4, 5}, {6, 7}};
    if (level < 0 || level > 3)
        return;
    for (int ring = 0; ring < 4; ++ring) {
        const int32_t d = kDivisors[level][ring];
        if (d == 0)
            continue;
        const int16_t y = Drop(eyeHeight, d);
        SetY(v, count, kPairs[ring][0], y);
        SetY(v, count, kPairs[ring][1], y);
    }
}

SunView ProjectSun(const RotationMatrix& m, const Fix14* d, int16_t sx, int16_t sy, int16_t shift) {
    SunView s{};
    int32_t c[3];
    for (int row = 0; row < 3; ++row) {
        const int32_t sum = m.m[row][0] * d[0] + m.m[row][1] * d[1] + m.m[row][2] * d[2];
        c[row] = (sum + 8192) >> 14;
    }
    s.x = c[0];
    s.y = c[1];
    s.z = c[2];
    const int32_t depth = s.z >> shift;
    s.visible = depth > 2 * sx && depth > 0;
    if (s.visible) {
        s.centre[0] = static_cast<int16_t>(s.x * sx / depth);
        s.centre[1] = static_cast<int16_t>(s.y * sy / depth);
    }
    return s;
}

int16_t SunGlareWeight(int32_t z, int16_t ambientWeight) {
    if (z <= 16135)
        return 256;
    return static_cast<int16_t>(256 + ((64 - ambientWeight) * (z - 16135) * 256) / 192 / 249);
}

} // namespace sim
